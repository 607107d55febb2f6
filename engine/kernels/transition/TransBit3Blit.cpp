// The random block dissolve: the clipped area cut into 4 by 4 blocks from its
// top-left corner, each block blended when its one draw is at most the threshold.
#include <algorithm>

#include "engine/kernels/transition/TransitionBlit.h"
#include "engine/kernels/transition/TransitionKernel.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

// One row of blocks, height rows tall, at the cursors' rows: the blocks left
// to right, the one at the right cut to the width.  (One blend call a row
// and one row call a kernel: each is inlined once for each of the 100
// layout pairs.)
template <class D, class S>
void BlockRow(TransitionCall& call, Math::CRandom& generator, int width, int height) {
    for (int bx = 0; bx < width; bx += 4) {
        if (call.param - static_cast<int>(DrawTransitionRandom(generator, 1024)) < 0) continue;
        call.ctx.BlendBlock<D, S>(bx, bx, call.opacity, std::min(4, width - bx), height);
    }
}

}  // namespace

template <class D, class S>
bool TransBit3Loop(const BlitArgs& args) {
    if (!args.dstBits || !args.srcBits) return false;
    TransitionCall call;
    if (!StartTransition(args, &call)) return true;
    const ClippedBlit& c = call.clipped;
    CBlitContext& ctx = call.ctx;
    Math::CRandom& generator = KernelGenerator<TransBit3Blit, D, S>();
    const int w = c.Width(), h = c.Height();
    ctx.SetDstPos<D>(c.x, c.y);
    ctx.SetSrcPos<S>(c.src.left, c.src.top);
    for (int y = 0; y < h; y += 4) {
        if (y > 0) {
            ctx.MoveDstPos<D>(0, 4);
            ctx.MoveSrcPos<S>(0, 4);
        }
        BlockRow<D, S>(call, generator, w, std::min(4, h - y));
    }
    return true;
}

template <class D, class S>
bool TransBit3Blit::operator()(const BlitArgs& args) const {
    return TransBit3Loop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(TransBit3Blit);

}  // namespace TovoGameSDK4th::Base::Graphics
