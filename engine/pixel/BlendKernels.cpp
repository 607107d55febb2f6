// Packed blend kernels. Each kernel is a row walk whose block region runs in
// one of three forms: the scalar reference, SSE2 and AVX2. The packed bodies
// are written once with the compiler's vector types and compiled twice, once
// for each instruction set, and chosen at run time.
#include <immintrin.h>

#include <cstring>
#include <type_traits>

#include "engine/pixel/BlendBlit.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

typedef uint8_t u8x8 __attribute__((vector_size(8)));
typedef uint8_t u8x16 __attribute__((vector_size(16)));
typedef uint16_t u16x8 __attribute__((vector_size(16)));
typedef uint16_t u16x16 __attribute__((vector_size(32)));
typedef int32_t i32x8 __attribute__((vector_size(32)));
typedef uint32_t u32x8 __attribute__((vector_size(32)));

#define GLOAM_INLINE inline __attribute__((always_inline))

template <class V>
GLOAM_INLINE V Load(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
GLOAM_INLINE void Store(void* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// from + floor((to - from) * f / 256), f at most 256.
inline uint8_t LerpFloor(int from, int to, int f) { return static_cast<uint8_t>(from + (((to - from) * f) >> 8)); }

// Field layout of the two 16-bit fast formats.
template <class P>
struct Fields16;
template <>
struct Fields16<CPixelR5G6B5> {
    static constexpr int rs = 11, gs = 5, rm = 31, gm = 63, bm = 31;
};
template <>
struct Fields16<CPixelX1R5G5B5> {
    static constexpr int rs = 10, gs = 5, rm = 31, gm = 31, bm = 31;
};

template <class P>
uint16_t LerpPixel16(unsigned d, unsigned s, int f) {
    using F = Fields16<P>;
    const int r = LerpFloor((d >> F::rs) & F::rm, (s >> F::rs) & F::rm, f);
    const int g = LerpFloor((d >> F::gs) & F::gm, (s >> F::gs) & F::gm, f);
    const int b = LerpFloor(d & F::bm, s & F::bm, f);
    return static_cast<uint16_t>((r << F::rs) | (g << F::gs) | b);
}
inline uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void SetWord(uint8_t* p, unsigned v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline int SrcAlphaStrength(int alpha, int op) { return alpha + op - 255 > 0 ? alpha + op - 255 : 0; }
inline bool AllZero(const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// ---- Block regions: scalar references ----

// n bytes (a multiple of 8): s + floor((d - s) * f / 256).
void ConstBytesRef(uint8_t* d, const uint8_t* s, int n, int f) {
    for (int i = 0; i < n; ++i) d[i] = LerpFloor(s[i], d[i], f);
}

// n pixels (a multiple of 4), every field d + floor((s - d) * f / 256).
template <class P>
void Const16Ref(uint8_t* d, const uint8_t* s, int n, int f) {
    for (int i = 0; i < n; ++i) SetWord(d + 2 * i, LerpPixel16<P>(Word(d + 2 * i), Word(s + 2 * i), f));
}

// n pixels (a multiple of 8) of X8R8G8B8, every byte with its pixel's strength.
void SrcAlpha32Ref(uint8_t* d, const uint8_t* s, const uint8_t* alpha, int n, int op) {
    for (int p = 0; p < n; p += 8) {
        if (AllZero(alpha + p, 8)) continue;
        for (int i = p; i < p + 8; ++i) {
            const int g = SrcAlphaStrength(alpha[i], op);
            for (int k = 0; k < 4; ++k) d[4 * i + k] = LerpFloor(d[4 * i + k], s[4 * i + k], g);
        }
    }
}

// n pixels (a multiple of 8) of a 16-bit format; a block of 4 with any
// non-zero alpha byte is rewritten whole.
template <class P>
void SrcAlpha16Ref(uint8_t* d, const uint8_t* s, const uint8_t* alpha, int n, int op) {
    for (int p = 0; p < n; p += 4) {
        if (AllZero(alpha + p, 4)) continue;
        for (int i = p; i < p + 4; ++i) {
            const int g = SrcAlphaStrength(alpha[i], op);
            SetWord(d + 2 * i, LerpPixel16<P>(Word(d + 2 * i), Word(s + 2 * i), g > 0 ? g + 1 : 0));
        }
    }
}

// ---- Block regions: packed bodies ----

GLOAM_INLINE void ConstBytesBody(uint8_t* d, const uint8_t* s, int n, int f) {
    int i = 0;
    const uint16_t f16 = static_cast<uint16_t>(f);
    for (; i + 16 <= n; i += 16) {
        const u16x16 dv = __builtin_convertvector(Load<u8x16>(d + i), u16x16);
        const u16x16 sv = __builtin_convertvector(Load<u8x16>(s + i), u16x16);
        const u16x16 r = (((dv - sv) * f16) >> 8) + sv;
        Store(d + i, __builtin_convertvector(r, u8x16));
    }
    ConstBytesRef(d + i, s + i, n - i, f);
}

template <class P>
GLOAM_INLINE i32x8 LerpFields16(i32x8 d, i32x8 s, i32x8 f) {
    using F = Fields16<P>;
    const i32x8 dr = (d >> F::rs) & F::rm, sr = (s >> F::rs) & F::rm;
    const i32x8 dg = (d >> F::gs) & F::gm, sg = (s >> F::gs) & F::gm;
    const i32x8 db = d & F::bm, sb = s & F::bm;
    const i32x8 r = dr + (((sr - dr) * f) >> 8);
    const i32x8 g = dg + (((sg - dg) * f) >> 8);
    const i32x8 b = db + (((sb - db) * f) >> 8);
    return (r << F::rs) | (g << F::gs) | b;
}

template <class P>
GLOAM_INLINE void Const16Body(uint8_t* d, const uint8_t* s, int n, int f) {
    int i = 0;
    const i32x8 fv = i32x8{} + f;
    for (; i + 8 <= n; i += 8) {
        const i32x8 dv = __builtin_convertvector(Load<u16x8>(d + 2 * i), i32x8);
        const i32x8 sv = __builtin_convertvector(Load<u16x8>(s + 2 * i), i32x8);
        Store(d + 2 * i, __builtin_convertvector(LerpFields16<P>(dv, sv, fv), u16x8));
    }
    Const16Ref<P>(d + 2 * i, s + 2 * i, n - i, f);
}

GLOAM_INLINE i32x8 Strength8(const uint8_t* alpha, int op) {
    const i32x8 a = __builtin_convertvector(Load<u8x8>(alpha), i32x8);
    const i32x8 g = a + (op - 255);
    return g > 0 ? g : 0;
}

GLOAM_INLINE void SrcAlpha32Body(uint8_t* d, const uint8_t* s, const uint8_t* alpha, int n, int op) {
    for (int p = 0; p < n; p += 8) {
        if (AllZero(alpha + p, 8)) continue;
        const i32x8 g = Strength8(alpha + p, op);
        const i32x8 dv = Load<i32x8>(d + 4 * p), sv = Load<i32x8>(s + 4 * p);
        u32x8 out = u32x8{};
        for (int k = 0; k < 32; k += 8) {
            const i32x8 dc = (dv >> k) & 255, sc = (sv >> k) & 255;
            out |= (u32x8)((dc + (((sc - dc) * g) >> 8)) & 255) << k;
        }
        Store(d + 4 * p, out);
    }
}

template <class P>
GLOAM_INLINE void SrcAlpha16Body(uint8_t* d, const uint8_t* s, const uint8_t* alpha, int n, int op) {
    for (int p = 0; p < n; p += 8) {
        const bool first = !AllZero(alpha + p, 4), second = !AllZero(alpha + p + 4, 4);
        if (!first && !second) continue;
        const i32x8 g = Strength8(alpha + p, op);
        const i32x8 f = g > 0 ? g + 1 : 0;
        const i32x8 dv = __builtin_convertvector(Load<u16x8>(d + 2 * p), i32x8);
        const i32x8 sv = __builtin_convertvector(Load<u16x8>(s + 2 * p), i32x8);
        uint16_t out[8];
        Store(out, __builtin_convertvector(LerpFields16<P>(dv, sv, f), u16x8));
        if (first) std::memcpy(d + 2 * p, out, 8);
        if (second) std::memcpy(d + 2 * p + 8, out + 4, 8);
    }
}

// ---- The two packed forms of every body ----

#define GLOAM_SIMD_FORMS(Name, Params, Args)                                     \
    __attribute__((target("avx2"))) void Name##AVX2 Params {                     \
        Name##Body Args;                                                          \
        _mm256_zeroupper();                                                       \
    }                                                                             \
    void Name##SSE2 Params { Name##Body Args; }

GLOAM_SIMD_FORMS(ConstBytes, (uint8_t * d, const uint8_t* s, int n, int f), (d, s, n, f))
GLOAM_SIMD_FORMS(SrcAlpha32, (uint8_t * d, const uint8_t* s, const uint8_t* a, int n, int op), (d, s, a, n, op))
#undef GLOAM_SIMD_FORMS

template <class P>
__attribute__((target("avx2"))) void Const16AVX2(uint8_t* d, const uint8_t* s, int n, int f) {
    Const16Body<P>(d, s, n, f);
    _mm256_zeroupper();
}
template <class P>
void Const16SSE2(uint8_t* d, const uint8_t* s, int n, int f) {
    Const16Body<P>(d, s, n, f);
}
template <class P>
__attribute__((target("avx2"))) void SrcAlpha16AVX2(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int op) {
    SrcAlpha16Body<P>(d, s, a, n, op);
    _mm256_zeroupper();
}
template <class P>
void SrcAlpha16SSE2(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int op) {
    SrcAlpha16Body<P>(d, s, a, n, op);
}

// ---- The general blend of A8R8G8B8 onto X8R8G8B8, in 16-bit lanes ----
//
// Per pixel: a = MulAlpha(opacity, source alpha) (the opacity first scaled by
// the plane byte when there is one); a = 0 or an opaque source equal to the
// destination keeps the pixel; a = 255 copies the colour with X byte 0;
// otherwise each colour byte is T(255 - a, d) + T(a, s) and the X byte stays.
// T(x, y) = floor(x * y / 255) = ((x * y) * 0x8081) >> 23, exact for two bytes.
// Pixels are split into their even bytes (blue, red) and odd bytes (green, X)
// so that no shuffle is needed.

__attribute__((target("avx2"))) inline __m256i MulDiv255AVX2(__m256i x, __m256i y) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(-0x7F7F)), 7);
}

