#include <gtest/gtest.h>

#include "game/DataPlate.h"
#include "tests/support/RecordingTexture.h"

namespace {

using gloam::testing::RecordingTexture;

// A plate without its owner (every row shown) and with recording pictures.
class DataPlateTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDataPlate::ResetDivider();
        CDataPlate::Images images;
        images.background = &background;
        images.labels[0] = &label;
        images.frame = &frame;
        images.bar = &bar;
        images.glow = &glow;
        images.digits = &digits;
        plate.SetImages(images);
        plate.SetBaseAlpha(200);
    }
    // Updates until the display state is `state`; the number of updates.
    int UpdatesUntil(int state, int limit = 1000) {
        int n = 0;
        while (plate.GetDisplayState() != state && n < limit) {
            plate.Update();
            ++n;
        }
        return n;
    }
    void Clear() {
        for (RecordingTexture* t : {&background, &label, &frame, &bar, &glow, &digits}) t->calls.clear();
    }

    RecordingTexture background{312, 190}, label{44, 58}, frame{272, 58}, bar{110, 8}, glow{110, 8}, digits{288, 72};
    CDataPlate plate;
};

TEST_F(DataPlateTest, AChangeSlidesInCountsHoldsAndFadesBack) {
    plate.SetPendingChange(0, 30);
    plate.StartShow();
    EXPECT_EQ(plate.GetDisplayState(), CDataPlate::kFadingIn);
    // The slide takes 20 frames (the fade only 10), and the shown plate's
    // counter runs its 20 steps again before the counting starts.
    EXPECT_EQ(UpdatesUntil(CDataPlate::kCounting), 40);
    EXPECT_EQ(plate.GetSlideState(), CDataPlate::kSlideShown);
    EXPECT_EQ(plate.GetOffset(), 0);
    // One step every third update, the first at once: +30 takes 88.
    EXPECT_EQ(UpdatesUntil(CDataPlate::kHolding), 88);
    EXPECT_EQ(plate.GetValue(0), 30);
    EXPECT_EQ(UpdatesUntil(CDataPlate::kFadingOut), 121);
    // The fade back takes 5 frames, then the plate slides out.
    EXPECT_EQ(UpdatesUntil(CDataPlate::kIdle), 5);
    EXPECT_EQ(plate.GetSlideState(), CDataPlate::kSlidingOut);
    UpdatesUntil(-1, 20);
    EXPECT_EQ(plate.GetSlideState(), CDataPlate::kSlideHidden);
    EXPECT_EQ(plate.GetOffset(), 280);
}

TEST_F(DataPlateTest, ValuesStayWithinTheirBoundsWhileTheChangeCountsDown) {
    struct Case {
        int start, change, value;
    };
    const Case cases[] = {{0, -5, 0}, {190, 30, 200}, {10, -4, 6}};
    for (const Case& c : cases) {
        CDataPlate fresh;
        if (c.start != 0) {
            fresh.SetPendingChange(0, c.start);
            fresh.StartShow();
            for (int i = 0; i < 2000 && fresh.GetDisplayState() != CDataPlate::kHolding; ++i) fresh.Update();
        }
        fresh.SetPendingChange(0, c.change);
        fresh.StartShow();
        for (int i = 0; i < 2000 && fresh.GetPendingChange(0) != 0; ++i) fresh.Update();
        EXPECT_EQ(fresh.GetPendingChange(0), 0) << c.change;
        EXPECT_EQ(fresh.GetValue(0), c.value) << c.start << " " << c.change;
    }
}

TEST_F(DataPlateTest, ThePointerSlidesTheIdlePlateInOnlyWhileTheWindowShows) {
    plate.SetCursor(700, 50, false);  // over the plate's place (from x 768 while hidden)
    EXPECT_EQ(plate.GetSlideState(), CDataPlate::kSlideHidden);
    plate.SetCursor(790, 50, false);
    EXPECT_EQ(plate.GetSlideState(), CDataPlate::kSlidingIn);
    plate.SetCursor(790, 400, false);  // below it
    EXPECT_EQ(plate.GetSlideState(), CDataPlate::kSlidingOut);
    plate.SetBaseAlpha(0);  // the message layer hidden
    plate.SetCursor(790, 50, false);
    EXPECT_EQ(plate.GetSlideState(), CDataPlate::kSlidingOut);
}

TEST_F(DataPlateTest, DrawsTheBarCutToTheValueAndItsDigits) {
    plate.SetPendingChange(0, 150);
    plate.StartShow();
    UpdatesUntil(CDataPlate::kHolding);
    Clear();
    plate.Draw();
    // Shown: offset 0, full alpha while holding.
    ASSERT_EQ(background.calls.size(), 1u);
    EXPECT_EQ(background.calls[0].dst.left, 488);
    EXPECT_EQ(background.calls[0].colour, 0xffffffffu);
    ASSERT_EQ(bar.calls.size(), 1u);
    EXPECT_EQ(bar.calls[0].dst.left, 575);
    EXPECT_EQ(bar.calls[0].dst.Width(), 110 * 150 / 200);
    EXPECT_EQ(bar.calls[0].src.Width(), 110 * 150 / 200);
    EXPECT_TRUE(glow.calls.empty());  // the change is counted
    // The value's digits 1, 5, 0 (then the change's sign and last two digits).
    ASSERT_GE(digits.calls.size(), 3u);
    EXPECT_EQ(digits.calls[0].src.left, 24);
    EXPECT_EQ(digits.calls[1].src.left, 5 * 24);
    EXPECT_EQ(digits.calls[2].src.left, 0);
    EXPECT_EQ(digits.calls[0].dst.left, 696);
    // Rows without a label are not drawn.
    EXPECT_EQ(frame.calls.size(), 1u);
}

}  // namespace
