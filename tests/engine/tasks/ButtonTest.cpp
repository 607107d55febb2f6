/*
 * Drives the button classes one frame at a time against a recording image and reads back what they
 * report and draw. A frame is an Update with the cursor and the click, then UpdateAutoRelease,
 * then the state queries or a Draw. Each draw adds an entry to the image's calls, whose source
 * rectangle tells which cell was chosen and whose matrix is present only when the draw needed one.
 * The last test swaps the recorder for a real texture, because the alpha test has to read pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/Matrix.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/tasks/Button.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/support/RecordingTexture.h"

namespace {

using DuruZudo::CButton;
using DuruZudo::CButtonEx;
using gloam::testing::RecordingTexture;
namespace Math = TovoGameSDK4th::Base::Math;

// Five 20 x 20 cells in a row: normal, over, down, down and over, locked.
bool Make(CButton& button, RecordingTexture& image) {
    // After the grid of 5 columns and 1 row come five column and row pairs, one for each state.
    // State n takes column n, so the left edge of a drawn source rectangle divided by 20 gives the
    // state back.
    return button.Create(&image, 5, 1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0);
}

// One scripted frame: the cursor, a click, and what the button says after
// its Update and UpdateAutoRelease.
struct Step {
    int x, y;
    bool click;
    // The first is what Update returns; the other five are read after UpdateAutoRelease. Down
    // lasts, while pressed, released and entered hold for the one frame in which the change
    // happens.
    bool changed, down, pressed, released, over, entered;
};

// The steps run in order on one button, so each row starts from the state the row before it left.
struct Script {
    const char* name;
    bool enableDown, autoRelease;
    std::vector<Step> steps;
};

// In the first and last script the click itself turns over off, because a down button no longer
// follows the cursor unless enable down is set without auto release. In the last one the click
// frame counts as the first of the seven: down holds through the sixth row and released shows in
// the seventh, with the cursor far away.
TEST(ButtonTest, StateTable) {
    // The button sits at (100, 50); inside is (110, 60); the right edge x 120 is outside.
    const Script scripts[] = {
        {"defaults: a down button does not react",
         false,
         false,
         {{0, 0, false, false, false, false, false, false, false},
          {110, 60, false, false, false, false, false, true, true},
          {110, 60, false, false, false, false, false, true, false},
          {110, 60, true, true, true, true, false, false, false},
          {110, 60, true, false, true, false, false, false, false},
          {120, 60, false, false, true, false, false, false, false}}},
        {"enable down: a second click releases",
         true,
         false,
         {{110, 60, true, true, true, true, false, true, true},
          {110, 60, true, true, false, false, true, true, false},
          {119, 69, false, false, false, false, false, true, false},
          {110, 70, false, false, false, false, false, false, false}}},
        {"auto release after 7 frames",
         true,
         true,
         {{110, 60, true, true, true, true, false, false, false},
          {110, 60, true, false, true, false, false, false, false},  // deaf while down
          {0, 0, false, false, true, false, false, false, false},
          {0, 0, false, false, true, false, false, false, false},
          {0, 0, false, false, true, false, false, false, false},
          {0, 0, false, false, true, false, false, false, false},
          {0, 0, false, false, false, false, true, false, false},
          {0, 0, false, false, false, false, false, false, false}}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        RecordingTexture image(100, 20);
        CButton button;
        ASSERT_TRUE(Make(button, image));
        button.SetPos(100, 50);
        button.SetEnableDown(script.enableDown);
        button.SetAutoRelease(script.autoRelease);
        int frame = 0;
        for (const Step& s : script.steps) {
            SCOPED_TRACE(frame++);
            EXPECT_EQ(button.Update(s.x, s.y, s.click), s.changed);
            // The automatic release happens in this call and not in Update: in its seventh row the
            // last script expects Update to return false and yet released to be true. The queries
            // must therefore come after it.
            button.UpdateAutoRelease();
            EXPECT_EQ(button.IsDown(), s.down);
            EXPECT_EQ(button.IsPressed(), s.pressed);
            EXPECT_EQ(button.IsReleased(), s.released);
            EXPECT_EQ(button.IsOver(), s.over);
            EXPECT_EQ(button.IsEntered(), s.entered);
        }
    }
}

TEST(ButtonTest, LockedButtonsDrawTheLockedCellAndTakeNoClick) {
    RecordingTexture image(100, 20);
    CButton button;
    // Without an image Create fails and the button stays invalid; the click and SetDown that
    // follow must leave it untouched.
    EXPECT_FALSE(button.Create(nullptr, 5, 1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0));
    EXPECT_FALSE(button.Update(0, 0, true));
    button.SetDown();
    EXPECT_FALSE(button.IsDown());  // not valid: nothing
    ASSERT_TRUE(Make(button, image));
    button.SetLock();
    EXPECT_TRUE(button.IsLock());
    EXPECT_FALSE(button.Update(5, 5, true));
    EXPECT_FALSE(button.IsDown());
    button.Draw(0xFFFFFFFF);
    ASSERT_EQ(image.calls.size(), 1u);
    // Left edge 80 is column 4 of 20-pixel cells, the locked one.
    EXPECT_FLOAT_EQ(image.calls[0].src.left, 80.0f);
    EXPECT_FALSE(image.calls[0].matrix.has_value());  // the identity draws plainly
    // SetUp also takes the lock off, so the same click that was refused above now lands.
    button.SetUp();
    EXPECT_FALSE(button.IsLock());
    EXPECT_TRUE(button.Update(5, 5, true));
    // Down buttons are deaf by default, so the cursor on it still shows the down cell.
    button.Draw(0xFFFFFFFF);
    // Left edge 40 is column 2, down; down and over would start at 60.
    EXPECT_FLOAT_EQ(image.calls.back().src.left, 40.0f);
    button.Release();
    EXPECT_FALSE(button.IsValid());
    // Release leaves a rectangle far off the screen instead of one at the origin, where a cursor
    // could still meet it.
    EXPECT_EQ(button.GetRect().left, -99999);
}

TEST(ButtonTest, CellsFollowTheState) {
    RecordingTexture image(100, 20);
    CButton button;
    ASSERT_TRUE(Make(button, image));
    // Needed for the down and over cell: without it a down button stops tracking the cursor, and
    // the third check would see the plain down cell.
    button.SetEnableDown(true);
    const auto cellDrawn = [&] {
        button.Draw(0xFFFFFFFF);
        return static_cast<int>(image.calls.back().src.left) / 20;
    };
    EXPECT_EQ(cellDrawn(), CButton::CellNormal);
    button.Update(3, 3, false);
    EXPECT_EQ(cellDrawn(), CButton::CellOver);
    button.Update(3, 3, true);
    EXPECT_EQ(cellDrawn(), CButton::CellDownOver);
    // The button was never moved, so it covers x 0 to 19; 30 is outside. The cursor leaves without
    // a click and the button stays down.
    button.Update(30, 3, false);
    EXPECT_EQ(cellDrawn(), CButton::CellDown);
}

TEST(ButtonTest, MatrixDrawsGoThroughMatrixThenPosition) {
    RecordingTexture image(100, 20);
    CButton button;
    ASSERT_TRUE(Make(button, image));
    button.SetPos(7, 9);
    D3DMATRIX rotate, place, expected;
    Math::MatrixScaling(&rotate, -1.0f, 1.0f, 1.0f);
    Math::MatrixTranslation(&place, 7.0f, 9.0f, 0.0f);
    // The middle argument receives the product. The matrix applies first and the position second:
    // the cell's right edge at x 20 is mirrored to -20 and then moved to -13. In the other order
    // it would be moved to 27 and mirrored to -27.
    Math::MatrixMultiply(&rotate, &expected, &place);
    button.DrawMatrix(0xFFFFFFFF, &rotate);
    ASSERT_TRUE(image.calls.back().matrix.has_value());
    EXPECT_TRUE(Math::MatrixEqual(&*image.calls.back().matrix, &expected));
}

TEST(ButtonTest, RestoreKeepsPositionAndFlags) {
    RecordingTexture image(100, 20);
    CButton button;
    ASSERT_TRUE(Make(button, image));
    button.SetPos(30, 40);
    // Set after SetPos, which places a rectangle of its own. From here the rectangle no longer
    // follows from the position, so Restore has to keep both.
    button.SetRect(0, 0, 5, 5);
    button.SetEnableDown(true);
    // (2, 2) lies in the rectangle just set but not in the one at (30, 40), so the click lands
    // only because hits go by the rectangle.
    button.Update(2, 2, true);
    button.Restore();
    EXPECT_TRUE(button.IsDown());
    EXPECT_TRUE(button.IsPressed());
    EXPECT_EQ(button.GetPos().x, 30);
    EXPECT_EQ(button.GetRect().right, 5);
}

// Positions come from layout files: a button placed at the edge of the
// number range keeps its rectangle there, and a cursor on the screen
// misses it.
TEST(ButtonTest, PositionsAtTheEdgesOfTheRangeKeepTheirRectangle) {
    RecordingTexture image(100, 20);
    struct Case {
        int x, y;
        RECT rect;
    };
    // The minimum is written as a subtraction because 2147483648 alone does not fit an int.
    constexpr int kMax = 2147483647, kMin = -2147483647 - 1;
    // Right and bottom stop at the largest int instead of wrapping to negative. From kMax - 5 the
    // 20-pixel width has room for only 5, and at kMax the rectangle is empty. Near the minimum the
    // full 20 still fit.
    const Case cases[] = {{kMax, kMax, {kMax, kMax, kMax, kMax}},
                          {kMax - 5, kMin, {kMax - 5, kMin, kMax, kMin + 20}},
                          {kMin, 10, {kMin, 10, kMin + 20, 30}}};
    for (const Case& c : cases) {
        CButton button;
        ASSERT_TRUE(Make(button, image));
        button.SetPos(c.x, c.y);
        const RECT r = button.GetRect();
        EXPECT_EQ(r.left, c.rect.left) << c.x << " " << c.y;
        EXPECT_EQ(r.top, c.rect.top) << c.x << " " << c.y;
        EXPECT_EQ(r.right, c.rect.right) << c.x << " " << c.y;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.x << " " << c.y;
        // In the last case y 20 is inside 10 to 30, so the miss rests on x alone: the right edge,
        // kMin + 20, is still far below 10.
        EXPECT_FALSE(button.Update(10, 20, true)) << c.x << " " << c.y;
        EXPECT_FALSE(button.IsOver()) << c.x << " " << c.y;
    }
}

TEST(ButtonTest, ButtonExSpringsFromWideAndFlat) {
    RecordingTexture image(100, 20);
    CButtonEx button;
    ASSERT_TRUE(Make(button, image));
    std::vector<float> widths, heights;
    for (int frame = 0; frame < 9; ++frame) {
        button.Update(10, 10, false);
        button.UpdateAutoRelease();
        button.Draw(0xFFFFFFFF);
        const auto& call = image.calls.back();
        // A draw without a matrix is at natural size. It is recorded as 1 so that the index in
        // both lists stays the frame number.
        if (!call.matrix) {
            widths.push_back(1.0f), heights.push_back(1.0f);
            continue;
        }
        widths.push_back(Math::MatrixElement(&*call.matrix, 0, 0));
        heights.push_back(Math::MatrixElement(&*call.matrix, 1, 1));
    }
    // First frame after entering: counter 16.
    EXPECT_NEAR(widths[0], std::sin(112.0 * 2 * M_PI / 512) * 0.5 + 1, 1e-4);
    // 112 of 512 steps is 78.75 degrees, with sine 0.981, so the width is 1.49. 240 steps is
    // 168.75 degrees, with sine 0.195, so the height is 0.60.
    EXPECT_NEAR(heights[0], std::sin(240.0 * 2 * M_PI / 512) * 0.5 + 0.5, 1e-4);
    EXPECT_NEAR(widths[0], 1.49, 0.01);
    EXPECT_NEAR(heights[0], 0.60, 0.01);
    EXPECT_GT(widths[6], 1.0f);
    EXPECT_FLOAT_EQ(widths[7], 1.0f);  // the eighth frame: normal
    EXPECT_FLOAT_EQ(heights[7], 1.0f);
    EXPECT_FALSE(button.IsGrowing());
    // Leaving and coming back restarts the growth.
    button.Update(500, 500, false);
    // The frame outside has to be completed before the cursor returns, since growth starts on
    // entering and a cursor that stays on the button does not start it again.
    button.UpdateAutoRelease();
    button.Update(10, 10, false);
    button.UpdateAutoRelease();
    EXPECT_TRUE(button.IsGrowing());
    EXPECT_EQ(button.GetGrowValue(), 16);
}

// The alpha test reads the real pixels of the current cell.
class ButtonPictureTest : public gloam::testing::TextureFixtureT<64, 48> {};

TEST_F(ButtonPictureTest, AlphaTestIgnoresTransparentPixels) {
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti image;
    ASSERT_TRUE(image.Create(100, 20, 21, 1, false));
    ASSERT_TRUE(image.Fill(0xFFFFFFFF));
    ASSERT_TRUE(image.FillRect(0x00000000, RECT{0, 0, 5, 20}));
    CButton button;
    // All five states share cell (0, 0), so a change of state cannot change which pixels the alpha
    // test reads.
    ASSERT_TRUE(button.Create(&image, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(button.IsHit(2, 5));
    button.SetIntersectAlpha(true);
    EXPECT_FALSE(button.IsHit(2, 5));
    EXPECT_TRUE(button.IsHit(6, 5));
    // Update uses the same test as IsHit: over the cleared strip, x 0 to 4, the cursor does not
    // count as being on the button.
    button.Update(2, 5, false);
    EXPECT_FALSE(button.IsOver());
}

}  // namespace