__attribute__((target("avx2"))) void ArgbOntoXrgbAVX2(uint8_t* d, const uint8_t* s, const uint8_t* plane, int n,
                                                       int op) {
    const __m256i zero = _mm256_setzero_si256(), opv = _mm256_set1_epi32(op), full = _mm256_set1_epi32(255);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF), top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i even = _mm256_set1_epi32(0x00FF00FF), w255 = _mm256_set1_epi16(255);
    for (int p = 0; p < n; p += 8) {
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * p));
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * p));
        __m256i strength = opv;
        if (plane) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + p));
            strength = MulDiv255AVX2(_mm256_cvtepu8_epi32(bytes), opv);
        }
        const __m256i a32 = MulDiv255AVX2(strength, _mm256_srli_epi32(sv, 24));
        const __m256i a = _mm256_or_si256(a32, _mm256_slli_epi32(a32, 16));
        const __m256i ia = _mm256_sub_epi16(w255, a);
        const __m256i mixEven = _mm256_add_epi16(MulDiv255AVX2(ia, _mm256_and_si256(dv, even)),
                                                 MulDiv255AVX2(a, _mm256_and_si256(sv, even)));
        const __m256i mixOdd = _mm256_add_epi16(MulDiv255AVX2(ia, _mm256_srli_epi16(dv, 8)),
                                                MulDiv255AVX2(a, _mm256_srli_epi16(sv, 8)));
        const __m256i mixed = _mm256_or_si256(mixEven, _mm256_slli_epi16(mixOdd, 8));
        __m256i out = _mm256_or_si256(_mm256_and_si256(mixed, colour), _mm256_and_si256(dv, top));
        out = _mm256_blendv_epi8(out, _mm256_and_si256(sv, colour), _mm256_cmpeq_epi32(a32, full));
        const __m256i diff = _mm256_or_si256(_mm256_and_si256(_mm256_xor_si256(dv, sv), colour), _mm256_andnot_si256(sv, top));
        const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(a32, zero), _mm256_cmpeq_epi32(diff, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * p), _mm256_blendv_epi8(out, dv, keep));
    }
    _mm256_zeroupper();
}

