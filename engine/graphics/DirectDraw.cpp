/*
 * Creates a DirectDraw 7 object through COM for one window, with a clipper bound to that window,
 * and takes both down again. _Initialize prefers the display driver and falls back to software
 * emulation; if both fail, m_DirectDraw stays null and the other calls return false. COM is
 * entered once per successful object and left once, either on the failure path or in the
 * destructor.
 */
#include "engine/graphics/DirectDraw.h"

#include "engine/base/DebugLog.h"
#include "engine/base/ThreadLocal.h"
#include "engine/graphics/DirectDrawSurface.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {

CDirectDrawClipper::CDirectDrawClipper(CDirectDraw* owner) {
    IDirectDraw7* dd = owner->GetDirectDraw();
    if (dd == nullptr || FAILED(dd->CreateClipper(0, &m_Clipper, nullptr))) {
        m_Clipper = nullptr;
        DebugLog("%s", SJIS("CDirectDrawClipper::CDirectDrawClipper() DirectDrawClipper作成失敗"));
        return;
    }
    // Binding to the window lets DirectDraw take the clip list from the window's visible area. A
    // clipper that cannot be bound is dropped, so GetClipper returns null.
    if (FAILED(m_Clipper->SetHWnd(0, owner->GetHWnd()))) {
        DebugLog("%s", SJIS("CDirectDrawClipper::CDirectDrawClipper() SetHWnd()に失敗しました"));
        m_Clipper->Release();
        m_Clipper = nullptr;
    }
}

CDirectDrawClipper::~CDirectDrawClipper() {
    if (m_Clipper != nullptr) m_Clipper->Release();
}

CDirectDraw::CDirectDraw(HWND window) : m_HWnd(window) {
    if (!_Initialize()) DebugLog("%s", SJIS("CDirectDraw::CDirectDraw() DirectDraw作成に失敗しました"));
}

CDirectDraw::~CDirectDraw() {
    delete m_Clipper;
    m_Clipper = nullptr;
    // A null object means _Initialize failed and has already balanced its COM call, so leaving
    // here avoids a second uninitialize.
    if (m_DirectDraw == nullptr) return;
    if (m_FullScreen) {
        RestoreDisplayMode();
        SetCooperativeLevel(DDSCL_NORMAL | DDSCL_MULTITHREADED);
    }
    // The surfaces were created by this DirectDraw object, so they are emptied before it is
    // released.
    CDirectDrawSurfaceManager::GetInstance()->ReleaseSurfacesOf(this);
    m_DirectDraw->Release();
    m_DirectDraw = nullptr;
    Thread::ComUninitializeThread();
}

bool CDirectDraw::_Initialize() {
    if (!Thread::ComInitializeThread()) return false;
    void* object = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7,
                                &object))) {
        DebugLog("%s", SJIS("CDirectDraw::_Initialize() CoCreateInstanceに失敗しました"));
        Thread::ComUninitializeThread();
        return false;
    }
    m_DirectDraw = static_cast<IDirectDraw7*>(object);
    // An object made by CoCreateInstance has to be initialized before use; null selects the active
    // display driver.
    if (FAILED(m_DirectDraw->Initialize(nullptr))) {
        DebugLog("%s", SJIS("CDirectDraw::_Initialize() HALでのInitializeに失敗しました"));
        if (FAILED(m_DirectDraw->Initialize(DDCREATE_EMULATIONONLY))) {
            DebugLog("%s", SJIS("CDirectDraw::_Initialize() HELでのInitializeに失敗しました"));
            m_DirectDraw->Release();
            m_DirectDraw = nullptr;
            Thread::ComUninitializeThread();
            return false;
        }
    }
    SetCooperativeLevel(DDSCL_NORMAL | DDSCL_MULTITHREADED);
    // The clipper is built from m_DirectDraw, so it comes after initialization. Its failure is
    // logged but does not fail the whole object.
    _CreateClipper();
    return true;
}

void CDirectDraw::_CreateClipper() {
    delete m_Clipper;
    m_Clipper = new CDirectDrawClipper(this);
}

bool CDirectDraw::SetCooperativeLevel(DWORD flags) {
    if (m_DirectDraw == nullptr) return false;
    if (FAILED(m_DirectDraw->SetCooperativeLevel(m_HWnd, flags))) return false;
    // The flag changes only after success, so the destructor restores the display mode only if
    // full screen was really entered.
    m_FullScreen = (flags & DDSCL_FULLSCREEN) != 0;
    return true;
}

bool CDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate) {
    if (m_DirectDraw == nullptr) return false;
    return SUCCEEDED(m_DirectDraw->SetDisplayMode(width, height, bitsPerPixel, refreshRate, 0));
}

bool CDirectDraw::RestoreDisplayMode() {
    if (m_DirectDraw == nullptr) return false;
    return SUCCEEDED(m_DirectDraw->RestoreDisplayMode());
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics2D
