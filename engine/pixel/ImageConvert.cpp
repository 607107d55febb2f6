// The image-to-surface converters: a bottom-up image (with an optional
// top-down alpha plane) into the top-down pixels of a surface.
#include <algorithm>
#include <type_traits>

#include "engine/pixel/ImageConvert.h"

#include <cstring>

#include "engine/pixel/PixelRows.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

// Calls step(destination pixel, source pixel, plane row or null, column) over
// the whole image, reading the source rows from the last one up. The area is
// the source's size, cut to the destination's when the caller gives one.
template <class D, class S, class Step>
bool ForEachImagePixel(const BlitArgs& a, Step step) {
    if (!a.dstBits || !a.srcBits) return false;
    const int w = a.dstW > 0 ? std::min(a.srcW, a.dstW) : a.srcW;
    const int h = a.dstH > 0 ? std::min(a.srcH, a.dstH) : a.srcH;
    for (int i = 0; i < h; ++i) {
        uint8_t* dst = PixelAddress<D>(a.dstBits, a.dstPitch, 0, i);
        const uint8_t* src = PixelAddress<S>(a.srcBits, a.srcPitch, 0, a.srcH - 1 - i);
        const uint8_t* plane = a.srcAlphaBits ? a.srcAlphaBits + static_cast<ptrdiff_t>(i) * a.srcAlphaPitch : nullptr;
        for (int j = 0; j < w; ++j) step(PixelAt<D>(dst + j * D::kBytes), PixelAt<S>(src + j * S::kBytes), plane, j);
    }
    return true;
}

// Whole rows for the common pairs where every pixel is its plain
// conversion: same layout (copied), 24 into 32 bits, 32 into 24 bits. False
// when the pair has no such rows.
template <class D, class S>
bool ConvertImageRows(const BlitArgs& a) {
    constexpr bool k32 = std::is_same_v<D, CPixelA8R8G8B8> || std::is_same_v<D, CPixelX8R8G8B8>;
    constexpr bool kSame = std::is_same_v<D, S>;
    constexpr bool kTo32 = k32 && std::is_same_v<S, CPixelR8G8B8>;
    constexpr bool kTo24 = std::is_same_v<D, CPixelR8G8B8> && std::is_same_v<S, CPixelX8R8G8B8>;
    if constexpr (!kSame && !kTo32 && !kTo24) {
        (void)a;
        return false;
    } else {
        const int w = a.dstW > 0 ? std::min(a.srcW, a.dstW) : a.srcW;
        const int h = a.dstH > 0 ? std::min(a.srcH, a.dstH) : a.srcH;
        for (int i = 0; i < h; ++i) {
            uint8_t* dst = PixelAddress<D>(a.dstBits, a.dstPitch, 0, i);
            const uint8_t* src = PixelAddress<S>(a.srcBits, a.srcPitch, 0, a.srcH - 1 - i);
            if constexpr (kSame) std::memcpy(dst, src, static_cast<size_t>(w) * D::kBytes);
            else if constexpr (kTo32) ConvertRow24To32(dst, src, w, D::kHasAlpha ? 255 : 0);
            else ConvertRow32To24(dst, src, w);
        }
        return true;
    }
}

}  // namespace

template <class D, class S>
bool ImageToSurfaceLoop(const BlitArgs& a) {
    // Without a plane every alpha is 255, which a source without alpha converts to.
    const bool rows = !S::kHasAlpha && !a.srcAlphaBits && a.dstBits && a.srcBits;
    if (rows && ConvertImageRows<D, S>(a)) return true;
    return ForEachImagePixel<D, S>(a, [](D& d, const S& s, const uint8_t* plane, int j) {
        d.ConvertFrom(s);
        d.StoreAlpha(plane ? plane[j] : 255);
    });
}

template <class D, class S>
bool ImageToSurfaceKeyedLoop(const BlitArgs& a) {
    if constexpr (!D::kHasAlpha) {
        return ImageToSurfaceLoop<D, S>(a);
    } else {
        const uint32_t key = a.key;
        return ForEachImagePixel<D, S>(a, [key](D& d, const S& s, const uint8_t* plane, int j) {
            d.ConvertFrom(s);
            d.SetA(IsKeyColour<D, S>(s, key) ? 0 : (plane ? plane[j] : 255));
        });
    }
}

template <class D, class S>
bool ImageToDIBLoop(const BlitArgs& a) {
    if (a.dstBits && a.srcBits && ConvertImageRows<D, S>(a)) return true;
    return ForEachImagePixel<D, S>(a, [](D& d, const S& s, const uint8_t*, int) { d.ConvertFrom(s); });
}

template <class D, class S>
bool MaskToAlphaLoop(const BlitArgs& a) {
    if constexpr (!D::kHasAlpha) {
        return true;
    } else {
        return ForEachImagePixel<D, S>(a, [](D& d, const S& s, const uint8_t*, int) { d.SetA(s.GetB()); });
    }
}

template <class D, class S>
bool ImageToSurface::operator()(const BlitArgs& args) const {
    return ImageToSurfaceLoop<D, S>(args);
}
template <class D, class S>
bool ImageToSurfaceKeyed::operator()(const BlitArgs& args) const {
    return ImageToSurfaceKeyedLoop<D, S>(args);
}
template <class D, class S>
bool ImageToDIB::operator()(const BlitArgs& args) const {
    return ImageToDIBLoop<D, S>(args);
}
template <class D, class S>
bool MaskToAlpha::operator()(const BlitArgs& args) const {
    return MaskToAlphaLoop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(ImageToSurface);
GLOAM_INSTANTIATE_DISPATCH(ImageToSurfaceKeyed);
GLOAM_INSTANTIATE_DISPATCH(ImageToDIB);
GLOAM_INSTANTIATE_DISPATCH(MaskToAlpha);

int ImageFormatFromBitCount(int bitCount) {
    switch (bitCount) {
    case 15: return PixelFormat::X1R5G5B5;
    case 16: return PixelFormat::R5G6B5;
    case 24: return PixelFormat::R8G8B8;
    case 32: return PixelFormat::X8R8G8B8;
    default: return 0;
    }
}

}  // namespace TovoGameSDK4th::Base::Graphics
