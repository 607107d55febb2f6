// Pixel programs as the device runs them: each ps.1.0-1.4 program is
// translated once, at creation, into operations whose sources are resolved in
// advance (register lanes through their selectors, constants, registers not
// yet written, modifiers and the destination's scale, range and mask), then
// into steps over blocks of pixels held as lanes, one float array a register
// component, run with the vectors of the processor's level (PixelSteps.inc);
// steps over constants alone run once a draw.  They give the bits of the
// reference interpreter (PixelInterpreter.cpp): the same single-precision
// operations in the same order for every pixel.
#include <immintrin.h>

#include "platform/os/CodeTarget.h"

// GCC 12's AVX-512 intrinsics start from a deliberately undefined register
// (`__Y = __Y`), which the uninitialized-use warnings report once inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
GLOAM_IGNORE_GCC_WARNING("-Wmaybe-uninitialized")
// Vector values (PixelSteps.inc) pass between inlined helpers only.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/d3d8/BlockCode.h"
#include "platform/d3d8/Format.h"
#include "platform/d3d8/PixelProgram.h"
#include "platform/d3d8/PixelStep.h"
#include "platform/os/Cpu.h"

namespace d3d8 {
namespace {

using namespace shader;
using namespace pixel;

// Which loops a block runs: the baseline (SSE2), AVX2 or AVX-512.
enum class Level : uint8_t { Baseline, Avx2, Avx512 };

struct alignas(64) Workspace {
    float lane[kWorkSlots][kBlock];
    uint32_t texels[kAllTexels][kBlock];
    Level level = Level::Baseline;  // the loops built for this processor level
    // For generated code: what it reads, and the coordinates of texture
    // reads filled from the planes.
    BlockFrame frame;
    alignas(64) float planes[kMaxSamples][2][kBlock];
    // Bilinear reads' texels, sampled before the generated code runs.
    alignas(64) uint32_t linear[kMaxSamples][kBlock];
};

// Lanes that hold a channel of texels as read (byte / 255): held to any
// register range and converted as r0 is, they give the byte back.
struct Origin {
    int buffer = -1;  // texel set; -1: none
    int channel = 0;
};

// v held to [lo, hi] (lo < hi), NaN becoming lo: two selects the compiler
// turns into max and min.
float Hold(float v, float lo, float hi) {
    const float low = v > lo ? v : lo;
    return low < hi ? low : hi;
}

float Modified(DWORD modifier, float x) {
    switch (modifier) {
        case kModNeg: return -x;
        case kModBias: return x - 0.5f;
        case kModBiasNeg: return -(x - 0.5f);
        case kModSign: return 2.0f * x - 1.0f;
        case kModSignNeg: return -(2.0f * x - 1.0f);
        case kModComp: return 1.0f - x;
        default: return x;
    }
}

template <class X, class F>
void Each(float* __restrict o, X x, F f) {
    for (int i = 0; i < kBlock; ++i) o[i] = f(x(i));
}

// The modifier over a block of values x(i), one loop per modifier.
template <class X>
void ModifyEach(DWORD modifier, float* __restrict o, X x) {
    switch (modifier) {
        case kModNeg: Each(o, x, [](float v) { return Modified(kModNeg, v); }); break;
        case kModBias: Each(o, x, [](float v) { return Modified(kModBias, v); }); break;
        case kModBiasNeg: Each(o, x, [](float v) { return Modified(kModBiasNeg, v); }); break;
        case kModSign: Each(o, x, [](float v) { return Modified(kModSign, v); }); break;
        case kModSignNeg: Each(o, x, [](float v) { return Modified(kModSignNeg, v); }); break;
        case kModComp: Each(o, x, [](float v) { return Modified(kModComp, v); }); break;
        default: Each(o, x, [](float v) { return v; }); break;
    }
}

// Where a source component comes from.
enum class From : uint8_t { Lanes, U, V, Constant, Zero, Texel };

struct Operand {
    From from = From::Zero;
    uint8_t index = 0;  // slot, t register (U, V), constant or texel set
    uint8_t comp = 0;   // constant component, texel channel
    uint8_t modifier = kModNone;
};

enum class Kind : uint8_t { Arith, Dot, Sample, TexCoord, Copy, Commit };

struct Op {
    Kind kind = Kind::Arith;
    DWORD opcode = kNop;
    int sources = 0;
    Operand src[3][4];   // per written component, selectors applied
    int dest = 0;        // first slot of the destination
    unsigned mask = 0;   // components written
    float scale = 1.0f, lo = 0.0f, hi = 0.0f;  // arithmetic results
    int out = 0;         // first slot the results go to (dest, or held back)
    DWORD stage = 0;     // Sample, TexCoord: the stage / t register
    int texels = kTexelSets;  // Sample: the texel set it reads into
};

// A program's steps: those run once a draw, then those run for each block.
struct Steps {
    std::vector<Step> draw, block;
};

// (mul, add, sign) of each modifier: -x is (x * 1 - 0) * -1, x_bias (x * 1 -
// 0.5) * 1, x_bx2 (x * 2 - 1) * 1, 1-x (x * -1 + 1) * 1, each giving the
// modifier's bits (multiplying by 1 or -1 and adding -0 change nothing).
void ModifierTerms(DWORD modifier, float& mul, float& add, float& sign) {
    mul = modifier == kModSign || modifier == kModSignNeg ? 2.0f : modifier == kModComp ? -1.0f : 1.0f;
    add = modifier == kModBias || modifier == kModBiasNeg   ? -0.5f
          : modifier == kModSign || modifier == kModSignNeg ? -1.0f
          : modifier == kModComp                            ? 1.0f
                                                            : -0.0f;
    sign = modifier == kModNeg || modifier == kModBiasNeg || modifier == kModSignNeg ? -1.0f : 1.0f;
}

// Whether a texture side (at least 1) is a power of two: wrapping it is a mask.
// (Not a population count: the baseline has no instruction for it.)
bool PowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// The arithmetic steps built for each level: the vector operations below
// are lowered to the registers of the code they are compiled as.
GLOAM_TARGET_BEGIN(GLOAM_AVX512_WIDE)
namespace avx512 {
constexpr int kVec = 16;
#include "platform/d3d8/PixelSteps.inc"
}  // namespace avx512
GLOAM_TARGET_END
GLOAM_TARGET_BEGIN("avx2")
namespace avx2 {
constexpr int kVec = 8;
#include "platform/d3d8/PixelSteps.inc"
}  // namespace avx2
GLOAM_TARGET_END
namespace baseline {
constexpr int kVec = 4;
#include "platform/d3d8/PixelSteps.inc"
}  // namespace baseline

// ---- Sampling a block ------------------------------------------------------------------

// Sixteen coordinates scaled and floored as by Floors (PixelSteps.inc): the
// pinned value
// converted rounding towards minus infinity is its floor, then one below
// where the value lay below -2^30.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) inline __m512i FloorAvx512(const float* c, __m512 k) {
    const __m512 lo = _mm512_set1_ps(-1073741824.0f), hi = _mm512_set1_ps(1073741824.0f);
    const __m512 f = _mm512_mul_ps(_mm512_loadu_ps(c), k);
    const __m512 pinned = _mm512_min_ps(_mm512_max_ps(f, lo), hi);
    const __m512i floor = _mm512_cvt_roundps_epi32(pinned, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    return _mm512_mask_sub_epi32(floor, _mm512_cmp_ps_mask(pinned, f, _CMP_GT_OQ), floor, _mm512_set1_epi32(1));
}

// Texel indices of one axis: the floors, wrapped or clamped.
void Indices(const float* __restrict c, int32_t size, bool wrap, Level level, int32_t* __restrict out) {
    if (level == Level::Avx512) {
        avx512::Floors(c, static_cast<float>(size), out);
    } else if (level == Level::Avx2) {
        avx2::Floors(c, static_cast<float>(size), out);
    } else {
        baseline::Floors(c, static_cast<float>(size), out);
    }
    if (!wrap) {
        for (int i = 0; i < kBlock; ++i) out[i] = out[i] < 0 ? 0 : out[i] >= size ? size - 1 : out[i];
    } else if (PowerOfTwo(size)) {
        for (int i = 0; i < kBlock; ++i) out[i] &= size - 1;
    } else {
        for (int i = 0; i < kBlock; ++i) {
            const int32_t m = out[i] % size;
            out[i] = m < 0 ? m + size : m;
        }
    }
}

// texels[i] = image[index[i]] | alpha, one load at a time (emulated vector
// gathers are slower).
__attribute__((noinline)) GLOAM_SCALAR_FUNCTION void Gather(const uint32_t* image, const int32_t* index,
                                                            uint32_t alpha, uint32_t* texels) {
    GLOAM_SCALAR_LOOP
    for (int i = 0; i < kBlock; ++i) texels[i] = image[index[i]] | alpha;
}

// Whether the first `count` indices run one by one from the first.
bool Straight(const int32_t* index, int count) {
    const auto first = static_cast<uint32_t>(index[0]);
    uint32_t off = 0;
    for (int i = 0; i < kBlock; ++i) off |= i < count ? static_cast<uint32_t>(index[i]) ^ (first + i) : 0;
    return off == 0;
}


// Sixteen indices wrapped (on a power-of-two size) or clamped to 0..last.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) inline __m512i AddressAvx512(__m512i i, bool wrap,
                                                                                           __m512i last) {
    return wrap ? _mm512_and_si512(i, last) : _mm512_min_epi32(_mm512_max_epi32(i, _mm512_setzero_si512()), last);
}

// The texels of a block's point samples from a 32-bit texture (wrapping
// on power-of-two sizes only), sixteen lanes at a time with their offsets
// kept in registers: floors as FloorsAvx512, addressing, offsets, then a
// run copied when they run one by one, else the processor's gathers (the
// next texel row asked for ahead: the next row of pixels is likely to read
// it).  As SampleBlock otherwise: a run leaves the lanes from `count` 0.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void PointTexelsAvx512(
    const uint32_t* image, int32_t w, int32_t h, int32_t stride, bool wrapU, bool wrapV, uint32_t alpha,
    const float* __restrict u, const float* __restrict v, int count, uint32_t* __restrict texels) {
    constexpr int kVectors = kBlock / 16;
    const __m512 kw = _mm512_set1_ps(static_cast<float>(w)), kh = _mm512_set1_ps(static_cast<float>(h));
    const __m512i lastX = _mm512_set1_epi32(w - 1), lastY = _mm512_set1_epi32(h - 1);
    const __m512i rows = _mm512_set1_epi32(stride), a = _mm512_set1_epi32(static_cast<int>(alpha));
    __m512i index[kVectors];
    __mmask16 lanes[kVectors];
    for (int k = 0; k < kVectors; ++k) {
        const __m512i x = AddressAvx512(FloorAvx512(u + k * 16, kw), wrapU, lastX);
        const __m512i y = AddressAvx512(FloorAvx512(v + k * 16, kh), wrapV, lastY);
        index[k] = _mm512_add_epi32(_mm512_mullo_epi32(y, rows), x);
        const int left = count - k * 16;
        lanes[k] = left >= 16 ? 0xFFFF : left <= 0 ? 0 : static_cast<__mmask16>((1u << left) - 1);
    }
    const int32_t first = _mm_cvtsi128_si32(_mm512_castsi512_si128(index[0]));
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __mmask16 off = 0;
    for (int k = 0; k < kVectors; ++k) {
        off |= _mm512_mask_cmpneq_epi32_mask(lanes[k], index[k], _mm512_add_epi32(iota, _mm512_set1_epi32(first + k * 16)));
    }
    if (off == 0) {
        const uint32_t* run = image + first;
        for (int k = 0; k < kVectors; ++k) {
            const __m512i t = _mm512_maskz_loadu_epi32(lanes[k], run + k * 16);
            _mm512_store_si512(texels + k * 16, _mm512_maskz_or_epi32(lanes[k], t, a));
        }
        return;
    }
    const auto next = reinterpret_cast<uintptr_t>(image) + static_cast<uintptr_t>(stride) * 4;
    for (int k = 0; k < kVectors; ++k) {
        const int32_t lane0 = _mm_cvtsi128_si32(_mm512_castsi512_si128(index[k]));
        const int32_t lane8 = _mm_cvtsi128_si32(_mm512_extracti32x4_epi32(index[k], 2));
        _mm_prefetch(reinterpret_cast<const char*>(next + static_cast<uintptr_t>(lane0) * 4), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(next + static_cast<uintptr_t>(lane8) * 4), _MM_HINT_T0);
    }
    for (int k = 0; k < kVectors; ++k) {
        const __m512i t = _mm512_i32gather_epi32(index[k], image, 4);
        _mm512_store_si512(texels + k * 16, _mm512_or_si512(t, a));
    }
}

// The texel offsets (y * stride + x) of a block's point samples, addressed
// by wrap or clamp; whether the first `count` run one by one from the first.
bool BlockIndices(const Image& img, bool wrapU, bool wrapV, const float* u, const float* v, int count, Level level,
                  int32_t* index) {
    const auto w = static_cast<int32_t>(img.width), h = static_cast<int32_t>(img.height);
    const int32_t stride = img.pitch / 4;
    alignas(64) int32_t x[kBlock], y[kBlock];
    Indices(u, w, wrapU, level, x);
    Indices(v, h, wrapV, level, y);
    for (int i = 0; i < kBlock; ++i) index[i] = y[i] * stride + x[i];
    return Straight(index, count);
}

// Whether stage `st` point-samples a 32-bit texture, wrapped or clamped.
bool PointOf32Bits(const StageState& st) {
    const Image* img = st.texture;
    const auto simple = [](DWORD mode) { return mode == D3DTADDRESS_WRAP || mode == D3DTADDRESS_CLAMP; };
    return img != nullptr && st.magFilter != D3DTEXF_LINEAR && st.magFilter != D3DTEXF_ANISOTROPIC &&
           (img->format == D3DFMT_A8R8G8B8 || img->format == D3DFMT_X8R8G8B8) && simple(st.addressU) &&
           simple(st.addressV);
}

// ---- Bilinear samples of a block --------------------------------------------------------

// A 32-bit texture as the bilinear block sampler reads it (PixelLinear.inc).
struct LinearImage {
    const uint32_t* image = nullptr;
    int32_t stride = 0;                 // texels from a row to the next
    int32_t lastX = 0, lastY = 0;       // size - 1
    bool wrapU = false, wrapV = false;  // wrapped (a power-of-two size), else clamped
    float scaleU = 0, scaleV = 0;       // size * 256
    uint32_t alpha = 0;                 // or'ed into every texel (formats without alpha)
    // The highest first texel of a window of 32 inside the image's bytes,
    // -1 when the image holds fewer (no windows).
    int32_t windowLast = -1;
};

GLOAM_TARGET_BEGIN("avx512f,avx512bw,avx512dq,avx512vl")
namespace linear512 {
using V = __m512i;
using F = __m512;
constexpr int kVec = 16;
inline F LoadF(const float* p) { return _mm512_loadu_ps(p); }
inline F SplatF(float f) { return _mm512_set1_ps(f); }
inline F AddF(F a, F b) { return _mm512_add_ps(a, b); }
inline F MulF(F a, F b) { return _mm512_mul_ps(a, b); }
// The columns x, x + 1, ... as floats (exact below 2^24).
inline F Columns(int32_t x) {
    return _mm512_cvtepi32_ps(_mm512_add_epi32(
        _mm512_set1_epi32(x), _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
}
inline V Splat(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
// The nearest whole number to c * scale - 128, NaN and far values pinned to
// -2^30 / +2^30 (max gives its second operand for a NaN).
inline V Nearest(F c, F scale) {
    const F f = _mm512_sub_ps(_mm512_mul_ps(c, scale), SplatF(128.0f));
    return _mm512_cvtps_epi32(_mm512_min_ps(_mm512_max_ps(f, SplatF(-1073741824.0f)), SplatF(1073741824.0f)));
}
inline V Sar8(V a) { return _mm512_srai_epi32(a, 8); }
// (f & 255) * 128 in the low word of each double word.
inline V Weight(V f) { return _mm512_and_si512(_mm512_slli_epi32(f, 7), Splat(255u << 7)); }
inline V Add(V a, V b) { return _mm512_add_epi32(a, b); }
inline V MulLo(V a, V b) { return _mm512_mullo_epi32(a, b); }
inline V Min(V a, V b) { return _mm512_min_epi32(a, b); }
inline V Max(V a, V b) { return _mm512_max_epi32(a, b); }
inline V And(V a, V b) { return _mm512_and_si512(a, b); }
inline V Or(V a, V b) { return _mm512_or_si512(a, b); }
inline V Sub(V a, V b) { return _mm512_sub_epi32(a, b); }
inline int32_t FirstLane(V a) { return _mm512_cvtsi512_si32(a); }
inline int32_t LastLane(V a) { return _mm_extract_epi32(_mm512_extracti32x4_epi32(a, 3), 3); }
// Whether every lane lies below n (a power of two), unsigned.
inline bool Below(V a, uint32_t n) { return _mm512_test_epi32_mask(a, Splat(~(n - 1))) == 0; }
// A window of 32 texels from p, the lanes at ia and ib picked.
constexpr uint32_t kWindow = 32;
inline void Pick(const uint32_t* p, V ia, V ib, V& ta, V& tb) {
    const V lo = _mm512_loadu_si512(p), hi = _mm512_loadu_si512(p + 16);
    ta = _mm512_permutex2var_epi32(lo, ia, hi);
    tb = _mm512_permutex2var_epi32(lo, ib, hi);
}
inline V Gather(const uint32_t* base, V at) { return _mm512_i32gather_epi32(at, base, 4); }
inline bool Same(V a, V b) { return _mm512_cmpneq_epi32_mask(a, b) == 0; }
// A window of kVec texels from p, the lanes at i picked.
inline V PickNear(const uint32_t* p, V i) { return _mm512_permutexvar_epi32(i, _mm512_loadu_si512(p)); }
// The even bytes of each texel (blue, red) in the low bytes of its words;
// the odd ones (green, alpha) likewise; both put back together.
inline V Even8(V a) { return _mm512_and_si512(a, Splat(0x00FF00FFu)); }
inline V Odd8(V a) { return _mm512_srli_epi16(a, 8); }
inline V Join8(V even, V odd) { return _mm512_or_si512(even, _mm512_slli_epi16(odd, 8)); }
inline V Lerp16(V a, V b, V f128) { return _mm512_add_epi16(a, _mm512_mulhrs_epi16(_mm512_sub_epi16(b, a), f128)); }
// The low word of each double word in both its words.
inline V Both16(V w) { return _mm512_or_si512(w, _mm512_slli_epi32(w, 16)); }
// The lanes of the sixteen pixels from k that lie before `count`.
inline __mmask16 Lanes(int k, int count) {
    const int left = count - k;
    return left >= 16 ? 0xFFFF : left <= 0 ? 0 : static_cast<__mmask16>((1u << left) - 1);
}
// v stored at p with its lanes from count - k on 0.
inline void StoreLanes(uint32_t* p, int k, int count, V v) {
    _mm512_storeu_si512(p, _mm512_maskz_mov_epi32(Lanes(k, count), v));
}
inline void Store(uint32_t* p, V v) { _mm512_storeu_si512(p, v); }
inline V Iota() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
// Whether the lanes before `left` of a are all 0, or equal to b's.
inline bool ZeroBefore(V a, int left) { return _mm512_mask_test_epi32_mask(Lanes(0, left), a, a) == 0; }
inline bool SameBefore(V a, V b, int left) { return _mm512_mask_cmpneq_epi32_mask(Lanes(0, left), a, b) == 0; }
#include "platform/d3d8/PixelLinear.inc"
}  // namespace linear512
GLOAM_TARGET_END

GLOAM_TARGET_BEGIN("avx2")
namespace linear256 {
using V = __m256i;
using F = __m256;
constexpr int kVec = 8;
inline F LoadF(const float* p) { return _mm256_loadu_ps(p); }
inline F SplatF(float f) { return _mm256_set1_ps(f); }
inline F AddF(F a, F b) { return _mm256_add_ps(a, b); }
inline F MulF(F a, F b) { return _mm256_mul_ps(a, b); }
inline F Columns(int32_t x) {
    return _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}
inline V Splat(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
inline V Nearest(F c, F scale) {
    const F f = _mm256_sub_ps(_mm256_mul_ps(c, scale), SplatF(128.0f));
    return _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(f, SplatF(-1073741824.0f)), SplatF(1073741824.0f)));
}
inline V Sar8(V a) { return _mm256_srai_epi32(a, 8); }
inline V Weight(V f) { return _mm256_and_si256(_mm256_slli_epi32(f, 7), Splat(255u << 7)); }
inline V Add(V a, V b) { return _mm256_add_epi32(a, b); }
inline V MulLo(V a, V b) { return _mm256_mullo_epi32(a, b); }
inline V Min(V a, V b) { return _mm256_min_epi32(a, b); }
inline V Max(V a, V b) { return _mm256_max_epi32(a, b); }
inline V And(V a, V b) { return _mm256_and_si256(a, b); }
inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
inline V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
inline int32_t FirstLane(V a) { return _mm256_cvtsi256_si32(a); }
inline int32_t LastLane(V a) { return _mm_extract_epi32(_mm256_extracti128_si256(a, 1), 3); }
inline bool Below(V a, uint32_t n) { return _mm256_testz_si256(a, Splat(~(n - 1))) != 0; }
// A window of 16 texels from p: each lane picked from both halves, the
// half chosen by bit 3 of its index (moved to the sign bit).
constexpr uint32_t kWindow = 16;
inline V PickOne(V lo, V hi, V i) {
    const __m256 a = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(lo, i));
    const __m256 b = _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(hi, i));
    return _mm256_castps_si256(_mm256_blendv_ps(a, b, _mm256_castsi256_ps(_mm256_slli_epi32(i, 28))));
}
inline void Pick(const uint32_t* p, V ia, V ib, V& ta, V& tb) {
    const V lo = _mm256_loadu_si256(reinterpret_cast<const V*>(p)),
            hi = _mm256_loadu_si256(reinterpret_cast<const V*>(p + 8));
    ta = PickOne(lo, hi, ia);
    tb = PickOne(lo, hi, ib);
}
inline V Iota() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
inline V Gather(const uint32_t* base, V at) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), at, 4);
}
inline bool Same(V a, V b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, b)) == -1; }
inline V PickNear(const uint32_t* p, V i) {
    return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const V*>(p)), i);
}
inline V Even8(V a) { return _mm256_and_si256(a, Splat(0x00FF00FFu)); }
inline V Odd8(V a) { return _mm256_srli_epi16(a, 8); }
inline V Join8(V even, V odd) { return _mm256_or_si256(even, _mm256_slli_epi16(odd, 8)); }
inline V Lerp16(V a, V b, V f128) { return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), f128)); }
inline V Both16(V w) { return _mm256_or_si256(w, _mm256_slli_epi32(w, 16)); }
inline void StoreLanes(uint32_t* p, int k, int count, V v) {
    if (count - k < kVec) v = _mm256_and_si256(v, _mm256_cmpgt_epi32(Splat(static_cast<uint32_t>(count - k)), Iota()));
    _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
}
inline void Store(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
inline V Before(int left) { return _mm256_cmpgt_epi32(Splat(static_cast<uint32_t>(left)), Iota()); }
inline bool ZeroBefore(V a, int left) { return _mm256_testz_si256(a, Before(left)) != 0; }
inline bool SameBefore(V a, V b, int left) { return _mm256_testc_si256(_mm256_cmpeq_epi32(a, b), Before(left)) != 0; }
#include "platform/d3d8/PixelLinear.inc"
}  // namespace linear256
GLOAM_TARGET_END
// Whether stage `st` samples a 32-bit texture bilinearly, each axis clamped
// or wrapped on a power-of-two size: then `img` describes it.
bool LinearOf32Bits(const StageState& st, LinearImage& img) {
    const Image* t = st.texture;
    if (t == nullptr || (st.magFilter != D3DTEXF_LINEAR && st.magFilter != D3DTEXF_ANISOTROPIC)) return false;
    if (t->format != D3DFMT_A8R8G8B8 && t->format != D3DFMT_X8R8G8B8) return false;
    const auto w = static_cast<int32_t>(t->width), h = static_cast<int32_t>(t->height);
    const auto simple = [](DWORD mode, int32_t size) {
        return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && PowerOfTwo(size));
    };
    if (!simple(st.addressU, w) || !simple(st.addressV, h)) return false;
    img.image = reinterpret_cast<const uint32_t*>(t->bits.data());
    img.stride = t->pitch / 4;
    img.lastX = w - 1;
    img.lastY = h - 1;
    img.wrapU = st.addressU == D3DTADDRESS_WRAP;
    img.wrapV = st.addressV == D3DTADDRESS_WRAP;
    img.scaleU = static_cast<float>(t->width * 256);
    img.scaleV = static_cast<float>(t->height * 256);
    img.alpha = t->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    // A window of 16 (AVX2) ending no later than one of 32.
    const size_t texels = t->bits.size() / 4;
    img.windowLast = texels < 32 ? -1 : static_cast<int32_t>(std::min<size_t>(texels - 32, INT32_MAX));
    return true;
}

