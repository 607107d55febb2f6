/*
 * Sends mouse events to a headless window and checks buttons, wheel, cursor and locks. Button and
 * wheel changes come in through the message hook and are only collected there; Update then turns
 * them into push, hold and release for one poll. A test must therefore pump the messages first and
 * update afterwards, which Poll does in one step. The cursor is read directly and needs no Update.
 * Locking, losing activity and leaving the client area make the mouse forget held buttons.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputFixture.h"
#include "engine/base/Mouse.h"
#include "engine/base/MouseWin32API.h"

namespace input_testing {
namespace {

using namespace TovoGameSDK4th::Base::Input;
using window::events::Button;

// Per button (left, right, middle): "P" push, "H" held, "R" release, "-" none.
std::string Buttons(IMouse& m) {
    // Push is asked first, because a button just pushed may count as pressed as well.
    const auto one = [](bool push, bool press, bool release) {
        return push ? 'P' : press ? 'H' : release ? 'R' : '-';
    };
    std::string s;
    s += one(m.IsLeftPush(), m.IsLeftPress(), m.IsLeftRelease());
    s += one(m.IsRightPush(), m.IsRightPress(), m.IsRightRelease());
    s += one(m.IsMiddlePush(), m.IsMiddlePress(), m.IsMiddleRelease());
    // The code queries answer the same as the button slots.
    std::string byCode;
    for (int code : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON})
        byCode += one(m.IsPush(code), m.IsPress(code), m.IsRelease(code));
    // Checked on each call, so the tests that read the buttons also compare the two kinds of
    // query.
    EXPECT_EQ(s, byCode);
    return s;
}

class MouseTest : public InputTest {
protected:
    // The base has to run first, as it creates the window. The cursor then starts inside the
    // client area, since outside it held buttons are forgotten.
    void SetUp() override {
        InputTest::SetUp();
        window::events::MouseMove(hwnd, 400, 300);
    }
    void Press(Button b, bool down) { window::events::MouseButton(hwnd, b, down, 400, 300); }
    // Pumps the window's messages into the hooks, then polls.
    std::string Poll(IMouse& m) {
        // The order matters: an Update before the pump would miss the events just sent and report
        // them one poll late.
        PumpAll();
        m.Update();
        return Buttons(m);
    }
};

TEST_F(MouseTest, ClickBetweenTwoPollsIsSeenAtBoth) {
    CMouse mouse;
    ASSERT_TRUE(mouse.IsAvailable());
    EXPECT_EQ(Poll(mouse), "---");
    // Both events fall before one poll. The push is reported there and the release is kept for the
    // next, so a fast click is not lost.
    Press(Button::kLeft, true);
    Press(Button::kLeft, false);
    EXPECT_EQ(Poll(mouse), "P--");
    EXPECT_EQ(Poll(mouse), "R--");
    EXPECT_EQ(Poll(mouse), "---");
}

TEST_F(MouseTest, HeldButtonsPushOnceAndReleaseWhenUp) {
    CMouse mouse;
    Press(Button::kRight, true);
    EXPECT_EQ(Poll(mouse), "-P-");
    Press(Button::kMiddle, true);
    EXPECT_EQ(Poll(mouse), "-HP");
    Press(Button::kRight, false);
    EXPECT_EQ(Poll(mouse), "-RH");
    Press(Button::kMiddle, false);
    EXPECT_EQ(Poll(mouse), "--R");
    // Code 3 lies between the right button, 2, and the middle one, 4, but is no mouse button.
    EXPECT_FALSE(mouse.IsPress(3));
    EXPECT_FALSE(mouse.IsPress(0));
}

TEST_F(MouseTest, LeavingTheClientAreaForgetsAHeldButtonUntilPressedAgain) {
    CMouse mouse;
    Press(Button::kLeft, true);
    EXPECT_EQ(Poll(mouse), "P--");
    // Outside the client area, to the left of it. The button is still down when the cursor comes
    // back, yet that does not bring it back: it takes a new down message.
    window::events::MouseMove(hwnd, -20, 300);
    EXPECT_EQ(Poll(mouse), "---");  // no release
    window::events::MouseMove(hwnd, 400, 300);
    EXPECT_EQ(Poll(mouse), "---");
    Press(Button::kLeft, false);
    Press(Button::kLeft, true);
    EXPECT_EQ(Poll(mouse), "P--");
}

TEST_F(MouseTest, LockFramesClearsAndRefusesTwoPolls) {
    CMouse mouse;
    Press(Button::kLeft, true);
    EXPECT_EQ(Poll(mouse), "P--");
    // Unlike the keyboard's lock, this one clears the buttons on the spot.
    mouse.LockFrames(2);
    EXPECT_TRUE(mouse.IsLocked());
    // Starts away from zero, so the zeros below prove that the call wrote them.
    POINT p{1, 1};
    mouse.GetCursorPos(&p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    Press(Button::kRight, true);
    EXPECT_EQ(Poll(mouse), "---");
    EXPECT_EQ(Poll(mouse), "---");
    EXPECT_EQ(Poll(mouse), "-H-");  // pressed during the lock; the left one is forgotten
    EXPECT_FALSE(mouse.IsLocked());
    mouse.GetCursorPos(&p);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.y, 300);
}

TEST_F(MouseTest, LockByTimeClearsAndEndsWithThePollAfterIt) {
    CMouse mouse;
    Press(Button::kLeft, true);
    EXPECT_EQ(Poll(mouse), "P--");
    mouse.Lock(50);
    // The lock cleared the button, so it has to go up and down again to count. The poll at 49
    // takes in that push without showing it, and the poll at 50 therefore reports a hold.
    Press(Button::kLeft, false);
    Press(Button::kLeft, true);
    clock.Advance(49);
    EXPECT_EQ(Poll(mouse), "---");
    clock.Advance(1);
    EXPECT_EQ(Poll(mouse), "H--");
    mouse.Lock(1000);
    mouse.Lock(0);
    EXPECT_FALSE(mouse.IsLocked());
}

TEST_F(MouseTest, WheelCountsStepsTowardTheUser) {
    CMouse mouse;
    // Windows gives a positive delta for turning away from the user, and GetWheel has the opposite
    // sign. The steps belong to one poll and are gone at the next.
    window::events::MouseWheel(hwnd, 2);  // two notches away from the user
    PumpAll();
    mouse.Update();
    EXPECT_EQ(mouse.GetWheel(), -2);
    mouse.Update();
    EXPECT_EQ(mouse.GetWheel(), 0);
    window::events::MouseWheel(hwnd, -1);
    PumpAll();
    mouse.Update();
    EXPECT_EQ(mouse.GetWheel(), 1);
}

TEST_F(MouseTest, WheelDeltaIsTruncatedPerMessage) {
    CMouseWin32API mouse;
    // Steps are the delta divided by 120, cut toward zero and negated: -359 gives 2 and 32767
    // gives -273. The remainder is dropped: if 60 and -119 were carried over, the following 120
    // would add up to 61 and give no step.
    const struct {
        int delta;
        int steps;
    } cases[] = {{60, 0}, {-119, 0}, {120, -1}, {-120, 1}, {240, -2}, {-359, 2}, {32767, -273}};
    for (const auto& c : cases) {
        // The delta travels as a signed 16-bit value in the high word, so -119 goes in as 0xFF89.
        // The hook is called directly and no pump is needed.
        mouse.OnMessage(hwnd, WM_MOUSEWHEEL, MAKELONG(0, static_cast<WORD>(c.delta)), 0);
        mouse.Update();
        EXPECT_EQ(mouse.GetWheel(), c.steps) << c.delta;
    }
}

TEST_F(MouseTest, OnlyDownMessagesStartAClickAndNonClientUpsEndIt) {
    CMouseWin32API mouse;
    const UINT ignored[] = {WM_LBUTTONDBLCLK, WM_NCLBUTTONDOWN, WM_MOUSEMOVE, WM_KEYDOWN};
    // An answer of 0 lets the message go on to later hooks and the default procedure, so the mouse
    // only watches.
    for (UINT m : ignored) EXPECT_EQ(mouse.OnMessage(hwnd, m, 0, 0), 0) << m;
    mouse.Update();
    EXPECT_EQ(Buttons(mouse), "---");
    EXPECT_EQ(mouse.OnMessage(hwnd, WM_MBUTTONDOWN, 0, 0), 0);
    mouse.Update();
    EXPECT_EQ(Buttons(mouse), "--P");
    // A button let go over the window's frame arrives as this message. Without it the button would
    // stay held.
    mouse.OnMessage(hwnd, WM_NCMBUTTONUP, 0, 0);
    mouse.Update();
    EXPECT_EQ(Buttons(mouse), "--R");
}

TEST_F(MouseTest, CursorIsInClientCoordinatesWhenWindowedAndScreenInFullScreen) {
    InputHost host = HostOfTestWindow();
    CMouseWin32API windowed(host);
    POINT p;
    windowed.GetCursorPos(&p);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.y, 300);
    EXPECT_TRUE(windowed.SetCursorPosXY(10, 20));
    int x = 0, y = 0;
    windowed.GetCursorPosXY(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    POINT screen;
    ::GetCursorPos(&screen);
    POINT client = screen;
    ScreenToClient(hwnd, &client);
    EXPECT_EQ(client.x, 10);
    EXPECT_EQ(client.y, 20);

    // Only the host's answer changes, the window stays where it is. The new mouse must then give
    // the plain screen position instead of subtracting the window's origin.
    host.isFullScreen = [] { return true; };
    CMouseWin32API full(host);
    full.GetCursorPos(&p);
    EXPECT_EQ(p.x, screen.x);
    EXPECT_EQ(p.y, screen.y);
    EXPECT_TRUE(full.SetCursorPos(POINT{5, 6}));
    ::GetCursorPos(&screen);
    EXPECT_EQ(screen.x, 5);
    EXPECT_EQ(screen.y, 6);
}

TEST_F(MouseTest, InactiveWindowClearsTheState) {
    bool active = true;
    InputHost host = HostOfTestWindow();
    host.isActive = [&active] { return active; };
    CMouseWin32API mouse(host);
    Press(Button::kLeft, true);
    EXPECT_EQ(Poll(mouse), "P--");
    active = false;
    EXPECT_EQ(Poll(mouse), "---");
    active = true;
    // The button is still down, but no new down message came, so there is no push. The keyboard
    // does report a key again in this case.
    EXPECT_EQ(Poll(mouse), "---");
}

TEST_F(MouseTest, HookLivesAsLongAsTheMouse) {
    {
        CMouse mouse;
        EXPECT_EQ(Hooks().size(), 1u);
    }
    // A hook left behind would have the window procedure call a destroyed object.
    EXPECT_TRUE(Hooks().empty());
}

TEST_F(MouseTest, WithoutAnApplicationTheButtonsNeverChange) {
    // Must come before the mouse is built, so that it finds no host to add its hook to.
    SetInputHostResolver(nullptr);
    CMouse mouse;
    EXPECT_TRUE(Hooks().empty());
    Press(Button::kLeft, true);
    EXPECT_EQ(Poll(mouse), "---");
    POINT p;
    mouse.GetCursorPos(&p);  // screen coordinates
    POINT screen;
    ::GetCursorPos(&screen);
    EXPECT_EQ(p.x, screen.x);
    EXPECT_EQ(p.y, screen.y);
}

TEST_F(MouseTest, WithoutADeviceEveryQueryAnswersNothing) {
    CMouse mouse(nullptr);
    EXPECT_FALSE(mouse.IsAvailable());
    EXPECT_FALSE(mouse.Update());
    EXPECT_FALSE(mouse.SetCursorPosXY(1, 2));
    POINT p{7, 7};
    mouse.GetCursorPos(&p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(mouse.GetWheel(), 0);
    EXPECT_EQ(Buttons(mouse), "---");
}

}  // namespace
}  // namespace input_testing
