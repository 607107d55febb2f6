// The demo's pictures of the story's screens as the game lays them out: the
// talk pictures' captions clear of the message window and readable on their
// picture, the speaker's name on the window's own body (a narration line
// leaves no empty plate), and the staff roll's two windows level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "tests/tools/demo/DemoFixture.h"
#include "tools/demo/Canvas.h"
#include "tools/demo/Screens.h"

namespace {

using namespace demo_test;

class DemoTalkScreens : public GameFolderTest {
protected:
    void SetUp() override {
        Enter(BuiltGame());
        init.Load("cfg\\init.ini");
    }
    TovoGameSDK4th::Base::AppFrame::CInitializerScript init;
};

// Relative luminance of an 0xRRGGBB colour, 0 (black) to 1 (white).
double Luminance(uint32_t rgb) {
    double sum = 0;
    const double weights[3] = {0.0722, 0.7152, 0.2126};  // blue, green, red
    for (int c = 0; c < 3; ++c) {
        const double v = ((rgb >> (8 * c)) & 0xffu) / 255.0;
        sum += weights[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The mean luminance of the picture in a band two pixels wide around a box.
double AroundBox(const demo::Canvas& c, const demo::Rect& box) {
    double sum = 0;
    int count = 0;
    for (int y = box.y - 2; y < box.Bottom() + 2; ++y) {
        for (int x = box.x - 2; x < box.Right() + 2; ++x) {
            const bool inside = x >= box.x && x < box.Right() && y >= box.y && y < box.Bottom();
            if (inside || x < 0 || y < 0 || x >= c.Width() || y >= c.Height()) continue;
            sum += Luminance(c.Get(x, y) & 0xffffffu);
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

// The captions of the backgrounds and event pictures stand above the
// message window (its frame picture's place, from cfg\init.ini), where no
// story text runs into them, and each plain one (no outline or shadow of
// its own) reads against what surrounds it.
TEST_F(DemoTalkScreens, TalkPictureCaptionsStayClearOfTheMessageWindow) {
    Graphics2D::CImageFile frame;
    ASSERT_TRUE(frame.Open(init.GetString("MsgWinFilename")));
    const int windowTop = init.GetInt("MsgWinPosY");
    ASSERT_GT(windowTop, 0);
    ASSERT_EQ(windowTop + frame.GetSize().cy, 600) << "the window reaches the screen's bottom";
    for (const char* base : {"bg\\bg_000", "bg\\bg_001", "bg\\bg_002", "bg\\bg_003", "ev\\ev_001", "ev\\ev_002",
                             "ev\\ev_003", "ev\\ev_004", "ev\\ev_004s"}) {
        SCOPED_TRACE(base);
        demo::Canvas::TakeDrawnCaptions();
        demo::Canvas picture(1, 1);
        ASSERT_TRUE(demo::TalkPicture(base, &picture));
        const std::vector<demo::Canvas::DrawnCaption> captions = demo::Canvas::TakeDrawnCaptions();
        ASSERT_FALSE(captions.empty());
        for (const demo::Canvas::DrawnCaption& caption : captions) {
            SCOPED_TRACE(caption.text);
            EXPECT_GT(caption.ink.h, 0);
            EXPECT_LE(caption.ink.Bottom(), windowTop);
            if (caption.style.outline > 0 || caption.style.shadow > 0) continue;
            EXPECT_GE(Contrast(Luminance(caption.style.color & 0xffffffu), AroundBox(picture, caption.ink)), 3.0);
        }
    }
}

// The speaker's name stands on the window's body, which is the same there
// as across the rest of its row: the frame draws no plate of its own for
// the name, which a narration line (no name) would leave empty.  Both the
// window and its second colour (the script frame's phase 1).
TEST_F(DemoTalkScreens, TheSpeakersNameStandsOnTheWindowsBody) {
    const int left = init.GetInt("MsgNamePosX") - init.GetInt("MsgWinPosX");
    const int top = init.GetInt("MsgNamePosY") - init.GetInt("MsgWinPosY");
    const int height = init.GetInt("MsgFontSize");
    constexpr int kLongName = 240;
    ASSERT_GE(top, 0);
    for (const char* path : {"obj\\f_000_000.bmp", "obj\\f_000_004.bmp"}) {
        SCOPED_TRACE(path);
        Graphics2D::CImageFile frame;
        ASSERT_TRUE(frame.Open(path));
        ASSERT_NE(frame.GetAlphaBits(), nullptr);
        const int width = frame.GetSize().cx, rows = frame.GetSize().cy;
        ASSERT_LE(top + height, rows);
        const auto pixel = [&](int x, int y) {
            const uint8_t* bgr = frame.GetBits() + (rows - 1 - y) * frame.GetPitch() + 3 * x;
            return uint32_t{frame.GetAlphaBits()[y * frame.GetAlphaPitch() + x]} << 24 | uint32_t{bgr[2]} << 16 |
                   uint32_t{bgr[1]} << 8 | bgr[0];
        };
        int differing = 0;
        for (int y = top; y < top + height; ++y) {
            const uint32_t body = pixel(width / 2, y);
            EXPECT_GE(body >> 24, 0x80u) << "the body at row " << y;
            for (int x = left; x < left + kLongName; ++x) differing += pixel(x, y) != body ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
    }
}

// The staff roll's frame (drawn at (66, 76)) has two windows, the ending
// pictures' and the credit cards', clear through its plane: their tops and
// bottoms are level.
TEST_F(DemoTalkScreens, StaffRollWindowsAreLevel) {
    Graphics2D::CImageFile frame;
    ASSERT_TRUE(frame.Open("obj\\i_000_001.bmp"));
    ASSERT_NE(frame.GetAlphaBits(), nullptr);
    const int rows = frame.GetSize().cy;
    // The first and last clear row down a column.
    const auto window = [&](int x) {
        int first = -1, last = -1;
        for (int y = 0; y < rows; ++y) {
            if (frame.GetAlphaBits()[y * frame.GetAlphaPitch() + x] != 0) continue;
            if (first < 0) first = y;
            last = y;
        }
        return std::pair{first, last};
    };
    const auto pictures = window(380 - 66 - 160), credits = window(380 - 66 + 170);
    ASSERT_GE(pictures.first, 0);
    EXPECT_EQ(credits.first, pictures.first);
    EXPECT_EQ(credits.second, pictures.second);
}

}  // namespace