// The texels of a run's bilinear reads (row code).
struct alignas(64) RowTexels {
    uint32_t texels[kMaxSamples][kShadeRun];
};

// Bilinear samples of a block (AVX2 or AVX-512 `level`).
void SampleLinear(const LinearImage& img, const float* u, const float* v, int count, Level level, uint32_t* texels) {
    if (level == Level::Avx512) {
        linear512::SampleLinear(img, u, v, count, texels);
    } else {
        linear256::SampleLinear(img, u, v, count, texels);
    }
}

// The texels of a block: 32-bit textures point-sampled with wrap or clamp
// are read in place, those sampled bilinearly clamped or wrapped on
// power-of-two sizes a vector at a time (AVX2 and AVX-512), everything else
// through the model's sampler.
void SampleBlock(const StageState& st, const float* u, const float* v, int count, Level level, uint32_t* texels) {
    const Image* img = st.texture;
    LinearImage linear;
    if (level != Level::Baseline && LinearOf32Bits(st, linear)) {
        SampleLinear(linear, u, v, count, level, texels);
        return;
    }
    if (!PointOf32Bits(st)) {
        for (int i = 0; i < count; ++i) texels[i] = SampleTexture(st, st.magFilter, u[i], v[i]);
        std::fill(texels + count, texels + kBlock, 0u);
        return;
    }
    // 32-bit rows start 4-byte aligned, so a texel's index in the image is
    // y * (pitch / 4) + x, below 2^31 for any texture the device creates.
    const auto* image = reinterpret_cast<const uint32_t*>(img->bits.data());
    const uint32_t alpha = img->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    const bool wrapU = st.addressU == D3DTADDRESS_WRAP, wrapV = st.addressV == D3DTADDRESS_WRAP;
    const auto w = static_cast<int32_t>(img->width), h = static_cast<int32_t>(img->height);
    if (level == Level::Avx512 && (!wrapU || PowerOfTwo(w)) && (!wrapV || PowerOfTwo(h))) {
        PointTexelsAvx512(image, w, h, img->pitch / 4, wrapU, wrapV, alpha, u, v, count, texels);
        return;
    }
    alignas(64) int32_t index[kBlock];
    if (!BlockIndices(*img, wrapU, wrapV, u, v, count, level, index)) {
        Gather(image, index, alpha, texels);
        return;
    }
    // The pixels read texels side by side in one row: copied as a run.
    const uint32_t* run = image + index[0];
    for (int i = 0; i < count; ++i) texels[i] = run[i] | alpha;
    std::fill(texels + count, texels + kBlock, 0u);
}

// Scalar Floors (PixelSteps.inc): the floor of v * scale, pinned the same way.
int32_t FloorOf(float v, float scale) {
    const float f = v * scale;
    const float held = Hold(f, -1073741824.0f, 1073741824.0f);
    const auto t = static_cast<int32_t>(held);
    return t - (static_cast<float>(t) > f ? 1 : 0);
}

// Whether u = a * px + row read as pieces of straight runs over pixels
// x0..x1 on a texture `size` texels wide gives few of them: u steps within
// 1/16 of one texel a pixel, or within 1/2 where the pieces (about one more
// than the texels u drifts from px over the pixels, and the few pixels
// whose floor rounding decides) stay well inside kMostTexelPieces: the
// shaded blurs' outer taps (0.82-0.94 a pixel) on their 200-pixel targets.
bool FewPieces(float a, int32_t size, int32_t x0, int32_t x1) {
    const double d = std::fabs(static_cast<double>(size) * static_cast<double>(a) - 1.0);
    return d <= 1.0 / 16 || (d <= 0.5 && d * (static_cast<double>(x1) - x0 + 1) <= kMostTexelPieces - 16);
}

// Bounds the block's pixels x0..x1 (|x| < 2^20) put on the floors of the
// coordinate (a * px + row) * size that FillCoordinates gives with q = 1 (a
// multiply and an add, each rounded once; size a power of two scales
// exactly), as whole steps `step` (1 or 0 texels a pixel): true when every
// floor is provably px * step + first.  The exact value size * (a * px + row)
// - px * step is linear in px, so its ends bound it; each rounding moves the
// value by at most 2^-24 of its size, and the ends (worked out in double,
// all terms below 2^23) must keep that far, and a little more, from whole
// numbers.
bool WholeSteps(float a, float row, float size, int32_t x0, int32_t x1, int step, int32_t& first) {
    const double s = size, da = a, dr = row;
    // Ends a whole texel or more apart never pass (the blur's steeper taps
    // ask every row).
    if (std::fabs(s * da - step) * (static_cast<double>(x1) - x0) >= 1.001) return false;
    const double m = std::max(std::abs(x0), std::abs(x1));
    const double reach = std::fabs(da) * m + std::fabs(dr);
    if (!(s * reach < 4194304.0)) return false;  // also NaN
    const double error = s * reach * 0x1p-23 * 1.0001 + 1e-6;
    const auto rest = [&](int32_t x) { return s * da * x + s * dr - static_cast<double>(x) * step; };
    const double whole = std::floor(rest(x0));
    const double lo = std::min(rest(x0), rest(x1)) - whole, hi = std::max(rest(x0), rest(x1)) - whole;
    if (!(lo > error && hi < 1.0 - error)) return false;
    first = static_cast<int32_t>(whole);
    return true;
}

// Texels read one by one along a row of a texture.
struct TexelRun {
    const uint32_t* row = nullptr;
    int32_t start = 0, width = 0;  // the block's first texel in the row, the row's texels
    uint32_t alpha = 0;            // or'ed into every texel (formats without alpha)
    size_t stride = 0;             // texels from a row to the next (to ask for the next ahead)
    // Whether the block's texels lie side by side in the row (not wrapping
    // around its end).
    bool Whole(int count) const { return start + count <= width; }
};

// One axis of a planar row's texture coordinates: a * px + row, read at
// `size` texels.
struct PlaneAxis {
    float a, row;
    int32_t size;
};

// Whether the block's pixels provably step one texel a pixel along `step`
// (a power-of-two size) and stay on one texel along `fixed`: `first` is
// then pixel in.x's texel along `step` and `at` the texel along `fixed`
// (neither wrapped nor clamped).  With `fixed` not varying along the row
// and `step` advancing 1 / size a pixel, step * size is px + o rounded once,
// o = row * size, so its floor is px + floor(o) when o's fraction keeps
// clear of 0 and 1 by more than that rounding; `fixed` is the row's own
// value in every lane.  Planes a little off those (the triangles of a
// clipped quad) are bounded by WholeSteps.
bool StepsAlong(PlaneAxis step, PlaneAxis fixed, const PixelBlock& in, int32_t& first, int32_t& at) {
    const auto fs = static_cast<float>(step.size), ff = static_cast<float>(fixed.size);
    const int32_t x0 = in.x, x1 = in.x + in.count - 1;
    if (fixed.a == 0.0f && step.a * fs == 1.0f) {
        const float o = step.row * fs;
        if (!(std::fabs(o) < 8388608.0f)) return false;
        const float whole = std::floor(o), f = o - whole;
        const float m = static_cast<float>(std::max(std::abs(x0), std::abs(x1))) + std::fabs(o) + 1.0f;
        const float ulp = m * (1.0f / 8388608.0f);
        if (!((f == 0.0f && m < 8388608.0f) || (f >= ulp && f + ulp < 1.0f))) return false;
        first = x0 + static_cast<int32_t>(whole);
        at = FloorOf(fixed.row, ff);
        return true;
    }
    // Only for power-of-two sizes along `fixed` too: its coordinate times
    // the size is then exact.
    if (!PowerOfTwo(fixed.size) || std::max(std::abs(x0), std::abs(x1)) >= (1 << 20) ||
        !WholeSteps(step.a, step.row, fs, x0, x1, 1, first) || !WholeSteps(fixed.a, fixed.row, ff, x0, x1, 0, at)) {
        return false;
    }
    first += x0;
    return true;
}

// A planar block's point samples of stage `st` at set `set`: when they
// provably read texels one by one along a row of a 32-bit texture (q = 1,
// StepsAlong), where those texels lie, and the result is true.
bool FindRun(const StageState& st, const PixelBlock& in, int set, TexelRun& run) {
    const Image* img = st.texture;
    if (!in.unitQ || !PointOf32Bits(st)) return false;
    const auto w = static_cast<int32_t>(img->width), h = static_cast<int32_t>(img->height);
    const bool wrapU = st.addressU == D3DTADDRESS_WRAP, wrapV = st.addressV == D3DTADDRESS_WRAP;
    if (!PowerOfTwo(w) || (wrapV && !PowerOfTwo(h))) return false;
    int32_t first = 0, fy = 0;
    if (!StepsAlong(PlaneAxis{in.ua[set], in.urow[set], w}, PlaneAxis{in.va[set], in.vrow[set], h}, in, first, fy)) {
        return false;
    }
    if (!wrapU && (first < 0 || first + in.count > w)) return false;
    const int32_t y = wrapV ? fy & (h - 1) : std::clamp(fy, 0, h - 1);
    const size_t stride = static_cast<size_t>(img->pitch / 4);
    const auto* row = reinterpret_cast<const uint32_t*>(img->bits.data()) + static_cast<size_t>(y) * stride;
    const uint32_t alpha = img->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    // A clamped run lies inside the row; a wrapped one starts inside it.
    const int32_t start = first & (w - 1);
    run = TexelRun{row, start, w, alpha, stride};
    return true;
}

// The texels of a run (wrapping around the row's end) copied, lanes from
// `count` on 0.
void CopyRun(const TexelRun& run, int count, uint32_t* texels) {
    const int part = std::min(count, run.width - run.start);
    for (int i = 0; i < part; ++i) texels[i] = run.row[run.start + i] | run.alpha;
    for (int i = part; i < count; ++i) texels[i] = run.row[(run.start + i) & (run.width - 1)] | run.alpha;
    std::fill(texels + count, texels + kBlock, 0u);
}

// n texels from column `column` of a row of `width` texels (a power of two
// when wrapped), addressed, into out (the texels as they are).
void CopyPiece(const uint32_t* row, int32_t width, bool wrap, int32_t column, int32_t n, uint32_t* out) {
    if (wrap) {
        for (int32_t i = 0; i < n;) {
            const int32_t x = (column + i) & (width - 1);
            const int32_t k = std::min(n - i, width - x);
            std::memcpy(out + i, row + x, sizeof(uint32_t) * static_cast<size_t>(k));
            i += k;
        }
        return;
    }
    const int32_t before = std::clamp(-column, 0, n);
    std::fill_n(out, before, row[0]);
    const int32_t inside = std::clamp(width - std::max(column, 0), 0, n - before);
    std::memcpy(out + before, row + column + before, sizeof(uint32_t) * static_cast<size_t>(inside));
    std::fill(out + before + inside, out + n, row[width - 1]);
}

// The texels of `count` pixels at columns[i] of a row of `width` texels (a
// power of two when wrapped), addressed, into out (as they are), eight at
// a time: columns hold the lanes up to a whole vector, out (kShadeRun at
// most) too.  A vector whose columns lie within eight of its first one,
// inside the row, is one permute of the texels loaded from there.
__attribute__((target("avx2"))) void GatherColumns(const uint32_t* row, int32_t width, bool wrap,
                                                   const int32_t* columns, int count, uint32_t* out) {
    const __m256i last = _mm256_set1_epi32(width - 1), zero = _mm256_setzero_si256();
    const __m256i far = _mm256_set1_epi32(~7);
    const auto* texels = reinterpret_cast<const int*>(row);
    for (int k = 0; k < count; k += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + k));
        const int32_t first = _mm256_cvtsi256_si32(c);
        const __m256i near = _mm256_sub_epi32(c, _mm256_set1_epi32(first));
        auto* to = reinterpret_cast<__m256i*>(out + k);
        if (first >= 0 && first <= width - 8 && _mm256_testz_si256(near, far)) {
            _mm256_storeu_si256(to, _mm256_permutevar8x32_epi32(
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first)), near));
            continue;
        }
        const __m256i at = wrap ? _mm256_and_si256(c, last) : _mm256_min_epi32(_mm256_max_epi32(c, zero), last);
        _mm256_storeu_si256(to, _mm256_i32gather_epi32(texels, at, 4));
    }
}

// Whether pixels x0..x1 (|x| < 2^24) read one texel row at v = a * px +
// row (q = 1, the multiply and the add each rounded once, as
// FillCoordinates gives them), `size` texels tall: the row at x0, `at`.
// The multiply, the add and the floor each keep order, so a v finite at
// both ends lies between them at every pixel, and its floor too: the floors
// of the ends, when equal, are every pixel's.  With a 0 (v constant along
// the row: a blur pass's), every v is `row` (a signed zero's floor is 0).
bool OneTexelRow(float a, float row, float size, int32_t x0, int32_t x1, int32_t& at) {
    if (a == 0.0f) {
        at = FloorOf(row, size);
        return std::isfinite(row);
    }
    const float v0 = a * static_cast<float>(x0) + row, v1 = a * static_cast<float>(x1) + row;
    if (!std::isfinite(v0) || !std::isfinite(v1)) return false;
    at = FloorOf(v0, size);
    return FloorOf(v1, size) == at;
}

// The pieces of straight runs a block's point samples read along one texel
// row, and that row.
struct RowPieces {
    const uint32_t* row = nullptr;
    int32_t width = 0;
    bool wrap = false;
    int count = 0;
    const int32_t* columns = nullptr;  // when set, each pixel's column (the pieces not written)
    TexelPiece pieces[kMostTexelPieces];

    // The block's texels where they lie in the row when they are one piece
    // inside it (neither clamped nor wrapped around its end), else null.
    const uint32_t* InPlace() const {
        if (count != 1) return nullptr;
        const TexelPiece& p = pieces[0];
        const int32_t start = wrap ? p.column & (width - 1) : p.column;
        return start >= 0 && start + p.n <= width ? row + start : nullptr;
    }

    // The texels as they are (no alpha or'ed in) copied piece by piece for
    // the pixels from x0 on.
    void Copy(int32_t x0, uint32_t* texels) const {
        for (int k = 0; k < count; ++k) {
            const TexelPiece& p = pieces[k];
            CopyPiece(row, width, wrap, p.column, p.n, texels + (p.px - x0));
        }
    }
};

// A block's pieces of the texel row `row` (`width` texels, wrapped or not)
// along its u plane at set `set` (RememberedPieces, which turns away the
// slopes that give too many), that row's, and true; false where there are
// too many.
bool PiecesAlong(const uint32_t* row, int32_t width, bool wrap, const PixelBlock& in, int set, int32_t lo, int32_t hi,
                 RowPieces& out, bool tabled = false) {
    out.count = RememberedPieces(in.ua[set], in.urow[set], width, in.x, in.x + in.count - 1, lo, hi, out.pieces,
                                 tabled ? &out.columns : nullptr);
    if (out.count < 0) return false;
    out.row = row;
    out.width = width;
    out.wrap = wrap;
    return true;
}

// The texel row (wrapped or clamped) a planar block's pixels read along set
// `set` of `img` when they read one (OneTexelRow).
bool TexelRowOf(const Image& img, bool wrapV, const PixelBlock& in, int set, const uint32_t*& row) {
    const auto h = static_cast<int32_t>(img.height);
    int32_t fy = 0;
    if (!OneTexelRow(in.va[set], in.vrow[set], static_cast<float>(h), in.x, in.x + in.count - 1, fy)) return false;
    const int32_t y = wrapV ? fy & (h - 1) : std::clamp(fy, 0, h - 1);
    row = reinterpret_cast<const uint32_t*>(img.bits.data()) + static_cast<size_t>(y) * (img.pitch / 4);
    return true;
}

