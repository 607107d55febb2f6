// How fast a blur pass could be at best: the four-tap Gaussian pass (four
// texels of a row, each times its weight, summed; the sum added to the
// target with ONE + ONE) over the 200 x 150 quarter picture of an 800 x 600
// screen, written as the tightest loop for one row of texels lying in
// memory: no sampling, no addressing, no row set-up.  The blur transitions
// run 38 such passes a frame (blur 1 and 2) or 76 (blur 3); a row reports
// the time of 76.
//
//  - `Float`: the device's numeric model for pixel programs: a texel channel
//    as byte / 255 (two products, one fused), the weights' products and sums
//    in single precision, the result as (int)(v * 255 + 0.5).
//  - `Fixed`: what a 16-bit fixed-point model (1.0 = 4096, rounding
//    multiplies) would cost; the device does not use it.
//
// Xeon 2.6 GHz (AVX-512), 2026-12-16 09:42 UTC, load 1.9, core 6, medians of
// five, three runs; 76 passes, CPU ms (ns a pass pixel):
//   Float AVX2 3.61-3.77 (1.59-1.65), Float AVX-512 2.84-2.90 (1.25-1.27),
//   Fixed AVX2 1.38-1.46 (0.60-0.64), Fixed AVX-512 1.24-1.31 (0.55-0.57).
// The blur frame's other work (the two shrinks, the two stretches, the
// clear) takes about 0.8-0.9 ms there, so even these loops would leave
// blur 1 and 2 at 2.2-2.8 ms and blur 3 at 3.6-4.7 ms in the float model;
// see platform/d3d8/Performance.md ("The blur passes' floor").
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/os/Cpu.h"

// GCC 12's AVX-512 intrinsics start from a deliberately undefined register
// (`__Y = __Y`), which the uninitialized-use warning reports once inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace {

constexpr int kW = 200, kH = 150, kStride = 256, kPasses = 76;
constexpr float kWeights[4] = {0.031f, 0.029f, 0.027f, 0.025f};

struct Picture {
    std::vector<uint32_t> source, target;
    Picture() : source(kStride * kH + 64), target(kStride * kH) {
        uint32_t seed = 1;
        for (uint32_t& t : source) t = seed = seed * 1664525u + 1013904223u;
    }
};

Picture& ThePicture() {
    static Picture picture;
    return picture;
}

// Channel `shift` of eight texels as byte / 255, exactly rounded.
__attribute__((target("avx2,fma"))) inline __m256 Unit8(__m256i texels, int shift) {
    const __m256i bits =
        shift == 24 ? _mm256_srli_epi32(texels, 24) : _mm256_and_si256(texels, _mm256_set1_epi32(0xFF << shift));
    const __m256 f = _mm256_cvtepi32_ps(bits);
    const float unit = shift == 24 ? 1.0f : 1.0f / static_cast<float>(1u << shift);
    const __m256 low = _mm256_mul_ps(f, _mm256_set1_ps(unit * 0x1.010102p-24f));
    return _mm256_fmadd_ps(f, _mm256_set1_ps(unit * 0x1.01p-8f), low);
}

__attribute__((target("avx2,fma"))) void FloatPassAvx2(Picture& p, int o) {
    const __m256 k255 = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    for (int y = 0; y < kH; ++y) {
        const uint32_t* s = &p.source[y * kStride + 8 + o];
        uint32_t* d = &p.target[y * kStride];
        for (int x = 0; x < kW; x += 8) {
            __m256i out = _mm256_setzero_si256();
            for (int shift = 0; shift < 32; shift += 8) {
                __m256 sum = _mm256_setzero_ps();
                for (int k = 0; k < 4; ++k) {
                    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + k));
                    const __m256 term = _mm256_mul_ps(Unit8(t, shift), _mm256_set1_ps(kWeights[k]));
                    sum = k == 0 ? term : _mm256_add_ps(term, sum);
                }
                const __m256i v = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(sum, k255), half));
                out = _mm256_or_si256(out, _mm256_slli_epi32(v, shift));
            }
            auto* at = reinterpret_cast<__m256i*>(d + x);
            _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_loadu_si256(at), out));
        }
    }
}

