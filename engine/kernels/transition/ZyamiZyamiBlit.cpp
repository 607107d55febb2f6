// Row and column noise: every line of the clipped rectangle is cut into runs
// of random length from a random start, and each run is filled with the
// source pixel of the same line at the run's middle.
#include <algorithm>

#include "engine/kernels/transition/TransitionBlit.h"
#include "engine/kernels/transition/TransitionKernel.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

// The run grid of one line of the given length: run(start, length, middle)
// for each run, positions relative to the line's clipped start. One draw
// for the first start, then one per run; amplitude 0 draws nothing.
template <class Run>
void LayRuns(Math::CRandom& generator, int length, int amplitude, Run run) {
    const int limit = length + amplitude;
    const auto draw = [&] {
        return static_cast<int>(DrawTransitionRandom(generator, static_cast<uint32_t>(amplitude)));
    };
    for (int start = draw() - amplitude / 2; start < limit;) {
        int n = draw();
        if (n / 2 == 0) n = 2;
        run(start, n, start + n / 2);
        start += n;
    }
}

}  // namespace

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
            for (int dx = std::max(lo, c.x + start); dx < end; ++dx) ctx.BlendPixel<D, S>(dx, sx, call.opacity);
        });
    }
    return true;
}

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
bool ZyamiZyami1Blit::operator()(const BlitArgs& args) const {
    return ZyamiZyami1Loop<D, S>(args);
}

template <class D, class S>
bool ZyamiZyami2Blit::operator()(const BlitArgs& args) const {
    return ZyamiZyami2Loop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(ZyamiZyami1Blit);
GLOAM_INSTANTIATE_DISPATCH(ZyamiZyami2Blit);

}  // namespace TovoGameSDK4th::Base::Graphics
