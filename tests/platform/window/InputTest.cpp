/*
 * Feeds simulated keyboard and mouse events to a window and checks both the input state that can
 * be polled and the messages that the window receives. The polled state changes as soon as an
 * event is raised, so it is tested without pumping, while messages show up in the recorder after
 * PumpAll. Several tests pump and empty the recorder first, so that messages from creating the
 * window do not disturb positions in the list. The scancode table is tested on its own, without a
 * window.
 */
#include <SDL2/SDL_scancode.h>

#include "WindowFixture.h"

namespace window::testing {
namespace {

using InputTest = WindowTest;

// The mapping need not be one to one: Return and keypad Enter share VK_RETURN. The last rows cover
// the edges, where an unknown, negative or too large scancode gives 0; SDL_NUM_SCANCODES is the
// first value past the valid ones.
TEST(KeyMapTest, ScancodesGiveTheVirtualKeysOfAPcKeyboard) {
    struct Case {
        int scancode;
        BYTE vk;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 'A'},           {SDL_SCANCODE_Z, 'Z'},
        {SDL_SCANCODE_1, '1'},           {SDL_SCANCODE_9, '9'},
        {SDL_SCANCODE_0, '0'},           {SDL_SCANCODE_F1, VK_F1},
        {SDL_SCANCODE_F12, VK_F12},      {SDL_SCANCODE_F24, VK_F24},
        {SDL_SCANCODE_KP_0, VK_NUMPAD0}, {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9},
        {SDL_SCANCODE_RETURN, VK_RETURN}, {SDL_SCANCODE_KP_ENTER, VK_RETURN},
        {SDL_SCANCODE_ESCAPE, VK_ESCAPE}, {SDL_SCANCODE_SPACE, VK_SPACE},
        {SDL_SCANCODE_PAGEUP, VK_PRIOR}, {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
        {SDL_SCANCODE_LEFT, VK_LEFT},    {SDL_SCANCODE_DELETE, VK_DELETE},
        {SDL_SCANCODE_LSHIFT, VK_LSHIFT}, {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
        {SDL_SCANCODE_LCTRL, VK_LCONTROL}, {SDL_SCANCODE_RALT, VK_RMENU},
        {SDL_SCANCODE_SEMICOLON, VK_OEM_1}, {SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5},
        {SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT}, {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
        {SDL_SCANCODE_UNKNOWN, 0},       {-1, 0},
        {SDL_NUM_SCANCODES, 0},          {100000, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromScancode(c.scancode), c.vk) << c.scancode;
}

TEST_F(InputTest, EitherSideSetsTheGenericModifier) {
    HWND h = MakeWindow();
    BYTE keys[256];
    events::Key(h, VK_LSHIFT, true);
    events::Key(h, VK_RSHIFT, true);
    // The right Shift is still held, so letting go of the left one must leave VK_SHIFT down. The
    // generic key goes up when the last side does.
    events::Key(h, VK_LSHIFT, false);
    GetKeyboardState(keys);
    // The top bit of a key's state byte tells whether it is down.
    EXPECT_TRUE(keys[VK_SHIFT] & 0x80);
    EXPECT_FALSE(keys[VK_LSHIFT] & 0x80);
    EXPECT_TRUE(keys[VK_RSHIFT] & 0x80);
    events::Key(h, VK_RSHIFT, false);
    events::Key(h, VK_RCONTROL, true);
    GetKeyboardState(keys);
    EXPECT_FALSE(keys[VK_SHIFT] & 0x80);
    EXPECT_TRUE(keys[VK_CONTROL] & 0x80);
    EXPECT_NE(GetAsyncKeyState(VK_CONTROL), 0);
    PumpAll();
    const auto downs = Recorder::Get().Only(WM_KEYDOWN);
    // Left Shift, right Shift and right Ctrl each give a key-down message, whose wParam is the
    // generic key rather than the side.
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].wparam, VK_SHIFT);
    EXPECT_EQ(downs[2].wparam, VK_CONTROL);
}

TEST_F(InputTest, AltKeysAreSystemKeysAndAltF4Closes) {
    HWND h = MakeWindow();
    PumpAll();
    Recorder::Get().Take();
    events::Key(h, VK_LMENU, true);
    events::Key(h, VK_F4, true);
    PumpAll();
    const auto seen = Recorder::Get().Take();
    // At least three, because closing the window adds messages of its own after the system
    // command.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, WM_SYSKEYDOWN);
    EXPECT_EQ(seen[1].message, WM_SYSKEYDOWN);
    EXPECT_EQ(seen[2].message, WM_SYSCOMMAND);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(InputTest, KeyCodesOutsideTheTableAreRefused) {
    HWND h = MakeWindow();
    // A key that is really down shows that the state is live, so the zeros below are not just
    // those of an idle keyboard.
    events::Key(h, VK_F8, true);
    EXPECT_NE(GetAsyncKeyState(VK_F8), 0);
    // Valid codes run from 0 to 255. 256 is the first one past the table, and 0x10000 would turn
    // into 0 if it were cut to 16 bits.
    for (int code : {-1, 256, 0x10000, -0x7FFFFFFF}) {
        EXPECT_EQ(GetAsyncKeyState(code), 0) << code;
        EXPECT_EQ(GetKeyState(code), 0) << code;
    }
}

TEST_F(InputTest, CapsLockToggles) {
    HWND h = MakeWindow();
    events::Key(h, VK_CAPITAL, true);
    events::Key(h, VK_CAPITAL, false);
    // Bit 0 is the toggle state. The press flips it and the release leaves it alone, so one full
    // stroke gives 1 and the next press gives 0 again.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    events::Key(h, 'Q', true);
    PumpAll();
    const auto chars = Recorder::Get().Only(WM_CHAR);
    ASSERT_EQ(chars.size(), 1u);
    // No Shift is held, so the capital letter comes from the toggle alone.
    EXPECT_EQ(chars[0].wparam, static_cast<WPARAM>('Q'));
    events::Key(h, VK_CAPITAL, true);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
}

TEST_F(InputTest, MouseButtonsSetTheirVirtualKeysAndAreNeverSwapped) {
    HWND h = MakeWindow();
    PumpAll();
    Recorder::Get().Take();
    const std::pair<events::Button, BYTE> buttons[] = {{events::Button::kLeft, VK_LBUTTON},
                                                       {events::Button::kRight, VK_RBUTTON},
                                                       {events::Button::kMiddle, VK_MBUTTON}};
    for (auto [button, vk] : buttons) {
        events::MouseButton(h, button, true, 10, 20);
        // Checked before anything is pumped: the event itself sets the button's state, not the
        // handling of its message.
        EXPECT_NE(GetAsyncKeyState(vk), 0);
        events::MouseButton(h, button, false, 10, 20);
        EXPECT_EQ(GetAsyncKeyState(vk), 0);
    }
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
    PumpAll();
    std::vector<UINT> messages;
    // The range leaves out mouse moves but takes in double clicks, so one sent in place of a press
    // would show up in the list compared below.
    for (const Seen& s : Recorder::Get().Take())
        if (s.message >= WM_LBUTTONDOWN && s.message <= WM_MBUTTONUP) {
            messages.push_back(s.message);
            EXPECT_EQ(s.lparam, MAKELPARAM(10, 20));
        }
    EXPECT_EQ(messages, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN,
                                           WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP}));
}

TEST_F(InputTest, WheelNotchesArriveAsSteps) {
    HWND h = MakeWindow();
    PumpAll();
    Recorder::Get().Take();
    events::MouseWheel(h, 2);
    events::MouseWheel(h, -1);
    PumpAll();
    const auto wheel = Recorder::Get().Only(WM_MOUSEWHEEL);
    // An event of 2 notches is split into two messages of 120 each, and -1 gives a single one of
    // -120.
    ASSERT_EQ(wheel.size(), 3u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wparam), 120);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[1].wparam), 120);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[2].wparam), -120);
}

