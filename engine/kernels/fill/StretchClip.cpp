// The stretch blit's dispatchers and the kernels of the first five
// destination layouts (StretchClipPairs.cpp builds the others).
#include "engine/kernels/fill/StretchClip.inc"

namespace TovoGameSDK4th::Base::Graphics {

RECT StretchDestRectKernel(const BlitArgs& a) {
    RECT d = a.dstRect, s = a.srcRect;
    if (!ClipStretchBlitRect(&d, &s, a.clipRect, a.dstW, a.dstH, a.srcW, a.srcH)) return kEmptyRect;
    return d;
}

GLOAM_KERNELS_OF(extern, StretchClip, 5)
GLOAM_INSTANTIATE_DISPATCH(StretchClip);
GLOAM_INSTANTIATE_DISPATCH(StretchDestRect);

}  // namespace TovoGameSDK4th::Base::Graphics
