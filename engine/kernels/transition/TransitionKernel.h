// What the transition kernels share: the start of every call (checks,
// clamps, clip, context) and the generators of the random kernels, one per
// kernel instance, created on first use, whose draws a test's source may replace.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/base/Random.h"
#include "engine/pixel/BlitContext.h"

namespace TovoGameSDK4th::Base::Graphics {

// One call after its start: the clipped copy, the opacity (0..255), the
// second parameter (0..1024) and the context on the call's buffers.
struct TransitionCall {
    ClippedBlit clipped;
    uint8_t opacity;
    int param;
    CBlitContext ctx;
};

// Clamps both parameters, clips and builds the context. False when nothing
// remains to draw; the buffers are checked by the caller.
inline bool StartTransition(const BlitArgs& args, TransitionCall* call) {
    call->opacity = static_cast<uint8_t>(std::clamp(args.param1, 0, 255));
    call->param = std::clamp(args.param2, 0, 1024);
    if (!ClipBlit(args, &call->clipped)) return false;
    call->ctx.Init(args.dstBits, args.srcBits, args.dstAlphaBits, args.srcAlphaBits, args.useKey, args.key,
                   args.dstPitch, args.srcPitch, args.dstAlphaPitch, args.srcAlphaPitch);
    return true;
}

// CRandom::Random(n) of the generator, or of the installed draw source.
uint32_t DrawTransitionRandom(Math::CRandom& generator, uint32_t n);

// The generator of the (Op, D, S) kernel, seeded from the clock when first asked for.
template <class Op, class D, class S>
Math::CRandom& KernelGenerator() {
    static Math::CRandom generator;
    return generator;
}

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

}  // namespace TovoGameSDK4th::Base::Graphics
