// The debug overlay over a frame of the headless device in virtual time: its
// keys switch the visibility, the frame rate comes from the measured frame
// times, and every row shows its label and the digits of its value (coverage
// in the label and digit cells, not glyph shapes).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/DebugStringLayer3D.h"
#include "engine/graphics/TextureText.h"
#include "engine/pixel/MulTable.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using TovoGameSDK4th::Base::CDebugStringLayer3D;

class DebugStringLayer3DTest : public gloam::testing::TextureFixtureT<320, 300> {
protected:
    void SetUp() override {
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        TextureFixtureT::SetUp();
        // Installed once the device exists: its start-up measures the
        // processor's clock in real time.
        scoped.emplace(&clock);
    }
    void TearDown() override {
        for (BYTE key : {VK_F6, VK_F7, VK_F8}) window::events::Key(hwnd, key, false);
        scoped.reset();
        TextureFixtureT::TearDown();
    }
    // A desktop at 75 Hz: presents do not wait for the device's 60 Hz clock,
    // which stands still in virtual time.
    void Configure(d3d8::Settings& s) override { s.desktop.RefreshRate = 75; }

    // One frame as the application runs it, taking `ms` of virtual time.
    void Frame(CDebugStringLayer3D& layer, int ms) {
        layer.StartMeasure();
        clock.Advance(ms);
        Render(0xff000000, [&] { EXPECT_TRUE(layer.Draw()); });
        layer.EndMeasure();
    }
    // A key pressed for one frame.
    void Press(CDebugStringLayer3D& layer, BYTE key) {
        window::events::Key(hwnd, key, true);
        Frame(layer, 16);
        window::events::Key(hwnd, key, false);
    }
    // The brightest channel value inside the rectangle.
    int Brightest(int x0, int y0, int x1, int y1) {
        int most = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = capture.At(x, y);
                most = std::max({most, int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)});
            }
        }
        return most;
    }
    bool Inked(int x0, int y0, int x1, int y1) { return Brightest(x0, y0, x1, y1) > 0; }
    int Digits(int value) { return static_cast<int>(std::to_string(std::max(value, 0)).size()); }

    os::VirtualClock clock{1000};
    std::optional<os::ScopedClock> scoped;
};

TEST_F(DebugStringLayer3DTest, HiddenUntilF7OrF8AndF6HidesItAgain) {
    CDebugStringLayer3D layer;
    EXPECT_TRUE(log.Has("DebugLayer : [F6]Disable [F7]HalfVisible [F8]Visible"));
    Frame(layer, 16);
    EXPECT_EQ(layer.GetAlpha(), 0);
    EXPECT_FALSE(Inked(0, 0, kScreenW, kScreenH));

    Press(layer, VK_F7);
    EXPECT_EQ(layer.GetAlpha(), 0x80);
    const int half = Brightest(0, 0, kScreenW, kScreenH);
    EXPECT_GT(half, 0x60);
    EXPECT_LE(half, 0x80);
    Frame(layer, 16);  // the setting stays once the key is up
    EXPECT_EQ(Brightest(0, 0, kScreenW, kScreenH), half);

    Press(layer, VK_F8);
    EXPECT_EQ(layer.GetAlpha(), 0xFF);
    EXPECT_GE(Brightest(0, 0, kScreenW, kScreenH), 0xF0);

    Press(layer, VK_F6);
    EXPECT_EQ(layer.GetAlpha(), 0);
    EXPECT_FALSE(Inked(0, 0, kScreenW, kScreenH));

    // Several keys down: the later one in F6, F7, F8 wins.
    window::events::Key(hwnd, VK_F6, true);
    window::events::Key(hwnd, VK_F8, true);
    Frame(layer, 16);
    EXPECT_EQ(layer.GetAlpha(), 0xFF);
}

// 15 frames of 20 ms fill the ring; within the next 16 draws the values are
// taken once: 50 frames a second, drawn as "5" and "0" after the label.
TEST_F(DebugStringLayer3DTest, ShowsTheFrameRateOfTheMeasuredFramesAndEveryRow) {
    CDebugStringLayer3D layer;
    Press(layer, VK_F8);
    for (int i = 0; i < 15 + 16; ++i) Frame(layer, 20);
    EXPECT_EQ(layer.GetCurrentRate(), 50);
    EXPECT_EQ(layer.GetValue(0), 50);

    for (int row = 0; row < CDebugStringLayer3D::kRows; ++row) {
        SCOPED_TRACE(row);
        const int y = 10 + 20 * row, n = Digits(layer.GetValue(row));
        EXPECT_TRUE(Inked(10, y, 100, y + 16));  // the label
        for (int d = 0; d < n; ++d) EXPECT_TRUE(Inked(186 + 10 * d, y, 186 + 10 * d + 9, y + 16)) << d;
        EXPECT_FALSE(Inked(186 + 10 * n, y, kScreenW, y + 16));
        EXPECT_FALSE(Inked(0, y + 16, kScreenW, y + 20));  // the gap below the row
    }
    EXPECT_FALSE(Inked(0, 10 + 20 * CDebugStringLayer3D::kRows, kScreenW, kScreenH));

    // Frames taking no time count as 1000 a second: four digits.
    for (int i = 0; i < 15 + 16; ++i) Frame(layer, 0);
    EXPECT_EQ(layer.GetCurrentRate(), 1000);
    EXPECT_EQ(layer.GetValue(0), 1000);
    EXPECT_TRUE(Inked(186 + 30, 10, 186 + 39, 26));
    EXPECT_FALSE(Inked(186 + 40, 10, kScreenW, 26));
}

