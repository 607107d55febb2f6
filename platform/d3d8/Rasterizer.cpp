#include "platform/d3d8/Rasterizer.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/d3d8/Registered.h"
#include "platform/d3d8/ShaderCompilers.h"
#include "platform/d3d8/SpanKernel.h"
#include "platform/os/CodeTarget.h"
#include "platform/os/Cpu.h"

namespace d3d8 {
namespace {

// ---- Small arithmetic helpers ----------------------------------------------

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Floor of a float as an int, with NaN and far values pinned.
int32_t FloorToInt(float f) {
    if (!(f > -1073741824.0f)) return -1073741824;
    if (!(f < 1073741824.0f)) return 1073741824;
    return static_cast<int32_t>(std::floor(f));
}

// The nearest whole number to a float as an int (ties to even: the
// processor's conversion), with NaN and far values pinned as above.
int32_t NearestToInt(float f) {
    if (!(f > -1073741824.0f)) return -1073741824;
    if (!(f < 1073741824.0f)) return 1073741824;
    return _mm_cvtss_si32(_mm_set_ss(f));
}

uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// A float colour channel to 8 bits: clamped, rounded half up; NaN is 0.
uint32_t ToByte(float v) {
    const float c = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
    return static_cast<uint32_t>(c + 0.5f);
}

// ---- Texture sampling --------------------------------------------------------

bool Is32Bits(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

// A texel index for an address mode; -1 stands for the border.
int32_t Address(int32_t i, int32_t size, DWORD mode) {
    switch (mode) {
        case D3DTADDRESS_CLAMP:
            return std::clamp(i, 0, size - 1);
        case D3DTADDRESS_BORDER:
            return (i < 0 || i >= size) ? -1 : i;
        case D3DTADDRESS_MIRROR: {
            const int32_t period = 2 * size;
            int32_t m = i % period;
            if (m < 0) m += period;
            return m < size ? m : period - 1 - m;
        }
        default: {  // wrap
            int32_t m = i % size;
            return m < 0 ? m + size : m;
        }
    }
}

uint32_t Texel(const StageState& s, int32_t x, int32_t y) {
    const Image& img = *s.texture;
    const int32_t tx = Address(x, static_cast<int32_t>(img.width), s.addressU);
    const int32_t ty = Address(y, static_cast<int32_t>(img.height), s.addressV);
    if (tx < 0 || ty < 0) return s.borderColor;
    const FormatInfo& f = *img.info;
    const uint8_t* p = img.Row(static_cast<UINT>(ty)) + static_cast<size_t>(tx) * f.bytes;
    // The 32-bit layouts read as they lie (no alpha bits: opaque), without
    // the codec's call.
    uint32_t texel;
    switch (img.format) {
        case D3DFMT_A8R8G8B8: std::memcpy(&texel, p, 4); return texel;
        case D3DFMT_X8R8G8B8: std::memcpy(&texel, p, 4); return texel | 0xFF000000u;
        default: return img.codec->read(p);
    }
}

// Each channel: the top and bottom pairs weighed by fx, then the two rows by
// fy, each step rounded to 8 bits.  Both rows' channels go through one
// register of 16-bit lanes: no term exceeds 255 x 256 + 128.
uint32_t Bilinear(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t fx, uint32_t fy) {
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const auto lanes = [&](uint32_t top, uint32_t bottom) {
        const __m128i pair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(top)),
                                                _mm_cvtsi32_si128(static_cast<int>(bottom)));
        return _mm_unpacklo_epi8(pair, zero);
    };
    const auto weigh = [&](__m128i a, __m128i b, uint32_t f) {
        const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(256 - f)), wb = _mm_set1_epi16(static_cast<int16_t>(f));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), half), 8);
    };
    const __m128i rows = weigh(lanes(t00, t01), lanes(t10, t11), fx);  // top in lanes 0-3, bottom in 4-7
    const __m128i out = weigh(rows, _mm_srli_si128(rows, 8), fy);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
}

// The footprint at (x, y) of a 32-bit texture clamped along both axes, as
// Texel reads it, with the rows and columns clamped once.
uint32_t BilinearClamped32(const Image& img, int32_t x, int32_t y, uint32_t fx, uint32_t fy) {
    const auto w = static_cast<int32_t>(img.width), h = static_cast<int32_t>(img.height);
    const auto x0 = static_cast<size_t>(std::clamp(x, 0, w - 1)), x1 = static_cast<size_t>(std::clamp(x + 1, 0, w - 1));
    const uint8_t* top = img.Row(static_cast<UINT>(std::clamp(y, 0, h - 1)));
    const uint8_t* bottom = img.Row(static_cast<UINT>(std::clamp(y + 1, 0, h - 1)));
    uint32_t t[4];
    std::memcpy(&t[0], top + 4 * x0, 4);
    std::memcpy(&t[1], top + 4 * x1, 4);
    std::memcpy(&t[2], bottom + 4 * x0, 4);
    std::memcpy(&t[3], bottom + 4 * x1, 4);
    const uint32_t alpha = img.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    return Bilinear(t[0] | alpha, t[1] | alpha, t[2] | alpha, t[3] | alpha, fx, fy);
}

}  // namespace

uint32_t SampleTexture(const StageState& s, DWORD filter, float u, float v) {
    if (s.texture == nullptr) return 0xFFFFFFFF;
    const Image& img = *s.texture;
    if (filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC) {
        // Rounded to the nearest 1/256 texel, so that a sample a rounding
        // away from a texel centre reads that texel alone.
        const int32_t fu = NearestToInt(u * static_cast<float>(img.width * 256) - 128.0f);
        const int32_t fv = NearestToInt(v * static_cast<float>(img.height * 256) - 128.0f);
        const int32_t x = fu >> 8, y = fv >> 8;
        if (s.addressU == D3DTADDRESS_CLAMP && s.addressV == D3DTADDRESS_CLAMP && Is32Bits(img.format)) {
            return BilinearClamped32(img, x, y, static_cast<uint32_t>(fu & 255), static_cast<uint32_t>(fv & 255));
        }
        return Bilinear(Texel(s, x, y), Texel(s, x + 1, y), Texel(s, x, y + 1), Texel(s, x + 1, y + 1),
                        static_cast<uint32_t>(fu & 255), static_cast<uint32_t>(fv & 255));
    }
    return Texel(s, FloorToInt(u * static_cast<float>(img.width)), FloorToInt(v * static_cast<float>(img.height)));
}

namespace {

// ---- The stage cascade --------------------------------------------------------

uint32_t Complement(uint32_t c) { return ~c; }

uint32_t ReplicateAlpha(uint32_t c) { return (c >> 24) * 0x01010101u; }

struct StageArgs {
    uint32_t diffuse, current, texture, factor;
};

uint32_t Argument(DWORD arg, const StageArgs& a) {
    uint32_t c = 0;
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: c = a.diffuse; break;
        case D3DTA_CURRENT: c = a.current; break;
        case D3DTA_TEXTURE: c = a.texture; break;
        case D3DTA_TFACTOR: c = a.factor; break;
        default: c = 0; break;  // specular and temp registers are black
    }
    if (arg & D3DTA_COMPLEMENT) c = Complement(c);
    if (arg & D3DTA_ALPHAREPLICATE) c = ReplicateAlpha(c);
    return c;
}

// The channel operation of `op` handed to `use`: use(f), f(x, y) giving a
// channel of two.
template <class Use>
[[gnu::always_inline]] inline decltype(auto) WithOperation(DWORD op, Use use) {
    switch (op) {
        case D3DTOP_SELECTARG2: return use([](uint32_t, uint32_t y) { return y; });
        case D3DTOP_MODULATE: return use([](uint32_t x, uint32_t y) { return Mul255(x, y); });
        case D3DTOP_MODULATE2X: return use([](uint32_t x, uint32_t y) { return std::min(255u, 2 * Mul255(x, y)); });
        case D3DTOP_MODULATE4X: return use([](uint32_t x, uint32_t y) { return std::min(255u, 4 * Mul255(x, y)); });
        case D3DTOP_ADD: return use([](uint32_t x, uint32_t y) { return std::min(255u, x + y); });
        case D3DTOP_ADDSIGNED:
            return use([](uint32_t x, uint32_t y) {
                return static_cast<uint32_t>(std::clamp(static_cast<int>(x + y) - 128, 0, 255));
            });
        case D3DTOP_SUBTRACT: return use([](uint32_t x, uint32_t y) { return x > y ? x - y : 0u; });
        // SELECTARG1 and every operation the device lacks.
        default: return use([](uint32_t x, uint32_t) { return x; });
    }
}

uint32_t Operate(DWORD op, uint32_t x, uint32_t y) {
    return WithOperation(op, [&](auto f) { return static_cast<uint32_t>(f(x, y)); });
}

uint32_t OperateColor(DWORD op, uint32_t x, uint32_t y) {
    return Operate(op, Channel(x, 16), Channel(y, 16)) << 16 | Operate(op, Channel(x, 8), Channel(y, 8)) << 8 |
           Operate(op, Channel(x, 0), Channel(y, 0));
}

bool UsesTexture(const StageState& s) {
    auto is = [](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    return is(s.colorArg1) || is(s.colorArg2) ||
           (s.alphaOp != D3DTOP_DISABLE && (is(s.alphaArg1) || is(s.alphaArg2)));
}

// What stage `s` makes of its arguments: the new current colour.
uint32_t ApplyStage(const StageState& s, const StageArgs& a) {
    const uint32_t rgb = OperateColor(s.colorOp, Argument(s.colorArg1, a), Argument(s.colorArg2, a));
    const uint32_t alpha = s.alphaOp == D3DTOP_DISABLE
                               ? a.current >> 24
                               : Operate(s.alphaOp, Argument(s.alphaArg1, a) >> 24, Argument(s.alphaArg2, a) >> 24);
    return alpha << 24 | rgb;
}

// ---- The stage cascade over a block of pixels ----------------------------------
// The same arithmetic, each step over the whole block, the choices made once.

// The registers a stage reads, a colour per pixel.
struct BlockArgs {
    const uint32_t *diffuse, *current, *texture;
    uint32_t factor;
};

// Argument `arg` of each of the n pixels: the register itself where no
// modifier applies, else worked out into `scratch`.
[[gnu::always_inline]] inline const uint32_t* BlockArgument(DWORD arg, const BlockArgs& a, int n, uint32_t* scratch) {
    const uint32_t* source = nullptr;
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: source = a.diffuse; break;
        case D3DTA_CURRENT: source = a.current; break;
        case D3DTA_TEXTURE: source = a.texture; break;
        case D3DTA_TFACTOR: std::fill_n(scratch, n, a.factor); break;
        default: std::fill_n(scratch, n, 0u); break;
    }
    if ((arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) == 0 && source != nullptr) return source;
    if (source != nullptr) std::copy_n(source, n, scratch);
    if (arg & D3DTA_COMPLEMENT) {
        for (int k = 0; k < n; ++k) scratch[k] = Complement(scratch[k]);
    }
    if (arg & D3DTA_ALPHAREPLICATE) {
        for (int k = 0; k < n; ++k) scratch[k] = ReplicateAlpha(scratch[k]);
    }
    return scratch;
}

// f on every channel of each pixel's x and y: byte by byte, which the
// compiler turns into vector operations of the width of the function it is
// inlined into.
struct EachChannel {
    const uint8_t* __restrict x;
    const uint8_t* __restrict y;
    size_t bytes;
    uint8_t* __restrict out;
    template <class F>
    [[gnu::always_inline]] void operator()(F f) const {
        for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(f(uint32_t{x[i]}, uint32_t{y[i]}));
    }
};

