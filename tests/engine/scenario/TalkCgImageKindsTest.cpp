// The frame-animation, colour and text pictures on the software device.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/TextureText.h"
#include "engine/scenario/TalkCgImage.h"
#include "engine/scenario/TalkCgImageAnime.h"
#include "engine/scenario/TalkCgImageColor.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "engine/scenario/TalkCgImageText.h"
#include "engine/tasks/TexturePool.h"
#include "platform/os/VideoMemory.h"
#include "tests/engine/scenario/PictureDeviceFixture.h"

namespace {

using DuruZudo::CTalkCgImageAnime;
using DuruZudo::CTalkCgImageColor;
using DuruZudo::CTalkCgImageText;
using gloam::testing::Bgr;
using gloam::testing::BmpSpec;
using gloam::testing::Rgb;

constexpr int kScreenW = 64, kScreenH = 48;  // the fixture's screen

// The four cells of the strip: 10 x 10 each, flat colours.
const Bgr kCells[4] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {150, 150, 20}};
// The reduced strip: 2 x 2 cells.
const Bgr kSmallCells[4] = {{90, 0, 60}, {0, 90, 60}, {60, 60, 0}, {30, 30, 30}};

// Writes one animation strip in two sizes, the full one and a reduced one under obj/small, each
// with its own colours, so a pixel read back tells both which variant was drawn and which cell of
// it.
class PictureKindsTest : public gloam::testing::PictureDeviceTest {
protected:
    void SetUp() override {
        // The base fixture goes first, because the files below are written into the directory it
        // provides.
        PictureDeviceTest::SetUp();
        // The column alone picks the colour: x / 10 sends columns 0 to 9 to cell 0 and 30 to 39 to
        // cell 3. The strip must stay 40 wide, or the index leaves kCells.
        dir.Write("anim.bmp", gloam::testing::MakeBmp(
                                  BmpSpec{40, 10, 24, 0, 40, 0, 0, 0, 0, true, [](int x, int) { return kCells[x / 10]; }}));
        dir.Write("obj/small/anim.bmp", gloam::testing::MakeBmp(BmpSpec{
                                            8, 2, 24, 0, 40, 0, 0, 0, 0, true, [](int x, int) { return kSmallCells[x / 2]; }}));
    }
    // The caller owns the result. A failed load skips ShowNow and comes back as null, so tests
    // that expect a picture check the pointer before using it.
    std::unique_ptr<CTalkCgImageAnime> Anime(int frames, int frameTime, bool crossFade) {
        std::unique_ptr<CTalkCgImageAnime> a(manager->CreateAnime("anim.bmp", frames, frameTime, crossFade));
        if (a != nullptr) a->ShowNow();
        return a;
    }
};

struct CountCase {
    int frames;
    int cells;
    int cellWidth;
};

TEST_F(PictureKindsTest, CellCountsAreHeldToTheStripWidth) {
    // The requested count is held to 1..40 for a strip 40 pixels wide, and the cell width is 40 /
    // cells rounded down. Three cells are 13 wide with one column left over, 0 and -3 both give
    // one cell of 40, and 45 gives 40 cells of one pixel.
    const CountCase cases[] = {{4, 4, 10}, {0, 1, 40}, {-3, 1, 40}, {3, 3, 13}, {40, 40, 1}, {45, 40, 1}};
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.frames);
        std::unique_ptr<CTalkCgImageAnime> a = Anime(c.frames, 0, false);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->IsLoaded());
        EXPECT_EQ(a->GetFrameCount(), c.cells);
        EXPECT_EQ(a->GetSize().cx, c.cellWidth);
        EXPECT_EQ(a->GetSize().cy, 10);
        for (int i = 0; i < c.cells; ++i) ASSERT_TRUE(a->GetCell(i)->IsLoaded()) << i;
        // Cells step through the count, whatever was asked.
        for (int i = 0; i < c.cells; ++i) a->Update();
        // With a frame time of 0 each update moves on by one cell, so as many updates as there are
        // cells end on cell 0 again. For the request of 45 this holds because the index wraps at
        // 40, the count really made.
        EXPECT_EQ(a->GetCellIndex(), 0);
    }
}

