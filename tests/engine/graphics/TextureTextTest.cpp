// Text textures: the picture holds exactly the text surface's pixels in every
// style, comes back after a device loss rendered with the style of that
// moment, and the pool shares, caches and trims them.  Glyph shapes depend on
// the font files, so the checks compare with a text surface rendered in the
// test and look for coverage rather than exact glyphs.
#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

#include <string>

#include "engine/graphics/Restore3DResource.h"
#include "engine/graphics/TextSurface.h"
#include "engine/graphics/TextureText.h"
#include "engine/pixel/MulTable.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics;
using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;
using Graphics2D::CTextSurface;

constexpr int kA8R8G8B8 = D3DFMT_A8R8G8B8;

class TextureTextTest : public gloam::testing::TextureFixtureT<160, 64> {
protected:
    void SetUp() override {
        InitBlendTables();
        TextureFixtureT::SetUp();
    }

    // The text surface the texture's rendering must equal.
    static void RenderLike(CTextSurface& s, CTextureText& t, const std::string& text, int kind, int variant) {
        s.m_Font = t.GetFont();
        s.SetEffectOffset(t.GetEffectOffset().x, t.GetEffectOffset().y);
        s.SetEffectColor(t.GetEffectColor());
        s.SetEffectAlpha(t.GetEffectAlpha());
        ASSERT_TRUE(s.Create(text, kind, variant, D3DFMT_X8R8G8B8, false));
    }
    // Every pixel of the picture is the surface's (invisible ones compare as 0).
    static void ExpectSamePixels(CTextureText& t, CTextSurface& s) {
        ASSERT_EQ(t.GetSize().cx, s.GetSize().cx);
        ASSERT_EQ(t.GetSize().cy, s.GetSize().cy);
        int inked = 0;
        for (int y = 0; y < s.GetSize().cy; ++y) {
            for (int x = 0; x < s.GetSize().cx; ++x) {
                const uint32_t want = s.GetPixel(x, y), got = t.GetPixel(x, y);
                if ((want >> 24) == 0) ASSERT_EQ(got >> 24, 0u) << x << "," << y;
                else ASSERT_EQ(got, want) << x << "," << y;
                inked += (want >> 24) != 0;
            }
        }
        EXPECT_GT(inked, 0);
    }
    // True when some visible pixel of the picture has the colour.
    static bool Shows(CTextureText& t, uint32_t rgb) {
        for (int y = 0; y < t.GetSize().cy; ++y) {
            for (int x = 0; x < t.GetSize().cx; ++x) {
                const uint32_t p = t.GetPixel(x, y);
                if ((p >> 24) != 0 && (p & 0xffffff) == rgb) return true;
            }
        }
        return false;
    }
    // True when the frame shows something other than the background inside.
    bool Inked(int x0, int y0, int x1, int y1, uint32_t background = 0) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (capture.At(x, y) != background) return true;
            }
        }
        return false;
    }
};

TEST_F(TextureTextTest, NewTextureIsEmptyWithWhiteTextAndABlackEffect) {
    CTextureText t;
    EXPECT_FALSE(t.IsCreated());
    EXPECT_EQ(t.GetText(), "");
    EXPECT_EQ(t.GetTextColor(), 0xffffffffu);
    EXPECT_EQ(t.GetEffectColor(), 0xff000000u);
    EXPECT_EQ(t.GetEffectAlpha(), 255);
    EXPECT_EQ(t.GetEffectOffset().x, 2);
    EXPECT_EQ(t.GetEffectOffset().y, 2);
    EXPECT_EQ(t.GetTextSize().cx, 0);
    EXPECT_EQ(t.GetFont().GetSize().cy, Graphics2D::CFont().GetSize().cy);
}

// Every kind uploads the surface's pixels unchanged and reports the margin
// its style added; the shadow kind puts the effect colour at the offset.
TEST_F(TextureTextTest, EveryKindHoldsTheSurfacePixelsAndItsMargin) {
    struct Case {
        int kind, variant, ox, oy, marginX, marginY;
    } cases[] = {
        {0, 0, 2, 2, 0, 0}, {0, 2, 2, 2, 0, 0}, {1, 0, -3, 2, 3, 2}, {1, 1, 2, 2, 2, 2}, {2, 2, 2, 2, 2, 2},
        {3, 0, 2, 2, 1, 2}, {4, 0, 2, 2, 1, 2}, {5, 0, 2, 2, 2, 1}, {6, 0, 2, 2, 2, 1}, {7, 0, 2, 2, 0, 2},
        {8, 0, 2, 2, 2, 0},
    };
    const std::string text = std::string("Ag") + SJIS("表示");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.variant);
        CTextureText t;
        t.GetFont().SetSize(14, 0);
        t.SetTextColor(0xff20c040);
        t.SetEffectColor(0xff800000);
        t.SetEffectOffset(c.ox, c.oy);
        ASSERT_TRUE(t.SetText(text, c.kind, c.variant, kA8R8G8B8, D3DPOOL_MANAGED));
        EXPECT_EQ(t.GetText(), text);
        EXPECT_EQ(t.GetFormat(), kA8R8G8B8);
        EXPECT_EQ(t.GetTextSize().cx, c.marginX);
        EXPECT_EQ(t.GetTextSize().cy, c.marginY);
        CTextSurface s;
        RenderLike(s, t, text, c.kind, c.variant);
        ExpectSamePixels(t, s);
        if (c.kind != 1) continue;
        EXPECT_TRUE(Shows(t, 0x800000));
        EXPECT_TRUE(Shows(t, 0x20c040));
    }
}

