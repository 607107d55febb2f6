// The stretch blit's kernels of the last five destination layouts
// (StretchClip.cpp builds the others and the dispatchers).
#include "engine/kernels/fill/StretchClip.inc"

namespace TovoGameSDK4th::Base::Graphics {

GLOAM_KERNELS_OF(, StretchClip, 5)

}  // namespace TovoGameSDK4th::Base::Graphics
