// One-pixel reads and writes on a raw pixel buffer: the cores of the
// surfaces' GetPixel, SetPixel and SetPixelAlpha.
#pragma once

#include <cstdint>

namespace TovoGameSDK4th::Base::Graphics {

// A locked pixel buffer as the blits see it; alphaBits null without a plane.
struct PixelBuffer {
    uint8_t* bits = nullptr;
    int format = 0;
    int width = 0, height = 0, pitch = 0;
    uint8_t* alphaBits = nullptr;
    int alphaPitch = 0;
};

// The pixel at (x, y) as A8R8G8B8; with a plane its alpha is the plane byte
// times the pixel's own alpha. 0 outside the buffer or for a format without class.
uint32_t ReadPixel(const PixelBuffer& buffer, int x, int y);

// Converts colour (its top byte is not alpha) into the pixel at (x, y); with a
// plane the plane byte and the pixel's alpha channel become 255. Nothing outside.
void WritePixel(const PixelBuffer& buffer, int x, int y, uint32_t colour);

// Sets only the alpha of the pixel at (x, y): the plane byte when there is a
// plane, else the pixel's own alpha channel (nothing for a layout without
// one). The colour is kept. Nothing outside the buffer.
void WritePixelAlpha(const PixelBuffer& buffer, int x, int y, uint8_t alpha);

}  // namespace TovoGameSDK4th::Base::Graphics
