// Real windows on a display.  Skipped unless GLOAM_DISPLAY_TEST names a
// folder for screenshots; run it under a virtual display, for example
//   GLOAM_DISPLAY_TEST=/tmp/shots xvfb-run -s "-screen 0 1024x768x24"
//   build/debug/tests/test_platform_window --gtest_filter=SdlDisplay*
// and look at the pictures it leaves there.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "WindowFixture.h"

namespace window::testing {
namespace {

class SdlDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("GLOAM_DISPLAY_TEST");
        if (!folder || !*folder) GTEST_SKIP() << "no display test folder";
        folder_ = folder;
        ASSERT_TRUE(window::Startup(window::Backend::kSdl));
        ASSERT_FALSE(window::IsHeadless());
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "Recording";
        RegisterClassExA(&wc);
    }
    void TearDown() override { window::Shutdown(); }

    // Lets the display catch up (this test shows real windows; it is not a
    // timing test and runs only by hand).
    static void Settle() {
        for (int i = 0; i < 20; ++i) {
            PumpAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    void Shot(const std::string& name) {
        const std::string base = folder_ + "/" + name;
        const std::string shot = "import -window root '" + base + ".png'";
        EXPECT_EQ(std::system(shot.c_str()), 0);
        const std::string tree = "xwininfo -root -tree > '" + base + ".txt'";
        EXPECT_EQ(std::system(tree.c_str()), 0);
    }
    std::string folder_;
};

std::vector<uint32_t> Pattern(int w, int h) {
    // Black with a white frame and a red square at the top-left corner.
    std::vector<uint32_t> p(static_cast<size_t>(w * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x < 4 || y < 4 || x >= w - 4 || y >= h - 4) p[static_cast<size_t>(y * w + x)] = 0xFFFFFF;
            if (x >= 20 && x < 60 && y >= 20 && y < 60) p[static_cast<size_t>(y * w + x)] = 0xFF0000;
        }
    return p;
}

TEST_F(SdlDisplayTest, WindowedThenFullScreen) {
    RECT r{0, 0, 800, 600};
    AdjustWindowRectEx(&r, 0x90CA0000, FALSE, 0);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    HWND hwnd = CreateWindowExA(0, "Recording", "window test", 0x90CA0000,
                                (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                                (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    Settle();
    Shot("windowed-black");

    const auto pixels = Pattern(800, 600);
    Present(hwnd, Frame{pixels.data(), 800, 600, 800 * 4, FrameFormat::kX8R8G8B8});
    Settle();
    Shot("windowed-pattern");

    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX));
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 800, 600, SWP_FRAMECHANGED);
    ASSERT_TRUE(SetDisplayMode(800, 600, 32));
    EXPECT_TRUE(IsFullScreen(hwnd));
    Present(hwnd, Frame{pixels.data(), 800, 600, 800 * 4, FrameFormat::kX8R8G8B8});
    // The window was drawn by the software renderer until now; the scaled
    // picture starts the accelerated one (GL in software under Xvfb: slow).
    Settle();
    Settle();
    Settle();
    Shot("fullscreen-pattern");

    // The caption strip over the top of the full-screen picture.
    RECT strip{0, 0, 800, 0};
    AdjustWindowRectEx(&strip, 0x90CA0000, FALSE, WS_EX_TOPMOST);
    HWND popup = CreateWindowExA(WS_EX_TOPMOST, "Recording", "window test", 0x80CA0000, 0, 0, 800,
                                 strip.bottom - strip.top, hwnd, nullptr, nullptr, nullptr);
    ShowWindow(popup, SW_SHOW);
    Present(hwnd, Frame{pixels.data(), 800, 600, 800 * 4, FrameFormat::kX8R8G8B8});
    Settle();
    Shot("fullscreen-strip");
    DestroyWindow(popup);

    // The cursor goes where the canvas says, through the scaling.
    SetCursorPos(400, 300);
    Settle();
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.y, 300);
    RestoreDisplayMode();
    EXPECT_FALSE(IsFullScreen(hwnd));
    DestroyWindow(hwnd);
}

}  // namespace
}  // namespace window::testing
