// The ordered 4 by 4 dissolves: a pattern of cells anchored at the requested
// point, each cell shown once the threshold reaches its level.
#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "engine/kernels/transition/TransitionBlit.h"
#include "engine/kernels/transition/TransitionKernel.h"

namespace TovoGameSDK4th::Base::Graphics {

// Pairs of cells two rows and two columns apart, in steps of 128.
const int32_t g_TransBit1Pattern[16] = {256, 640, 128, 768, 896, 512, 1024, 384,
                                        128, 768, 256, 640, 1024, 384, 896, 512};
// A clockwise spiral in steps of 64 from the top-left cell.
const int32_t g_TransBit2Pattern[16] = {64, 128, 192, 256, 768, 832, 896, 320,
                                        704, 1024, 960, 384, 640, 576, 512, 448};

namespace {

// Four pixels from column `col` of the cursors' rows, the plain full-opacity
// blend between A8R8G8B8 pixels on the lanes of `shown` (all ones), when the
// blend would leave each of those as stored (a transparent source keeps the
// pixel; an opaque one, or any over a transparent pixel or over its own value,
// replaces it): in one go, returning true. False (nothing written) when a
// shown pixel needs the blend's arithmetic.
bool DissolveFourAsStored(CBlitContext& ctx, int col, __m128i shown) {
    auto* out = reinterpret_cast<__m128i*>(ctx.dst + 4 * static_cast<ptrdiff_t>(col));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ctx.src + 4 * static_cast<ptrdiff_t>(col)));
    const __m128i d = _mm_loadu_si128(out), none = _mm_setzero_si128();
    const __m128i alpha = _mm_srli_epi32(s, 24);
    const __m128i transparent = _mm_cmpeq_epi32(alpha, none);
    const __m128i replaced = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255)), _mm_cmpeq_epi32(_mm_srli_epi32(d, 24), none)),
        _mm_cmpeq_epi32(d, s));
    if (_mm_movemask_epi8(_mm_andnot_si128(_mm_or_si128(transparent, replaced), shown)) != 0) return false;
    const __m128i take = _mm_andnot_si128(transparent, shown);
    _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(take, s), _mm_andnot_si128(take, d)));
    return true;
}

// Whether the source and destination buffers lie apart.
bool Apart(const BlitArgs& args) {
    const auto dst = reinterpret_cast<uintptr_t>(args.dstBits), src = reinterpret_cast<uintptr_t>(args.srcBits);
    return dst + static_cast<uintptr_t>(args.dstPitch) * static_cast<uintptr_t>(args.dstH) <= src ||
           src + static_cast<uintptr_t>(args.srcPitch) * static_cast<uintptr_t>(args.srcH) <= dst;
}

template <class D, class S>
bool OrderedDissolve(const BlitArgs& args, const int32_t (&pattern)[16]) {
    if (!args.dstBits || !args.srcBits) return false;
    TransitionCall call;
    if (!StartTransition(args, &call)) return true;
    const ClippedBlit& c = call.clipped;
    CBlitContext& ctx = call.ctx;
    bool shown[16];
    for (int k = 0; k < 16; ++k) shown[k] = call.param >= pattern[k] - 64;
    ctx.SetDstPos<D>(c.x, c.y);
    ctx.SetSrcPos<S>(c.src.left, c.src.top);
    // The clipped point never lies left of or above the requested one.
    const int firstColumn = static_cast<int>((int64_t{c.x} - args.x) & 3);
    int rowPhase = static_cast<int>((int64_t{c.y} - args.y) & 3);
    const int w = c.Width(), h = c.Height();
    // Between A8R8G8B8 pixels, plain at full opacity, four columns at a time
    // (the same four phases each time), each four as stored where the blend
    // would leave them so, else pixel by pixel.
    bool four = false;
    if constexpr (std::is_same_v<D, CPixelA8R8G8B8> && std::is_same_v<S, CPixelA8R8G8B8>) {
        four = ctx.mode == Plain && call.opacity == 255 && Apart(args);
    }
    for (int r = 0; r < h; ++r, ctx.NextRow(), rowPhase = (rowPhase + 1) & 3) {
        const bool* cells = shown + rowPhase * 4;
        int col = 0;
        if (four) {
            const auto lane = [&](int k) { return cells[(firstColumn + k) & 3] ? -1 : 0; };
            const __m128i lanes = _mm_setr_epi32(lane(0), lane(1), lane(2), lane(3));
            if (_mm_movemask_epi8(lanes) == 0) continue;
            for (; col + 4 <= w; col += 4) {
                if (DissolveFourAsStored(ctx, col, lanes)) continue;
                for (int k = 0; k < 4; ++k) {
                    if (cells[(firstColumn + k) & 3]) ctx.BlendPixel<D, S>(col + k, col + k, call.opacity);
                }
            }
        }
        for (int phase = (firstColumn + col) & 3; col < w; ++col, phase = (phase + 1) & 3) {
            if (cells[phase]) ctx.BlendPixel<D, S>(col, col, call.opacity);
        }
    }
    return true;
}

}  // namespace

template <class D, class S>
bool TransBit1Loop(const BlitArgs& args) {
    return OrderedDissolve<D, S>(args, g_TransBit1Pattern);
}

template <class D, class S>
bool TransBit2Loop(const BlitArgs& args) {
    return OrderedDissolve<D, S>(args, g_TransBit2Pattern);
}

template <class D, class S>
bool TransBit1Blit::operator()(const BlitArgs& args) const {
    return TransBit1Loop<D, S>(args);
}

template <class D, class S>
bool TransBit2Blit::operator()(const BlitArgs& args) const {
    return TransBit2Loop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(TransBit1Blit);
GLOAM_INSTANTIATE_DISPATCH(TransBit2Blit);

}  // namespace TovoGameSDK4th::Base::Graphics
