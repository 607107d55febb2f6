// The two rectangle clippers of the software blits and the touched-rectangle kernel.
#include <algorithm>

#include "engine/pixel/Blit.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

// Left and top may be negative; the clip only has to be non-empty and reach past the origin.
bool ClipUsable(const RECT& c) { return c.right > 0 && c.bottom > 0 && c.left < c.right && c.top < c.bottom; }

}  // namespace

bool ClipBlitRect(POINT* point, RECT* srcRect, const RECT& c, int dstW, int dstH, int srcW, int srcH) {
    if (dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0 || !ClipUsable(c)) return false;
    // The sums run in 64 bits, since adding a 32-bit position to a 32-bit width can overflow.
    int64_t x = point->x, y = point->y;
    int64_t sl = srcRect->left, st = srcRect->top, sr = srcRect->right, sb = srcRect->bottom;
    // From here on dr - x equals sr - sl, and likewise vertically: each trim moves an edge and its
    // partner by the same amount. With x = -5, a source of 0 to 20 and a clip starting at 0, x
    // becomes 0, sl 5 and dr stays 15.
    int64_t dr = x + (sr - sl), db = y + (sb - st);
    // Against the clip rectangle.
    if (x < c.left) sl += c.left - x, x = c.left;
    if (y < c.top) st += c.top - y, y = c.top;
    if (dr > c.right) sr -= dr - c.right, dr = c.right;
    if (db > c.bottom) sb -= db - c.bottom, db = c.bottom;
    // Against the source.
    if (sl < 0) x -= sl, sl = 0;
    if (st < 0) y -= st, st = 0;
    if (sr > srcW) dr -= sr - srcW, sr = srcW;
    if (sb > srcH) db -= sb - srcH, sb = srcH;
    // Against the destination.
    if (x < 0) sl -= x, x = 0;
    if (y < 0) st -= y, y = 0;
    if (dr > dstW) sr -= dr - dstW, dr = dstW;
    if (db > dstH) sb -= db - dstH, db = dstH;
    // Trims only move edges inward, so no earlier bound needs a second pass, but opposite edges
    // may have crossed; that is caught here, before the outputs are written.
    const bool ok = sr > 0 && sb > 0 && sl < srcW && st < srcH && sr > sl && sb > st && dr > 0 && db > 0 &&
                    x < dstW && y < dstH && dr > x && db > y;
    if (!ok) return false;
    *point = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
    *srcRect = RECT{static_cast<LONG>(sl), static_cast<LONG>(st), static_cast<LONG>(sr), static_cast<LONG>(sb)};
    return true;
}

// An edge moved by the clip whose mapped source edge still overhangs the
// source is moved back by the overhang of the mapped edge.
bool ClipStretchBlitRect(RECT* dstRect, RECT* srcRect, const RECT& c, int dstW, int dstH, int srcW, int srcH) {
    if (!ClipUsable(c)) return false;
    const RECT d = *dstRect, s = *srcRect;
    const int64_t dw = int64_t{d.right} - d.left, dh = int64_t{d.bottom} - d.top;
    const int64_t sw = int64_t{s.right} - s.left, sh = int64_t{s.bottom} - s.top;
    // Both scales divide by a width or height minus one, so a size of 1 would divide by zero.
    if (dw <= 1 || dh <= 1 || sw <= 1 || sh <= 1) return false;
    // Scales map last pixel to last pixel: 10 source columns over 19 give 9 / 18 = 0.5, so cutting
    // 4 columns on the left starts the source 2 further in.
    const double kx = double(sw - 1) / double(dw - 1), ky = double(sh - 1) / double(dh - 1);
    const double ikx = double(dw - 1) / double(sw - 1), iky = double(dh - 1) / double(sh - 1);
    // Truncates toward zero; far values are held where no surface reaches.
    auto trunc = [](double v) { return static_cast<int64_t>(std::clamp(v, -1e15, 1e15)); };

    int64_t L = std::max<int64_t>(std::max<int64_t>(d.left, c.left), 0);
    int64_t T = std::max<int64_t>(std::max<int64_t>(d.top, c.top), 0);
    int64_t R = std::min<int64_t>(std::min<int64_t>(d.right, c.right), dstW);
    int64_t B = std::min<int64_t>(std::min<int64_t>(d.bottom, c.bottom), dstH);
    int64_t sl = s.left, st = s.top, sr = s.right, sb = s.bottom;
    // Only a moved edge is remapped; an untouched one keeps its exact source coordinate.
    if (L != d.left) sl = trunc(double(L - d.left) * kx + s.left);
    if (T != d.top) st = trunc(double(T - d.top) * ky + s.top);
    if (R != d.right) sr = trunc(double(R - d.right) * kx + s.right);
    if (B != d.bottom) sb = trunc(double(B - d.bottom) * ky + s.bottom);

    // The destination edge must be computed before the source edge is reset, as it uses the
    // overhang: sl = -3 at ikx = 2 moves L right by 6.
    if (sl < 0) L = trunc(double(L) - double(sl) * ikx), sl = 0;
    if (st < 0) T = trunc(double(T) - double(st) * iky), st = 0;
    if (sr > srcW) R = trunc(double(R) + double(srcW - sr) * ikx), sr = srcW;
    if (sb > srcH) B = trunc(double(B) + double(srcH - sb) * iky), sb = srcH;

    const bool ok = sr > 0 && sb > 0 && sl < srcW && st < srcH && sr > sl && sb > st && R > 0 && B > 0 &&
                    L < dstW && T < dstH && R > L && B > T;
    if (!ok) return false;
    *dstRect = RECT{LONG(L), LONG(T), LONG(R), LONG(B)};
    *srcRect = RECT{LONG(sl), LONG(st), LONG(sr), LONG(sb)};
    return true;
}

RECT BlitDestRectKernel(const BlitArgs& args) {
    ClippedBlit c;
    if (!ClipBlit(args, &c)) return kEmptyRect;
    return RECT{c.x, c.y, c.x + c.Width(), c.y + c.Height()};
}

template <class D, class S>
RECT BlitDestRect::operator()(const BlitArgs& args) const {
    // The rectangle does not depend on the pixel classes, so all pairs share one kernel.
    return BlitDestRectKernel(args);
}

// Matches the extern template declaration in Blit.h and must follow the operator's definition,
// which the dispatch table instantiates for every pair.
GLOAM_INSTANTIATE_DISPATCH(BlitDestRect);

}  // namespace TovoGameSDK4th::Base::Graphics