// A planar block's point samples of stage `st` at set `set` when u steps
// about one texel a pixel (TexelPieces, remembered over the pixels lo..hi a
// draw may write) along one texel row (OneTexelRow): the row and the
// pieces, and the result is true.  With `tabled`, pieces of a remembered
// answer that holds its pixels' columns come as those columns (out.columns)
// when there are two or more.
bool FindPieces(const StageState& st, const PixelBlock& in, int set, int32_t lo, int32_t hi, RowPieces& out,
                bool tabled = false) {
    const Image* img = st.texture;
    if (!in.unitQ || !PointOf32Bits(st)) return false;
    const auto w = static_cast<int32_t>(img->width), h = static_cast<int32_t>(img->height);
    const bool wrapU = st.addressU == D3DTADDRESS_WRAP, wrapV = st.addressV == D3DTADDRESS_WRAP;
    if (!PowerOfTwo(w) || (wrapV && !PowerOfTwo(h))) return false;
    const uint32_t* row = nullptr;
    // RememberedPieces turns away the slopes that give too many pieces.
    if (!TexelRowOf(*img, wrapV, in, set, row)) return false;
    return PiecesAlong(row, w, wrapU, in, set, lo, hi, out, tabled);
}

// Whether stage `st` at set `set` reads the texel row stage `first` at set
// `at` reads (the same texture, filter and addressing, the same v plane,
// bit for bit): FindPieces then finds the same row for both, and only their
// pieces (u's plane, whose slope each takes or not) differ.
bool SameRowRead(const StageState& st, int set, const StageState& first, int at, const PixelBlock& in) {
    const auto same = [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
    return st.texture == first.texture && st.magFilter == first.magFilter && st.addressU == first.addressU &&
           st.addressV == first.addressV && same(in.va[set], in.va[at]) && same(in.vrow[set], in.vrow[at]);
}

// What the run of a point tap read by row code depends on besides its texel
// row: the program and which of its reads, the texture as described (not
// its texels) and addressed, the set and its u plane, the pixels and the
// draw's columns.  The rows of a draw whose taps keep their u planes bit for
// bit (a blur's passes, horizontal and vertical) share it.
struct TapKey {
    uint64_t program = 0;  // 0: none kept
    const uint8_t* bits = nullptr;
    size_t size = 0;
    uint32_t width = 0, height = 0, pitch = 0, format = 0, addressU = 0, addressV = 0, filter = 0;
    int32_t set = 0, left = 0, right = 0, x = 0, count = 0;
    uint32_t ua = 0, urow = 0;
    bool operator==(const TapKey&) const = default;
};

TapKey KeyOf(uint64_t program, const StageState& st, int set, const RenderContext& ctx, const PixelBlock& in) {
    const Image& img = *st.texture;
    TapKey k;
    k.program = program;
    k.bits = img.bits.data();
    k.size = img.bits.size();
    k.width = img.width;
    k.height = img.height;
    k.pitch = static_cast<uint32_t>(img.pitch);
    k.format = static_cast<uint32_t>(img.format);
    k.addressU = st.addressU;
    k.addressV = st.addressV;
    k.filter = st.magFilter;
    k.set = set;
    k.left = ctx.clip.left;
    k.right = ctx.clip.right;
    k.x = in.x;
    k.count = in.count;
    k.ua = std::bit_cast<uint32_t>(in.ua[set]);
    k.urow = std::bit_cast<uint32_t>(in.urow[set]);
    return k;
}

// A point tap's run found on a draw's row in the form the draw's later rows
// with its key read it from their own texel row: in place, its pixels'
// columns gathered a vector at a time, or pieces copied.
struct KeptTap {
    // Noted: the key met on a row, nothing kept yet (kept from the next row
    // with it on: rows whose planes change every row keep nothing).
    enum class Form : uint8_t { Noted, InPlace, Columns, Pieces };
    TapKey key;
    SampleFrame frame;  // the texture's fields (not the run)
    Form form = Form::Noted;
    int32_t start = 0;  // InPlace: the run's first texel in the row
    int vectors = 0;    // Columns: of eight pixels
    // Columns: vector v's texels are the eight from column base[v] of the
    // row permuted by index[v], or, where base[v] is -1, the texels at the
    // columns index[v] (addressed) gathered.
    int32_t base[kShadeRun / 8];
    alignas(32) int32_t index[kShadeRun / 8][8];
    // The same for AVX-512 over pairs of those vectors: the sixteen texels
    // from wide[p] permuted by wideIndex[p], or, where wide[p] is -1, the
    // pair read as above.
    int32_t wide[kShadeRun / 16];
    alignas(64) int32_t wideIndex[kShadeRun / 16][16];
    RowPieces pieces;  // Pieces: their columns (the row unset)

    // Columns from `columns` (`count` pixels', held up to a whole vector) of
    // a row `width` texels wide (a power of two when wrapped), addressed as
    // GatherColumns does: a vector whose addressed columns lie within eight
    // of each other is one permute of eight texels inside the row.
    void KeepColumns(const int32_t* columns, int count, int32_t width, bool wrap) {
        form = Form::Columns;
        vectors = (count + 7) / 8;
        for (int v = 0; v < vectors; ++v) {
            int32_t* at = index[v];
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (int i = 0; i < 8; ++i) {
                const int32_t c = columns[v * 8 + i];
                at[i] = wrap ? c & (width - 1) : std::clamp(c, 0, width - 1);
                lo = std::min(lo, at[i]);
                hi = std::max(hi, at[i]);
            }
            base[v] = Near(at, 8, lo, hi, width);
        }
        for (int p = 0; p < vectors / 2; ++p) {
            int32_t* at = wideIndex[p];
            for (int i = 0; i < 16; ++i) {
                const int32_t c = index[2 * p + i / 8][i % 8];
                at[i] = c + (base[2 * p + i / 8] >= 0 ? base[2 * p + i / 8] : 0);
            }
            const auto [lo, hi] = std::minmax_element(at, at + 16);
            wide[p] = Near(at, 16, *lo, *hi, width);
        }
    }

    // Where `n` addressed columns lo..hi of a row `width` texels wide lie
    // within n of each other: the first of n texels inside the row holding
    // them, `at` made relative to it; else -1 (`at` kept).
    static int32_t Near(int32_t* at, int n, int32_t lo, int32_t hi, int32_t width) {
        if (hi - lo >= n || width < n) return -1;
        const int32_t first = std::min(lo, width - n);
        for (int i = 0; i < n; ++i) at[i] -= first;
        return first;
    }
};

// TexelRowOf for kept runs, the last answer taken again for the same image,
// addressing, pixels and v plane (a blur's point taps share theirs).
bool SharedTexelRow(const Image& img, bool wrapV, const PixelBlock& in, int set, const uint32_t*& row) {
    struct Found {
        const uint8_t* bits = nullptr;
        uint32_t height = 0, pitch = 0, va = 0, vrow = 0;
        int32_t x = 0, count = 0;
        bool wrap = false;
        bool operator==(const Found&) const = default;
    };
    static thread_local Found last __attribute__((tls_model("initial-exec")));
    static thread_local const uint32_t* lastRow __attribute__((tls_model("initial-exec"))) = nullptr;
    const Found now{img.bits.data(),
                    img.height,
                    static_cast<uint32_t>(img.pitch),
                    std::bit_cast<uint32_t>(in.va[set]),
                    std::bit_cast<uint32_t>(in.vrow[set]),
                    in.x,
                    in.count,
                    wrapV};
    if (lastRow != nullptr && now == last) {
        row = lastRow;
        return true;
    }
    lastRow = nullptr;
    if (!TexelRowOf(img, wrapV, in, set, row)) return false;
    last = now;
    lastRow = row;
    return true;
}

// Vector v of kept columns' texels (KeptTap::KeepColumns) of `row` into out.
__attribute__((target("avx2"), always_inline)) inline void KeptVector(const uint32_t* row, const KeptTap& k, int v,
                                                                      uint32_t* out) {
    const __m256i at = _mm256_load_si256(reinterpret_cast<const __m256i*>(k.index[v]));
    const int32_t base = k.base[v];
    const __m256i t =
        base >= 0 ? _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + base)), at)
                  : _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), at, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), t);
}

// The texels of kept columns of `row`, a whole vector at a time (out has
// room for kShadeRun).
__attribute__((target("avx2"))) void GatherKept(const uint32_t* row, const KeptTap& k, uint32_t* out) {
    for (int v = 0; v < k.vectors; ++v) KeptVector(row, k, v, out + v * 8);
}

// The same a pair of vectors at a time where the pair's texels lie within
// sixteen (one permute), for AVX-512.
__attribute__((target("avx512f,avx512vl,avx2"))) void GatherKeptWide(const uint32_t* row, const KeptTap& k,
                                                                     uint32_t* out) {
    for (int v = 0; v < k.vectors; ++v) {
        if (v % 2 == 0 && v + 1 < k.vectors && k.wide[v / 2] >= 0) {
            const __m512i at = _mm512_load_si512(k.wideIndex[v / 2]);
            _mm512_storeu_si512(out + v * 8, _mm512_permutexvar_epi32(at, _mm512_loadu_si512(row + k.wide[v / 2])));
            ++v;
            continue;
        }
        KeptVector(row, k, v, out + v * 8);
    }
}

// Texel planes of a run's reads (row code reading planes): the channels
// of the columns of one texel row, as ByteToUnit gives them, channel c
// kPlaneFloats floats from channel 0; the columns first, then the patches
// of the vectors whose pixels read two pieces of a read.
constexpr int kPlaneColumns = kShadeRun + 128;
constexpr int kPlanePatches = (kPlaneFloats - kPlaneColumns) / 16;
struct alignas(64) TexelPlanes {
    float f[4 * kPlaneFloats];
};

// The channels (bit c) of n texels (alpha or'ed in) into the planes from
// out on: ByteToUnit's two products, the first exact, summed by one fused
// step (the same bits); red and green masked where they lie, not shifted
// down, with both constants 2^shift smaller (as the generated code takes
// them: the same products).  The lines `ahead` bytes on are asked for
// first (all of them: asked for as the texels are read, they came later).
__attribute__((target("avx2,fma"))) void ConvertTexels(const uint32_t* texels, int32_t n, uint32_t alpha,
                                                       unsigned channels, uintptr_t ahead, float* out) {
    __m256i mask[3];
    __m256 high[4], low[4];
    for (int c = 0; c < 4; ++c) {
        const int shift = kChannelShift[c];
        const float unit = shift == 24 ? 1.0f : std::ldexp(1.0f, -shift);
        if (c < 3) mask[c] = _mm256_set1_epi32(static_cast<int32_t>(0xFFu << shift));
        high[c] = _mm256_set1_ps(unit * 0x1.01p-8f);
        low[c] = _mm256_set1_ps(unit * 0x1.010102p-24f);
    }
    const __m256i or_ = _mm256_set1_epi32(static_cast<int32_t>(alpha));
    for (int32_t k = 0; k < n; k += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(texels + k) + ahead), _MM_HINT_T0);
    }
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
        for (int c = 0; c < 4; ++c) {
            if ((channels & (1u << c)) == 0) continue;
            const __m256i part = c < 3 ? _mm256_and_si256(t, mask[c]) : _mm256_srli_epi32(_mm256_or_si256(t, or_), 24);
            const __m256 b = _mm256_cvtepi32_ps(part);
            _mm256_storeu_ps(out + c * kPlaneFloats + i, _mm256_fmadd_ps(b, high[c], _mm256_mul_ps(b, low[c])));
        }
    }
    for (; i < n; ++i) {
        for (int c = 0; c < 4; ++c) {
            if ((channels & (1u << c)) != 0) {
                out[c * kPlaneFloats + i] = ByteToUnit(((texels[i] | alpha) >> kChannelShift[c]) & 0xFF);
            }
        }
    }
}

// The channels of one texel, n times.
void FillTexel(uint32_t texel, int32_t n, unsigned channels, float* out) {
    for (int c = 0; c < 4; ++c) {
        if ((channels & (1u << c)) != 0) {
            std::fill_n(out + c * kPlaneFloats, n, ByteToUnit((texel >> kChannelShift[c]) & 0xFF));
        }
    }
}

// The channels of n columns of a row from column `column` on, addressed
// as CopyPiece does (alpha or'ed in), into the planes from out on; the
// next row's lines (`ahead` bytes on) asked for.
void ConvertColumns(const RowPieces& r, int64_t column, int32_t n, uint32_t alpha, unsigned channels, uintptr_t ahead,
                    float* out) {
    for (int32_t i = 0; i < n;) {
        const int64_t x = column + i;
        int32_t k = n - i;
        if (r.wrap) {
            const auto at = static_cast<int32_t>(x & (r.width - 1));
            k = std::min(k, r.width - at);
            ConvertTexels(r.row + at, k, alpha, channels, ahead, out + i);
        } else if (x < 0) {
            k = static_cast<int32_t>(std::min<int64_t>(k, -x));
            FillTexel(r.row[0] | alpha, k, channels, out + i);
        } else if (x >= r.width) {
            FillTexel(r.row[r.width - 1] | alpha, k, channels, out + i);
        } else {
            k = std::min(k, r.width - static_cast<int32_t>(x));
            ConvertTexels(r.row + x, k, alpha, channels, ahead, out + i);
        }
        i += k;
    }
}

// at[i] = first + i * lanes for i < n.
__attribute__((target("avx2"))) void PointInTurn(const float** at, int n, const float* first, int lanes) {
    const auto step = static_cast<int64_t>(sizeof(float)) * lanes;
    const auto start = static_cast<int64_t>(reinterpret_cast<uintptr_t>(first));
    __m256i p = _mm256_add_epi64(_mm256_set1_epi64x(start), _mm256_setr_epi64x(0, step, 2 * step, 3 * step));
    const __m256i four = _mm256_set1_epi64x(4 * step);
    int i = 0;
    for (; i + 4 <= n; i += 4, p = _mm256_add_epi64(p, four)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + i), p);
    }
    for (; i < n; ++i) at[i] = first + i * lanes;
}

// The reads of a run along one texel row in pieces, read from planes.
struct PlaneReads {
    RowPieces reads[kMaxSamples];
    int count = 0;
    uint32_t alpha = 0;
    uintptr_t pitch = 0;     // bytes from the row to the next (asked for ahead)
    int64_t lo = 0, hi = 0;  // the columns read, unaddressed
};

// A planar block's point samples of stage `st` at set `set` that provably
// read texels one by one down a column of a 32-bit texture (v advancing one
// texel a pixel, u staying on one texel; StepsAlong with the axes swapped):
// the column, and pixel in.x's texel row, wrapped or inside the texture.
// Columns over 4096 texels are left to the gathers (their strips would be
// large).
bool FindColumn(const StageState& st, const PixelBlock& in, int set, int32_t& column, int32_t& first) {
    const Image* img = st.texture;
    if (!in.unitQ || !PointOf32Bits(st)) return false;
    const auto w = static_cast<int32_t>(img->width), h = static_cast<int32_t>(img->height);
    const bool wrapU = st.addressU == D3DTADDRESS_WRAP, wrapV = st.addressV == D3DTADDRESS_WRAP;
    if (!PowerOfTwo(h) || h > 4096 || (wrapU && !PowerOfTwo(w))) return false;
    int32_t fx = 0;
    if (!StepsAlong(PlaneAxis{in.va[set], in.vrow[set], h}, PlaneAxis{in.ua[set], in.urow[set], w}, in, first, fx)) {
        return false;
    }
    if (!wrapV && (first < 0 || first + in.count > h)) return false;
    column = wrapU ? fx & (w - 1) : std::clamp(fx, 0, w - 1);
    first &= h - 1;  // a clamped column's run lies inside it
    return true;
}

// Column `x` of a 32-bit image as a row of texels: the strip of
// Image::kColumnStrip columns holding it copied (once a version of the
// pixels) into the image's Columns.
const uint32_t* ColumnTexels(const Image& img, int32_t x) {
    constexpr int32_t kStrip = Image::kColumnStrip;
    Image::Columns& c = img.columns;
    const uint64_t version = img.version.load();
    const int32_t x0 = x & -kStrip;
    const auto h = static_cast<size_t>(img.height);
    if (c.builtAt != version || c.x0 != x0) {
        const size_t size = h * kStrip;
        if (c.size != size) {
            c.texels.reset();
            c.texels = std::make_unique_for_overwrite<uint32_t[]>(size);
            c.size = size;
        }
        const int32_t n = std::min(kStrip, static_cast<int32_t>(img.width) - x0);
        uint32_t* out = c.texels.get();
        for (size_t y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(img.Row(static_cast<UINT>(y))) + x0;
            for (int32_t k = 0; k < n; ++k) out[k * h + y] = row[k];
        }
        c.builtAt = version;
        c.x0 = x0;
    }
    return c.texels.get() + static_cast<size_t>(x - x0) * h;
}

// `count` texels of a column laid out as a row (`height` texels) from row
// `first` on, wrapping around its end, into `texels`.
void CopyColumn(const uint32_t* column, int32_t height, int32_t first, int count, uint32_t* texels) {
    for (int i = 0; i < count;) {
        const int32_t y = (first + i) & (height - 1);
        const int n = std::min(count - i, height - y);
        std::memcpy(texels + i, column + y, sizeof(uint32_t) * static_cast<size_t>(n));
        i += n;
    }
}

// Channel c of packed colours as byte / 255.
void Unpack(const uint32_t* __restrict packed, int c, float* __restrict out) {
    const int shift = kChannelShift[c];
    for (int i = 0; i < kBlock; ++i) out[i] = ByteToUnit((packed[i] >> shift) & 0xFF);
}

// ---- Output -------------------------------------------------------------------------------

// packed[i] (0 unless `started`) | constant | table[channel of t[i] at
// `shift`] << `to`, for a table of bytes: the block's 64 channels looked up
// at once by byte permutes over the table's four registers.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi"))) void LookBytesAvx512(
    const uint8_t* table, const uint32_t* t, int shift, int to, bool started, uint32_t constant, uint32_t* packed) {
    static_assert(kBlock == 64, "one register of channel bytes a block");
    const __m128i from = _mm_cvtsi32_si128(shift), into = _mm_cvtsi32_si128(to);
    __m128i bytes[4];
    for (int k = 0; k < 4; ++k) bytes[k] = _mm512_cvtepi32_epi8(_mm512_srl_epi32(_mm512_load_si512(t + k * 16), from));
    __m512i index = _mm512_castsi128_si512(bytes[0]);
    index = _mm512_inserti32x4(index, bytes[1], 1);
    index = _mm512_inserti32x4(index, bytes[2], 2);
    index = _mm512_inserti32x4(index, bytes[3], 3);
    const __m512i low = _mm512_permutex2var_epi8(_mm512_loadu_si512(table), index, _mm512_loadu_si512(table + 64));
    const __m512i high = _mm512_permutex2var_epi8(_mm512_loadu_si512(table + 128), index, _mm512_loadu_si512(table + 192));
    const __m512i looked = _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
    const __m512i add = _mm512_set1_epi32(static_cast<int>(constant));
    const __m128i quarter[4] = {_mm512_castsi512_si128(looked), _mm512_extracti32x4_epi32(looked, 1),
                                _mm512_extracti32x4_epi32(looked, 2), _mm512_extracti32x4_epi32(looked, 3)};
    for (int k = 0; k < 4; ++k) {
        const __m512i value = _mm512_sll_epi32(_mm512_cvtepu8_epi32(quarter[k]), into);
        const __m512i before = started ? _mm512_load_si512(packed + k * 16) : _mm512_setzero_si512();
        _mm512_store_si512(packed + k * 16, _mm512_or_si512(_mm512_or_si512(before, add), value));
    }
}

// A block whose r0 is made of texel bytes alone: channels kept in place,
// channels moved to another place, and channels looked up in tables of
// bytes, over the texels of a few sets (those of a run read where they lie).
struct ByteTerms {
    struct Kept {
        uint8_t set;
        uint32_t keep;  // the channels, in place
    };
    struct Moved {
        uint8_t set, from, to;  // shifts of the channel read and written
        int table;              // the table's component, or -1: the byte itself
    };
    int kept = 0, moved = 0;
    Kept keep[4];
    Moved move[4];
};

// Where the texels of each set lie for the byte blocks: their first texel,
// what is or'ed into every one (formats without alpha) and how many texels
// ahead to ask for (the next texel row; 0: not asked for).
struct ByteSources {
    const uint32_t* src[kAllTexels] = {};
    uint32_t alpha[kAllTexels] = {};
    size_t ahead[kAllTexels] = {};