// Drawn at (x, y): ink inside the text's rectangle, background everywhere else.
TEST_F(TextureTextTest, DrawsItsTextWhereItIsPlaced) {
    CTextureText t;
    ASSERT_TRUE(t.SetText("12", 2, 2, kA8R8G8B8, D3DPOOL_MANAGED));
    const SIZE size = t.GetSize();
    Render(0xff000000, [&] { EXPECT_TRUE(t.Draw(30, 20, 0xffffffff)); });
    EXPECT_TRUE(Inked(30, 20, 30 + size.cx, 20 + size.cy));
    EXPECT_FALSE(Inked(0, 0, kScreenW, 20));
    EXPECT_FALSE(Inked(0, 20 + size.cy, kScreenW, kScreenH));
    EXPECT_FALSE(Inked(0, 0, 30, kScreenH));
    EXPECT_FALSE(Inked(30 + size.cx, 0, kScreenW, kScreenH));
    // Fully transparent colour: nothing shows.
    Render(0xff000000, [&] { EXPECT_TRUE(t.Draw(30, 20, 0x00ffffff)); });
    EXPECT_FALSE(Inked(0, 0, kScreenW, kScreenH));
}

TEST_F(TextureTextTest, NewTextRendersAgainAndAFailureLeavesItEmpty) {
    CTextureText t;
    ASSERT_TRUE(t.SetText("1", 0, 0, kA8R8G8B8, D3DPOOL_MANAGED));
    const LONG narrow = t.GetSize().cx;
    ASSERT_TRUE(t.SetText(SJIS("表示テキスト"), 0, 0, kA8R8G8B8, D3DPOOL_MANAGED));
    EXPECT_GT(t.GetSize().cx, narrow);
    CTextSurface s;
    RenderLike(s, t, SJIS("表示テキスト"), 0, 0);
    ExpectSamePixels(t, s);
    EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(&t), 1u);

    // An empty text and an unknown kind cannot be rendered.
    EXPECT_FALSE(t.SetText("", 0, 0, kA8R8G8B8, D3DPOOL_MANAGED));
    EXPECT_FALSE(t.IsCreated());
    EXPECT_EQ(t.GetText(), "");
    EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(&t), 0u);
    EXPECT_FALSE(t.SetText("1", 9, 0, kA8R8G8B8, D3DPOOL_MANAGED));
    EXPECT_FALSE(t.IsCreated());
    // Releasing keeps the style.
    t.SetEffectAlpha(40);
    ASSERT_TRUE(t.SetText("1", 1, 0, kA8R8G8B8, D3DPOOL_MANAGED));
    t.Release();
    EXPECT_EQ(t.GetTextSize().cx, 0);
    EXPECT_EQ(t.GetEffectAlpha(), 40);
    EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(&t), 0u);
}

