// Row noise: every row of the clipped rectangle is cut into runs of random
// length from a random start (LayRuns), and each run is filled with the
// source pixel of the same row at the run's middle.  Column noise is in
// ZyamiZyami2Blit.cpp.
#include <algorithm>

#include "engine/kernels/transition/TransitionBlit.h"
#include "engine/kernels/transition/TransitionKernel.h"

namespace TovoGameSDK4th::Base::Graphics {

template <class D, class S>
bool ZyamiZyami1Loop(const BlitArgs& args) {
    if (!args.dstBits || !args.srcBits) return false;
    TransitionCall call;
    if (!StartTransition(args, &call)) return true;
    CBlitContext& ctx = call.ctx;
    const int amplitude = 1024 - call.param;
    Math::CRandom& generator = KernelGenerator<ZyamiZyami1Blit, D, S>();
    const ClippedBlit& c = call.clipped;
    const int lo = std::max(0, static_cast<int>(args.clipRect.left));
    const int hi = std::min(args.dstW, static_cast<int>(args.clipRect.right));
    ctx.SetDstPos<D>(0, c.y);
    ctx.SetSrcPos<S>(0, c.src.top);
    for (int row = c.src.top; row < c.src.bottom; ++row, ctx.NextRow()) {
        LayRuns(generator, c.Width(), amplitude, [&](int start, int length, int middle) {
            const int sx = c.src.left + middle;
            if (sx < 0 || sx >= args.srcW) return;
            const int end = std::min(hi, c.x + start + length);
            ctx.BlendRun<D, S>(std::max(lo, c.x + start), end, sx, call.opacity);
        });
    }
    return true;
}

template <class D, class S>
bool ZyamiZyami1Blit::operator()(const BlitArgs& args) const {
    return ZyamiZyami1Loop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(ZyamiZyami1Blit);

}  // namespace TovoGameSDK4th::Base::Graphics