// The values are taken on one draw in 16, also while hidden: as the ring
// moves from 25 to 50 ms frames the shown rate changes only 16 draws apart.
TEST_F(DebugStringLayer3DTest, ValuesAreRefreshedOnEverySixteenthDraw) {
    CDebugStringLayer3D layer;
    for (int i = 0; i < 15 + 16; ++i) Frame(layer, 25);
    EXPECT_EQ(layer.GetValue(0), 40);
    std::vector<int> changes;
    int previous = layer.GetValue(0);
    for (int i = 0; i < 32; ++i) {
        Frame(layer, 50);
        if (layer.GetValue(0) != previous) changes.push_back(i);
        previous = layer.GetValue(0);
    }
    ASSERT_FALSE(changes.empty());
    for (size_t i = 1; i < changes.size(); ++i) EXPECT_EQ(changes[i] - changes[i - 1], 16);
    EXPECT_EQ(layer.GetValue(0), 20);
}

// Its textures come back after a device loss.
TEST_F(DebugStringLayer3DTest, DrawsAgainAfterADeviceLoss) {
    CDebugStringLayer3D layer;
    Press(layer, VK_F8);
    d3d8::LoseDevices();
    ASSERT_TRUE(frame->Restore());
    Frame(layer, 16);
    EXPECT_TRUE(Inked(10, 10, 100, 26));
    EXPECT_TRUE(Inked(186, 10, 195, 26));
}

// The overlay over a scene in a real window.  Skipped unless
// GLOAM_DISPLAY_TEST names a folder for the screenshot; run it under a
// virtual display, for example
//   GLOAM_DISPLAY_TEST=/tmp/shots ASAN_OPTIONS=detect_leaks=0 xvfb-run -s "-screen 0 1024x768x24"
//   build/debug/tests/test_engine_base --gtest_filter=DebugStringLayer3DDisplay*
// (leak checking off: SDL and X11 keep some allocations until exit).
class DebugStringLayer3DDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("GLOAM_DISPLAY_TEST");
        if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "no display test folder";
        folder_ = folder;
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        ASSERT_TRUE(window::Startup(window::Backend::kSdl));
        os::ResetVideoMemory();
        d3d8::ResetSettings();
        TovoGameSDK4th::Base::AppFrame::CWindowInfo info;
        info.m_Title = "overlay";
        info.m_Style = WS_POPUP | WS_VISIBLE;
        info.m_Width = 400;
        info.m_Height = 300;
        ASSERT_TRUE(window_.Create(info));
        hwnd_ = window_.GetHWnd();
        SetActiveWindow(hwnd_);
        TovoGameSDK4th::Base::AppFrame::RegisterApp(&app_);
        d3d8::ResetSettings();
    }
    void TearDown() override {
        if (folder_.empty()) return;
        TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DManager::Release(hwnd_);
        TovoGameSDK4th::Base::AppFrame::UnregisterApp(&app_);
        window_.Destroy();
        d3d8::ResetSettings();
        os::ResetVideoMemory();
        window::Shutdown();
    }
    // Lets the display show the picture (run by hand, not a timing test).
    static void Settle() {
        for (int i = 0; i < 20; ++i) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

    std::string folder_;
    gloam::testing::LogCapture log_;
    TovoGameSDK4th::Base::AppFrame::CWindow window_;
    gloam::testing::WindowOnlyApp app_{&window_};
    HWND hwnd_ = nullptr;
};

TEST_F(DebugStringLayer3DDisplay, OverlayShowsOverTheScene) {
    using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;
    CDirect3DDrawFrame frame;
    ASSERT_NE(frame.GetDevice(), nullptr);
    CTextureText scene;
    scene.GetFont().SetSize(40, 0);
    scene.SetTextColor(0xffffc040);
    ASSERT_TRUE(scene.SetText(SJIS("表示テスト"), 1, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
    CDebugStringLayer3D layer;
    window::events::Key(hwnd_, VK_F7, true);
    for (int i = 0; i < 20; ++i) {
        layer.StartMeasure();
        ASSERT_TRUE(frame.BeginScene());
        frame.Clear(0xff203060);
        scene.Draw(150, 200, 0xffffffff);
        layer.Draw();
        ASSERT_TRUE(frame.EndScene());
        ASSERT_TRUE(frame.Present());
        layer.EndMeasure();
    }
    window::events::Key(hwnd_, VK_F7, false);
    EXPECT_EQ(layer.GetAlpha(), 0x80);
    Settle();
    const std::string shot = folder_ + "/debug-overlay.png";
    EXPECT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
    // The window alone, cut out of the screen.
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    const std::string crop = "400x300+" + std::to_string(origin.x) + "+" + std::to_string(origin.y);
    EXPECT_EQ(std::system(("convert '" + shot + "' -crop " + crop + " +repage '" + folder_ +
                           "/debug-overlay-window.png'").c_str()),
              0);
    // The label of the first row lies over the background, lighter than it.
    const window::Picture last = window::LastFrame(hwnd_);
    ASSERT_EQ(last.width, 400);
    int lighter = 0;
    for (int y = 10; y < 24; ++y) {
        for (int x = 10; x < 170; ++x) lighter += (last.pixels[static_cast<size_t>(y) * 400 + x] & 0xff0000) > 0x200000;
    }
    EXPECT_GT(lighter, 20);
}

}  // namespace