// The lanes of the sixteen pixels from x that lie in the row.
__mmask16 Lanes(int x) { return static_cast<__mmask16>(kW - x >= 16 ? 0xFFFF : (1u << (kW - x)) - 1); }

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,fma"))) void FloatPassAvx512(Picture& p, int o) {
    const __m512 k255 = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
    for (int y = 0; y < kH; ++y) {
        const uint32_t* s = &p.source[y * kStride + 8 + o];
        uint32_t* d = &p.target[y * kStride];
        for (int x = 0; x < kW; x += 16) {
            __m512i out = _mm512_setzero_si512();
            for (int shift = 0; shift < 32; shift += 8) {
                const float unit = shift == 24 ? 1.0f : 1.0f / static_cast<float>(1u << shift);
                __m512 sum = _mm512_setzero_ps();
                for (int k = 0; k < 4; ++k) {
                    const __m512i t = _mm512_loadu_si512(s + x + k);
                    const __m512i bits =
                        shift == 24 ? _mm512_srli_epi32(t, 24) : _mm512_and_si512(t, _mm512_set1_epi32(0xFF << shift));
                    const __m512 f = _mm512_cvtepi32_ps(bits);
                    const __m512 low = _mm512_mul_ps(f, _mm512_set1_ps(unit * 0x1.010102p-24f));
                    const __m512 x255 = _mm512_fmadd_ps(f, _mm512_set1_ps(unit * 0x1.01p-8f), low);
                    const __m512 term = _mm512_mul_ps(x255, _mm512_set1_ps(kWeights[k]));
                    sum = k == 0 ? term : _mm512_add_ps(term, sum);
                }
                const __m512i v = _mm512_cvttps_epi32(_mm512_add_ps(_mm512_mul_ps(sum, k255), half));
                out = _mm512_or_si512(out, _mm512_slli_epi32(v, shift));
            }
            _mm512_mask_storeu_epi32(d + x, Lanes(x), _mm512_adds_epu8(_mm512_loadu_si512(d + x), out));
        }
    }
}

// 1.0 = 4096: a texel byte b (in a lane's high byte) to round(b * 16.0625)
// by one rounding multiply, times a weight (kept doubled) by another, the
// four summed, the sum to a byte by a third.
constexpr int16_t kToFixed = 2056, kToByte = 510;

int16_t FixedWeight(int k) { return static_cast<int16_t>(kWeights[k] * 8192.0f + 0.5f); }

__attribute__((target("avx2"))) void FixedPassAvx2(Picture& p, int o) {
    __m256i w[4];
    for (int k = 0; k < 4; ++k) w[k] = _mm256_set1_epi16(FixedWeight(k));
    const __m256i toFixed = _mm256_set1_epi16(kToFixed), toByte = _mm256_set1_epi16(kToByte);
    const __m256i zero = _mm256_setzero_si256();
    for (int y = 0; y < kH; ++y) {
        const uint32_t* s = &p.source[y * kStride + 8 + o];
        uint32_t* d = &p.target[y * kStride];
        for (int x = 0; x < kW; x += 8) {
            __m256i lo = zero, hi = zero;
            for (int k = 0; k < 4; ++k) {
                const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + k));
                const __m256i a = _mm256_slli_epi16(_mm256_mulhrs_epi16(_mm256_unpacklo_epi8(zero, t), toFixed), 2);
                const __m256i b = _mm256_slli_epi16(_mm256_mulhrs_epi16(_mm256_unpackhi_epi8(zero, t), toFixed), 2);
                lo = _mm256_add_epi16(lo, _mm256_mulhrs_epi16(a, w[k]));
                hi = _mm256_add_epi16(hi, _mm256_mulhrs_epi16(b, w[k]));
            }
            lo = _mm256_mulhrs_epi16(_mm256_slli_epi16(lo, 2), toByte);
            hi = _mm256_mulhrs_epi16(_mm256_slli_epi16(hi, 2), toByte);
            auto* at = reinterpret_cast<__m256i*>(d + x);
            _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_loadu_si256(at), _mm256_packus_epi16(lo, hi)));
        }
    }
}