TEST_F(InputTest, WindowedCursorIsInScreenUnitsAroundTheClientArea) {
    HWND h = MakeWindow(800, 600);
    events::MouseMove(h, 123, 456);
    POINT p;
    GetCursorPos(&p);
    // GetCursorPos answers in screen units, so the point is converted before it is compared with
    // the client position given to the event.
    ScreenToClient(h, &p);
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, 456);
    SetCursorPos(0, 0);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 0);
    events::MouseLeave(h);
    GetCursorPos(&p);
    ScreenToClient(h, &p);
    // Leaving puts the cursor to the left of the client area, so code that polls the position sees
    // it outside.
    EXPECT_LT(p.x, 0);
    PumpAll();
    const auto moves = Recorder::Get().Only(WM_MOUSEMOVE);
    // Just the move event gives a message; setting the cursor and leaving the window add none.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lparam, MAKELPARAM(123, 456));
}

TEST_F(InputTest, ResizedWindowScalesTheCanvas) {
    HWND h = MakeWindow(800, 600);
    events::Resized(h, 1600, 1200);
    events::MouseMove(h, 1599, 1199);
    PumpAll();
    const auto moves = Recorder::Get().Only(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    // The window is twice the size of its canvas, so positions are halved and rounded down: 1599 /
    // 2 = 799 and 1199 / 2 = 599. The last window pixel thus stays inside the canvas.
    EXPECT_EQ(moves[0].lparam, MAKELPARAM(799, 599));
    RECT client;
    GetClientRect(h, &client);
    // The client area still reports the canvas size, not the new window size.
    EXPECT_EQ(client.right, 800);
}

}  // namespace
}  // namespace window::testing