// A forced loss: both pools come back holding the text, rendered with the
// effect colour set after the first rendering; a saved texture waits for
// its owner's Restore.
TEST_F(TextureTextTest, DeviceLossRendersTheTextAgainWithTheCurrentStyle) {
    CTextureText inDefault, managed, saved;
    ASSERT_TRUE(inDefault.SetText("Loss", 2, 0, kA8R8G8B8, D3DPOOL_DEFAULT));
    ASSERT_TRUE(managed.SetText("Loss", 2, 0, kA8R8G8B8, D3DPOOL_MANAGED));
    ASSERT_TRUE(saved.SetText("Kept", 0, 1, kA8R8G8B8, D3DPOOL_MANAGED));
    saved.SaveAndRelease();
    EXPECT_FALSE(saved.IsCreated());
    EXPECT_EQ(saved.GetText(), "Kept");
    inDefault.SetEffectColor(0xffff0000);

    d3d8::LoseDevices();
    ASSERT_TRUE(frame->Restore());
    for (CTextureText* t : {&inDefault, &managed}) {
        ASSERT_TRUE(t->IsCreated());
        EXPECT_EQ(t->GetText(), "Loss");
        EXPECT_EQ(t->GetPool(), t == &inDefault ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED);
        EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(t), 1u);
    }
    CTextSurface s;
    RenderLike(s, managed, "Loss", 2, 0);
    ExpectSamePixels(managed, s);
    EXPECT_FALSE(Shows(managed, 0xff0000));
    // The default-pool picture cannot be read back: the screen shows its
    // red outline and white text.
    Render(0xff000000, [&] { EXPECT_TRUE(inDefault.Draw(4, 4, 0xffffffff)); });
    const SIZE size = inDefault.GetSize();
    bool red = false, white = false;
    for (int y = 4; y < 4 + size.cy; ++y) {
        for (int x = 4; x < 4 + size.cx; ++x) red |= capture.At(x, y) == 0xff0000, white |= capture.At(x, y) == 0xffffff;
    }
    EXPECT_TRUE(red && white);
    EXPECT_FALSE(saved.IsCreated());

    saved.Restore();
    ASSERT_TRUE(saved.IsCreated());
    EXPECT_EQ(saved.GetText(), "Kept");
}

// ---- the pool ----

class TextureTextPoolTest : public TextureTextTest {
protected:
    CTextureText* Get(CTextureTextPool& pool, const std::string& text, int alpha = 255,
                      int format = kA8R8G8B8) {
        return pool.Get(text, font, kind, variant, format, D3DPOOL_MANAGED, 0xffffffff, 2, 2, 0xff000000, alpha);
    }
    // A block of lines big enough to count 0x140000 bytes (640 x 512 x 4).
    static std::string Block(char c) {
        std::string text;
        for (int line = 0; line < 40; ++line) text += std::string(100, c) + "\n";
        return text;
    }
    Graphics2D::CFont font;
    int kind = 2, variant = 2;
};

TEST_F(TextureTextPoolTest, EqualRequestsShareOneTextureAndReleasedOnesStayCached) {
    CTextureTextPool pool;
    CTextureText* a = Get(pool, "Share");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Get(pool, "Share"), a);
    EXPECT_EQ(pool.GetRefCount(a), 2);
    EXPECT_EQ(a->GetTextColor(), 0xffffffffu);
    const SIZE allocated = a->GetTextureSize();
    EXPECT_EQ(pool.GetTotalBytes(), allocated.cx * allocated.cy * 4);

    // Any difference in the style is another texture.
    CTextureText* faded = Get(pool, "Share", 128);
    ASSERT_NE(faded, nullptr);
    EXPECT_NE(faded, a);
    Graphics2D::CFont bold = font;
    bold.SetWeight(700);
    CTextureText* heavy = pool.Get("Share", bold, 2, 2, kA8R8G8B8, D3DPOOL_MANAGED, 0xffffffff, 2, 2, 0xff000000, 255);
    EXPECT_NE(heavy, a);

    pool.Release(a);
    pool.Release(a);
    EXPECT_EQ(pool.GetRefCount(a), 0);
    EXPECT_EQ(Get(pool, "Share"), a);  // from the cache, same texture
    EXPECT_EQ(pool.GetRefCount(a), 1);
    pool.Release(nullptr);  // not in the pool: ignored
    EXPECT_EQ(Get(pool, ""), nullptr);
}

// The device has 256 MiB: an over-release leaves the texture cached.
TEST_F(TextureTextPoolTest, OverReleaseKeepsTheTextureOnALargeDevice) {
    CTextureTextPool pool;
    CTextureText* a = Get(pool, "Keep");
    pool.Release(a);
    pool.Release(a);
    EXPECT_EQ(pool.GetRefCount(a), 0);
    EXPECT_EQ(Get(pool, "Keep"), a);
}

TEST_F(TextureTextPoolTest, TrimRemovesTheOldestUnreferencedTexturesOnly) {
    CTextureTextPool pool;
    kind = variant = 0;  // plain: the blocks render quickly
    CTextureText* first = Get(pool, Block('A'));
    ASSERT_NE(first, nullptr);
    const int each = pool.GetTotalBytes();
    ASSERT_EQ(each, 640 * 512 * 4);
    CTextureText* held = Get(pool, Block('B'));
    CTextureText* cachedLater = Get(pool, "small");
    const int small = pool.GetTotalBytes() - 2 * each;
    ASSERT_GT(small, 0);
    pool.Release(first);
    pool.Release(cachedLater);
    // The third block passes 3 MiB: the oldest unreferenced one goes, and the
    // walk stops once the total is below the limit.
    CTextureText* third = Get(pool, Block('C'));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(pool.GetTotalBytes(), 2 * each + small);  // the first block went
    EXPECT_EQ(pool.GetRefCount(cachedLater), 0);
    EXPECT_LT(pool.GetTotalBytes(), CTextureTextPool::kTrimBytes);
    // Held textures stay even when the total stays above the limit.
    CTextureText* fourth = Get(pool, Block('D'));
    CTextureText* fifth = Get(pool, Block('E'));
    for (CTextureText* t : {held, third, fourth, fifth}) EXPECT_EQ(pool.GetRefCount(t), 1);
    // The small one went (its address may be reused by a new texture, so it
    // is counted by its bytes).
    EXPECT_EQ(pool.GetTotalBytes(), 4 * each);
}

