// Text surfaces: the plain coverage at three supersampling levels and the
// decorated kinds built from it.  Glyph pixels depend on the font files, so
// the checks compare each kind with the plain rendering of the same text
// (sizes, margins, where coverage lies and which colour it has).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/graphics/DIB.h"
#include "engine/graphics/TextSurface.h"
#include "engine/pixel/MulTable.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics;
using namespace TovoGameSDK4th::Base::Graphics::Graphics2D;

// A copy of a surface's alpha plane; 0 outside.
struct Plane {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
    uint8_t At(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : alpha[static_cast<size_t>(y) * width + x];
    }
    bool Inked(int x0, int y0, int x1, int y1) const {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (At(x, y)) return true;
            }
        }
        return false;
    }
    // The last row holding coverage, -1 when none.
    int LastInkRow() const {
        for (int y = height - 1; y >= 0; --y) {
            if (Inked(0, y, width, y + 1)) return y;
        }
        return -1;
    }
};

Plane AlphaOf(ISurface& s) {
    Plane p;
    CSurfaceLocker lock(&s);
    if (!lock.IsLocked() || !s.GetAlphaBits()) return p;
    p.width = s.GetSize().cx, p.height = s.GetSize().cy;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = s.GetAlphaBits() + y * s.GetAlphaPitch();
        p.alpha.insert(p.alpha.end(), row, row + p.width);
    }
    return p;
}

class TextSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { InitBlendTables(); }
    void TearDown() override { gdi::SetScreenMode(gdi::ScreenMode{}); }

    // The plain rendering of the text with the same font and variant.
    Plane Plain(const CTextSurface& like, const std::string& text, int variant = 0) {
        CTextSurface plain;
        plain.m_Font = like.m_Font;
        EXPECT_TRUE(plain.Create(text, TextPlain, variant, PixelFormat::X8R8G8B8, false));
        return AlphaOf(plain);
    }

    const std::string text = std::string("Ag") + SJIS("表示");
};

TEST_F(TextSurfaceTest, NewSurfaceDrawsWhiteWithAnOpaqueBlackEffect) {
    CTextSurface s;
    EXPECT_FALSE(s.IsCreated());
    EXPECT_EQ(s.GetSurfaceType(), SurfaceText);
    EXPECT_EQ(s.GetTextColor(), 0xffffffffu);
    EXPECT_EQ(s.GetEffectColor(), 0xff000000u);
    EXPECT_EQ(s.GetEffectAlpha(), 255);
    EXPECT_EQ(s.GetEffectOffset().x, 2);
    EXPECT_EQ(s.GetEffectOffset().y, 2);
    EXPECT_EQ(s.GetEffectMargin().cx, 0);
    EXPECT_EQ(s.GetEffectMargin().cy, 0);
    CFont font;
    font.SetColor(0xffffffff);
    EXPECT_TRUE(s.m_Font == font);
}

// Kind 0: the text's measured size, the text colour everywhere and the
// coverage in the plane; registered while created.
TEST_F(TextSurfaceTest, PlainTextTakesItsMeasuredSizeAndTheTextColour) {
    for (int variant : {0, 1, 2}) {
        SCOPED_TRACE(variant);
        CTextSurface s;
        s.m_Font.SetSize(16, 0);
        s.SetTextColor(0xff102030);
        ASSERT_TRUE(s.Create(text, TextPlain, variant, PixelFormat::X8R8G8B8, false));
        const SIZE size = s.m_Font.GetTextSize(text);
        EXPECT_EQ(s.GetSize().cx, size.cx);
        EXPECT_EQ(s.GetSize().cy, size.cy);
        EXPECT_EQ(s.GetSize().cx, 6 * 8);
        EXPECT_TRUE(s.HasAlpha());
        EXPECT_EQ(s.GetFormat(), PixelFormat::X8R8G8B8);
        EXPECT_EQ(s.GetText(), text);
        EXPECT_EQ(s.GetVariant(), variant);
        EXPECT_EQ(CSurfaceManager::GetInstance()->CountOf(&s), 1);
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) ASSERT_EQ(s.GetPixel(x, y) & 0xffffff, 0x102030u);
        }
        const Plane p = AlphaOf(s);
        // Every character cell holds ink: "A", "g", then two double-byte cells.
        for (int cell : {0, 8, 16, 32}) EXPECT_TRUE(p.Inked(cell, 0, cell + 8, size.cy)) << cell;
        s.Release();
        EXPECT_EQ(CSurfaceManager::GetInstance()->CountOf(&s), 0);
    }
}