    // Set `set` read where a run lies in its texture row.
    void Take(int set, const TexelRun& run, bool ask) {
        src[set] = run.row + run.start;
        alpha[set] = run.alpha;
        ahead[set] = ask ? run.stride : 0;
    }
};

// The byte blocks' registers: AVX-512 with VBMI, a table looked up in place
// by two byte permutes over its four registers, the channel's top bit
// choosing between them.
GLOAM_TARGET_BEGIN("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi")
namespace bytes512 {
using V = __m512i;
constexpr int kVec = 16;
inline V Splat(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
inline V Or(V a, V b) { return _mm512_or_si512(a, b); }
inline V And(V a, V b) { return _mm512_and_si512(a, b); }
inline V AndOr(V start, V t, V keep) { return _mm512_ternarylogic_epi32(start, t, keep, 0xF8); }  // start | (t & keep)
inline V LoadAt(const uint32_t* p) { return _mm512_load_si512(p); }
inline void StoreAt(uint32_t* p, V v) { _mm512_store_si512(p, v); }
// The lanes of the sixteen pixels from k that lie before `count`.
inline V LoadLanes(const uint32_t* p, int k, int count) {
    const int left = count - k;
    return _mm512_maskz_loadu_epi32(static_cast<__mmask16>(left >= 16 ? 0xFFFF : (1u << left) - 1), p + k);
}
struct Table {
    V t[4];
    bool on;
};
inline Table TableOf(const uint8_t (*bytes)[256], const uint32_t (*)[256], int table) {
    const uint8_t* b = bytes[table < 0 ? 0 : table];
    return Table{{_mm512_loadu_si512(b), _mm512_loadu_si512(b + 64), _mm512_loadu_si512(b + 128), _mm512_loadu_si512(b + 192)},
                 table >= 0};
}
// Channel `from` of v (looked up in the table when there is one) turned to `to`.
inline V Moved(V v, const Table& t, int from, int to) {
    if (t.on) {
        const V low = _mm512_permutex2var_epi8(t.t[0], v, t.t[1]), high = _mm512_permutex2var_epi8(t.t[2], v, t.t[3]);
        v = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
    }
    return _mm512_rolv_epi32(v, Splat(static_cast<uint32_t>((to - from) & 31)));
}
#include "platform/d3d8/PixelBytes.inc"
}  // namespace bytes512
GLOAM_TARGET_END

// AVX2: a table's entries gathered (the double words hold each entry in
// its channel's place).
GLOAM_TARGET_BEGIN("avx2")
namespace bytes256 {
using V = __m256i;
constexpr int kVec = 8;
inline V Splat(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
inline V And(V a, V b) { return _mm256_and_si256(a, b); }
inline V AndOr(V start, V t, V keep) { return Or(start, And(t, keep)); }
inline V LoadAt(const uint32_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
inline void StoreAt(uint32_t* p, V v) { _mm256_store_si256(reinterpret_cast<V*>(p), v); }
inline V LoadLanes(const uint32_t* p, int k, int count) {
    const V lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p + k), lanes);
}
struct Table {
    const uint32_t* t;  // or null
};
inline Table TableOf(const uint8_t (*)[256], const uint32_t (*tables)[256], int table) {
    return Table{table < 0 ? nullptr : tables[table]};
}
inline V Moved(V v, const Table& t, int from, int to) {
    if (t.t != nullptr) {
        const V index = And(_mm256_srli_epi32(v, from), Splat(0xFF));
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.t), index, 4);
    }
    const int turn = (to - from) & 31;
    return Or(_mm256_slli_epi32(v, turn), _mm256_srli_epi32(v, (32 - turn) & 31));
}
#include "platform/d3d8/PixelBytes.inc"
}  // namespace bytes256
GLOAM_TARGET_END

bool CpuHasVbmi() { return os::ProcessorHasAvx512Vbmi(); }

// Whether programs run the code generated for `level` (it is the chosen
// level and no other code is forced, or AVX2's is).
bool GeneratedCode(Level level);
int64_t RowTuning();
int64_t RowBoundsTuning();

// Whether `level` has byte blocks: AVX-512 with VBMI, and AVX2 where its
// generated code runs.
bool ByteBlocks(Level level) {
    return level == Level::Avx512 ? CpuHasVbmi() : level == Level::Avx2 && GeneratedCode(Level::Avx2);
}

void ByteBlock(Level level, const ByteTerms& terms, uint32_t constant, const ByteSources& in, const uint8_t (*bytes)[256],
               const uint32_t (*tables)[256], int count, uint32_t* out) {
    if (level == Level::Avx512) {
        bytes512::ByteBlock(terms, constant, in, bytes, tables, count, out);
    } else {
        bytes256::ByteBlock(terms, constant, in, bytes, tables, count, out);
    }
}

// ---- The compiled program ----------------------------------------------------------------

class CompiledProgram final : public IPixelCombiner {
public:
    explicit CompiledProgram(const Program& p) {
        std::fill(std::begin(texelOf_), std::end(texelOf_), -1);
        legacy_ = (p.version & 0xFFFF) < 0x0104;
        range_ = legacy_ ? 1.0f : 8.0f;
        for (const Instruction& in : p.code) {
            if (in.opcode != kDef) continue;
            defined_[in.destNumber] = true;
            std::memcpy(defs_[in.destNumber], in.value, sizeof in.value);
        }
        bool written[kSlots] = {};
        Origin origin[kSlots];
        for (int c = 0; c < 4; ++c) origin[kDiffuseSlot + c] = Origin{kDiffuseTexels, c};
        for (size_t i = 0; i < p.code.size();) {
            size_t end = i + 1;
            while (end < p.code.size() && p.code[end].coIssue) ++end;
            Group(p.code, i, end, written, origin);
            i = end;
        }
        for (int c = 0; c < 4; ++c) {
            output_[c] = written[kTempSlot + c];
            if (output_[c]) origin_[c] = origin[kTempSlot + c];
        }
        Prune(0);
        TexelsOut();
        Tabulate();
        const uint32_t lanes = CoordinatesRead(false), planes = CoordinatesRead(true);
        coordinates_ = lanes | planes;
        planesOnly_ = planes & ~lanes;
        unsigned out = 0, all = 0;  // r0 components Output reads from lanes
        for (int c = 0; c < 4; ++c) {
            const bool computed = output_[c] && origin_[c].buffer < 0;
            all |= computed ? 1u << c : 0u;
            out |= computed && table_[c] == kNoTable ? 1u << c : 0u;
        }
        steps_ = Fold(StepsOf(ops_), out);
        for (size_t i = 0; i < steps_.block.size(); ++i) {
            if (steps_.block[i].kind == StepKind::Sample) sampleSteps_.push_back(i);
        }
        allSteps_ = Fold(StepsOf(all_), all);
        bytesOnly_ = out == 0 && ByteTermsOf(terms_);
        uint32_t keep = texelsOut_ >= 0 ? 1u << texelsOut_ : 0u;
        for (int c = 0; c < 4; ++c) {
            if (origin_[c].buffer >= 0) keep |= 1u << origin_[c].buffer;
            if (table_[c] >= 0) keep |= 1u << table_[c];
        }
        // Rows give the colours as one texel set or packed from r0's lanes.
        bool packed = true;
        for (int c = 0; c < 4; ++c) packed = packed && (!output_[c] || (origin_[c].buffer < 0 && table_[c] == kNoTable));
        const int rows = texelsOut_ >= 0 && texelsOut_ < kTexelSets ? texelsOut_
                         : texelsOut_ < 0 && packed && !readsDiffuse_ ? BlockCode::kPackLanes
                                                                      : BlockCode::kNoRows;
        for (const BlockCode::Isa isa : {BlockCode::Isa::Avx2, BlockCode::Isa::Avx512}) {
            code_[static_cast<int>(isa)] = BlockCode::Compile(steps_.block, steps_.draw, out, keep, rows, isa);
        }
        codeLanes_ = out;
        codeRows_ = rows;
        RgbSteps(out, rows);
    }

    uint32_t Shade(const RenderContext& ctx, const PixelInput& in) const override {
        alignas(64) uint32_t out[kBlock];
        ShadeBlock(ctx, SinglePixel(in), out);
        return out[0];
    }

    bool ReadsDiffuse() const override { return readsDiffuse_; }
    uint32_t ReadsCoordinates() const override { return coordinates_; }
    uint32_t ReadsPlanesOnly() const override { return planesOnly_; }

    void ShadeBlock(const RenderContext& ctx, const PixelBlock& in, uint32_t* out) const override;
    const uint32_t* ShadeRun(const RenderContext& ctx, const PixelBlock& in, uint32_t* out) const override;

    // A run of pixels whose texels all run along texture rows, r0 made of
    // their bytes alone (a level with byte blocks): the colours, or null.
    const uint32_t* RunWide(const RenderContext& ctx, const PixelBlock& in, Level level, uint32_t* out) const {
        if (!bytesOnly_ || readsDiffuse_ || !ByteBlocks(level)) return nullptr;
        DrawCache& cache = Prepared(ctx, in, level);
        ByteSources sources;
        const Step* last = nullptr;
        TexelRun run;
        for (const Step& s : steps_.block) {
            // Not from the target: its pixels are written after the run.
            if (ctx.stages[s.stage].texture == ctx.target) return nullptr;
            // A read like the last one reads the same texels, asked for once.
            const bool again = last != nullptr && SameRead(ctx, s, *last);
            if (!again && (!PlanarRun(s, ctx, in, run) || !run.Whole(in.count))) return nullptr;
            sources.Take(s.texels, run, !again);
            last = &s;
        }
        // A program moving one texture's texels as they are: the colours are
        // those texels, where they lie (the colour step asks for them ahead).
        if (texelsOut_ >= 0 && sources.alpha[texelsOut_] == 0) return sources.src[texelsOut_];
        ByteBlock(level, terms_, ConstantBytes(cache), sources, cache.bytes, cache.tables, in.count, out);
        return out;
    }

    // The block's steps and output (RunBlock below picks the code for the
    // processor).
    template <Level kLevel>
    void Run(const RenderContext& ctx, const PixelBlock& in, uint32_t* out) const {
        const Level level = kLevel;
        DrawCache& cache = Prepared(ctx, in, level);
        Workspace& w = cache.work;
        w.level = level;
        if (texelsOut_ == kDiffuseTexels) {
            std::memcpy(out, in.diffuse, sizeof(uint32_t) * kBlock);
            return;
        }
        if (kLevel != Level::Baseline && bytesOnly_ && ByteBlocks(kLevel)) {
            RunBytes(ctx, in, cache, kLevel, out);
            return;
        }
        if (readsDiffuse_) LoadDiffuse(in.diffuse, diffuseLanes_, w);
        if (!RunCode(ctx, in, w, Generated(kLevel))) RunSteps<kLevel>(steps_.block, ctx, in, w, nullptr);
        if (texelsOut_ >= 0) {
            std::memcpy(out, w.texels[texelsOut_], sizeof(uint32_t) * kBlock);
            return;
        }
        alignas(64) uint32_t packed[kBlock];
        bool started = Output(w, false, packed);
        if (tabulated_) started = Look(w, cache.tables, cache.bytes, started, packed);
        if (!started) std::fill_n(packed, kBlock, 0u);
        std::memcpy(out, packed, sizeof(uint32_t) * kBlock);
    }

private:
    // The code generated for `level` when it may run, else null.
    const BlockCode* Generated(Level level) const {
        if (level == Level::Baseline || !GeneratedCode(level)) return nullptr;
        return code_[level == Level::Avx512 ? 1 : 0].get();
    }

    // The block's steps through the code generated for them, when there is
    // `code` and every texture read is a point sample it takes.
    bool RunCode(const RenderContext& ctx, const PixelBlock& in, Workspace& w, const BlockCode* code) const {
        if (code == nullptr) return false;
        BlockFrame& f = w.frame;
        f.lanes = w.lane[0];
        f.texels = w.texels[0];
        Coordinates(ctx, in, w, f.coords);
        Cover(f, in.count);
        int n = 0;
        for (const Step& s : steps_.block) {
            if (s.kind == StepKind::Sample && !FrameSample(s, ctx, in, w, n++, true)) return false;
        }
        code->Run(f);
        return true;
    }

    // Up to kShadeRun pixels of a row through the code generated for rows:
    // their coordinates from the planes, their texture reads taken whole
    // (none from the target, whose pixels are written after the run).
    const uint32_t* RunCodeRow(const RenderContext& ctx, const PixelBlock& in, Level level, uint32_t* out) const {
        const BlockCode* code = Generated(level);
        if (code == nullptr || !code->Rows() || !in.planar || !in.unitQ) return nullptr;
        DrawCache& cache = Prepared(ctx, in, level);
        Workspace& w = cache.work;
        w.level = level;
        BlockFrame& f = w.frame;
        f.lanes = w.lane[0];
        f.out = out;
        f.x = in.x;
        for (int t = 0; t < kTextures; ++t) {
            const auto set = static_cast<int>(ctx.stages[t].texCoordIndex & 0xFFFF);
            const bool carried = set < ctx.texCoordSets;
            f.planeA[2 * t] = carried ? in.ua[set] : 0.0f;
            f.planeRow[2 * t] = carried ? in.urow[set] : 0.0f;
            f.planeA[2 * t + 1] = carried ? in.va[set] : 0.0f;
            f.planeRow[2 * t + 1] = carried ? in.vrow[set] : 0.0f;
        }
        Cover(f, in.count);
        // Reads along one texel row: its columns converted once for them all.
        static thread_local PlaneReads planar __attribute__((tls_model("initial-exec")));
        const BlockCode* rows = nullptr;
        if (code->Planes() && FindPlaneReads(ctx, in, planar)) {
            rows = RowCode(ctx, cache, level, in.count, code);
            if (rows->Planes() && PointPlanes(planar, in, level, rows->PlaneChannels(), f)) {
                rows->RunPlanes(f);
                return out;
            }
        }
        int n = 0, linears = 0;
        // The bilinear reads: their steps, places and images, the first
        // `linears` set (left unset, not cleared: a string store every run).
        struct Linear {
            const Step* step;
            int n;
            LinearImage img;
        };
        union Linears {
            Linears() {}
            Linear at[kMaxSamples];
        } linear;
        for (const size_t i : sampleSteps_) {
            const Step& s = steps_.block[i];
            if (ctx.stages[s.stage].texture == ctx.target) return nullptr;
            if (FrameSample(s, ctx, in, w, n, false)) {
                ++n;
                continue;
            }
            Linear& l = linear.at[linears];
            if (!LinearAtPlanes(s, ctx, l.img)) return nullptr;
            l.step = &s;
            l.n = n++;
            ++linears;
        }
        for (int k = 0; k < linears; ++k) RowLinear(*linear.at[k].step, linear.at[k].img, in, level, f, linear.at[k].n);
        (rows != nullptr ? rows : RowCode(ctx, cache, level, in.count, code))->RunRow(f);
        return out;
    }

    // Whether every texture read of the run reads pieces along one texel
    // row (FindPieces), the same row and alpha for all (none from the
    // target), within kPlaneColumns columns: their pieces, and the columns.
    bool FindPlaneReads(const RenderContext& ctx, const PixelBlock& in, PlaneReads& p) const {
        if (!in.planar) return false;
        p.count = 0;
        // The first read's row (the same row: the same texture, width and
        // alpha), compared field by field (read as one word across the
        // fields just stored, it waited for the stores).
        const uint32_t* row = nullptr;
        bool wrap = false;
        const StageState* first = nullptr;
        int firstSet = 0;
        for (const Step& s : steps_.block) {
            if (s.kind != StepKind::Sample) continue;
            const StageState& st = ctx.stages[s.stage];
            if (s.planar >= kTextures || st.texture == nullptr || st.texture == ctx.target) return false;
            const auto set = static_cast<int>(ctx.stages[s.planar].texCoordIndex & 0xFFFF);
            if (set >= ctx.texCoordSets) return false;
            RowPieces& r = p.reads[p.count];
            if (first != nullptr && SameRowRead(st, set, *first, firstSet, in)) {
                // The first read's row: its pieces alone looked for (a blur's
                // taps), as FindPieces would find them.
                const RowPieces& on = p.reads[0];
                if (!PiecesAlong(on.row, on.width, on.wrap, in, set, ctx.clip.left, ctx.clip.right - 1, r))
                    return false;
            } else if (!FindPieces(st, in, set, ctx.clip.left, ctx.clip.right - 1, r)) {
                return false;
            }
            if (p.count == 0) {
                first = &st;
                firstSet = set;
                row = r.row;
                wrap = r.wrap;
                p.alpha = st.texture->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
                p.pitch = st.texture->pitch;
                p.lo = INT64_MAX;
                p.hi = INT64_MIN;
            } else if (r.row != row || r.wrap != wrap) {
                return false;
            }
            for (int k = 0; k < r.count; ++k) {
                p.lo = std::min<int64_t>(p.lo, r.pieces[k].column);
                p.hi = std::max<int64_t>(p.hi, int64_t{r.pieces[k].column} + r.pieces[k].n - 1);
            }
            ++p.count;
        }
        return p.count > 0 && p.hi - p.lo + 17 <= kPlaneColumns;
    }

    // The planes row code reads (thread-local, as the draw cache: they stay
    // for the code to read).
    static TexelPlanes& Planes() {
        static thread_local TexelPlanes planes __attribute__((tls_model("initial-exec")));
        return planes;
    }

    // The lanes of a vector of pixels first..last reading two pieces of `r`
    // (from piece `piece` on) copied from the planes' columns (column `lo`
    // first) into `patch` (in the same planes); lanes past `last` repeat
    // its column.
    static void Patch(const RowPieces& r, int piece, int32_t first, int32_t last, int lanes, unsigned channels,
                      int64_t lo, float* patch) {
        if (lanes == 8 && PatchOfTwo(r, piece, first, last, channels, lo, patch)) return;
        int64_t columns[16];
        for (int i = 0; i < lanes; ++i) {
            const int32_t px = std::min(first + i, last);
            while (piece + 1 < r.count && r.pieces[piece].px + r.pieces[piece].n <= px) ++piece;
            columns[i] = int64_t{r.pieces[piece].column} - lo + (px - r.pieces[piece].px);
        }
        const float* planes = Planes().f;
        for (int c = 0; c < 4; ++c, planes += kPlaneFloats, patch += kPlaneFloats) {
            if ((channels & (1u << c)) == 0) continue;
            for (int i = 0; i < lanes; ++i) patch[i] = planes[columns[i]];
        }
    }

    // Patch for a vector of eight whose pixels read two pieces of `r` (piece
    // `piece` and the next, which holds the rest): each lane's column worked
    // out at once and the channels gathered. False for more pieces.
    __attribute__((target("avx2"))) static bool PatchOfTwo(const RowPieces& r, int piece, int32_t first, int32_t last,
                                                           unsigned channels, int64_t lo, float* patch) {
        if (piece + 1 >= r.count) return false;
        const TexelPiece& a = r.pieces[piece];
        const TexelPiece& b = r.pieces[piece + 1];
        if (b.px != a.px + a.n || b.px + b.n <= last || a.px > first) return false;
        // Columns from lo: px + (column - px - lo) of the piece holding px.
        const int64_t da = int64_t{a.column} - a.px - lo, db = int64_t{b.column} - b.px - lo;
        if (std::min(da, db) + first < 0 || std::max(da, db) + last >= kPlaneColumns) return false;
        const __m256i px =
            _mm256_min_epi32(_mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                             _mm256_set1_epi32(last));
        const __m256i inB = _mm256_cmpgt_epi32(px, _mm256_set1_epi32(b.px - 1));
        const __m256i d = _mm256_blendv_epi8(_mm256_set1_epi32(static_cast<int32_t>(da)),
                                             _mm256_set1_epi32(static_cast<int32_t>(db)), inB);
        const __m256i columns = _mm256_add_epi32(px, d);
        const float* planes = Planes().f;
        for (int c = 0; c < 4; ++c, planes += kPlaneFloats, patch += kPlaneFloats) {
            if ((channels & (1u << c)) != 0) _mm256_storeu_ps(patch, _mm256_i32gather_ps(planes, columns, 4));
        }
        return true;
    }

