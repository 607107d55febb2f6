// A headless application window on the test thread, registered as the
// thread's application, for graphics tests that need "the current window".
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/base/AppBase.h"
#include "engine/base/AppManager.h"
#include "engine/base/Window.h"
#include "tests/support/WindowOnlyApp.h"
#include "engine/graphics/Direct3D8.h"
#include "platform/d3d8/Settings.h"
#include "platform/os/VideoMemory.h"
#include "platform/window/Window.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowOnlyApp.h"

namespace gloam::testing {

class D3DFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override {
        window::Startup(window::Backend::kHeadless);
        // The policy captures this and answers 1 in place of a user, so a message box cannot hold
        // up the run. It must be removed before the fixture dies, which TearDown does.
        window::SetMessageBoxPolicy([this](const window::MessageBoxRequest& r) {
            boxes.push_back(r);
            return 1;
        });
        os::ResetVideoMemory();
        d3d8::ResetSettings();
        setenv("XDG_DATA_HOME", userData.Path().c_str(), 1);
        TovoGameSDK4th::Base::AppFrame::CWindowInfo info;
        info.m_Width = kWidth;
        info.m_Height = kHeight;
        // On failure ASSERT_TRUE leaves SetUp here, so hwnd stays null and no app is registered.
        ASSERT_TRUE(window.Create(info));
        hwnd = window.GetHWnd();
        SetActiveWindow(hwnd);
        TovoGameSDK4th::Base::AppFrame::RegisterApp(&app);
        d3d8::ResetSettings();  // the desktop and client sizes of the new window
    }
    // Takes things down from the inside out: the device goes while its window still exists, and
    // the app is unregistered before the window it was given is destroyed. Presenter, settings and
    // video memory live outside the fixture, so a test's changes to them would otherwise reach the
    // next test.
    void TearDown() override {
        TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DManager::Release(hwnd);
        TovoGameSDK4th::Base::AppFrame::UnregisterApp(&app);
        window.Destroy();
        d3d8::SetPresenter(nullptr);
        d3d8::SetApplicationActive(true);
        d3d8::ResetSettings();
        os::ResetVideoMemory();
        window::SetMessageBoxPolicy(nullptr);
        window::Shutdown();
        unsetenv("XDG_DATA_HOME");
    }
    std::string InfoText() { return userData.ReadAll("Pellow/info.txt"); }

    LogCapture log;
    TempDir userData;
    TovoGameSDK4th::Base::AppFrame::CWindow window;
    // Takes the address of window, so it is declared after it and destroyed before it.
    WindowOnlyApp app{&window};
    HWND hwnd = nullptr;
    std::vector<window::MessageBoxRequest> boxes;
};

}  // namespace gloam::testing