// The result of `op` on every channel of the n pixels of x and y: x or y
// themselves for a selection, else worked out into `scratch` (apart from
// both).
[[gnu::always_inline]] inline const uint32_t* BlockOperate(DWORD op, const uint32_t* x, const uint32_t* y, int n,
                                                           uint32_t* scratch) {
    if (op == D3DTOP_SELECTARG2) return y;
    if (Operate(op, 1, 2) == 1) return x;  // SELECTARG1 and the operations the device lacks
    WithOperation(op, EachChannel{reinterpret_cast<const uint8_t*>(x), reinterpret_cast<const uint8_t*>(y),
                                  4 * static_cast<size_t>(n), reinterpret_cast<uint8_t*>(scratch)});
    return scratch;
}

// Stage `s` over the block: `current` becomes its result.
[[gnu::always_inline]] inline void ApplyStageToBlock(const StageState& s, const BlockArgs& a, int n, uint32_t* current) {
    alignas(64) uint32_t room[4][kShadeBlock];
    const uint32_t* rgb = BlockOperate(s.colorOp, BlockArgument(s.colorArg1, a, n, room[0]),
                                       BlockArgument(s.colorArg2, a, n, room[1]), n, room[2]);
    if (s.alphaOp == D3DTOP_DISABLE) {
        for (int k = 0; k < n; ++k) current[k] = (current[k] & 0xFF000000u) | (rgb[k] & 0xFFFFFFu);
        return;
    }
    // The alpha's arguments and result in the room the colour's result leaves.
    uint32_t* left[3];
    int m = 0;
    for (auto& r : room) {
        if (r != rgb && m < 3) left[m++] = r;
    }
    const uint32_t* alpha = BlockOperate(s.alphaOp, BlockArgument(s.alphaArg1, a, n, left[0]),
                                         BlockArgument(s.alphaArg2, a, n, left[1]), n, left[2]);
    for (int k = 0; k < n; ++k) current[k] = (alpha[k] & 0xFF000000u) | (rgb[k] & 0xFFFFFFu);
}

// The same compiled for each instruction-set level (the byte loops as wide as
// it allows).
#define GLOAM_STAGE_TO_BLOCK(name)                                                           \
    void name(const StageState& s, const BlockArgs& a, int n, uint32_t* current) {          \
        ApplyStageToBlock(s, a, n, current);                                                 \
    }
GLOAM_STAGE_TO_BLOCK(StageToBlockBaseline)
__attribute__((target("avx2"))) GLOAM_STAGE_TO_BLOCK(StageToBlockAvx2)
__attribute__((target("avx512f,avx512bw"))) GLOAM_STAGE_TO_BLOCK(StageToBlockAvx512)
#undef GLOAM_STAGE_TO_BLOCK

using StageToBlockFn = void (*)(const StageState&, const BlockArgs&, int, uint32_t*);

StageToBlockFn StageToBlock() {
    const os::SimdLevel level = os::ChosenSimdLevel();
    return level >= os::SimdLevel::AVX512 ? StageToBlockAvx512
           : level >= os::SimdLevel::AVX2 ? StageToBlockAvx2
                                          : StageToBlockBaseline;
}

// Point samples of a 32-bit texture clamped or wrapped along both axes (a
// wrapped side a power of two), as Texel reads them.
struct PointTexels32 {
    const uint32_t* image;
    int32_t stride, w, h;  // stride in texels
    float fw, fh;
    bool wrapU, wrapV;
    uint32_t alpha;  // or'ed into every texel (no alpha bits: opaque)
    // The last texel offsets from which 16 (8) texels read in one load stay
    // inside the image: a register whose offsets lie within that many of its
    // first lane's reads them in one load and a lane permute.
    int32_t lastWindow16, lastWindow8;
};

// Texels k0 .. n - 1, one by one.
void ReadPointTexels32(const PointTexels32& t, const float* u, const float* v, int k0, int n, uint32_t* out) {
    for (int k = k0; k < n; ++k) {
        const int32_t x = FloorToInt(u[k] * t.fw), y = FloorToInt(v[k] * t.fh);
        const int32_t tx = t.wrapU ? (x & (t.w - 1)) : std::clamp(x, 0, t.w - 1);
        const int32_t ty = t.wrapV ? (y & (t.h - 1)) : std::clamp(y, 0, t.h - 1);
        out[k] = t.image[static_cast<size_t>(ty) * static_cast<size_t>(t.stride) + static_cast<size_t>(tx)] | t.alpha;
    }
}

// The offset of the texel row every pixel of the block reads when their v
// are one float, bit for bit (an upright quad's rows), else -1.  Inlined
// into each reader (no instructions of another width between theirs).
[[gnu::always_inline]] inline int32_t LevelRow(const PointTexels32& t, const float* v, int n) {
    if (n <= 0) return -1;
    uint32_t first = 0, differ = 0;
    std::memcpy(&first, v, sizeof first);
    for (int k = 1; k < n; ++k) {
        uint32_t bits = 0;
        std::memcpy(&bits, v + k, sizeof bits);
        differ |= bits ^ first;
    }
    if (differ != 0) return -1;
    const int32_t y = FloorToInt(v[0] * t.fh);
    return (t.wrapV ? (y & (t.h - 1)) : std::clamp(y, 0, t.h - 1)) * t.stride;
}

// The same sixteen (eight) texels at a time, gathered: FloorToInt's pinning
// of NaN and far values to -+2^30 by max (NaN gives its second operand) and
// min, then the floor; the rest after the whole vectors one by one.
// (Helpers, not lambdas: a lambda does not take its function's target.
// GCC 12's AVX-512 intrinsics start from a deliberately undefined register,
// which its uninitialised-use warnings report once they are inlined.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
GLOAM_IGNORE_GCC_WARNING("-Wmaybe-uninitialized")
__attribute__((target("avx512f"))) inline __m512i PointFloorsAvx512(const float* p, float scale) {
    const __m512 lo = _mm512_set1_ps(-1073741824.0f), hi = _mm512_set1_ps(1073741824.0f);
    const __m512 held = _mm512_min_ps(_mm512_max_ps(_mm512_mul_ps(_mm512_loadu_ps(p), _mm512_set1_ps(scale)), lo), hi);
    return _mm512_cvtps_epi32(_mm512_roundscale_ps(held, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

__attribute__((target("avx512f"))) inline __m512i PointAddressAvx512(__m512i i, bool wrap, int32_t size) {
    const __m512i last = _mm512_set1_epi32(size - 1);
    return wrap ? _mm512_and_si512(i, last) : _mm512_min_epi32(_mm512_max_epi32(i, _mm512_setzero_si512()), last);
}

// The offsets of the texel rows of v's point samples.
__attribute__((target("avx512f"))) inline __m512i PointRowsAvx512(const PointTexels32& t, const float* v,
                                                                   __m512i stride) {
    return _mm512_mullo_epi32(PointAddressAvx512(PointFloorsAvx512(v, t.fh), t.wrapV, t.h), stride);
}

__attribute__((target("avx512f"))) void ReadPointTexels32Avx512(const PointTexels32& t, const float* u, const float* v,
                                                                int n, uint32_t* out) {
    const __m512i stride = _mm512_set1_epi32(t.stride), alpha = _mm512_set1_epi32(static_cast<int>(t.alpha));
    const __m512i windowEnd = _mm512_set1_epi32(15);
    // A level row's offset is worked out once.
    const int32_t level = LevelRow(t, v, n);
    const __m512i row = _mm512_set1_epi32(level);
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512i x = PointAddressAvx512(PointFloorsAvx512(u + k, t.fw), t.wrapU, t.w);
        const __m512i offset = _mm512_add_epi32(level >= 0 ? row : PointRowsAvx512(t, v + k, stride), x);
        const int32_t first = _mm_cvtsi128_si32(_mm512_castsi512_si128(offset));
        const __m512i place = _mm512_sub_epi32(offset, _mm512_set1_epi32(first));
        const __m512i texels =
            first <= t.lastWindow16 && _mm512_cmpgt_epu32_mask(place, windowEnd) == 0
                ? _mm512_permutexvar_epi32(place, _mm512_loadu_si512(t.image + first))
                : _mm512_i32gather_epi32(offset, t.image, 4);
        _mm512_storeu_si512(out + k, _mm512_or_si512(texels, alpha));
    }
    ReadPointTexels32(t, u, v, k, n, out);
}
#pragma GCC diagnostic pop

__attribute__((target("avx2"))) inline __m256i PointFloorsAvx2(const float* p, float scale) {
    const __m256 lo = _mm256_set1_ps(-1073741824.0f), hi = _mm256_set1_ps(1073741824.0f);
    const __m256 held = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_loadu_ps(p), _mm256_set1_ps(scale)), lo), hi);
    return _mm256_cvtps_epi32(_mm256_round_ps(held, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

__attribute__((target("avx2"))) inline __m256i PointAddressAvx2(__m256i i, bool wrap, int32_t size) {
    const __m256i last = _mm256_set1_epi32(size - 1);
    return wrap ? _mm256_and_si256(i, last) : _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), last);
}

__attribute__((target("avx2"))) inline __m256i PointRowsAvx2(const PointTexels32& t, const float* v, __m256i stride) {
    return _mm256_mullo_epi32(PointAddressAvx2(PointFloorsAvx2(v, t.fh), t.wrapV, t.h), stride);
}

__attribute__((target("avx2"))) void ReadPointTexels32Avx2(const PointTexels32& t, const float* u, const float* v,
                                                           int n, uint32_t* out) {
    const __m256i stride = _mm256_set1_epi32(t.stride), alpha = _mm256_set1_epi32(static_cast<int>(t.alpha));
    const __m256i windowEnd = _mm256_set1_epi32(7);
    // A level row's offset is worked out once.
    const int32_t level = LevelRow(t, v, n);
    const __m256i row = _mm256_set1_epi32(level);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i x = PointAddressAvx2(PointFloorsAvx2(u + k, t.fw), t.wrapU, t.w);
        const __m256i offset = _mm256_add_epi32(level >= 0 ? row : PointRowsAvx2(t, v + k, stride), x);
        const int32_t first = _mm_cvtsi128_si32(_mm256_castsi256_si128(offset));
        const __m256i place = _mm256_sub_epi32(offset, _mm256_set1_epi32(first));
        // place <= 7 unsigned: max(place, 7) == 7.
        const bool window = first <= t.lastWindow8 &&
                            _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(place, windowEnd), windowEnd)) == -1;
        const __m256i texels =
            window ? _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.image + first)), place)
                   : _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.image), offset, 4);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_or_si256(texels, alpha));
    }
    ReadPointTexels32(t, u, v, k, n, out);
}

// The last texel offset of 32-bit image `img` from which `width` texels lie
// inside it.
int32_t LastWindow(const Image& img, int32_t width) {
    return static_cast<int32_t>(img.height - 1) * static_cast<int32_t>(img.pitch / 4) + static_cast<int32_t>(img.width) -
           width;
}

// The point samples of stage `s` where its texture is 32-bit and clamped or
// wrapped as above; false for any other.
bool PointSamples32(const StageState& s, const float* u, const float* v, int n, uint32_t* out) {
    const Image& img = *s.texture;
    const auto fits = [](DWORD mode, UINT size) {
        return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && std::has_single_bit(size));
    };
    if (s.magFilter == D3DTEXF_LINEAR || s.magFilter == D3DTEXF_ANISOTROPIC || !Is32Bits(img.format) ||
        !fits(s.addressU, img.width) || !fits(s.addressV, img.height)) {
        return false;
    }
    const PointTexels32 t{reinterpret_cast<const uint32_t*>(img.bits.data()),
                          img.pitch / 4,
                          static_cast<int32_t>(img.width),
                          static_cast<int32_t>(img.height),
                          static_cast<float>(img.width),
                          static_cast<float>(img.height),
                          s.addressU == D3DTADDRESS_WRAP,
                          s.addressV == D3DTADDRESS_WRAP,
                          img.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0,
                          LastWindow(img, 16),
                          LastWindow(img, 8)};
    static const os::SimdLevel level = os::ChosenSimdLevel();
    if (level >= os::SimdLevel::AVX512) {
        ReadPointTexels32Avx512(t, u, v, n, out);
    } else if (level >= os::SimdLevel::AVX2) {
        ReadPointTexels32Avx2(t, u, v, n, out);
    } else {
        ReadPointTexels32(t, u, v, 0, n, out);
    }
    return true;
}

