/*
 * Creates and runs an engine window from a CWindowInfo and switches it between windowed and
 * full-screen display. Messages enter through _StaticWndProc, which finds the object in the
 * window's user data, then pass to OnMessage, the hook list and last the previous or default
 * procedure. m_Info keeps the windowed size, style and position, from which _RestoreWindowed
 * rebuilds the window after full screen. Create and Destroy run under m_Lock, and the display
 * changer must outlive the window it restores.
 */
#include "engine/base/Window.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/base/AppInitializer.h"
#include "engine/base/Utility.h"
#include "platform/window/Window.h"

namespace TovoGameSDK4th::Base::AppFrame {
namespace {

// Classes the system registers itself. For these _Create skips registration and takes over the
// window procedure of the finished window instead.
constexpr std::array<const char*, 7> kSystemClasses = {"BUTTON",    "COMBOBOX",  "EDIT",  "LISTBOX",
                                                       "MDICLIENT", "SCROLLBAR", "STATIC"};

bool IsSystemClass(const std::string& name) {
    for (const char* c : kSystemClasses)
        if (name == c) return true;
    return false;
}

constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX;

}  // namespace

// ---- CWindowInfo ------------------------------------------------------------------

CWindowInfo::CWindowInfo() {
    // RegisterClassExA refuses a structure whose cbSize is not set.
    m_Class.cbSize = sizeof(WNDCLASSEXA);
    m_Class.hInstance = GetInstanceHandle();
    m_Class.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    m_Class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    m_ClassName = "Application";
    m_Title = "Application";
    m_Style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    m_Width = 800;
    m_Height = 600;
    m_Center = true;
    m_AdjustClient = true;
}

void CWindowInfo::Clear() {
    // This also zeroes cbSize, the instance, the icon and the cursor, so a cleared info differs
    // from a newly constructed one and cannot register a class as it stands.
    m_Class = WNDCLASSEXA{};
    m_ClassName.clear();
    m_MenuName.clear();
    m_Title.clear();
    m_Style = m_ExStyle = 0;
    m_X = m_Y = m_Width = m_Height = 0;
    m_Parent = nullptr;
    m_Center = m_AdjustClient = m_SetFocus = false;
    m_Menu = nullptr;
}

WNDCLASSEXA CWindowInfo::GetClass() const {
    WNDCLASSEXA wc = m_Class;
    // The returned structure points into this object's strings, so it is valid only while the info
    // lives and its names stay unchanged.
    wc.lpszClassName = m_ClassName.c_str();
    wc.lpszMenuName = m_MenuName.empty() ? nullptr : m_MenuName.c_str();
    return wc;
}

// ---- CWindow ------------------------------------------------------------------------

CWindow::CWindow() {
    // Replaces the defaults of the CWindowInfo constructor: until a window is created, the info is
    // empty.
    m_Info.Clear();
    CreateDisplayChanger(0);
}

CWindow::~CWindow() {
    // Destroy leaves full screen through the display changer, so the changer is deleted after it.
    CWindow::Destroy();
    CWindow::DeleteDisplayChanger();
}

LRESULT CWindow::_StaticWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<IWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Messages that arrive before _Create has stored the object pointer get the default treatment
    // and never reach OnMessage.
    if (self == nullptr) return DefWindowProcA(window, message, wparam, lparam);
    return self->WndProc(window, message, wparam, lparam);
}

LRESULT CWindow::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Zero means not handled, so a handler returning 0 still lets the hooks and the window
    // procedure see the message.
    const LRESULT result = OnMessage(window, message, wparam, lparam);
    if (result != 0) return result;
    return m_HookList.Dispatch(window, message, wparam, lparam, m_PrevProc, true);
}

bool CWindow::Create(const CWindowInfo& info) {
    Thread::CCriticalLock lock(m_Lock);
    return _Create(info);
}

