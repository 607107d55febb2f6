/*
 * Puts the pixels of a memory surface into a DirectDraw surface while the base class keeps the
 * description and alpha plane. Create lets _Prepare resolve the format before the offscreen
 * surface is made, then _Finish stores the description.
 */
#include "engine/graphics/DDSurface.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

CDDSurface::CDDSurface(CDirectDraw* directDraw)
    : m_DirectDraw(directDraw), m_Surface(std::make_unique<CDirectDrawSurface>(directDraw)) {}

CDDSurface::~CDDSurface() { CDDSurface::Release(); }

void CDDSurface::Release() {
    // One unlock is enough however deep the nesting was.
    if (m_LockCount > 0) m_Surface->Unlock();
    m_LockCount = 0;
    m_Surface->ReleaseDC();
    m_Surface->Release();
    CDIB::Release();
}

bool CDDSurface::Create(int width, int height, bool withAlpha, bool colorKey, int format, bool) {
    Release();
    const int pitch = _Prepare(width, height, &format);
    if (pitch == 0 || !m_Surface->CreateOffscreen(width, height, format, true) ||
        !_Finish(width, height, withAlpha, colorKey, format, pitch)) {
        Release();
        return false;
    }
    // New pixels start cleared, as in every memory surface.
    Clear();
    return true;
}

bool CDDSurface::Lock() {
    if (m_LockCount == 0 && !m_Surface->Lock()) return false;
    ++m_LockCount;
    return true;
}

void CDDSurface::Unlock() {
    if (m_LockCount == 0) return;
    // After two Locks the first Unlock leaves the count at 1 and the pixels locked.
    if (--m_LockCount == 0) m_Surface->Unlock();
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
