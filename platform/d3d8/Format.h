// Pixel formats of the software device: sizes, and the conversion of one
// pixel to and from 8-bit ARGB (README.md, "Texels and targets").
#pragma once

#include <cstdint>

#include "platform/d3d8/d3d8.h"

namespace d3d8 {

struct FormatInfo {
    uint8_t bytes;  // bytes a pixel; 0 for a format the device does not store
    bool depth;     // a depth/stencil format
    // Field widths and positions of red, green, blue and alpha (width 0: none).
    uint8_t bits[4];
    uint8_t shift[4];
    // Bits written into the unused field(s) of the pixel.
    uint32_t fixedBits;
};

// The description of a format (bytes 0 for one the device does not know).
const FormatInfo& DescribeFormat(D3DFORMAT format);
// A colour format a texture, surface or target may have (20-27, 29, 30).
bool IsColorFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
bool HasAlpha(D3DFORMAT format);

// Expands an n-bit field value to 8 bits by repeating its bits.
uint32_t ExpandField(uint32_t value, unsigned bits);
// One stored pixel (little-endian) as 0xAARRGGBB; alpha 255 without alpha.
uint32_t ReadPixel(const FormatInfo& f, const uint8_t* p);
// Stores 0xAARRGGBB: each field takes the top bits of its channel.
void WritePixel(const FormatInfo& f, uint8_t* p, uint32_t argb);

// The same conversions compiled for one colour format, a row at a time:
// bit for bit ReadPixel and WritePixel.
struct RowCodec {
    uint32_t (*read)(const uint8_t* p);
    void (*expand)(const uint8_t* from, uint32_t* to, int count);
    void (*narrow)(const uint32_t* from, uint8_t* to, int count);
};
// The codec of a colour format (20-27, 29, 30); null for any other.
const RowCodec* CodecFor(D3DFORMAT format);

}  // namespace d3d8
