/*
 * Runs single-pixel access through the blit code that also handles rectangles, so format
 * conversion exists once: a read is a 1x1 blit into a four-byte buffer, a write is a 1x1 blit out
 * of one, and only alpha writes go to the pixel directly.
 */
#include "engine/pixel/PixelAccess.h"

#include "engine/pixel/Blit.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

bool Inside(const PixelBuffer& b, int x, int y) {
    return b.bits && x >= 0 && y >= 0 && x < b.width && y < b.height;
}

}  // namespace

uint32_t ReadPixel(const PixelBuffer& b, int x, int y) {
    uint8_t out[4] = {0, 0, 0, 0};
    if (!Inside(b, x, y)) return 0;
    DispatchBlit(ConvertBlit{}, out, b.bits, PixelFormat::A8R8G8B8, b.format, nullptr, b.alphaBits, false, 0, 1, 1,
                 b.width, b.height, 4, b.pitch, 0, b.alphaPitch, 0, 0, RECT{x, y, x + 1, y + 1}, RECT{0, 0, 1, 1},
                 255, 0);
    return PixelAt<CPixelA8R8G8B8>(out).Raw();
}

void WritePixel(const PixelBuffer& b, int x, int y, uint32_t colour) {
    if (!Inside(b, x, y)) return;
    CPixelA8R8G8B8 source = CPixelA8R8G8B8::FromArgb(colour);
    // Naming the source X8R8G8B8 keeps the top byte of colour from counting as alpha.
    DispatchBlit(ConvertBlit{}, b.bits, reinterpret_cast<const uint8_t*>(&source), b.format, PixelFormat::X8R8G8B8,
                 b.alphaBits, nullptr, false, 0, b.width, b.height, 1, 1, b.pitch, 4, b.alphaPitch, 0, x, y,
                 RECT{0, 0, 1, 1}, RECT{0, 0, b.width, b.height}, 255, 0);
}

void WritePixelAlpha(const PixelBuffer& b, int x, int y, uint8_t alpha) {
    if (!Inside(b, x, y)) return;
    if (b.alphaBits) {
        // The product is formed in ptrdiff_t, so a large y times the pitch cannot overflow int.
        b.alphaBits[static_cast<ptrdiff_t>(y) * b.alphaPitch + x] = alpha;
        return;
    }
    WithPixelClass(b.format, [&]<class P>() { PixelAt<P>(PixelAddress<P>(b.bits, b.pitch, x, y)).StoreAlpha(alpha); });
}

}  // namespace TovoGameSDK4th::Base::Graphics
