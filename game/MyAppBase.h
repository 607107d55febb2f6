// The game's application object: its thread builds and runs the game's
// frame object; it describes the window and asks before the window closes.
#pragma once

#include "engine/base/AppBase.h"

class CMyAppBase : public TovoGameSDK4th::Base::AppFrame::CGameAppBase {
public:
    ~CMyAppBase() override;
    void MainLoop() override;
    void OnScreenModeChanged(int) override {}

protected:
    void SetupWindowInfo(TovoGameSDK4th::Base::AppFrame::CWindowInfo& info) override;
    bool ConfirmClose() override;
};

// The program's entry on the main thread; the words of the command line
// after the program.
int GameMain(const char* commandLine);
