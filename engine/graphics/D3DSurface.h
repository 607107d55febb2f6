// One IDirect3DSurface8 of the current window's device as an ISurface: the
// staging surface of texture uploads, a texture's level-0 surface while it is
// acquired, a depth-stencil surface or a render target handed to the device.
// Its pixels are reachable by the software blits while it is locked.
#pragma once

#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/Surface.h"
#include "platform/d3d8/d3d8.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {
class IImageFile;
}

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

class ID3DTexture;

// The format code that stands for the back buffer's format.
constexpr int kBackBufferFormat = PixelFormat::Screen;

class CD3DSurface : public CD3DDeviceReference, public Graphics2D::ISurface {
public:
    CD3DSurface() = default;
    ~CD3DSurface() override;

    virtual bool IsLocked() { return m_Bits != nullptr; }

    // ---- ISurface ----
    void Release() override;
    bool IsCreated() override { return m_Surface != nullptr; }
    bool IsColorKey() override { return false; }
    bool HasAlpha() override { return false; }
    SIZE GetSize() override;
    int GetFormat() override { return GetDesc().Format; }
    HBITMAP GetBitmap() override { return nullptr; }
    int GetSurfaceType() override { return Graphics2D::SurfaceD3DSurface; }
    HDC GetDC() override { return nullptr; }
    void ReleaseDC() override {}
    bool Lock() override;
    void Unlock() override;
    uint8_t* GetBits() override { return m_Bits; }
    uint8_t* GetAlphaBits() override { return nullptr; }
    int GetPitch() override { return m_Pitch; }
    int GetAlphaPitch() override { return 0; }
    bool Restore() override { return false; }

    // Takes over the caller's reference; null releases and gives false.
    bool Attach(IDirect3DSurface8* surface);
    // An image surface; 103 is the back buffer's format; a refused
    // A8R8G8B8 or X8R8G8B8 falls back to A4R4G4B4 once.
    bool Create(int width, int height, int format);
    bool CreateDepthStencil(int width, int height, int format);
    // The image at its size in the format; with the key, pixels equal to
    // this surface's colour key become transparent; the plane gives alpha.
    bool CreateFromImage(Graphics2D::IImageFile* image, int format, bool useColorKey);
    // The image as a mask: its blue channel becomes the alpha (colour zeroed).
    bool CreateAlphaFromImage(Graphics2D::IImageFile* image, int format);
    // Zeroed when not created or on failure.
    D3DSURFACE_DESC GetDesc();
    IDirect3DSurface8* GetSurface() { return m_Surface; }
    // Device copies (CopyRects) into this surface.
    bool CopyFrom(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height);
    bool CopyFromTexture(ID3DTexture* source, int dx, int dy, int sx, int sy, int width, int height);

private:
    template <class Op>
    bool _FromImage(Graphics2D::IImageFile* image, int format, Op op, bool useColorKey, bool clearFirst);

    IDirect3DSurface8* m_Surface = nullptr;
    int m_Pitch = 0;
    uint8_t* m_Bits = nullptr;
};

// CopyRects of (sx, sy, sx + width, sy + height) from source to (dx, dy) of destination.
bool CopySurfaceRect(IDirect3DSurface8* destination, IDirect3DSurface8* source, int dx, int dy, int sx, int sy,
                     int width, int height);

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
