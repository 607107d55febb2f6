// The engine's window objects: the description a window is made from, the
// window interface and the plain window (used by the debug window).
#pragma once

#include <string>

#include "engine/base/ChangeDisplay.h"
#include "engine/base/CriticalSection.h"
#include "engine/base/IME.h"
#include "engine/base/WinMsgHook.h"
#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base::AppFrame {

// The description of a window.  Width and height are the client size when
// the adjust flag is set.
class CWindowInfo {
public:
    CWindowInfo();
    virtual ~CWindowInfo() = default;
    // Zeroes every field.
    void Clear();
    // The class record with its names pointing into this description.
    WNDCLASSEXA GetClass() const;
    bool HasMenuName() const { return !m_MenuName.empty(); }

    WNDCLASSEXA m_Class{};  // the names live in m_ClassName and m_MenuName
    std::string m_ClassName;
    std::string m_MenuName;  // empty: no menu
    std::string m_Title;
    DWORD m_Style = 0;
    DWORD m_ExStyle = 0;
    int m_X = 0;
    int m_Y = 0;
    int m_Width = 0;
    int m_Height = 0;
    HWND m_Parent = nullptr;
    bool m_Center = false;
    bool m_AdjustClient = false;
    bool m_SetFocus = false;
    HMENU m_Menu = nullptr;  // menu handle or child id, for the system control classes
};

class IWindow {
public:
    virtual bool Create(const CWindowInfo& info) = 0;
    virtual void Destroy() = 0;
    virtual bool ShowAnimated(DWORD milliseconds) = 0;
    virtual bool Show() = 0;
    virtual bool HideAnimated(DWORD milliseconds) = 0;
    virtual bool Hide() = 0;
    virtual bool SetStyle(DWORD style) = 0;
    virtual bool SetExStyle(DWORD exStyle) = 0;
    virtual bool Move(int x, int y) = 0;
    virtual bool SetClientSize(int width, int height) = 0;
    virtual bool SetWindowSize(int width, int height) = 0;
    virtual bool SetTitle(const std::string& title) = 0;
    virtual std::string GetTitle() = 0;
    virtual bool ApplyStyle() = 0;
    virtual bool ApplyExStyle() = 0;
    virtual bool ApplyPosition() = 0;
    virtual bool ApplyClientSize() = 0;
    virtual HWND GetHWnd() = 0;
    virtual void GetClientSize(int* width, int* height) = 0;
    virtual bool IsActive() = 0;
    virtual bool IsIconic() = 0;
    virtual bool HasMenu() = 0;
    virtual bool SetFocus() = 0;
    virtual CIME* GetIME() = 0;
    virtual void AddMsgHook(IWinMsgHook* hook) = 0;
    virtual void RemoveMsgHook(IWinMsgHook* hook) = 0;
    virtual LRESULT WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    // bpp 0: back to a window.
    virtual bool SetFullScreen(int bpp) = 0;
    virtual bool CanFullScreen(int bpp) = 0;
    virtual void SetDisplayChangerKind(int kind) = 0;
    virtual bool IsFullScreen() = 0;
    virtual int GetFullScreenBpp() = 0;
    virtual ~IWindow() = default;

protected:
    virtual LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    // Kind 1: the DirectDraw changer; any other: the display-settings one.
    virtual void CreateDisplayChanger(int kind) = 0;
    virtual void DeleteDisplayChanger() = 0;
};

class CWindow : public IWindow {
public:
    CWindow();
    ~CWindow() override;
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    bool Create(const CWindowInfo& info) override;
    void Destroy() override;
    bool ShowAnimated(DWORD milliseconds) override;
    bool Show() override;
    bool HideAnimated(DWORD milliseconds) override;
    bool Hide() override;
    bool SetStyle(DWORD style) override;
    bool SetExStyle(DWORD exStyle) override;
    bool Move(int x, int y) override;
    bool SetClientSize(int width, int height) override;
    bool SetWindowSize(int width, int height) override;
    bool SetTitle(const std::string& title) override;
    std::string GetTitle() override;
    bool ApplyStyle() override { return SetStyle(m_Info.m_Style); }
    bool ApplyExStyle() override { return SetExStyle(m_Info.m_ExStyle); }
    bool ApplyPosition() override;
    bool ApplyClientSize() override { return SetClientSize(m_Info.m_Width, m_Info.m_Height); }
    HWND GetHWnd() override { return m_HWnd; }
    void GetClientSize(int* width, int* height) override;
    bool IsActive() override;
    bool IsIconic() override;
    bool HasMenu() override { return m_Info.HasMenuName(); }
    bool SetFocus() override;
    CIME* GetIME() override { return m_IME; }
    void AddMsgHook(IWinMsgHook* hook) override { m_HookList.Add(hook); }
    void RemoveMsgHook(IWinMsgHook* hook) override { m_HookList.Remove(hook); }
    LRESULT WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool SetFullScreen(int bpp) override;
    bool CanFullScreen(int bpp) override;
    void SetDisplayChangerKind(int kind) override { CreateDisplayChanger(kind); }
    bool IsFullScreen() override;
    int GetFullScreenBpp() override { return m_FullScreenBpp; }

    const CWindowInfo& GetInfo() const { return m_Info; }
    IChangeDisplay* GetDisplayChanger() const { return m_Changer; }

    // The procedure of every engine window.
    static LRESULT _StaticWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    LRESULT OnMessage(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    void CreateDisplayChanger(int kind) override;
    void DeleteDisplayChanger() override;

    bool _Create(const CWindowInfo& info);
    // The window rectangle of a client size under the description's styles.
    SIZE _WindowSizeOf(int clientWidth, int clientHeight, DWORD style, DWORD exStyle) const;
    // Full-screen style and placement, then the display change.
    bool _EnterFullScreen(int bpp, HWND insertAfter);
    // The description's style, size and place again.
    void _RestoreWindowed();

    HWND m_HWnd = nullptr;
    HMENU m_Menu = nullptr;
    CWindowInfo m_Info;
    CIME* m_IME = nullptr;
    CWinMsgHookList m_HookList;
    WNDPROC m_PrevProc = nullptr;
    IChangeDisplay* m_Changer = nullptr;
    int m_FullScreenBpp = 0;
    Thread::CCriticalSection m_Lock;
};

// The largest size the display shows: the widest and the tallest of its
// modes (the desktop's among them).
SIZE GetLargestDisplaySize();
// The game window's client size from the settings, each side held to what
// the display shows (CInitializerScript::GetWindowSize).
SIZE GetWindowSizeSetting();

}  // namespace TovoGameSDK4th::Base::AppFrame
