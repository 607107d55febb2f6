/*
 * Reads, writes, blends and fills packed pixels whose channel positions come from the masks of a
 * PixelTarget. A pixel is loaded as a little-endian integer, its channels are widened to 8 bits
 * and mixed, then narrowed and stored again. BlendPixel takes a shorter path when the channels are
 * whole bytes. The code keeps no state and takes no lock, so the caller must keep the target's
 * memory alive during a call.
 */
#include "platform/gdi/Pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gdi::detail {
namespace {

// Assembles the lowest byte first whatever the host's byte order; `bytes` must not exceed 4, or
// the shift leaves the 32-bit range.
uint32_t Load(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

void Store(uint8_t* p, int bytes, uint32_t v) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// An 8-bit channel value read out of / put into a mask.
uint8_t Expand(uint32_t pixel, uint32_t mask) {
    // For an absent channel countr_zero would give 32, and shifting a 32-bit value by that is
    // undefined.
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    const uint32_t v = (pixel & mask) >> shift;
    // Adding max / 2 rounds to nearest: with mask 0x7C00 max is 31, and a stored 16 becomes (4080
    // + 15) / 31 = 132.
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

uint32_t Narrow(uint8_t value, uint32_t mask) {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    // Undoes Expand: 132 in a 5-bit mask gives (4092 + 127) / 255 = 16.
    return ((value * max + 127) / 255) << shift;
}

uint8_t Mix(uint8_t from, uint8_t to, uint8_t coverage) {
    // Exact at both ends: coverage 0 returns `from` and 255 returns `to`.
    return static_cast<uint8_t>((from * (255 - coverage) + to * coverage + 127) / 255);
}

}  // namespace

bool DefaultMasks(int bitCount, uint32_t masks[3]) {
    switch (bitCount) {
    case 16:
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
        return true;
    case 24:
    case 32:
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
        return true;
    default:
        return false;
    }
}

COLORREF ReadPixel(const PixelTarget& t, const uint8_t* p) {
    const uint32_t v = Load(p, t.bytesPerPixel);
    return RGB(Expand(v, t.masks[0]), Expand(v, t.masks[1]), Expand(v, t.masks[2]));
}

void WritePixel(const PixelTarget& t, uint8_t* p, COLORREF color, uint8_t alpha) {
    uint32_t v = Narrow(GetRValue(color), t.masks[0]) | Narrow(GetGValue(color), t.masks[1]) |
                 Narrow(GetBValue(color), t.masks[2]);
    if (t.masks[3]) {
        v |= Narrow(alpha, t.masks[3]);
    } else {
        // Bits outside the masks (the X of X8R8G8B8) keep their value.
        const uint32_t used = t.masks[0] | t.masks[1] | t.masks[2];
        v |= Load(p, t.bytesPerPixel) & ~used;
    }
    Store(p, t.bytesPerPixel, v);
}

namespace {
// Blue, green and red in bytes 0, 1, 2 (24 and 32-bit RGB), alpha in byte 3 or none.
bool IsByteLayout(const PixelTarget& t) {
    return t.bytesPerPixel >= 3 && t.masks[0] == 0xFF0000 && t.masks[1] == 0xFF00 &&
           t.masks[2] == 0xFF && (t.masks[3] == 0 || t.masks[3] == 0xFF000000u);
}
}  // namespace

void BlendPixel(const PixelTarget& t, int x, int y, COLORREF color, uint8_t coverage) {
    if (coverage == 0 || x < 0 || y < 0 || x >= t.width || y >= t.height) return;
    uint8_t* p = t.At(x, y);
    if (IsByteLayout(t)) {
        p[0] = Mix(p[0], GetBValue(color), coverage);
        p[1] = Mix(p[1], GetGValue(color), coverage);
        p[2] = Mix(p[2], GetRValue(color), coverage);
        if (t.masks[3]) p[3] = Mix(p[3], 255, coverage);
        return;
    }
    const uint32_t v = Load(p, t.bytesPerPixel);
    const COLORREF old = ReadPixel(t, p);
    const COLORREF mixed = RGB(Mix(GetRValue(old), GetRValue(color), coverage),
                               Mix(GetGValue(old), GetGValue(color), coverage),
                               Mix(GetBValue(old), GetBValue(color), coverage));
    // Without an alpha mask Expand returns 0, and WritePixel ignores the alpha mixed from it.
    WritePixel(t, p, mixed, Mix(Expand(v, t.masks[3]), 255, coverage));
}

// A rectangle wholly outside comes back inverted: 50..60 on a width of 40 gives left 50 and right
// 40, so callers must test with < and not for equality.
RECT Clip(const PixelTarget& t, RECT r) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, t.width);
    r.bottom = std::min<LONG>(r.bottom, t.height);
    return r;
}

void FillRect(const PixelTarget& t, RECT r, COLORREF color) {
    r = Clip(t, r);
    if (r.right <= r.left || r.bottom <= r.top) return;
    // One pixel encoded (bits outside the masks cleared), then copied.
    uint8_t pixel[4] = {0, 0, 0, 0};
    WritePixel(t, pixel, color);
    for (LONG y = r.top; y < r.bottom; ++y) {
        // Found anew for each row because the step between rows may be negative.
        uint8_t* p = t.At(r.left, y);
        for (LONG x = r.left; x < r.right; ++x, p += t.bytesPerPixel) {
            std::memcpy(p, pixel, static_cast<size_t>(t.bytesPerPixel));
        }
    }
}

}  // namespace gdi::detail
