/*
 * Checks how a picture is cut into a grid of cells, and how a sprite maps a source rectangle to a
 * destination. Tests of draw geometry use a recording image and compare the rectangles, blend
 * group and matrix of each call. Tests of pixel reads and copies load a generated bitmap whose
 * spec gives the expected colour at any point. Draws cut cells at fractional edges, while pixel
 * reads and copies use whole pixels, so the two kinds expect different numbers for the same grid.
 */
#include <gtest/gtest.h>

#include "engine/base/Matrix.h"
#include "engine/tasks/DivideTexture.h"
#include "engine/tasks/SpriteTexture.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/support/RecordingTexture.h"

namespace {

using DuruZudo::CDivideTexture;
using DuruZudo::CSpriteTexture;
using gloam::testing::RecordingTexture;
using Group = RecordingTexture::Group;
namespace Math = TovoGameSDK4th::Base::Math;

// The checks do not stop at the first mismatch, so a wrong rectangle reports all its wrong edges
// at once.
void ExpectRect(const RecordingTexture::FloatRect& r, float l, float t, float rt, float b) {
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.top, t);
    EXPECT_FLOAT_EQ(r.right, rt);
    EXPECT_FLOAT_EQ(r.bottom, b);
}

TEST(DivideTextureTest, CellsAreClampedIntoTheGrid) {
    RecordingTexture image(300, 100);
    CDivideTexture cells;
    EXPECT_FALSE(cells.DrawCell(0, 0, 0, 0, 0xFFFFFFFF));  // no image yet
    EXPECT_EQ(cells.GetCellSize().cx, 0);
    cells.SetTexture(&image, 3, 1);
    EXPECT_EQ(cells.GetCellSize().cx, 100);
    EXPECT_EQ(cells.GetCellSize().cy, 100);
    // Column 5 of 3 becomes the last one, 2, whose source starts at 200. In the next call column
    // -1 and row 7 both become 0.
    cells.DrawCell(5, 0, 10.0f, 20.0f, 0x80FFFFFF);
    cells.DrawCell(-1, 7, 0.0f, 0.0f, 0xFFFFFFFF);
    ASSERT_EQ(image.calls.size(), 2u);
    ExpectRect(image.calls[0].src, 200, 0, 300, 100);
    ExpectRect(image.calls[0].dst, 10, 20, 110, 120);
    EXPECT_EQ(image.calls[0].colour, 0x80FFFFFFu);
    ExpectRect(image.calls[1].src, 0, 0, 100, 100);
}

TEST(DivideTextureTest, UnevenCellsUseFloatEdgesAndCountsBelowOneCountAsOne) {
    RecordingTexture image(100, 100);
    CDivideTexture cells;
    cells.SetTexture(&image, 3, 1);
    // The size is cut to whole pixels, 33 from 33.33, but the source edges below keep the
    // fraction, so neighbouring cells meet without a gap.
    EXPECT_EQ(cells.GetCellSize().cx, 33);
    cells.DrawCell(1, 0, 0, 0, 0xFFFFFFFF);
    ExpectRect(image.calls.back().src, 100.0f / 3, 0, 200.0f / 3, 100);
    // Counts of 0 or below, as damaged list files give them: one cell, no division by zero.
    for (int bad : {0, -3}) {
        cells.SetTexture(&image, bad, bad);
        EXPECT_EQ(cells.GetCellSize().cx, 100);
        EXPECT_EQ(cells.GetCellSize().cy, 100);
        // With a single cell, (2, 2) is clamped to (0, 0) and the whole image is drawn.
        cells.DrawCell(2, 2, 0, 0, 0xFFFFFFFF);
        ExpectRect(image.calls.back().src, 0, 0, 100, 100);
    }
}

TEST(DivideTextureTest, MatrixDrawsPlaceTheCellThroughMatrixThenPosition) {
    RecordingTexture image(40, 10);
    CDivideTexture cells;
    cells.SetTexture(&image, 4, 1);
    D3DMATRIX scale, expected, move;
    Math::MatrixScaling(&scale, 2.0f, 3.0f, 1.0f);
    Math::MatrixTranslation(&move, 50.0f, 60.0f, 0.0f);
    // Scale first, then move: the cell's far corner (10, 10) goes to (20, 30) and lands on (70,
    // 90).
    Math::MatrixMultiply(&scale, &expected, &move);
    cells.DrawCellMatrix(1, 0, &scale, 50.0f, 60.0f, 0xFF000000);
    cells.DrawCellMatrixAdd(2, 0, &scale, 50.0f, 60.0f, 0xFF000000);
    cells.DrawCellMatrixSub(3, 0, &scale, 50.0f, 60.0f, 0xFF000000);
    ASSERT_EQ(image.calls.size(), 3u);
    const Group groups[] = {Group::Alpha, Group::Add, Group::Sub};
    for (int i = 0; i < 3; ++i) {
        const auto& call = image.calls[static_cast<size_t>(i)];
        EXPECT_EQ(call.group, groups[i]);
        ASSERT_TRUE(call.matrix.has_value());
        EXPECT_TRUE(Math::MatrixEqual(&*call.matrix, &expected));
        // The position is already in the matrix, so the destination stays at the origin; adding it
        // here too would move the cell twice.
        ExpectRect(call.dst, 0, 0, 10, 10);
        // Call i drew column i + 1, hence the shift by one.
        ExpectRect(call.src, 10.0f * (i + 1), 0, 10.0f * (i + 2), 10);
    }
}

