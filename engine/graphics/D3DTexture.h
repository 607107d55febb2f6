// One Direct3D 8 texture with a single level: the tile of the tiled
// pictures, the body of the single textures and the render target of the
// render-texture pool.  It decides the size and format a request really
// gets, uploads images through a staging surface, locks its pixels for the
// software blits, copies regions on the device, re-creates itself after a
// device loss from its creation record and draws itself as screen quads in
// four blend groups.
#pragma once

#include <string>

#include "engine/base/CriticalSection.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/Restore3DResource.h"
#include "engine/graphics/Surface.h"
#include "platform/d3d8/d3d8.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

// Left, top, right, bottom in pixels; (0, 0, W, H) covers a W x H picture.
struct FloatRect {
    float left, top, right, bottom;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

// How a textured quad meets the target (s = texel x colour, d = target):
// alpha s*sa + d*(1-sa); add s*s + d; subtract d - s*s; replace s*sa.
enum class TextureBlend { Alpha, Add, Sub, Replace };

// The textured screen vertex (FVF 0x144) and the untextured one (0x44).
struct TextureVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
struct ColorVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
};
constexpr DWORD kTextureVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kColorVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// The record a texture is made again from after a loss or by its owner.
struct CTextureCreateInfo {
    bool m_SavedOnDeviceLoss = false;
    bool m_SavedByOwner = false;
    int m_Width = 0, m_Height = 0;
    int m_Format = 0;  // 103 when created with the back buffer's format
    int m_Pool = 0;
    bool m_RenderTarget = false;
    bool m_AutoRestore = false;
    bool m_ColorKey = false;
    std::string m_FileName;
    bool m_Mask = false;
    void Reset() { *this = CTextureCreateInfo(); }
};

class ID3DTexture : public Graphics2D::ISurface {
public:
    virtual SIZE GetTextureSize() = 0;
    virtual int GetPool() = 0;
    virtual bool IsRenderTarget() = 0;
    virtual IDirect3DTexture8* GetD3DTexture() = 0;
    virtual bool IsLocked() = 0;
    // The level-0 surface held by GetSurfaceObject until ReleaseSurface.
    virtual bool AcquireSurface() = 0;
    virtual bool ReleaseSurface() = 0;
    virtual bool IsSurfaceAcquired() = 0;
    virtual CD3DSurface* GetSurfaceObject() = 0;
    virtual void OnLostDevice() = 0;
    virtual void OnResetDevice() = 0;
    virtual void OnDestroyDevice() = 0;
    // Releases, remembering how to make the texture again with Restore
    // (a device reset does not re-create it).
    virtual void SaveAndRelease() = 0;
    virtual void RestoreSaved() = 0;
    // Device copies; the formats must be equal.
    virtual bool CopyFromSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) = 0;
    virtual bool CopyFromTexture(ID3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) = 0;
};

inline FloatRect PlaceAt(float x, float y, FloatRect src) { return FloatRect{x, y, x + src.Width(), y + src.Height()}; }

// The draw forms every texture class shares, the clipped ones and those
// that only fill in a position or the whole source, for the group whose
// plain form is named Draw.  The class gives the cores and WholeSource().
#define GLOAM_TEXTURE_DRAW_FORMS(Draw)                                                                            \
    virtual bool Draw##Transformed(const D3DMATRIX* m, FloatRect dst, FloatRect src, RECT clip, D3DCOLOR c) {      \
        return DrawClipped(this, clip, [&] { return Draw##Transformed(m, dst, src, c); });                         \
    }                                                                                                              \
    virtual bool Draw##Transformed(const D3DMATRIX* m, float x, float y, FloatRect src, RECT clip, D3DCOLOR c) {  \
        return DrawClipped(this, clip, [&] { return Draw##Transformed(m, x, y, src, c); });                        \
    }                                                                                                              \
    virtual bool Draw##Transformed(const D3DMATRIX* m, float x, float y, RECT clip, D3DCOLOR c) {                 \
        return Draw##Transformed(m, x, y, WholeSource(), clip, c);                                                \
    }                                                                                                              \
    virtual bool Draw##Transformed(const D3DMATRIX* m, float x, float y, D3DCOLOR c) {                            \
        return Draw##Transformed(m, x, y, WholeSource(), c);                                                      \
    }                                                                                                              \
    virtual bool Draw(FloatRect dst, FloatRect src, RECT clip, D3DCOLOR c) {                                       \
        return DrawClipped(this, clip, [&] { return Draw(dst, src, c); });                                         \
    }                                                                                                              \
    virtual bool Draw(float x, float y, FloatRect src, RECT clip, D3DCOLOR c) {                                    \
        return DrawClipped(this, clip, [&] { return Draw(x, y, src, c); });                                        \
    }                                                                                                              \
    virtual bool Draw(float x, float y, RECT clip, D3DCOLOR c) { return Draw(x, y, WholeSource(), clip, c); }      \
    virtual bool Draw(float x, float y, FloatRect src, D3DCOLOR c) { return Draw(PlaceAt(x, y, src), src, c); }    \
    virtual bool Draw(float x, float y, D3DCOLOR c) { return Draw(x, y, WholeSource(), c); }

