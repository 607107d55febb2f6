/*
 * Switches the display mode and back in two ways: through ChangeDisplaySettingsA, or through a
 * window's DirectDraw object. The DirectDraw changer decides in its constructor; if it finds no
 * object, it forwards its work to the embedded m_Win32 for its whole life. Both raise m_Changed
 * before they try a mode, and Reset and the destructors use that flag to tell whether there is
 * anything to undo.
 */
#include "engine/base/ChangeDisplay.h"

#include <cstring>

#include "engine/base/AppManager.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Utility.h"
#include "engine/graphics/DirectDraw.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"

namespace TovoGameSDK4th::Base::AppFrame {
namespace {

using Graphics::Graphics2D::CDirectDraw;
using Graphics::Graphics2D::CDirectDrawManager;

constexpr DWORD kWithRefresh = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
constexpr DWORD kWithoutRefresh = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;

// Windows takes only the members named in dmFields, so the refresh rate filled in below counts
// only when `fields` includes DM_DISPLAYFREQUENCY. With CDS_TEST the mode is checked but not set.
LONG ChangeSettings(int width, int height, int bpp, DWORD fields, DWORD flags) {
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmFields = fields;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bpp);
    mode.dmDisplayFrequency = window::DesktopMode().refreshRate;
    return ChangeDisplaySettingsA(&mode, flags);
}

}  // namespace

bool CChangeDisplayWin32API::ChangeDisplay(int width, int height, int bpp) {
    if (bpp == 0) return Reset();
    os::Sleep(100);
    // Set before the attempt, so that Reset and the destructor restore the desktop even after a
    // failed change.
    m_Changed = true;
    // On NT systems the desktop's refresh rate is requested first; if that is refused, or on other
    // systems, the mode is set without naming a rate.
    bool done = Auxiliary::IsWindowsNT() &&
                ChangeSettings(width, height, bpp, kWithRefresh, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
    if (!done)
        done = ChangeSettings(width, height, bpp, kWithoutRefresh, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
    if (!done) return false;
    os::Sleep(200);
    return true;
}

bool CChangeDisplayWin32API::CanChangeDisplay(int width, int height, int bpp) {
    // Depth 0 stands for returning to the desktop, so there is no mode to test.
    if (bpp == 0) return true;
    if (bpp == 15) bpp = 16;
    return ChangeSettings(width, height, bpp, kWithoutRefresh, CDS_TEST) == DISP_CHANGE_SUCCESSFUL;
}

bool CChangeDisplayWin32API::Reset() {
    if (!m_Changed) return true;
    // A null mode returns to the settings stored in the registry. On failure m_Changed stays set,
    // so a later Reset or the destructor tries again.
    if (ChangeDisplaySettingsA(nullptr, 0) != DISP_CHANGE_SUCCESSFUL) return false;
    m_Changed = false;
    return true;
}

// Called by the destructor, so a failure can only be logged, and the flag is cleared either way.
void CChangeDisplayWin32API::_Finalize() {
    if (m_Changed && ChangeDisplaySettingsA(nullptr, 0) != DISP_CHANGE_SUCCESSFUL)
        DebugLog("%s", SJIS("CChangeDisplayWin32API::_Finalize() 後処理に失敗した"));
    m_Changed = false;
}

CChangeDisplayDDraw::CChangeDisplayDDraw() : m_HWnd(GetCurrentHWnd()) {
    if (m_HWnd == nullptr) {
        DebugLog("%s", SJIS("CChangeDisplayDDraw::CChangeDisplayDDraw() CAppManager::GetHWnd()に失敗.以後Win32APIを使用します"));
        return;
    }
    m_DirectDraw = CDirectDrawManager::GetInstance()->Get(m_HWnd);
    if (m_DirectDraw == nullptr)
        DebugLog("%s", SJIS("CChangeDisplayDDraw::CChangeDisplayDDraw() DirectDrawインターフェースを取得できません.以後Win32APIを使用します"));
}

CChangeDisplayDDraw::~CChangeDisplayDDraw() {
    // m_Changed is raised only on the DirectDraw path; a mode set through m_Win32 is undone by
    // that member's own destructor.
    if (m_Changed && m_DirectDraw != nullptr) Reset();
}

// Asks the manager again and only compares the stored pointer, without dereferencing it, since the
// object may have been released or replaced in the meantime. Callers treat null as failure.
CDirectDraw* CChangeDisplayDDraw::_DirectDraw() {
    CDirectDraw* now = CDirectDrawManager::GetInstance()->Get(m_HWnd);
    return now == m_DirectDraw ? now : nullptr;
}

bool CChangeDisplayDDraw::ChangeDisplay(int width, int height, int bpp) {
    if (m_DirectDraw == nullptr) return m_Win32.ChangeDisplay(width, height, bpp);
    CDirectDraw* dd = _DirectDraw();
    if (dd == nullptr) return false;
    if (bpp == 0) return Reset();
    os::Sleep(100);
    m_Changed = true;
    // Exclusive full-screen access is taken before the mode is set; Reset undoes the two in
    // reverse order.
    if (!dd->SetCooperativeLevel(DDSCL_MULTITHREADED | DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) {
        DebugLog("%s", SJIS("CChangeDisplayDDraw::ChangeDisplay() SetCooperativeLevelに失敗"));
        return false;
    }
    if (!dd->SetDisplayMode(width, height, bpp, 0)) {
        DebugLog("%s", SJIS("CChangeDisplayDDraw::ChangeDisplay() SetDisplayModeに失敗"));
        return false;
    }
    os::Sleep(200);
    return true;
}

bool CChangeDisplayDDraw::CanChangeDisplay(int width, int height, int bpp) {
    // Testing a mode goes through the display-settings call even when DirectDraw does the
    // switching.
    return m_Win32.CanChangeDisplay(width, height, bpp);
}

bool CChangeDisplayDDraw::Reset() {
    if (m_DirectDraw == nullptr) return m_Win32.Reset();
    if (!m_Changed) return true;
    CDirectDraw* dd = _DirectDraw();
    if (dd == nullptr) return false;
    os::Sleep(100);
    // Cleared before the attempt, unlike in the Win32 changer: after a failure here, the next
    // Reset returns true without trying again.
    m_Changed = false;
    if (!dd->RestoreDisplayMode()) {
        DebugLog("%s", SJIS("CChangeDisplayDDraw::Reset() RestoreDisplayModeに失敗"));
        return false;
    }
    if (!dd->SetCooperativeLevel(DDSCL_MULTITHREADED | DDSCL_NORMAL)) {
        DebugLog("%s", SJIS("CChangeDisplayDDraw::Reset() SetCooperativeLevelに失敗"));
        return false;
    }
    os::Sleep(200);
    return true;
}

bool CChangeDisplayDDraw::IsChanged() {
    return m_DirectDraw != nullptr ? m_Changed : m_Win32.IsChanged();
}

}  // namespace TovoGameSDK4th::Base::AppFrame