    // The planes of reads `p` (`channels`, bit c) and each read's vectors
    // pointed at the columns they read (frame.planeAt): a vector whose
    // pixels read two pieces at a patch of its own, the lanes past the
    // pixels repeating the last pixel's column, the vectors past them at
    // the first column.  False when the patches run out.
    static bool PointPlanes(const PlaneReads& p, const PixelBlock& in, Level level, unsigned channels, BlockFrame& f) {
        TexelPlanes& planes = Planes();
        const auto columns = static_cast<int32_t>(p.hi - p.lo + 17);
        ConvertColumns(p.reads[0], p.lo, columns, p.alpha, channels, p.pitch, planes.f);
        // Vectors of 16 or 8 (shifts: a division here cost as much as the rest).
        const int shift = level == Level::Avx512 ? 4 : 3, lanes = 1 << shift;
        const int vectors = std::min(kShadeRun / 8, ((in.count + 15) >> 4 << 4 >> shift) + 2);
        const int pixels = (in.count + lanes - 1) >> shift;  // the vectors holding pixels
        const int32_t end = in.x + in.count;
        float* const base = planes.f;
        int patches = 0;
        for (int k = 0; k < p.count; ++k) {
            const RowPieces& r = p.reads[k];
            const float** at = f.planeAt[k];
            for (int v = 0, piece = 0; v < pixels;) {
                const int32_t first = in.x + v * lanes;
                while (piece + 1 < r.count && r.pieces[piece].px + r.pieces[piece].n <= first) ++piece;
                const TexelPiece& t = r.pieces[piece];
                // The vectors whose pixels all lie in this piece, then one
                // reading two pieces.
                const int32_t stop = t.px + t.n >= end ? pixels : (t.px + t.n - in.x) >> shift;
                if (stop > v) PointInTurn(at + v, stop - v, base + (t.column - p.lo + (first - t.px)), lanes);
                v = std::max(v, stop);
                if (v == pixels) break;
                if (patches == kPlanePatches) return false;
                float* patch = base + kPlaneColumns + 16 * patches++;
                Patch(r, piece, in.x + v * lanes, std::min(in.x + (v + 1) * lanes, end) - 1, lanes, channels, p.lo,
                      patch);
                at[v++] = patch;
            }
            std::fill(at + pixels, at + vectors, base);
        }
        return true;
    }

    // Whether Sample step `s` samples bilinearly what the linear block
    // sampler takes (`img`), at coordinates the planes give.
    static bool LinearAtPlanes(const Step& s, const RenderContext& ctx, LinearImage& img) {
        return s.src[0] >= kCoordPlace && s.src[1] >= kCoordPlace && LinearOf32Bits(ctx.stages[s.stage], img);
    }

    // The frame of Sample step `s`, the n-th, for row code when it samples
    // bilinearly at the coordinates of the planes: the run's texels sampled
    // before the code runs, at coordinates worked out as FillCoordinates
    // does (a * px + row, q being 1), and read as a run.
    static void RowLinear(const Step& s, const LinearImage& img, const PixelBlock& in, Level level, BlockFrame& f,
                          int n) {
        // Thread-local, as the draw cache: the texels stay for the code to read.
        static thread_local RowTexels row __attribute__((tls_model("initial-exec")));
        const int pu = s.src[0] - kCoordPlace, pv = s.src[1] - kCoordPlace;
        uint32_t* texels = row.texels[n];
        const auto sample = level == Level::Avx512 ? linear512::SampleLinearPlanes : linear256::SampleLinearPlanes;
        const uint32_t* run =
            sample(img, f.planeA[pu], f.planeRow[pu], f.planeA[pv], f.planeRow[pv], in.x, in.count, n, texels);
        SampleFrame& sf = f.sample[n];
        sf.run = run;
        sf.runAhead = reinterpret_cast<uintptr_t>(sf.run);
        sf.alpha = 0;
        sf.opaque = 0;
        if (run == texels) return;
        // Read on texel centres: the texels where they lie, as a point tap's
        // run (the next texel row asked for ahead, alpha or'ed by the code).
        sf.runAhead += static_cast<uintptr_t>(img.stride) * 4;
        sf.alpha = img.alpha;
        sf.opaque = img.alpha != 0;
    }

    // The frame's end and masks for `count` pixels: the vectors past them
    // (up to a round's) have no pixels.
    static void Cover(BlockFrame& f, int count) {
        const int full = count / 16, left = count % 16;
        f.end = (count + 15) / 16 * 64;
        std::fill_n(f.masks, full, uint16_t{0xFFFF});
        for (int k = full; k < std::min(full + kWays, kShadeRun / 16); ++k) {
            f.masks[k] = k == full ? static_cast<uint16_t>((1u << left) - 1) : 0;
        }
    }

    // The frame of Sample step `s`, the n-th: false when the code cannot
    // take it.  A run along a texture row is read where it lies; for block
    // code (`lanes`), coordinates only planes give are filled.
    bool FrameSample(const Step& s, const RenderContext& ctx, const PixelBlock& in, Workspace& w, int n,
                     bool lanes) const {
        // Row code: a run kept from the draw's earlier rows first.
        KeptTap* keep = lanes ? nullptr : &KeptTaps()[n];
        if (keep != nullptr && KeptRun(s, ctx, in, n, *keep, w.level, w.frame.sample[n])) return true;
        const StageState& st = ctx.stages[s.stage];
        if (!PointOf32Bits(st)) return lanes && FrameLinear(s, ctx, in, w, n);
        const Image& img = *st.texture;
        const auto width = static_cast<int32_t>(img.width), height = static_cast<int32_t>(img.height);
        const bool wrapU = st.addressU == D3DTADDRESS_WRAP, wrapV = st.addressV == D3DTADDRESS_WRAP;
        if ((wrapU && !PowerOfTwo(width)) || (wrapV && !PowerOfTwo(height))) return false;
        if (width > kMaxImageSize || height > kMaxImageSize) return false;
        SampleFrame& f = w.frame.sample[n];
        f.image = reinterpret_cast<const uint32_t*>(img.bits.data());
        f.width = static_cast<float>(width);
        f.height = static_cast<float>(height);
        f.wrapU = wrapU ? width - 1 : -1;
        f.wrapV = wrapV ? height - 1 : -1;
        f.lastU = width - 1;
        f.lastV = height - 1;
        f.stride = img.pitch / 4;
        f.alpha = img.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
        f.clampU = !wrapU;
        f.clampV = !wrapV;
        f.opaque = f.alpha != 0;
        const uintptr_t row = static_cast<uintptr_t>(f.stride) * 4;
        f.imageAhead = reinterpret_cast<uintptr_t>(f.image) + row;
        const size_t texels = img.bits.size() / 4;
        f.window = texels >= static_cast<size_t>(kWindow) ? f.image : nullptr;
        f.windowLast = static_cast<int32_t>(std::min<size_t>(texels - std::min<size_t>(texels, kWindow), INT32_MAX));
        // Pieces first: their answers are remembered from row to row.
        KeptTap* record = keep != nullptr && Keeping(s, ctx, in, *keep) ? keep : nullptr;
        if (PieceRun(s, ctx, in, n, f, record)) {
            if (record != nullptr) record->frame = f;
            return true;
        }
        TexelRun run;
        if (PlanarRun(s, ctx, in, run) && run.Whole(in.count)) {
            f.run = run.row + run.start;
            f.runAhead = reinterpret_cast<uintptr_t>(f.run) + row;
            return true;
        }
        if (ColumnRun(s, ctx, in, n, f)) return true;
        f.run = nullptr;
        if (lanes) FrameCoordinates(s, ctx, in, w, n);
        return true;
    }

    // The frame of point-sample step `s`, the n-th, when the block's planes
    // show it reading down a column of a texture other than the target: the
    // column's texels copied into a row (thread-local, as the draw cache)
    // and read as a run.
    static bool ColumnRun(const Step& s, const RenderContext& ctx, const PixelBlock& in, int n, SampleFrame& f) {
        if (s.planar >= kTextures || !in.planar || ctx.stages[s.stage].texture == ctx.target) return false;
        const auto set = static_cast<int>(ctx.stages[s.planar].texCoordIndex & 0xFFFF);
        int32_t column = 0, first = 0;
        if (set >= ctx.texCoordSets || !FindColumn(ctx.stages[s.stage], in, set, column, first)) return false;
        const Image& img = *ctx.stages[s.stage].texture;
        uint32_t* texels = RunTexels().texels[n];
        CopyColumn(ColumnTexels(img, column), static_cast<int32_t>(img.height), first, in.count, texels);
        f.run = texels;
        f.runAhead = reinterpret_cast<uintptr_t>(f.run);
        return true;
    }

    // The frame of point-sample step `s`, the n-th, when the block's planes
    // show it reading pieces of straight runs along a row of a texture other
    // than the target (FindPieces): one piece inside the texture read where
    // it lies (the next texel row asked for ahead), more copied into a row
    // and read as a run.
    // With `keep`, the run's form is kept for the draw's later rows (not
    // the frame, which the caller keeps).
    static bool PieceRun(const Step& s, const RenderContext& ctx, const PixelBlock& in, int n, SampleFrame& f,
                         KeptTap* keep) {
        if (s.planar >= kTextures || !in.planar || ctx.stages[s.stage].texture == ctx.target) return false;
        const auto set = static_cast<int>(ctx.stages[s.planar].texCoordIndex & 0xFFFF);
        RowPieces pieces;
        if (set >= ctx.texCoordSets ||
            !FindPieces(ctx.stages[s.stage], in, set, ctx.clip.left, ctx.clip.right - 1, pieces, true)) {
            return false;
        }
        if (const uint32_t* run = pieces.InPlace()) {
            f.run = run;
            f.runAhead = reinterpret_cast<uintptr_t>(run) + static_cast<uintptr_t>(f.stride) * 4;
            if (keep != nullptr) {
                keep->form = KeptTap::Form::InPlace;
                keep->start = static_cast<int32_t>(run - pieces.row);
            }
            return true;
        }
        uint32_t* texels = RunTexels().texels[n];
        if (pieces.columns != nullptr) {
            // Row code runs on processors with AVX2 only.
            GatherColumns(pieces.row, pieces.width, pieces.wrap, pieces.columns, in.count, texels);
            if (keep != nullptr) keep->KeepColumns(pieces.columns, in.count, pieces.width, pieces.wrap);
        } else {
            pieces.Copy(in.x, texels);
            if (keep != nullptr) {
                keep->form = KeptTap::Form::Pieces;
                keep->pieces.width = pieces.width;
                keep->pieces.wrap = pieces.wrap;
                keep->pieces.count = pieces.count;
                std::copy_n(pieces.pieces, pieces.count, keep->pieces.pieces);
            }
        }
        f.run = texels;
        f.runAhead = reinterpret_cast<uintptr_t>(f.run);
        return true;
    }

    // The frame of point-tap step `s`, the n-th, for row code from the run
    // kept from an earlier row (`k`, PieceRun) when this row has its key and
    // reads one texel row: PieceRun's run read from this row's texel row.
    bool KeptRun(const Step& s, const RenderContext& ctx, const PixelBlock& in, int n, const KeptTap& k, Level level,
                 SampleFrame& f) const {
        if (k.form == KeptTap::Form::Noted || k.key.program != serial_ || s.planar >= kTextures || !in.planar ||
            !in.unitQ) {
            return false;
        }
        const StageState& st = ctx.stages[s.stage];
        const auto set = static_cast<int>(ctx.stages[s.planar].texCoordIndex & 0xFFFF);
        if (st.texture == nullptr || st.texture == ctx.target || set >= ctx.texCoordSets) return false;
        const uint32_t* row = nullptr;
        if (!(KeyOf(serial_, st, set, ctx, in) == k.key) ||
            !SharedTexelRow(*st.texture, k.frame.clampV == 0, in, set, row))
            return false;
        f = k.frame;
        if (k.form == KeptTap::Form::InPlace) {
            f.run = row + k.start;
            f.runAhead = reinterpret_cast<uintptr_t>(f.run) + static_cast<uintptr_t>(f.stride) * 4;
            return true;
        }
        uint32_t* texels = RunTexels().texels[n];
        if (k.form == KeptTap::Form::Columns && level == Level::Avx512) {
            GatherKeptWide(row, k, texels);
        } else if (k.form == KeptTap::Form::Columns) {
            GatherKept(row, k, texels);
        } else {
            const RowPieces& p = k.pieces;
            for (int i = 0; i < p.count; ++i) {
                const TexelPiece& t = p.pieces[i];
                CopyPiece(row, p.width, p.wrap, t.column, t.n, texels + (t.px - in.x));
            }
        }
        f.run = texels;
        f.runAhead = reinterpret_cast<uintptr_t>(f.run);
        return true;
    }

    // Whether the run of point-tap step `s` this row finds is to be kept
    // (`k`): its key noted on an earlier row, nothing kept for it yet.  A
    // key met anew is noted (and `k` forgets what it kept).
    bool Keeping(const Step& s, const RenderContext& ctx, const PixelBlock& in, KeptTap& k) const {
        if (s.planar >= kTextures) return false;
        const StageState& st = ctx.stages[s.stage];
        const auto set = static_cast<int>(ctx.stages[s.planar].texCoordIndex & 0xFFFF);
        if (st.texture == nullptr || set >= ctx.texCoordSets) return false;
        const TapKey key = KeyOf(serial_, st, set, ctx, in);
        if (key == k.key) return k.form == KeptTap::Form::Noted;
        k.key = key;
        k.form = KeptTap::Form::Noted;
        return false;
    }

    // The point taps' runs kept for a draw's rows (thread-local, as the draw
    // cache), one a read.
    static KeptTap* KeptTaps() {
        static thread_local KeptTap kept[kMaxSamples] __attribute__((tls_model("initial-exec")));
        return kept;
    }

    // The rows the column and piece runs are copied into (thread-local, as
    // the draw cache: they stay for the code to read).
    static RowTexels& RunTexels() {
        static thread_local RowTexels runs __attribute__((tls_model("initial-exec")));
        return runs;
    }

    // The coordinates of Sample step `s`, the n-th, for block code: those
    // only planes give filled.
    void FrameCoordinates(const Step& s, const RenderContext& ctx, const PixelBlock& in, Workspace& w, int n) const {
        SampleFrame& f = w.frame.sample[n];
        f.u = Place(w, w.frame.coords, s.src[0]);
        f.v = Place(w, w.frame.coords, s.src[1]);
        if (s.planar >= kTextures || !in.planar) return;
        const auto set = static_cast<int>(ctx.stages[s.planar].texCoordIndex & 0xFFFF);
        if (set < ctx.texCoordSets && (planesOnly_ & (0x101u << s.planar)) != 0) {
            FillCoordinates(in, set, w.planes[n][0], w.planes[n][1]);
            f.u = w.planes[n][0];
            f.v = w.planes[n][1];
        }
    }

    // The frame of Sample step `s`, the n-th, for block code when it samples
    // bilinearly at the coordinates the block comes with: its texels sampled
    // before the code runs and read as a run.  False for other reads (and
    // where the coordinates are computed by the steps).
    bool FrameLinear(const Step& s, const RenderContext& ctx, const PixelBlock& in, Workspace& w, int n) const {
        LinearImage img;
        if (s.src[0] < kCoordPlace || s.src[1] < kCoordPlace || !LinearOf32Bits(ctx.stages[s.stage], img)) return false;
        FrameCoordinates(s, ctx, in, w, n);
        SampleFrame& f = w.frame.sample[n];
        uint32_t* texels = w.linear[n];
        SampleLinear(img, f.u, f.v, in.count, w.level, texels);
        f.run = texels;
        f.runAhead = reinterpret_cast<uintptr_t>(texels);
        f.alpha = 0;
        f.opaque = 0;
        return true;
    }

    // The diffuse colours as a texel set, and the channels of them read as
    // lanes (bit c) unpacked.
    static void LoadDiffuse(const uint32_t* diffuse, unsigned lanes, Workspace& w) {
        std::memcpy(w.texels[kDiffuseTexels], diffuse, sizeof(uint32_t) * kBlock);
        for (int c = 0; c < 4; ++c) {
            if ((lanes & (1u << c)) != 0) Unpack(diffuse, c, w.lane[kDiffuseSlot + c]);
        }
    }

    // r0 packed from its lanes (the tabulated components left 0 unless
    // `tabulating`) and from the texels it moved unchanged; false when none
    // of them wrote the pixels.
    bool Output(const Workspace& w, bool tabulating, uint32_t* packed) const {
        const float* r0[4];
        bool lanes = false;
        for (int c = 0; c < 4; ++c) {
            const bool computed = output_[c] && origin_[c].buffer < 0 && (tabulating || table_[c] == kNoTable);
            r0[c] = computed ? w.lane[kTempSlot + c] : nullptr;
            lanes = lanes || computed;
        }
        if (lanes && w.level == Level::Avx512) {
            avx512::Pack(r0, packed);
        } else if (lanes && w.level == Level::Avx2) {
            avx2::Pack(r0, packed);
        } else if (lanes) {
            baseline::Pack(r0, packed);
        }
        // Channels that keep their place are moved under one mask a texel set.
        uint32_t inPlace[kAllTexels] = {};
        bool started = lanes;
        for (int c = 0; c < 4; ++c) {
            const Origin& o = origin_[c];
            if (o.buffer < 0) continue;
            if (o.channel == c) {
                inPlace[o.buffer] |= 0xFFu << kChannelShift[c];
                continue;
            }
            const uint32_t* __restrict t = w.texels[o.buffer];
            const int from = kChannelShift[o.channel], to = kChannelShift[c];
            for (int i = 0; i < kBlock; ++i) packed[i] = (started ? packed[i] : 0u) | ((t[i] >> from) & 0xFF) << to;
            started = true;
        }
        for (int b = 0; b < kAllTexels; ++b) {
            if (inPlace[b] == 0) continue;
            const uint32_t* __restrict t = w.texels[b];
            const uint32_t keep = inPlace[b];
            for (int i = 0; i < kBlock; ++i) packed[i] = (started ? packed[i] : 0u) | (t[i] & keep);
            started = true;
        }
        return started;
    }

    // The tabulated components added to the packed pixels (written when
    // not `started`).
    bool Look(const Workspace& w, const uint32_t (*tables)[256], const uint8_t (*bytes)[256], bool started,
              uint32_t* __restrict packed) const {
        uint32_t constant = 0;
        for (int c = 0; c < 4; ++c) {
            if (table_[c] == kConstantTable) constant |= tables[c][0];
        }
        for (int c = 0; c < 4; ++c) {
            if (table_[c] < 0) continue;
            const uint32_t* __restrict table = tables[c];
            const uint32_t* __restrict t = w.texels[table_[c]];
            const int shift = kChannelShift[tableChannel_[c]];
            if (w.level == Level::Avx512 && CpuHasVbmi()) {
                LookBytesAvx512(bytes[c], t, shift, kChannelShift[c], started, constant, packed);
            } else {
                for (int i = 0; i < kBlock; ++i) packed[i] = (started ? packed[i] : 0u) | constant | table[(t[i] >> shift) & 0xFF];
            }
            started = true;
            constant = 0;
        }
        if (constant == 0 && started) return true;
        for (int i = 0; i < kBlock; ++i) packed[i] = (started ? packed[i] : 0u) | constant;
        return true;
    }

    // What blocks of one draw share, kept per thread for the last program
    // and constants: the workspace with the constants spread in it, and the
    // tables.
    struct DrawCache {
        uint64_t program = 0;
        uint32_t constants[kConstants * 4] = {};  // their bits
        // Row code for these constants (per instruction set: AVX2, AVX-512),
        // and the row pixels shaded before it was asked for.
        // [isa][1]: for draws that leave the colours' alpha unused.
        const BlockCode* tuned[2][2] = {};
        bool asked[2][2] = {};
        int64_t rowPixels = 0;
        // Row code for the bounds these constants lie in (TunedRows with
        // `bounded`), and
        // the row pixels the program shaded with its own code since it last
        // came to this cache (any constants).
        const BlockCode* bounded[2][2] = {};
        bool boundedAsked[2][2] = {};
        int64_t programPixels = 0;
        Workspace work;
        uint32_t tables[4][256] = {};
        uint8_t bytes[4][256] = {};  // the tables' entries as their channel's bytes
    };

