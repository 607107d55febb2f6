// The interface of every picture drawn on the screen: an image of any size
// held in a grid of CD3DTexture tiles, drawn as screen quads in four blend
// groups (alpha, add, subtract, replace), plainly, inside a clip rectangle or
// through a transform in perspective; filled, read and copied tile by tile.
#pragma once

#include <string>

#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Restore3DResource.h"
#include "engine/graphics/Surface.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {
class IImageFile;
}

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

// The fourteen forms of one blend group of a tiled picture.
#define GLOAM_TEXTURE_DRAW_GROUP(Draw, Group)                                                                      \
    GLOAM_TEXTURE_DRAW_FORMS(Draw)                                                                                 \
    virtual bool Draw##Transformed(const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c) {                \
        return _DrawTiles(Group, m, dst, src, c);                                                                  \
    }                                                                                                              \
    virtual bool Draw##Transformed(const D3DMATRIX* m, float x, float y, FloatRect src, D3DCOLOR c) {             \
        return Draw##Transformed(m, PlaceAt(x, y, src), src, c);                                                  \
    }                                                                                                              \
    virtual bool Draw(FloatRect dst, FloatRect src, D3DCOLOR c) { return _DrawTiles(Group, nullptr, dst, src, c); }

class ITexture : public CD3DDeviceReference, public IRestore3DResource {
public:
    ITexture() = default;
    ITexture(const ITexture&) = delete;
    ITexture& operator=(const ITexture&) = delete;
    ~ITexture() override = default;

    // Frees every tile and the saved record; unregisters.
    virtual void Release() = 0;
    virtual bool IsCreated() = 0;
    virtual int GetFormat() = 0;
    virtual int GetPool() = 0;
    // {columns, rows}
    virtual SIZE GetTileCount() = 0;
    // The tile's size as requested at its creation.
    virtual SIZE GetTileSize(int column, int row) = 0;
    // The picture's size.
    virtual SIZE GetSize() = 0;
    virtual SIZE GetTileTextureSize(int column, int row) = 0;
    virtual SIZE GetTextureSize() = 0;
    virtual CD3DTexture* GetTile(int column, int row) = 0;
    // Remembers how it was made, then releases; Restore makes it again.
    virtual void SaveAndRelease() = 0;
    virtual void Restore() = 0;
    virtual bool Clear();
    virtual bool Fill(uint32_t colour);
    virtual bool FillRect(uint32_t colour, RECT rect);

    GLOAM_TEXTURE_DRAW_GROUP(Draw, TextureBlend::Alpha)
    GLOAM_TEXTURE_DRAW_GROUP(DrawAdd, TextureBlend::Add)
    GLOAM_TEXTURE_DRAW_GROUP(DrawSub, TextureBlend::Sub)
    GLOAM_TEXTURE_DRAW_GROUP(DrawReplace, TextureBlend::Replace)
    // Draw(dst[i], src[i], c) for each i in turn, the same bits in fewer
    // device draws: a picture of one tile draws them as lists of quads.
    virtual bool DrawRects(const FloatRect* dst, const FloatRect* src, int count, D3DCOLOR c);

    // Device copies (equal formats) and the software conversion of any surface.
    virtual bool CopyFromSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height);
    virtual bool CopyFromD3DTexture(CD3DTexture* source, int dx, int dy, int sx, int sy, int width, int height);
    virtual bool CopyFromTexture(ITexture* source, int dx, int dy, int sx, int sy, int width, int height);
    virtual bool CopyFromImage(Graphics2D::ISurface* source, int dx, int dy, int sx, int sy, int width, int height);
    virtual void SetColorKey(uint32_t argb) { m_ColorKey = argb; }
    // The key at the precision of the tiles' format.
    virtual uint32_t GetColorKey() { return Graphics2D::ReduceColorKey(GetFormat(), m_ColorKey); }
    virtual void SetAutoRestore(bool autoRestore) { m_AutoRestore = autoRestore; }
    virtual bool IsAutoRestore() { return m_AutoRestore; }

    void _RegisterRestore();
    void _UnregisterRestore();
    // The image pixel as A8R8G8B8, 0 outside every tile or when not created.
    uint32_t GetPixel(int x, int y);
    // (0, 0, W, H) of the picture.
    FloatRect WholeSource();

    // Calls work(tile, tile rectangle) for every tile in row order; the
    // rectangles come from the requested tile sizes, or from the allocated
    // sizes. False when not created or when any tile's work fails.
    template <class F>
    bool _WalkTiles(bool allocated, F work);

protected:
    bool _DrawTiles(TextureBlend blend, const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR colour);
    // The pieces of (dx, dy, w, h) in each tile: put(tile, x, y in the tile, source x, y, width, height).
    template <class F>
    bool _CopyPieces(int dx, int dy, int sx, int sy, int width, int height, F put);

    bool m_AutoRestore = true;
    uint32_t m_ColorKey = Graphics2D::kDefaultColorKey;
};

// ITexture plus the three ways to make a picture.
class IImageTexture : public ITexture {
public:
    // An empty picture; 103 is the back buffer's format.
    virtual bool Create(int width, int height, int format, int pool, bool renderTarget) = 0;
    virtual bool CreateFromImage(Graphics2D::IImageFile* image, int format, int pool, bool useColorKey) = 0;
    virtual bool Load(const std::string& fileName, int format, int pool, bool useColorKey) = 0;
};

// Copies out of a tiled picture (false when either side is null or empty).
bool CopyTextureToSurface(Graphics2D::ISurface* destination, ITexture* source, int dx, int dy, int sx, int sy,
                          int width, int height);
bool CopyTextureToD3DTexture(ID3DTexture* destination, ITexture* source, int dx, int dy, int sx, int sy, int width,
                             int height);

template <class F>
bool ITexture::_WalkTiles(bool allocated, F work) {
    if (!IsCreated()) return false;
    const SIZE count = GetTileCount();
    bool result = true;
    LONG y = 0;
    for (int r = 0; r < count.cy; ++r) {
        LONG x = 0;
        for (int c = 0; c < count.cx; ++c) {
            const SIZE s = allocated ? GetTileTextureSize(c, r) : GetTileSize(c, r);
            if (!work(GetTile(c, r), RECT{x, y, x + s.cx, y + s.cy})) result = false;
            x += s.cx;
        }
        y += (allocated ? GetTileTextureSize(0, r) : GetTileSize(0, r)).cy;
    }
    return result;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
