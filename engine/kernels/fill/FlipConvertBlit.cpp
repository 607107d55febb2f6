// The flipped convert copy: the source rectangle converted upside down, as a
// bottom-up bitmap pixel array wants it.
#include "engine/pixel/ConvertRows.h"

namespace TovoGameSDK4th::Base::Graphics {

template <class D, class S>
bool FlipConvertBlitLoop(const BlitArgs& args) {
    return ConvertRect<D, S>(args, true);
}

template <class D, class S>
bool FlipConvertBlit::operator()(const BlitArgs& args) const {
    return FlipConvertBlitLoop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(FlipConvertBlit);

}  // namespace TovoGameSDK4th::Base::Graphics
