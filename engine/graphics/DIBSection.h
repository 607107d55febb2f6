// A memory surface whose pixels are a GDI DIB section, so that GDI can draw
// into it through a memory device context.
#pragma once

#include "engine/graphics/DIB.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

class CDIBSection : public CDIB {
public:
    CDIBSection() = default;
    ~CDIBSection() override;

    void Release() override;
    bool IsCreated() override { return m_Bitmap != nullptr; }
    HBITMAP GetBitmap() override { return m_Bitmap; }
    int GetSurfaceType() override { return SurfaceDIBSection; }
    // A memory device context with the section selected; one at a time
    // (asking again releases the previous one). Null when not created.
    HDC GetDC() override;
    void ReleaseDC() override;
    bool Lock() override;
    void Unlock() override;

    // 16, 24 or 32-bit formats; the section is top-down.
    bool Create(int width, int height, bool withAlpha, bool colorKey, int format, bool gdiAccess) override;

private:
    HBITMAP m_Bitmap = nullptr;
    HGDIOBJ m_Saved = nullptr;
    bool m_Locked = false;
    HDC m_DC = nullptr;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