// The average of s x s samples: with 1-bit glyphs the coverage can only be a
// whole number of samples, and the finer levels give intermediate values.
TEST_F(TextSurfaceTest, SupersamplingAveragesWholeSamples) {
    for (int variant : {0, 1, 2}) {
        SCOPED_TRACE(variant);
        CTextSurface s;
        s.m_Font.SetQuality(NONANTIALIASED_QUALITY);
        ASSERT_TRUE(s.Create(SJIS("表示"), TextPlain, variant, PixelFormat::X8R8G8B8, false));
        const int samples = 1 << (2 * variant);
        bool partial = false;
        for (uint8_t a : AlphaOf(s).alpha) {
            const int k = (a * samples + 254) / 255;  // the samples that made a
            ASSERT_EQ(a, k * 255 / samples) << int(a);
            partial |= a != 0 && a != 255;
        }
        EXPECT_EQ(partial, variant > 0);
    }
}

// A large text is sampled no finer than kMaxSamples allow: its levels of
// coverage are those of the scale it stepped down to (a 300-pixel glyph
// and the line's room below it on 2 x 2 samples, a 600-pixel one on one).
TEST_F(TextSurfaceTest, ALargeTextStepsItsSupersamplingDown) {
    EXPECT_EQ(CTextSurface::SampleScale(22, 44, 2), 4);
    EXPECT_EQ(CTextSurface::SampleScale(256, 256, 2), 4);
    EXPECT_EQ(CTextSurface::SampleScale(257, 256, 2), 2);
    EXPECT_EQ(CTextSurface::SampleScale(512, 512, 1), 2);
    EXPECT_EQ(CTextSurface::SampleScale(600, 1200, 2), 1);
    EXPECT_EQ(CTextSurface::SampleScale(16384, 16384, 0), 1);
    const struct {
        int size;
        int samples;  // in each pixel, as drawn
    } cases[] = {{40, 16}, {300, 4}, {600, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        CTextSurface s;
        s.m_Font.SetQuality(NONANTIALIASED_QUALITY);
        s.m_Font.SetSize(c.size, 0);
        ASSERT_TRUE(s.Create(SJIS("表"), TextPlain, 2, PixelFormat::X8R8G8B8, false));
        EXPECT_EQ(s.GetVariant(), 2);
        std::set<int> levels;
        for (uint8_t a : AlphaOf(s).alpha) {
            const int k = (a * c.samples + 254) / 255;
            ASSERT_EQ(a, k * 255 / c.samples) << int(a);
            levels.insert(a);
        }
        EXPECT_GT(static_cast<int>(levels.size()), c.samples / 2 + 1) << "the coverage uses the finer levels";
    }
}

// Every level puts the text on the same baseline, and the last line of a
// multi-line text ends inside the last line's cell.
TEST_F(TextSurfaceTest, LevelsShareTheBaselineAndLinesStackDown) {
    CTextSurface s;
    s.m_Font.SetSize(16, 0);
    std::vector<int> bottoms;
    for (int variant : {0, 1, 2}) {
        ASSERT_TRUE(s.Create("AH", TextPlain, variant, PixelFormat::X8R8G8B8, false));
        bottoms.push_back(AlphaOf(s).LastInkRow());
    }
    EXPECT_GT(bottoms[0], 8);
    EXPECT_NEAR(bottoms[1], bottoms[0], 1);
    EXPECT_NEAR(bottoms[2], bottoms[0], 1);

    s.m_Font.SetLineSpacing(3);
    ASSERT_TRUE(s.Create(std::string("A\n") + SJIS("表示ソ"), TextPlain, 1, PixelFormat::X8R8G8B8, false));
    EXPECT_EQ(s.GetSize().cx, 6 * 8);
    EXPECT_EQ(s.GetSize().cy, 2 * (16 + 3));
    const Plane p = AlphaOf(s);
    EXPECT_TRUE(p.Inked(0, 0, 8, 16));
    EXPECT_FALSE(p.Inked(8, 0, 48, 16));  // the first line is one column
    EXPECT_FALSE(p.Inked(0, 16, 48, 19));  // spacing
    EXPECT_TRUE(p.Inked(40, 19, 48, 35));  // "ソ": lead byte 0x83, trail byte 0x5C
}

struct Stamps {
    SIZE grow;
    std::vector<POINT> effects;
    POINT text;
    SIZE margin;
};

// A colour as a surface of that format gives it back.
uint32_t Reduced(int format, uint32_t argb) {
    CDIB one;
    one.Create(1, 1, false, false, format, false);
    one.SetPixel(0, 0, argb);
    return one.GetPixel(0, 0) & 0xffffff;
}

// Compares a decorated surface with the plain coverage P stamped at the
// effect positions and the text position.  A stamp blends each pixel at
// coverage + opacity - 255, so there is coverage exactly where the text
// stamp has some or an effect stamp has more than 255 - effect alpha; full
// text coverage shows the text colour, effect coverage without text the
// effect colour (at the effect alpha under one full stamp).
void ExpectStamped(CTextSurface& s, const Plane& plain, const Stamps& st, int effectAlpha) {
    ASSERT_TRUE(s.IsCreated());
    ASSERT_EQ(s.GetSize().cx, plain.width + st.grow.cx);
    ASSERT_EQ(s.GetSize().cy, plain.height + st.grow.cy);
    EXPECT_EQ(s.GetEffectMargin().cx, st.margin.cx);
    EXPECT_EQ(s.GetEffectMargin().cy, st.margin.cy);
    const Plane out = AlphaOf(s);
    const uint32_t textColour = Reduced(s.GetFormat(), s.GetTextColor());
    const uint32_t effectColour = Reduced(s.GetFormat(), s.GetEffectColor());
    int textPixels = 0, effectPixels = 0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const uint8_t t = plain.At(x - st.text.x, y - st.text.y);
            int e = 0;
            for (const POINT& p : st.effects) e = std::max<int>(e, plain.At(x - p.x, y - p.y));
            ASSERT_EQ(out.At(x, y) != 0, t != 0 || e + effectAlpha > 255) << x << "," << y;
            const uint32_t colour = s.GetPixel(x, y) & 0xffffff;
            if (t == 255) {
                ++textPixels;
                ASSERT_EQ(out.At(x, y), 255);
                ASSERT_EQ(colour, textColour) << x << "," << y;
            } else if (t == 0 && e + effectAlpha > 255) {
                ++effectPixels;
                ASSERT_EQ(colour, effectColour) << x << "," << y;
                if (st.effects.size() == 1 && e == 255) {
                    ASSERT_EQ(out.At(x, y), effectAlpha);
                }
            }
        }
    }
    EXPECT_GT(textPixels, 10);
    if (effectAlpha > 0) {
        EXPECT_GT(effectPixels, 10);
    }
}

