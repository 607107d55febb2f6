// The random block dissolve: the clipped area cut into 4 by 4 blocks from its
// top-left corner, each block blended when its one draw is at most the threshold.
#include "engine/kernels/transition/TransitionBlit.h"
#include "engine/kernels/transition/TransitionKernel.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

// One row of blocks, height rows tall, at the cursors' rows: the whole
// blocks left to right, then the cut block at the right.
template <class D, class S>
void BlockRow(TransitionCall& call, Math::CRandom& generator, int whole, int rest, int height) {
    const auto passes = [&] { return call.param - static_cast<int>(DrawTransitionRandom(generator, 1024)) >= 0; };
    for (int bx = 0; bx < whole; bx += 4) {
        if (passes()) call.ctx.BlendBlock<D, S>(bx, bx, call.opacity, 4, height);
    }
    if (rest > 0 && passes()) call.ctx.BlendBlock<D, S>(whole, whole, call.opacity, rest, height);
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
    const int rest = w % 4, lastRows = h % 4, whole = w - rest;
    ctx.SetDstPos<D>(c.x, c.y);
    ctx.SetSrcPos<S>(c.src.left, c.src.top);
    for (int row = 0; row < (h - lastRows) / 4; ++row) {
        BlockRow<D, S>(call, generator, whole, rest, 4);
        ctx.MoveDstPos<D>(0, 4);
        ctx.MoveSrcPos<S>(0, 4);
    }
    if (lastRows > 0) BlockRow<D, S>(call, generator, whole, rest, lastRows);
    return true;
}

template <class D, class S>
bool TransBit3Blit::operator()(const BlitArgs& args) const {
    return TransBit3Loop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(TransBit3Blit);

}  // namespace TovoGameSDK4th::Base::Graphics