// The fifteen draw forms of one blend group of a single texture: the
// perspective core with its centre, the forms with the centre at half the
// requested size, the plain core and the caller's vertices.
#define GLOAM_D3DTEXTURE_DRAW_GROUP(Draw, Group)                                                                    \
    GLOAM_TEXTURE_DRAW_FORMS(Draw)                                                                                 \
    virtual bool Draw##Transformed(const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c, float cx,        \
                                   float cy) {                                                                    \
        return DrawPerspective(Group, m, dst, src, c, cx, cy);                                                     \
    }                                                                                                              \
    virtual bool Draw##Transformed(const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR c) {                \
        return Draw##Transformed(m, dst, src, c, HalfWidth(), HalfHeight());                                      \
    }                                                                                                              \
    virtual bool Draw##Transformed(const D3DMATRIX* m, float x, float y, FloatRect src, D3DCOLOR c, float cx,     \
                                   float cy) {                                                                    \
        return Draw##Transformed(m, PlaceAt(x, y, src), src, c, cx, cy);                                          \
    }                                                                                                              \
    virtual bool Draw##Transformed(const D3DMATRIX* m, float x, float y, FloatRect src, D3DCOLOR c) {             \
        return Draw##Transformed(m, x, y, src, c, HalfWidth(), HalfHeight());                                     \
    }                                                                                                              \
    virtual bool Draw(FloatRect dst, FloatRect src, D3DCOLOR c) { return DrawQuad(Group, dst, src, c); }           \
    virtual bool Draw##Vertices(const void* vertices, UINT stride, DWORD fvf, D3DPRIMITIVETYPE type, UINT count) { \
        return DrawVerticesAs(Group, vertices, stride, fvf, type, count);                                         \
    }

// Runs draw() with the viewport narrowed to clip (intersected with the render
// target) and puts the viewport back; false without drawing when the
// texture is not created, true without drawing when nothing is left.
template <class T, class F>
bool DrawClipped(T* texture, RECT clip, F draw);

class CD3DTexture : public CD3DDeviceReference, public IRestore3DResource, public ID3DTexture {
public:
    CD3DTexture() = default;
    ~CD3DTexture() override;

    // Requested size rounded up to powers of two (square on square-only
    // devices); 103 is the back buffer's format; a refused 21 to 24 becomes
    // A4R4G4B4, a failed default-pool creation is tried in the managed pool.
    virtual bool Create(int width, int height, int format, int pool, bool renderTarget);
    virtual bool CreateFromImage(Graphics2D::IImageFile* image, int format, int pool, bool useColorKey);
    virtual bool Load(const std::string& fileName, int format, int pool, bool useColorKey);
    // The image as a mask: its blue channel gives the alpha.
    virtual bool CreateFromImageNoKey(Graphics2D::IImageFile* image, int format, int pool);
    virtual bool LoadNoKey(const std::string& fileName, int format, int pool);
    // Software conversion of a region of any surface into this texture.
    virtual bool CopyFromImage(Graphics2D::ISurface* source, int dx, int dy, int sx, int sy, int width, int height);

    GLOAM_D3DTEXTURE_DRAW_GROUP(Draw, TextureBlend::Alpha)
    GLOAM_D3DTEXTURE_DRAW_GROUP(DrawAdd, TextureBlend::Add)
    GLOAM_D3DTEXTURE_DRAW_GROUP(DrawSub, TextureBlend::Sub)
    GLOAM_D3DTEXTURE_DRAW_GROUP(DrawReplace, TextureBlend::Replace)

    // ---- ISurface ----
    void Release() override;
    bool IsCreated() override;
    bool IsColorKey() override { return false; }
    bool HasAlpha() override { return false; }
    SIZE GetSize() override;
    int GetFormat() override;
    HBITMAP GetBitmap() override { return nullptr; }
    int GetSurfaceType() override { return Graphics2D::SurfaceD3DTexture; }
    HDC GetDC() override { return nullptr; }
    void ReleaseDC() override {}
    bool Lock() override;
    void Unlock() override;
    uint8_t* GetBits() override;
    uint8_t* GetAlphaBits() override { return nullptr; }
    int GetPitch() override;
    int GetAlphaPitch() override { return 0; }
    // Re-creation from a record saved on device loss; true.
    bool Restore() override;
    bool Clear() override;
    // The whole allocation, also beyond the requested size.
    bool Fill(uint32_t colour) override;
    bool FillRect(uint32_t colour, RECT rect) override;