inline __m128i MulDiv255SSE2(__m128i x, __m128i y) {
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(x, y), _mm_set1_epi16(-0x7F7F)), 7);
}
inline __m128i SelectSSE2(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

void ArgbOntoXrgbSSE2(uint8_t* d, const uint8_t* s, const uint8_t* plane, int n, int op) {
    const __m128i zero = _mm_setzero_si128(), opv = _mm_set1_epi32(op), full = _mm_set1_epi32(255);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF), top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i even = _mm_set1_epi32(0x00FF00FF), w255 = _mm_set1_epi16(255);
    for (int p = 0; p < n; p += 4) {
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * p));
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * p));
        __m128i strength = opv;
        if (plane) {
            uint32_t four;
            std::memcpy(&four, plane + p, 4);
            const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(four));
            strength = MulDiv255SSE2(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero), opv);
        }
        const __m128i a32 = MulDiv255SSE2(strength, _mm_srli_epi32(sv, 24));
        const __m128i a = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
        const __m128i ia = _mm_sub_epi16(w255, a);
        const __m128i mixEven = _mm_add_epi16(MulDiv255SSE2(ia, _mm_and_si128(dv, even)),
                                              MulDiv255SSE2(a, _mm_and_si128(sv, even)));
        const __m128i mixOdd = _mm_add_epi16(MulDiv255SSE2(ia, _mm_srli_epi16(dv, 8)),
                                             MulDiv255SSE2(a, _mm_srli_epi16(sv, 8)));
        const __m128i mixed = _mm_or_si128(mixEven, _mm_slli_epi16(mixOdd, 8));
        __m128i out = _mm_or_si128(_mm_and_si128(mixed, colour), _mm_and_si128(dv, top));
        out = SelectSSE2(_mm_cmpeq_epi32(a32, full), _mm_and_si128(sv, colour), out);
        const __m128i diff = _mm_or_si128(_mm_and_si128(_mm_xor_si128(dv, sv), colour), _mm_andnot_si128(sv, top));
        const __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(a32, zero), _mm_cmpeq_epi32(diff, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * p), SelectSSE2(keep, dv, out));
    }
}