// The texel row every point sample of stage `s` for the block reads where
// its u runs along the row's plane and v is level along it (as
// ReadPointTexels32 reads its row) in a power-of-two wide texture, else null.
const uint32_t* LevelTexelRow(const StageState& s, const PixelBlock& in, unsigned set) {
    const Image& img = *s.texture;
    const auto fits = [](DWORD mode, UINT size) {
        return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && std::has_single_bit(size));
    };
    if (!in.planar || !in.unitQ || in.va[set] != 0.0f || s.magFilter == D3DTEXF_LINEAR ||
        s.magFilter == D3DTEXF_ANISOTROPIC || !std::has_single_bit(img.width) || !fits(s.addressV, img.height)) {
        return nullptr;
    }
    const auto h = static_cast<int32_t>(img.height);
    const int32_t y = FloorToInt(in.v[set][0] * static_cast<float>(h));
    const int32_t row = s.addressV == D3DTADDRESS_WRAP ? (y & (h - 1)) : std::clamp(y, 0, h - 1);
    return reinterpret_cast<const uint32_t*>(img.bits.data() +
                                             static_cast<size_t>(row) * static_cast<size_t>(img.pitch));
}

// The texels of stage `s` for the block straight from its texture's row
// where its point samples of a 32-bit texture with alpha read the row's
// texels one to one (u scaled by the power-of-two width, StraightColumns),
// else null.
const uint32_t* StraightTexels(const StageState& s, const PixelBlock& in, unsigned set) {
    if (s.texture->format != D3DFMT_A8R8G8B8) return nullptr;
    const uint32_t* row = LevelTexelRow(s, in, set);
    int shift = 0;
    if (row == nullptr || !StraightColumns(in.ua[set], in.urow[set], static_cast<int>(s.texture->width), in.x,
                                           in.x + in.count - 1, shift)) {
        return nullptr;
    }
    return row + (in.x + shift);
}

// Texels `row`[(k + odd) >> 1] | alpha for k = 0 .. n - 1: each read twice,
// four at a time.
void DoubleTexels(const uint32_t* row, int odd, int n, uint32_t alpha, uint32_t* out) {
    int k = 0;
    if (odd != 0 && n > 0) out[k++] = row[0] | alpha;
    const uint32_t* from = row + odd;  // out[k] is from[(k - odd) >> 1] from here on
    const __m128i a = _mm_set1_epi32(static_cast<int>(alpha));
    for (; k + 8 <= n; k += 8, from += 4) {
        const __m128i t = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi32(t, t));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4), _mm_unpackhi_epi32(t, t));
    }
    for (int j = 0; k < n; ++k, ++j) out[k] = from[j >> 1] | alpha;
}

// The texels of stage `s` for the block into `texels` where its point
// samples of a 32-bit texture read the row's texels twice each (the texture
// drawn at twice its size, HalfStepColumns); false for any other.
bool HalfStepTexels(const StageState& s, const PixelBlock& in, unsigned set, uint32_t* texels) {
    const Image& img = *s.texture;
    if (!Is32Bits(img.format)) return false;
    const uint32_t* row = LevelTexelRow(s, in, set);
    int first = 0, odd = 0;
    if (row == nullptr || !HalfStepColumns(in.ua[set], in.urow[set], static_cast<int>(img.width), in.x,
                                           in.x + in.count - 1, first, odd)) {
        return false;
    }
    DoubleTexels(row + first, odd, in.count, img.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0, texels);
    return true;
}

class FixedStages final : public IPixelCombiner {
public:
    uint32_t Shade(const RenderContext& ctx, const PixelInput& in) const override {
        StageArgs a{in.diffuse, in.diffuse, 0xFFFFFFFF, ctx.textureFactor};
        for (unsigned i = 0; i < kD3DTextureStages; ++i) {
            const StageState& s = ctx.stages[i];
            if (s.colorOp == D3DTOP_DISABLE) break;
            const float* uv = Coordinates(ctx, s) ? in.tex[s.texCoordIndex & 0xFFFF] : kNoCoordinates;
            a.texture = UsesTexture(s) ? SampleTexture(s, s.magFilter, uv[0], uv[1]) : 0xFFFFFFFF;
            a.current = ApplyStage(s, a);
        }
        return a.current;
    }

    // The same, a stage at a time over the block: each stage's texels, then
    // its operations on every pixel.
    void ShadeBlock(const RenderContext& ctx, const PixelBlock& in, uint32_t* out) const override {
        const int n = in.count;
        std::copy_n(in.diffuse, n, out);
        uint32_t texels[kShadeBlock];
        static const StageToBlockFn stageToBlock = StageToBlock();
        for (unsigned i = 0; i < kD3DTextureStages; ++i) {
            const StageState& s = ctx.stages[i];
            if (s.colorOp == D3DTOP_DISABLE) break;
            const BlockArgs args{in.diffuse, out, SampleStage(ctx, s, in, texels), ctx.textureFactor};
            stageToBlock(s, args, n, out);
        }
    }

private:
    static constexpr float kNoCoordinates[2] = {0.0f, 0.0f};
    // Whether the vertices carry the set the stage reads (else it samples at
    // 0, 0). The filter was chosen per triangle and stored in magFilter.
    static bool Coordinates(const RenderContext& ctx, const StageState& s) {
        return static_cast<int>(s.texCoordIndex & 0xFFFF) < ctx.texCoordSets;
    }
    // The stage's texels: `texels` filled, or the texture's row where the
    // block reads it straight.
    static const uint32_t* SampleStage(const RenderContext& ctx, const StageState& s, const PixelBlock& in,
                                       uint32_t* texels) {
        const int n = in.count;
        if (!UsesTexture(s)) {
            std::fill_n(texels, n, 0xFFFFFFFFu);
            return texels;
        }
        if (!Coordinates(ctx, s)) {
            std::fill_n(texels, n, SampleTexture(s, s.magFilter, 0.0f, 0.0f));
            return texels;
        }
        const DWORD set = s.texCoordIndex & 0xFFFF;
        if (s.texture != nullptr) {
            if (const uint32_t* row = StraightTexels(s, in, set)) return row;
            if (HalfStepTexels(s, in, set, texels)) return texels;
            if (PointSamples32(s, in.u[set], in.v[set], n, texels)) return texels;
        }
        for (int k = 0; k < n; ++k) texels[k] = SampleTexture(s, s.magFilter, in.u[set][k], in.v[set][k]);
        return texels;
    }
};

// ---- Blending ----------------------------------------------------------------

uint32_t Factor(DWORD blend, uint32_t s, uint32_t d, int shift) {
    const bool alpha = shift == 24;
    switch (blend) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_SRCCOLOR: return Channel(s, shift);
        case D3DBLEND_INVSRCCOLOR: return 255 - Channel(s, shift);
        case D3DBLEND_SRCALPHA: return s >> 24;
        case D3DBLEND_INVSRCALPHA: return 255 - (s >> 24);
        case D3DBLEND_DESTALPHA: return d >> 24;
        case D3DBLEND_INVDESTALPHA: return 255 - (d >> 24);
        case D3DBLEND_DESTCOLOR: return Channel(d, shift);
        case D3DBLEND_INVDESTCOLOR: return 255 - Channel(d, shift);
        case D3DBLEND_SRCALPHASAT: return alpha ? 255 : std::min(s >> 24, 255 - (d >> 24));
        default: return 255;  // ONE
    }
}

uint32_t BlendChannel(const RenderContext& ctx, uint32_t s, uint32_t d, int shift) {
    const uint32_t sc = Channel(s, shift), dc = Channel(d, shift);
    switch (ctx.blendOp) {
        case D3DBLENDOP_MIN: return std::min(sc, dc);
        case D3DBLENDOP_MAX: return std::max(sc, dc);
        default: break;
    }
    const uint32_t x = Mul255(sc, Factor(ctx.srcBlend, s, d, shift));
    const uint32_t y = Mul255(dc, Factor(ctx.destBlend, s, d, shift));
    switch (ctx.blendOp) {
        case D3DBLENDOP_SUBTRACT: return x > y ? x - y : 0;
        case D3DBLENDOP_REVSUBTRACT: return y > x ? y - x : 0;
        default: return std::min(255u, x + y);
    }
}

bool Compare(DWORD func, float a, float b) {
    switch (func) {
        case D3DCMP_NEVER: return false;
        case D3DCMP_LESS: return a < b;
        case D3DCMP_EQUAL: return a == b;
        case D3DCMP_LESSEQUAL: return a <= b;
        case D3DCMP_GREATER: return a > b;
        case D3DCMP_NOTEQUAL: return a != b;
        case D3DCMP_GREATEREQUAL: return a >= b;
        default: return true;
    }
}

// The colour written over destination `dst`: blended and masked.
uint32_t Combine(const RenderContext& ctx, uint32_t src, uint32_t dst) {
    uint32_t out = src;
    if (ctx.alphaBlend) {
        out = 0;
        for (int shift = 0; shift < 32; shift += 8) out |= BlendChannel(ctx, src, dst, shift) << shift;
    }
    if (ctx.colorWriteMask != 0xF) {
        // Mask bits: 1 red, 2 green, 4 blue, 8 alpha.
        static constexpr int kShift[4] = {16, 8, 0, 24};
        for (int i = 0; i < 4; ++i) {
            if (ctx.colorWriteMask & (1u << i)) continue;
            const uint32_t m = 0xFFu << kShift[i];
            out = (out & ~m) | (dst & m);
        }
    }
    return out;
}

void WriteTarget(const RenderContext& ctx, uint8_t* p, uint32_t src) {
    const bool needDest = ctx.alphaBlend || ctx.colorWriteMask != 0xF;
    const uint32_t out = Combine(ctx, src, needDest ? ctx.target->codec->read(p) : 0);
    ctx.target->codec->narrow(&out, p, 1);
}

// Writes `n` pixels from `p` on (no depth, no alpha test): the row is
// expanded, combined and narrowed as one.
void WriteBlock(const RenderContext& ctx, uint8_t* p, const uint32_t* colors, int n) {
    const RowCodec& codec = *ctx.target->codec;
    if (!ctx.alphaBlend && ctx.colorWriteMask == 0xF) {
        codec.narrow(colors, p, n);
        return;
    }
    uint32_t out[kShadeBlock];
    codec.expand(p, out, n);
    for (int i = 0; i < n; ++i) out[i] = Combine(ctx, colors[i], out[i]);
    codec.narrow(out, p, n);
}

// ---- Triangle setup ----------------------------------------------------------

constexpr float kCoordLimit = 8388608.0f;  // 2^23 pixels

int64_t Snap(float v) {
    const float c = std::clamp(v, -kCoordLimit, kCoordLimit);
    return static_cast<int64_t>(std::floor(static_cast<double>(c) * 16.0 + 0.5));
}

// value(px, py) = a * px + (b * py + c), evaluated in float.
struct Plane {
    float a = 0, b = 0, c = 0;
    float Row(int py) const { return b * static_cast<float>(py) + c; }
    float At(int px, float row) const { return a * static_cast<float>(px) + row; }
};

struct Geometry {
    double x[3], y[3];
    double det;
};