    DrawCache& Prepared(const RenderContext& ctx, const PixelBlock& in, Level level) const {
        // Initial-exec: the address without a call into the runtime (a call
        // in the block code spilled its vector registers around it).
        static thread_local DrawCache cache __attribute__((tls_model("initial-exec")));
        static const float kZero[kConstants][4] = {};
        const float* constants = ctx.pixelConstants != nullptr ? ctx.pixelConstants[0] : kZero[0];
        if (cache.program == serial_ && std::memcmp(cache.constants, constants, sizeof cache.constants) == 0) return cache;
        if (cache.program != serial_) cache.programPixels = 0;
        cache.program = serial_;
        std::memcpy(cache.constants, constants, sizeof cache.constants);
        std::fill_n(&cache.tuned[0][0], 4, nullptr);
        std::fill_n(&cache.asked[0][0], 4, false);
        std::fill_n(&cache.bounded[0][0], 4, nullptr);
        std::fill_n(&cache.boundedAsked[0][0], 4, false);
        cache.rowPixels = 0;
        SpreadConstants(ctx, cache.work);
        RunAnySteps(steps_.draw, ctx, in, cache.work, nullptr);
        if (!tabulated_) return cache;
        BuildTables(ctx, level, cache.tables);
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < 256; ++i) cache.bytes[c][i] = static_cast<uint8_t>(cache.tables[c][i] >> kChannelShift[c]);
        }
        return cache;
    }

    // The row code for the draw's constants (TunedRows) once rows have
    // shaded RowTuning() pixels with them, else that for the bounds they
    // lie in (TunedRows with `bounded`) once the program's rows have shaded
    // RowBoundsTuning() pixels, else the program's own.
    const BlockCode* RowCode(const RenderContext& ctx, DrawCache& cache, Level level, int count,
                             const BlockCode* code) const {
        const int isa = level == Level::Avx512 ? 1 : 0;
        const int opaque = !rgbSteps_.block.empty() && AlphaUnused(ctx) ? 1 : 0;
        if (cache.tuned[isa][opaque] != nullptr) return cache.tuned[isa][opaque];
        if (!cache.asked[isa][opaque]) {
            cache.rowPixels += count;
            if (cache.rowPixels >= RowTuning()) {
                cache.asked[isa][opaque] = true;
                cache.tuned[isa][opaque] = TunedRows(cache, isa, opaque != 0, false);
                if (cache.tuned[isa][opaque] != nullptr) return cache.tuned[isa][opaque];
            }
        }
        if (cache.bounded[isa][opaque] != nullptr) return cache.bounded[isa][opaque];
        if (cache.boundedAsked[isa][opaque]) return code;
        cache.programPixels += count;
        if (cache.programPixels < RowBoundsTuning()) return code;
        cache.boundedAsked[isa][opaque] = true;
        cache.bounded[isa][opaque] = TunedRows(cache, isa, opaque != 0, true);
        return cache.bounded[isa][opaque] != nullptr ? cache.bounded[isa][opaque] : code;
    }

    // The bounds of a draw's constants (as read) that row code is made for
    // (TunedRows with `bounded`): +0 exactly; within [0, 1/4] or [-1/4, 0] (a sum of
    // four products of such a constant and a texel channel stays within
    // [-1, 1]: a blur's weights); else [-1, 1], as for any constants.  False
    // when every component takes [-1, 1] (the program's own code).
    static bool ConstantBounds(const float* values, float* lo, float* hi) {
        bool narrower = false;
        for (int i = 0; i < kConstants * 4; ++i) {
            const float v = values[i];
            if (std::bit_cast<uint32_t>(v) == 0) {
                lo[i] = hi[i] = 0.0f;
            } else if (v > 0.0f && v <= 0.25f) {
                lo[i] = 0.0f;
                hi[i] = 0.25f;
            } else if (v < 0.0f && v >= -0.25f) {
                lo[i] = -0.25f;
                hi[i] = 0.0f;
            } else {
                lo[i] = -1.0f;
                hi[i] = 1.0f;
                continue;
            }
            narrower = true;
        }
        return narrower;
    }

    // Whether a draw leaves the alpha of the colours unused: a target
    // without alpha, no alpha test, no blend factor reading it.
    static bool AlphaUnused(const RenderContext& ctx) {
        if (ctx.target == nullptr || HasAlpha(ctx.target->format) || ctx.alphaTest) return false;
        const auto reads = [](DWORD f) {
            return f == D3DBLEND_SRCALPHA || f == D3DBLEND_INVSRCALPHA || f == D3DBLEND_SRCALPHASAT ||
                   f == D3DBLEND_BOTHSRCALPHA || f == D3DBLEND_BOTHINVSRCALPHA;
        };
        return !ctx.alphaBlend || (!reads(ctx.srcBlend) && !reads(ctx.destBlend));
    }

    // Row code made for the draw's constants as read (BlockCode::Compile
    // with them): the holds their values make idle left out (a blur's sums
    // of positive weights); with `bounded`, made for the bounds they lie in
    // (ConstantBounds) instead, so that it serves every draw whose constants
    // lie in the same bounds (a blur's passes, each weighing its own taps);
    // with `opaque`, r0's alpha and the steps leading only to it left out
    // too (rgbSteps_).  Found among those made before, else made, up to
    // kMostTuned a program of each kind; null when there is none.
    const BlockCode* TunedRows(const DrawCache& cache, int isa, bool opaque, bool bounded) const {
        float values[kConstants * 4], lo[kConstants * 4], hi[kConstants * 4];
        for (int i = 0; i < kConstants * 4; ++i) values[i] = cache.work.lane[kConstSlot + i][0];
        if (!bounded) {
            std::memcpy(lo, values, sizeof lo);
            std::memcpy(hi, values, sizeof hi);
        } else if (!ConstantBounds(values, lo, hi)) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(tuneMutex_);
        size_t made = 0;
        for (const TunedCode& t : tuned_) {
            if (t.bounded != bounded) continue;
            ++made;
            if (t.isa == isa && t.opaque == opaque && std::memcmp(t.constants, lo, sizeof lo) == 0 &&
                std::memcmp(t.constantsHi, hi, sizeof hi) == 0) {
                return t.code.get();
            }
        }
        if (made >= kMostTuned) return nullptr;
        TunedCode t;
        t.isa = isa;
        t.opaque = opaque;
        t.bounded = bounded;
        std::memcpy(t.constants, lo, sizeof lo);
        std::memcpy(t.constantsHi, hi, sizeof hi);
        const Steps& steps = opaque ? rgbSteps_ : steps_;
        t.code = BlockCode::Compile(steps.block, steps.draw, opaque ? codeLanes_ & 7u : codeLanes_, 0, codeRows_,
                                    static_cast<BlockCode::Isa>(isa), lo, hi);
        tuned_.push_back(std::move(t));
        return tuned_.back().code.get();
    }

    // For draws leaving alpha unused (row code packing r0 from its lanes):
    // the steps pruned without r0's alpha, when that leaves steps out and
    // keeps the draw steps (none: their slots are filled by steps_.draw) and
    // the texture reads (the frames follow steps_'s).
    void RgbSteps(unsigned out, int rows) {
        if (rows != BlockCode::kPackLanes || (out & 8u) == 0 || !steps_.draw.empty()) return;
        const std::vector<Op> ops = ops_;
        const unsigned diffuseLanes = diffuseLanes_;
        const bool readsDiffuse = readsDiffuse_;
        output_[3] = false;
        Prune(0);
        Steps rgb = Fold(StepsOf(ops_), out & 7u);
        ops_ = ops;
        output_[3] = true;
        diffuseLanes_ = diffuseLanes;
        readsDiffuse_ = readsDiffuse;
        const auto samples = [](const Steps& s) {
            return std::count_if(s.block.begin(), s.block.end(),
                                 [](const Step& x) { return x.kind == StepKind::Sample; });
        };
        if (rgb.draw.empty() && rgb.block.size() < steps_.block.size() && samples(rgb) == samples(steps_)) {
            rgbSteps_ = std::move(rgb);
        }
    }

    // Whether r0 is made of texel bytes alone (channels moved unchanged or
    // looked up in tables) and the block's steps only read texels: then
    // `terms` says how.
    bool ByteTermsOf(ByteTerms& terms) const {
        for (const Step& s : steps_.block) {
            if (s.kind != StepKind::Sample || s.mask != 0 || s.texels >= kTexelSets) return false;
        }
        uint32_t keep[kAllTexels] = {};
        for (int c = 0; c < 4; ++c) {
            const Origin& o = origin_[c];
            if (o.buffer >= 0 && o.channel == c) keep[o.buffer] |= 0xFFu << kChannelShift[c];
            const int set = o.buffer >= 0 ? o.buffer : table_[c];
            if (set < 0 || (o.buffer >= 0 && o.channel == c)) continue;
            const int from = kChannelShift[o.buffer >= 0 ? o.channel : tableChannel_[c]];
            terms.move[terms.moved++] = ByteTerms::Moved{static_cast<uint8_t>(set), static_cast<uint8_t>(from),
                                                         static_cast<uint8_t>(kChannelShift[c]), o.buffer >= 0 ? -1 : c};
        }
        for (int b = 0; b < kAllTexels; ++b) {
            if (keep[b] != 0) terms.keep[terms.kept++] = ByteTerms::Kept{static_cast<uint8_t>(b), keep[b]};
        }
        return terms.kept <= 4;
    }

    // A block of a program whose r0 is texel bytes alone: texels that run
    // along a texture row are read where they lie, others sampled; then r0
    // at once from them (ByteBlock).
    __attribute__((noinline)) void RunBytes(const RenderContext& ctx, const PixelBlock& in, DrawCache& cache, Level level,
                                            uint32_t* out) const {
        Workspace& w = cache.work;
        ByteSources sources;
        sources.src[kDiffuseTexels] = in.diffuse;
        const float* coords[kTextures * 2];
        Coordinates(ctx, in, w, coords);
        for (const Step& s : steps_.block) {
            uint32_t* texels = w.texels[s.texels];
            sources.src[s.texels] = texels;
            TexelRun run;
            if (!PlanarRun(s, ctx, in, run)) {
                const float* p[2] = {Place(w, coords, s.src[0]), Place(w, coords, s.src[1])};
                SampleOff(s, ctx, in, w, p, texels);
            } else if (run.Whole(in.count)) {
                sources.Take(s.texels, run, true);
            } else {
                CopyRun(run, in.count, texels);
            }
        }
        ByteBlock(level, terms_, ConstantBytes(cache), sources, cache.bytes, cache.tables, in.count, out);
    }

    // The components of constants alone, packed.
    uint32_t ConstantBytes(const DrawCache& cache) const {
        uint32_t constant = 0;
        for (int c = 0; c < 4; ++c) {
            if (table_[c] == kConstantTable) constant |= cache.tables[c][0];
        }
        return constant;
    }

    void SpreadConstants(const RenderContext& ctx, Workspace& w) const {
        for (int n = 0; n < kConstants; ++n) {
            for (int c = 0; c < 4; ++c) std::fill_n(w.lane[kConstSlot + n * 4 + c], kBlock, ConstantValue(ctx, n, c));
        }
        std::fill_n(w.lane[kZeroSlot], kBlock, 0.0f);
        std::fill_n(w.lane[kOneSlot], kBlock, 1.0f);
    }

    // Every operation run over the 256 byte values standing for every texel
    // channel at once (a tabulated component reads one channel only).
    void BuildTables(const RenderContext& ctx, Level level, uint32_t (*tables)[256]) const {
        const auto in = std::make_unique<PixelBlock>();
        in->count = kBlock;
        const auto w = std::make_unique<Workspace>();
        w->level = level;
        SpreadConstants(ctx, *w);
        RunAnySteps(allSteps_.draw, ctx, *in, *w, nullptr);
        for (int part = 0; part < 256 / kBlock; ++part) {
            alignas(64) uint32_t bytes[kBlock];
            for (int i = 0; i < kBlock; ++i) bytes[i] = static_cast<uint32_t>(part * kBlock + i) * 0x01010101u;
            LoadDiffuse(bytes, 0xF, *w);
            RunAnySteps(allSteps_.block, ctx, *in, *w, bytes);
            alignas(64) uint32_t packed[kBlock];
            Output(*w, true, packed);
            for (int c = 0; c < 4; ++c) {
                const uint32_t keep = 0xFFu << kChannelShift[c];
                for (int i = 0; i < kBlock; ++i) tables[c][part * kBlock + i] = packed[i] & keep;
            }
        }
    }

    static uint64_t NextSerial() {
        static std::atomic<uint64_t> serial{0};
        return ++serial;
    }

    // ---- Translation ----

    // The instructions [first, end) issued together: their sources are
    // resolved before any of them writes.
    void Group(const std::vector<Instruction>& code, size_t first, size_t end, bool* written, Origin* origin) {
        const bool pair = end - first > 1;
        std::vector<Op> group;
        group.reserve(2);
        for (size_t k = first; k < end; ++k) {
            const Instruction& in = code[k];
            if (!in.hasDest || in.opcode == kDef || in.opcode == kNop || in.opcode == kPhase) continue;
            group.push_back(Translate(in, written));
        }
        const bool crossed = pair && group.size() == 2 && (Reads(group[0], group[1]) || Reads(group[1], group[0]));
        for (size_t k = 0; k < group.size(); ++k) {
            Op& op = group[k];
            if (crossed || Hazard(op)) op.out = kResultSlot + static_cast<int>(std::min<size_t>(k, 1)) * 4;
        }
        std::vector<std::array<Origin, 4>> origins;
        for (const Op& op : group) origins.push_back(Origins(op, origin));
        for (size_t k = 0; k < group.size(); ++k) {
            const Op& op = group[k];
            ops_.push_back(op);
            for (int c = 0; c < 4; ++c) {
                if ((op.mask & (1u << c)) == 0) continue;
                written[op.dest + c] = true;
                origin[op.dest + c] = origins[k][c];
                // Coordinates copied unchanged are read from where they are.
                const Operand& from = op.src[0][c];
                aliased_[op.dest + c] = op.kind == Kind::Copy && from.from != From::Lanes && from.modifier == kModNone;
                alias_[op.dest + c] = from;
                texelOf_[op.dest + c] = op.kind == Kind::Sample && op.texels < kTexelSets ? op.texels : -1;
            }
        }
        for (const Op& op : group) {
            if (op.out == op.dest) continue;
            Op commit = op;
            commit.kind = Kind::Commit;
            ops_.push_back(commit);
        }
    }

    Op Translate(const Instruction& in, const bool* written) {
        Op op;
        op.opcode = in.opcode;
        op.mask = in.mask;
        op.sources = in.sources;
        op.dest = (in.destType == kTemp ? kTempSlot : kTexSlot) + static_cast<int>(in.destNumber) * 4;
        op.out = op.dest;
        op.stage = in.destNumber;
        op.scale = in.shift >= 0 ? static_cast<float>(1 << in.shift) : 1.0f / static_cast<float>(1 << -in.shift);
        op.lo = in.saturate ? 0.0f : -range_;
        op.hi = in.saturate ? 1.0f : range_;
        for (int k = 0; k < in.sources; ++k) {
            for (int c = 0; c < 4; ++c) op.src[k][c] = Resolve(in.src[k], in.src[k].swizzle[c], written);
        }
        switch (in.opcode) {
            case kTex:
                op.kind = Kind::Sample;
                op.texels = samples_ < kTexelSets ? samples_++ : kTexelSets;
                break;
            case kTexCoord: op.kind = legacy_ ? Kind::TexCoord : Kind::Copy; break;
            case kDp3:
            case kDp4: op.kind = Kind::Dot; break;
            default: op.kind = Kind::Arith; break;
        }
        if (legacy_ && (in.opcode == kTex || in.opcode == kTexCoord)) {
            // ps.1.0-1.3 read the coordinates of the destination's own set.
            op.sources = 1;
            op.src[0][0] = Operand{From::U, static_cast<uint8_t>(in.destNumber), 0, kModNone};
            op.src[0][1] = Operand{From::V, static_cast<uint8_t>(in.destNumber), 0, kModNone};
        }
        return op;
    }

    Operand Resolve(const Source& s, int comp, const bool* written) {
        Operand o;
        o.modifier = static_cast<uint8_t>(s.modifier);
        const auto lanes = [&](int slot) {
            if (!written[slot]) return;  // registers start at 0
            if (aliased_[slot]) {
                o = alias_[slot];
                o.modifier = static_cast<uint8_t>(s.modifier);
                return;
            }
            // A modified texel channel is read from the texels (the plain
            // lanes may then never be unpacked).
            if (texelOf_[slot] >= 0 && s.modifier != kModNone) {
                o.from = From::Texel;
                o.index = static_cast<uint8_t>(texelOf_[slot]);
                o.comp = static_cast<uint8_t>((slot - kTempSlot) % 4);
                return;
            }
            o.from = From::Lanes;
            o.index = static_cast<uint8_t>(slot);
        };
        switch (s.type) {
            case kTemp: lanes(kTempSlot + static_cast<int>(s.number) * 4 + comp); break;
            case kTexture:
                if (legacy_) {
                    lanes(kTexSlot + static_cast<int>(s.number) * 4 + comp);
                } else if (comp < 2) {
                    o.from = comp == 0 ? From::U : From::V;
                    o.index = static_cast<uint8_t>(s.number);
                }
                break;
            case kInput:
                // v0 (v1 reads 0); a modified channel is read from the
                // diffuse colours as a texel channel is.
                if (s.number == 0) {
                    o.from = s.modifier != kModNone ? From::Texel : From::Lanes;
                    o.index = static_cast<uint8_t>(s.modifier != kModNone ? kDiffuseTexels : kDiffuseSlot + comp);
                    o.comp = static_cast<uint8_t>(comp);
                }
                break;
            case kConst:
                o.from = From::Constant;
                o.index = static_cast<uint8_t>(s.number);
                o.comp = static_cast<uint8_t>(comp);
                break;
            default: break;
        }
        return o;
    }

    // Drops the components (and operations) whose results are never read
    // before they are overwritten and do not reach the output.
    // Components in `tabulated` come from tables indexed by texels.
    void Prune(unsigned tabulated) {
        bool live[kLive] = {};
        bool texels[kAllTexels] = {};  // texel sets the output reads
        for (int c = 0; c < 4; ++c) {
            live[kTempSlot + c] = output_[c] && origin_[c].buffer < 0 && (tabulated & (1u << c)) == 0;
            if (origin_[c].buffer >= 0) texels[origin_[c].buffer] = true;
            if ((tabulated & (1u << c)) != 0 && table_[c] >= 0) texels[table_[c]] = true;
        }
        std::vector<Op> kept;
        for (auto op = ops_.rbegin(); op != ops_.rend(); ++op) {
            const int written = op->kind == Kind::Commit ? op->dest : op->out;
            unsigned mask = 0;
            for (int c = 0; c < 4; ++c) {
                if ((op->mask & (1u << c)) != 0 && live[written + c]) mask |= 1u << c;
            }
            const bool read = op->kind == Kind::Sample && (texels[op->texels] || live[kSlots + op->texels]);
            if (mask == 0 && !read) continue;
            op->mask = mask;
            for (int c = 0; c < 4; ++c) {
                if ((mask & (1u << c)) != 0) live[written + c] = false;
            }
            ReadBy(*op, live);
            kept.push_back(*op);
        }
        ops_.assign(kept.rbegin(), kept.rend());
        diffuseLanes_ = 0;
        for (int c = 0; c < 4; ++c) diffuseLanes_ |= live[kDiffuseSlot + c] ? 1u << c : 0u;
        readsDiffuse_ = diffuseLanes_ != 0 || live[kSlots + kDiffuseTexels] || texels[kDiffuseTexels];
    }

    // What a lane's value depends on besides the constants: nothing, one
    // channel of one texel set, or anything else.
    struct Dependence {
        enum : uint8_t { None, Byte, Other } kind = None;
        uint8_t set = 0, channel = 0;
        void Add(const Dependence& d) {
            if (d.kind == None || kind == Other) return;
            if (kind == None) {
                *this = d;
            } else if (d.kind == Other || d.set != set || d.channel != channel) {
                kind = Other;
            }
        }
    };

    static Dependence DependenceOf(const Operand& o, const Dependence* dep) {
        if (o.from == From::Lanes) return dep[o.index];
        if (o.from == From::Texel) return Dependence{Dependence::Byte, o.index, o.comp};
        if (o.from == From::U || o.from == From::V) return Dependence{Dependence::Other};
        return Dependence{};
    }

    // r0 components that are functions of one texel channel (or of the
    // constants alone) are looked up in tables of their 256 results, built
    // by this same code once for each set of constants; the operations
    // leading to them no longer run per block.
    void Tabulate() {
        if (texelsOut_ >= 0) return;
        Dependence dep[kSlots];
        for (int c = 0; c < 4; ++c) dep[kDiffuseSlot + c] = Dependence{Dependence::Byte, kDiffuseTexels, static_cast<uint8_t>(c)};
        for (const Op& op : ops_) {
            Dependence d[4];
            for (int c = 0; c < 4; ++c) {
                switch (op.kind) {
                    case Kind::Commit: d[c] = dep[op.out + c]; break;
                    case Kind::Sample:
                        d[c] = op.texels < kTexelSets ? Dependence{Dependence::Byte, static_cast<uint8_t>(op.texels),
                                                                  static_cast<uint8_t>(c)}
                                                      : Dependence{Dependence::Other};
                        break;
                    case Kind::TexCoord:
                    case Kind::Copy: d[c].kind = Dependence::Other; break;
                    case Kind::Dot:
                        for (int k = 0; k < (op.opcode == kDp4 ? 4 : 3); ++k) {
                            d[c].Add(DependenceOf(op.src[0][k], dep));
                            d[c].Add(DependenceOf(op.src[1][k], dep));
                        }
                        break;
                    case Kind::Arith:
                        for (int k = 0; k < op.sources; ++k) d[c].Add(DependenceOf(op.src[k][c], dep));
                        break;
                }
            }
            const int written = op.kind == Kind::Commit ? op.dest : op.out;
            for (int c = 0; c < 4; ++c) {
                if ((op.mask & (1u << c)) != 0) dep[written + c] = d[c];
            }
        }
        unsigned tabulated = 0;
        for (int c = 0; c < 4; ++c) {
            const Dependence& d = dep[kTempSlot + c];
            if (!output_[c] || origin_[c].buffer >= 0 || d.kind == Dependence::Other) continue;
            table_[c] = d.kind == Dependence::Byte ? d.set : kConstantTable;
            tableChannel_[c] = d.channel;
            tabulated |= 1u << c;
        }
        if (tabulated == 0) return;
        all_ = ops_;
        tabulated_ = true;
        Prune(tabulated);
    }

    // What the components an operation writes hold: texel reads give their
    // channels, a plain move (no scale, no modifier) passes its source's on.
    static std::array<Origin, 4> Origins(const Op& op, const Origin* origin) {
        std::array<Origin, 4> out{};
        for (int c = 0; c < 4; ++c) {
            if (op.kind == Kind::Sample && op.texels < kTexelSets) out[c] = Origin{op.texels, c};
            const Operand& o = op.src[0][c];
            const bool move = op.kind == Kind::Arith && op.opcode == kMov && op.scale == 1.0f;
            if (move && o.from == From::Lanes && o.modifier == kModNone) out[c] = origin[o.index];
        }
        return out;
    }

    // r0 as one set of texels in order: the output is those texels.
    void TexelsOut() {
        for (int c = 0; c < 4; ++c) {
            if (!output_[c] || origin_[c].buffer != origin_[0].buffer || origin_[c].channel != c) return;
        }
        texelsOut_ = origin_[0].buffer;
    }

    // Marks the lanes an operation reads.
    static void ReadBy(const Op& op, bool* live) {
        const auto read = [&](const Operand& o) {
            if (o.from == From::Lanes) live[o.index] = true;
            if (o.from == From::Texel) live[kSlots + o.index] = true;
        };
        switch (op.kind) {
            case Kind::Commit:
                for (int c = 0; c < 4; ++c) {
                    if ((op.mask & (1u << c)) != 0) live[op.out + c] = true;
                }
                return;
            case Kind::Dot:
                for (int c = 0; c < (op.opcode == kDp4 ? 4 : 3); ++c) {
                    read(op.src[0][c]);
                    read(op.src[1][c]);
                }
                return;
            case Kind::Sample:
            case Kind::TexCoord:
                read(op.src[0][0]);
                read(op.src[0][1]);
                return;
            default:
                for (int c = 0; c < 4; ++c) {
                    if ((op.mask & (1u << c)) == 0) continue;
                    for (int k = 0; k < op.sources; ++k) read(op.src[k][c]);
                }
                return;
        }
    }

    // Whether `reader` reads a component `writer` writes.
    static bool Reads(const Op& reader, const Op& writer) {
        bool live[kLive] = {};
        ReadBy(reader, live);
        for (int c = 0; c < 4; ++c) {
            if ((writer.mask & (1u << c)) != 0 && live[writer.dest + c]) return true;
        }
        return false;
    }

    // Whether writing the destination component by component would change a
    // source still to be read.  (Reading the component being written is
    // fine: each lane's result depends on the same lane of the sources.)
    static bool Hazard(const Op& op) {
        if (op.kind != Kind::Arith && op.kind != Kind::Copy) return false;
        for (int c = 0; c < 4; ++c) {
            if ((op.mask & (1u << c)) == 0) continue;
            for (int later = c + 1; later < 4; ++later) {
                if ((op.mask & (1u << later)) == 0) continue;
                for (int k = 0; k < op.sources; ++k) {
                    const Operand& o = op.src[k][later];
                    if (o.from == From::Lanes && o.index == op.dest + c) return true;
                }
            }
        }
        return false;
    }

    // ---- Steps ----

    float ConstantValue(const RenderContext& ctx, int number, int comp) const {
        const float v = defined_[number] ? defs_[number][comp]
                        : ctx.pixelConstants != nullptr ? ctx.pixelConstants[number][comp]
                                                        : 0.0f;
        return Hold(v, -1.0f, 1.0f);
    }

    // Source k of `step` read from operand `o`: a texel channel is first
    // unpacked (and modified) into staging slot `stage`.
    static void SetSource(Step& step, int k, const Operand& o, int stage, std::vector<Step>& steps) {
        DWORD modifier = o.modifier;
        switch (o.from) {
            case From::Lanes: step.src[k] = o.index; break;
            case From::U:
            case From::V: step.src[k] = static_cast<uint16_t>(kCoordPlace + o.index * 2 + (o.from == From::V)); break;
            case From::Constant: step.src[k] = static_cast<uint16_t>(kConstSlot + o.index * 4 + o.comp); break;
            case From::Zero: step.src[k] = kZeroSlot; break;
            case From::Texel: {
                Step unpack;
                unpack.kind = StepKind::Unpack;
                unpack.texels = o.index;
                unpack.channel = o.comp;
                unpack.modifier = o.modifier;
                unpack.out[0] = static_cast<uint16_t>(stage);
                steps.push_back(unpack);
                step.src[k] = static_cast<uint16_t>(stage);
                modifier = kModNone;
                break;
            }
        }
        ModifierTerms(modifier, step.mul[k], step.add[k], step.sign[k]);
        step.modified = step.modified || modifier != kModNone;
        step.sources = static_cast<uint8_t>(std::max<int>(step.sources, k + 1));
    }

    static Step Held(StepKind kind, DWORD opcode, const Op& op) {
        Step step;
        step.kind = kind;
        step.opcode = opcode;
        step.scale = op.scale;
        step.lo = op.lo;
        step.hi = op.hi;
        return step;
    }

    static Step Moved(int out) {
        Step step;
        step.kind = StepKind::Copy;
        step.out[0] = static_cast<uint16_t>(out);
        return step;
    }

    // The operations as steps.
    static std::vector<Step> StepsOf(const std::vector<Op>& ops) {
        std::vector<Step> steps;
        for (const Op& op : ops) {
            switch (op.kind) {
                case Kind::Arith:
                    for (int c = 0; c < 4; ++c) {
                        if ((op.mask & (1u << c)) == 0) continue;
                        Step step = Held(StepKind::Arith, op.opcode, op);
                        for (int k = 0; k < op.sources; ++k) SetSource(step, k, op.src[k][c], kStageSlot + k * 4 + c, steps);
                        step.out[0] = static_cast<uint16_t>(op.out + c);
                        steps.push_back(step);
                    }
                    break;
                case Kind::Dot: {
                    Step step = Held(StepKind::Dot, op.opcode, op);
                    for (int c = 0; c < 4; ++c) {
                        SetSource(step, c, op.src[0][c], kStageSlot + c, steps);
                        SetSource(step, 4 + c, op.src[1][c], kStageSlot + 4 + c, steps);
                    }
                    step.outs = 0;
                    for (int c = 0; c < 4; ++c) {
                        if ((op.mask & (1u << c)) != 0) step.out[step.outs++] = static_cast<uint16_t>(op.out + c);
                    }
                    if (step.outs > 0) steps.push_back(step);
                    break;
                }
                case Kind::Sample: {
                    Step step;
                    step.kind = StepKind::Sample;
                    for (int c = 0; c < 2; ++c) {
                        const Operand& o = op.src[0][c];
                        if (o.modifier == kModNone && o.from != From::Texel) {
                            SetSource(step, c, o, 0, steps);
                            continue;
                        }
                        // Modified coordinates are staged first.
                        Step staged = Moved(kStageSlot + c);
                        SetSource(staged, 0, o, kStageSlot + c, steps);
                        steps.push_back(staged);
                        step.src[c] = static_cast<uint16_t>(kStageSlot + c);
                    }
                    step.stage = op.stage;
                    step.planar = PlanarOf(op);
                    step.texels = static_cast<uint8_t>(op.texels);
                    step.mask = op.mask;
                    step.out[0] = static_cast<uint16_t>(op.out);
                    steps.push_back(step);
                    break;
                }
                case Kind::TexCoord:
                    // (u, v) held to [0, 1], z 0, w 1.
                    for (int c = 0; c < 4; ++c) {
                        if ((op.mask & (1u << c)) == 0) continue;
                        Op unit;
                        unit.hi = 1.0f;
                        Step step = c < 2 ? Held(StepKind::Arith, kMov, unit) : Moved(op.out + c);
                        const Operand constant{From::Lanes, static_cast<uint8_t>(c == 3 ? kOneSlot : kZeroSlot)};
                        SetSource(step, 0, c < 2 ? op.src[0][c] : constant, kStageSlot + c, steps);
                        step.out[0] = static_cast<uint16_t>(op.out + c);
                        steps.push_back(step);
                    }
                    break;
                case Kind::Copy:
                case Kind::Commit:
                    for (int c = 0; c < 4; ++c) {
                        if ((op.mask & (1u << c)) == 0) continue;
                        const bool commit = op.kind == Kind::Commit;
                        Step step = Moved(commit ? op.dest + c : op.out + c);
                        const Operand held{From::Lanes, static_cast<uint8_t>(op.out + c)};
                        SetSource(step, 0, commit ? held : op.src[0][c], kStageSlot + c, steps);
                        steps.push_back(step);
                    }
                    break;
            }
        }
        return steps;
    }

    // Steps whose sources are constants or computed from constants alone
    // run once a draw, into slots of their own (registers they wrote are
    // read from there until written again); the r0 components in `lanes`
    // that end there are copied back for the output.
    static Steps Fold(const std::vector<Step>& steps, unsigned lanes) {
        Steps out;
        int alias[kSlots];
        std::fill(std::begin(alias), std::end(alias), -1);
        int folds = 0;
        for (Step s : steps) {
            bool constant = s.kind == StepKind::Arith || s.kind == StepKind::Dot || s.kind == StepKind::Copy;
            for (int k = 0; k < s.sources; ++k) {
                if (s.src[k] < kSlots && alias[s.src[k]] >= 0) s.src[k] = static_cast<uint16_t>(alias[s.src[k]]);
                constant = constant && s.src[k] >= kConstSlot && s.src[k] < kWorkSlots;
            }
            if (constant && folds < kFolds) {
                const int slot = kFoldSlot + folds++;
                for (int k = 0; k < s.outs; ++k) alias[s.out[k]] = slot;
                s.out[0] = static_cast<uint16_t>(slot);
                s.outs = 1;
                out.draw.push_back(s);
                continue;
            }
            const bool sample = s.kind == StepKind::Sample;
            for (int k = 0; k < (sample ? 4 : s.outs); ++k) alias[sample ? s.out[0] + k : s.out[k]] = -1;
            out.block.push_back(s);
        }
        for (int c = 0; c < 4; ++c) {
            if ((lanes & (1u << c)) == 0 || alias[kTempSlot + c] < 0) continue;
            Step copy = Moved(kTempSlot + c);
            SetSource(copy, 0, Operand{From::Lanes, static_cast<uint8_t>(alias[kTempSlot + c])}, 0, out.block);
            out.block.push_back(copy);
        }
        return out;
    }

    // Runs `steps` over a block; with `bytes`, texel reads give those texels
    // instead (the tables).
    // RunSteps for the workspace's level.
    void RunAnySteps(const std::vector<Step>& steps, const RenderContext& ctx, const PixelBlock& in, Workspace& w,
                     const uint32_t* bytes) const {
        switch (w.level) {
            case Level::Avx512: return RunSteps<Level::Avx512>(steps, ctx, in, w, bytes);
            case Level::Avx2: return RunSteps<Level::Avx2>(steps, ctx, in, w, bytes);
            default: return RunSteps<Level::Baseline>(steps, ctx, in, w, bytes);
        }
    }

    template <Level kLevel>
    void RunSteps(const std::vector<Step>& steps, const RenderContext& ctx, const PixelBlock& in, Workspace& w,
                  const uint32_t* bytes) const {
        const float* coords[kTextures * 2];
        Coordinates(ctx, in, w, coords);
        for (const Step& s : steps) {
            const float* p[8];
            for (int k = 0; k < s.sources; ++k) p[k] = Place(w, coords, s.src[k]);
            float* o = w.lane[s.out[0]];
            switch (s.kind) {
                case StepKind::Arith:
                case StepKind::Dot:
                case StepKind::Copy: {
                    float* outs[4];
                    for (int k = 0; k < s.outs; ++k) outs[k] = w.lane[s.out[k]];
                    if constexpr (kLevel == Level::Avx512) {
                        avx512::Compute(s, p, outs);
                    } else if constexpr (kLevel == Level::Avx2) {
                        avx2::Compute(s, p, outs);
                    } else {
                        baseline::Compute(s, p, outs);
                    }
                    break;
                }
                case StepKind::Unpack: {
                    const uint32_t* __restrict t = w.texels[s.texels];
                    const int shift = kChannelShift[s.channel];
                    ModifyEach(s.modifier, o, [=](int i) { return ByteToUnit((t[i] >> shift) & 0xFF); });
                    break;
                }
                case StepKind::Sample: {
                    uint32_t* texels = w.texels[s.texels];
                    if (bytes != nullptr) {
                        std::memcpy(texels, bytes, sizeof(uint32_t) * kBlock);
                    } else {
                        Sample(s, ctx, in, w, p, texels);
                    }
                    for (int c = 0; c < 4; ++c) {
                        if ((s.mask & (1u << c)) != 0) Unpack(texels, c, w.lane[s.out[0] + c]);
                    }
                    break;
                }
            }
        }
    }

    // The coordinates t0-t5 stand for in this draw (u, then v).
    static void Coordinates(const RenderContext& ctx, const PixelBlock& in, Workspace& w, const float** coords) {
        for (int t = 0; t < kTextures; ++t) {
            const auto set = static_cast<int>(ctx.stages[t].texCoordIndex & 0xFFFF);
            const bool carried = set < ctx.texCoordSets;
            coords[2 * t] = carried ? in.u[set] : w.lane[kZeroSlot];
            coords[2 * t + 1] = carried ? in.v[set] : w.lane[kZeroSlot];
        }
    }

    static const float* Place(Workspace& w, const float* const* coords, uint16_t index) {
        return index < kWorkSlots ? w.lane[index] : coords[index - kCoordPlace];
    }

    // Whether two Sample steps read the same texels (the same texture,
    // states and coordinates).
    static bool SameRead(const RenderContext& ctx, const Step& a, const Step& b) {
        const StageState& x = ctx.stages[a.stage];
        const StageState& y = ctx.stages[b.stage];
        return a.planar < kTextures && b.planar < kTextures && x.texture == y.texture && x.magFilter == y.magFilter &&
               x.addressU == y.addressU && x.addressV == y.addressV &&
               (ctx.stages[a.planar].texCoordIndex & 0xFFFF) == (ctx.stages[b.planar].texCoordIndex & 0xFFFF);
    }

    // Whether a Sample step reads a run along a texture row, by the block's
    // planes.
    static bool PlanarRun(const Step& s, const RenderContext& ctx, const PixelBlock& in, TexelRun& run) {
        if (s.planar >= kTextures || !in.planar) return false;
        const auto set = static_cast<int>(ctx.stages[s.planar].texCoordIndex & 0xFFFF);
        return set < ctx.texCoordSets && FindRun(ctx.stages[s.stage], in, set, run);
    }

    // A Sample step's texels: a run straight from a texture row when the
    // block's planes show one, else sampled at its coordinates (SampleOff).
    void Sample(const Step& s, const RenderContext& ctx, const PixelBlock& in, Workspace& w, const float* const* p,
                uint32_t* texels) const {
        TexelRun run;
        if (PlanarRun(s, ctx, in, run)) {
            CopyRun(run, in.count, texels);
            return;
        }
        if (PiecesOf(s, ctx, in, texels)) return;
        SampleOff(s, ctx, in, w, p, texels);
    }

    // A Sample step's texels when the block's planes show them as pieces of
    // straight runs along a texture row (FindPieces), alpha or'ed in and the
    // lanes from in.count on 0.
    static bool PiecesOf(const Step& s, const RenderContext& ctx, const PixelBlock& in, uint32_t* texels) {
        if (s.planar >= kTextures || !in.planar) return false;
        const auto set = static_cast<int>(ctx.stages[s.planar].texCoordIndex & 0xFFFF);
        const StageState& st = ctx.stages[s.stage];
        RowPieces pieces;
        if (set >= ctx.texCoordSets || !FindPieces(st, in, set, ctx.clip.left, ctx.clip.right - 1, pieces))
            return false;
        pieces.Copy(in.x, texels);
        const uint32_t alpha = st.texture->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
        for (int i = 0; i < in.count; ++i) texels[i] |= alpha;
        std::fill(texels + in.count, texels + kBlock, 0u);
        return true;
    }

    // A Sample step's texels read at its coordinates (those interpolated
    // here when the block's lanes lack them).
    void SampleOff(const Step& s, const RenderContext& ctx, const PixelBlock& in, Workspace& w, const float* const* p,
                   uint32_t* texels) const {
        const StageState& st = ctx.stages[s.stage];
        const float* u = p[0];
        const float* v = p[1];
        if (s.planar < kTextures && in.planar) {
            const auto set = static_cast<int>(ctx.stages[s.planar].texCoordIndex & 0xFFFF);
            if (set < ctx.texCoordSets && (planesOnly_ & (0x101u << s.planar)) != 0) {
                FillCoordinates(in, set, w.lane[kStageSlot], w.lane[kStageSlot + 1]);
                u = w.lane[kStageSlot];
                v = w.lane[kStageSlot + 1];
            }
        }
        SampleBlock(st, u, v, in.count, w.level, texels);
    }

    // The t register whose (u, v) a texture read reads as they are, or
    // kTextures.
    static uint8_t PlanarOf(const Op& op) {
        const Operand& u = op.src[0][0];
        const Operand& v = op.src[0][1];
        const bool plain = u.from == From::U && v.from == From::V && u.index == v.index && u.modifier == kModNone &&
                           v.modifier == kModNone;
        return plain && u.index < kTextures ? u.index : static_cast<uint8_t>(kTextures);
    }

    std::vector<Op> ops_;
    Steps steps_, allSteps_;  // ops_ and all_ as steps
    std::vector<size_t> sampleSteps_;     // where the Sample steps of steps_.block lie, in order
    std::unique_ptr<BlockCode> code_[2];  // steps_.block generated for AVX2 and AVX-512, or null
    uint32_t codeLanes_ = 0;              // what the row code packs (BlockCode::Compile)
    Steps rgbSteps_;                      // steps_ without r0's alpha, or none
    int codeRows_ = BlockCode::kNoRows;
    // Row code made for one draw's constants (TunedRows), kept while the
    // program lives (draw caches point at it).
    struct TunedCode {
        int isa = 0;
        bool opaque = false;                   // r0's alpha left out
        bool bounded = false;                  // made for bounds (ConstantBounds), not values
        float constants[kConstants * 4] = {};  // as read, or their bounds' low ends
        float constantsHi[kConstants * 4] = {};  // the same, or their high ends
        std::unique_ptr<BlockCode> code;
    };
    static constexpr size_t kMostTuned = 8;
    mutable std::mutex tuneMutex_;
    mutable std::vector<TunedCode> tuned_;
    bool bytesOnly_ = false;  // r0 is texel bytes alone, made by terms_
    ByteTerms terms_;
    float range_ = 1.0f;
    bool legacy_ = false;
    bool readsDiffuse_ = false;
    unsigned diffuseLanes_ = 0;  // v0's channels read as lanes
    bool output_[4] = {};
    Origin origin_[4];     // r0 components written from texels as read
    int texelsOut_ = -1;   // the texel set r0 is, or -1
    int samples_ = 0;
    static constexpr int kNoTable = -1, kConstantTable = -2;
    int table_[4] = {kNoTable, kNoTable, kNoTable, kNoTable};  // r0 components: the texel set indexing the table
    int tableChannel_[4] = {};
    std::vector<Op> all_;  // every operation, the tabulated components' included
    // The t registers' u (bit n) and v (bit 8 + n) any source of the block's
    // operations names (a few more than they read, never fewer).
    // With `planes`, only those read by texture reads through their planes.
    uint32_t CoordinatesRead(bool planes) const {
        uint32_t mask = 0;
        for (const Op& op : ops_) {
            const bool planar = op.kind == Kind::Sample && PlanarOf(op) < kTextures;
            if (planar != planes) continue;
            for (int k = 0; k < op.sources; ++k) {
                for (const Operand& o : op.src[k]) {
                    if (o.from == From::U) mask |= 1u << o.index;
                    if (o.from == From::V) mask |= 0x100u << o.index;
                }
            }
        }
        return mask;
    }

    uint32_t coordinates_ = 0;
    uint32_t planesOnly_ = 0;  // coordinates read only through planes
    // While translating: lanes that hold coordinates copied unchanged, and
    // where those are.
    bool aliased_[kSlots] = {};
    Operand alias_[kSlots];
    int texelOf_[kSlots];  // the texel set a lane holds a channel of, or -1
    bool tabulated_ = false;
    uint64_t serial_ = NextSerial();
    float defs_[kConstants][4]{};
    bool defined_[kConstants]{};
};

