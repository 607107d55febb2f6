// A memory surface whose pixels live in a DirectDraw offscreen plain surface
// in system memory; the alpha plane stays in ordinary memory.
#pragma once

#include <memory>

#include "engine/graphics/DIB.h"
#include "engine/graphics/DirectDrawSurface.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

class CDDSurface : public CDIB {
public:
    explicit CDDSurface(CDirectDraw* directDraw);
    ~CDDSurface() override;

    void Release() override;
    bool IsCreated() override { return m_Surface->IsCreated(); }
    int GetSurfaceType() override { return SurfaceDDSurface; }
    HDC GetDC() override { return m_Surface->GetDC(); }
    void ReleaseDC() override { m_Surface->ReleaseDC(); }
    // Nested locks are counted: the DirectDraw surface is locked once.
    bool Lock() override;
    void Unlock() override;
    uint8_t* GetBits() override { return static_cast<uint8_t*>(m_Surface->GetBits()); }
    int GetPitch() override { return m_Surface->GetPitch(); }

    bool Create(int width, int height, bool withAlpha, bool colorKey, int format, bool gdiAccess) override;

    CDirectDrawSurface* GetDirectDrawSurface() { return m_Surface.get(); }

private:
    [[maybe_unused]] CDirectDraw* m_DirectDraw;  // the owner, kept with the surface
    std::unique_ptr<CDirectDrawSurface> m_Surface;
    int m_LockCount = 0;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
