/*
 * Runs a game window that switches between windowed and full screen and, in full screen, shows its
 * menu as a topmost popup at the upper edge. WndProc sends the popup's messages to _PopupProc and
 * passes the others through _OnSystemMessage, OnMessage and the hook list, stopping early at a
 * non-zero result. Mode changes go through SetFullScreen, which lets _Switch do the work and then
 * records the depth in m_FullScreenBpp; a depth of 0 asks for windowed mode.
 */
#include "engine/base/GameWindow.h"

#include <vector>

#include "platform/window/Window.h"

namespace TovoGameSDK4th::Base::AppFrame {
namespace {

bool IsPopupForwarded(UINT message) {
    switch (message) {
        case WM_CLOSE: case WM_COMMAND: case WM_SYSCOMMAND: case WM_NCLBUTTONUP:
        case WM_NCRBUTTONUP: case WM_NCMBUTTONUP: case WM_MOUSEMOVE: case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: case WM_MOUSEWHEEL:
            return true;
        default:
            return false;
    }
}

}  // namespace

CGameWindow::~CGameWindow() { CGameWindow::Destroy(); }

bool CGameWindow::Create(const CWindowInfo& info) {
    Thread::CCriticalLock lock(m_Lock);
    // Set before _Create, so an erase message sent while the window is being made already finds
    // it.
    m_FirstErase = true;
    const bool created = _Create(info);
    if (created) m_Active = true;
    return created;
}

void CGameWindow::Destroy() {
    Thread::CCriticalLock lock(m_Lock);
    // The popup is owned by the main window and would be destroyed along with it, leaving m_Popup
    // stale, so it goes first.
    _DestroyMenuPopup();
    CWindow::Destroy();
    m_MinimizedFromFullScreen = false;
    m_ReturnBpp = 0;
    m_Active = false;
}

bool CGameWindow::IsActive() {
    if (!IsFullScreen()) return m_Active;
    return m_Active || m_PopupActive;
}

LRESULT CGameWindow::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (m_Popup != nullptr && window == m_Popup) return _PopupProc(window, message, wparam, lparam);
    LRESULT result = _OnSystemMessage(window, message, wparam, lparam);
    if (result != 0) return result;
    result = OnMessage(window, message, wparam, lparam);
    if (result != 0) return result;
    // The system uses the low four bits of wparam itself: 0xF032 masks to SC_MAXIMIZE (0xF030).
    // _OnSysCommand answers 0 for this command even after switching to full screen, so it still
    // gets here and is marked by Dispatch's last argument.
    const bool maximize = message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_MAXIMIZE;
    return m_HookList.Dispatch(window, message, wparam, lparam, m_PrevProc, !maximize);
}

LRESULT CGameWindow::_OnSystemMessage(HWND, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ACTIVATE:
            m_Active = LOWORD(wparam) != 0;
            return 0;
        case WM_ERASEBKGND:
            // The first erase goes on to the later handlers; from then on 1 reports the background
            // as erased, so it is not painted over the picture.
            if (!m_FirstErase) return 1;
            m_FirstErase = false;
            return 0;
        case WM_ACTIVATEAPP:
            // m_Switching holds this back while SetFullScreen itself hides and shows the window,
            // which changes activation too.
            if (!m_Switching && !IsActive() && IsFullScreen() &&
                m_Changer->GetKind() == IChangeDisplay::kWin32API)
                SetFullScreen(0);
            return 0;
        case WM_MOUSEMOVE:
            if (!IsFullScreen()) return 0;
            // With a popup 40 high, y = 0 shows it, 39 keeps it and 40 hides it.
            if (m_PopupShown && GET_Y_LPARAM(lparam) >= m_PopupHeight) _HideMenuPopup();
            else if (!m_PopupShown && GET_Y_LPARAM(lparam) == 0) _ShowMenuPopup();
            return 0;
        case WM_SYSCOMMAND:
            return _OnSysCommand(wparam & 0xFFF0);
        default:
            return 0;
    }
}

void CGameWindow::_ReturnToFullScreen(int bpp) {
    m_MinimizedFromFullScreen = false;
    ShowWindow(m_HWnd, SW_SHOWMAXIMIZED);
    SetFullScreen(bpp);
}

LRESULT CGameWindow::_OnSysCommand(WPARAM command) {
    const bool full = IsFullScreen();
    const bool remembered = m_MinimizedFromFullScreen && m_ReturnBpp != 0;
    switch (command) {
        case SC_MINIMIZE:
            if (!full) return 0;
            // Saved before SetFullScreen(0) overwrites m_FullScreenBpp; SC_RESTORE and SC_MAXIMIZE
            // go back to this depth.
            m_ReturnBpp = m_FullScreenBpp;
            m_MinimizedFromFullScreen = true;
            ShowWindow(m_HWnd, SW_MINIMIZE);
            SetFullScreen(0);
            // Leaving full screen shows the window again, so it is minimized once more.
            ShowWindow(m_HWnd, SW_MINIMIZE);
            return 1;
        case SC_MAXIMIZE:
            if (full) return 0;
            if (remembered) {
                _ReturnToFullScreen(m_ReturnBpp);
            } else {
                if (IsIconic()) ShowWindow(m_HWnd, SW_SHOWMAXIMIZED);
                SetFullScreen(static_cast<int>(window::CurrentDisplayMode().bitsPerPixel));
            }
            return 0;
        case SC_RESTORE:
            if (full) {
                if (IsIconic()) return 0;
                SetFullScreen(0);
                return 1;
            }
            // Only a window minimized out of full screen returns there; a plain restore is left to
            // the later handlers.
            if (!remembered) return 0;
            _ReturnToFullScreen(m_ReturnBpp);
            return 1;
        case SC_KEYMENU:
            return full && !m_PopupShown ? 1 : 0;
        default:
            return 0;
    }
}

