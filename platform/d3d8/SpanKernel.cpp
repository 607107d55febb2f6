#include "platform/d3d8/SpanKernel.h"

#include <atomic>

namespace d3d8 {
namespace {

std::atomic<SpanMode>& Mode() {
    static std::atomic<SpanMode> mode{SpanMode::Auto};
    return mode;
}

}  // namespace

bool CpuHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool CpuHasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

void SetSpanMode(SpanMode mode) { Mode().store(mode); }

SpanKernel CurrentSpanKernel() {
    switch (Mode().load()) {
        case SpanMode::General: return nullptr;
        case SpanMode::Sse2: return DrawSpanSse2;
        case SpanMode::Avx2: return CpuHasAvx2() ? DrawSpanAvx2 : nullptr;
        case SpanMode::Avx512: return CpuHasAvx512() ? DrawSpanAvx512 : nullptr;
        default: return CpuHasAvx512() ? DrawSpanAvx512 : CpuHasAvx2() ? DrawSpanAvx2 : DrawSpanSse2;
    }
}

ColorSpan CurrentColorSpan() {
    const SpanKernel kernel = CurrentSpanKernel();
    if (kernel == DrawSpanAvx512) return BlendColorsAvx512;
    if (kernel == DrawSpanAvx2) return BlendColorsAvx2;
    return kernel != nullptr ? BlendColorsSse2 : nullptr;
}

}  // namespace d3d8
