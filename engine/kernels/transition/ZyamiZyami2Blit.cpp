// Column noise: every column of the clipped rectangle is cut into runs of
// random length from a random start (LayRuns), and each run is filled with
// the source pixel of the same column at the run's middle.
#include <algorithm>

#include "engine/kernels/transition/TransitionBlit.h"
#include "engine/kernels/transition/TransitionKernel.h"

namespace TovoGameSDK4th::Base::Graphics {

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