SIZE CWindow::_WindowSizeOf(int clientWidth, int clientHeight, DWORD style, DWORD exStyle) const {
    RECT r{0, 0, clientWidth, clientHeight};
    // The menu question goes to m_Info. _Create works out its size by itself, because Destroy has
    // just cleared m_Info there.
    AdjustWindowRectEx(&r, style, m_Info.HasMenuName() ? TRUE : FALSE, exStyle);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

bool CWindow::_Create(const CWindowInfo& source) {
    Destroy();
    CWindowInfo info = source;
    info.m_Class.lpfnWndProc = &CWindow::_StaticWndProc;
    RECT r{0, 0, info.m_Width, info.m_Height};
    // The rectangle grows outwards from the client area: with borders of 3 pixels, 0 to 800
    // becomes -3 to 803, a window width of 806.
    if (info.m_AdjustClient) AdjustWindowRectEx(&r, info.m_Style, info.HasMenuName(), info.m_ExStyle);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (info.m_Center) {
        info.m_X = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        info.m_Y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    const bool system = IsSystemClass(info.m_ClassName);
    if (!system) {
        WNDCLASSEXA existing{};
        existing.cbSize = sizeof existing;
        // A class left registered by an earlier window is used again, since registering the same
        // name twice fails.
        if (!GetClassInfoExA(info.m_Class.hInstance, info.m_ClassName.c_str(), &existing)) {
            WNDCLASSEXA wc = info.GetClass();
            // The menu is left out of the class because it is loaded separately below, where
            // m_Menu keeps its handle for full-screen switches.
            wc.lpszMenuName = nullptr;
            if (RegisterClassExA(&wc) == 0) {
                Destroy();
                return false;
            }
        }
    }
    // The window starts hidden even if WS_VISIBLE was asked for, and is shown at the end, once
    // menu, object pointer and IME are in place. For system classes the menu argument serves as
    // the control's identifier.
    m_HWnd = CreateWindowExA(info.m_ExStyle, info.m_ClassName.c_str(), info.m_Title.c_str(),
                             info.m_Style & ~WS_VISIBLE, info.m_X, info.m_Y, width, height,
                             info.m_Parent, system ? info.m_Menu : nullptr, info.m_Class.hInstance,
                             nullptr);
    if (m_HWnd == nullptr) {
        Destroy();
        return false;
    }
    m_Info = info;
    if (!system && info.HasMenuName()) {
        m_Menu = LoadMenuA(info.m_Class.hInstance, info.m_MenuName.c_str());
        // If the menu cannot be loaded its name is cleared, so that later size calculations do not
        // reserve a menu bar.
        if (m_Menu != nullptr)
            ::SetMenu(m_HWnd, m_Menu);
        else
            m_Info.m_MenuName.clear();
    }
    // The cast to IWindow must match the type _StaticWndProc reads back, as a base class pointer
    // may differ from `this`.
    SetWindowLongPtrA(m_HWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<IWindow*>(this)));
    if (info.m_SetFocus) SetFocus();
    m_IME = new CIME(m_HWnd);
    if (system) {
        // The old procedure is saved before it is replaced, so that Dispatch can pass messages on
        // and the control keeps its normal behaviour.
        m_PrevProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_HWnd, GWLP_WNDPROC));
        SetWindowLongPtrA(m_HWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWindow::_StaticWndProc));
    }
    if ((info.m_Style & WS_VISIBLE) != 0) {
        ShowWindow(m_HWnd, SW_SHOW);
        UpdateWindow(m_HWnd);
        BringWindowToTop(m_HWnd);
    }
    return true;
}

void CWindow::Destroy() {
    // Create already holds this lock when _Create calls here, so the same thread must be able to
    // enter it twice.
    Thread::CCriticalLock lock(m_Lock);
    // Full screen ends first, while the handle and m_Info that _RestoreWindowed needs are still
    // there.
    SetFullScreen(0);
    if (m_HWnd != nullptr) {
        delete m_IME;
        m_IME = nullptr;
        // DestroyWindow also destroys an attached menu. Detaching it leaves the menu to
        // DestroyMenu below, so it is freed once.
        if (m_Menu != nullptr) ::SetMenu(m_HWnd, nullptr);
        DestroyWindow(m_HWnd);
    }
    if (m_Menu != nullptr) DestroyMenu(m_Menu);
    m_HWnd = nullptr;
    m_Menu = nullptr;
    m_PrevProc = nullptr;
    m_Info.Clear();
}