TEST_F(TextSurfaceTest, OutlineKindsSurroundTheTextWithTheEffect) {
    const Stamps cases[] = {
        {{2, 2}, {{0, 1}, {1, 0}, {1, 2}, {2, 1}}, {1, 1}, {2, 2}},     // 2
        {{1, 2}, {{-1, 1}, {0, 0}, {0, 2}, {1, 1}}, {0, 1}, {1, 2}},    // 3
        {{-1, 2}, {{1, 1}, {2, 0}, {2, 2}, {3, 1}}, {2, 1}, {1, 2}},    // 4
        {{2, 1}, {{0, 0}, {1, -1}, {1, 1}, {2, 0}}, {1, 0}, {2, 1}},    // 5
        {{2, 1}, {{0, 1}, {1, 0}, {1, 2}, {2, 1}}, {1, 1}, {2, 1}},     // 6
        {{-1, 2}, {{-1, 1}, {0, 0}, {0, 2}, {1, 1}}, {0, 1}, {0, 2}},   // 7
        {{2, 0}, {{0, 0}, {1, -1}, {1, 1}, {2, 0}}, {1, 0}, {2, 0}},    // 8
    };
    CTextSurface s;
    s.m_Font.SetSize(16, 0);
    for (int variant : {0, 2}) {
        const Plane plain = Plain(s, text, variant);
        for (int kind = TextOutline; kind <= TextOutlineOpenEnds; ++kind) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " variant " << variant);
            ASSERT_TRUE(s.Create(text, kind, variant, PixelFormat::X8R8G8B8, false));
            EXPECT_EQ(s.GetKind(), kind);
            ExpectStamped(s, plain, cases[kind - TextOutline], 255);
        }
    }
}

