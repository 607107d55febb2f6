// Column noise: every column of the clipped rectangle is cut into runs of
// random length from a random start (LayRuns), and each run is filled with
// the source pixel of the same column at the run's middle.
#include <emmintrin.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "engine/kernels/transition/TransitionBlit.h"
#include "engine/kernels/transition/TransitionKernel.h"

namespace TovoGameSDK4th::Base::Graphics {

// The plain full-opacity blend between A8R8G8B8 pixels, a strip of kStrip
// columns at a time: each column's runs are laid into a strip of the
// destination's height (the run's source pixel down its rows, 0 where no run
// reaches: a transparent source keeps the pixel, as the blend would), then
// the strip is blended row by row, one cache line of the destination a row
// instead of one pixel a line down each column. The generator is drawn in
// the same order as column by column.
constexpr int kStrip = 16;

// One row of a strip onto the destination cursor's row: where every source
// pixel is transparent or opaque, four at a time, each pixel kept or replaced
// (as the blend does); else pixel by pixel.
template <class D, class S>
void BlendStripRow(CBlitContext& ctx, const uint32_t* row, int width) {
    if (width == kStrip) {
        const __m128i opaque = _mm_set1_epi32(255), none = _mm_setzero_si128();
        __m128i s[4], keep[4], either = none, kept = _mm_set1_epi32(-1);
        for (int k = 0; k < 4; ++k) {
            s[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * k));
            const __m128i alpha = _mm_srli_epi32(s[k], 24);
            keep[k] = _mm_cmpeq_epi32(alpha, none);
            kept = _mm_and_si128(kept, keep[k]);
            either = _mm_or_si128(either, _mm_xor_si128(_mm_or_si128(keep[k], _mm_cmpeq_epi32(alpha, opaque)),
                                                        _mm_set1_epi32(-1)));
        }
        if (_mm_movemask_epi8(kept) == 0xFFFF) return;  // no run reaches the row
        if (_mm_movemask_epi8(either) == 0) {
            for (int k = 0; k < 4; ++k) {
                auto* out = reinterpret_cast<__m128i*>(ctx.dst + 16 * k);
                const __m128i d = _mm_loadu_si128(out);
                _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(keep[k], d), _mm_andnot_si128(keep[k], s[k])));
            }
            return;
        }
    }
    ctx.src = reinterpret_cast<const uint8_t*>(row);
    for (int i = 0; i < width; ++i) ctx.BlendPixel<D, S>(i, i, 255);
}

template <class D, class S>
void ZyamiZyami2Strips(const BlitArgs& args, TransitionCall& call, int lo, int hi) {
    CBlitContext& ctx = call.ctx;
    const int amplitude = 1024 - call.param;
    Math::CRandom& generator = KernelGenerator<ZyamiZyami2Blit, D, S>();
    const ClippedBlit& c = call.clipped;
    std::vector<uint32_t> strip(static_cast<size_t>(hi - lo) * kStrip);
    for (int first = 0; first < c.Width(); first += kStrip) {
        const int width = std::min(kStrip, c.Width() - first);
        std::fill(strip.begin(), strip.end(), 0u);
        for (int i = 0; i < width; ++i) {
            const uint8_t* column = args.srcBits + static_cast<ptrdiff_t>(c.src.left + first + i) * S::kBytes;
            LayRuns(generator, c.Height(), amplitude, [&](int start, int length, int middle) {
                const int sy = c.src.top + middle;
                if (sy < 0 || sy >= args.srcH) return;
                const uint32_t source = PixelAt<S>(column + static_cast<ptrdiff_t>(sy) * args.srcPitch).Raw();
                const int from = std::max(lo, c.y + start), end = std::min(hi, c.y + start + length);
                uint32_t* p = strip.data() + static_cast<size_t>(from - lo) * kStrip + i;
                for (int n = end - from; n > 0; --n, p += kStrip) *p = source;
            });
        }
        for (int dy = lo; dy < hi; ++dy) {
            ctx.SetDstPos<D>(c.x + first, dy);
            BlendStripRow<D, S>(ctx, strip.data() + static_cast<size_t>(dy - lo) * kStrip, width);
        }
    }
}

template <class D, class S>
bool ZyamiZyami2Loop(const BlitArgs& args) {
    if (!args.dstBits || !args.srcBits) return false;
    TransitionCall call;
    if (!StartTransition(args, &call)) return true;
    CBlitContext& ctx = call.ctx;
    const int amplitude = 1024 - call.param;
    Math::CRandom& generator = KernelGenerator<ZyamiZyami2Blit, D, S>();
    const ClippedBlit& c = call.clipped;
    const int lo = std::max(0, static_cast<int>(args.clipRect.top));
    const int hi = std::min(args.dstH, static_cast<int>(args.clipRect.bottom));
    if constexpr (std::is_same_v<D, CPixelA8R8G8B8> && std::is_same_v<S, CPixelA8R8G8B8>) {
        if (ctx.mode == Plain && call.opacity == 255) {
            if (lo < hi) ZyamiZyami2Strips<D, S>(args, call, lo, hi);
            return true;
        }
    }
    for (int i = 0; i < c.Width(); ++i) {
        ctx.SetDstPos<D>(c.x + i, 0);
        ctx.SetSrcPos<S>(c.src.left + i, 0);
        LayRuns(generator, c.Height(), amplitude, [&](int start, int length, int middle) {
            const int sy = c.src.top + middle;
            if (sy < 0 || sy >= args.srcH) return;
            const int end = std::min(hi, c.y + start + length);
            for (int dy = std::max(lo, c.y + start); dy < end; ++dy) ctx.BlendAt<D, S>(0, dy, 0, sy, call.opacity);
        });
    }
    return true;
}

template <class D, class S>
bool ZyamiZyami2Blit::operator()(const BlitArgs& args) const {
    return ZyamiZyami2Loop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(ZyamiZyami2Blit);

}  // namespace TovoGameSDK4th::Base::Graphics