bool CWindow::Show() { return m_HWnd != nullptr && ShowWindow(m_HWnd, SW_SHOW) != FALSE; }
bool CWindow::Hide() { return m_HWnd != nullptr && ShowWindow(m_HWnd, SW_HIDE) != FALSE; }

bool CWindow::ShowAnimated(DWORD milliseconds) {
    // GetWindowsVersion answers 12, so the animated path is the one taken.
    if (Auxiliary::GetWindowsVersion() <= 7) return Show();
    return m_HWnd != nullptr && AnimateWindow(m_HWnd, milliseconds, AW_BLEND | AW_ACTIVATE) != FALSE;
}

bool CWindow::HideAnimated(DWORD milliseconds) {
    if (Auxiliary::GetWindowsVersion() <= 7) return Hide();
    return m_HWnd != nullptr && AnimateWindow(m_HWnd, milliseconds, AW_BLEND | AW_HIDE) != FALSE;
}

bool CWindow::SetStyle(DWORD style) {
    if (SetWindowLongA(m_HWnd, GWL_STYLE, static_cast<LONG>(style)) == 0) return false;
    // SetWindowLongA alone does not redraw the frame; SWP_FRAMECHANGED makes the new style take
    // effect without moving or resizing the window.
    return SetWindowPos(m_HWnd, nullptr, 0, 0, 0, 0,
                        SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE) != FALSE;
}

bool CWindow::SetExStyle(DWORD exStyle) {
    if (SetWindowLongA(m_HWnd, GWL_EXSTYLE, static_cast<LONG>(exStyle)) == 0) return false;
    return SetWindowPos(m_HWnd, nullptr, 0, 0, 0, 0,
                        SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE) != FALSE;
}

bool CWindow::Move(int x, int y) {
    return SetWindowPos(m_HWnd, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE) != FALSE;
}

bool CWindow::SetClientSize(int width, int height) {
    // The live styles are read, not those in m_Info, so the size also fits after SetStyle or
    // SetExStyle.
    const auto style = static_cast<DWORD>(GetWindowLongA(m_HWnd, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongA(m_HWnd, GWL_EXSTYLE));
    const bool menu = GetParent(m_HWnd) == nullptr && m_Info.HasMenuName() && GetMenu(m_HWnd) != nullptr;
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, style, menu ? TRUE : FALSE, exStyle);
    return SetWindowPos(m_HWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                        SWP_NOZORDER | SWP_NOMOVE) != FALSE;
}

bool CWindow::SetWindowSize(int width, int height) {
    return SetWindowPos(m_HWnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE) != FALSE;
}

bool CWindow::SetTitle(const std::string& title) { return SetWindowTextA(m_HWnd, title.c_str()) != FALSE; }

std::string CWindow::GetTitle() {
    if (m_HWnd == nullptr) return "";
    // Titles longer than the buffer are cut to leave room for the terminator.
    char buffer[MAX_PATH] = {};
    if (GetWindowTextA(m_HWnd, buffer, sizeof buffer) <= 0) return "";
    return buffer;
}

bool CWindow::ApplyPosition() {
    int x = m_Info.m_X;
    int y = m_Info.m_Y;
    if (m_Info.m_Center) {
        RECT r{};
        // Centres by the window's actual outer size: 806 pixels on a screen 1920 wide give x =
        // 557.
        GetWindowRect(m_HWnd, &r);
        x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    }
    return SetWindowPos(m_HWnd, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE) != FALSE;
}

void CWindow::GetClientSize(int* width, int* height) {
    // Reports the size kept in m_Info, not a measurement of the window; after Destroy it is 0 by
    // 0.
    if (width != nullptr) *width = m_Info.m_Width;
    if (height != nullptr) *height = m_Info.m_Height;
}

bool CWindow::IsActive() { return m_HWnd != nullptr && GetActiveWindow() == m_HWnd && !IsIconic(); }

bool CWindow::IsIconic() { return ::IsIconic(m_HWnd) != FALSE; }

bool CWindow::SetFocus() {
    if (m_HWnd == nullptr) return false;
    ::SetFocus(m_HWnd);
    return true;
}