TEST_F(TextSurfaceTest, ShadowFollowsTheEffectOffsetAndAlpha) {
    const struct {
        POINT offset;
        int alpha;
        Stamps stamps;
    } cases[] = {
        {{2, 2}, 255, {{2, 2}, {{2, 2}}, {0, 0}, {2, 2}}},
        {{-3, 2}, 255, {{3, 2}, {{0, 2}}, {3, 0}, {3, 2}}},
        {{0, -4}, 255, {{0, 4}, {{0, 0}}, {0, 4}, {0, 4}}},
        {{4, 4}, 128, {{4, 4}, {{4, 4}}, {0, 0}, {4, 4}}},
        {{4, 4}, 0, {{4, 4}, {{4, 4}}, {0, 0}, {4, 4}}},
    };
    CTextSurface s;
    s.m_Font.SetSize(16, 0);
    s.SetTextColor(0xff20c040);
    s.SetEffectColor(0xff000080);
    const Plane plain = Plain(s, text);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x << "," << c.offset.y << " alpha " << c.alpha);
        s.SetEffectOffset(c.offset.x, c.offset.y);
        s.SetEffectAlpha(c.alpha);
        ASSERT_TRUE(s.Create(text, TextShadow, 0, PixelFormat::X8R8G8B8, false));
        ExpectStamped(s, plain, c.stamps, c.alpha);
    }
}

// Every pixel format of the ten draws the same coverage; 103 is the
// display's format, and one without a pixel layout is refused.
TEST_F(TextSurfaceTest, FormatsAndTheDisplayFormat) {
    CTextSurface s;
    s.m_Font.SetSize(16, 0);
    const Plane plain = Plain(s, text);
    const Stamps outline{{2, 2}, {{0, 1}, {1, 0}, {1, 2}, {2, 1}}, {1, 1}, {2, 2}};
    for (int format : {20, 21, 22, 23, 24, 25, 26, 27, 29, 30}) {
        SCOPED_TRACE(format);
        ASSERT_TRUE(s.Create(text, TextOutline, 0, format, false));
        EXPECT_EQ(s.GetFormat(), format);
        ExpectStamped(s, plain, outline, 255);
    }
    gdi::ScreenMode mode;
    mode.bitsPerPixel = 16;
    gdi::SetScreenMode(mode);
    ASSERT_TRUE(s.Create(text, TextOutline, 0, 103, false));
    EXPECT_EQ(s.GetFormat(), PixelFormat::R5G6B5);
    mode.bitsPerPixel = 8;  // no format to resolve to
    gdi::SetScreenMode(mode);
    EXPECT_FALSE(s.Create(text, TextOutline, 0, 103, false));
    EXPECT_FALSE(s.IsCreated());
    // A8 has no colour to fill: refused rather than left without the text colour.
    EXPECT_FALSE(s.Create(text, TextPlain, 0, PixelFormat::A8, false));
    EXPECT_FALSE(s.IsCreated());
}

