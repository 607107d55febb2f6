/*
 * Replaces the surface that CSurface forwards to: Create and Load both drop the old one, have
 * _CreateInner choose a new kind and let that build itself, and drop it again on failure so that
 * CSurface is left empty.
 */
#include "engine/graphics/SurfaceImage.h"

#include "engine/graphics/DDSurface.h"
#include "engine/graphics/DIBSection.h"
#include "engine/graphics/DirectDraw.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

void CSurface::Release() {
    if (m_Inner) m_Inner->Release();
    m_Inner.reset();
}

void CSurface::_CreateInner(bool gdiAccess) {
    m_Inner.reset();
    CDirectDraw* directDraw = m_UseDirectDraw ? CDirectDrawManager::GetInstance()->Get(GetWindow()) : nullptr;
    // A null here also covers a window without DirectDraw; gdiAccess then decides between the two
    // DIB kinds.
    if (directDraw) m_Inner = std::make_unique<CDDSurface>(directDraw);
    else if (gdiAccess) m_Inner = std::make_unique<CDIBSection>();
    else m_Inner = std::make_unique<CDIB>();
    // Handed over before the caller runs Create or Load on the new surface.
    m_Inner->SetWindow(GetWindow());
    m_Inner->SetAutoRestore(IsAutoRestore());
}

bool CSurface::Create(int width, int height, bool withAlpha, bool colorKey, int format, bool gdiAccess) {
    Release();
    _CreateInner(gdiAccess);
    if (m_Inner->Create(width, height, withAlpha, colorKey, format, gdiAccess)) return true;
    Release();
    return false;
}

bool CSurface::Load(const std::string& fileName, bool colorKey, int format, bool gdiAccess) {
    Release();
    _CreateInner(gdiAccess);
    if (m_Inner->Load(fileName, colorKey, format, gdiAccess)) return true;
    Release();
    return false;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
