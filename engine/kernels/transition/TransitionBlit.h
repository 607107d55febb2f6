// The software pixel path of the screen transitions: the ordered dissolves,
// the random block dissolve, row and column noise (one blit operation each,
// 100 kernels per operation over the layout pairs) and the alpha of the
// rule-image fade.
//
// Every kernel takes the shared BlitArgs list: param1 is the opacity (clamped
// to 0..255), param2 the threshold or progress (clamped to 0..1024). A kernel
// returns false only when dstBits or srcBits is null and true otherwise, also
// when the clip leaves nothing. The colour key (useKey, key) is the source's
// key as an A8R8G8B8 value, as the surface reports it; the keyed blend
// compares it at the source's precision and counts its alpha as opaque.
#pragma once

#include <cstdint>

#include "engine/pixel/Blit.h"
#include "engine/pixel/PixelAccess.h"

namespace TovoGameSDK4th::Base::Graphics {

#define GLOAM_TRANSITION_TAG(Name)                     \
    struct Name {                                      \
        using ResultType = bool;                       \
        template <class D, class S>                    \
        bool operator()(const BlitArgs& args) const;   \
    }
// 4 by 4 ordered dissolves; param2 is the threshold.
GLOAM_TRANSITION_TAG(TransBit1Blit);
GLOAM_TRANSITION_TAG(TransBit2Blit);
// Random 4 by 4 block dissolve; param2 is the threshold.
GLOAM_TRANSITION_TAG(TransBit3Blit);
// Row noise and column noise; param2 is the progress (amplitude 1024 - progress).
GLOAM_TRANSITION_TAG(ZyamiZyami1Blit);
GLOAM_TRANSITION_TAG(ZyamiZyami2Blit);
#undef GLOAM_TRANSITION_TAG

extern template bool DispatchBlitArgs<TransBit1Blit>(TransBit1Blit, int, int, const BlitArgs&);
extern template bool DispatchBlitArgs<TransBit2Blit>(TransBit2Blit, int, int, const BlitArgs&);
extern template bool DispatchBlitArgs<TransBit3Blit>(TransBit3Blit, int, int, const BlitArgs&);
extern template bool DispatchBlitArgs<ZyamiZyami1Blit>(ZyamiZyami1Blit, int, int, const BlitArgs&);
extern template bool DispatchBlitArgs<ZyamiZyami2Blit>(ZyamiZyami2Blit, int, int, const BlitArgs&);

// The level table of the ordered dissolves: a cell (row phase * 4 + column
// phase) is shown once the threshold reaches its level minus 64.
extern const int32_t g_TransBit1Pattern[16];
extern const int32_t g_TransBit2Pattern[16];

// The core of a surface's transition blit, once the surface has locked both
// sides and found them created: refuses an empty source or clip rectangle,
// then runs the pair's kernel. The touched rectangle for the after-blit hook
// is DispatchBlitArgs(BlitDestRect{}, ...) over the same arguments.
template <class Op>
bool TransitionBlit(Op op, const PixelBuffer& dst, const PixelBuffer& src, bool useKey, uint32_t key, int x, int y,
                    RECT srcRect, RECT clipRect, int opacity, int param) {
    if (IsRectEmpty(srcRect) || IsRectEmpty(clipRect)) return false;
    return DispatchBlit(op, dst.bits, src.bits, dst.format, src.format, dst.alphaBits, src.alphaBits, useKey, key,
                        dst.width, dst.height, src.width, src.height, dst.pitch, src.pitch, dst.alphaPitch,
                        src.alphaPitch, x, y, srcRect, clipRect, opacity, param);
}

// The draws of the random kernels. Each kernel instance owns a generator
// seeded from the clock on its first call that passes the clip; a source set
// here replaces the generators' outputs (CRandom::Next) for every kernel
// until it is cleared with null. Application thread only, like the kernels.
class ITransitionDrawSource {
public:
    virtual ~ITransitionDrawSource() = default;
    virtual uint32_t Next() = 0;
};
void SetTransitionDrawSource(ITransitionDrawSource* source);

// The current rule image of the rule fade as the kernels read it: one level
// (0..255) a pixel, pitch bytes a row, and the edge parameter.
struct BitmapFadeRule {
    const uint8_t* plane = nullptr;
    int width = 0, height = 0, pitch = 0;
    uint8_t edge = 255;
};

// The rule fade's alpha: writes into the alpha bits of the destination, from
// the rule sampled at every second pixel of every second row from (x, y),
// the alpha of the outgoing picture at progress param2 (0..1024) with the
// first parameter param1. Layouts without alpha are left as they are.
// False for a null destination, a null rule plane, or (dispatcher) a
// destination or source format outside the ten layouts. Pixels whose rule
// position lies outside the plane are left untouched.
template <class D>
bool BitmapFadeAlpha(const BitmapFadeRule& rule, const BlitArgs& args);
bool BitmapFadeAlphaDispatch(const BitmapFadeRule& rule, int dstFormat, int srcFormat, const BlitArgs& args);

}  // namespace TovoGameSDK4th::Base::Graphics
