/*
 * Draws, fills, reads and copies a picture that is split over several tile textures. Callers give
 * rectangles in picture coordinates; _WalkTiles hands each tile to a lambda with its rectangle in
 * the picture, and the lambda clips the request to it and passes the piece on in the tile's own
 * coordinates. Drawing scales the pieces in floats through TilePiece, while copies clip whole
 * pixels with Intersect. Tiles the request misses answer true, so that a miss is not taken for a
 * failure.
 */
#include "engine/graphics/Texture.h"

#include <algorithm>

#include "engine/base/Utility.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

namespace {

// The intersection of a and b; false when it is empty.
bool Intersect(RECT* out, const RECT& a, const RECT& b) {
    *out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    // Right and bottom are exclusive: rectangles that only share an edge, one ending at 64 and one
    // starting there, do not intersect. out is written even then.
    return out->left < out->right && out->top < out->bottom;
}

// A region of a tile read back through a staging surface and blended onto
// the destination with full opacity.
bool BlendTileRegion(Graphics2D::ISurface* destination, CD3DTexture* tile, int dx, int dy, int sx, int sy, int width,
                     int height) {
    // The staging surface is exactly as large as the region, so the region lands at its 0, 0 and
    // the blit takes all of it. The first step that fails skips the rest.
    CD3DSurface staging;
    return staging.Create(width, height, tile->GetFormat()) &&
           staging.CopyFromTexture(tile, 0, 0, sx, sy, width, height) &&
           destination->BlendBlit(&staging, dx, dy, RECT{0, 0, width, height}, 255);
}

// The pieces of the source rectangle in each source tile (allocated sizes):
// put(tile, destination x, y, x, y in the tile, width, height).
template <class F>
bool CopyOutOf(ITexture* source, int dx, int dy, int sx, int sy, int width, int height, F put) {
    // With sx 100 and width 100, a tile spanning 128 to 256 gives the overlap 128 to 200: it goes
    // to dx + 28, starts at 0 in the tile and is 72 wide.
    const RECT wanted{sx, sy, sx + width, sy + height};
    return source->_WalkTiles(true, [&](CD3DTexture* tile, RECT r) {
        RECT i;
        if (!Intersect(&i, wanted, r)) return true;
        return put(tile, dx + (i.left - sx), dy + (i.top - sy), i.left - r.left, i.top - r.top, i.right - i.left,
                   i.bottom - i.top);
    });
}

}  // namespace

void ITexture::_RegisterRestore() {
    if (IsAutoRestore()) RegisterRestore3DResource(this);
}

// Does not ask IsAutoRestore, so a registration made before that setting changed is still taken
// back.
void ITexture::_UnregisterRestore() { UnregisterRestore3DResource(this); }

FloatRect ITexture::WholeSource() {
    const SIZE s = GetSize();
    return FloatRect{0, 0, static_cast<float>(s.cx), static_cast<float>(s.cy)};
}

bool ITexture::FillRect(uint32_t colour, RECT rect) {
    return _WalkTiles(false, [&](CD3DTexture* tile, RECT r) {
        RECT i;
        if (!Intersect(&i, rect, r)) return true;
        // Moves the overlap from picture to tile coordinates; whatever part of rect no tile covers
        // is dropped.
        return tile->FillRect(colour, RECT{i.left - r.left, i.top - r.top, i.right - r.left, i.bottom - r.top});
    });
}

bool ITexture::Clear() { return FillRect(0, RECT{0, 0, GetSize().cx, GetSize().cy}); }
bool ITexture::Fill(uint32_t colour) { return FillRect(colour, RECT{0, 0, GetSize().cx, GetSize().cy}); }

// The first tile that contains the point answers, and found keeps later tiles from replacing its
// pixel. A point outside every tile gives 0, which a caller cannot tell from a pixel of that
// value.
uint32_t ITexture::GetPixel(int x, int y) {
    uint32_t pixel = 0;
    bool found = false;
    _WalkTiles(false, [&](CD3DTexture* tile, RECT r) {
        if (found || !Auxiliary::IsPointInRect(r, POINT{x, y})) return true;
        found = true;
        pixel = tile->GetPixel(x - r.left, y - r.top);
        return true;
    });
    return pixel;
}

