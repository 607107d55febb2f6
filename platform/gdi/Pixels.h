// Pixel access for the layer's drawing: a rectangle of 16, 24 or 32-bit
// pixels described by colour masks, rows in either order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/WinGdi.h"

namespace gdi::detail {

struct PixelTarget {
    uint8_t* top = nullptr;  // first byte of the top row
    ptrdiff_t step = 0;      // bytes from one row to the one below (negative: bottom-up)
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (0: none)

    bool Valid() const { return top && width > 0 && height > 0 && bytesPerPixel >= 2; }
    uint8_t* At(int x, int y) const { return top + y * step + x * bytesPerPixel; }
};

// The masks of a DIB's BI_RGB layout (16, 24, 32 bits); false for other depths.
bool DefaultMasks(int bitCount, uint32_t masks[3]);

// A pixel's colour (alpha ignored).
COLORREF ReadPixel(const PixelTarget& t, const uint8_t* p);
// Stores a colour, alpha (when the target has it) set to `alpha`.
void WritePixel(const PixelTarget& t, uint8_t* p, COLORREF color, uint8_t alpha = 255);
// Moves the pixel toward `color` by coverage/255; alpha toward 255 likewise.
void BlendPixel(const PixelTarget& t, int x, int y, COLORREF color, uint8_t coverage);
// Fills a rectangle (clipped) with an opaque colour.
void FillRect(const PixelTarget& t, RECT r, COLORREF color);
// The intersection of a rectangle with the target.
RECT Clip(const PixelTarget& t, RECT r);

}  // namespace gdi::detail