LRESULT CGameWindow::_PopupProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ACTIVATE) {
        m_PopupActive = LOWORD(wparam) != 0;
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    if (IsPopupForwarded(message)) {
        // Runs the main window's handling before returning. A forwarded mouse move may hide, and
        // so destroy, this popup, so nothing after the call may use its handle.
        SendMessageA(m_HWnd, message, wparam, lparam);
        return 1;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void CGameWindow::_ShowMenuPopup() {
    _DestroyMenuPopup();
    // WS_VISIBLE is dropped so the popup appears only after its menu and user data are set.
    const DWORD style = (m_Info.m_Style & ~WS_VISIBLE) | WS_MAXIMIZE;
    // With a client height of 0 the adjusted rectangle holds just the frame, caption and menu bar:
    // a top of -45 and a bottom of 4 would give a height of 49.
    RECT r{0, 0, m_Info.m_Width, 0};
    AdjustWindowRectEx(&r, style, m_Menu != nullptr ? TRUE : FALSE, WS_EX_TOPMOST);
    m_PopupWidth = m_Info.m_Width;
    m_PopupHeight = r.bottom - r.top;
    m_Popup = CreateWindowExA(WS_EX_TOPMOST, m_Info.m_ClassName.c_str(), m_Info.m_Title.c_str(), style, 0,
                              0, m_PopupWidth, m_PopupHeight, m_HWnd, nullptr, m_Info.m_Class.hInstance,
                              nullptr);
    if (m_Popup == nullptr) return;
    SetWindowPos(m_Popup, nullptr, 0, 0, m_PopupWidth, m_PopupHeight, SWP_NOZORDER);
    DeleteMenu(GetSystemMenu(m_Popup, FALSE), static_cast<UINT>(SC_MOVE), MF_BYCOMMAND);
    if (m_Menu != nullptr) ::SetMenu(m_Popup, m_Menu);
    SetWindowLongPtrA(m_Popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<IWindow*>(this)));
    m_PopupShown = true;
    ShowWindow(m_Popup, SW_SHOW);
    BringWindowToTop(m_Popup);
}

// The popup borrows the main window's menu, and DestroyWindow would destroy a menu still attached,
// so it is detached first.
void CGameWindow::_DestroyMenuPopup() {
    if (m_Popup == nullptr) return;
    ::SetMenu(m_Popup, nullptr);
    SetWindowLongPtrA(m_Popup, GWLP_USERDATA, 0);
    DestroyWindow(m_Popup);
    m_Popup = nullptr;
    m_PopupShown = false;
    m_PopupActive = false;
}

void CGameWindow::_HideMenuPopup() {
    _DestroyMenuPopup();
    SetActiveWindow(m_HWnd);
    BringWindowToTop(m_HWnd);
}

void CGameWindow::_FillBlack() {
    constexpr int kWidth = 800, kHeight = 600;
    std::vector<uint32_t> black(static_cast<size_t>(kWidth) * kHeight, 0);
    window::Frame frame;
    frame.pixels = black.data();
    frame.width = kWidth;
    frame.height = kHeight;
    frame.pitch = kWidth * 4;
    window::Present(m_HWnd, frame);
}

bool CGameWindow::SetFullScreen(int bpp) {
    if (m_Changer == nullptr) return false;
    if (bpp == 0 && !IsFullScreen()) return true;
    m_Switching = true;
    const bool switched = _Switch(bpp);
    m_Switching = false;
    if (!switched) return false;
    // Written only after a successful switch, so on failure the old depth stands.
    m_FullScreenBpp = bpp;
    InvalidateRect(m_HWnd, nullptr, FALSE);
    OnScreenModeChanged(GetFullScreenBpp());
    return true;
}

bool CGameWindow::_Switch(int bpp) {
    if (bpp != 0) {
        if (m_HWnd == nullptr || !_EnterFullScreen(bpp, HWND_TOP)) return false;
        _FillBlack();
        BringWindowToTop(m_HWnd);
    } else {
        // Read before the window is hidden and shown normally, which ends the minimized state that
        // is put back below.
        const bool minimized = IsIconic();
        ShowWindow(m_HWnd, SW_HIDE);
        _DestroyMenuPopup();
        if (!m_Changer->Reset()) return false;
        ShowWindow(m_HWnd, SW_HIDE);
        ShowWindow(m_HWnd, SW_SHOWNORMAL);
        _RestoreWindowed();
        if (minimized) ShowWindow(m_HWnd, SW_SHOWMINNOACTIVE);
        _FillBlack();
    }
    return true;
}

}  // namespace TovoGameSDK4th::Base::AppFrame
