// Shared set-up of the input tests: a headless window whose procedure hands
// every message to the input hooks, and a host resolver naming that window as
// the application window of the test thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/base/InputHost.h"
#include "platform/os/Clock.h"
#include "platform/window/Window.h"

namespace input_testing {

using TovoGameSDK4th::Base::Input::IInputMessageHook;
using TovoGameSDK4th::Base::Input::InputHost;

// A static inside an inline function is one object for the whole program, so the test files share
// this list. Its order is the order in which hooks see a message.
inline std::vector<IInputMessageHook*>& Hooks() {
    static std::vector<IInputMessageHook*> hooks;
    return hooks;
}

inline HWND& TestWindow() {
    static HWND window = nullptr;
    return window;
}

// The first hook with a nonzero answer swallows the message. The loop walks the live list, so a
// hook must not add or remove hooks from OnMessage.
inline LRESULT HookedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    for (IInputMessageHook* hook : Hooks()) {
        if (hook->OnMessage(h, m, w, l) != 0) return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

// The host an application gives: its window, the window's state and hooks.
inline InputHost HostOfTestWindow() {
    InputHost host;
    // The handle is copied, which ties the host to the window that exists now, while its state is
    // asked anew on each call.
    HWND h = TestWindow();
    host.hwnd = h;
    host.isActive = [h] { return GetActiveWindow() == h && !IsIconic(h); };
    host.isFullScreen = [h] { return window::IsFullScreen(h); };
    host.addHook = [](IInputMessageHook* hook) { Hooks().push_back(hook); };
    host.removeHook = [](IInputMessageHook* hook) { std::erase(Hooks(), hook); };
    return host;
}

// Events that travel as messages reach the hooks only once this has dispatched them.
inline void PumpAll() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        window::Startup(window::Backend::kHeadless);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = HookedProc;
        wc.lpszClassName = "InputTest";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        constexpr DWORD kStyle = WS_POPUP | WS_VISIBLE;
        // The client area is to be 800 by 600, so the outer size is computed from it. With the
        // window at 100, 50, client and screen coordinates differ.
        RECT r{0, 0, 800, 600};
        AdjustWindowRectEx(&r, kStyle, FALSE, 0);
        hwnd = CreateWindowExA(0, "InputTest", "input", kStyle, 100, 50, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        // The resolver reads this, so it has to be set before a test builds an input object.
        TestWindow() = hwnd;
        PumpAll();
        ASSERT_EQ(GetActiveWindow(), hwnd);
        TovoGameSDK4th::Base::Input::SetInputHostResolver(&HostOfTestWindow);
    }
    void TearDown() override {
        TovoGameSDK4th::Base::Input::SetInputHostResolver(nullptr);
        window::Shutdown();
        TestWindow() = nullptr;
        Hooks().clear();
    }

    // Starts at 1000 and moves only by Advance. Declared before the scope, which holds its address
    // and so must be destroyed first.
    os::VirtualClock clock{1000};
    os::ScopedClock scope{&clock};
    HWND hwnd = nullptr;
};

}  // namespace input_testing