// The decorated kinds equal, byte for byte in the colours and the plane,
// the plain text blended in the effect colour at each effect position and
// then in the text colour, as surface blend blits of it make them: every
// kind, formats with and without an alpha channel, translucent colours and
// effect alphas, shadow offsets beyond the text.
TEST_F(TextSurfaceTest, DecoratedKindsEqualThePlainTextBlendedAtEachStamp) {
    const std::vector<POINT> outlines[] = {
        {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {1, 1}},  {{-1, 1}, {0, 0}, {0, 2}, {1, 1}, {0, 1}},
        {{1, 1}, {2, 0}, {2, 2}, {3, 1}, {2, 1}},  {{0, 0}, {1, -1}, {1, 1}, {2, 0}, {1, 0}},
        {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {1, 1}},  {{-1, 1}, {0, 0}, {0, 2}, {1, 1}, {0, 1}},
        {{0, 0}, {1, -1}, {1, 1}, {2, 0}, {1, 0}},
    };
    const struct {
        int format;
        uint32_t text, effect;
        int alpha;
        POINT offset;
    } cases[] = {
        {PixelFormat::X8R8G8B8, 0xffffffff, 0xff000000, 255, {2, 2}},
        {PixelFormat::X8R8G8B8, 0x80f0a010, 0x40102030, 200, {-3, 1}},
        {PixelFormat::A8R8G8B8, 0xc020c040, 0xff000080, 128, {1, -2}},
        {PixelFormat::R8G8B8, 0xff20c040, 0x00ffffff, 255, {40, 30}},
        {PixelFormat::R5G6B5, 0xffc0c0c0, 0xff400000, 0, {-2, -2}},
        {PixelFormat::A4R4G4B4, 0x90ff8040, 0xa0008000, 90, {0, 0}},
    };
    for (const auto& c : cases) {
        CTextSurface s;
        s.m_Font.SetSize(16, 0);
        s.SetTextColor(c.text);
        s.SetEffectColor(c.effect);
        s.SetEffectAlpha(c.alpha);
        s.SetEffectOffset(c.offset.x, c.offset.y);
        CTextSurface plain;
        plain.m_Font = s.m_Font;
        ASSERT_TRUE(plain.Create(text, TextPlain, 1, c.format, false));
        for (int kind = TextShadow; kind <= TextOutlineOpenEnds; ++kind) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " kind " << kind);
            std::vector<POINT> stamps =
                kind == TextShadow
                    ? std::vector<POINT>{{std::max<LONG>(c.offset.x, 0), std::max<LONG>(c.offset.y, 0)},
                                         {std::max<LONG>(-c.offset.x, 0), std::max<LONG>(-c.offset.y, 0)}}
                    : outlines[kind - TextOutline];
            ASSERT_TRUE(s.Create(text, kind, 1, c.format, false));
            const SIZE grown = s.GetSize();
            CSurface want;
            ASSERT_TRUE(want.Create(grown.cx, grown.cy, true, false, c.format, false));
            ASSERT_TRUE(want.Fill(0));
            ASSERT_TRUE(plain.FillColor(c.effect));
            for (size_t i = 0; i + 1 < stamps.size(); ++i) {
                ASSERT_TRUE(want.BlendBlit(&plain, stamps[i].x, stamps[i].y, c.alpha));
            }
            ASSERT_TRUE(plain.FillColor(c.text));
            ASSERT_TRUE(want.BlendBlit(&plain, stamps.back().x, stamps.back().y, 255));
            CSurfaceLocker got(&s), wanted(&want);
            ASSERT_TRUE(got.IsLocked() && wanted.IsLocked());
            const int bytes = CDIB::BytesPerPixel(c.format);
            int inked = 0;
            for (int y = 0; y < grown.cy; ++y) {
                const uint8_t* a = s.GetBits() + y * s.GetPitch();
                const uint8_t* b = want.GetBits() + y * want.GetPitch();
                ASSERT_TRUE(std::equal(a, a + grown.cx * bytes, b)) << "row " << y;
                const uint8_t* pa = s.GetAlphaBits() + y * s.GetAlphaPitch();
                const uint8_t* pb = want.GetAlphaBits() + y * want.GetAlphaPitch();
                ASSERT_TRUE(std::equal(pa, pa + grown.cx, pb)) << "plane row " << y;
                inked += static_cast<int>(std::count_if(pa, pa + grown.cx, [](uint8_t v) { return v != 0; }));
            }
            EXPECT_GT(inked, 10);
        }
    }
}

