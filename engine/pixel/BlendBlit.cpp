// The opacity blend blit: one kernel per format pair over CBlitContext, with
// the packed kernels for the pairs that have them.
#include "engine/pixel/BlendBlit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/base/CPUID.h"
#include "engine/pixel/BlitContext.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

// Whether the n 32-bit pixels from `source` are all opaque and lie apart
// from those from `destination` (pixel by pixel, an overlapping row would
// read pixels it has already written).
bool OpaqueApart(const uint8_t* source, const uint8_t* destination, int n) {
    const auto s = reinterpret_cast<uintptr_t>(source), d = reinterpret_cast<uintptr_t>(destination);
    const uintptr_t bytes = 4 * static_cast<uintptr_t>(n);
    if (!(s + bytes <= d || d + bytes <= s)) return false;
    uint8_t all = 0xFF;
    for (int j = 0; j < n; ++j) all &= source[4 * j + 3];
    return all == 0xFF;
}

}  // namespace

template <class D, class S>
void BlendBlitGeneral(const BlitArgs& a, uint8_t opacity) {
    CBlitContext ctx;
    ctx.Init(a.dstBits, a.srcBits, a.dstAlphaBits, a.srcAlphaBits, a.useKey, a.key, a.dstPitch, a.srcPitch,
             a.dstAlphaPitch, a.srcAlphaPitch);
    ctx.SetDstPos<D>(a.x, a.y);
    ctx.SetSrcPos<S>(a.srcRect.left, a.srcRect.top);
    const int w = a.srcRect.right - a.srcRect.left, h = a.srcRect.bottom - a.srcRect.top;
    // Between 32-bit layouts with alpha, plain at full opacity, an opaque
    // source row replaces the destination's as it is stored.
    constexpr bool kSame32 = std::is_same_v<D, CPixelA8R8G8B8> && std::is_same_v<S, CPixelA8R8G8B8>;
    const bool copies = kSame32 && ctx.mode == Plain && opacity == 255;
    for (int i = 0; i < h; ++i, ctx.NextRow()) {
        if (copies && OpaqueApart(ctx.src, ctx.dst, w)) {
            std::memcpy(ctx.dst, ctx.src, 4 * static_cast<size_t>(w));
            continue;
        }
        for (int j = 0; j < w; ++j) ctx.BlendPixel<D, S>(j, j, opacity);
    }
}

namespace {

template <class P>
constexpr bool kHasFastKernels = std::is_same_v<P, CPixelR8G8B8> || std::is_same_v<P, CPixelX8R8G8B8> ||
                                 std::is_same_v<P, CPixelR5G6B5> || std::is_same_v<P, CPixelX1R5G5B5>;

// The processor's MMX and SSE bits decide whether the packed kernels run.
bool PackedKernelsAllowed() {
    const uint32_t features = Auxiliary::CCPUID::GetInstance()->GetCPUFeatures();
    return (features & (Auxiliary::CCPUID::MMX | Auxiliary::CCPUID::SSE)) != 0;
}

}  // namespace

template <class D, class S>
bool BlendBlitLoop(const BlitArgs& args) {
    if (!args.dstBits || !args.srcBits) return false;
    const uint8_t opacity = static_cast<uint8_t>(std::clamp(args.param1, 0, 255));
    ClippedBlit c;
    if (!ClipBlit(args, &c)) return true;
    BlitArgs a = args;
    a.x = c.x, a.y = c.y, a.srcRect = c.src, a.param1 = opacity;
    if constexpr (std::is_same_v<D, S> && kHasFastKernels<D>) {
        if (!a.dstAlphaBits && (a.srcAlphaBits || !a.useKey) && PackedKernelsAllowed()) {
            if (a.srcAlphaBits) {
                BlendBlitSrcAlphaKernel<D>(a, os::ChosenSimdLevel());
            } else {
                a.useKey = false;
                BlendBlitConstantKernel<D>(a, os::ChosenSimdLevel());
            }
            return true;
        }
    }
    if constexpr (std::is_same_v<D, CPixelX8R8G8B8> && std::is_same_v<S, CPixelA8R8G8B8>) {
        if (!a.dstAlphaBits && (a.srcAlphaBits || !a.useKey)) {
            BlendBlitArgbOntoXrgb(a, os::ChosenSimdLevel());
            return true;
        }
    }
    BlendBlitGeneral<D, S>(a, opacity);
    return true;
}

template <class D, class S>
bool BlendBlit::operator()(const BlitArgs& args) const {
    return BlendBlitLoop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(BlendBlit);
template void BlendBlitGeneral<CPixelX8R8G8B8, CPixelA8R8G8B8>(const BlitArgs&, uint8_t);

}  // namespace TovoGameSDK4th::Base::Graphics