void CWindow::CreateDisplayChanger(int kind) {
    DeleteDisplayChanger();
    // Only kind 1 selects DirectDraw; other values fall back to the Win32 changer.
    if (kind == 1)
        m_Changer = new CChangeDisplayDDraw;
    else
        m_Changer = new CChangeDisplayWin32API;
}

void CWindow::DeleteDisplayChanger() {
    delete m_Changer;
    m_Changer = nullptr;
}

bool CWindow::CanFullScreen(int bpp) {
    // Both sizes must be available at this colour depth, whatever size the window itself has.
    return m_Changer != nullptr && m_Changer->CanChangeDisplay(640, 480, bpp) &&
           m_Changer->CanChangeDisplay(800, 600, bpp);
}

bool CWindow::IsFullScreen() { return m_Changer != nullptr && m_Changer->IsChanged(); }

bool CWindow::_EnterFullScreen(int bpp, HWND insertAfter) {
    // The menu is only detached; m_Menu keeps the handle so that _RestoreWindowed can attach it
    // again.
    if (m_Menu != nullptr) ::SetMenu(m_HWnd, nullptr);
    SetWindowLongA(m_HWnd, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
    SetWindowLongA(m_HWnd, GWL_EXSTYLE, 0);
    // The full-screen style has no border or caption, so the client size is also the window size
    // and matches the display mode requested next.
    SetWindowPos(m_HWnd, insertAfter, 0, 0, m_Info.m_Width, m_Info.m_Height, SWP_FRAMECHANGED);
    if (m_Changer->ChangeDisplay(m_Info.m_Width, m_Info.m_Height, bpp)) return true;
    SetFullScreen(0);
    return false;
}

void CWindow::_RestoreWindowed() {
    const SIZE size = _WindowSizeOf(m_Info.m_Width, m_Info.m_Height, m_Info.m_Style, m_Info.m_ExStyle);
    int x = m_Info.m_X;
    int y = m_Info.m_Y;
    if (m_Info.m_Center) {
        // The screen size is read here because SetFullScreen has already reset the display mode,
        // so these are the desktop's figures.
        x = (GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2;
    }
    if (m_Menu != nullptr) ::SetMenu(m_HWnd, m_Menu);
    SetWindowLongA(m_HWnd, GWL_STYLE, static_cast<LONG>(m_Info.m_Style));
    SetWindowLongA(m_HWnd, GWL_EXSTYLE, static_cast<LONG>(m_Info.m_ExStyle));
    // HWND_NOTOPMOST takes back the topmost place that SetFullScreen gave the window.
    SetWindowPos(m_HWnd, HWND_NOTOPMOST, x, y, size.cx, size.cy, SWP_FRAMECHANGED);
}

bool CWindow::SetFullScreen(int bpp) {
    if (m_Changer == nullptr) return false;
    // Zero means windowed; other values are the colour depth for full screen. m_FullScreenBpp is
    // updated only after a switch has succeeded.
    if (bpp != 0) {
        if (m_HWnd == nullptr || !_EnterFullScreen(bpp, HWND_TOPMOST)) return false;
    } else {
        if (!IsFullScreen()) return true;
        if (!m_Changer->Reset()) return false;
        if (m_HWnd != nullptr) _RestoreWindowed();
    }
    m_FullScreenBpp = bpp;
    return true;
}

// ---- the window's size from the settings ------------------------------------------

SIZE GetLargestDisplaySize() {
    SIZE largest{0, 0};
    for (const window::DisplayMode& mode : window::DisplayModes()) {
        // Width and height are maximised separately, so modes of 1920x1080 and 1600x1200 give
        // 1920x1200. With no modes the result is 0 by 0.
        largest.cx = std::max(largest.cx, static_cast<LONG>(mode.width));
        largest.cy = std::max(largest.cy, static_cast<LONG>(mode.height));
    }
    return largest;
}

SIZE GetWindowSizeSetting() { return GetInitializerScript().GetWindowSize(GetLargestDisplaySize()); }

}  // namespace TovoGameSDK4th::Base::AppFrame