namespace {

// The piece of dst <- src a tile (r: its rectangle in the picture) draws:
// where it lies and its texels in the tile; false when it draws nothing.
bool TilePiece(RECT r, FloatRect dst, FloatRect src, FloatRect& piece, FloatRect& inTile) {
    // Destination units per texel. Drawing 100 texels 200 wide gives kx 2; a tile spanning 64 to
    // 128 then covers texels 64 to 100, so its piece starts 128 right of dst.left, is 72 wide and
    // uses texels 0 to 36 of the tile.
    const float kx = dst.Width() / src.Width(), ky = dst.Height() / src.Height();
    const float left = static_cast<float>(r.left), top = static_cast<float>(r.top);
    const float l = std::max(left, src.left), t = std::max(top, src.top);
    const float rt = std::min(static_cast<float>(r.right), src.right);
    const float b = std::min(static_cast<float>(r.bottom), src.bottom);
    // A source of no width or height, or with its edges swapped, ends here, before the scales
    // divided by its size are used.
    if (!(l < rt && t < b)) return false;
    piece = FloatRect{dst.left + (l - src.left) * kx, dst.top + (t - src.top) * ky, 0, 0};
    piece.right = piece.left + (rt - l) * kx;
    piece.bottom = piece.top + (b - t) * ky;
    inTile = FloatRect{l - left, t - top, rt - left, b - top};
    return true;
}

}  // namespace

bool ITexture::_DrawTiles(TextureBlend blend, const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR colour) {
    const SIZE image = GetSize();
    // The centre of the whole picture, not of the tile: every piece drawn with a matrix gets the
    // same one, whichever tile it comes from.
    const float cx = static_cast<float>(image.cx) * 0.5f, cy = static_cast<float>(image.cy) * 0.5f;
    return _WalkTiles(false, [&](CD3DTexture* tile, RECT r) {
        FloatRect piece, inTile;
        if (!TilePiece(r, dst, src, piece, inTile)) return true;
        return m != nullptr ? tile->DrawPerspective(blend, m, piece, inTile, colour, cx, cy)
                            : tile->DrawQuad(blend, piece, inTile, colour);
    });
}

bool ITexture::DrawRects(const FloatRect* dst, const FloatRect* src, int count, D3DCOLOR c) {
    const SIZE tiles = GetTileCount();
    // The pieces of several tiles would be drawn tile by tile, out of order.
    if (tiles.cx != 1 || tiles.cy != 1) {
        bool ok = true;
        // Draw stands before ok in the condition, so a rectangle that fails does not keep the
        // later ones from being drawn.
        for (int i = 0; i < count; ++i) ok = Draw(dst[i], src[i], c) && ok;
        return ok;
    }
    // Pieces are gathered in fixed arrays and drawn in batches: 150 rectangles that all touch the
    // tile go out as 64, 64 and 22.
    constexpr int kPieces = 64;
    return _WalkTiles(false, [&](CD3DTexture* tile, RECT r) {
        FloatRect pieces[kPieces], inTile[kPieces];
        bool ok = true;
        int n = 0;
        for (int i = 0; i < count; ++i) {
            // A rectangle that draws nothing leaves n alone, so the next one reuses its slot.
            if (TilePiece(r, dst[i], src[i], pieces[n], inTile[n])) ++n;
            // Flushes a full batch at once, so n stays within the arrays, and the remainder at the
            // last rectangle, even if that one drew nothing itself. The n > 0 test avoids an empty
            // batch.
            if (n == kPieces || (i + 1 == count && n > 0)) {
                ok = tile->DrawQuads(TextureBlend::Alpha, pieces, inTile, n, c) && ok;
                n = 0;
            }
        }
        return ok;
    });
}

// ---- copies into the tiles ----

