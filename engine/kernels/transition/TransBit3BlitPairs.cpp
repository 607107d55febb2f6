// The random block dissolve's kernels of the last five destination layouts
// (TransBit3Blit.cpp builds the others and the dispatcher).
#include "engine/kernels/transition/TransBit3Blit.inc"

namespace TovoGameSDK4th::Base::Graphics {

GLOAM_KERNELS_OF(, TransBit3Blit, 5)

}  // namespace TovoGameSDK4th::Base::Graphics
