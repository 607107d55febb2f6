// The smallest application object: only a window, registered as the
// thread's application, so that the device finds "the current window".
// For tests and benchmarks that draw without a game.
#pragma once

#include "engine/base/AppBase.h"
#include "engine/base/Window.h"

namespace gloam::testing {

// Just enough of an application object: its window, for GetCurrentHWnd and
// the device's reset checks.
class WindowOnlyApp : public TovoGameSDK4th::Base::AppFrame::IAppBase {
public:
    explicit WindowOnlyApp(TovoGameSDK4th::Base::AppFrame::IWindow* window) : window_(window) {}
    void MainLoop() override {}
    bool Run() override { return true; }
    void Close() override {}
    void CloseNoConfirm() override {}
    bool Update() override { return true; }
    void Quit() override {}
    TovoGameSDK4th::Base::AppFrame::IWindow* GetWindow() override { return window_; }
    HWND GetHWnd() override { return window_->GetHWnd(); }
    TovoGameSDK4th::Base::Timer::IIntervalTimer* GetIntervalTimer() override { return nullptr; }
    void SetStopAllThreads(bool) override {}
    bool GetStopAllThreads() override { return false; }

protected:
    void OnPreSetupWindow() override {}
    void SetupWindowInfo(TovoGameSDK4th::Base::AppFrame::CWindowInfo&) override {}
    void OnReserved() override {}
    void OnMainLoopEnd() override {}
    bool ConfirmClose() override { return true; }
    void PumpMessages() override {}
    void CreateWindowObject() override {}
    void DeleteWindowObject() override {}

private:
    TovoGameSDK4th::Base::AppFrame::IWindow* window_;
};

}  // namespace gloam::testing
