#include "platform/d3d8/SpanKernel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace d3d8 {
namespace {

std::atomic<SpanMode>& Mode() {
    static std::atomic<SpanMode> mode{SpanMode::Auto};
    return mode;
}

// GLOAM_SIMD ("reference", "sse2", "avx2" or "avx512") caps the kernels
// chosen automatically, never raising them: 0 the general path, 1 SSE2, 2
// AVX2, 3 AVX-512.
int AutoLevel() {
    static const int level = [] {
        const int best = CpuHasAvx512() ? 3 : CpuHasAvx2() ? 2 : 1;
        const char* setting = std::getenv("GLOAM_SIMD");
        if (setting == nullptr) return best;
        static constexpr const char* kNames[] = {"reference", "sse2", "avx2", "avx512"};
        for (int i = 0; i < 4; ++i) {
            if (std::strcmp(setting, kNames[i]) == 0) return i < best ? i : best;
        }
        return best;
    }();
    return level;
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
        default: {
            static constexpr SpanKernel kByLevel[] = {nullptr, DrawSpanSse2, DrawSpanAvx2, DrawSpanAvx512};
            return kByLevel[AutoLevel()];
        }
    }
}

ColorSpan CurrentColorSpan() {
    const SpanKernel kernel = CurrentSpanKernel();
    if (kernel == DrawSpanAvx512) return BlendColorsAvx512;
    if (kernel == DrawSpanAvx2) return BlendColorsAvx2;
    return kernel != nullptr ? BlendColorsSse2 : nullptr;
}

}  // namespace d3d8
