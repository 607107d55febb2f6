/*
 * Drives the window classes on a headless desktop: message hooks, creation, icons, display mode
 * changes, the full-screen menu and the two ways of changing the display. Tests send or queue
 * messages as the system would, then compare what the hooks recorded with the state of the window
 * and the display. The clock lets timed sleeps end at once, so mode changes cost no real time.
 * Hooks are declared before the window they are added to, because a window still sends messages
 * while it is destroyed. The last test checks the limits on the configured window size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/AppBase.h"
#include "engine/base/AppInitializer.h"
#include "engine/base/AppManager.h"
#include "engine/base/GameWindow.h"
#include "engine/base/Window.h"
#include "engine/graphics/DirectDraw.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Imm.h"
#include "platform/window/Window.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace TovoGameSDK4th::Base;
using namespace TovoGameSDK4th::Base::AppFrame;

// A clock on which every sleep ends at once (the display changers pause
// around each mode change).
class InstantClock final : public os::IClock {
public:
    os::Millis Now() override { return now_; }
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   os::Millis deadline) override {
        // A wait without a deadline has no time to jump to, so it really blocks until notified.
        // Returning at once would make the caller spin.
        if (deadline == os::kNever) {
            cv.wait(lock);
            return true;
        }
        // A deadline already in the past must not turn the clock back, hence the larger of the
        // two.
        now_ = std::max<os::Millis>(now_, deadline);
        return false;
    }

private:
    std::atomic<os::Millis> now_{0};
};

class Hook : public IWinMsgHook {
public:
    explicit Hook(UINT watch, LRESULT answer = 0) : watch_(watch), answer_(answer) {}
    LRESULT OnMessage(HWND, UINT message, WPARAM wparam, LPARAM lparam) override {
        // Returning 0 means not answered, so the message goes on to the next hook and to the
        // window.
        if (message != watch_) return 0;
        seen.push_back(wparam);
        // Stored for whatever message is watched; the values are positions just for mouse
        // messages.
        points.push_back({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        return answer_;
    }
    std::vector<WPARAM> seen;
    std::vector<POINT> points;

private:
    UINT watch_;
    LRESULT answer_;
};

class ModeWindow : public CGameWindow {
public:
    // Destroying the window here, while modes still exists, lets a last mode change reach this
    // override. In the base destructor the derived part would already be gone.
    ~ModeWindow() override { ModeWindow::Destroy(); }
    void OnScreenModeChanged(int bpp) override { modes.push_back(bpp); }
    std::vector<int> modes;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { window::Startup(window::Backend::kHeadless); }
    void TearDown() override { window::Shutdown(); }

    static CWindowInfo Hidden() {
        CWindowInfo info;
        // Leaves the window hidden for tests that do not need it on the desktop.
        info.m_Style &= ~WS_VISIBLE;
        return info;
    }

    // Members are built before SetUp and destroyed after TearDown, so this clock is in place
    // during both Startup and Shutdown.
    InstantClock clock;
    os::ScopedClock installed{&clock};
};

TEST_F(WindowTest, HookListOffersInOrderUntilOneAnswers) {
    CWinMsgHookList list;
    Hook quiet(WM_USER), answering(WM_USER, 5), late(WM_USER);
    list.Add(&quiet);
    list.Add(&quiet);
    list.Add(&answering);
    list.Add(&late);
    // The two quiet entries return 0, then the answering one returns 5 and ends the round, so late
    // hears nothing.
    EXPECT_EQ(list.Dispatch(nullptr, WM_USER, 1, 0, nullptr, false), 5);
    EXPECT_EQ(quiet.seen.size(), 2u);  // the same hook twice is called twice
    EXPECT_TRUE(late.seen.empty());
    list.Remove(&quiet);  // both entries
    list.Remove(&answering);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.Dispatch(nullptr, WM_USER, 2, 0, nullptr, false), 0);
    EXPECT_EQ(late.seen, std::vector<WPARAM>{2});
    EXPECT_EQ(quiet.seen.size(), 2u);
}

TEST_F(WindowTest, CreatesFromTheDefaultDescription) {
    CWindow w;
    ASSERT_TRUE(w.Create(CWindowInfo()));
    const HWND hwnd = w.GetHWnd();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(w.GetTitle(), "Application");
    EXPECT_TRUE(IsWindowVisible(hwnd));
    RECT client{}, frame{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &frame);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    // Centred on the 1920x1080 desktop.
    EXPECT_EQ(frame.left, (1920 - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, (1080 - (frame.bottom - frame.top)) / 2);
    // The input context stays detached until text entry enables it.
    EXPECT_EQ(ImmAssociateContext(hwnd, nullptr), nullptr);
    w.GetIME()->Enable();
    // The call returns the context attached before it, so passing null serves as a question. It
    // also detaches the context it reports.
    EXPECT_NE(ImmAssociateContext(hwnd, nullptr), nullptr);

    w.Destroy();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(w.GetHWnd(), nullptr);
    EXPECT_EQ(w.GetTitle(), "");
}

TEST_F(WindowTest, WindowShowsItsClassIcon) {
    window::Picture icon{32, 32, std::vector<uint32_t>(32 * 32, 0x336699)};
    // One odd corner pixel makes the picture uneven, so a flipped copy would not compare equal.
    icon.pixels[0] = 0xFFFFFF;
    window::AddIconResource("ICO_00", icon);
    EXPECT_EQ(LoadIconA(nullptr, "NO_SUCH_ICON"), nullptr);
    CWindowInfo info = Hidden();
    // An icon belongs to the window class. A class name of its own keeps this one apart from the
    // default class that plain uses below.
    info.m_ClassName = "WithIcon";
    // Found although it was added as ICO_00: the case of a resource name does not matter.
    info.m_Class.hIcon = LoadIconA(GetInstanceHandle(), "ico_00");
    ASSERT_NE(info.m_Class.hIcon, nullptr);
    CWindow w;
    ASSERT_TRUE(w.Create(info));
    EXPECT_EQ(window::WindowIcon(w.GetHWnd()).pixels, icon.pixels);
    CWindow plain;  // the default description: the stock icon
    ASSERT_TRUE(plain.Create(Hidden()));
    EXPECT_TRUE(window::WindowIcon(plain.GetHWnd()).pixels.empty());
}

TEST_F(WindowTest, SystemListBoxIsSubclassedThroughTheHooks) {
    Hook hook(LB_ADDSTRING);  // outlives the window, which still sends messages as it goes
    CWindow box;
    CWindowInfo info = Hidden();
    info.m_ClassName = "LISTBOX";
    box.AddMsgHook(&hook);  // hooks may be added before the window exists
    ASSERT_TRUE(box.Create(info));
    SendMessageA(box.GetHWnd(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    EXPECT_EQ(hook.seen.size(), 1u);
    // The hook returned 0, so the message still reached the list box's own procedure, which added
    // the entry.
    EXPECT_EQ(SendMessageA(box.GetHWnd(), LB_GETCOUNT, 0, 0), 1);
}

TEST_F(WindowTest, DisplayChangesAcceptOnlyListedDepths) {
    CWindow w;
    ASSERT_TRUE(w.Create(Hidden()));
    EXPECT_TRUE(w.SetFullScreen(0));  // windowed already: nothing changes
    EXPECT_FALSE(w.IsFullScreen());
    EXPECT_TRUE(w.CanFullScreen(15));  // asked as 16 bits
    EXPECT_TRUE(w.CanFullScreen(32));
    EXPECT_FALSE(w.CanFullScreen(24));
    EXPECT_FALSE(w.SetFullScreen(24));
    EXPECT_FALSE(w.IsFullScreen());
    EXPECT_FALSE(window::IsDisplayModeChanged());
    // A refused change must leave the style as it was. Visibility is masked out on both sides,
    // since it is not what is compared here.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w.GetHWnd(), GWL_STYLE)) & ~WS_VISIBLE,
              w.GetInfo().m_Style & ~WS_VISIBLE);
}

TEST_F(WindowTest, GameWindowGoesFullScreenAndComesBackFromMinimised) {
    Hook maximize(WM_SYSCOMMAND);
    Hook moves(WM_MOUSEMOVE);
    ModeWindow w;
    ASSERT_TRUE(w.Create(CWindowInfo()));
    const HWND hwnd = w.GetHWnd();
    ASSERT_TRUE(w.SetFullScreen(32));
    EXPECT_TRUE(w.IsFullScreen());
    EXPECT_EQ(w.GetFullScreenBpp(), 32);
    EXPECT_TRUE(window::IsFullScreen(hwnd));
    EXPECT_EQ(window::CurrentDisplayMode().width, 800u);
    EXPECT_EQ(window::LastFrame(hwnd).pixels.size(), 800u * 600u);  // filled black

    // 800x600 scaled by 1.8 onto the 1920x1080 desktop, bars of 240 at the
    // sides: the desktop's centre is the canvas's centre.
    w.AddMsgHook(&moves);
    window::events::MouseMove(hwnd, 960, 540);
    // 18 desktop pixels are 18 / 1.8 = 10 on the canvas: 10 from the left edge after the bar of
    // 240, and 10 above the bottom, which gives y = 590.
    window::events::MouseMove(hwnd, 240 + 18, 1080 - 18);
    // The mouse moves wait in the message queue, and the hook hears of them when this loop
    // dispatches them.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    ASSERT_EQ(moves.points.size(), 2u);
    EXPECT_EQ(moves.points[0].x, 400);
    EXPECT_EQ(moves.points[0].y, 300);
    EXPECT_EQ(moves.points[1].x, 10);
    EXPECT_EQ(moves.points[1].y, 590);

    // Minimising first leaves full screen and gives the desktop its mode back. The depth is
    // remembered, so the restore below returns to 32 bits.
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(w.IsFullScreen());
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_FALSE(window::IsDisplayModeChanged());
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(w.IsFullScreen());
    EXPECT_EQ(w.GetFullScreenBpp(), 32);

    // Restore in full screen: back to a window; the system may never maximise it.
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(w.IsFullScreen());
    // One entry for each change so far: full screen at 32, minimised, restored at 32, and back to
    // a window. A 0 stands for windowed.
    EXPECT_EQ(w.modes, (std::vector<int>{32, 0, 32, 0}));
    w.AddMsgHook(&maximize);
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(w.IsFullScreen());  // the maximise box means full screen
    EXPECT_FALSE(IsZoomed(hwnd));
    EXPECT_EQ(maximize.seen.size(), 1u);  // the hooks still hear of it
    w.Destroy();
    // The window was still in full screen when destroyed, so Destroy has to bring the display mode
    // back itself.
    EXPECT_FALSE(window::IsDisplayModeChanged());
}

TEST_F(WindowTest, GameWindowErasesOnceAndShowsItsMenuAtTheTopRow) {
    Hook erase(WM_ERASEBKGND, 7);
    Hook command(WM_COMMAND);
    ModeWindow w;
    ASSERT_TRUE(w.Create(Hidden()));
    const HWND hwnd = w.GetHWnd();
    w.AddMsgHook(&erase);
    EXPECT_EQ(SendMessageA(hwnd, WM_ERASEBKGND, 0, 0), 7);
    // The hook is offered the first erase and answers 7. The second gets 1 without reaching the
    // hook, whose count stays at 1.
    EXPECT_EQ(SendMessageA(hwnd, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(erase.seen.size(), 1u);

    ASSERT_TRUE(w.SetFullScreen(16));
    // With the window in full screen, a pointer in row 0 opens the menu popup; moving down to row
    // 300 below closes and destroys it.
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 0));
    ASSERT_TRUE(w.IsMenuPopupShown());
    const HWND popup = w.GetMenuPopup();
    ASSERT_NE(popup, nullptr);
    w.AddMsgHook(&command);
    // A command sent to the popup must arrive at the game window's hooks, where menu commands are
    // handled.
    SendMessageA(popup, WM_COMMAND, 42, 0);
    EXPECT_EQ(command.seen, std::vector<WPARAM>{42});
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(100, 300));
    EXPECT_FALSE(w.IsMenuPopupShown());
    EXPECT_FALSE(IsWindow(popup));
}

// An application object standing for the calling thread's application.
class StandInApp : public CAppBase {
public:
    explicit StandInApp(HWND window) : m_Own(window) {}
    HWND GetHWnd() override { return m_Own; }

private:
    HWND m_Own;
};

TEST_F(WindowTest, DirectDrawChangerUsesTheWindowsDirectDraw) {
    gloam::testing::LogCapture log;
    CWindow w;
    w.SetDisplayChangerKind(1);  // no application: the display-settings call does the work
    EXPECT_TRUE(log.Has(SJIS("CChangeDisplayDDraw::CChangeDisplayDDraw() CAppManager::GetHWnd()に失敗.以後Win32APIを使用します")));
    ASSERT_TRUE(w.Create(CWindowInfo()));
    ASSERT_TRUE(w.SetFullScreen(32));
    ASSERT_TRUE(w.SetFullScreen(0));

    // Gives the application manager a window to report. The changer is chosen again below, because
    // the first choice found none and fell back to the display-settings call.
    StandInApp app(w.GetHWnd());
    RegisterApp(&app);
    auto* manager = Graphics::Graphics2D::CDirectDrawManager::GetInstance();
    // The changer uses the DirectDraw object that the manager holds for this window, so that
    // object has to exist first.
    ASSERT_TRUE(manager->Initialize(w.GetHWnd()));
    w.SetDisplayChangerKind(1);
    EXPECT_EQ(w.GetDisplayChanger()->GetKind(), 2);
    ASSERT_TRUE(w.SetFullScreen(16));
    // Asks the DirectDraw object itself, which shows that the change went through it and not
    // through the fallback.
    EXPECT_TRUE(manager->Get(w.GetHWnd())->IsFullScreen());
    EXPECT_EQ(window::CurrentDisplayMode().bitsPerPixel, 16u);
    ASSERT_TRUE(w.SetFullScreen(0));
    EXPECT_FALSE(window::IsDisplayModeChanged());
    EXPECT_FALSE(manager->Get(w.GetHWnd())->IsFullScreen());

    manager->Release(w.GetHWnd());
    EXPECT_FALSE(w.SetFullScreen(32));  // its DirectDraw object is gone
    // The registration holds the address of a local object, so it must end before app goes out of
    // scope.
    UnregisterApp(&app);
}

}  // namespace

namespace {

// The largest size the display shows is the desktop's, or the listed modes'
// (800 x 600) on a smaller desktop; the window's size from the settings is
// held to it.
TEST(WindowSizeSettingTest, HeldToTheLargestSizeTheDisplayShows) {
    // The middle desktop is smaller than the listed 800 x 600, so that size counts as the largest
    // there.
    const struct {
        uint32_t width, height;
        LONG cx, cy;
    } desktops[] = {{1920, 1080, 1920, 1080}, {640, 480, 800, 600}, {1280, 1024, 1280, 1024}};
    auto& init = GetInitializerScript();
    for (const auto& d : desktops) {
        SCOPED_TRACE(d.width);
        window::SetHeadlessDesktop(d.width, d.height);
        const SIZE largest = GetLargestDisplaySize();
        EXPECT_EQ(largest.cx, d.cx);
        EXPECT_EQ(largest.cy, d.cy);
        init.Clear();
        init.Add("WindowWidth", "16384");
        init.Add("WindowHeight", "700");
        const SIZE size = GetWindowSizeSetting();
        EXPECT_EQ(size.cx, d.cx);
        // 700 fits the desktops 1080 and 1024 high and stays; on the small one it is cut to 600.
        // The width of 16384 is cut to the largest width on all three.
        EXPECT_EQ(size.cy, std::min<LONG>(700, d.cy));
    }
    // Both the settings and the desktop size are shared by the process. Other tests count on 1920
    // x 1080 for centring and mouse scaling.
    init.Clear();
    window::SetHeadlessDesktop(1920, 1080);
}

}  // namespace
