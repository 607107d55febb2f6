// The convert blit: a rectangle copied across formats with its alpha.
#include "engine/pixel/ConvertRows.h"

namespace TovoGameSDK4th::Base::Graphics {

template <class D, class S>
bool ConvertBlitLoop(const BlitArgs& args) {
    return ConvertRect<D, S>(args, false);
}

template <class D, class S>
bool ConvertBlit::operator()(const BlitArgs& args) const {
    return ConvertBlitLoop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(ConvertBlit);

}  // namespace TovoGameSDK4th::Base::Graphics
