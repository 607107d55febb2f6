// The convert step shared by the convert blit and the flipped convert copy:
// every pixel converted, alpha carried between the pixels' own channels and
// the alpha planes by the blit mode.
#pragma once

#include <cstring>
#include <type_traits>

#include "engine/pixel/Blit.h"
#include "engine/pixel/PixelRows.h"

namespace TovoGameSDK4th::Base::Graphics {

// One pixel converted, its alpha carried by the mode: a source plane
// multiplies into the alpha; a destination plane takes the alpha and leaves
// the pixel opaque.
template <class D, class S, EBlitMode Mode>
inline void ConvertPixel(D& d, const S& s, uint8_t* dstPlane, const uint8_t* srcPlane) {
    d.ConvertFrom(s);
    if constexpr (Mode == SrcAlpha) {
        d.StoreAlpha(MulAlpha(*srcPlane, s.GetA()));
    } else if constexpr (Mode == DstAlpha) {
        *dstPlane = s.GetA();
        d.StoreAlpha(255);
    } else if constexpr (Mode == BothAlpha) {
        *dstPlane = MulAlpha(*srcPlane, s.GetA());
        d.StoreAlpha(255);
    } else {
        (void)dstPlane, (void)srcPlane;
    }
}

// Calls f.template operator()<Mode>() with the mode of the arguments (the
// colour key converts like Plain).
template <class F>
inline void WithConvertMode(const BlitArgs& a, F f) {
    switch (ChooseBlitMode(a.dstAlphaBits, a.srcAlphaBits, a.useKey)) {
    case Plain:
    case ColorKey: f.template operator()<Plain>(); break;
    case SrcAlpha: f.template operator()<SrcAlpha>(); break;
    case DstAlpha: f.template operator()<DstAlpha>(); break;
    case BothAlpha: f.template operator()<BothAlpha>(); break;
    }
}

template <class D, class S, EBlitMode Mode>
inline void ConvertRow(uint8_t* dst, const uint8_t* src, uint8_t* dstPlane, const uint8_t* srcPlane, int w) {
    constexpr bool k32 = std::is_same_v<S, CPixelA8R8G8B8> || std::is_same_v<S, CPixelX8R8G8B8>;
    constexpr bool kTo32 = std::is_same_v<D, CPixelA8R8G8B8> || std::is_same_v<D, CPixelX8R8G8B8>;
    if constexpr (Mode == Plain && std::is_same_v<D, S>) {
        std::memcpy(dst, src, static_cast<size_t>(w) * D::kBytes);
        (void)dstPlane, (void)srcPlane;
    } else if constexpr (Mode == Plain && std::is_same_v<D, CPixelR8G8B8> && k32) {
        ConvertRow32To24(dst, src, w);
    } else if constexpr (Mode == Plain && std::is_same_v<S, CPixelR8G8B8> && kTo32) {
        ConvertRow24To32(dst, src, w, D::kHasAlpha ? 255 : 0);
    } else {
        for (int j = 0; j < w; ++j) {
            ConvertPixel<D, S, Mode>(PixelAt<D>(dst + j * D::kBytes), PixelAt<S>(src + j * S::kBytes),
                                     dstPlane ? dstPlane + j : nullptr, srcPlane ? srcPlane + j : nullptr);
        }
    }
}

// Converts the clipped source rectangle to the clipped point; with flip the
// source rows are taken from the rectangle's bottom row upward.
template <class D, class S, EBlitMode Mode>
inline void ConvertRectMode(const BlitArgs& a, const ClippedBlit& c, bool flip) {
    const int w = c.Width(), h = c.Height();
    for (int i = 0; i < h; ++i) {
        const int sy = flip ? c.src.bottom - 1 - i : c.src.top + i;
        const int dy = c.y + i;
        uint8_t* dstPlane = a.dstAlphaBits ? a.dstAlphaBits + static_cast<ptrdiff_t>(dy) * a.dstAlphaPitch + c.x : nullptr;
        const uint8_t* srcPlane =
            a.srcAlphaBits ? a.srcAlphaBits + static_cast<ptrdiff_t>(sy) * a.srcAlphaPitch + c.src.left : nullptr;
        ConvertRow<D, S, Mode>(PixelAddress<D>(a.dstBits, a.dstPitch, c.x, dy),
                               PixelAddress<S>(a.srcBits, a.srcPitch, c.src.left, sy), dstPlane, srcPlane, w);
    }
}

template <class D, class S>
inline bool ConvertRect(const BlitArgs& a, bool flip) {
    if (!a.dstBits || !a.srcBits) return false;
    ClippedBlit c;
    if (!ClipBlit(a, &c)) return true;
    WithConvertMode(a, [&]<EBlitMode Mode>() { ConvertRectMode<D, S, Mode>(a, c, flip); });
    return true;
}

}  // namespace TovoGameSDK4th::Base::Graphics
