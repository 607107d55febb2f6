/*
 * Checks how the plane of levels for a rule fade is built from the blue channel of a picture,
 * repeated to fill the requested size, and how the fade kernel uses it. Pictures arrive either as
 * a BMP file, through LoadBitmapFade into one shared current rule, or as a surface handed to a
 * separate CBitmapFadeInfo. The shared rule, its edge parameter and the texture loader outlive a
 * test, so the fixture resets them afterwards. A refused or failed load must leave no plane
 * behind, not the previous one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/SurfaceImage.h"
#include "engine/kernels/transition/BitmapFadeInfo.h"
#include "engine/pixel/Pixel.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics;
using gloam::testing::BmpSpec;

// Scripts what FakeLoader returns. The fixture does not reset it, so a test that installs the
// loader should set it before loading.
int g_LoaderAnswer = 1;
std::vector<std::string> g_LoaderCalls;
int FakeLoader(const std::string& fileName) {
    g_LoaderCalls.push_back(fileName);
    return g_LoaderAnswer;
}

// Writes a small rule picture for each test and puts the shared fade state back at the end. Tests
// that work on their own CBitmapFadeInfo do without it.
class BitmapFadeInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        BmpSpec spec;
        spec.width = 3, spec.height = 2;
        // Gives blue levels 0, 1, 2 in the top row and 10, 11, 12 in the second, so a level tells
        // its own column and row. Green 99 and red 77 are constant and would stand out if the
        // wrong channel were read.
        spec.colour = [](int x, int y) { return gloam::testing::Bgr{static_cast<uint8_t>(10 * y + x), 99, 77}; };
        dir.Write("rule.bmp", gloam::testing::MakeBmp(spec));
        rule = dir.EnginePath() + "\\rule.bmp";
        g_LoaderCalls.clear();
    }
    // Without this the next test would inherit the loader, the plane or the edge.
    // DispatchReadsTheCurrentRule, for one, begins by expecting that no rule is loaded.
    void TearDown() override {
        SetBitmapFadeTextureLoader(nullptr);
        ReleaseBitmapFade();
        SetBitmapFadeParam(255);
    }
    TempDir dir;
    std::string rule;
};

TEST_F(BitmapFadeInfoTest, PlaneTakesTheBlueOfThePictureAndRepeatsIt) {
    // A size of 0, 0 asks for the picture's own 3 x 2.
    ASSERT_TRUE(LoadBitmapFade(rule, 0, 0));
    CBitmapFadeInfo* info = GetBitmapFadeInfo();
    ASSERT_NE(info->GetData(), nullptr);
    EXPECT_EQ(info->GetWidth(), 3);
    EXPECT_EQ(info->GetHeight(), 2);
    EXPECT_EQ(info->GetData()[0], 0);
    // The 3 levels of a row are padded to 4 bytes, so index 4 + 2 is row 1, column 2: level 10 +
    // 2.
    EXPECT_EQ(info->GetPitch(), 4);
    EXPECT_EQ(info->GetData()[4 + 2], 12);
    ASSERT_TRUE(LoadBitmapFade(rule, 5, 3));
    // The info object stays the same across loads, but its data and pitch are read again after
    // each one because a load builds a new plane.
    const uint8_t* p = info->GetData();
    const int pitch = info->GetPitch();
    EXPECT_EQ(p[4], 1);              // column 4 repeats column 1
    EXPECT_EQ(p[2 * pitch + 3], 0);  // row 2 repeats row 0
    // Rows are whole words.
    ASSERT_TRUE(LoadBitmapFade(rule, 802, 3));
    EXPECT_EQ(info->GetPitch(), 804);
    // 802 is rounded up to 804, while 800 is already a multiple of 4 and stays. Column 801 is 267
    // * 3, hence column 0 of the picture.
    EXPECT_EQ(info->GetData()[804 + 801], 10);  // row 1, column 801 repeats column 0
    ASSERT_TRUE(LoadBitmapFade(rule, 800, 1));
    EXPECT_EQ(info->GetPitch(), 800);
    // The edge is clamped to 0..255 rather than refused.
    SetBitmapFadeParam(300);
    EXPECT_EQ(info->GetParam(), 255);
    SetBitmapFadeParam(-3);
    EXPECT_EQ(info->GetParam(), 0);
}

TEST_F(BitmapFadeInfoTest, FailuresLeaveNoRuleAndKeepTheEdge) {
    SetBitmapFadeParam(40);
    // Loads a good rule first, so that the null plane after the missing file shows the old one was
    // dropped. The edge of 40 belongs to the settings, not to the picture, and survives.
    ASSERT_TRUE(LoadBitmapFade(rule, 0, 0));
    EXPECT_FALSE(LoadBitmapFade(dir.EnginePath() + "\\missing.bmp", 0, 0));
    EXPECT_EQ(GetBitmapFadeInfo()->GetData(), nullptr);
    EXPECT_EQ(GetBitmapFadeInfo()->GetParam(), 40);
    // The device side: 0 is a failed texture (the plane goes too), -1 no shader path.
    SetBitmapFadeTextureLoader(&FakeLoader);
    g_LoaderAnswer = 0;
    EXPECT_FALSE(LoadBitmapFade(rule, 0, 0));
    EXPECT_EQ(GetBitmapFadeInfo()->GetData(), nullptr);
    g_LoaderAnswer = -1;
    EXPECT_TRUE(LoadBitmapFade(rule, 0, 0));
    EXPECT_NE(GetBitmapFadeInfo()->GetData(), nullptr);
    // Only the two loads made after the loader was installed reach it, and it is given the file
    // name unchanged.
    ASSERT_EQ(g_LoaderCalls.size(), 2u);
    EXPECT_EQ(g_LoaderCalls[0], rule);
}

// A 3 x 2 picture whose pixel (x, y) has the blue 0x10 * (4 * y + x) + 0x0f
// and red and green that must not show.
struct SurfaceRule {
    int format;
    uint8_t level01;  // the level of pixel (0, 1) (blue 0x4f)
};

// The blues end in 0x0f so that narrow formats visibly lose bits. In 4 bits 0x4f becomes 4 and
// comes back as 0x40: cut off, not rounded up to 5, and widened with zeros, not with a repeated
// nibble.
TEST(BitmapFadeInfoSurface, TakesTheBlueFieldOfEachFormatWidened) {
    const SurfaceRule cases[] = {
        {PixelFormat::R8G8B8, 0x4f}, {PixelFormat::A8R8G8B8, 0x4f}, {PixelFormat::X8R8G8B8, 0x4f},
        {PixelFormat::R5G6B5, 0x48},  // 5 bits: 0x4f >> 3 = 9, back as 9 << 3
        {PixelFormat::A4R4G4B4, 0x40},
    };
    for (const SurfaceRule& c : cases) {
        SCOPED_TRACE(c.format);
        Graphics2D::CSurface picture;
        ASSERT_TRUE(picture.Create(3, 2, false, false, c.format, false));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) picture.SetPixel(x, y, 0xffa0c000u | (0x10u * (4 * y + x) + 0x0f));
        }
        CBitmapFadeInfo info;
        ASSERT_TRUE(info.CreateFromSurface(&picture, 5, 3));
        EXPECT_EQ(info.GetWidth(), 5);
        EXPECT_EQ(info.GetHeight(), 3);
        // 5 levels are padded to 8 bytes, so p[8] is pixel (0, 1) and p[2 * 8 + 4] is column 4 of
        // row 2.
        EXPECT_EQ(info.GetPitch(), 8);
        const uint8_t* p = info.GetData();
        EXPECT_EQ(p[8], c.level01);
        EXPECT_EQ(p[8 + 3], c.level01) << "column 3 repeats column 0";
        EXPECT_EQ(p[2 * 8 + 4], p[1]) << "row 2 repeats row 0, column 4 column 1";
        // Building again on the same object replaces the larger plane, and the pitch goes back to
        // 4, which puts level01 at index 4.
        ASSERT_TRUE(info.CreateFromSurface(&picture, 0, 0)) << "0 is the picture's own size";
        EXPECT_EQ(info.GetWidth(), 3);
        EXPECT_EQ(info.GetHeight(), 2);
        EXPECT_EQ(info.GetData()[4], c.level01);
    }
}

struct RefusedSurface {
    const char* name;
    int format;  // 0: no picture at all
    // The size asked of the plane, not that of the picture, which is 2 x 2 in each case that has
    // one.
    int width, height;
};

TEST(BitmapFadeInfoSurface, RefusesOtherFormatsAndSizesAndLeavesNoPlane) {
    // The rows with a bad format ask for size 0, 0, which is valid, so only the format can cause
    // the refusal. The width 0x7ffffffe would no longer fit an int once rounded up to whole words,
    // so it has to be refused before that sum matters.
    const RefusedSurface cases[] = {
        {"no picture", 0, 0, 0},
        {"X1R5G5B5", PixelFormat::X1R5G5B5, 0, 0},
        {"A8R3G3B2", PixelFormat::A8R3G3B2, 0, 0},
        {"a negative width", PixelFormat::R8G8B8, -1, 4},
        {"a negative height", PixelFormat::R8G8B8, 4, -800},
        {"a plane wider than any screen", PixelFormat::R8G8B8, 0x7ffffffe, 1},
        {"a plane taller than any screen", PixelFormat::R8G8B8, 1, CBitmapFadeInfo::kMaxSide + 1},
    };
    Graphics2D::CSurface empty, good;
    ASSERT_TRUE(good.Create(2, 2, false, false, PixelFormat::R8G8B8, false));
    EXPECT_FALSE(CBitmapFadeInfo().CreateFromSurface(&empty, 4, 4)) << "a surface of no size";
    for (const RefusedSurface& c : cases) {
        SCOPED_TRACE(c.name);
        Graphics2D::CSurface picture;
        if (c.format != 0) {
            ASSERT_TRUE(picture.Create(2, 2, false, false, c.format, false));
        }
        CBitmapFadeInfo info;
        // The object must hold a plane before the refused call, otherwise the null check after it
        // would pass without showing anything.
        ASSERT_TRUE(info.CreateFromSurface(&good, 0, 0)) << "a plane the refusal drops";
        EXPECT_FALSE(info.CreateFromSurface(c.format != 0 ? &picture : nullptr, c.width, c.height));
        EXPECT_EQ(info.GetData(), nullptr);
        EXPECT_EQ(info.GetWidth(), 0);
    }
}

TEST_F(BitmapFadeInfoTest, DispatchReadsTheCurrentRule) {
    uint8_t pixels[4] = {1, 2, 3, 4};  // one A8R8G8B8 pixel
    // The source pointer is null because this kernel writes only alpha and reads its levels from
    // the rule.
    BlitArgs a = MakeBlitArgs(pixels, nullptr, nullptr, nullptr, false, 0, 1, 1, 1, 1, 4, 0, 0, 0,
                              RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, 255, 512);
    EXPECT_FALSE(BitmapFadeAlphaDispatch(21, 21, a));  // no rule
    ASSERT_TRUE(LoadBitmapFade(rule, 4, 4));
    GetBitmapFadeInfo()->SetParam(255);
    ASSERT_TRUE(BitmapFadeAlphaDispatch(21, 21, a));
    // With edge 255 the front is (256 + 255) * 512 / 1024 = 255. At level 0 the alpha is 255 - 256
    // * 255 / 256 = 0. Byte 3 is the alpha in A8R8G8B8, and the blue in byte 0 must stay 1.
    EXPECT_EQ(pixels[3], 0);  // progress 512 with the full edge: alpha = rule level 0
    EXPECT_EQ(pixels[0], 1);
}

}  // namespace