Plane MakePlane(const Geometry& g, double a0, double a1, double a2) {
    const double dx = ((a1 - a0) * (g.y[2] - g.y[0]) - (a2 - a0) * (g.y[1] - g.y[0])) / g.det;
    const double dy = ((a2 - a0) * (g.x[1] - g.x[0]) - (a1 - a0) * (g.x[2] - g.x[0])) / g.det;
    // Zeros are kept positive (+ 0.0f turns -0 into +0, leaving every other
    // value as it is), so that the two halves of a quad, solved from their
    // own vertices, have the same plane bit for bit and are drawn as one.
    Plane p;
    p.a = static_cast<float>(dx) + 0.0f;
    p.b = static_cast<float>(dy) + 0.0f;
    p.c = static_cast<float>(a0 - dx * g.x[0] - dy * g.y[0]) + 0.0f;
    return p;
}

// One edge: a pixel centre (px, py) is inside when d * px <= k(py).
struct Edge {
    int64_t ax, ay, bx, by;
    int64_t bias;  // 0 on top and left edges, 1 elsewhere
    int64_t D() const { return 16 * (by - ay); }
    int64_t K(int py) const { return (bx - ax) * (16 * static_cast<int64_t>(py) - ay) + (by - ay) * ax - bias; }
};

Edge MakeEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    const int64_t dy = by - ay, dx = bx - ax;
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    return Edge{ax, ay, bx, by, topLeft ? 0 : 1};
}

struct Triangle {
    const RasterVertex* v[3];
    // The vertex whose colour flat shading takes: the primitive's first
    // vertex of the triangle, whatever order keeps the winding.
    const RasterVertex* lead;
    int64_t X[3], Y[3];
};

struct Setup {
    Edge edges[3];
    Plane q, z;
    Plane color[4];  // a, r, g, b
    bool flat = false;
    uint32_t flatColor = 0;
    Plane u[kMaxTexCoordSets], v[kMaxTexCoordSets];
    StageState stages[kD3DTextureStages];
    int sets = 0;
};

