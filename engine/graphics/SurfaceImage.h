// Surfaces that can be created at a size and format or loaded from a picture
// file, and CSurface, the memory surface callers create: at each Create or
// Load it picks a DirectDraw, DIB-section or plain DIB surface inside.
#pragma once

#include <memory>
#include <string>

#include "engine/graphics/Surface.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

// Stands for the display's current format wherever a format is given.
constexpr int kDesktopFormat = PixelFormat::Screen;

class ISurfaceImage : public ISurface {
public:
    // gdiAccess only matters to CSurface (a DIB section inside).
    virtual bool Create(int width, int height, bool withAlpha, bool colorKey, int format, bool gdiAccess) = 0;
    // The surface takes the picture's size; the plane comes from its ".alp".
    virtual bool Load(const std::string& fileName, bool colorKey, int format, bool gdiAccess) = 0;
};

// The display format for code 103: 15 or 16 bits R5G6B5, 24 bits R8G8B8,
// 32 bits X8R8G8B8; 103 again for any other depth.
int ResolveDesktopFormat();

class CSurface : public ISurfaceImage {
public:
    CSurface() = default;
    ~CSurface() override { Release(); }

    void Release() override;
    bool IsCreated() override { return m_Inner && m_Inner->IsCreated(); }
    bool IsColorKey() override { return m_Inner && m_Inner->IsColorKey(); }
    bool HasAlpha() override { return m_Inner && m_Inner->HasAlpha(); }
    SIZE GetSize() override { return m_Inner ? m_Inner->GetSize() : SIZE{0, 0}; }
    int GetFormat() override { return m_Inner ? m_Inner->GetFormat() : 0; }
    HBITMAP GetBitmap() override { return m_Inner ? m_Inner->GetBitmap() : nullptr; }
    int GetSurfaceType() override { return SurfaceFacade; }
    HDC GetDC() override { return m_Inner ? m_Inner->GetDC() : nullptr; }
    void ReleaseDC() override {
        if (m_Inner) m_Inner->ReleaseDC();
    }
    bool Lock() override { return m_Inner && m_Inner->Lock(); }
    void Unlock() override {
        if (m_Inner) m_Inner->Unlock();
    }
    uint8_t* GetBits() override { return m_Inner ? m_Inner->GetBits() : nullptr; }
    uint8_t* GetAlphaBits() override { return m_Inner ? m_Inner->GetAlphaBits() : nullptr; }
    int GetPitch() override { return m_Inner ? m_Inner->GetPitch() : 0; }
    int GetAlphaPitch() override { return m_Inner ? m_Inner->GetAlphaPitch() : 0; }
    bool Restore() override { return m_Inner && m_Inner->Restore(); }

    bool Create(int width, int height, bool withAlpha, bool colorKey, int format, bool gdiAccess) override;
    bool Load(const std::string& fileName, bool colorKey, int format, bool gdiAccess) override;

    // The next Create or Load prefers a DirectDraw surface when the window has DirectDraw.
    void SetUseDirectDraw(bool use) { m_UseDirectDraw = use; }
    ISurfaceImage* GetInner() { return m_Inner.get(); }

private:
    void _CreateInner(bool gdiAccess);

    std::unique_ptr<ISurfaceImage> m_Inner;
    bool m_UseDirectDraw = false;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