TEST_F(PictureKindsTest, ACellThatCannotBeMadeFailsTheLoad) {
    // Room for the strip (one 64 x 16 texture) and two of the four 16 x 16 cells.
    const uint64_t before = os::VideoMemoryUsed();
    // The limit leaves 4096 bytes for the strip, 2048 for two cells and 512 spare. A third cell
    // needs 16 * 16 * 4 = 1024, so the load breaks off halfway, with the strip and two cells
    // already made.
    os::SetVideoMemoryTotal(static_cast<uint32_t>(before + 64 * 16 * 4 + 2 * 16 * 16 * 4 + 512));
    EXPECT_EQ(manager->CreateAnime("anim.bmp", 4, 0, false), nullptr);
    EXPECT_EQ(os::VideoMemoryUsed(), before) << "the cells made before the failure are freed";
    bool logged = false;
    for (const std::string& line : log.Lines()) logged |= line.find("CTalkCgImageAnime::Load()") != std::string::npos;
    EXPECT_TRUE(logged);

    // The same failure on an object of our own: Load reports false and leaves it empty with a
    // count of 0, and the object can still load once there is memory again.
    CTalkCgImageAnime direct;
    EXPECT_FALSE(direct.Load("anim.bmp", 4, false));
    EXPECT_FALSE(direct.IsLoaded());
    EXPECT_EQ(direct.GetFrameCount(), 0);
    os::SetVideoMemoryTotal(os::kDefaultVideoMemoryBytes);
    EXPECT_TRUE(direct.Load("anim.bmp", 4, false));
}

struct TimeCase {
    int frameTime;
    std::vector<int> cells;  // the cell after each update
};

TEST_F(PictureKindsTest, FrameTimesStepTheCells) {
    // 0 and 1 both step one cell per update. A larger value is the stride, modulo four cells: 3
    // goes 0, 3, 2, 1, 0. A negative value is a hold: with -5 the first update steps at once, then
    // each cell stays for five updates.
    const TimeCase cases[] = {
        {0, {1, 2, 3, 0, 1}},
        {1, {1, 2, 3, 0}},
        {-5, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3}},
        {2, {2, 0, 2, 0}},
        {3, {3, 2, 1, 0}},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.frameTime);
        std::unique_ptr<CTalkCgImageAnime> a = Anime(4, c.frameTime, false);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetCellIndex(), 0);
        std::vector<int> seen;
        for (size_t i = 0; i < c.cells.size(); ++i) {
            a->Update();
            seen.push_back(a->GetCellIndex());
        }
        EXPECT_EQ(seen, c.cells);
    }
}

TEST_F(PictureKindsTest, TheCurrentCellIsDrawnAtTheAnimationsPlace) {
    std::unique_ptr<CTalkCgImageAnime> a = Anime(4, 0, false);
    a->SetPosition(4, 6);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The cell is 10 x 10 at (4, 6), so (9, 11) lies in its middle. The check after it reads
        // column 3, just left of the cell. Five rounds take the index through 0, 1, 2, 3 and back
        // to 0.
        EXPECT_EQ(DrawnAt(*a, 4 + 5, 6 + 5), Rgb(kCells[a->GetCellIndex()]));
        EXPECT_EQ(capture.At(3, 6), 0u);
        a->Update();
    }
    // With the effects off the animation stands on its first cell.
    config.SetEffect(false);
    a->Update();
    // The index must not be 0 here, otherwise the draw below would show the first cell even with
    // the effects on and prove nothing.
    ASSERT_NE(a->GetCellIndex(), 0);
    EXPECT_EQ(DrawnAt(*a, 9, 11), Rgb(kCells[0]));
}

TEST_F(PictureKindsTest, ACrossFadeBlendsTheNewCellOverTheOld) {
    std::unique_ptr<CTalkCgImageAnime> a = Anime(4, -5, true);
    a->SetPosition(10, 10);
    a->SetOffset(2, 3);  // the shake offset moves the captured cells
    // A hold of five updates splits 255 into steps of 51. The first update enters cell 1 at fade
    // 0, and the sixth enters cell 2 and starts the fade again from 0.
    const std::vector<int> fades = {0, 51, 102, 153, 204, 0};
    for (size_t i = 0; i < fades.size(); ++i) {
        SCOPED_TRACE(i);
        a->Update();
        EXPECT_EQ(a->GetFadeValue(), fades[i]);
    }
    ASSERT_EQ(a->GetCellIndex(), 2);
    // At fade 0 the old cell shows alone.
    EXPECT_EQ(DrawnAt(*a, 12 + 5, 13 + 5), Rgb(kCells[1]));
    a->Update();
    a->Update();  // fade 102
    // At fade 102 of 255 the new cell has two fifths of the weight: the channel going from 200 to
    // 10 becomes 200 - 76 = 124, and the one going from 10 to 200 becomes 86.
    const uint32_t mixed = DrawnAt(*a, 17, 18);
    const uint32_t from = Rgb(kCells[1]), to = Rgb(kCells[2]);
    for (int shift : {0, 8, 16}) {
        const int m = static_cast<int>((mixed >> shift) & 0xff);
        const int f = static_cast<int>((from >> shift) & 0xff), t = static_cast<int>((to >> shift) & 0xff);
        // A channel that is equal in both cells has no value strictly between them, so the two
        // strict comparisons would fail for it.
        if (f == t) continue;
        EXPECT_GT(m, std::min(f, t)) << shift;
        EXPECT_LT(m, std::max(f, t)) << shift;
        EXPECT_NEAR(m, f + (t - f) * 102 / 255, 2) << shift;
    }
    // (11, 12) lies inside the unshaken place, which starts at (10, 10), but outside the shaken
    // one at (12, 13). A cell drawn without the offset would show here.
    EXPECT_EQ(capture.At(11, 12), 0u) << "nothing left of the offset place";
}