// Magnification when a texel covers at least a pixel over the triangle.
DWORD ChooseFilter(const StageState& s, const Triangle& t, int64_t area, int set, int sets) {
    if (s.magFilter == s.minFilter || s.texture == nullptr || set >= sets) return s.magFilter;
    double tex = 0;
    const double w = s.texture->width, h = s.texture->height;
    const auto* a = t.v[0]->tex[set];
    const auto* b = t.v[1]->tex[set];
    const auto* c = t.v[2]->tex[set];
    tex = std::fabs(((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) * w * h);
    const double pixels = static_cast<double>(area) / 256.0;
    return tex <= pixels ? s.magFilter : s.minFilter;
}

// The snapped positions of a triangle, where its planes are solved.
Geometry SnappedGeometry(const Triangle& t, int64_t area) {
    Geometry g;
    for (int i = 0; i < 3; ++i) {
        g.x[i] = static_cast<double>(t.X[i]) / 16.0;
        g.y[i] = static_cast<double>(t.Y[i]) / 16.0;
    }
    g.det = static_cast<double>(area) / 256.0;
    return g;
}

// Where a triangle's planes are solved: at the snapped positions, except
// that a vertex clipping made keeps its own (clamped as for snapping), whose
// attributes it carries; snapping moves a vertex by up to 1/32 pixel.  Not
// when that leaves the triangle turned over or under half the snapped area
// (points on a line that snapping opened into a sliver).
Geometry PlaneGeometry(const Triangle& t, int64_t area) {
    const Geometry snapped = SnappedGeometry(t, area);
    if (!t.v[0]->clipped && !t.v[1]->clipped && !t.v[2]->clipped) return snapped;
    Geometry g = snapped;
    for (int i = 0; i < 3; ++i) {
        if (!t.v[i]->clipped) continue;
        g.x[i] = std::clamp(t.v[i]->x, -kCoordLimit, kCoordLimit);
        g.y[i] = std::clamp(t.v[i]->y, -kCoordLimit, kCoordLimit);
    }
    g.det = (g.x[1] - g.x[0]) * (g.y[2] - g.y[0]) - (g.x[2] - g.x[0]) * (g.y[1] - g.y[0]);
    return g.det >= snapped.det * 0.5 ? g : snapped;
}

void Prepare(const RenderContext& ctx, const Triangle& t, int64_t area, Setup& s) {
    const Geometry g = PlaneGeometry(t, area);
    for (int i = 0; i < 3; ++i) s.edges[i] = MakeEdge(t.X[i], t.Y[i], t.X[(i + 1) % 3], t.Y[(i + 1) % 3]);
    const double w0 = t.v[0]->rhw, w1 = t.v[1]->rhw, w2 = t.v[2]->rhw;
    s.q = MakePlane(g, w0, w1, w2);
    s.z = MakePlane(g, t.v[0]->z, t.v[1]->z, t.v[2]->z);
    s.flat = ctx.shadeMode == D3DSHADE_FLAT;
    static constexpr int kShift[4] = {24, 16, 8, 0};
    for (int c = 0; c < 4 && !s.flat; ++c) {
        s.color[c] = MakePlane(g, Channel(t.v[0]->diffuse, kShift[c]), Channel(t.v[1]->diffuse, kShift[c]),
                               Channel(t.v[2]->diffuse, kShift[c]));
    }
    s.sets = ctx.texCoordSets;
    for (int i = 0; i < s.sets; ++i) {
        s.u[i] = MakePlane(g, t.v[0]->tex[i][0] * w0, t.v[1]->tex[i][0] * w1, t.v[2]->tex[i][0] * w2);
        s.v[i] = MakePlane(g, t.v[0]->tex[i][1] * w0, t.v[1]->tex[i][1] * w1, t.v[2]->tex[i][1] * w2);
    }
    for (unsigned i = 0; i < kD3DTextureStages; ++i) {
        s.stages[i] = ctx.stages[i];
        const int set = static_cast<int>(ctx.stages[i].texCoordIndex & 0xFFFF);
        s.stages[i].magFilter = ChooseFilter(ctx.stages[i], t, area, set, s.sets);
    }
}

// The covered pixels [x0, x1] of a triangle's rows: pixel px is inside an
// edge when d * px <= k(py), so x1 <= floor(k / d) where d > 0, x0 >=
// ceil(k / d) = -floor(k / |d|) where d < 0, and a horizontal edge (d = 0)
// takes the whole row or none (k < 0).  Stepped from row to row without
// dividing: each edge keeps floor(k / |d|) as a quotient and remainder, and
// k grows by the same 16 * (bx - ax) every row, whose own quotient and
// remainder are added (a horizontal edge keeps k itself).
class RowWalk {
public:
    void Start(const Setup& s, int64_t py) {
        row_ = py;
        for (int i = 0; i < 3; ++i) {
            const Edge& e = s.edges[i];
            Step& w = steps_[i];
            const int64_t d = e.D(), k = e.K(static_cast<int>(py)), dk = 16 * (e.bx - e.ax);
            w.side = d > 0 ? 1 : d < 0 ? -1 : 0;
            w.m = d > 0 ? d : -d;
            if (w.side == 0) {
                w = Step{0, k, 0, dk, 0, INT64_MAX};
                continue;
            }
            w.q = FloorDiv(k, w.m);
            w.r = k - w.q * w.m;
            w.dq = FloorDiv(dk, w.m);
            w.dr = dk - w.dq * w.m;
        }
    }
    // The span of row py (the next row after the last one asked for, else
    // worked out afresh).
    bool Span(const Setup& s, int64_t py, int64_t& x0, int64_t& x1) {
        if (py != row_ + 1) {
            Start(s, py);
        } else {
            row_ = py;
            for (Step& w : steps_) {
                w.q += w.dq;
                w.r += w.dr;
                if (w.r >= w.m) {
                    w.r -= w.m;
                    ++w.q;
                }
            }
        }
        for (const Step& w : steps_) {
            if (w.side > 0) {
                x1 = std::min(x1, w.q);
            } else if (w.side < 0) {
                x0 = std::max(x0, -w.q);
            } else if (w.q < 0) {
                return false;
            }
        }
        return x0 <= x1;
    }

private:
    struct Step {
        int side;       // 1: bounds x1, -1: bounds x0, 0: horizontal (q is k)
        int64_t q, r;   // k(row) = q * m + r, 0 <= r < m
        int64_t dq, dr;  // the same of k's step from row to row
        int64_t m;      // |d|
    };
    Step steps_[3];
    int64_t row_ = INT64_MIN;
};

// The row terms (b * py + c) of every plane, shared by a row's pixels.
struct RowTerms {
    float q, z, color[4];
    float u[kMaxTexCoordSets], v[kMaxTexCoordSets];
};

RowTerms RowsOf(const Setup& s, int py) {
    RowTerms r;
    r.q = s.q.Row(py);
    r.z = s.z.Row(py);
    for (int c = 0; c < 4; ++c) r.color[c] = s.color[c].Row(py);
    for (int i = 0; i < s.sets; ++i) {
        r.u[i] = s.u[i].Row(py);
        r.v[i] = s.v[i].Row(py);
    }
    return r;
}

// The pixel's interpolated diffuse colour and texture coordinates.
PixelInput InputAt(const Setup& s, const RowTerms& row, int px) {
    PixelInput in;
    if (s.flat) {
        in.diffuse = s.flatColor;
    } else {
        in.diffuse = Pack(ToByte(s.color[0].At(px, row.color[0])), ToByte(s.color[1].At(px, row.color[1])),
                          ToByte(s.color[2].At(px, row.color[2])), ToByte(s.color[3].At(px, row.color[3])));
    }
    if (s.sets > 0) {
        const float q = s.q.At(px, row.q);
        for (int i = 0; i < s.sets; ++i) {
            in.tex[i][0] = s.u[i].At(px, row.u[i]) / q;
            in.tex[i][1] = s.v[i].At(px, row.v[i]) / q;
        }
    }
    return in;
}

// Depth test, alpha test, blending and writing of a shaded pixel.
void FinishPixel(const RenderContext& ctx, const Setup& s, const RowTerms& row, int px, int py, uint32_t color) {
    float* depth = nullptr;
    float z = 0;
    if (ctx.depth != nullptr && (ctx.zTest || ctx.zWrite)) {
        z = s.z.At(px, row.z);
        depth = &ctx.depth->depth[static_cast<size_t>(py) * ctx.depth->width + static_cast<size_t>(px)];
        if (ctx.zTest && !Compare(ctx.zFunc, z, *depth)) return;
    }
    if (ctx.alphaTest && !Compare(ctx.alphaFunc, static_cast<float>(color >> 24), static_cast<float>(ctx.alphaRef & 0xFF))) {
        return;
    }
    WriteTarget(ctx, ctx.target->Row(static_cast<UINT>(py)) + static_cast<size_t>(px) * ctx.target->info->bytes, color);
    if (depth != nullptr && ctx.zWrite) *depth = z;
}

void ShadePixel(const RenderContext& ctx, const Setup& s, const RenderContext& local, const RowTerms& row, int px,
                int py) {
    const IPixelCombiner& combiner = ctx.combiner != nullptr ? *ctx.combiner : StageCascade();
    FinishPixel(ctx, s, row, px, py, combiner.Shade(local, InputAt(s, row, px)));
}

// ---- Specialised spans --------------------------------------------------------

bool Constant(const Plane& p) { return p.a == 0.0f && p.b == 0.0f; }

bool Is(DWORD arg, DWORD a, DWORD b) { return arg == a || arg == b; }

enum class StageColor { Texture, Modulate, Diffuse, Other };

// What stage 0 makes of the colour: the texture, texture x diffuse, or the diffuse colour.
StageColor ColorMode(const StageState& st) {
    const bool tex1 = st.colorArg1 == D3DTA_TEXTURE, tex2 = st.colorArg2 == D3DTA_TEXTURE;
    const bool dif1 = Is(st.colorArg1, D3DTA_DIFFUSE, D3DTA_CURRENT), dif2 = Is(st.colorArg2, D3DTA_DIFFUSE, D3DTA_CURRENT);
    switch (st.colorOp) {
        case D3DTOP_MODULATE: return (tex1 && dif2) || (tex2 && dif1) ? StageColor::Modulate : StageColor::Other;
        case D3DTOP_SELECTARG1: return tex1 ? StageColor::Texture : dif1 ? StageColor::Diffuse : StageColor::Other;
        case D3DTOP_SELECTARG2: return tex2 ? StageColor::Texture : dif2 ? StageColor::Diffuse : StageColor::Other;
        default: return StageColor::Other;
    }
}

// Stage 0's alpha: 0 texture, 1 texture x diffuse, 2 diffuse; -1 otherwise.
int AlphaMode(const StageState& st) {
    const DWORD a1 = st.alphaArg1, a2 = st.alphaArg2;
    switch (st.alphaOp) {
        case D3DTOP_DISABLE: return 2;
        case D3DTOP_MODULATE:
            return ((a1 == D3DTA_TEXTURE && Is(a2, D3DTA_DIFFUSE, D3DTA_CURRENT)) ||
                    (a2 == D3DTA_TEXTURE && Is(a1, D3DTA_DIFFUSE, D3DTA_CURRENT)))
                       ? 1
                       : -1;
        case D3DTOP_SELECTARG1:
        case D3DTOP_SELECTARG2: {
            const DWORD a = st.alphaOp == D3DTOP_SELECTARG1 ? a1 : a2;
            return a == D3DTA_TEXTURE ? 0 : Is(a, D3DTA_DIFFUSE, D3DTA_CURRENT) ? 2 : -1;
        }
        default: return -1;
    }
}

bool KernelFactor(DWORD f) { return f >= D3DBLEND_ZERO && f <= D3DBLEND_INVDESTCOLOR; }

int BlendMode(const RenderContext& ctx) {
    if (!ctx.alphaBlend) return 0;
    if (ctx.blendOp != D3DBLENDOP_ADD) return -1;
    // min(255, mul(s, 255) + mul(d, 0)) is s in every channel: no blend.
    if (ctx.srcBlend == D3DBLEND_ONE && ctx.destBlend == D3DBLEND_ZERO) return 0;
    if (ctx.srcBlend == D3DBLEND_SRCALPHA && ctx.destBlend == D3DBLEND_INVSRCALPHA) return 1;
    if (ctx.srcBlend == D3DBLEND_ONE && ctx.destBlend == D3DBLEND_ONE) return 2;
    if (ctx.srcBlend == D3DBLEND_SRCALPHA && ctx.destBlend == D3DBLEND_ONE) return 3;
    return KernelFactor(ctx.srcBlend) && KernelFactor(ctx.destBlend) ? 4 : -1;
}


bool AddressFits(DWORD mode, UINT size) {
    return mode == D3DTADDRESS_CLAMP || (mode == D3DTADDRESS_WRAP && std::has_single_bit(size));
}

// Whether a span kernel can test, blend and write the pixels for the
// target states, and the job's fields for them.
bool WriteEligible(const RenderContext& ctx, SpanJob& j) {
    const D3DFORMAT target = ctx.target->format;
    if (ctx.colorWriteMask != 0xF) return false;
    if (ctx.depth != nullptr && (ctx.zTest || ctx.zWrite)) return false;
    if (!IsColorFormat(target)) return false;
    // A failing pixel keeps its bytes, which a narrowed row would not for
    // unused bits: the alpha test runs on 32-bit targets only.
    const bool wide = target == D3DFMT_A8R8G8B8 || target == D3DFMT_X8R8G8B8;
    if (ctx.alphaTest && !wide) return false;
    j.alphaTest = ctx.alphaTest;
    j.alphaFunc = ctx.alphaFunc;
    j.alphaRef = ctx.alphaRef;
    j.blend = BlendMode(ctx);
    j.srcBlend = ctx.srcBlend;
    j.destBlend = ctx.destBlend;
    j.targetAlpha = HasAlpha(target);
    return j.blend >= 0;
}

// Whether the triangle's pixels can be drawn by a span kernel, and its job.
bool SpanEligible(const RenderContext& ctx, const Setup& s, SpanJob& j) {
    if (ctx.combiner != nullptr || !WriteEligible(ctx, j)) return false;
    const StageState& st = s.stages[0];
    const StageColor color = ColorMode(st);
    if (s.stages[1].colorOp != D3DTOP_DISABLE || color == StageColor::Other) return false;
    j.alphaMode = AlphaMode(st);
    if (j.alphaMode < 0) return false;
    // The diffuse colour alone is white texels times diffuse, when the alpha
    // does not read the texture either.
    const bool diffuseOnly = color == StageColor::Diffuse;
    if (diffuseOnly && j.alphaMode != 2) return false;
    j.modulateColor = color != StageColor::Texture;
    j.gouraud = false;
    if (s.flat) {
        j.diffuse = s.flatColor;
    } else if (std::all_of(std::begin(s.color), std::end(s.color), Constant)) {
        j.diffuse = Pack(ToByte(s.color[0].c), ToByte(s.color[1].c), ToByte(s.color[2].c), ToByte(s.color[3].c));
    } else {
        j.gouraud = true;
        for (int c = 0; c < 4; ++c) j.colorA[c] = s.color[c].a;
    }
    j.texture = nullptr;
    if (st.texture == nullptr || diffuseOnly) return true;
    const Image& img = *st.texture;
    const int set = static_cast<int>(st.texCoordIndex & 0xFFFF);
    if (set >= s.sets) return false;
    if (!AddressFits(st.addressU, img.width) || !AddressFits(st.addressV, img.height)) return false;
    j.texture = img.bits.data();
    j.pitch = img.pitch;
    j.width = static_cast<int>(img.width);
    j.height = static_cast<int>(img.height);
    j.wrapU = st.addressU == D3DTADDRESS_WRAP;
    j.wrapV = st.addressV == D3DTADDRESS_WRAP;
    j.linear = st.magFilter == D3DTEXF_LINEAR || st.magFilter == D3DTEXF_ANISOTROPIC;
    j.direct = img.format == D3DFMT_A8R8G8B8 || img.format == D3DFMT_X8R8G8B8;
    j.textureFormat = img.info;
    j.textureCodec = CodecFor(img.format);
    j.textureAlpha = img.format == D3DFMT_A8R8G8B8;
    j.ua = s.u[set].a;
    j.va = s.v[set].a;
    j.qa = s.q.a;
    j.ub = s.u[set].b;
    j.vb = s.v[set].b;
    return true;
}

// Runs `draw(part, done)` over the pixels of `job` in row `py` of the
// target (`done` of them before `part`).  32-bit targets are drawn in place;
// others through a row of expanded pixels, narrowed back afterwards (the
// expansion and narrowing of the model, so the bits are the same).
template <class Draw>
void DrawSpan(SpanJob& job, Image& target, UINT py, const Draw& draw) {
    uint8_t* row = target.Row(py);
    const FormatInfo& f = *target.info;
    if (target.format == D3DFMT_A8R8G8B8 || target.format == D3DFMT_X8R8G8B8) {
        job.dst = reinterpret_cast<uint32_t*>(row) + job.x0;
        draw(job, 0);
        return;
    }
    const RowCodec& codec = *CodecFor(target.format);
    uint32_t expanded[256];
    const SpanJob whole = job;
    for (int done = 0; done < whole.count; done += 256) {
        SpanJob part = whole;
        part.x0 = whole.x0 + done;
        part.count = std::min(256, whole.count - done);
        uint8_t* first = row + static_cast<size_t>(part.x0) * f.bytes;
        if (part.blend != 0) codec.expand(first, expanded, part.count);
        part.dst = expanded;
        draw(part, done);
        codec.narrow(expanded, first, part.count);
    }
}

// Blocks of the one colour kept for a uniform triangle's rows.
constexpr int kColorBlocks = 4;

// What the blocks of a pixel program's rows need, fixed over a triangle:
// the coordinate sets and whether the diffuse colour it reads, and the
// kernel step writing its colours when one can.
struct BlockPlan {
    uint32_t setsU = 0, setsV = 0;  // sets whose u, v are interpolated
    bool diffuse = true;
    // A program reading neither coordinates nor the diffuse colour gives
    // every pixel the same colour: shaded once, for the whole triangle.
    bool uniform = false;
    alignas(64) uint32_t colors[kColorBlocks * kShadeBlock];  // that colour
    bool wide = false;  // interpolated sixteen lanes at a time (AVX-512)
    ColorSpan write = nullptr;
    SpanJob job{};
};

BlockPlan PlanBlocks(const RenderContext& ctx, const IPixelCombiner& combiner, const Setup& s, SpanKernel kernel,
                     ColorSpan write) {
    BlockPlan p;
    const uint32_t read = combiner.ReadsCoordinates(), lanes = read & ~combiner.ReadsPlanesOnly();
    for (int t = 0; t < kMaxTexCoordSets; ++t) {
        const int set = static_cast<int>(s.stages[t].texCoordIndex & 0xFFFF);
        if (set >= s.sets) continue;
        if (read == IPixelCombiner::kEveryCoordinate || (lanes & (1u << t)) != 0) p.setsU |= 1u << set;
        if (read == IPixelCombiner::kEveryCoordinate || (lanes & (0x100u << t)) != 0) p.setsV |= 1u << set;
    }
    if (read == IPixelCombiner::kEveryCoordinate) p.setsU = p.setsV = (1u << s.sets) - 1;
    p.diffuse = combiner.ReadsDiffuse();
    p.wide = kernel == DrawSpanAvx512;
    if (read == 0 && !p.diffuse) {
        const auto one = std::make_unique<PixelBlock>();
        one->count = 1;
        alignas(64) uint32_t colors[kShadeBlock];
        combiner.ShadeBlock(ctx, *one, colors);
        p.uniform = true;
        std::fill(std::begin(p.colors), std::end(p.colors), colors[0]);
    }
    if (write == nullptr || !WriteEligible(ctx, p.job)) return p;
    // The colour step reads the colours as they are: untextured stage
    // results of a white diffuse colour.
    p.job.texture = nullptr;
    p.job.diffuse = 0xFFFFFFFFu;
    p.job.gouraud = false;
    p.job.modulateColor = false;
    p.job.alphaMode = 0;
    p.job.direct = false;  // set by a row whose colours lie in a texture row
    p.write = write;
    return p;
}

// Each draw's number, for the paired texels below.
uint64_t NextDraw() {
    static std::atomic<uint64_t> draws{0};
    return ++draws;
}

// The paired copy of a 32-bit image's texels (Image::Paired): one 128-bit
// read at qword y * width + x gives T(x, y), T(x, y + 1), T(x + 1, y),
// T(x + 1, y + 1).  Built when a second draw asks for it with the pixels
// unchanged since the first (an image rewritten before each draw never pays
// for the copy); null until then, and for tiny or huge images.
const uint32_t* PairedTexels(const Image& img, uint64_t draw) {
    const size_t w = img.width, h = img.height;
    if (w < 2 || h < 2 || w * h > (size_t{1} << 22) || img.pitch != static_cast<INT>(w * 4)) return nullptr;
    Image::Paired& p = img.paired;
    const uint64_t version = img.version.load();
    if (p.builtAt == version) return p.texels.get();
    if (p.wantedAt != version) {
        p.wantedAt = version;
        p.wantedBy = draw;
    }
    if (p.wantedBy == draw) return nullptr;
    const size_t size = (h - 1) * w * 2;
    if (p.size != size) {
        p.texels.reset();  // the old copy goes before the new one is allocated
        p.texels = std::make_unique_for_overwrite<uint32_t[]>(size);
        p.size = size;
    }
    for (size_t y = 0; y + 1 < h; ++y) {
        const auto* top = reinterpret_cast<const uint32_t*>(img.Row(static_cast<UINT>(y)));
        const auto* bottom = reinterpret_cast<const uint32_t*>(img.Row(static_cast<UINT>(y + 1)));
        uint32_t* out = &p.texels[y * w * 2];
        for (size_t x = 0; x < w; ++x) {
            out[2 * x] = top[x];
            out[2 * x + 1] = bottom[x];
        }
    }
    p.builtAt = version;
    return p.texels.get();
}

// A triangle snapped, culled and set up, with the rows and columns it may
// cover inside the clip rectangle and, when a span kernel draws it, its job.
struct Raster {
    Setup s;
    RenderContext local;  // the context with the triangle's filter choices
    int64_t yStart, yEnd, xLeft, xRight;
    RowWalk walk;
    SpanKernel kernel;
    SpanJob job;
    bool fast;
    // Shaded a block of pixels at a time (the kernels on): a pixel program's
    // triangle, or the stage cascade's where no span kernel can draw it.
    bool program;
    const IPixelCombiner* combiner;  // whose blocks those are
    BlockPlan plan;
};

// The inner loops that draw: span kernels and their colour steps (null:
// the general path).
struct Kernels {
    SpanKernel span;
    ColorSpan colors;
};

// False when the triangle draws nothing (a NaN position, no area, culled).
bool SetUp(const RenderContext& ctx, Triangle t, const Kernels& kernels, uint64_t draw, Raster& r) {
    for (int i = 0; i < 3; ++i) {
        const RasterVertex& v = *t.v[i];
        if (std::isnan(v.x) || std::isnan(v.y)) return false;
        t.X[i] = Snap(v.x);
        t.Y[i] = Snap(v.y);
    }
    int64_t area = (t.X[1] - t.X[0]) * (t.Y[2] - t.Y[0]) - (t.X[2] - t.X[0]) * (t.Y[1] - t.Y[0]);
    if (area == 0) return false;
    // Positive area is clockwise on the screen (y grows downwards).
    if ((ctx.cullMode == D3DCULL_CW && area > 0) || (ctx.cullMode == D3DCULL_CCW && area < 0)) return false;
    const uint32_t flatColor = t.lead->diffuse;
    if (area < 0) {
        std::swap(t.v[1], t.v[2]);
        std::swap(t.X[1], t.X[2]);
        std::swap(t.Y[1], t.Y[2]);
        area = -area;
    }
    r.s = Setup{};
    r.walk = RowWalk{};
    Prepare(ctx, t, area, r.s);
    r.s.flatColor = flatColor;
    r.local = ctx;
    for (unsigned i = 0; i < kD3DTextureStages; ++i) r.local.stages[i] = r.s.stages[i];
    const int64_t minY = std::min({t.Y[0], t.Y[1], t.Y[2]}), maxY = std::max({t.Y[0], t.Y[1], t.Y[2]});
    const int64_t minX = std::min({t.X[0], t.X[1], t.X[2]}), maxX = std::max({t.X[0], t.X[1], t.X[2]});
    r.yStart = std::max<int64_t>(ctx.clip.top, CeilDiv(minY, 16));
    r.yEnd = std::min<int64_t>(ctx.clip.bottom - 1, FloorDiv(maxY, 16));
    r.xLeft = std::max<int64_t>(ctx.clip.left, CeilDiv(minX, 16));
    r.xRight = std::min<int64_t>(ctx.clip.right - 1, FloorDiv(maxX, 16));
    r.kernel = kernels.span;
    r.job = SpanJob{};
    r.fast = kernels.span != nullptr && SpanEligible(r.local, r.s, r.job);
    r.program = kernels.span != nullptr && !r.fast;
    r.combiner = ctx.combiner != nullptr ? ctx.combiner : &StageCascade();
    if (r.program || ctx.combiner != nullptr) r.plan = PlanBlocks(r.local, *r.combiner, r.s, kernels.span, kernels.colors);
    // The AVX2 and AVX-512 kernels read bilinear footprints from the paired copy of
    // the texels (not when the texture is the target: the copy would miss
    // this draw's own writes), except where rows of texels run one to one
    // along the spans (read straight from the texture: no copy is made).
    const SpanJob& j = r.job;
    const bool straight = j.va == 0.0f && j.qa == 0.0f && j.ua * static_cast<float>(j.width) == 1.0f;
    const bool paired = kernels.span == DrawSpanAvx512 || kernels.span == DrawSpanAvx2;
    if (r.fast && paired && j.linear && j.direct && !straight && r.s.stages[0].texture != ctx.target) {
        r.job.pairs = PairedTexels(*r.s.stages[0].texture, draw);
    }
    return true;
}

// The pixels [x0, x1] the triangle covers in row py; false when none.
bool Covered(Raster& r, int64_t py, int64_t& x0, int64_t& x1) {
    if (py < r.yStart || py > r.yEnd) return false;
    x0 = r.xLeft;
    x1 = r.xRight;
    return r.walk.Span(r.s, py, x0, x1);
}

// The planes a row's blocks evaluate, `a * px + row` each: the coordinate
// lanes the plan reads (divided by q unless q is exactly 1 everywhere) and
// the diffuse colour's channels (alpha, red, green, blue).
struct RowPlanes {
    int count = 0;
    float a[2 * kMaxTexCoordSets], row[2 * kMaxTexCoordSets];
    float* out[2 * kMaxTexCoordSets];
    bool unitQ = true;
    float qa = 0, qrow = 1;
    bool diffuse = false, gouraud = false;
    uint32_t flatColor = 0;
    float colorA[4], colorRow[4];
};

RowPlanes PlanesOf(const Setup& s, const RowTerms& row, const BlockPlan& plan, PixelBlock& b) {
    RowPlanes p;
    b.planar = true;
    for (int set = 0; set < s.sets; ++set) {
        b.ua[set] = s.u[set].a;
        b.urow[set] = row.u[set];
        b.va[set] = s.v[set].a;
        b.vrow[set] = row.v[set];
    }
    b.unitQ = s.q.a == 0.0f && row.q == 1.0f;
    b.qa = s.q.a;
    b.qrow = row.q;
    const auto add = [&](const Plane& plane, float term, float* out) {
        p.a[p.count] = plane.a;
        p.row[p.count] = term;
        p.out[p.count++] = out;
    };
    for (int set = 0; set < s.sets; ++set) {
        if ((plan.setsU & (1u << set)) != 0) add(s.u[set], row.u[set], b.u[set]);
        if ((plan.setsV & (1u << set)) != 0) add(s.v[set], row.v[set], b.v[set]);
    }
    // rhw constant at 1 (pre-transformed or w = 1 vertices): every q is 1,
    // and dividing by exactly 1 changes nothing.
    p.unitQ = s.q.a == 0.0f && row.q == 1.0f;
    p.qa = s.q.a;
    p.qrow = row.q;
    p.diffuse = plan.diffuse;
    p.flatColor = s.flatColor;
    if (s.flat) return p;
    for (int c = 0; c < 4; ++c) {
        p.colorA[c] = s.color[c].a;
        p.colorRow[c] = row.color[c];
    }
    // Planes not varying along x: a * px is +-0, and a * px + row rounds
    // as row does (+-0 to 0 alike).
    p.gouraud = !std::all_of(std::begin(p.colorA), std::end(p.colorA), [](float a) { return a == 0.0f; });
    if (!p.gouraud) p.flatColor = Pack(ToByte(p.colorRow[0]), ToByte(p.colorRow[1]), ToByte(p.colorRow[2]), ToByte(p.colorRow[3]));
    return p;
}

// The inputs of pixels first .. first + n - 1 of a row as a block: the same
// plane evaluations as InputAt, lane by lane; lanes from n on 0.  Compiled
// into each form below, for the instructions of its processor.
[[gnu::always_inline]] inline void FillLanes(const RowPlanes& p, int first, int n, uint32_t* diffuse) {
    alignas(64) float px[kShadeBlock], q[kShadeBlock];
    for (int i = 0; i < kShadeBlock; ++i) px[i] = static_cast<float>(first + i);
    if (!p.unitQ) {
        for (int i = 0; i < kShadeBlock; ++i) q[i] = p.qa * px[i] + p.qrow;
    }
    for (int k = 0; k < p.count; ++k) {
        float* __restrict out = p.out[k];
        const float a = p.a[k], r = p.row[k];
        if (p.unitQ) {
            for (int i = 0; i < kShadeBlock; ++i) out[i] = a * px[i] + r;
        } else {
            for (int i = 0; i < kShadeBlock; ++i) out[i] = (a * px[i] + r) / q[i];
        }
        if (n < kShadeBlock) std::fill(out + n, out + kShadeBlock, 0.0f);
    }
    if (!p.diffuse) return;
    if (!p.gouraud) {
        std::fill_n(diffuse, kShadeBlock, p.flatColor);
    } else {
        std::fill_n(diffuse, kShadeBlock, 0u);
        for (int c = 0; c < 4; ++c) {
            const float a = p.colorA[c], r = p.colorRow[c];
            for (int i = 0; i < kShadeBlock; ++i) diffuse[i] = diffuse[i] << 8 | ToByte(a * px[i] + r);
        }
    }
    if (n < kShadeBlock) std::fill(diffuse + n, diffuse + kShadeBlock, 0u);
}

void FillBlockBaseline(const RowPlanes& p, int first, int n, uint32_t* diffuse) { FillLanes(p, first, n, diffuse); }

__attribute__((target("avx2"))) void FillBlockAvx2(const RowPlanes& p, int first, int n, uint32_t* diffuse) {
    FillLanes(p, first, n, diffuse);
}

// The form the processor has, chosen at the first call.  (Not by a resolver
// the loader runs, as for target_clones: that runs before the thread
// sanitizer's runtime is set up, which a build with it does not survive.)
void FillBlock(const RowPlanes& p, int first, int n, uint32_t* diffuse) {
    static const auto fill = os::ChosenSimdLevel() >= os::SimdLevel::AVX2 ? FillBlockAvx2 : FillBlockBaseline;
    fill(p, first, n, diffuse);
}

// FillLanes sixteen lanes at a time; lanes from n on are masked to 0.
// (GCC 12's AVX-512 intrinsics start from a deliberately undefined register,
// which its uninitialised-use warnings report once they are inlined.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
GLOAM_IGNORE_GCC_WARNING("-Wmaybe-uninitialized")
__attribute__((target("avx512f"))) void FillBlockAvx512(const RowPlanes& p, int first, int n, uint32_t* diffuse) {
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512 zero = _mm512_setzero_ps(), full = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
    for (int k = 0; k < kShadeBlock; k += 16) {
        const __m512 px = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(first + k), iota));
        const int left = n - k;
        const auto keep = static_cast<__mmask16>(left >= 16 ? 0xFFFF : left <= 0 ? 0 : (1u << left) - 1);
        const __m512 q = _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(p.qa), px), _mm512_set1_ps(p.qrow));
        for (int j = 0; j < p.count; ++j) {
            const __m512 value = _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(p.a[j]), px), _mm512_set1_ps(p.row[j]));
            _mm512_store_ps(p.out[j] + k, p.unitQ ? _mm512_maskz_mov_ps(keep, value) : _mm512_maskz_div_ps(keep, value, q));
        }
        if (!p.diffuse) continue;
        __m512i color = _mm512_set1_epi32(static_cast<int>(p.flatColor));
        if (p.gouraud) {
            color = _mm512_setzero_si512();
            for (int c = 0; c < 4; ++c) {
                const __m512 v = _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(p.colorA[c]), px), _mm512_set1_ps(p.colorRow[c]));
                // max keeps 0 for NaN (its second operand), as ToByte.
                const __m512 held = _mm512_min_ps(_mm512_max_ps(v, zero), full);
                color = _mm512_or_si512(_mm512_slli_epi32(color, 8), _mm512_cvttps_epi32(_mm512_add_ps(held, half)));
            }
        }
        _mm512_store_si512(diffuse + k, _mm512_maskz_mov_epi32(keep, color));
    }
}
#pragma GCC diagnostic pop

}  // namespace

