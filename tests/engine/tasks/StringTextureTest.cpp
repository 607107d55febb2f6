// The string texture: the layout of Shift-JIS text in lines (byte columns,
// wraps, line feeds, bottom alignment, joined dash runs), the reveal and
// hide one character after another with their waits, AddString, and the
// picture the characters make on the software device.
//
// The numbers come from the fixed-pitch Gothic at 24 pixels: a single-byte
// character is 12 pixels wide, a double-byte one 24, a line 24 high; the
// default outline style (kind 2) adds 2 pixels each way around the glyph,
// so an outlined "A" is 14 x 26 and stands 2 pixels above its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/Matrix.h"
#include "engine/pixel/MulTable.h"
#include "engine/tasks/StringTexture.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using DuruZudo::CMotionTextureBase;
using DuruZudo::CNullMotionTexture;
using DuruZudo::CStringTexture;
using DuruZudo::IMotionTextureFactory;
using TovoGameSDK4th::Base::Graphics::Graphics2D::CFont;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureText;
using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;

// The show motions are made with kind kShow and the hide motions with kHide,
// so the test tells them apart; every motion is motionless (shows and hides
// at the next Update).
constexpr int kShow = 5, kHide = 6;

class RecordingFactory : public IMotionTextureFactory {
public:
    struct Made {
        int kind;
        CMotionTextureBase* motion;
    };
    ~RecordingFactory() override {
        for (const Made& m : made) delete m.motion;
    }
    CMotionTextureBase* CreateMotionTexture(int kind) override {
        made.push_back({kind, new CNullMotionTexture});
        return made.back().motion;
    }
    void ReleaseMotionTexture(CMotionTextureBase* motion) override {
        if (motion == nullptr) return;
        made.erase(std::remove_if(made.begin(), made.end(), [&](const Made& m) { return m.motion == motion; }),
                   made.end());
        delete motion;
        ++released;
    }
    // The motions of one side in the order the characters were laid out.
    std::vector<CMotionTextureBase*> Of(int kind) const {
        std::vector<CMotionTextureBase*> out;
        for (const Made& m : made) {
            if (m.kind == kind) out.push_back(m.motion);
        }
        return out;
    }
    // Which show (or hide) motions are not hidden, as a string of 0 and 1.
    std::string Visible(int kind) const {
        std::string out;
        for (CMotionTextureBase* m : Of(kind)) out += m->IsShow() ? '1' : '0';
        return out;
    }
    std::vector<Made> made;
    int released = 0;
};

struct Placed {
    std::string character;
    int line, x, y;
    bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << "{" << os::SjisToUtf8(p.character) << " line " << p.line << " at " << p.x << "," << p.y << "}";
}

class StringTextureTest : public gloam::testing::TextureFixtureT<320, 120> {
protected:
    void SetUp() override {
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        TextureFixtureT::SetUp();
        text.SetMotionTextureFactory(&factory);
        text.GetFont().SetSize(24, 0);
        text.SetShowMotion(kShow);
        text.SetHideMotion(kHide);
    }

    // Every character as laid out, line by line, relative to the position.
    std::vector<Placed> Layout() {
        int px = 0, py = 0;
        text.GetPos(&px, &py);
        std::vector<Placed> out;
        for (int line = 0; line < text.GetLineNum(); ++line) {
            for (int i = 0; i < text.GetCharNum(line); ++i) {
                Placed p{"", line, 0, 0};
                EXPECT_TRUE(text.GetCharString(line, i, &p.character));
                EXPECT_TRUE(text.GetCharPos(line, i, &p.x, &p.y));
                p.x -= px, p.y -= py;
                out.push_back(p);
            }
        }
        return out;
    }
    // The text-surface kinds the characters were rendered with.
    std::vector<int> Kinds() {
        std::vector<int> out;
        for (CMotionTextureBase* m : factory.Of(kShow)) {
            auto* t = dynamic_cast<CTextureText*>(m->GetTexture());
            out.push_back(t != nullptr ? t->GetKind() : -1);
        }
        return out;
    }
    // Updates until the string's state changes; the number of updates.
    int UpdatesWhile(bool (CStringTexture::*state)()) {
        int n = 0;
        while ((text.*state)() && n < 100) text.Update(), ++n;
        return n;
    }

