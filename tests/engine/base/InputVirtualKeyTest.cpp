/*
 * Checks how CVirtualKey turns a key number into questions to the devices bound to it. The first
 * tests use a fake device that answers from a set of held codes and logs what it was asked, so
 * they see both the answer and which bindings were reached. The last test binds a real keyboard
 * and mouse, sends window events, and updates both devices before it asks the keys.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "InputFixture.h"
#include "engine/base/Keyboard.h"
#include "engine/base/Mouse.h"
#include "engine/base/VirtualKey.h"

namespace input_testing {
namespace {

using namespace TovoGameSDK4th::Base::Input;

// A device that answers true for chosen codes and records what it was asked.
class FakeDevice : public IKeyBase {
public:
    bool Update() override { return true; }
    bool IsPress(int code) override { return Ask(code); }
    bool IsPush(int code) override { return Ask(code); }
    bool IsRelease(int code) override { return Ask(code); }
    std::set<int> held;
    std::vector<int> asked;

private:
    bool Ask(int code) {
        // Logged before the lookup, so a question answered false is on record too. The three
        // queries share this log, which shows codes and their order but not which query was made.
        asked.push_back(code);
        return held.count(code) != 0;
    }
};

TEST(VirtualKeyTest, BindingsAreAskedInOrderUntilOneAnswers) {
    CVirtualKey keys;
    FakeDevice device;
    keys.Bind(1, &device, VK_RETURN);
    keys.Bind(1, &device, VK_ESCAPE);
    keys.Bind(1, &device, VK_RETURN);  // already bound
    EXPECT_FALSE(keys.IsPress(1));
    EXPECT_EQ(device.asked, (std::vector<int>{VK_RETURN, VK_ESCAPE}));
    device.asked.clear();
    device.held = {VK_RETURN};
    EXPECT_TRUE(keys.IsPush(1));
    EXPECT_EQ(device.asked, (std::vector<int>{VK_RETURN}));
    device.held = {VK_ESCAPE};
    EXPECT_TRUE(keys.IsRelease(1));
}

TEST(VirtualKeyTest, SameCodeOnAnotherDeviceIsAnotherBinding) {
    CVirtualKey keys;
    FakeDevice a, b;
    // Only b holds code 1, so a is asked once, says no, and b decides. A duplicate check on the
    // code alone would drop b and make IsPress false.
    keys.Bind(0, &a, 1);
    keys.Bind(0, &b, 1);
    b.held = {1};
    EXPECT_TRUE(keys.IsPress(0));
    EXPECT_EQ(a.asked.size(), 1u);
}

TEST(VirtualKeyTest, UnboundAndOutOfRangeKeysAreNeverPressed) {
    CVirtualKey keys;
    FakeDevice device;
    device.held = {VK_SPACE};
    // 254 is the highest key that takes a binding. The device holds VK_SPACE, so a wrongly
    // accepted binding would answer true below and leave an entry in asked.
    for (int key : {255, 256, -1, 1000}) keys.Bind(key, &device, VK_SPACE);
    keys.Bind(3, nullptr, VK_SPACE);
    for (int key : {0, 3, 254, 255, 256, -1, 1000}) {
        EXPECT_FALSE(keys.IsPress(key)) << key;
        EXPECT_FALSE(keys.IsPush(key)) << key;
        EXPECT_FALSE(keys.IsRelease(key)) << key;
    }
    EXPECT_TRUE(device.asked.empty());
    keys.Bind(254, &device, VK_SPACE);
    EXPECT_TRUE(keys.IsPress(254));
}

using GameKeysTest = InputTest;

// The game's own bindings: 0 decides (left button, Space), 1 cancels (right
// button, Return, Escape).
TEST_F(GameKeysTest, DecideAndCancelFollowKeyboardAndMouse) {
    CKeyboard keyboard;
    CMouse mouse;
    CVirtualKey keys;
    keys.Bind(0, &mouse, VK_LBUTTON);
    keys.Bind(0, &keyboard, VK_SPACE);
    keys.Bind(1, &mouse, VK_RBUTTON);
    keys.Bind(1, &keyboard, VK_RETURN);
    keys.Bind(1, &keyboard, VK_ESCAPE);
    window::events::MouseMove(hwnd, 100, 100);
    const auto poll = [&] {
        PumpAll();
        keyboard.Update();
        mouse.Update();
    };

    window::events::Key(hwnd, VK_ESCAPE, true);
    poll();
    EXPECT_TRUE(keys.IsPush(1));
    EXPECT_FALSE(keys.IsPress(0));
    window::events::Key(hwnd, VK_ESCAPE, false);
    // Press and release arrive before one poll, yet neither is lost: that poll reports the push,
    // and the next one, with no new event, reports the release.
    window::events::MouseButton(hwnd, window::events::Button::kLeft, true, 100, 100);
    window::events::MouseButton(hwnd, window::events::Button::kLeft, false, 100, 100);
    poll();
    EXPECT_TRUE(keys.IsRelease(1));
    EXPECT_TRUE(keys.IsPush(0));
    poll();
    EXPECT_TRUE(keys.IsRelease(0));
    EXPECT_FALSE(keys.IsPress(0));
    EXPECT_FALSE(keys.IsPress(1));
}

}  // namespace
}  // namespace input_testing