// ---- Level choice ----

void ConstBytes(uint8_t* d, const uint8_t* s, int n, int f, SimdLevel level) {
    if (level == SimdLevel::AVX2) return ConstBytesAVX2(d, s, n, f);
    if (level == SimdLevel::SSE2) return ConstBytesSSE2(d, s, n, f);
    ConstBytesRef(d, s, n, f);
}
template <class P>
void Const16(uint8_t* d, const uint8_t* s, int n, int f, SimdLevel level) {
    if (level == SimdLevel::AVX2) return Const16AVX2<P>(d, s, n, f);
    if (level == SimdLevel::SSE2) return Const16SSE2<P>(d, s, n, f);
    Const16Ref<P>(d, s, n, f);
}
void SrcAlpha32(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int op, SimdLevel level) {
    if (level == SimdLevel::AVX2) return SrcAlpha32AVX2(d, s, a, n, op);
    if (level == SimdLevel::SSE2) return SrcAlpha32SSE2(d, s, a, n, op);
    SrcAlpha32Ref(d, s, a, n, op);
}
template <class P>
void SrcAlpha16(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int op, SimdLevel level) {
    if (level == SimdLevel::AVX2) return SrcAlpha16AVX2<P>(d, s, a, n, op);
    if (level == SimdLevel::SSE2) return SrcAlpha16SSE2<P>(d, s, a, n, op);
    SrcAlpha16Ref<P>(d, s, a, n, op);
}

// ---- Row walks ----

struct Rows {
    uint8_t* dst;
    const uint8_t* src;
    const uint8_t* alpha;
    int w, h;
};

template <class P>
Rows FirstRows(const BlitArgs& a) {
    const uint8_t* alpha = a.srcAlphaBits ? a.srcAlphaBits + static_cast<ptrdiff_t>(a.srcRect.top) * a.srcAlphaPitch +
                                                a.srcRect.left
                                          : nullptr;
    return Rows{PixelAddress<P>(a.dstBits, a.dstPitch, a.x, a.y),
                PixelAddress<P>(a.srcBits, a.srcPitch, a.srcRect.left, a.srcRect.top), alpha,
                a.srcRect.right - a.srcRect.left, a.srcRect.bottom - a.srcRect.top};
}

template <class Row>
void ForEachRow(const BlitArgs& a, Rows r, Row row) {
    for (int i = 0; i < r.h; ++i) {
        row(r.dst, r.src, r.alpha, r.w);
        r.dst += a.dstPitch;
        r.src += a.srcPitch;
        if (r.alpha) r.alpha += a.srcAlphaPitch;
    }
}

}  // namespace

