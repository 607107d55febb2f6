#include <gtest/gtest.h>

#include "game/AdvStaffrollScene.h"

namespace {

// Seven ending pictures and eight credit cards share the roll: each has its
// seventh or eighth of it, and the roll's very end stays on the last one.
TEST(StaffrollTimingTest, EachPictureHasItsShareOfTheRoll) {
    struct Case {
        double progress;
        int ending, grey;
        int credit;
        bool whole;
    };
    const Case cases[] = {
        {0.0, 0, 0, 0, false},
        {0.5, 3, 255, 4, false},           // b = 5000: full level; credit 4 starts dissolving in
        {1.0 / 7 * 0.05, 0, 127, 0, false},  // the first tenth of a seventh fades in
        {0.07, 0, 255, 0, true},           // credit 0 at 0.56 of its eighth: whole
        {0.99, 6, 178, 7, false},          // the last tenth of a seventh fades out
        // The end of the roll (progress is set to 1 above 0.99): the last
        // picture of each, never one past them.
        {1.0, 6, 0, 7, false},
    };
    for (const Case& c : cases) {
        const StaffrollEnding ending = StaffrollEndingAt(c.progress);
        const StaffrollCredit credit = StaffrollCreditAt(c.progress);
        EXPECT_EQ(ending.picture, c.ending) << c.progress;
        EXPECT_NEAR(ending.grey, c.grey, 2) << c.progress;
        EXPECT_EQ(credit.picture, c.credit) << c.progress;
        EXPECT_EQ(credit.whole, c.whole) << c.progress;
        EXPECT_LT(ending.picture, CAdvStaffrollScene::kEndingPictures);
        EXPECT_LT(credit.picture, CAdvStaffrollScene::kCreditPictures);
    }
}

TEST(StaffrollTimingTest, CreditsDissolveInAndOutOfTheWave) {
    const double eighth = 1.0 / 8;
    struct Case {
        double within;  // place in the credit's eighth
        float wave;
    };
    const Case cases[] = {{0.0, 1.0f}, {0.15, 0.5f}, {0.5, 0.0f}, {0.85, 0.5f}, {0.999, 1.0f}};
    for (const Case& c : cases) {
        const StaffrollCredit credit = StaffrollCreditAt(2 * eighth + c.within * eighth);
        EXPECT_EQ(credit.picture, 2) << c.within;
        EXPECT_NEAR(credit.wave, c.wave, 0.01) << c.within;
    }
}

}  // namespace
