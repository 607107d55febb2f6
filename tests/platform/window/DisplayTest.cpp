/*
 * Checks the emulated display: the scaling of a program's canvas onto the desktop, the list and
 * switching of display modes, and the full-screen state that follows from a changed mode together
 * with a covering popup window. The window tests share one path: a headless desktop of known size,
 * a window made full screen, input given in desktop pixels, then the messages pumped and read back
 * from the Recorder in canvas units.
 */
#include <algorithm>

#include "WindowFixture.h"

namespace window::testing {
namespace {

TEST(CanvasTest, ViewportKeepsTheAspectAndCentres) {
    struct Case {
        int cw, ch, ow, oh;
        Viewport expected;
    };
    // The tighter side sets the scale and the rest is split into two equal bars. For 800x600 on
    // 1920x1080 the height decides: 1080 * 800 / 600 = 1440 wide, and (1920 - 1440) / 2 = 240 on
    // the left. An output without width gives an empty viewport.
    const Case cases[] = {
        {800, 600, 800, 600, {0, 0, 800, 600}},
        {800, 600, 1920, 1080, {240, 0, 1440, 1080}},
        {800, 600, 1280, 1024, {0, 32, 1280, 960}},
        {800, 600, 400, 300, {0, 0, 400, 300}},
        {640, 480, 1366, 768, {171, 0, 1024, 768}},
        {800, 600, 0, 600, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Viewport v = ComputeViewport(c.cw, c.ch, c.ow, c.oh);
        EXPECT_EQ(v.x, c.expected.x) << c.ow << "x" << c.oh;
        EXPECT_EQ(v.y, c.expected.y) << c.ow << "x" << c.oh;
        EXPECT_EQ(v.width, c.expected.width) << c.ow << "x" << c.oh;
        EXPECT_EQ(v.height, c.expected.height) << c.ow << "x" << c.oh;
    }
}

TEST(CanvasTest, MappingRoundTripsAndBarsLieOutside) {
    // Each of these outputs shows the canvas at its own size or larger. A smaller one would put
    // several canvas pixels on one output pixel, and the way back could not tell them apart.
    for (auto [ow, oh] : {std::pair{1920, 1080}, {1280, 1024}, {1366, 768}, {800, 600}}) {
        const Viewport v = ComputeViewport(800, 600, ow, oh);
        for (LONG y = 0; y < 600; y += 7) {
            for (LONG x = 0; x < 800; x += 13) {
                const POINT out = CanvasToOutput(v, 800, 600, {x, y});
                const POINT back = OutputToCanvas(v, 800, 600, out);
                ASSERT_EQ(back.x, x) << ow << "x" << oh;
                ASSERT_EQ(back.y, y) << ow << "x" << oh;
            }
        }
        const POINT corner = OutputToCanvas(v, 800, 600, {v.x + v.width - 1, v.y + v.height - 1});
        EXPECT_EQ(corner.x, 799);
        EXPECT_EQ(corner.y, 599);
        if (v.x > 0) {
            // The first pixel of the bar must already be negative. On 1920x1080 it is -1 * 800 /
            // 1440, which division toward zero would turn into 0, a point on the canvas; the
            // mapping has to round down.
            EXPECT_LT(OutputToCanvas(v, 800, 600, {v.x - 1, 300}).x, 0);
        }
        if (v.y > 0) {
            EXPECT_LT(OutputToCanvas(v, 800, 600, {400, v.y - 1}).y, 0);
        }
    }
}

class Observer : public IDisplayModeObserver {
public:
    void OnDisplayModeChanged(const DisplayMode& mode, bool changed) override {
        // Keeps the flag with the mode, since going back to the desktop is reported too, with
        // changed false.
        seen.push_back({mode, changed});
    }
    std::vector<std::pair<DisplayMode, bool>> seen;
};

class DisplayTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Fixes the desktop size, on which the expected viewports and mode lists in these tests
        // depend.
        SetHeadlessDesktop(1920, 1080);
    }
    // The engine's switch to full screen: a captionless popup over the mode's
    // screen, then the display change.
    static void GoFullScreen(HWND h, int width = 800, int height = 600) {
        SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX));
        SetWindowPos(h, HWND_TOPMOST, 0, 0, width, height, SWP_FRAMECHANGED);
        DEVMODEA dm{};
        dm.dmSize = sizeof dm;
        dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        dm.dmPelsWidth = static_cast<DWORD>(width);
        dm.dmPelsHeight = static_cast<DWORD>(height);
        dm.dmBitsPerPel = 32;
        // A failed ASSERT leaves only this helper, which must return void for it; the calling test
        // goes on.
        ASSERT_EQ(ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    }
};

