// Raw cores of the image-to-surface conversions. Images hold their rows bottom
// row first and an optional alpha plane top row first; the loops cover the
// whole image (no clipping, positions and rectangles unused).
#pragma once

#include "engine/pixel/Blit.h"

namespace TovoGameSDK4th::Base::Graphics {

// The source format of an image by its bit count: 15, 16, 24, 32; else 0.
int ImageFormatFromBitCount(int bitCount);

// A colour-key match of an image pixel converted into D: both the pixel and
// the key are compared at the coarser precision of the two layouts, colour
// only (the key's alpha does not take part).
template <class D, class S>
bool IsKeyColour(const S& s, uint32_t key) {
    S keyInSource;
    keyInSource.ConvertFrom(CPixelA8R8G8B8::FromArgb(key));
    D keyInDest, pixel;
    keyInDest.ConvertFrom(keyInSource);
    pixel.ConvertFrom(s);
    return pixel.GetR() == keyInDest.GetR() && pixel.GetG() == keyInDest.GetG() &&
           pixel.GetB() == keyInDest.GetB();
}

}  // namespace TovoGameSDK4th::Base::Graphics