void FillCoordinates(const PixelBlock& block, int set, float* u, float* v) {
    RowPlanes p;
    p.count = 2;
    p.a[0] = block.ua[set];
    p.row[0] = block.urow[set];
    p.out[0] = u;
    p.a[1] = block.va[set];
    p.row[1] = block.vrow[set];
    p.out[1] = v;
    p.unitQ = block.unitQ;
    p.qa = block.qa;
    p.qrow = block.qrow;
    static const bool wide = os::ChosenSimdLevel() >= os::SimdLevel::AVX512;
    if (wide) {
        FillBlockAvx512(p, block.x, block.count, nullptr);
    } else {
        FillBlock(p, block.x, block.count, nullptr);
    }
}

namespace {

// A row of a pixel program's pixels, shaded a block at a time, or up to
// kShadeRun pixels at once where the program reads no diffuse colour and can
// (ShadeRun, from the planes).  The kernel step writes the colours of a run
// of up to kShadeRun pixels at once, shaded either way.
void ShadeRow(const RenderContext& ctx, const Raster& r, const RowTerms& row, int64_t x0, int64_t x1, int py) {
    const Setup& s = r.s;
    const BlockPlan& plan = r.plan;
    const bool plain = !ctx.alphaTest && (ctx.depth == nullptr || (!ctx.zTest && !ctx.zWrite));
    PixelBlock block;
    const RowPlanes planes = PlanesOf(s, row, plan, block);
    const bool fill = planes.count > 0 || planes.diffuse;
    const bool runs = !plan.uniform && !planes.diffuse;
    alignas(64) uint32_t shaded[kShadeRun];
    SpanJob job = plan.job;
    for (int64_t first = x0; first <= x1;) {
        int n = static_cast<int>(std::min<int64_t>(kShadeRun, x1 - first + 1));
        block.x = static_cast<int>(first);
        block.count = n;
        const uint32_t* run = runs ? r.combiner->ShadeRun(r.local, block, shaded) : nullptr;
        // The one colour of a uniform triangle is kept for kColorBlocks blocks.
        if (plan.uniform) n = std::min(n, kColorBlocks * kShadeBlock);
        const uint32_t* colors = plan.uniform ? plan.colors : run != nullptr ? run : shaded;
        // Blocks to shade, or colours to write a block at a time.
        const bool blocks = (!plan.uniform && run == nullptr) || plan.write == nullptr;
        for (int done = 0; blocks && done < n; done += kShadeBlock) {
            const int m = std::min(kShadeBlock, n - done);
            const int at = static_cast<int>(first) + done;
            if (!plan.uniform && run == nullptr) {
                block.count = m;
                block.x = at;
                if (fill && plan.wide) {
                    FillBlockAvx512(planes, at, m, block.diffuse);
                } else if (fill) {
                    FillBlock(planes, at, m, block.diffuse);
                }
                r.combiner->ShadeBlock(r.local, block, shaded + done);
            }
            if (plan.write != nullptr) continue;
            if (plain) {
                WriteBlock(ctx, ctx.target->Row(static_cast<UINT>(py)) + static_cast<size_t>(at) * ctx.target->info->bytes,
                           colors + done, m);
                continue;
            }
            for (int i = 0; i < m; ++i) FinishPixel(ctx, s, row, at + i, py, colors[done + i]);
        }
        if (plan.write != nullptr) {
            job.x0 = static_cast<int>(first);
            job.count = n;
            job.direct = run != nullptr && run != shaded;
            DrawSpan(job, *ctx.target, static_cast<UINT>(py), [&](const SpanJob& part, int done) { plan.write(part, colors + done); });
        }
        first += n;
    }
}

// Rows a span kernel draws in place (on a 32-bit target), kept to be drawn
// a run at a time, in the order given; a run holds the rows of one job.
// Rectangles' rows are kept the same way, to be drawn together (up to
// kSpanRects of them); rows and rectangles are never kept at once.
class RowRun {
public:
    RowRun(SpanKernel kernel, const Image& target)
        : kernel_(target.format == D3DFMT_A8R8G8B8 || target.format == D3DFMT_X8R8G8B8 ? RowsKernelOf(kernel)
                                                                                       : nullptr),
          rects_(kernel_ != nullptr && target.pitch % 4 == 0 ? RectsKernelOf(kernel) : nullptr) {}
    bool Open() const { return kernel_ != nullptr; }
    // Whether rectangles' rows are drawn at once (AddRect).
    bool Rects() const { return rects_ != nullptr; }
    // A row of `job` to fill in.
    SpanRow& Add(const SpanJob& job) {
        if (n_ == kSpanRows || (n_ > 0 && &job != job_)) Flush();
        job_ = &job;
        return rows_[n_++];
    }
    // Draws the rows kept; before anything else is drawn.
    void Flush() {
        if (n_ > 0) kernel_(*job_, rows_, n_);
        n_ = 0;
    }
    // The rows of `rect` with `job` (copied), after the rows and rectangles
    // kept.
    void AddRect(const SpanJob& job, const SpanRect& rect) {
        Flush();
        if (m_ == kSpanRects) FlushRects();
        jobs_[m_] = job;
        boxes_[m_++] = rect;
    }
    // Draws the rectangles kept; before anything else is drawn.
    void FlushRects() {
        if (m_ > 0) rects_(jobs_, boxes_, m_);
        m_ = 0;
    }

private:
    RowsKernel kernel_;
    RectsKernel rects_;
    const SpanJob* job_ = nullptr;
    int n_ = 0, m_ = 0;
    SpanRow rows_[kSpanRows];  // filled by Add's callers (the colour terms for Gouraud jobs)
    SpanJob jobs_[kSpanRects];
    SpanRect boxes_[kSpanRects];
};

// The row fields of a span kernel's row py, pixels x0..x1 (not `dst`).
void FillRow(const Raster& r, int py, int64_t x0, int64_t x1, SpanRow& row) {
    const Setup& s = r.s;
    row.x0 = static_cast<int>(x0);
    row.count = static_cast<int>(x1 - x0 + 1);
    if (r.job.gouraud) {
        for (int c = 0; c < 4; ++c) row.rowColor[c] = s.color[c].Row(py);
    }
    if (r.job.texture != nullptr) {
        const int set = static_cast<int>(s.stages[0].texCoordIndex & 0xFFFF);
        row.rowU = s.u[set].Row(py);
        row.rowV = s.v[set].Row(py);
        row.rowQ = s.q.Row(py);
        return;
    }
    row.rowU = row.rowV = 0.0f;
    row.rowQ = 1.0f;
}

// Draws pixels x0..x1 of row py with the triangle's planes (a span kernel's
// row may be kept in `run`).
void DrawRow(const RenderContext& ctx, Raster& r, int64_t py64, int64_t x0, int64_t x1, RowRun& run) {
    run.FlushRects();
    const Setup& s = r.s;
    const int py = static_cast<int>(py64);
    if (r.fast) {
        SpanJob& job = r.job;
        if (run.Open()) {
            SpanRow& row = run.Add(job);
            FillRow(r, py, x0, x1, row);
            row.dst = reinterpret_cast<uint32_t*>(ctx.target->Row(static_cast<UINT>(py))) + row.x0;
            return;
        }
        SpanRow row{};
        FillRow(r, py, x0, x1, row);
        job.x0 = row.x0;
        job.count = row.count;
        job.rowU = row.rowU;
        job.rowV = row.rowV;
        job.rowQ = row.rowQ;
        std::copy_n(row.rowColor, 4, job.rowColor);
        DrawSpan(job, *ctx.target, static_cast<UINT>(py), [&](const SpanJob& part, int) { r.kernel(part); });
        return;
    }
    const RowTerms row = RowsOf(s, py);
    // With the kernels off, every pixel is shaded one by one.
    if (r.program) {
        ShadeRow(ctx, r, row, x0, x1, py);
        return;
    }
    for (int64_t px = x0; px <= x1; ++px) ShadePixel(ctx, s, r.local, row, static_cast<int>(px), py);
}

void DrawRaster(const RenderContext& ctx, Raster& r, RowRun& run) {
    for (int64_t py = r.yStart; py <= r.yEnd; ++py) {
        int64_t x0, x1;
        if (Covered(r, py, x0, x1)) DrawRow(ctx, r, py, x0, x1, run);
    }
    run.Flush();
}

bool SamePlane(const Plane& a, const Plane& b) { return std::memcmp(&a, &b, sizeof(Plane)) == 0; }

// Whether two triangles' pixels get their values from the same planes and
// states (the two halves of a quad, typically), drawn by a span kernel or by
// a pixel program with the kernels on, neither reading the target as a
// texture.
bool Mergeable(const RenderContext& ctx, const Raster& a, const Raster& b) {
    if (!(a.fast && b.fast) && !(a.program && b.program)) return false;
    // A pixel program may read any stage's texture, with depth.
    for (unsigned i = 0; i < (a.program ? kD3DTextureStages : 1); ++i) {
        if (a.s.stages[i].texture == ctx.target) return false;
    }
    if (a.program && !SamePlane(a.s.z, b.s.z)) return false;
    if (a.s.flat != b.s.flat || (a.s.flat && a.s.flatColor != b.s.flatColor) || !SamePlane(a.s.q, b.s.q)) return false;
    for (int c = 0; c < 4; ++c) {
        if (!a.s.flat && !SamePlane(a.s.color[c], b.s.color[c])) return false;
    }
    for (int i = 0; i < a.s.sets; ++i) {
        if (!SamePlane(a.s.u[i], b.s.u[i]) || !SamePlane(a.s.v[i], b.s.v[i])) return false;
    }
    for (unsigned i = 0; i < kD3DTextureStages; ++i) {
        if (a.s.stages[i].magFilter != b.s.stages[i].magFilter) return false;
    }
    return true;
}

// The vertical, horizontal and slanted edges of a triangle with one of each.
bool RightAngled(const Setup& s, const Edge*& vertical, const Edge*& horizontal, const Edge*& slanted) {
    vertical = horizontal = slanted = nullptr;
    for (const Edge& e : s.edges) {
        const Edge*& kind = e.ax == e.bx ? vertical : e.ay == e.by ? horizontal : slanted;
        if (kind != nullptr) return false;
        kind = &e;
    }
    return vertical != nullptr && horizontal != nullptr && slanted != nullptr;
}

// Whether a and b are the two halves of an axis-aligned rectangle cut along
// a diagonal (right angles at opposite corners, the diagonal their shared
// edge), with the rectangle's top and bottom (in 1/16 pixels).  In a row
// strictly between those, each triangle's horizontal edge passes every
// pixel, each one's vertical edge bounds the row on its side, and the
// diagonal's two sides split the integers between the triangles (the fill
// rule gives its pixels to exactly one): their pixels together are the same
// run in every such row.
bool SplitRectangle(const Raster& a, const Raster& b, int64_t& top, int64_t& bottom) {
    const Edge *va, *ha, *da, *vb, *hb, *db;
    if (!RightAngled(a.s, va, ha, da) || !RightAngled(b.s, vb, hb, db)) return false;
    if (da->ax != db->bx || da->ay != db->by || da->bx != db->ax || da->by != db->ay) return false;
    if (va->ax == vb->ax || ha->ay == hb->ay) return false;
    top = std::min(ha->ay, hb->ay);
    bottom = std::max(ha->ay, hb->ay);
    return true;
}

// The pixels row py of two mergeable triangles covers, as DrawMerged draws
// them: one span with a's job where the two meet (`one`), else each
// triangle's own.
struct MergedRow {
    bool inA, inB, one;
    int64_t a0 = 0, a1 = -1, b0 = 0, b1 = -1;  // set by Covered when it returns true
};

MergedRow RowOfBoth(Raster& a, Raster& b, int64_t py) {
    MergedRow m;
    m.inA = Covered(a, py, m.a0, m.a1);
    m.inB = Covered(b, py, m.b0, m.b1);
    m.one = m.inA && m.inB && (m.b0 == m.a1 + 1 || m.a0 == m.b1 + 1);
    return m;
}

// Rows py0 .. py1 of a span kernel's triangle, pixels x0 .. x1 of each, kept
// in `run` for the rectangle kernel.
void DrawInnerRows(const RenderContext& ctx, const Raster& r, int64_t py0, int64_t py1, int64_t x0, int64_t x1,
                   RowRun& run) {
    const Setup& s = r.s;
    SpanRect rect{};
    rect.x0 = static_cast<int>(x0);
    rect.count = static_cast<int>(x1 - x0 + 1);
    rect.y0 = static_cast<int>(py0);
    rect.rows = static_cast<int>(py1 - py0 + 1);
    rect.dst = reinterpret_cast<uint32_t*>(ctx.target->Row(static_cast<UINT>(py0))) + rect.x0;
    rect.stride = ctx.target->pitch / 4;
    const auto terms = [](const Plane& p, float* out) {
        out[0] = p.b;
        out[1] = p.c;
    };
    if (r.job.texture != nullptr) {
        const int set = static_cast<int>(s.stages[0].texCoordIndex & 0xFFFF);
        terms(s.u[set], rect.u);
        terms(s.v[set], rect.v);
        terms(s.q, rect.q);
    }
    for (int c = 0; c < 4 && r.job.gouraud; ++c) terms(s.color[c], rect.color[c]);
    run.AddRect(r.job, rect);
}

// Draws two mergeable triangles row by row: where a row's spans meet, as one
// span.  Each pixel still sees a's write before b's, and both kernels' jobs
// are the same, so the bits are those of drawing one triangle after the other.
// The two halves of a rectangle drawn in runs of rows (jobs equal byte for
// byte) or by a pixel program take their inner rows' run from the first of
// them without walking the edges again: the kernel's rows at once, the
// program's one by one.
void DrawMerged(const RenderContext& ctx, Raster& a, Raster& b, RowRun& run) {
    int64_t top = 0, bottom = 0;
    const bool rows = a.fast && run.Rects() && std::memcmp(&a.job, &b.job, sizeof(SpanJob)) == 0;
    const bool rectangle = (rows || a.program) && SplitRectangle(a, b, top, bottom);
    bool inner = false;  // the inner rows' run known
    int64_t x0 = 0, x1 = -1;
    // The inner rows from py on at once (kept in `run`); the last of them.
    const auto innerRows = [&](int64_t py) {
        const int64_t last = std::min(std::max(a.yEnd, b.yEnd), CeilDiv(bottom, 16) - 1);
        if (x0 <= x1) DrawInnerRows(ctx, a, py, last, x0, x1, run);
        return last;
    };
    for (int64_t py = std::min(a.yStart, b.yStart); py <= std::max(a.yEnd, b.yEnd); ++py) {
        const bool innerRow = rectangle && 16 * py > top && 16 * py < bottom;
        if (innerRow && inner && !rows) {
            if (x0 <= x1) DrawRow(ctx, a, py, x0, x1, run);
            continue;
        }
        const MergedRow m = RowOfBoth(a, b, py);
        if (innerRow && (m.one || !(m.inA && m.inB))) {
            inner = true;
            x0 = m.one ? std::min(m.a0, m.b0) : m.inA ? m.a0 : m.inB ? m.b0 : 0;
            x1 = m.one ? std::max(m.a1, m.b1) : m.inA ? m.a1 : m.inB ? m.b1 : -1;
            // The first inner row's run is every inner row's: all of them
            // at once, so that nothing is drawn between rectangles kept.
            if (rows) {
                py = innerRows(py);
                continue;
            }
        }
        if (m.one) {
            DrawRow(ctx, a, py, std::min(m.a0, m.b0), std::max(m.a1, m.b1), run);
            continue;
        }
        if (m.inA) DrawRow(ctx, a, py, m.a0, m.a1, run);
        if (m.inB) DrawRow(ctx, b, py, m.b0, m.b1, run);
    }
    run.Flush();
}

// Triangle i of a list, strip or fan; false for other primitive types.
bool TriangleAt(D3DPRIMITIVETYPE type, const RasterVertex* v, UINT i, Triangle& t) {
    switch (type) {
        case D3DPT_TRIANGLELIST:
            t.v[0] = &v[3 * i];
            t.v[1] = &v[3 * i + 1];
            t.v[2] = &v[3 * i + 2];
            break;
        case D3DPT_TRIANGLESTRIP:
            // Odd triangles swap their first two vertices to keep the
            // winding; their flat colour is still vertex i's.
            t.v[0] = &v[(i & 1) ? i + 1 : i];
            t.v[1] = &v[(i & 1) ? i : i + 1];
            t.v[2] = &v[i + 2];
            t.lead = &v[i];
            return true;
        case D3DPT_TRIANGLEFAN:
            t.v[0] = &v[i + 1];
            t.v[1] = &v[i + 2];
            t.v[2] = &v[0];
            break;
        default:
            return false;
    }
    t.lead = t.v[0];
    return true;
}

// The vertices `count` primitives of `type` take (0 for types not drawn here).
UINT VerticesOf(D3DPRIMITIVETYPE type, UINT count) {
    switch (type) {
        case D3DPT_TRIANGLELIST: return 3 * count;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return count == 0 ? 0 : count + 2;
        default: return 0;
    }
}

// The pixels a draw of the vertices may write: their bounds, a pixel wider
// on every side for snapping, inside `clip`.
RECT Reach(const RECT& clip, const RasterVertex* v, UINT vertices) {
    if (vertices == 0) return RECT{};
    float x0 = kCoordLimit, y0 = kCoordLimit, x1 = -kCoordLimit, y1 = -kCoordLimit;
    for (UINT i = 0; i < vertices; ++i) {
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) return clip;
        x0 = std::min(x0, v[i].x);
        y0 = std::min(y0, v[i].y);
        x1 = std::max(x1, v[i].x);
        y1 = std::max(y1, v[i].y);
    }
    const auto side = [](float f) { return static_cast<LONG>(std::clamp(f, -kCoordLimit, kCoordLimit)); };
    return Intersect(
        RECT{side(std::floor(x0)) - 1, side(std::floor(y0)) - 1, side(std::ceil(x1)) + 2, side(std::ceil(y1)) + 2},
        clip);
}