// Row pixels a program's row code shades with one draw's constants before
// code made for them is asked for (SetRowCodeTuning, kRowCodeTuning): its
// making costs about what a few hundred thousand pixels do, so programs
// whose constants change every frame (a fade's level) keep their own.
std::atomic<int64_t>& Tuning() {
    static std::atomic<int64_t> pixels{kRowCodeTuning};
    return pixels;
}

int64_t RowTuning() { return Tuning().load(std::memory_order_relaxed); }

// Row pixels a program shades with its own row code, whatever its
// constants, before code made for the bounds of a draw's constants is
// asked for (SetRowCodeBoundsTuning, kRowCodeBoundsTuning).
std::atomic<int64_t>& BoundsTuning() {
    static std::atomic<int64_t> pixels{kRowCodeBoundsTuning};
    return pixels;
}

int64_t RowBoundsTuning() { return BoundsTuning().load(std::memory_order_relaxed); }

std::atomic<PixelCode>& Code() {
    static std::atomic<PixelCode> code{PixelCode::Auto};
    return code;
}

// The loops of the chosen instruction-set level (at the reference level the
// device interprets the programs instead: BuiltInPixelShaderCompiler).
Level BestLevel() {
    switch (os::ChosenSimdLevel()) {
        case os::SimdLevel::AVX512: return Level::Avx512;
        case os::SimdLevel::AVX2: return Level::Avx2;
        default: return Level::Baseline;
    }
}

