// The game's window: the maximise box and the restore command switch the
// screen mode, minimising from full screen comes back to it, and in full
// screen a menu pops up when the mouse touches the top row of the screen.
#pragma once

#include "engine/base/Window.h"

namespace TovoGameSDK4th::Base::AppFrame {

class CGameWindow : public CWindow {
public:
    CGameWindow() = default;
    ~CGameWindow() override;

    bool Create(const CWindowInfo& info) override;
    void Destroy() override;
    bool IsActive() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool SetFullScreen(int bpp) override;

    // After every screen-mode change (bpp 0: windowed).
    virtual void OnScreenModeChanged(int bpp) { (void)bpp; }

    bool IsMenuPopupShown() const { return m_PopupShown; }
    HWND GetMenuPopup() const { return m_Popup; }

private:
    LRESULT _OnSystemMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT _OnSysCommand(WPARAM command);
    LRESULT _PopupProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void _ShowMenuPopup();
    void _HideMenuPopup();
    void _DestroyMenuPopup();
    // Full screen again at the depth remembered when it was minimised.
    void _ReturnToFullScreen(int bpp);
    void _FillBlack();
    // The change of screen mode itself; false when it did not happen.
    bool _Switch(int bpp);

    bool m_MinimizedFromFullScreen = false;
    int m_ReturnBpp = 0;
    bool m_PopupShown = false;
    bool m_FirstErase = false;
    HWND m_Popup = nullptr;
    int m_PopupWidth = 0;
    int m_PopupHeight = 0;
    bool m_Active = false;
    bool m_PopupActive = false;
    // Set while the screen mode switches: hiding and showing the window
    // deactivates it, and that must not start a second switch inside this one.
    bool m_Switching = false;
};

}  // namespace TovoGameSDK4th::Base::AppFrame