    RecordingFactory factory;
    CStringTexture text;
};

TEST_F(StringTextureTest, LaysOutByByteColumnsWrapsAndLineFeeds) {
    const std::string a = SJIS("あ"), i = SJIS("い"), u = SJIS("う");
    struct Case {
        const char* name;
        std::string text;
        int columns, lines;
        std::vector<Placed> placed;
    };
    const std::vector<Case> cases = {
        {"a wrap at the column limit", "ABX", 2, 3, {{"A", 0, 0, -2}, {"B", 0, 12, -2}, {"X", 1, 0, 26}}},
        // The line feed right after the wrap adds no empty line.
        {"a line feed after a wrap", "AB\nX", 2, 3, {{"A", 0, 0, -2}, {"B", 0, 12, -2}, {"X", 1, 0, 26}}},
        {"the line limit drops the rest", "A\nB\nC\nD", 40, 3,
         {{"A", 0, 0, -2}, {"B", 1, 0, 26}, {"C", 2, 0, 54}}},
        // The empty line takes no height: B stands right below A.
        {"an empty line", "A\n\nB", 40, 3, {{"A", 0, 0, -2}, {"B", 2, 0, 26}}},
        {"double-byte characters take two columns", a + i + "A" + u, 5, 3,
         {{a, 0, 0, -2}, {i, 0, 24, -2}, {"A", 0, 48, -2}, {u, 1, 0, 26}}},
        // A double-byte character that starts in the last column stays there.
        {"a double-byte character in the last column", "AB" + a + "C", 3, 3,
         {{"A", 0, 0, -2}, {"B", 0, 12, -2}, {a, 0, 24, -2}, {"C", 1, 0, 26}}},
        {"a lead byte without its trail byte ends the layout", "AB\x82", 40, 3, {{"A", 0, 0, -2}, {"B", 0, 12, -2}}},
        {"no lines allowed", "AB", 40, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text.SetMaxCharNum(c.columns);
        text.SetMaxLineNum(c.lines);
        text.SetString(c.text);
        EXPECT_EQ(Layout(), c.placed);
    }
}

TEST_F(StringTextureTest, CountsLinesCharactersAndByteColumns) {
    text.SetString("A\n\n" + std::string(SJIS("表示例")));
    EXPECT_EQ(text.GetLineNum(), 3);
    EXPECT_EQ(text.GetCharNum(0), 1);
    EXPECT_EQ(text.GetCharNum(1), 0);
    EXPECT_EQ(text.GetCharNum(2), 3);
    EXPECT_EQ(text.GetLineWidth(2), 6);
    EXPECT_EQ(text.GetLineWidth(1), 0);
    int w = -1, h = -1;
    EXPECT_TRUE(text.GetCharSize(2, 2, &w, &h));
    EXPECT_EQ(w, 26);
    EXPECT_EQ(h, 26);
    EXPECT_TRUE(text.GetCharOffset(2, 2, &w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    std::string s = "left over";
    EXPECT_TRUE(text.GetCharString(2, 1, &s));
    EXPECT_EQ(s, SJIS("示"));
    // No such character: false, zeros and an empty string.
    EXPECT_FALSE(text.GetCharString(1, 0, &s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(text.GetCharPos(2, 3, &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(text.GetCharSize(0, -1, &w, &h));

    text.Clear();
    EXPECT_EQ(text.GetLineNum(), 0);
    EXPECT_FALSE(text.GetCharOffset(0, 0, &w, &h));
    EXPECT_EQ(factory.made.size(), 0u);  // every motion went back
    EXPECT_EQ(factory.released, 2 * 4);
}

TEST_F(StringTextureTest, CharactersOfOneLineStandOnItsBottomEdge) {
    CFont small = text.GetFont();
    small.SetSize(12, 0);
    text.SetCharFont(0, 1, small);
    text.SetLineInterval(6);
    text.SetPos(100, 40);
    text.SetString("AbC\nD");
    // The small b (6 x 12, outlined 8 x 14) stands on the same bottom edge as
    // the tall letters; the line is as high as its tallest glyph.
    EXPECT_EQ(Layout(), (std::vector<Placed>{{"A", 0, 0, -2}, {"b", 0, 12, 10}, {"C", 0, 18, -2}, {"D", 1, 0, 28}}));
    // The attributes served one layout only.
    text.SetString("Ab");
    EXPECT_EQ(Layout(), (std::vector<Placed>{{"A", 0, 0, -2}, {"b", 0, 12, -2}}));
    // A line of small glyphs only is as high as they are.
    text.SetCharFont(0, 0, small);
    text.SetString("a\nB");
    EXPECT_EQ(Layout(), (std::vector<Placed>{{"a", 0, 0, -2}, {"B", 1, 0, 16}}));
}

TEST_F(StringTextureTest, SizeIsTheExtentOfTheCharactersFromThePosition) {
    text.SetPos(100, 50);
    int w = -1, h = -1;
    text.GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    text.SetString("AB\nC");
    text.GetSize(&w, &h);
    EXPECT_EQ(w, 12 + 14);
    EXPECT_EQ(h, 26 + 26);
    text.Clear();
    text.GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(StringTextureTest, DashRunsAreRenderedAsJoinedPieces) {
    const std::string dash = SJIS("―"), line = SJIS("─"), a = SJIS("あ");
    struct Case {
        const char* name;
        std::string text;
        int kind;
        std::vector<int> kinds;
        std::vector<int> xs;
    };
    // An outlined dash is 26 wide with a margin of 2.  The first piece (kind
    // 4) is 23 wide with a margin of 1 and one extra pixel, the inner pieces
    // (kind 7) are 23 wide without margin, the last piece (kind 3) 25 wide
    // with a margin of 1.
    const std::vector<Case> cases = {
        {"a run of three", "A" + dash + dash + dash + "B", 2, {2, 4, 7, 3, 2}, {0, 12, 35, 58, 82}},
        {"a run at the end of the text", dash + dash + dash, 2, {4, 7, 3}, {0, 23, 46}},
        {"both dash characters", dash + line, 2, {4, 3}, {0, 23}},
        {"a lone dash", "A" + dash + a + dash, 2, {2, 2, 2, 2}, {0, 12, 36, 60}},
        {"dashes on two lines", "A" + dash + "\n" + dash + "B", 2, {2, 2, 2, 2}, {0, 12, 0, 24}},
        // Another kind draws its pieces in its own kind, without the extra pixel.
        {"a run in the plain kind", dash + dash, 0, {0, 0}, {0, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text.SetTextKind(c.kind);
        text.SetString(c.text);
        EXPECT_EQ(Kinds(), c.kinds);
        std::vector<int> xs;
        for (const Placed& p : Layout()) xs.push_back(p.x);
        EXPECT_EQ(xs, c.xs);
    }
}

TEST_F(StringTextureTest, ADashThatJoinsALaterRunIsRenderedAgainAndStaysOnScreen) {
    const std::string dash = SJIS("―");
    text.SetString("A" + dash);
    text.ShowNow();
    text.AddString(dash + dash);
    EXPECT_EQ(Kinds(), (std::vector<int>{2, 4, 7, 3}));
    // The dash on screen keeps showing in its new picture; the new ones wait
    // for Show.
    EXPECT_EQ(factory.Visible(kShow), "1100");
    text.Show();
    EXPECT_EQ(factory.Visible(kShow), "1110");
    EXPECT_EQ(UpdatesWhile(&CStringTexture::IsShowing), 2);
    EXPECT_EQ(factory.Visible(kShow), "1111");
}

TEST_F(StringTextureTest, RevealStartsOneCharacterAfterTheWait) {
    struct Case {
        const char* name;
        int wait;
        int attributeWait;         // -1: none; else the show wait of the third character
        std::vector<std::string> visible;  // after Show and after each further update
    };
    const std::vector<Case> cases = {
        {"one character a frame", 1, -1, {"1000", "1100", "1110", "1111"}},
        {"a wait of 3", 3, -1,
         {"1000", "1000", "1000", "1100", "1100", "1100", "1110", "1110", "1110", "1111"}},
        // A character without a wait starts together with Show.
        {"the third without a wait", 3, 0, {"1010", "1010", "1010", "1110", "1110", "1110", "1111"}},
        {"all at once", 0, -1, {"1111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text.SetShowWait(c.wait);
        if (c.attributeWait >= 0) text.SetCharShowWait(0, 2, c.attributeWait);
        text.SetString("ABCD");
        EXPECT_FALSE(text.IsShow());
        EXPECT_EQ(factory.Visible(kShow), "0000");
        text.Show();  // its own update is the first
        for (size_t u = 0; u < c.visible.size(); ++u) {
            SCOPED_TRACE(u + 1);
            EXPECT_EQ(factory.Visible(kShow), c.visible[u]);
            EXPECT_TRUE(text.IsShowing());
            text.Update();
        }
        // The first update that finds no motion running ends the reveal.
        EXPECT_FALSE(text.IsShowing());
        EXPECT_TRUE(text.IsShow());
        EXPECT_FALSE(text.IsMotion());
    }
}

TEST_F(StringTextureTest, HideTakesTheCharactersAwayOneAfterTheWait) {
    text.SetHideWait(2);
    text.SetString("ABC");
    text.ShowNow();
    EXPECT_EQ(factory.Visible(kShow), "111");
    text.Hide();
    EXPECT_TRUE(text.IsHiding());
    // Every hide motion stands shown; they go one every two frames.
    EXPECT_EQ(factory.Visible(kHide), "011");
    text.Update();
    EXPECT_EQ(factory.Visible(kHide), "011");
    text.Update();
    EXPECT_EQ(factory.Visible(kHide), "001");
    text.Update();
    text.Update();
    EXPECT_EQ(factory.Visible(kHide), "000");
    EXPECT_TRUE(text.IsHiding());
    text.Update();
    EXPECT_FALSE(text.IsShow());
    EXPECT_FALSE(text.IsMotion());
}

TEST_F(StringTextureTest, ShowAndHideInterruptEachOther) {
    text.SetString("ABCD");
    text.Show();
    text.Update();
    EXPECT_EQ(factory.Visible(kShow), "1100");
    // Hide during the reveal completes it first.
    text.Hide();
    EXPECT_TRUE(text.IsHiding());
    EXPECT_EQ(factory.Visible(kShow), "1111");
    EXPECT_EQ(factory.Visible(kHide), "0000");  // no hide wait: all went at once
    // Show during hiding starts from nothing.
    text.Show();
    EXPECT_TRUE(text.IsShowing());
    EXPECT_EQ(factory.Visible(kShow), "1000");
    // ShowNow completes at once; HideNow takes all away.
    text.ShowNow();
    EXPECT_FALSE(text.IsMotion());
    EXPECT_EQ(factory.Visible(kShow), "1111");
    text.HideNow();
    EXPECT_FALSE(text.IsShow());
    // Hide when hidden and Show when showing change nothing.
    text.Hide();
    EXPECT_FALSE(text.IsShow());
    text.Show();
    text.Show();
    EXPECT_EQ(factory.Visible(kShow), "1000");
    // A new text starts hidden.
    text.SetString("XY");
    EXPECT_FALSE(text.IsShow());
    EXPECT_EQ(factory.Visible(kShow), "00");
}

TEST_F(StringTextureTest, AddStringGoesOnWhereTheTextEndedAndRevealsOnlyTheNewCharacters) {
    // On an empty string it starts at line 0.
    text.AddString("AB");
    EXPECT_EQ(Layout(), (std::vector<Placed>{{"A", 0, 0, -2}, {"B", 0, 12, -2}}));
    text.ShowNow();
    text.AddString("C");
    text.Show();
    EXPECT_EQ(factory.Visible(kShow), "111");
    EXPECT_EQ(Layout(), (std::vector<Placed>{{"A", 0, 0, -2}, {"B", 0, 12, -2}, {"C", 0, 24, -2}}));
    EXPECT_EQ(UpdatesWhile(&CStringTexture::IsShowing), 1);
    text.AddString("D\n");
    text.AddString("E");
    text.Show();
    EXPECT_EQ(factory.Visible(kShow), "11110");
    text.Update();
    EXPECT_EQ(factory.Visible(kShow), "11111");
    EXPECT_EQ(Layout().back(), (Placed{"E", 1, 0, 26}));
    // A full line goes on on the next one.
    text.SetMaxCharNum(4);
    text.SetString("ABCD");
    text.AddString("E");
    EXPECT_EQ(Layout().back(), (Placed{"E", 1, 0, 26}));
    // Attributes apply by the character column the new text lands on.
    text.SetCharShowWait(1, 1, 0);
    text.SetShowWait(5);
    text.AddString("FG");
    text.Show();
    EXPECT_EQ(factory.Visible(kShow), "1000010");
}

TEST_F(StringTextureTest, AlphaAndPositionReachEveryMotion) {
    text.SetString("AB");
    text.SetAlpha(300);
    EXPECT_EQ(text.GetAlpha(), 255);
    text.SetAlpha(-5);
    EXPECT_EQ(text.GetAlpha(), 0);
    text.SetAlpha(77);
    for (const auto& m : factory.made) EXPECT_EQ(m.motion->GetAlpha(), 77);
    text.SetPos(30, 40);
    const POINT at = factory.Of(kHide)[1]->GetPos();
    EXPECT_EQ(at.x, 42);
    EXPECT_EQ(at.y, 38);
}

TEST_F(StringTextureTest, EffectExtentFollowsTheVariant) {
    text.SetEffectOffset(3, 5);
    const struct {
        int variant, x, y;
    } cases[] = {{2, 0, 0}, {3, 3, 5}, {4, 3, 5}, {5, 3, 5}, {6, 2, 2}, {7, 2, 2}, {8, 2, 2}, {9, 0, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        text.SetTextVariant(c.variant);
        int x = -1, y = -1;
        text.GetEffectExtent(&x, &y);
        EXPECT_EQ(x, c.x) << c.variant;
        EXPECT_EQ(y, c.y) << c.variant;
    }
}

TEST_F(StringTextureTest, MotionsComeFromTheFactoryWithTheirKindsAndFrames) {
    text.SetShowMotionFrame(7);
    text.SetHideMotionFrame(9);
    text.SetCharShowMotion(0, 1, 40, 3);
    text.SetCharHideMotion(0, 2, 41, 4);
    text.SetString("ABC");
    ASSERT_EQ(factory.made.size(), 6u);
    const int kinds[] = {kShow, kHide, 40, kHide, kShow, 41};
    const int frames[] = {7, 9, 3, 9, 7, 4};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(factory.made[i].kind, kinds[i]) << i;
        EXPECT_EQ(factory.made[i].motion->GetFrame(), frames[i]) << i;
    }
    // Its own factory after a null one; the texts made stay with theirs.
    text.SetMotionTextureFactory(nullptr);
    EXPECT_NE(text.GetMotionTextureFactory(), &factory);
    text.SetString("D");
    EXPECT_EQ(factory.made.size(), 0u);
}

// The picture: each character's text texture at its place, nothing before
// Show, and only the started characters during the reveal.
TEST_F(StringTextureTest, DrawsTheStartedCharactersAtTheirPlaces) {
    constexpr D3DCOLOR kBack = 0xff405060;
    text.SetPos(20, 30);
    text.SetString(std::string("A") + SJIS("字") + "\ng");
    const std::vector<Placed> placed = Layout();
    ASSERT_EQ(placed.size(), 3u);

    auto drawByHand = [&](size_t count) {
        std::vector<CMotionTextureBase*> shows = factory.Of(kShow);
        for (size_t i = 0; i < count; ++i) {
            D3DMATRIX m;
            TovoGameSDK4th::Base::Math::MatrixTranslation(&m, 20.0f + placed[i].x, 30.0f + placed[i].y, 0.0f);
            auto* t = shows[i]->GetTexture();
            const SIZE s = t->GetSize();
            const FloatRect whole{0, 0, static_cast<float>(s.cx), static_cast<float>(s.cy)};
            t->DrawTransformed(&m, whole, whole, 0xffffffff);
        }
    };
    auto frameOf = [&](auto draw) {
        Render(kBack, draw);
        return capture.pixels;
    };

    const auto empty = frameOf([] {});
    EXPECT_EQ(frameOf([&] { text.Draw(); }), empty);
    text.Show();
    const auto one = frameOf([&] { text.Draw(); });
    EXPECT_NE(one, empty);
    EXPECT_EQ(one, frameOf([&] { drawByHand(1); }));
    text.ShowNow();
    EXPECT_EQ(frameOf([&] { text.Draw(); }), frameOf([&] { drawByHand(3); }));
    text.HideNow();
    EXPECT_EQ(frameOf([&] { text.Draw(); }), empty);
}

}  // namespace
