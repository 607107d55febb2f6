// The base of the game's frame object: it binds to the calling thread's
// application and window, and owns the window's sound device.
#pragma once

#include "engine/sound/DirectSoundFrame.h"
#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::AppFrame {

class IAppBase;

class IAppFrame {
public:
    virtual void MainLoop() = 0;
    virtual void Run() = 0;
    virtual void Close() = 0;
    virtual void CloseNoConfirm() = 0;
    virtual bool Update() = 0;
    virtual void Quit() = 0;
    // May be null, when the binding thread belonged to no application.
    virtual IAppBase* GetApp() = 0;
    virtual HWND GetHWnd() = 0;
    virtual bool SetFullScreen(int bpp) = 0;
    virtual bool CanFullScreen(int bpp) = 0;
    virtual bool IsFullScreen() = 0;
    virtual int GetFullScreenBpp() = 0;
    virtual ~IAppFrame() = default;
};

class CAppFrame : public IAppFrame {
public:
    CAppFrame();
    ~CAppFrame() override;
    // The manager keeps this object's address from construction to destruction, so a copy would be
    // an unregistered frame.
    CAppFrame(const CAppFrame&) = delete;
    CAppFrame& operator=(const CAppFrame&) = delete;

    void MainLoop() override;
    void Run() override;
    void Close() override;
    void CloseNoConfirm() override;
    bool Update() override;
    void Quit() override;
    IAppBase* GetApp() override { return m_App; }
    // The handle as of the last _Bind; a window made later shows here only after Run.
    HWND GetHWnd() override { return m_HWnd; }
    bool SetFullScreen(int bpp) override;
    bool CanFullScreen(int bpp) override;
    bool IsFullScreen() override;
    int GetFullScreenBpp() override;

private:
    void _Bind();

    // Not owned: the frame never deletes the application.
    IAppBase* m_App = nullptr;
    HWND m_HWnd = nullptr;
    // Answers taken once in the constructor; they stay false if there was no window then.
    bool m_CanFullScreen16 = false;
    bool m_CanFullScreen24 = false;
    bool m_CanFullScreen32 = false;
    // Built before the constructor's body runs, so before the frame is registered or bound, and
    // destroyed after it is unregistered.
    Sound::CDirectSoundFrame m_DirectSound;
};

}  // namespace TovoGameSDK4th::Base::AppFrame
