// The ordered 4 by 4 dissolves: a pattern of cells anchored at the requested
// point, each cell shown once the threshold reaches its level.
#include "engine/kernels/transition/TransitionBlit.h"
#include "engine/kernels/transition/TransitionKernel.h"

namespace TovoGameSDK4th::Base::Graphics {

// Pairs of cells two rows and two columns apart, in steps of 128.
const int32_t g_TransBit1Pattern[16] = {256, 640, 128, 768, 896, 512, 1024, 384,
                                        128, 768, 256, 640, 1024, 384, 896, 512};
// A clockwise spiral in steps of 64 from the top-left cell.
const int32_t g_TransBit2Pattern[16] = {64, 128, 192, 256, 768, 832, 896, 320,
                                        704, 1024, 960, 384, 640, 576, 512, 448};

namespace {

template <class D, class S>
bool OrderedDissolve(const BlitArgs& args, const int32_t (&pattern)[16]) {
    if (!args.dstBits || !args.srcBits) return false;
    TransitionCall call;
    if (!StartTransition(args, &call)) return true;
    const ClippedBlit& c = call.clipped;
    CBlitContext& ctx = call.ctx;
    bool shown[16];
    for (int k = 0; k < 16; ++k) shown[k] = call.param >= pattern[k] - 64;
    ctx.SetDstPos<D>(c.x, c.y);
    ctx.SetSrcPos<S>(c.src.left, c.src.top);
    // The clipped point never lies left of or above the requested one.
    const int firstColumn = static_cast<int>((int64_t{c.x} - args.x) & 3);
    int rowPhase = static_cast<int>((int64_t{c.y} - args.y) & 3);
    const int w = c.Width(), h = c.Height();
    for (int r = 0; r < h; ++r, ctx.NextRow(), rowPhase = (rowPhase + 1) & 3) {
        const bool* cells = shown + rowPhase * 4;
        for (int col = 0, phase = firstColumn; col < w; ++col, phase = (phase + 1) & 3) {
            if (cells[phase]) ctx.BlendPixel<D, S>(col, col, call.opacity);
        }
    }
    return true;
}

}  // namespace

template <class D, class S>
bool TransBit1Loop(const BlitArgs& args) {
    return OrderedDissolve<D, S>(args, g_TransBit1Pattern);
}

template <class D, class S>
bool TransBit2Loop(const BlitArgs& args) {
    return OrderedDissolve<D, S>(args, g_TransBit2Pattern);
}

template <class D, class S>
bool TransBit1Blit::operator()(const BlitArgs& args) const {
    return TransBit1Loop<D, S>(args);
}

template <class D, class S>
bool TransBit2Blit::operator()(const BlitArgs& args) const {
    return TransBit2Loop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(TransBit1Blit);
GLOAM_INSTANTIATE_DISPATCH(TransBit2Blit);

}  // namespace TovoGameSDK4th::Base::Graphics