// A scenario may place the animation anywhere its field reaches: shaken
// there, the cross-fade's places stop at the field's ends, off the screen.
TEST_F(PictureKindsTest, ACrossFadeShakenAtTheEndsOfTheFieldDrawsNothing) {
    std::unique_ptr<CTalkCgImageAnime> a = Anime(4, -5, true);
    // INT_MAX + 5 and INT_MIN - 5 do not fit an int, so the place and the offset cannot simply be
    // added. Three updates bring the fade to 102, where both cells take part in the draw.
    a->SetPosition(INT_MAX, INT_MIN);
    a->SetOffset(5, -5);
    for (int i = 0; i < 3; ++i) a->Update();
    EXPECT_EQ(DrawnAt(*a, 10, 10), 0u);
}

TEST_F(PictureKindsTest, SettingsGoToEveryCellAndCellZeroAnswers) {
    std::unique_ptr<CTalkCgImageAnime> a = Anime(4, 0, false);
    a->SetAlpha(120);
    a->SetPosition(3, 4);
    a->SetParam(1);
    a->SetWave(true);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a->GetCell(i)->GetAlpha(), 120);
        EXPECT_EQ(a->GetCell(i)->GetParam(), 1);
        EXPECT_EQ(a->GetCell(i)->GetPosition().x, 3);
    }
    EXPECT_EQ(a->GetAlpha(), 120);
    EXPECT_EQ(a->GetPosition().y, 4);
    // The wave is the exception among these setters: switching it on does not make the animation
    // report one.
    EXPECT_FALSE(a->IsWave());
    EXPECT_EQ(a->GetKind(), 1);
    a->SetOffset(7, 8);
    EXPECT_EQ(a->GetOffset().x, 7);
    EXPECT_EQ(a->GetCell(1)->GetOffset().x, 0) << "the offset stays with the animation";

    // An animation that was never loaded has no cell 0 to ask, so its getters answer zero.
    CTalkCgImageAnime empty;
    EXPECT_EQ(empty.GetAlpha(), 0);
    EXPECT_EQ(empty.GetSize().cx, 0);
}

TEST_F(PictureKindsTest, TheSmallStripAndTheRestore) {
    std::unique_ptr<CTalkCgImageAnime> a = Anime(4, 0, false);
    a->SetPosition(20, 20);
    a->Update();  // cell 1 current; the small variant draws cell 0
    // The 2 x 2 cell is stretched over the full 10 x 10 place: both corners, (20, 20) and (29,
    // 29), and an inner point carry its colour, while (30, 25) is already outside.
    for (const std::pair<int, int>& at : {std::pair{20, 20}, std::pair{29, 29}, std::pair{24, 27}}) {
        EXPECT_EQ(DrawnAt(*a, at.first, at.second, true), Rgb(kSmallCells[0]));
    }
    EXPECT_EQ(capture.At(30, 25), 0u);

    // A reset may empty the cells: Restore copies them out of the strip again.
    a->GetCell(1)->GetTexture()->Fill(0);
    EXPECT_EQ(DrawnAt(*a, 25, 25), 0u);
    a->Restore();
    EXPECT_EQ(DrawnAt(*a, 25, 25), Rgb(kCells[1]));

    // Without its small file the animation draws itself.
    std::filesystem::remove(dir.Native("obj/small/anim.bmp"));
    // The fallback draws the current cell 1, not the cell 0 that the small strip would show.
    EXPECT_EQ(DrawnAt(*a, 25, 25, true), Rgb(kCells[1]));
}

// ---- colour ----