template <class F>
bool ITexture::_CopyPieces(int dx, int dy, int sx, int sy, int width, int height, F put) {
    // The counterpart of CopyOutOf: here the destination rectangle is what gets clipped to the
    // tiles, and the source position moves along with it. With dx 100 and a tile starting at 128,
    // the source is read from sx + 28. put takes the position in the tile first, then the one in
    // the source.
    const RECT wanted{dx, dy, dx + width, dy + height};
    return _WalkTiles(false, [&](CD3DTexture* tile, RECT r) {
        RECT i;
        if (!Intersect(&i, wanted, r)) return true;
        return put(tile, i.left - r.left, i.top - r.top, sx + (i.left - dx), sy + (i.top - dy), i.right - i.left,
                   i.bottom - i.top);
    });
}

bool ITexture::CopyFromSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) {
    if (source == nullptr) return false;
    return _CopyPieces(dx, dy, sx, sy, width, height, [&](CD3DTexture* tile, int x, int y, int px, int py, int w, int h) {
        return tile->CopyFromSurface(source, x, y, px, py, w, h);
    });
}

bool ITexture::CopyFromImage(Graphics2D::ISurface* source, int dx, int dy, int sx, int sy, int width, int height) {
    if (source == nullptr) return false;
    return _CopyPieces(dx, dy, sx, sy, width, height, [&](CD3DTexture* tile, int x, int y, int px, int py, int w, int h) {
        return tile->CopyFromImage(source, x, y, px, py, w, h);
    });
}

bool ITexture::CopyFromD3DTexture(CD3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) {
    // The surface object is used only between AcquireSurface and ReleaseSurface. The result is
    // kept in ok so that the release also follows a failed copy.
    if (source == nullptr || !IsCreated() || !source->AcquireSurface()) return false;
    const bool ok = CopyFromSurface(source->GetSurfaceObject(), dx, dy, sx, sy, width, height);
    source->ReleaseSurface();
    return ok;
}

bool ITexture::CopyFromTexture(ITexture* source, int dx, int dy, int sx, int sy, int width, int height) {
    if (source == nullptr || !IsCreated() || !source->IsCreated()) return false;
    const RECT wanted{sx, sy, sx + width, sy + height};
    // Both pictures may be tiled, so each source tile's overlap is split again by _CopyPieces over
    // the destination's tiles. With tiles 256 wide on both sides, copying 300 columns from 0 to
    // 100 takes three copies: to 100 up to 256, 256 up to 356, and 356 up to 400.
    return source->_WalkTiles(false, [&](CD3DTexture* from, RECT rs) {
        RECT is;
        if (!Intersect(&is, wanted, rs)) return true;
        const int px = dx + (is.left - sx), py = dy + (is.top - sy);
        return _CopyPieces(px, py, is.left - rs.left, is.top - rs.top, is.right - is.left, is.bottom - is.top,
                           [&](CD3DTexture* to, int x, int y, int fx, int fy, int w, int h) {
                               return to->CopyFromTexture(from, x, y, fx, fy, w, h);
                           });
    });
}

// ---- copies out of a tiled picture ----

bool CopyTextureToSurface(Graphics2D::ISurface* destination, ITexture* source, int dx, int dy, int sx, int sy,
                          int width, int height) {
    if (destination == nullptr || source == nullptr || !destination->IsCreated() || !source->IsCreated())
        return false;
    return CopyOutOf(source, dx, dy, sx, sy, width, height,
                     [&](CD3DTexture* tile, int x, int y, int tx, int ty, int w, int h) {
                         // Blends each piece over what the destination holds, through a staging
                         // surface of its own. Pieces done before a failure stay in the
                         // destination.
                         return BlendTileRegion(destination, tile, x, y, tx, ty, w, h);
                     });
}

bool CopyTextureToD3DTexture(ID3DTexture* destination, ITexture* source, int dx, int dy, int sx, int sy, int width,
                             int height) {
    if (destination == nullptr || source == nullptr || !destination->IsCreated() || !source->IsCreated())
        return false;
    return CopyOutOf(source, dx, dy, sx, sy, width, height,
                     [&](CD3DTexture* tile, int x, int y, int tx, int ty, int w, int h) {
                         // Copies texture to texture, without the staging surface and blend that
                         // CopyTextureToSurface uses.
                         return destination->CopyFromTexture(tile, x, y, tx, ty, w, h);
                     });
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
