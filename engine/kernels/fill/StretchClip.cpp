// The stretch-blit clip entry: whether a clipped stretch has anything to draw,
// and which destination rectangle it covers. No pixel is read or written.
#include "engine/pixel/Blit.h"

namespace TovoGameSDK4th::Base::Graphics {

// True when the clipped stretch is empty (nothing to draw).
bool StretchClipKernel(const BlitArgs& a) {
    if (!a.dstBits || !a.srcBits) return false;
    RECT d = a.dstRect, s = a.srcRect;
    return !ClipStretchBlitRect(&d, &s, a.clipRect, a.dstW, a.dstH, a.srcW, a.srcH);
}

RECT StretchDestRectKernel(const BlitArgs& a) {
    RECT d = a.dstRect, s = a.srcRect;
    if (!ClipStretchBlitRect(&d, &s, a.clipRect, a.dstW, a.dstH, a.srcW, a.srcH)) return kEmptyRect;
    return d;
}

template <class D, class S>
bool StretchClip::operator()(const BlitArgs& args) const {
    return StretchClipKernel(args);
}

template <class D, class S>
RECT StretchDestRect::operator()(const BlitArgs& args) const {
    return StretchDestRectKernel(args);
}

GLOAM_INSTANTIATE_DISPATCH(StretchClip);
GLOAM_INSTANTIATE_DISPATCH(StretchDestRect);

}  // namespace TovoGameSDK4th::Base::Graphics
