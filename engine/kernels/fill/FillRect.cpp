// The two rectangle fills: the whole pixel with the colour's alpha, or the
// colour fields only.
#include <cstring>

#include "engine/pixel/Blit.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

// Calls put(pixel address) for every pixel of the clipped rectangle.
template <class D, class Put>
void ForEachPixel(const BlitArgs& a, const ClippedBlit& c, Put put) {
    for (int i = 0; i < c.Height(); ++i) {
        uint8_t* row = PixelAddress<D>(a.dstBits, a.dstPitch, c.x, c.y + i);
        for (int j = 0; j < c.Width(); ++j) put(row + j * D::kBytes);
    }
}

}  // namespace

// The source is a single colour pixel in layout S at srcBits, not a picture, so the clipped source
// position is never used. A null buffer gives false, while a rectangle clipped to nothing counts
// as done and gives true.
template <class D, class S>
bool FillRectLoop(const BlitArgs& a) {
    if (!a.dstBits || !a.srcBits) return false;
    ClippedBlit c;
    if (!ClipBlit(a, &c)) return true;
    CPixelA8R8G8B8 colour;
    // Goes through A8R8G8B8 to keep the colour's alpha at 8 bits for the alpha plane, whatever D
    // can hold.
    colour.ConvertFrom(PixelAt<S>(a.srcBits));
    D value;
    value.ConvertFrom(colour);
    // With a separate alpha plane the pixel's own alpha is stored as opaque, and the colour's
    // alpha goes to the plane below.
    if (a.dstAlphaBits) value.StoreAlpha(255);
    // The first row pixel by pixel, the others copied from it.
    uint8_t* first = PixelAddress<D>(a.dstBits, a.dstPitch, c.x, c.y);
    for (int j = 0; j < c.Width(); ++j) std::memcpy(first + j * D::kBytes, &value, D::kBytes);
    // Starts at 1 because row 0 is the finished pattern that each copy reads.
    for (int i = 1; i < c.Height(); ++i) {
        std::memcpy(PixelAddress<D>(a.dstBits, a.dstPitch, c.x, c.y + i), first,
                    static_cast<size_t>(c.Width()) * D::kBytes);
    }
    if (!a.dstAlphaBits) return true;
    for (int i = 0; i < c.Height(); ++i) {
        std::memset(a.dstAlphaBits + static_cast<ptrdiff_t>(c.y + i) * a.dstAlphaPitch + c.x, colour.GetA(),
                    static_cast<size_t>(c.Width()));
    }
    return true;
}

// Leaves alpha alone in both places: pixel bits outside kColourMask survive, and a separate alpha
// plane is not written.
template <class D, class S>
bool FillRectColorLoop(const BlitArgs& a) {
    if (!a.dstBits || !a.srcBits) return false;
    ClippedBlit c;
    if (!ClipBlit(a, &c)) return true;
    D value;
    value.ConvertFrom(PixelAt<S>(a.srcBits));
    // Masked once here, so the loop only merges these bits into each pixel.
    const uint32_t fields = value.Raw() & D::kColourMask;
    ForEachPixel<D>(a, c, [&](uint8_t* p) {
        D& d = PixelAt<D>(p);
        d.SetRaw((d.Raw() & ~D::kColourMask) | fields);
    });
    return true;
}

template <class D, class S>
bool FillRect::operator()(const BlitArgs& args) const {
    return FillRectLoop<D, S>(args);
}

template <class D, class S>
bool FillRectColor::operator()(const BlitArgs& args) const {
    return FillRectColorLoop<D, S>(args);
}

GLOAM_INSTANTIATE_DISPATCH(FillRect);
GLOAM_INSTANTIATE_DISPATCH(FillRectColor);

}  // namespace TovoGameSDK4th::Base::Graphics
