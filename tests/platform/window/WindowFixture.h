// Shared set-up of the window layer's tests: a headless layer, a recording
// window class and a pump.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/window/Imm.h"
#include "platform/window/Window.h"

namespace window::testing {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// Every message that reaches the recording procedure, in order.
class Recorder {
public:
    static Recorder& Get() {
        static Recorder r;
        return r;
    }
    void Add(const Seen& s) {
        std::lock_guard lock(mutex_);
        seen_.push_back(s);
    }
    std::vector<Seen> Take() {
        std::lock_guard lock(mutex_);
        auto out = std::move(seen_);
        seen_.clear();
        return out;
    }
    // Messages of one kind, in order.
    std::vector<Seen> Only(UINT message) {
        std::vector<Seen> out;
        for (const Seen& s : Take())
            if (s.message == message) out.push_back(s);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

inline LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Recorder::Get().Add({h, m, w, l});
    return DefWindowProcA(h, m, w, l);
}

inline void PumpAll() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window::Startup(window::Backend::kHeadless);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "Recording";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        Recorder::Get().Take();
    }
    void TearDown() override {
        window::Shutdown();
        Recorder::Get().Take();
    }

    // A game-style window: a client area of width x height.
    static HWND MakeWindow(int width = 800, int height = 600, DWORD style = 0x90CA0000) {
        RECT r{0, 0, width, height};
        AdjustWindowRectEx(&r, style, FALSE, 0);
        return CreateWindowExA(0, "Recording", "title", style, 100, 50, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    }
};

}  // namespace window::testing
