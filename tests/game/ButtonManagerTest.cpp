/*
 * Checks how a button manager shares out pointer input, drawing and hover effects among the
 * buttons registered with it. The fixture builds three buttons over one recording texture, two of
 * them overlapping, and adds them without effects. The tests then feed pointer positions and read
 * back button states, recorded draw calls or effect visibility. The manager has to be activated
 * first, since before that it neither reacts nor draws.
 */
#include <gtest/gtest.h>

#include "engine/tasks/Button.h"
#include "engine/tasks/MotionTextureBase.h"
#include "game/ButtonManager.h"
#include "tests/support/RecordingTexture.h"

namespace {

using DuruZudo::CButton;
using gloam::testing::RecordingTexture;

class ButtonManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 100x20 image is split into 5 columns and 1 row, so each button is 20x20.
        for (CButton& b : buttons) ASSERT_TRUE(b.Create(&image, 5, 1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0));
        buttons[0].SetPos(0, 0);
        buttons[1].SetPos(10, 10);  // overlaps the first one
        buttons[2].SetPos(100, 0);
        for (CButton& b : buttons) manager.Add(&b, nullptr);
    }
    RecordingTexture image{100, 20};
    CButton buttons[3];
    CButtonManager manager;
};

TEST_F(ButtonManagerTest, OnlyTheFirstButtonUnderThePointerReacts) {
    manager.SetCursor(15, 15, true);  // idle: nobody reacts
    EXPECT_FALSE(buttons[0].IsDown());
    manager.Activate();
    manager.SetCursor(15, 15, true);
    EXPECT_TRUE(buttons[0].IsPressed());
    EXPECT_FALSE(buttons[1].IsPressed());
    EXPECT_FALSE(buttons[1].IsOver());
    // The first button spans 0 to 19 and the second 10 to 29, so 25 misses the first.
    manager.SetCursor(25, 25, false);  // only the second one is there
    EXPECT_TRUE(manager.IsButtonOver(1));
    EXPECT_TRUE(manager.IsButtonEntered(1));
    EXPECT_FALSE(manager.IsButtonOver(7));  // no such entry
}

TEST_F(ButtonManagerTest, DrawsActiveButtonsWithTheirAlpha) {
    manager.Draw();
    EXPECT_TRUE(image.calls.empty());
    manager.Activate();
    manager.SetAlpha(1, 300);
    manager.SetAlpha(2, 64);
    EXPECT_EQ(manager.GetAlpha(1), 255);
    manager.Draw();
    ASSERT_EQ(image.calls.size(), 3u);
    // Alpha 64 is 0x40, carried in the top byte over white.
    EXPECT_EQ(image.calls[2].colour, 0x40ffffffu);
}

TEST_F(ButtonManagerTest, TheHoverEffectFollowsTheButtonUnderThePointer) {
    DuruZudo::CNullMotionTexture hoverA, hoverB;
    RecordingTexture picture(10, 10);
    hoverA.SetTexture(&picture);
    hoverB.SetTexture(&picture);
    // A separate manager is needed because the fixture's one registered these buttons with null
    // effects.
    CButtonManager withHover;
    withHover.Add(&buttons[0], &hoverA);
    withHover.Add(&buttons[2], &hoverB);
    withHover.Activate();
    withHover.SetCursor(5, 5, false);
    withHover.Update();
    EXPECT_TRUE(hoverA.IsShow());
    EXPECT_FALSE(hoverB.IsShow());
    // Moving straight onto another button drops the old effect within one update, with no leaving
    // phase.
    withHover.SetCursor(105, 5, false);
    withHover.Update();
    EXPECT_FALSE(hoverA.IsShow());
    EXPECT_TRUE(hoverB.IsShow());
    // Nobody under the pointer: the effect starts leaving, and is gone with the next frame.
    withHover.SetCursor(500, 500, false);
    withHover.Update();
    EXPECT_TRUE(hoverB.IsHiding());
    withHover.Update();
    EXPECT_FALSE(hoverB.IsShow());
}

}  // namespace
