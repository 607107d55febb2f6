// The stretch blit: the source rectangle scaled onto the destination
// rectangle (nearest pixel), clipped to the clip rectangle and both surfaces,
// each pixel converted with its alpha as the convert blit does; and the
// destination rectangle the clipped stretch covers.
#include <algorithm>
#include <vector>

#include "engine/pixel/ConvertRows.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

// The source coordinate of destination coordinate v: the stretch maps the
// first and the last pixel of the destination span onto those of the source
// span, rounding to the nearest pixel, kept inside [lo, hi).
int SourceOf(int v, int dstStart, int dstLen, int srcStart, int srcLen, int lo, int hi) {
    const int64_t num = int64_t{v - dstStart} * (srcLen - 1) * 2 + (dstLen - 1);
    const int s = srcStart + static_cast<int>(num / (int64_t{2} * (dstLen - 1)));
    return std::clamp(s, lo, hi - 1);
}

template <class D, class S, EBlitMode Mode>
void StretchRows(const BlitArgs& a, const RECT& d, const RECT& s) {
    const RECT& dr = a.dstRect;
    const RECT& sr = a.srcRect;
    std::vector<int> columns(static_cast<size_t>(d.right - d.left));
    for (int x = d.left; x < d.right; ++x) {
        columns[static_cast<size_t>(x - d.left)] =
            SourceOf(x, dr.left, dr.right - dr.left, sr.left, sr.right - sr.left, s.left, s.right);
    }
    for (int y = d.top; y < d.bottom; ++y) {
        const int sy = SourceOf(y, dr.top, dr.bottom - dr.top, sr.top, sr.bottom - sr.top, s.top, s.bottom);
        uint8_t* dst = PixelAddress<D>(a.dstBits, a.dstPitch, d.left, y);
        const uint8_t* src = PixelAddress<S>(a.srcBits, a.srcPitch, 0, sy);
        uint8_t* dstPlane = a.dstAlphaBits ? a.dstAlphaBits + static_cast<ptrdiff_t>(y) * a.dstAlphaPitch + d.left : nullptr;
        const uint8_t* srcPlane = a.srcAlphaBits ? a.srcAlphaBits + static_cast<ptrdiff_t>(sy) * a.srcAlphaPitch : nullptr;
        for (size_t j = 0; j < columns.size(); ++j) {
            const int sx = columns[j];
            ConvertPixel<D, S, Mode>(PixelAt<D>(dst + j * D::kBytes), PixelAt<S>(src + sx * S::kBytes),
                                     dstPlane ? dstPlane + j : nullptr, srcPlane ? srcPlane + sx : nullptr);
        }
    }
}

}  // namespace

template <class D, class S>
bool StretchBlitLoop(const BlitArgs& a) {
    if (!a.dstBits || !a.srcBits) return false;
    RECT d = a.dstRect, s = a.srcRect;
    if (!ClipStretchBlitRect(&d, &s, a.clipRect, a.dstW, a.dstH, a.srcW, a.srcH)) return true;
    WithConvertMode(a, [&]<EBlitMode Mode>() { StretchRows<D, S, Mode>(a, d, s); });
    return true;
}

RECT StretchDestRectKernel(const BlitArgs& a) {
    RECT d = a.dstRect, s = a.srcRect;
    if (!ClipStretchBlitRect(&d, &s, a.clipRect, a.dstW, a.dstH, a.srcW, a.srcH)) return kEmptyRect;
    return d;
}

template <class D, class S>
bool StretchClip::operator()(const BlitArgs& args) const {
    return StretchBlitLoop<D, S>(args);
}

template <class D, class S>
RECT StretchDestRect::operator()(const BlitArgs& args) const {
    return StretchDestRectKernel(args);
}

GLOAM_INSTANTIATE_DISPATCH(StretchClip);
GLOAM_INSTANTIATE_DISPATCH(StretchDestRect);

}  // namespace TovoGameSDK4th::Base::Graphics