TEST_F(PictureKindsTest, AColourCoversItsRectangleWhateverItsState) {
    std::unique_ptr<CTalkCgImageColor> black(manager->CreateColor(kScreenW, kScreenH, 0xff000000));
    ASSERT_NE(black, nullptr);
    // Opacity 0 and the hidden state do not stop a colour from drawing. The white background makes
    // the black rectangle visible in the result.
    black->SetAlpha(0);
    black->HideNow();
    Render(0xffffffff, [&] { black->Draw(); });
    EXPECT_EQ(capture.At(0, 0), 0u);
    EXPECT_EQ(capture.At(kScreenW - 1, kScreenH - 1), 0u);
    EXPECT_EQ(black->GetKind(), 3);
    EXPECT_EQ(black->GetSize().cx, kScreenW);
    EXPECT_EQ(black->GetAlpha(), 0);
    EXPECT_FALSE(black->IsWave());

    // Opacity comes from the colour's own top byte: 0x80 of red over black gives about 0x80. The
    // rectangle covers x 10 to 29 and y 5 to 14, and the points below test its first and last
    // pixel and the neighbours outside.
    std::unique_ptr<CTalkCgImageColor> red(manager->CreateColor(20, 10, 0x80ff0000));
    red->SetPosition(10, 5);
    Render(0xff000000, [&] { red->Draw(); });
    const uint32_t inside = capture.At(10, 5);
    EXPECT_NEAR(static_cast<int>(inside >> 16), 0x80, 1);
    EXPECT_EQ(inside & 0xffff, 0u);
    EXPECT_EQ(capture.At(29, 14), inside);
    EXPECT_EQ(capture.At(9, 5), 0u);
    EXPECT_EQ(capture.At(30, 14), 0u);
    EXPECT_EQ(capture.At(29, 15), 0u);
}

// ---- text ----

TEST_F(PictureKindsTest, TextIsRenderedIntoAPictureOfItsSize) {
    std::unique_ptr<CTalkCgImageText> text(manager->CreateText("Ab", 0xffffffff, 0xff000000, 0, 0, 0, 16));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetKind(), 14);
    // A reference texture with the same font and text settings supplies the expected size, so the
    // test does not depend on the measures of a particular font.
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureText same;
    same.GetFont().SetFontType(0);
    same.GetFont().SetSize(16, 0);
    ASSERT_TRUE(same.SetText("Ab", 0, 2, 21, 1));
    EXPECT_EQ(text->GetSize().cx, same.GetSize().cx);
    EXPECT_EQ(text->GetSize().cy, same.GetSize().cy);

    // Hidden until shown, then drawn like a plain picture.
    text->SetPosition(5, 5);
    Render(0xff000000, [&] { text->Draw(); });
    EXPECT_TRUE(std::all_of(capture.pixels.begin(), capture.pixels.end(), [](uint32_t p) { return p == 0; }));
    text->ShowNow();
    Render(0xff000000, [&] { text->Draw(); });
    EXPECT_TRUE(std::any_of(capture.pixels.begin(), capture.pixels.end(), [](uint32_t p) { return p != 0; }));
    EXPECT_EQ(capture.At(4, 4), 0u);

    // A motion of the text picture moves the inner picture.
    text->SetMotionText("pos_x 30 0 1");
    text->StartMotion(false);
    // The motion takes one frame, and the second update goes past its end, so the position read
    // below is the target itself.
    text->Update();
    text->Update();
    EXPECT_EQ(text->GetImage().GetPosition().x, 30);
}

TEST_F(PictureKindsTest, RestoreRendersTheTextIntoTheSameTexture) {
    std::unique_ptr<CTalkCgImageText> text(manager->CreateText("Ab", 0xffffff00, 0xff000000, 0, 0, 0, 16));
    ASSERT_NE(text, nullptr);
    // The picture keeps owning this texture. The pointer is held to read the pixels and to show
    // that Restore fills the same object instead of replacing it.
    auto* texture = text->GetImage().GetTexture();
    const SIZE size = text->GetSize();
    std::vector<uint32_t> before;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) before.push_back(texture->GetPixel(x, y));
    // Without some visible pixels in the first copy, a Restore that did nothing after the Fill
    // would also pass the comparison.
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](uint32_t p) { return (p >> 24) != 0; }));
    texture->Fill(0);
    text->SetPosition(9, 9);
    text->Restore();
    EXPECT_EQ(text->GetImage().GetTexture(), texture);
    std::vector<uint32_t> after;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) after.push_back(texture->GetPixel(x, y));
    EXPECT_EQ(after, before);
    EXPECT_EQ(text->GetPosition().x, 9) << "the placement stays";
}

}  // namespace