TEST_F(TextSurfaceTest, UnknownStylesAndEmptyTextsLeaveTheSurfaceEmpty) {
    const struct {
        std::string text;
        int kind, variant;
    } cases[] = {{"A", 0, 3}, {"A", 0, -1}, {"A", 9, 0}, {"A", -1, 0}, {"A", 2, 3},
                 {"", 0, 0},  {"", 2, 0},   {"\n", 0, 0}, {"A", 4, 0}};  // 4: one column less than "A" has
    CTextSurface s;
    s.m_Font.SetSize(2, 0);  // "A" is one pixel wide
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.variant << " '" << c.text << "'");
        ASSERT_TRUE(s.Create("AB", TextOutline, 0, PixelFormat::X8R8G8B8, false));
        EXPECT_FALSE(s.Create(c.text, c.kind, c.variant, PixelFormat::X8R8G8B8, false));
        EXPECT_FALSE(s.IsCreated());
        EXPECT_TRUE(s.GetText().empty());
        EXPECT_EQ(s.GetEffectMargin().cx, 0);
        EXPECT_EQ(CSurfaceManager::GetInstance()->CountOf(&s), 0);
    }
}

// The samples of a supersampled text must fit in a surface too: a line that
// fits once but not four times over is sampled less finely; a text larger
// than a surface is refused, never left without pixels.
TEST_F(TextSurfaceTest, TextsBeyondTheLargestSurfaceAreRefused) {
    CTextSurface s;
    const std::string line(1000, 'A');  // 6000 pixels
    ASSERT_TRUE(s.Create(line, TextPlain, 0, PixelFormat::X8R8G8B8, false));
    EXPECT_EQ(s.GetSize().cx, 6000);
    EXPECT_EQ(CTextSurface::SampleScale(6000, 24, 2), 2);
    EXPECT_EQ(CTextSurface::SampleScale(9000, 24, 2), 1);
    ASSERT_TRUE(s.Create(line, TextOutline, 2, PixelFormat::X8R8G8B8, false));
    EXPECT_EQ(s.GetSize().cx, 6002);
    EXPECT_FALSE(s.Create(std::string(3000, 'A'), TextPlain, 0, PixelFormat::X8R8G8B8, false));
    EXPECT_FALSE(s.IsCreated());
}

TEST_F(TextSurfaceTest, RestoreRendersTheStoredTextAgain) {
    CTextSurface s;
    ASSERT_TRUE(s.Create(text, TextOutlineOpenLeft, 1, PixelFormat::R5G6B5, true));
    const Plane before = AlphaOf(s);
    EXPECT_NE(s.GetDC(), nullptr);  // GDI access: a DIB section inside
    EXPECT_NE(s.GetBitmap(), nullptr);
    s.ReleaseDC();
    ASSERT_TRUE(s.Clear());
    EXPECT_EQ(AlphaOf(s).LastInkRow(), -1);
    ASSERT_TRUE(s.Restore());
    EXPECT_EQ(AlphaOf(s).alpha, before.alpha);
    EXPECT_EQ(s.GetKind(), TextOutlineOpenLeft);
    EXPECT_EQ(s.GetFormat(), PixelFormat::R5G6B5);
    EXPECT_EQ(CSurfaceManager::GetInstance()->CountOf(&s), 1);
    s.Release();
    EXPECT_FALSE(s.Restore());
}

}  // namespace