// A strip picture of `width` x 10 pixels cut into `columns` cells.
class DividedPictureTest : public gloam::testing::TextureFixtureT<64, 48> {
protected:
    // A failed assertion here leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void LoadStrip(const char* name, int width, int columns) {
        spec.width = width, spec.height = 10;
        ASSERT_TRUE(picture.Load(PutBmp(name, spec), 21, 1, false));
        cells.SetTexture(&picture, columns, 1);
    }
    gloam::testing::BmpSpec spec;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti picture, target;
    CDivideTexture cells;
};

TEST_F(DividedPictureTest, PixelsAndCopiesUseWholePixelCells) {
    ASSERT_NO_FATAL_FAILURE(LoadStrip("strip", 100, 3));
    EXPECT_EQ(cells.GetCellPixel(1, 0, 0, 0) & 0xFFFFFF, gloam::testing::Rgb(spec.colour(33, 0)));
    // Column 2 starts at 200 / 3, cut to 66, so pixel 1 in it is picture column 67. The mask drops
    // the alpha byte before comparing.
    EXPECT_EQ(cells.GetCellPixel(2, 0, 1, 2) & 0xFFFFFF, gloam::testing::Rgb(spec.colour(67, 2)));
    ASSERT_TRUE(target.Create(40, 10, 21, 1, false));
    ASSERT_TRUE(cells.CopyCell(&target, 2, 0, 4, 0));
    EXPECT_EQ(target.GetPixel(4, 3) & 0xFFFFFF, gloam::testing::Rgb(spec.colour(66, 3)));
    // The cell is 33 pixels wide and was copied to x 4, so its last column, 66 + 32 = 98, lands on
    // 36.
    EXPECT_EQ(target.GetPixel(36, 3) & 0xFFFFFF, gloam::testing::Rgb(spec.colour(98, 3)));
}

// A grid from a layout may have as many columns as an int holds: the last
// cell's first pixel column is still found inside the picture.
TEST_F(DividedPictureTest, AGridOfTheMostColumnsFindsItsCellsInsideThePicture) {
    ASSERT_NO_FATAL_FAILURE(LoadStrip("narrow", 48, 2147483647));
    // The product 2147483646 * 48 does not fit an int, and a float would round the quotient up to
    // 48, one past the picture. Exact division gives 47. The middle column below comes just above
    // 24 and is cut to 24.
    EXPECT_EQ(cells.GetCellPixel(2147483646, 0, 0, 1) & 0xFFFFFF, gloam::testing::Rgb(spec.colour(47, 1)));
    EXPECT_EQ(cells.GetCellPixel(1073741824, 0, 0, 1) & 0xFFFFFF, gloam::testing::Rgb(spec.colour(24, 1)));
    ASSERT_TRUE(target.Create(8, 8, 21, 1, false));
    // Such a cell is far narrower than a pixel; the copy only has to return.
    cells.CopyCell(&target, 2147483646, 0, 0, 0);
}

TEST_F(DividedPictureTest, SpriteDrawsItsSourceIntoItsDestinationWithAlpha) {
    CSpriteTexture sprite;
    EXPECT_FALSE(sprite.Load(dir.EnginePath() + "\\none.bmp"));
    // Hides the fixture's spec, so the colours expected below are those of this 8 x 6 picture.
    gloam::testing::BmpSpec spec;
    spec.width = 8, spec.height = 6;
    ASSERT_TRUE(sprite.Load(PutBmp("sprite", spec)));
    EXPECT_EQ(sprite.GetAlpha(), 255);
    EXPECT_EQ(sprite.GetDestRect().right, 8);
    sprite.SetAlpha(-1);
    EXPECT_EQ(sprite.GetAlpha(), 0);
    sprite.SetAlpha(999);
    EXPECT_EQ(sprite.GetAlpha(), 255);
    sprite.SetPos(10, 10);
    sprite.SetSrcRect(2, 1, 6, 5);
    sprite.SetDestRect(10, 10, 14, 14);
    // The offset is added to the destination, whose corner (10, 10) moves to (15, 8). Both
    // rectangles are 4 x 4, so pixels map one to one: (18, 11) shows source (5, 4), and (19, 12)
    // is already background.
    sprite.SetOffset(5, -2);
    Render(0xFF000000, [&] { sprite.Draw(); });
    EXPECT_EQ(capture.At(15, 8), gloam::testing::Rgb(spec.colour(2, 1)));
    EXPECT_EQ(capture.At(18, 11), gloam::testing::Rgb(spec.colour(5, 4)));
    EXPECT_EQ(capture.At(19, 12), 0u);
    // After Sleep and Wakeup the sprite must draw as before without being loaded or placed again.
    sprite.Sleep();
    sprite.Wakeup();
    Render(0xFF000000, [&] { sprite.Draw(); });
    EXPECT_EQ(capture.At(15, 8), gloam::testing::Rgb(spec.colour(2, 1)));
    sprite.Release();
    EXPECT_EQ(sprite.GetAlpha(), 0);
    EXPECT_EQ(sprite.GetDestRect().right, 0);
}

}  // namespace
