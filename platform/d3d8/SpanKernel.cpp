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

namespace {

// Where a row's u * width steps `step` texel a pixel (1 or 1/2): the whole
// part of its offset o = rowU * width, whether o's fraction is at least
// `step` (below 1 a half step further on), and whether the floor of px *
// step + o, rounded once, is that whole part plus the floor of px * step
// (plus one step where over) for every pixel x0 .. x1: the fraction less
// that keeps clear of 0 and `step` by more than the rounding, or lies on 0
// (the sum then exact).
struct StepOffset {
    int whole = 0;
    bool over = false;
};

bool SteppedOffset(float ua, float rowU, int width, int x0, int x1, float step, StepOffset& out) {
    const auto magnitude = [](float a) { return a < 0.0f ? -a : a; };
    if (ua * static_cast<float>(width) != step) return false;
    const float limit = 8388608.0f * step;
    const float o = rowU * static_cast<float>(width);
    if (!(magnitude(o) < limit)) return false;
    const float whole = __builtin_floorf(o), f = o - whole;
    out.over = f >= step;
    const float g = out.over ? f - step : f;
    const float m = static_cast<float>(std::max(std::abs(x0), std::abs(x1))) + magnitude(o) + 1.0f;
    const float ulp = m * (1.0f / 8388608.0f);
    out.whole = static_cast<int>(whole);
    return (g == 0.0f && m < limit) || (g >= ulp && g + ulp < step);
}

}  // namespace

bool StraightColumns(float ua, float rowU, int width, int x0, int x1, int& shift) {
    StepOffset o;
    if (!SteppedOffset(ua, rowU, width, x0, x1, 1.0f, o)) return false;
    shift = o.whole;
    return x0 + shift >= 0 && x1 + shift <= width - 1;
}

bool HalfStepColumns(float ua, float rowU, int width, int x0, int x1, int& first, int& odd) {
    StepOffset o;
    if (!SteppedOffset(ua, rowU, width, x0, x1, 0.5f, o)) return false;
    const int b = o.over ? 1 : 0;
    first = ((x0 + b) >> 1) + o.whole;
    odd = (x0 + b) & 1;
    return first >= 0 && ((x1 + b) >> 1) + o.whole <= width - 1;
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

RectsKernel RectsKernelOf(SpanKernel kernel) {
    if (kernel == DrawSpanAvx512) return DrawRectsAvx512;
    if (kernel == DrawSpanAvx2) return DrawRectsAvx2;
    return kernel != nullptr ? DrawRectsSse2 : nullptr;
}

}  // namespace d3d8
