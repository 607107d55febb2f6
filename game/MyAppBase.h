// The game's application object: its thread builds and runs the game's
// frame object; it describes the window and asks before the window closes.
#pragma once

#include <atomic>

#include "engine/base/AppBase.h"

class CMyAppBase : public TovoGameSDK4th::Base::AppFrame::CGameAppBase {
public:
    ~CMyAppBase() override;
    void MainLoop() override;
    void OnScreenModeChanged(int) override {}
    // False once the frame object found no 3D device to draw with: the game
    // did not run.
    bool HadDevice() const { return m_HadDevice; }

protected:
    void SetupWindowInfo(TovoGameSDK4th::Base::AppFrame::CWindowInfo& info) override;
    bool ConfirmClose() override;

private:
    std::atomic<bool> m_HadDevice{true};
};

// The program's entry on the main thread; the words of the command line
// after the program.
int GameMain(const char* commandLine);
