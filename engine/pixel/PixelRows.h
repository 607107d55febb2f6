// Packed row conversions between the 24-bit and the 32-bit byte layouts, the
// common pairs of bitmap saving and image loading. Each gives exactly the
// result of the pixel classes' ConvertFrom.
#pragma once

#include <cstdint>

namespace TovoGameSDK4th::Base::Graphics {

// w pixels of A8R8G8B8 or X8R8G8B8 into R8G8B8: bytes 0-2 of each pixel.
void ConvertRow32To24(uint8_t* dst, const uint8_t* src, int w);

// w pixels of R8G8B8 into a 32-bit layout whose fourth byte becomes fourth
// (255 for A8R8G8B8, 0 for X8R8G8B8).
void ConvertRow24To32(uint8_t* dst, const uint8_t* src, int w, uint8_t fourth);

// The scalar forms, the reference of the packed ones.
void ConvertRow32To24Reference(uint8_t* dst, const uint8_t* src, int w);
void ConvertRow24To32Reference(uint8_t* dst, const uint8_t* src, int w, uint8_t fourth);

}  // namespace TovoGameSDK4th::Base::Graphics
