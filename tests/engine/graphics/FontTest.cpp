// Font descriptions: settings, measuring and drawing multi-line Shift-JIS text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/DIBSection.h"
#include "engine/graphics/Font.h"
#include "platform/os/ShiftJis.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics;
using namespace TovoGameSDK4th::Base::Graphics::Graphics2D;

TEST(Font, DefaultsCopiesAndEquality) {
    CFont font;
    EXPECT_EQ(font.GetFaceName(), SJIS("ＭＳ ゴシック"));
    EXPECT_EQ(font.GetSize().cx, 0);
    EXPECT_EQ(font.GetSize().cy, 12);
    EXPECT_EQ(font.GetWeight(), 0);
    EXPECT_EQ(font.GetQuality(), ANTIALIASED_QUALITY);
    EXPECT_EQ(font.GetLineSpacing(), 0);
    EXPECT_EQ(font.GetColor(), 0xff000000u);
    EXPECT_EQ(font.GetBackColor(), 0xffffffffu);
    EXPECT_FALSE(font.IsTransparent());
    EXPECT_FALSE(font.IsItalic() || font.IsUnderline() || font.IsStrikeOut());

    CFont other = font;
    EXPECT_TRUE(other == font);
    // Every setting takes part in the comparison.
    const std::vector<void (*)(CFont&)> changes = {
        [](CFont& f) { f.SetSize(12, 6); },      [](CFont& f) { f.SetLineSpacing(1); },
        [](CFont& f) { f.SetColor(0xff000001); }, [](CFont& f) { f.SetBackColor(0); },
        [](CFont& f) { f.SetTransparent(true); }, [](CFont& f) { f.SetFontType(FontMincho); },
        [](CFont& f) { f.SetWeight(700); },       [](CFont& f) { f.SetItalic(true); },
        [](CFont& f) { f.SetUnderline(true); },   [](CFont& f) { f.SetStrikeOut(true); },
        [](CFont& f) { f.SetQuality(3); },        [](CFont& f) { f.SetEscapement(900); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        CFont changed = font;
        changes[i](changed);
        EXPECT_FALSE(changed == font) << i;
        other = changed;
        EXPECT_TRUE(other == changed) << i;
    }
}

TEST(Font, FontTypesChooseTheFourFacesAndOthersKeepTheFace) {
    CFont font;
    const struct {
        int type;
        const char* face;
    } cases[] = {{FontPGothic, SJIS("ＭＳ Ｐゴシック")},
                 {7, SJIS("ＭＳ Ｐゴシック")},
                 {FontMincho, SJIS("ＭＳ 明朝")},
                 {-1, SJIS("ＭＳ 明朝")},
                 {FontPMincho, SJIS("ＭＳ Ｐ明朝")},
                 {FontGothic, SJIS("ＭＳ ゴシック")}};
    for (const auto& c : cases) {
        font.SetFontType(c.type);
        EXPECT_EQ(font.GetFaceName(), c.face) << c.type;
    }
}

// The first font starts the smoothing guard, which saved the setting it found
// (the text layer always reports smoothing on and never changes it).
TEST(Font, FirstFontStartsTheSmoothingGuard) {
    CFont font;
    ASSERT_NE(CFontInitializer::GetInstance(), nullptr);
    EXPECT_EQ(CFontInitializer::GetInstance(), CFontInitializer::GetInstance());
    EXPECT_TRUE(CFontInitializer::GetInstance()->GetSavedSmoothing());
}

TEST(Font, SplitLinesDropsCarriageReturnsAndKeepsDoubleByteCharacters) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"AB", {"AB"}},
        {"A\r\nB\n", {"A", "B", ""}},
        {"\n\n", {"", "", ""}},
        {std::string(SJIS("表示")) + "\n" + SJIS("ソ"), {SJIS("表示"), SJIS("ソ")}},
        // A lead byte takes the next byte with it, whatever it is.
        {"A\x82\nB", {"A\x82\nB"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CFont::SplitLines(c.text), c.lines) << c.text;
}