    // ---- ID3DTexture ----
    SIZE GetTextureSize() override;
    int GetPool() override;
    bool IsRenderTarget() override;
    IDirect3DTexture8* GetD3DTexture() override;
    bool IsLocked() override;
    bool AcquireSurface() override;
    bool ReleaseSurface() override;
    bool IsSurfaceAcquired() override;
    CD3DSurface* GetSurfaceObject() override { return &m_Surface; }
    void OnLostDevice() override;
    void OnResetDevice() override;
    void OnDestroyDevice() override;
    void SaveAndRelease() override;
    void RestoreSaved() override;
    bool CopyFromSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) override;
    bool CopyFromTexture(ID3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) override;

    // ---- not virtual ----
    // Level 0 with a reference for the caller, or null.
    IDirect3DSurface8* GetSurface();
    D3DSURFACE_DESC GetDesc();
    const CTextureCreateInfo& GetCreateInfo() const { return m_Info; }
    std::string GetFileName();

    // The draw primitives every form ends on.  The plain quad maps src
    // (texels, against the allocated size) onto dst; the perspective quad
    // maps dst through m, then pulls each corner towards the transformed
    // centre by f / (z + f) with f = 7 * max(cx, cy): a corner at or behind
    // the eye (z + f <= 0) draws nothing and fails.
    bool DrawQuad(TextureBlend blend, FloatRect dst, FloatRect src, D3DCOLOR colour);
    // The plain quads dst[i] <- src[i] one after the other, a triangle list
    // of many at a time: the triangles DrawQuad gives each, in its order.
    bool DrawQuads(TextureBlend blend, const FloatRect* dst, const FloatRect* src, int count, D3DCOLOR colour);
    bool DrawPerspective(TextureBlend blend, const D3DMATRIX* m, FloatRect dst, FloatRect src, D3DCOLOR colour,
                         float cx, float cy);
    bool DrawVerticesAs(TextureBlend blend, const void* vertices, UINT stride, DWORD fvf, D3DPRIMITIVETYPE type,
                        UINT count);

    // (0, 0, requested width, requested height)
    FloatRect WholeSource() {
        const SIZE s = GetSize();
        return FloatRect{0, 0, static_cast<float>(s.cx), static_cast<float>(s.cy)};
    }

private:
    float HalfWidth() { return static_cast<float>(GetSize().cx) * 0.5f; }
    float HalfHeight() { return static_cast<float>(GetSize().cy) * 0.5f; }

    // A query under the texture's lock.
    template <class F>
    auto _Locked(F read) {
        Thread::CCriticalLock lock(m_Lock);
        return read();
    }
    // copy() with the level-0 surface acquired.
    template <class Source, class F>
    bool _CopyIntoLevel(Source* source, F copy);
    template <class MakeSurface, class Mark>
    bool _CreateFrom(Graphics2D::IImageFile* image, int format, int pool, MakeSurface make, Mark mark);
    template <class Create>
    bool _LoadWith(const std::string& fileName, Create create);
    CTextureCreateInfo _Record(bool onLoss);
    void _Recreate(const CTextureCreateInfo& info);
    bool _FillDefaultPool(uint32_t colour, RECT rect);
    void _SetStates(CD3DDevice* device, TextureBlend blend, DWORD fvf);
    static void _ResetStates(CD3DDevice* device);

    IDirect3DTexture8* m_Texture = nullptr;
    std::string m_FileName;
    bool m_Mask = false;
    int m_Width = 0, m_Height = 0;
    int m_TextureWidth = 0, m_TextureHeight = 0;
    int m_Format = 0;
    int m_Pool = 0;
    bool m_RenderTarget = false;
    bool m_Locked = false;
    int m_Pitch = 0;
    uint8_t* m_Bits = nullptr;
    bool m_ColorKeyFlag = false;
    bool m_AutoRestoreAtCreation = false;
    bool m_SurfaceAcquired = false;
    CD3DSurface m_Surface;
    bool m_BackBufferFormat = false;
    CTextureCreateInfo m_Info;
    Thread::CCriticalSection m_Lock;
};

// Untextured screen quads: the colour blended by its alpha, and the
// inversion of the covered target (1 - d); false for a null device.
bool DrawFillRect(CD3DDevice* device, float left, float top, float right, float bottom, D3DCOLOR argb);
bool InvertRect(CD3DDevice* device, float left, float top, float right, float bottom);

// A corner of a transformed draw on the screen: pre-transformed x, y, z, rhw.
struct ProjectedCorner {
    float x, y, z, rhw;
};
// The projection of the transformed draws: the corners of dst (top-left,
// top-right, bottom-left, bottom-right) through m, each pulled towards the
// transformed centre (cx, cy) by f / (z + f) with f = 7 * max(cx, cy), then
// moved half a pixel up and left onto the pixel centres.  False for a null
// matrix, a corner at or behind the eye or a value that is not finite.
bool ProjectCorners(const D3DMATRIX* m, FloatRect dst, float cx, float cy, ProjectedCorner out[4]);

// v through m with w = 1, then divided by w (in place); a copy of the result.
D3DVECTOR TransformVector3(D3DVECTOR* v, const D3DMATRIX* m);

// The clip viewport: clip intersected with the current render target.
// False when nothing is left.
bool ClipViewport(CD3DDevice* device, RECT clip, CD3DViewport* viewport);

template <class T, class F>
bool DrawClipped(T* texture, RECT clip, F draw) {
    if (!texture->IsCreated()) return false;
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    if (device == nullptr) return false;
    CD3DViewport clipped;
    const CD3DViewport saved = device->GetViewport();
    if (!ClipViewport(device, clip, &clipped)) return true;
    device->SetViewport(&clipped);
    const bool result = draw();
    device->SetViewport(&saved);
    return result;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
