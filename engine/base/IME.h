// Keeps the input method away from a window except while text is entered.
#pragma once

#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::AppFrame {

class CIME {
public:
    // Detaches the window's input context.
    explicit CIME(HWND window);
    // Attaches it again.
    virtual ~CIME();
    CIME(const CIME&) = delete;
    CIME& operator=(const CIME&) = delete;

    void Enable();
    void Disable();
    bool IsEnabled() const { return m_SavedContext == nullptr; }

private:
    HWND m_HWnd;
    HIMC m_SavedContext = nullptr;
};

}  // namespace TovoGameSDK4th::Base::AppFrame