template <class P>
void BlendBlitConstantKernel(const BlitArgs& a, SimdLevel level) {
    const int op = a.param1;
    ForEachRow(a, FirstRows<P>(a), [&](uint8_t* d, const uint8_t* s, const uint8_t*, int w) {
        if (w <= 0) return;
        if constexpr (std::is_same_v<P, CPixelR8G8B8>) {
            const int bytes = 3 * w, blocks = bytes / 8 * 8;
            ConstBytes(d, s, blocks, op == 0 ? 256 : 255 - op, level);
            for (int i = blocks; i < bytes; ++i) d[i] = LerpFloor(d[i], s[i], op);
        } else if constexpr (std::is_same_v<P, CPixelX8R8G8B8>) {
            ConstBytes(d, s, w / 2 * 8, op == 0 ? 256 : 255 - op, level);
            if (w % 2) PixelAt<P>(d + 4 * (w - 1)).Blend(PixelAt<P>(s + 4 * (w - 1)), static_cast<uint8_t>(op));
        } else {
            const int blocks = w / 4 * 4;
            Const16<P>(d, s, blocks, op == 255 ? 256 : op, level);
            for (int i = blocks; i < w; ++i) PixelAt<P>(d + 2 * i).Blend(PixelAt<P>(s + 2 * i), static_cast<uint8_t>(op));
        }
    });
}

template <class P>
void BlendBlitSrcAlphaKernel(const BlitArgs& a, SimdLevel level) {
    const int op = a.param1;
    ForEachRow(a, FirstRows<P>(a), [&](uint8_t* d, const uint8_t* s, const uint8_t* alpha, int w) {
        const int steps = w / 8 * 8;
        if constexpr (std::is_same_v<P, CPixelR8G8B8>) {
            for (int p = 0; p < steps; p += 8) {
                if (AllZero(alpha + p, 8)) continue;
                for (int i = 3 * p; i < 3 * (p + 8); ++i) d[i] = LerpFloor(d[i], s[i], SrcAlphaStrength(alpha[i / 3], op));
            }
            for (int i = 3 * steps; i < 3 * w; ++i) {
                const int t = SrcAlphaStrength(alpha[i / 3], op);
                if (t <= 0) continue;
                d[i] = t == 255 ? s[i] : static_cast<uint8_t>(MulT(255 - t, d[i]) + MulT(t, s[i]));
            }
            (void)level;
        } else {
            if constexpr (std::is_same_v<P, CPixelX8R8G8B8>) SrcAlpha32(d, s, alpha, steps, op, level);
            else SrcAlpha16<P>(d, s, alpha, steps, op, level);
            for (int i = steps; i < w; ++i) {
                const int g = SrcAlphaStrength(alpha[i], op);
                if (g <= 0) continue;
                P& dp = PixelAt<P>(d + i * P::kBytes);
                const P& sp = PixelAt<P>(s + i * P::kBytes);
                if (g == 255) std::memcpy(&dp, &sp, P::kBytes);
                else dp.Blend(sp, static_cast<uint8_t>(g));
            }
        }
    });
}

void BlendBlitArgbOntoXrgb(const BlitArgs& a, SimdLevel level) {
    const uint8_t op = static_cast<uint8_t>(a.param1);
    ForEachRow(a, FirstRows<CPixelA8R8G8B8>(a), [&](uint8_t* d, const uint8_t* s, const uint8_t* plane, int w) {
        const int packed = level == SimdLevel::Reference ? 0 : w / 8 * 8;
        if (level == SimdLevel::AVX2) ArgbOntoXrgbAVX2(d, s, plane, packed, op);
        else if (level == SimdLevel::SSE2) ArgbOntoXrgbSSE2(d, s, plane, packed, op);
        for (int i = packed; i < w; ++i) {
            CPixelX8R8G8B8& dp = PixelAt<CPixelX8R8G8B8>(d + 4 * i);
            const CPixelA8R8G8B8& sp = PixelAt<CPixelA8R8G8B8>(s + 4 * i);
            dp.Blend(sp, plane ? MulAlpha(plane[i], op) : op);
        }
    });
}

#define GLOAM_FAST_KERNELS(P)                                                \
    template void BlendBlitConstantKernel<P>(const BlitArgs&, SimdLevel); \
    template void BlendBlitSrcAlphaKernel<P>(const BlitArgs&, SimdLevel);
GLOAM_FAST_KERNELS(CPixelR8G8B8)
GLOAM_FAST_KERNELS(CPixelX8R8G8B8)
GLOAM_FAST_KERNELS(CPixelR5G6B5)
GLOAM_FAST_KERNELS(CPixelX1R5G5B5)
#undef GLOAM_FAST_KERNELS

}  // namespace TovoGameSDK4th::Base::Graphics
