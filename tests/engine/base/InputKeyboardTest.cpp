/*
 * Feeds key and button events to a headless window and checks what the keyboard answers after each
 * poll. Queries answer from what the last Update found, so the tests alternate events with Update
 * and turn the answers into short strings with Read. Locks, an inactive window, a missing device
 * and codes outside the table must all give the idle string. The fixture supplies the window, the
 * host and a clock that stands still unless a test moves it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "engine/base/Keyboard.h"
#include "engine/base/KeyboardWin32API.h"

namespace input_testing {
namespace {

using namespace TovoGameSDK4th::Base::Input;

// "P" push, "H" held without push, "R" release, "-" nothing, one per query kind.
std::string Read(IKeyboard& k, int code) {
    std::string s;
    s += k.IsPush(code) ? 'P' : k.IsPress(code) ? 'H' : '-';
    s += k.IsRelease(code) ? 'R' : '-';
    // Needs a state of one digit: 0 is idle, 1 pushed, 2 held and 3 released.
    s += static_cast<char>('0' + k.GetState(code));
    return s;
}

using KeyboardTest = InputTest;

TEST_F(KeyboardTest, HeldKeyPushesOnceAndReleasesOnce) {
    CKeyboard keyboard;
    ASSERT_TRUE(keyboard.IsAvailable());
    std::vector<std::string> seen;
    keyboard.Update();
    seen.push_back(Read(keyboard, VK_RETURN));
    window::events::Key(hwnd, VK_RETURN, true);
    // One down event serves all three polls: the first reports the push, the others the hold,
    // without any repeat event.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(keyboard.Update());
        seen.push_back(Read(keyboard, VK_RETURN));
    }
    window::events::Key(hwnd, VK_RETURN, false);
    for (int i = 0; i < 2; ++i) {
        keyboard.Update();
        seen.push_back(Read(keyboard, VK_RETURN));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"--0", "P-1", "H-2", "H-2", "-R3", "--0"}));
    EXPECT_EQ(Read(keyboard, VK_ESCAPE), "--0");
}

// A key (or a button read through the keyboard's codes) pressed and let go
// between two polls, an instant tap, counts as pushed at the next poll and
// released at the one after; a held key let go after its repeats is
// released at once.
TEST_F(KeyboardTest, TapBetweenPollsIsSeenOnce) {
    struct Case {
        const char* what;
        int code;
        std::function<void(bool down)> press;
    };
    // The returned function copies the code, since the parameter is gone once this lambda returns.
    const auto key = [this](BYTE vk) { return [this, vk](bool down) { window::events::Key(hwnd, vk, down); }; };
    const auto button = [this](bool down) {
        window::events::MouseButton(hwnd, window::events::Button::kLeft, down, 10, 10);
    };
    // F10 arrives as a system key message instead of an ordinary one, and the button comes as a
    // mouse message, so the three cases take different ways to the same answer.
    const Case cases[] = {
        {"space", VK_SPACE, key(VK_SPACE)},
        {"a system key", VK_F10, key(VK_F10)},
        {"left button", VK_LBUTTON, button},
    };
    for (const Case& c : cases) {
        CKeyboard keyboard;
        // Sets the idle state before the tap. At the next poll the key is already up again, so its
        // current state alone could not show the push.
        keyboard.Update();
        std::vector<std::string> seen;
        c.press(true);
        c.press(false);
        for (int i = 0; i < 3; ++i) {
            PumpAll();
            keyboard.Update();
            seen.push_back(Read(keyboard, c.code));
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"P-1", "-R3", "--0"})) << c.what;
    }
    CKeyboard keyboard;
    window::events::Key(hwnd, VK_RETURN, true);
    PumpAll();
    keyboard.Update();
    // The last argument marks a repeat. The key was already reported as pushed, so the repeat must
    // not count as a new tap and the next poll gives the release.
    window::events::Key(hwnd, VK_RETURN, true, true);
    window::events::Key(hwnd, VK_RETURN, false);
    PumpAll();
    keyboard.Update();
    EXPECT_EQ(Read(keyboard, VK_RETURN), "-R3");
}

TEST_F(KeyboardTest, LockFramesRefusesThroughThePollsAndKeepsTheTables) {
    CKeyboard keyboard;
    window::events::Key(hwnd, VK_SPACE, true);
    keyboard.Update();
    // Refuses at once and through the next two polls. The third poll ends the lock.
    keyboard.LockFrames(2);
    EXPECT_TRUE(keyboard.IsLocked());
    EXPECT_EQ(Read(keyboard, VK_SPACE), "--0");
    for (int i = 0; i < 2; ++i) {
        keyboard.Update();
        EXPECT_EQ(Read(keyboard, VK_SPACE), "--0") << i;
    }
    keyboard.Update();
    EXPECT_FALSE(keyboard.IsLocked());
    EXPECT_EQ(Read(keyboard, VK_SPACE), "H-2");  // held again, not pushed again
}

TEST_F(KeyboardTest, LockByTimeEndsAtThePollThatFindsTheTimeOver) {
    CKeyboard keyboard;
    window::events::Key(hwnd, 'A', true);
    // The lock runs from 1000 to 1100, so the poll at 1099 still finds it in force.
    keyboard.Lock(100);
    clock.Advance(99);
    keyboard.Update();
    EXPECT_TRUE(keyboard.IsLocked());
    EXPECT_FALSE(keyboard.IsPress('A'));
    clock.Advance(1);
    EXPECT_TRUE(keyboard.IsLocked());  // the poll ends it, not the clock
    keyboard.Update();
    EXPECT_FALSE(keyboard.IsLocked());
    // Polls went on while locked: the key went down before this one.
    EXPECT_EQ(Read(keyboard, 'A'), "H-2");

    keyboard.LockFrames(50);
    // A time of zero ends a lock by frames too, at once and without a poll.
    keyboard.Lock(0);
    EXPECT_FALSE(keyboard.IsLocked());
    EXPECT_TRUE(keyboard.IsPress('A'));
}

TEST_F(KeyboardTest, InactiveWindowReadsAsNoKeys) {
    bool active = true;
    InputHost host = HostOfTestWindow();
    // Takes the place of the real window test. The flag is held by reference and must outlive the
    // keyboard.
    host.isActive = [&active] { return active; };
    CKeyboardWin32API keyboard(host);
    window::events::Key(hwnd, VK_PRIOR, true);
    keyboard.Update();
    EXPECT_TRUE(keyboard.IsPush(VK_PRIOR));
    active = false;
    keyboard.Update();
    EXPECT_EQ(Read(keyboard, VK_PRIOR), "--0");  // cleared, no release
    active = true;
    keyboard.Update();
    // The key did not go up in between, but the tables were cleared, so it counts as a new push.
    EXPECT_EQ(Read(keyboard, VK_PRIOR), "P-1");
}

TEST_F(KeyboardTest, CodesOutsideTheTableAreRefused) {
    CKeyboard keyboard;
    window::events::Key(hwnd, VK_F1, true);
    keyboard.Update();
    // Cut down to a byte, some of these would land in the table again: 260 becomes 4 and
    // -0x7FFFFFFF becomes 1. The range has to be checked on the whole number.
    for (int code : {-1, 256, 260, 0x10000, -0x7FFFFFFF}) {
        EXPECT_EQ(Read(keyboard, code), "--0") << code;
    }
    // The last code inside the table is a valid query.
    EXPECT_EQ(Read(keyboard, 255), "--0");
    EXPECT_EQ(Read(keyboard, VK_F1), "P-1");
}

// Answers for the system setting, so the swap is tested without changing it on the machine.
class SwappedKeyboard : public CKeyboardWin32API {
protected:
    bool AreButtonsSwapped() const override { return true; }
};

TEST_F(KeyboardTest, SwappedMouseButtonsSwapCodesOneAndTwo) {
    SwappedKeyboard swapped;
    CKeyboardWin32API plain;
    window::events::MouseMove(hwnd, 10, 10);
    window::events::MouseButton(hwnd, window::events::Button::kLeft, true, 10, 10);
    swapped.Update();
    plain.Update();
    EXPECT_TRUE(swapped.IsPress(VK_RBUTTON));
    EXPECT_FALSE(swapped.IsPress(VK_LBUTTON));
    EXPECT_TRUE(plain.IsPress(VK_LBUTTON));
    EXPECT_FALSE(plain.IsPress(VK_RBUTTON));
    // The middle button has no part in the swap, so both keyboards must agree on it.
    EXPECT_TRUE(swapped.IsPress(VK_MBUTTON) == plain.IsPress(VK_MBUTTON));
}

TEST_F(KeyboardTest, WithoutADeviceEveryQueryAnswersNothing) {
    CKeyboard keyboard(nullptr);
    window::events::Key(hwnd, VK_ESCAPE, true);
    EXPECT_FALSE(keyboard.IsAvailable());
    EXPECT_FALSE(keyboard.Update());
    // Has no effect without a device, so the keyboard does not even count as locked.
    keyboard.LockFrames(3);
    EXPECT_FALSE(keyboard.IsLocked());
    EXPECT_EQ(Read(keyboard, VK_ESCAPE), "--0");
}

TEST_F(KeyboardTest, ThreadWithoutApplicationPollsWithoutTheWindowTest) {
    // Removed before the keyboard is built, so that it finds no host and has no window whose
    // activity it could ask for.
    SetInputHostResolver(nullptr);
    CKeyboard keyboard;
    window::events::Key(hwnd, VK_NEXT, true);
    keyboard.Update();
    EXPECT_TRUE(keyboard.IsPush(VK_NEXT));
}

}  // namespace
}  // namespace input_testing