// Whether every pixel holding the bytes `fill` keeps them under the draw:
// it writes one colour everywhere (no texture read, the same diffuse colour
// at every vertex, fixed-function stages), no depth, and that colour
// combined over `fill` gives `fill` again (or fails the alpha test).
bool KeepsFill(const RenderContext& ctx, const RasterVertex* v, UINT vertices, uint32_t fill) {
    if (ctx.combiner != nullptr || ctx.target->codec == nullptr || (ctx.depth != nullptr && ctx.zWrite)) return false;
    for (unsigned i = 0; i < kD3DTextureStages && ctx.stages[i].colorOp != D3DTOP_DISABLE; ++i) {
        if (ctx.stages[i].texture != nullptr && UsesTexture(ctx.stages[i])) return false;
    }
    for (UINT i = 1; i < vertices; ++i) {
        if (v[i].diffuse != v[0].diffuse) return false;
    }
    PixelInput in{};
    in.diffuse = v[0].diffuse;
    const uint32_t color = StageCascade().Shade(ctx, in);
    if (ctx.alphaTest &&
        !Compare(ctx.alphaFunc, static_cast<float>(color >> 24), static_cast<float>(ctx.alphaRef & 0xFF))) {
        return true;
    }
    const size_t bytes = std::min<size_t>(ctx.target->info->bytes, 4);
    uint8_t before[4] = {}, after[4] = {};
    std::memcpy(before, &fill, bytes);
    const uint32_t out = Combine(ctx, color, ctx.target->codec->read(before));
    ctx.target->codec->narrow(&out, after, 1);
    return std::memcmp(before, after, bytes) == 0;
}

}  // namespace

