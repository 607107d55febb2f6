// Display changers: full screen by the display-settings call or by DirectDraw.
#pragma once

#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics2D {
class CDirectDraw;
}

namespace TovoGameSDK4th::Base::AppFrame {

class IChangeDisplay {
public:
    enum : int { kWin32API = 1, kDirectDraw = 2 };

    // bpp 0 returns to the desktop's mode.
    virtual bool ChangeDisplay(int width, int height, int bpp) = 0;
    virtual bool CanChangeDisplay(int width, int height, int bpp) = 0;
    virtual bool Reset() = 0;
    virtual bool IsChanged() = 0;
    virtual int GetKind() = 0;
    virtual ~IChangeDisplay() = default;
};

class CChangeDisplayWin32API : public IChangeDisplay {
public:
    CChangeDisplayWin32API() = default;
    ~CChangeDisplayWin32API() override { _Finalize(); }

    bool ChangeDisplay(int width, int height, int bpp) override;
    bool CanChangeDisplay(int width, int height, int bpp) override;
    bool Reset() override;
    bool IsChanged() override { return m_Changed; }
    int GetKind() override { return kWin32API; }

private:
    void _Finalize();

    bool m_Changed = false;
};

class CChangeDisplayDDraw : public IChangeDisplay {
public:
    // Takes the DirectDraw object of the calling thread's window; without one
    // every operation goes to the embedded display-settings changer.
    CChangeDisplayDDraw();
    ~CChangeDisplayDDraw() override;

    bool ChangeDisplay(int width, int height, int bpp) override;
    bool CanChangeDisplay(int width, int height, int bpp) override;
    bool Reset() override;
    bool IsChanged() override;
    int GetKind() override { return kDirectDraw; }

private:
    // The window's DirectDraw object when it still exists.
    Graphics::Graphics2D::CDirectDraw* _DirectDraw();

    HWND m_HWnd = nullptr;
    Graphics::Graphics2D::CDirectDraw* m_DirectDraw = nullptr;
    bool m_Changed = false;
    CChangeDisplayWin32API m_Win32;
};

}  // namespace TovoGameSDK4th::Base::AppFrame
