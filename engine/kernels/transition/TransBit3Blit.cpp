// The random block dissolve's dispatcher and the kernels of the first five
// destination layouts (TransBit3BlitPairs.cpp builds the others).
#include "engine/kernels/transition/TransBit3Blit.inc"

namespace TovoGameSDK4th::Base::Graphics {

GLOAM_KERNELS_OF(extern, TransBit3Blit, 5)
GLOAM_INSTANTIATE_DISPATCH(TransBit3Blit);

}  // namespace TovoGameSDK4th::Base::Graphics