TEST_F(DisplayTest, ModeListHasTheFixedSizesAndTheDesktopAtBothDepths) {
    std::vector<std::tuple<DWORD, DWORD, DWORD>> listed;
    DEVMODEA dm{};
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &dm); ++i)
        listed.emplace_back(dm.dmPelsWidth, dm.dmPelsHeight, dm.dmBitsPerPel);
    // Sorted because the test fixes which modes are listed, not their order.
    std::sort(listed.begin(), listed.end());
    const std::vector<std::tuple<DWORD, DWORD, DWORD>> expected = {
        {640, 480, 16}, {640, 480, 32}, {800, 600, 16}, {800, 600, 32}, {1920, 1080, 16}, {1920, 1080, 32}};
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(DisplayModes().size(), expected.size());
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm));
    EXPECT_EQ(dm.dmPelsWidth, 1920u);
}

TEST_F(DisplayTest, TestingModesFollowsTheList) {
    struct Case {
        DWORD fields, width, height, bpp, frequency;
        LONG expected;
    };
    const DWORD size = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    // Only members named in dmFields count, so the first rows ask for no frequency. A mode must be
    // in the list: 1024x768 is refused although it would fit the desktop, as are depths other than
    // 16 and 32.
    const Case cases[] = {
        {size, 800, 600, 16, 0, DISP_CHANGE_SUCCESSFUL},
        {size, 640, 480, 32, 0, DISP_CHANGE_SUCCESSFUL},
        {size, 800, 600, 15, 0, DISP_CHANGE_BADMODE},
        {size, 800, 600, 24, 0, DISP_CHANGE_BADMODE},
        {size, 1024, 768, 32, 0, DISP_CHANGE_BADMODE},
        {size | DM_DISPLAYFREQUENCY, 800, 600, 32, 60, DISP_CHANGE_SUCCESSFUL},
        {size | DM_DISPLAYFREQUENCY, 800, 600, 32, 75, DISP_CHANGE_BADMODE},
    };
    for (const Case& c : cases) {
        DEVMODEA dm{};
        dm.dmSize = sizeof dm;
        dm.dmFields = c.fields;
        dm.dmPelsWidth = c.width;
        dm.dmPelsHeight = c.height;
        dm.dmBitsPerPel = c.bpp;
        dm.dmDisplayFrequency = c.frequency;
        EXPECT_EQ(ChangeDisplaySettingsA(&dm, CDS_TEST), c.expected) << c.width << " " << c.bpp;
    }
    // CDS_TEST only asks, so even the accepted modes leave the desktop as it was.
    EXPECT_FALSE(IsDisplayModeChanged());
}

TEST_F(DisplayTest, ModeChangesReachObserversAndTheScreenMetrics) {
    Observer observer;
    AddDisplayModeObserver(&observer);
    ASSERT_TRUE(SetDisplayMode(800, 600, 16));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    // A refused mode is not reported, and the switch after the removal no longer reaches the
    // observer, which leaves two entries in all.
    EXPECT_FALSE(SetDisplayMode(1024, 768, 32));
    RemoveDisplayModeObserver(&observer);
    SetDisplayMode(640, 480, 32);
    ASSERT_EQ(observer.seen.size(), 2u);
    EXPECT_EQ(observer.seen[0].first.bitsPerPixel, 16u);
    EXPECT_TRUE(observer.seen[0].second);
    EXPECT_EQ(observer.seen[1].first.width, 1920u);
    EXPECT_FALSE(observer.seen[1].second);
}