// The textures in use never count more than kMaxBytes together (one past
// it at most): a text that would take the pool past it is not rendered,
// told once, and the unreferenced ones go first; a released one makes room.
TEST_F(TextureTextPoolTest, TheTexturesInUseStayWithinTheirBound) {
    gloam::testing::LogCapture logs;
    CTextureTextPool pool;
    kind = variant = 0;
    const int each = 640 * 512 * 4;
    CTextureText* cached = Get(pool, Block('@'));
    ASSERT_NE(cached, nullptr);
    pool.Release(cached);
    std::vector<CTextureText*> held;
    for (char c = 'A'; c <= 'Z'; ++c) {
        CTextureText* t = Get(pool, Block(c));
        if (t == nullptr) break;
        held.push_back(t);
    }
    EXPECT_EQ(static_cast<int64_t>(held.size()), CTextureTextPool::kMaxBytes / each);
    // The unreferenced one went first (counted by its bytes: its address
    // may be a new texture's).
    EXPECT_EQ(pool.GetTotalBytes(), static_cast<int>(held.size()) * each);
    EXPECT_LE(pool.GetTotalBytes(), CTextureTextPool::kMaxBytes);
    EXPECT_EQ(Get(pool, Block('z')), nullptr);
    std::vector<std::string> told = logs.Take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("CTextureTextPool::Get()"), std::string::npos) << told[0];
    EXPECT_NE(Get(pool, "small"), nullptr) << "a text that fits is rendered";
    pool.Release(held.back());
    pool.Release(held.back());
    held.pop_back();
    EXPECT_NE(Get(pool, Block('y')), nullptr);
}

// Pooled textures render their text again after a device loss.
TEST_F(TextureTextPoolTest, PooledTexturesSurviveADeviceLoss) {
    CTextureTextPool pool;
    CTextureText* a = Get(pool, "Pool");
    d3d8::LoseDevices();
    ASSERT_TRUE(frame->Restore());
    ASSERT_TRUE(a->IsCreated());
    EXPECT_EQ(Get(pool, "Pool"), a);
}

// Without a window and device nothing can be rendered and nothing is kept.
TEST(TextureTextNoDeviceTest, NothingRendersAndThePoolStaysEmpty) {
    CTextureText t;
    EXPECT_FALSE(t.SetText("1", 0, 0, kA8R8G8B8, D3DPOOL_MANAGED));
    EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(&t), 0u);
    CTextureTextPool pool;
    EXPECT_EQ(pool.Get("1", Graphics2D::CFont(), 0, 0, kA8R8G8B8, D3DPOOL_MANAGED, 0xffffffff, 2, 2, 0xff000000, 255),
              nullptr);
    EXPECT_EQ(pool.GetTotalBytes(), 0);
}

class SmallDevicePoolTest : public TextureTextPoolTest {
protected:
    void Configure(d3d8::Settings&) override { os::SetVideoMemoryTotal(0x2000000); }
};

TEST_F(SmallDevicePoolTest, OverReleaseDeletesTheTextureAtOnce) {
    CTextureTextPool pool;
    CTextureText* a = Get(pool, "Drop");
    ASSERT_NE(a, nullptr);
    pool.Release(a);
    EXPECT_EQ(pool.GetRefCount(a), 0);
    pool.Release(a);
    EXPECT_EQ(pool.GetRefCount(a), -1);
    EXPECT_EQ(pool.GetTotalBytes(), 0);
}

// Tiles that fell back to A4R4G4B4 never answer a request for A8R8G8B8.
class FallbackPoolTest : public TextureTextPoolTest {
protected:
    void Configure(d3d8::Settings& s) override { s.refusedFormats.insert(D3DFMT_A8R8G8B8); }
};

TEST_F(FallbackPoolTest, FallenBackTexturesAreNotShared) {
    CTextureTextPool pool;
    CTextureText* a = Get(pool, "Fall");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetFormat(), D3DFMT_A4R4G4B4);
    CTextureText* b = Get(pool, "Fall");
    EXPECT_NE(b, a);
    EXPECT_EQ(Get(pool, "Fall", 255, D3DFMT_A4R4G4B4), a);
}

}  // namespace
