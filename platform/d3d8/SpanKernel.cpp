#include "platform/d3d8/SpanKernel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/os/Cpu.h"

namespace d3d8 {
namespace {

std::atomic<SpanMode>& Mode() {
    static std::atomic<SpanMode> mode{SpanMode::Auto};
    return mode;
}

bool Runs(os::SimdLevel level) { return os::ProcessorSimdLevel() >= level; }

}  // namespace

void SetSpanMode(SpanMode mode) { Mode().store(mode); }

bool StraightColumns(float ua, float rowU, int width, int x0, int x1, int& shift) {
    const auto magnitude = [](float a) { return a < 0.0f ? -a : a; };
    if (ua * static_cast<float>(width) != 1.0f) return false;
    const float o = rowU * static_cast<float>(width);
    if (!(magnitude(o) < 8388608.0f)) return false;
    const float whole = __builtin_floorf(o), f = o - whole;
    const float m = static_cast<float>(std::max(std::abs(x0), std::abs(x1))) + magnitude(o) + 1.0f;
    const float ulp = m * (1.0f / 8388608.0f);
    const bool exact = (f == 0.0f && m < 8388608.0f) || (f >= ulp && f + ulp < 1.0f);
    shift = static_cast<int>(whole);
    return exact && x0 + shift >= 0 && x1 + shift <= width - 1;
}

bool HalfStepColumns(float ua, float rowU, int width, int x0, int x1, int& first, int& odd) {
    const auto magnitude = [](float a) { return a < 0.0f ? -a : a; };
    if (ua * static_cast<float>(width) != 0.5f) return false;
    const float o = rowU * static_cast<float>(width);
    if (!(magnitude(o) < 4194304.0f)) return false;
    const float whole = __builtin_floorf(o), f = o - whole;
    const bool upper = f >= 0.5f;
    const float g = upper ? f - 0.5f : f;  // the fraction of every px / 2 + o, less a half where over it
    const float m = static_cast<float>(std::max(std::abs(x0), std::abs(x1))) + magnitude(o) + 1.0f;
    const float ulp = m * (1.0f / 8388608.0f);
    const bool exact = (g == 0.0f && m < 4194304.0f) || (g >= ulp && g + ulp < 0.5f);
    const int b = upper ? 1 : 0, shift = static_cast<int>(whole);
    first = ((x0 + b) >> 1) + shift;
    odd = (x0 + b) & 1;
    return exact && first >= 0 && ((x1 + b) >> 1) + shift <= width - 1;
}

SpanKernel CurrentSpanKernel() {
    switch (Mode().load()) {
        case SpanMode::General: return nullptr;
        case SpanMode::Sse2: return DrawSpanSse2;
        case SpanMode::Avx2: return Runs(os::SimdLevel::AVX2) ? DrawSpanAvx2 : nullptr;
        case SpanMode::Avx512: return Runs(os::SimdLevel::AVX512) ? DrawSpanAvx512 : nullptr;
        default: {
            // The chosen level; Reference leaves every pixel to the general path.
            static constexpr SpanKernel kByLevel[] = {nullptr, DrawSpanSse2, DrawSpanAvx2, DrawSpanAvx512};
            return kByLevel[static_cast<int>(os::ChosenSimdLevel())];
        }
    }
}

ColorSpan CurrentColorSpan() {
    const SpanKernel kernel = CurrentSpanKernel();
    if (kernel == DrawSpanAvx512) return BlendColorsAvx512;
    if (kernel == DrawSpanAvx2) return BlendColorsAvx2;
    return kernel != nullptr ? BlendColorsSse2 : nullptr;
}

RowsKernel RowsKernelOf(SpanKernel kernel) {
    if (kernel == DrawSpanAvx512) return DrawRowsAvx512;
    if (kernel == DrawSpanAvx2) return DrawRowsAvx2;
    return kernel != nullptr ? DrawRowsSse2 : nullptr;
}

RectKernel RectKernelOf(SpanKernel kernel) {
    if (kernel == DrawSpanAvx512) return DrawRectAvx512;
    if (kernel == DrawSpanAvx2) return DrawRectAvx2;
    return kernel != nullptr ? DrawRectSse2 : nullptr;
}

}  // namespace d3d8
