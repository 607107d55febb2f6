// The settings slider: its value under a drag, its hit area, what it draws
// at a value, and a layout's missing or zero maximum.
#include <gtest/gtest.h>

#include "engine/scriptframe/ConfigMater.h"
#include "tests/engine/scenario/PictureFixtures.h"

namespace gloam::testing {
namespace {

using DuruZudo::CConfigMater;

// A slider whose fill is 200 x 12 at (100, 50), frame 210 x 16 at (95, 48),
// knob 10 x 16 offset 95 at y 48.
class MaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool.Add("frame.bmp", 210, 16);
        pool.Add("fill.bmp", 200, 12);
        pool.Add("knob.bmp", 10, 16);
        mater.SetFrame("frame.bmp", 95, 48);
        mater.SetFill("fill.bmp", 100, 50);
        mater.SetKnob("knob.bmp", 95, 48);
    }
    RecordingTexturePool pool;
    CConfigMater mater{&pool};
};

TEST_F(MaterTest, DraggingGivesTheValueUnderTheCursorWithinTheMargins) {
    ASSERT_TRUE(mater.LoadPictures());
    EXPECT_TRUE(pool.lastUseColorKey);
    struct Row {
        int x, y;
        bool held;
        int start, expected;
    };
    const Row rows[] = {
        {100 + 199, 55, true, 7, 100},  // 199 x 101 / 200
        {100 + 100, 55, true, 7, 50},   // 100 x 101 / 200
        {100 - 10, 55, true, 7, 0},     // left of the fill, inside the margin
        {100 - 20, 55, true, 7, 0},     // the margin's left edge is inside
        {100 - 21, 55, true, 7, 7},     // outside
        {100 + 219, 55, true, 7, 100},  // the right margin reaches the maximum
        {100 + 220, 55, true, 7, 7},    // half-open: the right edge is outside
        {150, 50 - 5, true, 7, 25},     // top margin
        {150, 50 - 6, true, 7, 7},
        {150, 50 + 12 + 9, true, 7, 25},  // bottom margin
        {150, 50 + 12 + 10, true, 7, 7},
        {150, 55, false, 7, 7},  // not held: no change
    };
    for (const Row& r : rows) {
        mater.SetValue(r.start);
        mater.SetInput(r.x, r.y, r.held);
        EXPECT_EQ(mater.GetValue(), r.expected) << r.x << "," << r.y;
    }
}

TEST_F(MaterTest, HitAreaIsTheFillWithASmallerMargin) {
    EXPECT_FALSE(mater.HitTest(POINT{150, 55})) << "no pictures yet";
    ASSERT_TRUE(mater.LoadPictures());
    struct Row {
        int x, y;
        bool hit;
    };
    const Row rows[] = {{90, 45, true}, {89, 55, false}, {299, 61, true}, {300, 55, false},
                        {150, 44, false}, {150, 62, false}};
    for (const Row& r : rows) EXPECT_EQ(mater.HitTest(POINT{r.x, r.y}), r.hit) << r.x << "," << r.y;
}

TEST_F(MaterTest, DrawsThePartOfTheFillTheFrameAndTheKnobAtTheValue) {
    ASSERT_TRUE(mater.LoadPictures());
    mater.SetMaximum(50);
    mater.SetValue(20);  // 20 x 200 / 50 = 80 pixels
    pool.TakeDrawOrder();
    mater.Draw();
    ASSERT_EQ(pool.log.size(), 3u);
    const auto& fill = pool.log[0];
    EXPECT_EQ(fill.file, "fill.bmp");
    EXPECT_FLOAT_EQ(fill.call.dst.left, 100);
    EXPECT_FLOAT_EQ(fill.call.dst.right, 180);
    EXPECT_FLOAT_EQ(fill.call.dst.bottom, 62);
    EXPECT_FLOAT_EQ(fill.call.src.right, 80);
    EXPECT_FLOAT_EQ(fill.call.src.bottom, 12);
    EXPECT_EQ(fill.call.colour, 0xFFFFFFFFu);
    EXPECT_EQ(pool.log[1].file, "frame.bmp");
    EXPECT_FLOAT_EQ(pool.log[1].call.dst.left, 95);
    EXPECT_EQ(pool.log[2].file, "knob.bmp");
    EXPECT_FLOAT_EQ(pool.log[2].call.dst.left, 95 + 80);
    EXPECT_FLOAT_EQ(pool.log[2].call.dst.top, 48);
}

TEST_F(MaterTest, MissingPicturesDrawAndReactAsLittleAsTheyCan) {
    mater.SetKnob("none.bmp", 0, 0);
    EXPECT_FALSE(mater.LoadPictures());
    pool.TakeDrawOrder();
    mater.Draw();
    EXPECT_EQ(pool.TakeDrawOrder(), (std::vector<std::string>{"fill.bmp", "frame.bmp"}));
    mater.SetFill("none.bmp", 100, 50);
    mater.LoadPictures();
    mater.SetValue(3);
    mater.SetInput(150, 55, true);
    EXPECT_EQ(mater.GetValue(), 3);
    mater.Draw();
    EXPECT_TRUE(pool.TakeDrawOrder().empty());
    mater.ReleasePictures();
    EXPECT_EQ(pool.References("frame.bmp"), 0);
}

TEST_F(MaterTest, AMissingOrZeroMaximumCountsAsOneHundred) {
    EXPECT_EQ(mater.GetMaximum(), 100);
    for (int given : {0, -5}) {
        mater.SetMaximum(given);
        EXPECT_EQ(mater.GetMaximum(), 100) << given;
    }
    ASSERT_TRUE(mater.LoadPictures());
    mater.SetMaximum(0);
    mater.SetValue(100);
    EXPECT_EQ(mater.GetFillLength(), 200);
    mater.SetMaximum(10);
    EXPECT_EQ(mater.GetValue(), 10) << "a smaller maximum clamps the value";
}

// The fill's place comes from a layout: at the ends of int its hit area and
// drag margins stop at the range's end.
TEST_F(MaterTest, AFillAtTheEndsOfIntKeepsItsAreaInsideTheRange) {
    ASSERT_TRUE(mater.LoadPictures());
    const int max = 2147483647, min = -max - 1;
    struct Row {
        POINT fill;
        POINT at;
        bool hit;
        int value;  // after a drag there, from 7
    };
    const Row rows[] = {
        {{min, min}, {min, min}, true, 0},          {{min, min}, {min + 100, min + 3}, true, 50},
        {{min, min}, {min + 200, min}, false, 100}, {{max, max}, {max - 10, max - 5}, true, 0},
        {{max, max}, {max, max - 1}, false, 7},     {{max, min}, {max - 1, min + 1}, true, 0},
    };
    for (const Row& r : rows) {
        mater.SetFill("fill.bmp", r.fill.x, r.fill.y);
        mater.LoadPictures();
        EXPECT_EQ(mater.HitTest(r.at), r.hit) << r.fill.x << "," << r.fill.y << " at " << r.at.x << "," << r.at.y;
        mater.SetValue(7);
        mater.SetInput(r.at.x, r.at.y, true);
        EXPECT_EQ(mater.GetValue(), r.value) << r.fill.x << "," << r.fill.y << " at " << r.at.x << "," << r.at.y;
        mater.Draw();
    }
}

}  // namespace
}  // namespace gloam::testing