__attribute__((target("avx512f,avx512bw"))) void FixedPassAvx512(Picture& p, int o) {
    __m512i w[4];
    for (int k = 0; k < 4; ++k) w[k] = _mm512_set1_epi16(FixedWeight(k));
    const __m512i toFixed = _mm512_set1_epi16(kToFixed), toByte = _mm512_set1_epi16(kToByte);
    const __m512i zero = _mm512_setzero_si512();
    for (int y = 0; y < kH; ++y) {
        const uint32_t* s = &p.source[y * kStride + 8 + o];
        uint32_t* d = &p.target[y * kStride];
        for (int x = 0; x < kW; x += 16) {
            __m512i lo = zero, hi = zero;
            for (int k = 0; k < 4; ++k) {
                const __m512i t = _mm512_loadu_si512(s + x + k);
                const __m512i a = _mm512_slli_epi16(_mm512_mulhrs_epi16(_mm512_unpacklo_epi8(zero, t), toFixed), 2);
                const __m512i b = _mm512_slli_epi16(_mm512_mulhrs_epi16(_mm512_unpackhi_epi8(zero, t), toFixed), 2);
                lo = _mm512_add_epi16(lo, _mm512_mulhrs_epi16(a, w[k]));
                hi = _mm512_add_epi16(hi, _mm512_mulhrs_epi16(b, w[k]));
            }
            lo = _mm512_mulhrs_epi16(_mm512_slli_epi16(lo, 2), toByte);
            hi = _mm512_mulhrs_epi16(_mm512_slli_epi16(hi, 2), toByte);
            const __m512i sum = _mm512_adds_epu8(_mm512_loadu_si512(d + x), _mm512_packus_epi16(lo, hi));
            _mm512_mask_storeu_epi32(d + x, Lanes(x), sum);
        }
    }
}

// One pass as the device's pixel-program interpreter works it out, pixel by
// pixel: the float loops must give its bits, or their times say nothing.
void ModelPass(Picture& p, int o) {
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    const uint32_t byte = (p.source[y * kStride + 8 + o + x + k] >> shift) & 0xFF;
                    const float term = static_cast<float>(byte) / 255.0f * kWeights[k];
                    sum = k == 0 ? term : term + sum;
                }
                const auto v = static_cast<uint32_t>(static_cast<int32_t>(sum * 255.0f + 0.5f));
                const uint32_t d = (p.target[y * kStride + x] >> shift) & 0xFF;
                out |= std::min(d + v, 255u) << shift;
            }
            p.target[y * kStride + x] = out;
        }
    }
}

bool GivesTheModelsBits(void (*pass)(Picture&, int)) {
    Picture model, loop;
    ModelPass(model, 3);
    pass(loop, 3);
    return model.target == loop.target;
}

void RunPasses(benchmark::State& state, void (*pass)(Picture&, int), bool model) {
    if (model && !GivesTheModelsBits(pass)) {
        state.SkipWithError("the loop does not give the model's bits");
        return;
    }
    Picture& p = ThePicture();
    for (auto _ : state) {
        for (int i = 0; i < kPasses; ++i) pass(p, i % 8);
        benchmark::DoNotOptimize(p.target.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pass_pixel"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPasses * kW * kH,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each level's rows only where the processor has it.
const bool kRegistered = [] {
    const os::SimdLevel level = os::ProcessorSimdLevel();
    if (level >= os::SimdLevel::AVX2 && os::ProcessorHasFma()) {
        benchmark::RegisterBenchmark("Float/avx2", RunPasses, FloatPassAvx2, true)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Fixed/avx2", RunPasses, FixedPassAvx2, false)->Unit(benchmark::kMillisecond);
    }
    if (level >= os::SimdLevel::AVX512) {
        benchmark::RegisterBenchmark("Float/avx512", RunPasses, FloatPassAvx512, true)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Fixed/avx512", RunPasses, FixedPassAvx512, false)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