void SetPixelShaderCompiler(IPixelShaderCompiler* compiler) { Registered<IPixelShaderCompiler>().store(compiler); }
IPixelShaderCompiler* PixelShaderCompiler() {
    IPixelShaderCompiler* c = Registered<IPixelShaderCompiler>().load();
    return c != nullptr ? c : &BuiltInPixelShaderCompiler();
}

void SetVertexShaderCompiler(IVertexShaderCompiler* compiler) { Registered<IVertexShaderCompiler>().store(compiler); }
IVertexShaderCompiler* VertexShaderCompiler() {
    IVertexShaderCompiler* c = Registered<IVertexShaderCompiler>().load();
    return c != nullptr ? c : &BuiltInVertexShaderCompiler();
}

void IPixelCombiner::ShadeBlock(const RenderContext& ctx, const PixelBlock& in, uint32_t* out) const {
    for (int i = 0; i < in.count; ++i) out[i] = Shade(ctx, PixelAt(in, i, ctx.texCoordSets));
}

PixelInput PixelAt(const PixelBlock& block, int i, int sets) {
    PixelInput in{};
    in.diffuse = block.diffuse[i];
    for (int set = 0; set < sets && set < kMaxTexCoordSets; ++set) {
        in.tex[set][0] = block.u[set][i];
        in.tex[set][1] = block.v[set][i];
    }
    return in;
}

const IPixelCombiner& StageCascade() {
    static const FixedStages stages;
    return stages;
}

void DrawTriangles(const RenderContext& given, D3DPRIMITIVETYPE type, const RasterVertex* v, UINT count) {
    if (given.target == nullptr || Empty(given.clip)) return;
    const UINT vertices = VerticesOf(type, count);
    RECT reach = Reach(given.clip, v, vertices);
    if (Empty(reach)) return;
    // A draw that leaves the target's known background as it is need only
    // reach the rest: with nothing else, it is not drawn at all.
    Image& target = *given.target;
    RenderContext narrowed;
    const RenderContext* chosen = &given;
    if (target.known.fillAt == target.version.load() && KeepsFill(given, v, vertices, target.known.fill)) {
        reach = target.known.unfilled.BoundsIn(reach);
        if (Empty(reach)) return;
        narrowed = given;
        narrowed.clip = reach;
        chosen = &narrowed;
        // Caches of the target's pixels are out of date from now on.
        target.WritingUnfilled(reach);
    } else {
        target.Writing(reach);
    }
    const RenderContext& ctx = *chosen;
    const Kernels kernels{CurrentSpanKernel(), CurrentColorSpan()};
    // Runs of rows drawn by the same kernel as its single rows.
    RowRun run(kernels.span, *ctx.target);
    const uint64_t draw = NextDraw();
    // A triangle a kernel or a pixel program draws is held back until the
    // next one is set up: the two may be drawn together.  (SetUp sets every
    // field it reads: the pair is kept from draw to draw rather than
    // constructed, with its large structures cleared, every draw.)
    thread_local Raster rasters[2];
    Raster* held = nullptr;
    for (UINT i = 0; i < count; ++i) {
        Triangle t{};
        if (!TriangleAt(type, v, i, t)) break;
        Raster& r = held == &rasters[0] ? rasters[1] : rasters[0];
        if (!SetUp(ctx, t, kernels, draw, r)) continue;
        if (held != nullptr && Mergeable(ctx, *held, r)) {
            DrawMerged(ctx, *held, r, run);
            held = nullptr;
            continue;
        }
        if (held != nullptr) DrawRaster(ctx, *held, run);
        held = nullptr;
        if (r.fast || r.program) {
            held = &r;
            continue;
        }
        DrawRaster(ctx, r, run);
    }
    if (held != nullptr) DrawRaster(ctx, *held, run);
    run.FlushRects();
}

}  // namespace d3d8