// A block's steps at each level.  (Each level's step loops live in their
// own target namespace; inlining everything a block runs into one function
// a level (flatten) made this file take minutes to build for a few percent
// on some programs at the baseline level and nothing measurable at AVX2 or
// AVX-512, where the generated code runs most programs.)
__attribute__((target(GLOAM_AVX512_WIDE))) void RunBlockAvx512(
    const CompiledProgram& program, const RenderContext& ctx, const PixelBlock& in, uint32_t* out) {
    program.Run<Level::Avx512>(ctx, in, out);
}

__attribute__((target("avx2"))) void RunBlockAvx2(const CompiledProgram& program, const RenderContext& ctx,
                                                  const PixelBlock& in, uint32_t* out) {
    program.Run<Level::Avx2>(ctx, in, out);
}

void RunBlockBaseline(const CompiledProgram& program, const RenderContext& ctx, const PixelBlock& in, uint32_t* out) {
    program.Run<Level::Baseline>(ctx, in, out);
}

// Whether the code generated for `level` runs: at the chosen level, or
// AVX2's where it is forced.
bool GeneratedCode(Level level) {
    const PixelCode code = Code().load(std::memory_order_relaxed);
    if (code == PixelCode::Avx2Generated) return level == Level::Avx2;
    return code == PixelCode::Auto && BestLevel() == level;
}

// The level the programs run at: the processor's best, or the one forced.
Level CurrentLevel() {
    const PixelCode code = Code().load(std::memory_order_relaxed);
    return code == PixelCode::Baseline                                   ? Level::Baseline
           : code == PixelCode::Avx2 || code == PixelCode::Avx2Generated ? std::min(BestLevel(), Level::Avx2)
                                                                         : BestLevel();
}

__attribute__((target(GLOAM_AVX512_WIDE))) const uint32_t*
RunWideAvx512(const CompiledProgram& program, const RenderContext& ctx, const PixelBlock& in, uint32_t* out) {
    return program.RunWide(ctx, in, Level::Avx512, out);
}

const uint32_t* CompiledProgram::ShadeRun(const RenderContext& ctx, const PixelBlock& in, uint32_t* out) const {
    const Level level = CurrentLevel();
    if (level == Level::Baseline) return nullptr;
    const uint32_t* wide = level == Level::Avx512 ? RunWideAvx512(*this, ctx, in, out) : RunWide(ctx, in, level, out);
    return wide != nullptr ? wide : RunCodeRow(ctx, in, level, out);
}

void CompiledProgram::ShadeBlock(const RenderContext& ctx, const PixelBlock& in, uint32_t* out) const {
    switch (CurrentLevel()) {
        case Level::Avx512: return RunBlockAvx512(*this, ctx, in, out);
        case Level::Avx2: return RunBlockAvx2(*this, ctx, in, out);
        default: return RunBlockBaseline(*this, ctx, in, out);
    }
}

// ---- Validation ----------------------------------------------------------------------

bool IsPixelOpcode(DWORD op, bool legacy) {
    switch (op) {
        case kNop: case kMov: case kAdd: case kSub: case kMul: case kMad: case kDp3: case kDp4:
        case kLrp: case kCnd: case kCmp: case kTex: case kTexCoord: case kDef: return true;
        case kPhase: return !legacy;
        default: return false;
    }
}

bool ValidSource(const Source& s, const Instruction& in, bool legacy, bool phase2) {
    const bool texOp = in.opcode == kTex || in.opcode == kTexCoord;
    if (s.modifier > kModComp) return false;
    switch (s.type) {
        case kTemp: return s.number < static_cast<DWORD>(legacy ? 2 : kTemps) && (!texOp || (in.opcode == kTex && phase2));
        case kTexture: return s.number < static_cast<DWORD>(legacy ? 4 : kTextures) && (legacy || texOp);
        case kInput: return s.number < 2 && !texOp;
        case kConst: return s.number < kConstants && !texOp;
        default: return false;
    }
}

bool ValidDest(const Instruction& in, bool legacy) {
    if (in.opcode == kDef) return in.destType == kConst && in.destNumber < kConstants;
    if (in.shift < -3 || in.shift > 3 || in.mask == 0) return false;
    const bool texOp = in.opcode == kTex || in.opcode == kTexCoord;
    if (legacy) {
        if (texOp) return in.destType == kTexture && in.destNumber < 4;
        return (in.destType == kTemp && in.destNumber < 2) || (in.destType == kTexture && in.destNumber < 4);
    }
    return in.destType == kTemp && in.destNumber < kTemps;
}

bool Valid(const Program& p) {
    const bool legacy = (p.version & 0xFFFF) < 0x0104;
    if ((p.version & 0xFFFF) < 0x0100 || (p.version & 0xFFFF) > 0x0104) return false;
    bool phase2 = false, writesR0 = false, paired = true;
    for (const Instruction& in : p.code) {
        if (!IsPixelOpcode(in.opcode, legacy)) return false;
        // Co-issue pairs two arithmetic instructions, never more.
        const bool texOp = in.opcode == kTex || in.opcode == kTexCoord || in.opcode == kDef || in.opcode == kPhase;
        if (in.coIssue && (paired || texOp)) return false;
        paired = in.coIssue || texOp;
        if (in.opcode == kPhase) phase2 = true;
        if (!in.hasDest) continue;
        if (!ValidDest(in, legacy)) return false;
        for (int k = 0; k < in.sources; ++k) {
            if (!ValidSource(in.src[k], in, legacy, phase2)) return false;
        }
        writesR0 = writesR0 || (in.destType == kTemp && in.destNumber == 0 && in.opcode != kDef);
    }
    return writesR0;
}

template <bool kCompiled>
class PixelCompiler final : public IPixelShaderCompiler {
public:
    std::shared_ptr<const IPixelCombiner> Compile(const std::vector<DWORD>& tokens) override {
        Program program;
        std::string error;
        if (!Decode(tokens, kPixelVersion, program, error) || !ValidPixelProgram(program)) return nullptr;
        if (kCompiled && os::ChosenSimdLevel() != os::SimdLevel::Reference) return CompilePixelProgram(program);
        return InterpretPixelProgram(std::move(program));
    }
};

}  // namespace

bool ValidPixelProgram(const Program& program) { return Valid(program); }

void SetPixelCode(PixelCode code) { Code().store(code); }

void SetRowCodeTuning(int64_t pixels) { Tuning().store(pixels); }

void SetRowCodeBoundsTuning(int64_t pixels) { BoundsTuning().store(pixels); }

// The texel columns of pixels x0..x1 (|x| < 2^20) reading
// floor(size * (a * px + row)) (the multiply and the add each rounded once,
// as FillCoordinates and the row code give them with q = 1; size a power of
// two scales exactly) as pieces of straight runs, when u steps about one
// texel a pixel (FewPieces): the exact value g(px) = size * (a * px + row) -
// px is linear with a slope d = size * a - 1, so the column is px +
// floor(g(px)) wherever g keeps clear of whole numbers by the rounding's
// bound (WholeSteps), and changes by one only where g crosses one.  The
// pixels where g lies within that bound of a whole number take their floor
// worked out as the code does (FloorOf), one at a time, at most
// kMostTexelPieces of them.
int TexelPieces(float a, float row, int32_t size, int32_t x0, int32_t x1, TexelPiece* pieces) {
    const double s = size, da = a, dr = row;
    const double m = std::max(std::abs(x0), std::abs(x1));
    const double reach = std::fabs(da) * m + std::fabs(dr);
    if (!PowerOfTwo(size) || !(s * reach < 4194304.0) || m >= (1 << 20)) return -1;  // also NaN
    const double error = s * reach * 0x1p-23 * 1.0001 + 1e-6;
    const double d = s * da - 1.0;
    if (!FewPieces(a, size, x0, x1)) return -1;
    const auto g = [&](int32_t x) { return s * da * x + s * dr - static_cast<double>(x); };
    const auto clear = [&](double v, double whole) { return v - whole > error && whole + 1.0 - v > error; };
    const float fs = static_cast<float>(size);
    int count = 0, exact = 0;
    for (int32_t px = x0; px <= x1;) {
        const double gp = g(px), whole = std::floor(gp);
        int32_t last = px, offset = 0;
        if (clear(gp, whole)) {
            // The last pixel whose g keeps clear on the same side, from the
            // slope, then checked (g is linear: its ends bound it).
            double k = x1 - px;
            if (d > 0) k = std::min(k, std::ceil((whole + 1.0 - error - gp) / d) - 1.0);
            if (d < 0) k = std::min(k, std::ceil((gp - whole - error) / -d) - 1.0);
            last = px + static_cast<int32_t>(std::max(k, 0.0));
            while (last > px && !clear(g(last), whole)) --last;
            while (last < x1 && clear(g(last + 1), whole)) ++last;
            offset = static_cast<int32_t>(whole);
        } else {
            if (++exact > kMostTexelPieces) return -1;
            offset = FloorOf(a * static_cast<float>(px) + row, fs) - px;
        }
        const int32_t n = last - px + 1;
        TexelPiece* before = count > 0 ? &pieces[count - 1] : nullptr;
        if (before != nullptr && before->column + before->n == px + offset) {
            before->n += n;
        } else if (count == kMostTexelPieces) {
            return -1;
        } else {
            pieces[count++] = TexelPiece{px, px + offset, n};
        }
        px = last + 1;
    }
    return count;
}

namespace {

// TexelPieces of a plane (a, size) over the pixels lo..hi, held for its rows
// rowLo..rowHi: a pixel's column floor(size * (a * px + row)), each
// operation rounded, never falls as row grows (rounding keeps order), so
// where two rows read the same columns every row between them does too.
struct PieceAnswer {
    uint32_t a = 0;
    int32_t size = 0, lo = 1, hi = 0;  // none held at first
    float rowLo = 0, rowHi = 0;
    int count = -1;  // -1: TexelPieces gave none (at rowLo alone)
    TexelPiece pieces[kMostTexelPieces];
    // Each pixel's column from lo, and 16 more past hi (the last repeated),
    // for answers of several short pieces (under 32 pixels on average: longer
    // ones copy faster) over up to kShadeRun * 4 pixels; else empty.
    std::vector<int32_t> columns;

    void Tabulate() {
        columns.clear();
        if (count < 2 || hi - lo >= kShadeRun * 4 || hi - lo + 1 >= 32 * count) return;
        columns.resize(static_cast<size_t>(hi - lo + 1 + 16));
        for (int k = 0; k < count; ++k) {
            for (int32_t i = 0; i < pieces[k].n; ++i)
                columns[static_cast<size_t>(pieces[k].px - lo + i)] = pieces[k].column + i;
        }
        std::fill(columns.begin() + (hi - lo + 1), columns.end(), columns[static_cast<size_t>(hi - lo)]);
    }

    bool Of(uint32_t plane, int32_t texels, int32_t from, int32_t to) const {
        return a == plane && size == texels && lo == from && hi == to;
    }
    bool Same(int n, const TexelPiece* p) const {
        return n == count && std::memcmp(p, pieces, sizeof(TexelPiece) * static_cast<size_t>(n)) == 0;
    }
    // Row `r` taken in when it reads the same columns.
    bool Widen(float r, int n, const TexelPiece* p) {
        if (n < 0 || !Same(n, p)) return false;
        rowLo = std::min(rowLo, r);
        rowHi = std::max(rowHi, r);
        return true;
    }
};

struct PieceAnswers {
    PieceAnswer answers[kRememberedPieces];
    int next = 0;
    // The answer last found for a plane, by a few bits of it: tried first
    // (a blur's taps each come back to their own every row).
    uint8_t last[64] = {};

    static unsigned Slot(uint32_t plane) { return (plane * 0x9E3779B1u) >> 26; }
    static bool Holds(const PieceAnswer& e, uint32_t plane, int32_t size, int32_t x0, int32_t x1, float row) {
        return e.a == plane && e.size == size && e.lo <= x0 && x1 <= e.hi && e.rowLo <= row && row <= e.rowHi;
    }
    PieceAnswer* Holding(uint32_t plane, int32_t size, int32_t x0, int32_t x1, float row) {
        uint8_t& hint = last[Slot(plane)];
        if (Holds(answers[hint], plane, size, x0, x1, row)) return &answers[hint];
        for (int k = 0; k < kRememberedPieces; ++k) {
            if (!Holds(answers[k], plane, size, x0, x1, row)) continue;
            hint = static_cast<uint8_t>(k);
            return &answers[k];
        }
        return nullptr;
    }
    PieceAnswer* Matching(uint32_t plane, int32_t size, int32_t lo, int32_t hi, int n, const TexelPiece* p) {
        for (PieceAnswer& e : answers) {
            if (e.Of(plane, size, lo, hi) && e.Same(n, p)) return &e;
        }
        return nullptr;
    }
    PieceAnswer& Fresh() {
        PieceAnswer& e = answers[next];
        next = (next + 1) % kRememberedPieces;
        return e;
    }
};

}  // namespace

int RememberedPieces(float a, float row, int32_t size, int32_t x0, int32_t x1, int32_t lo, int32_t hi,
                     TexelPiece* pieces, const int32_t** columns) {
    // A slope TexelPieces never takes over the draw's pixels stays out of
    // the answers (a blur's steeper taps would push out the others' every
    // row).
    lo = std::min(lo, x0);
    hi = std::max(hi, x1);
    if (!FewPieces(a, size, lo, hi)) return -1;
    static thread_local PieceAnswers memo __attribute__((tls_model("initial-exec")));
    const auto plane = std::bit_cast<uint32_t>(a);
    const PieceAnswer* hit = memo.Holding(plane, size, x0, x1, row);
    if (hit == nullptr) {
        TexelPiece found[kMostTexelPieces];
        const int n = TexelPieces(a, row, size, lo, hi, found);
        PieceAnswer* e = n < 0 ? nullptr : memo.Matching(plane, size, lo, hi, n, found);
        if (e != nullptr) {
            // Rows move along a triangle by about as much each time: a row as
            // far again several times over is tried, to hold the rows to come.
            const float step = row < e->rowLo ? row - e->rowLo : row - e->rowHi;
            e->Widen(row, n, found);
            for (const float ahead : {64.0f, 8.0f}) {
                const float probe = row + step * ahead;
                if (step == 0.0f || !std::isfinite(probe)) break;
                if (e->Widen(probe, TexelPieces(a, probe, size, lo, hi, found), found)) break;
            }
        } else {
            e = &memo.Fresh();
            e->a = plane;
            e->size = size;
            e->lo = lo;
            e->hi = hi;
            e->rowLo = e->rowHi = row;
            e->count = n;
            if (n > 0) std::memcpy(e->pieces, found, sizeof(TexelPiece) * static_cast<size_t>(n));
            e->Tabulate();
        }
        hit = e;
    }
    // The wider range may lie too far out or need too many pieces.
    if (hit->count <= 0) return hit->count < 0 ? TexelPieces(a, row, size, x0, x1, pieces) : 0;
    // The pieces in order along the pixels, from the one holding x0 to the
    // one holding x1 (a run usually covers the draw's whole row: its first
    // piece and its last are the answer's, found without a search).
    const TexelPiece* const end = hit->pieces + hit->count;
    const TexelPiece* p =
        hit->pieces->px + hit->pieces->n > x0
            ? hit->pieces
            : std::partition_point(hit->pieces, end, [x0](const TexelPiece& t) { return t.px + t.n <= x0; });
    if (columns != nullptr && !hit->columns.empty() && p != end && p->px + p->n <= x1) {
        *columns = hit->columns.data() + (x0 - hit->lo);
        const TexelPiece* const past =
            end[-1].px <= x1 ? end : std::partition_point(p, end, [x1](const TexelPiece& t) { return t.px <= x1; });
        return static_cast<int>(past - p);
    }
    int count = 0;
    for (; p != end && p->px <= x1; ++p) {
        const int32_t from = std::max(p->px, x0), to = std::min(p->px + p->n - 1, x1);
        pieces[count++] = TexelPiece{from, p->column + (from - p->px), to - from + 1};
    }
    return count;
}

void SampleProgramTexels(const StageState& stage, const float* u, const float* v, int count, os::SimdLevel level,
                         uint32_t* texels) {
    const os::SimdLevel capped = std::min(level, os::ProcessorSimdLevel());
    const Level l = capped == os::SimdLevel::AVX512 ? Level::Avx512
                    : capped == os::SimdLevel::AVX2 ? Level::Avx2
                                                    : Level::Baseline;
    SampleBlock(stage, u, v, count, l, texels);
}

std::shared_ptr<const IPixelCombiner> CompilePixelProgram(const Program& program) {
    return std::make_shared<CompiledProgram>(program);
}

IPixelShaderCompiler& BuiltInPixelShaderCompiler() {
    static PixelCompiler<true> compiler;
    return compiler;
}

IPixelShaderCompiler& ReferencePixelShaderCompiler() {
    static PixelCompiler<false> compiler;
    return compiler;
}

}  // namespace d3d8