TEST_F(DisplayTest, CaptionedWindowStaysWindowedCoveringPopupGoesFullScreen) {
    HWND h = MakeWindow();
    ASSERT_TRUE(SetDisplayMode(800, 600, 32));
    // A changed mode alone is not enough: the window still has its caption.
    EXPECT_FALSE(IsFullScreen(h));
    ChangeDisplaySettingsA(nullptr, 0);
    GoFullScreen(h);
    EXPECT_TRUE(IsFullScreen(h));
    // The output is the whole desktop, while the client area keeps the size of the mode the
    // program asked for.
    const SIZE out = OutputSize(h);
    EXPECT_EQ(out.cx, 1920);
    EXPECT_EQ(out.cy, 1080);
    RECT client;
    GetClientRect(h, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    ChangeDisplaySettingsA(nullptr, 0);
    EXPECT_FALSE(IsFullScreen(h));
}

TEST_F(DisplayTest, FullScreenCursorIsInCanvasUnitsWithBarsOutside) {
    HWND h = MakeWindow();
    GoFullScreen(h);
    PumpAll();
    Recorder::Get().Take();
    struct Case {
        int ox, oy;
        LONG cx, cy;
        bool inside;
    };
    // The viewport starts at x 240 with a scale of 1.8, so x 100 gives -140 / 1.8 = -77.8, rounded
    // down to -78. Over a bar the cursor position is still reported, outside the canvas, but the
    // window gets no move message.
    const Case cases[] = {
        {240, 0, 0, 0, true},          {1679, 1079, 799, 599, true},
        {960, 540, 400, 300, true},    {100, 500, -78, 277, false},
        {1800, 500, 866, 277, false},
    };
    for (const Case& c : cases) {
        events::MouseMove(h, c.ox, c.oy);
        POINT p;
        GetCursorPos(&p);
        EXPECT_EQ(p.x, c.cx) << c.ox;
        EXPECT_EQ(p.y, c.cy) << c.oy;
        PumpAll();
        const auto moves = Recorder::Get().Only(WM_MOUSEMOVE);
        EXPECT_EQ(moves.size(), c.inside ? 1u : 0u) << c.ox;
        if (c.inside && !moves.empty()) {
            EXPECT_EQ(moves[0].lparam, MAKELPARAM(c.cx, c.cy));
        }
    }
}

TEST_F(DisplayTest, TopEdgeOfTheDesktopIsTheCanvasTopRow) {
    SetHeadlessDesktop(1280, 1024);
    HWND h = MakeWindow();
    GoFullScreen(h);
    PumpAll();
    Recorder::Get().Take();
    // The canvas is 1280x960 here, with a bar of 32 rows above it. Row 0 lies in that bar yet
    // counts as canvas row 0, so a pointer pushed against the edge still reaches the top; row 16
    // is plain bar and sends nothing. Across, 640 * 800 / 1280 = 400.
    events::MouseMove(h, 640, 0);
    events::MouseMove(h, 640, 16);
    PumpAll();
    const auto moves = Recorder::Get().Only(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lparam, MAKELPARAM(400, 0));
}

TEST_F(DisplayTest, CaptionStripButtonsSendSystemCommands) {
    HWND h = MakeWindow();
    GoFullScreen(h);
    RECT r{0, 0, 800, 0};
    // With an empty client area, the adjusted rectangle is as high as the caption and frame alone,
    // which gives the strip its height.
    AdjustWindowRectEx(&r, 0x90CA0000, FALSE, WS_EX_TOPMOST);
    HWND strip = CreateWindowExA(WS_EX_TOPMOST, "Recording", "title", 0x90CA0000 & ~WS_VISIBLE,
                                 0, 0, 800, r.bottom - r.top, h, nullptr, nullptr, nullptr);
    ASSERT_NE(strip, nullptr);
    CaptionStrip s;
    // The strip was created without WS_VISIBLE, and a hidden one is not found.
    EXPECT_FALSE(GetCaptionStrip(h, &s));
    ShowWindow(strip, SW_SHOW);
    ASSERT_TRUE(GetCaptionStrip(h, &s));
    EXPECT_EQ(s.window, strip);
    PumpAll();
    Recorder::Get().Take();
    const Viewport v = ComputeViewport(800, 600, 1920, 1080);
    // Buttons are given in canvas units but mouse events in desktop pixels, so both points go
    // through the viewport, one pixel inside the button's corner. The events go to the full-screen
    // window; the command must arrive at the strip.
    const auto press = [&](const RECT& button, const RECT& release) {
        const POINT a = CanvasToOutput(v, 800, 600, {button.left + 1, button.top + 1});
        const POINT b = CanvasToOutput(v, 800, 600, {release.left + 1, release.top + 1});
        events::MouseButton(h, events::Button::kLeft, true, a.x, a.y);
        events::MouseButton(h, events::Button::kLeft, false, b.x, b.y);
        PumpAll();
        return Recorder::Get().Only(WM_SYSCOMMAND);
    };
    auto commands = press(s.minimizeButton, s.minimizeButton);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].hwnd, strip);
    EXPECT_EQ(commands[0].wparam, SC_MINIMIZE);
    // Released elsewhere: nothing.
    EXPECT_TRUE(press(s.restoreButton, s.closeButton).empty());
    commands = press(s.restoreButton, s.restoreButton);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wparam, SC_RESTORE);
}

TEST_F(DisplayTest, MinimisedFullScreenWindowLeavesFullScreen) {
    HWND h = MakeWindow();
    GoFullScreen(h);
    ShowWindow(h, SW_MINIMIZE);
    // Minimising does not restore the desktop mode, so showing the window again is enough to make
    // it full screen, with no second mode change.
    EXPECT_FALSE(IsFullScreen(h));
    ShowWindow(h, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsFullScreen(h));
}

}  // namespace
}  // namespace window::testing