TEST(Font, MeasuresLinesBySpacingAndWidestLine) {
    CFont font;
    EXPECT_EQ(font.GetTextSize("").cx, 0);
    EXPECT_EQ(font.GetTextSize("").cy, 0);
    const SIZE one = font.GetTextSize("A");
    EXPECT_EQ(one.cx, 6);  // a 12-pixel fixed-pitch cell: half of a double-byte character
    EXPECT_EQ(one.cy, 12);
    // Byte columns: 2 double-byte characters (one with the trail byte 0x5C) and 2 single bytes.
    const SIZE mixed = font.GetTextSize(std::string(SJIS("表示")) + "AB");
    EXPECT_EQ(mixed.cx, 36);
    EXPECT_EQ(mixed.cy, 12);

    font.SetLineSpacing(3);
    const SIZE two = font.GetTextSize(std::string("ABC\r\n") + SJIS("ソ"));
    EXPECT_EQ(two.cx, 18);
    EXPECT_EQ(two.cy, 2 * (12 + 3));  // the spacing follows the last line too
    EXPECT_EQ(font.GetTextSize("AB\n").cy, 2 * 15);

    font.SetSize(24, 0);
    EXPECT_EQ(font.GetTextSize("A\nAAAA\nAA").cx, 48);
    EXPECT_EQ(font.GetTextSize("A\nAAAA\nAA").cy, 3 * 27);
    font.SetFontType(FontPGothic);
    EXPECT_LT(font.GetTextSize("iiii").cx, font.GetTextSize("WWWW").cx);
}

// A 24-bit section with a device context, to draw on.
class FontDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(section.Create(64, 64, false, false, PixelFormat::R8G8B8, true));
        ASSERT_TRUE(section.Fill(0xff000000));
        dc = section.GetDC();
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override { section.ReleaseDC(); }

    // The rows in [top, bottom) that hold any red ink.
    bool InkInRows(int top, int bottom, uint32_t colour = 0xff0000) {
        section.ReleaseDC();
        GdiFlush();
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < 64; ++x) {
                if ((section.GetPixel(x, y) & colour) != 0) return true;
            }
        }
        return false;
    }

    CDIBSection section;
    HDC dc = nullptr;
};

// Empty lines draw nothing but still move down by the height setting plus
// the spacing; the context's colours and mode come back afterwards.
TEST_F(FontDraw, LinesAdvanceByHeightAndSpacingAndTheContextIsRestored) {
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    SetBkMode(dc, OPAQUE);
    CFont font;
    font.SetColor(0xffff0000);
    font.SetTransparent(true);
    font.SetLineSpacing(4);
    EXPECT_TRUE(font.DrawText(dc, 2, 3, std::string("AB\n\n") + SJIS("表")));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkColor(dc), RGB(4, 5, 6));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_TRUE(InkInRows(3, 15));
    EXPECT_FALSE(InkInRows(15, 35));  // the empty second line: rows 19 .. 31
    EXPECT_TRUE(InkInRows(35, 47));
    EXPECT_FALSE(InkInRows(47, 64));
    EXPECT_FALSE(InkInRows(0, 64, 0x00ffff));  // transparent: no background, only red ink
}

TEST_F(FontDraw, OpaqueBackgroundFillsTheLineExtent) {
    CFont font;
    font.SetColor(0xff000000);
    font.SetBackColor(0x8000ff00);  // the alpha is not used
    EXPECT_TRUE(font.DrawText(dc, 0, 0, "AB\nA"));
    section.ReleaseDC();
    GdiFlush();
    EXPECT_EQ(section.GetPixel(0, 0) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(section.GetPixel(11, 0) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(section.GetPixel(12, 0) & 0xffffff, 0u);   // beyond "AB"
    EXPECT_EQ(section.GetPixel(0, 23) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(section.GetPixel(6, 12) & 0xffffff, 0u);   // beyond "A"
}

}  // namespace
