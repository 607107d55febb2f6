// Pixel value classes, the multiply table, blend-over, compare and the
// per-pixel blend operations, with the layouts' worked values.
#include <gtest/gtest.h>

#include "engine/pixel/BlitContext.h"
#include "engine/pixel/Pixel.h"
#include "support/PixelPairs.h"

namespace gfx = TovoGameSDK4th::Base::Graphics;
using namespace gfx;
using gloam_test::ForEachPixelClass;
using gloam_test::ForEachPixelPair;
using gloam_test::PairName;

namespace {

// Sets the stored bits directly, so a test can choose alpha and unused bits that Set would fill in
// by itself.
template <class P>
P Make(uint32_t raw) {
    P p;
    p.SetRaw(raw);
    return p;
}

// Takes the channels in the order in which Raw shows them: Rgb(1, 2, 3) has the raw value
// 0x010203.
CPixelR8G8B8 Rgb(uint8_t r, uint8_t g, uint8_t b) {
    CPixelR8G8B8 p;
    p.Set(r, g, b);
    return p;
}

// The value of each class with its unused field normalised to the builder's.
template <class P>
uint32_t Normalised(uint32_t raw) {
    P p = Make<P>(raw);
    if constexpr (std::is_same_v<P, CPixelX8R8G8B8>) return raw & 0xFFFFFF;
    if constexpr (std::is_same_v<P, CPixelX1R5G5B5>) return raw & 0x7FFF;
    // X4R4G4B4 is the odd one out: its unused nibble is written as ones, so 0x0ABC comes back as
    // 0xFABC, while the other two unused fields come back as zeros.
    if constexpr (std::is_same_v<P, CPixelX4R4G4B4>) return raw | 0xF000;
    return p.Raw();
}

using PixelTest = gloam_test::BlendTablesTest;

TEST_F(PixelTest, WideningAndNarrowingWorkedValues) {
    // Widening shifts a channel up and leaves the low bits zero: 31 becomes 31 * 8 = 248 and 63
    // becomes 63 * 4 = 252. White from a 16-bit layout is therefore not 255.
    const auto white565 = Make<CPixelR5G6B5>(0xFFFF);
    EXPECT_EQ(white565.GetR(), 248);
    EXPECT_EQ(white565.GetG(), 252);
    EXPECT_EQ(white565.GetB(), 248);
    CPixelX8R8G8B8 x8;
    x8.ConvertFrom(white565);
    EXPECT_EQ(x8.Raw(), 0x00F8FCF8u);
    CPixelR5G6B5 back;
    // Narrowing drops the low bits again (248 / 8 = 31), so the way back loses nothing.
    back.ConvertFrom(x8);
    EXPECT_EQ(back.Raw(), 0xFFFFu);

    CPixelR8G8B8 blue;
    blue.ConvertFrom(Make<CPixelX1R5G5B5>(0x001F));
    EXPECT_EQ(blue.Raw(), 0x0000F8u);
    // The alpha bit must not leak into a layout without alpha: 0x801F gives the same blue as
    // 0x001F.
    blue.ConvertFrom(Make<CPixelA1R5G5B5>(0x801F));
    EXPECT_EQ(blue.Raw(), 0x0000F8u);

    CPixelA8R8G8B8 argb;
    // A 4-bit alpha widens with its low bits set, unlike colour: 1 becomes 0x1F and 15 becomes
    // 0xFF, but 0 stays 0. Full opacity therefore survives the widening and so does full
    // transparency.
    EXPECT_EQ(argb.ConvertFrom(Make<CPixelA4R4G4B4>(0x1000)).Raw(), 0x1F000000u);
    EXPECT_EQ(argb.ConvertFrom(Make<CPixelA4R4G4B4>(0x0FFF)).Raw(), 0x00F0F0F0u);
    // A source without alpha widens to alpha 255. The 3-bit channels reach 7 * 32 = 0xE0 and the
    // 2-bit blue 3 * 64 = 0xC0.
    EXPECT_EQ(argb.ConvertFrom(Make<CPixelR3G3B2>(0xFF)).Raw(), 0xFFE0E0C0u);
    EXPECT_EQ(argb.ConvertFrom(Make<CPixelA1R5G5B5>(0x7FFF)).GetA(), 0);

    CPixelA1R5G5B5 a1;
    // With a single alpha bit, an alpha of 1 already sets it and only 0 clears it.
    EXPECT_EQ(a1.ConvertFrom(CPixelA8R8G8B8::FromArgb(0x01FFFFFF)).Raw(), 0xFFFFu);
    EXPECT_EQ(a1.ConvertFrom(CPixelA8R8G8B8::FromArgb(0x00FFFFFF)).Raw(), 0x7FFFu);
    CPixelA4R4G4B4 a4;
    // Four-bit alpha is cut, not rounded: 0x0F still ends up as 0.
    EXPECT_EQ(a4.ConvertFrom(CPixelA8R8G8B8::FromArgb(0x0FFFFFFF)).Raw() >> 12, 0u);
    // Alpha 1 widens to 0x1F and is cut back to 1, so the set low bits do not disturb the round
    // trip.
    EXPECT_EQ(a4.ConvertFrom(argb.ConvertFrom(Make<CPixelA4R4G4B4>(0x1ABC))).Raw(), 0x1ABCu);

    EXPECT_EQ(Make<CPixelA4R4G4B4>(0xF000).GetA(), 255);
    EXPECT_EQ(Make<CPixelA4R4G4B4>(0x1000).GetA(), 31);
    EXPECT_EQ(Make<CPixelA4R4G4B4>(0x0FFF).GetA(), 0);
}

TEST_F(PixelTest, ChannelSettersTouchOnlyTheirField) {
    auto a1 = Make<CPixelA1R5G5B5>(0x8000);
    // Red 255 becomes 31 and blue 8 becomes 1. With the alpha bit kept this is 0x8000 + 0x7C00 + 1
    // = 0xFC01.
    a1.SetR(255), a1.SetG(0), a1.SetB(8);
    EXPECT_EQ(a1.Raw(), 0xFC01u);
    auto x1 = Make<CPixelX1R5G5B5>(0x8000);
    // In X1R5G5B5 a channel setter clears the unused top bit, whereas the X4R4G4B4 setter below
    // keeps its unused nibble.
    x1.SetB(0);
    EXPECT_EQ(x1.Raw(), 0u);
    auto p = Make<CPixelR5G6B5>(0xFFFF);
    p.SetG(0);
    EXPECT_EQ(p.Raw(), 0xF81Fu);
    p = Make<CPixelR5G6B5>(0xFFFF);
    p.SetB(0);
    EXPECT_EQ(p.Raw(), 0xFFE0u);
    auto x4 = Make<CPixelX4R4G4B4>(0xA000);
    x4.SetR(0xFF);
    EXPECT_EQ(x4.Raw(), 0xAF00u);
    auto a8 = Make<CPixelA8R3G3B2>(0x7700);
    // Green 0xFF becomes 7 and is stored two bits up as 0x1C; blue 0x40 becomes 1. Together they
    // give 0x1D, and the alpha byte 0x77 stays.
    a8.SetG(0xFF), a8.SetB(0x40);
    EXPECT_EQ(a8.Raw(), 0x771Du);
    CPixelX4R4G4B4 built;
    // Set, unlike SetR, also writes the unused nibble as 0xF; the channels keep their high nibbles
    // 1, 3 and 5.
    built.Set(0x12, 0x34, 0x56);
    EXPECT_EQ(built.Raw(), 0xF135u);
}

// Every layout survives a trip through A8R8G8B8 (unused fields as the builder
// writes them), and conversions into X layouts write their unused field.
TEST_F(PixelTest, RoundTripThroughArgbKeepsEveryField) {
    std::mt19937 rng(7);
    ForEachPixelClass([&]<class P>() {
        for (int i = 0; i < 2000; ++i) {
            // The mask keeps the bits the layout has, for example 0xFFFF for two bytes. Four bytes
            // need their own case, because shifting a 32-bit one by 32 is undefined.
            const uint32_t raw = rng() & (P::kBytes == 4 ? 0xFFFFFFFFu : (1u << (8 * P::kBytes)) - 1);
            CPixelA8R8G8B8 wide;
            wide.ConvertFrom(Make<P>(raw));
            P back;
            back.ConvertFrom(wide);
            ASSERT_EQ(back.Raw(), Normalised<P>(raw)) << P::kFormat << " raw " << raw;
        }
    });
    // The source alpha 0x12 must not turn up in an unused field: X4 gets 0xF and X8 gets 0
    // whatever the alpha was.
    const auto src = CPixelA8R8G8B8::FromArgb(0x12345678);
    CPixelX4R4G4B4 x4;
    CPixelX8R8G8B8 x8;
    CPixelX1R5G5B5 x1;
    EXPECT_EQ(x4.ConvertFrom(src).Raw() >> 12, 0xFu);
    EXPECT_EQ(x8.ConvertFrom(src).Raw() >> 24, 0u);
    EXPECT_EQ(x1.ConvertFrom(Make<CPixelA1R5G5B5>(0xFFFF)).Raw(), 0x7FFFu);
}

TEST_F(PixelTest, MultiplyTable) {
    // Products are divided by 255 and truncated: 16384 / 255 = 64.25 gives 64, and 64516 / 255 =
    // 253.004 gives 253.
    EXPECT_EQ(MulAlpha(128, 128), 64);
    EXPECT_EQ(MulAlpha(254, 254), 253);
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(MulAlpha(0, uint8_t(x)), 0);
        EXPECT_EQ(MulAlpha(uint8_t(x), 255), x);
        // The index packs the two factors into its two bytes. 0xFFFF - x holds 255 and 255 - x,
        // whose product over 255 is 255 - x.
        EXPECT_EQ(MulTableLookup(uint16_t(0xFFFF - x)), 255 - x);
        for (int y = 0; y < 256; ++y) ASSERT_EQ(MulAlpha(uint8_t(x), uint8_t(y)), x * y / 255);
    }
}

TEST_F(PixelTest, BlendOverWorkedValues) {
    // Each side is truncated on its own: 100 * 128 / 255 = 50 and 100 * 127 / 255 = 49, so
    // blending a grey over itself gives 99 (0x63).
    auto p = Rgb(100, 100, 100);
    p.BlendOver(CPixelA8R8G8B8::FromArgb(0x80646464));
    EXPECT_EQ(p.Raw(), 0x636363u);
    p = Rgb(255, 255, 255);
    p.BlendOver(CPixelA8R8G8B8::FromArgb(0x80000000));
    EXPECT_EQ(p.Raw(), 0x7F7F7Fu);

    // The result's alpha is 128 + 128 * 127 / 255 = 191 (0xBF). The source holds 128 of those 191
    // parts, so red is 255 * 128 / 191 = 170 (0xAA).
    auto argb = CPixelA8R8G8B8::FromArgb(0x80000000);
    EXPECT_EQ(argb.BlendOver(CPixelA8R8G8B8::FromArgb(0x80FF0000)).Raw(), 0xBFAA0000u);
    // A destination with alpha 0 adds nothing, so its hidden colour must not tint the result and
    // the source arrives unchanged.
    argb = CPixelA8R8G8B8::FromArgb(0x00204060);
    EXPECT_EQ(argb.BlendOver(CPixelA8R8G8B8::FromArgb(0x80FF0000)).Raw(), 0x80FF0000u);

    // The blend works on widened channels and narrows afterwards. Red is 248 * 127 / 255 + 128 =
    // 251, stored as 31; green 128 is stored as 32 and blue 128 as 16.
    EXPECT_EQ(Make<CPixelR5G6B5>(0xF800).BlendOver(CPixelA8R8G8B8::FromArgb(0x80FFFFFF)).Raw(), 0xFC10u);
    EXPECT_EQ(Make<CPixelA1R5G5B5>(0xFFFF).BlendOver(CPixelA8R8G8B8::FromArgb(0x80000000)).Raw(), 0xBDEFu);
    // An opaque source replaces the pixel and resets the unused byte, while a translucent one
    // changes the colour only and keeps 0xAB. The X4R4G4B4 pair after it follows the same split.
    EXPECT_EQ(Make<CPixelX8R8G8B8>(0xAB000000).BlendOver(CPixelA8R8G8B8::FromArgb(0xFF102030)).Raw(), 0x00102030u);
    EXPECT_EQ(Make<CPixelX8R8G8B8>(0xAB000000).BlendOver(CPixelA8R8G8B8::FromArgb(0x80FFFFFF)).Raw() >> 24, 0xABu);
    EXPECT_EQ(Make<CPixelX4R4G4B4>(0).BlendOver(CPixelA8R8G8B8::FromArgb(0xFFFFFFFF)).Raw(), 0xFFFFu);
    EXPECT_EQ(Make<CPixelX4R4G4B4>(0).BlendOver(CPixelA8R8G8B8::FromArgb(0x80FFFFFF)).Raw(), 0x0888u);

    // Alpha nibble 1 counts as 31, so the source adds 240 * 31 / 255 = 29 (0x1D) to black.
    EXPECT_EQ(Rgb(0, 0, 0).BlendOver(Make<CPixelA4R4G4B4>(0x1FFF)).Raw(), 0x1D1D1Du);
    EXPECT_EQ(Rgb(0, 0, 0).BlendOver(Make<CPixelA1R5G5B5>(0x7FFF)).Raw(), 0u);
    EXPECT_EQ(Rgb(0, 0, 0).BlendOver(Make<CPixelA1R5G5B5>(0xFFFF)).Raw(), 0xF8F8F8u);
}

// A layout without alpha compares as alpha 255, so it equals an alpha pixel only when that one is
// opaque. Unused bits are ignored, and reduced channels compare at their widened values, where 248
// is not 255.
TEST_F(PixelTest, EqualsComparesWidenedChannels) {
    EXPECT_TRUE(Make<CPixelX8R8G8B8>(0x11223344).Equals(Make<CPixelX8R8G8B8>(0x99223344)));
    EXPECT_FALSE(Rgb(1, 2, 3).Equals(CPixelA8R8G8B8::FromArgb(0xFE010203)));
    EXPECT_TRUE(Rgb(248, 252, 248).Equals(Make<CPixelR5G6B5>(0xFFFF)));
    EXPECT_TRUE(Rgb(255, 255, 255).NotEquals(Make<CPixelR5G6B5>(0xFFFF)));
    EXPECT_FALSE(CPixelA8R8G8B8::FromArgb(0xC8010203).Equals(Rgb(1, 2, 3)));
}

TEST_F(PixelTest, BlendWorkedValues) {
    // Blending a grey with itself at an opacity keeps it at 100, where BlendOver with the same
    // weight gives 99.
    auto p = Rgb(100, 100, 100);
    EXPECT_EQ(p.Blend(Rgb(100, 100, 100), 128).Raw(), 0x646464u);
    p = Rgb(255, 255, 255);
    EXPECT_EQ(p.Blend(Rgb(0, 0, 0), 128).Raw(), 0x7F7F7Fu);
    p = Rgb(248, 252, 248);
    EXPECT_EQ(p.Blend(Make<CPixelR5G6B5>(0xFFFF), 77).Raw(), 0xF8FCF8u);
    p = Rgb(0, 0, 0);
    // The source alpha and the opacity multiply first: 128 * 128 / 255 = 64, so white over black
    // gives 64 (0x40). The next call has a source alpha of 0 and must leave that 0x40 in place.
    EXPECT_EQ(p.Blend(CPixelA8R8G8B8::FromArgb(0x80FFFFFF), 128).Raw(), 0x404040u);
    EXPECT_EQ(p.Blend(CPixelA8R8G8B8::FromArgb(0x00FFFFFF), 255).Raw(), 0x404040u);

    // At full opacity a source of the same layout is copied whole, with its unused 0x55. A source
    // of another layout is converted, which clears that byte, and a partial opacity keeps the
    // destination's 0x77.
    auto x8 = Make<CPixelX8R8G8B8>(0x77000000);
    EXPECT_EQ(x8.Blend(Make<CPixelX8R8G8B8>(0x55FFFFFF), 255).Raw(), 0x55FFFFFFu);
    x8 = Make<CPixelX8R8G8B8>(0x77000000);
    EXPECT_EQ(x8.Blend(Rgb(255, 255, 255), 255).Raw(), 0x00FFFFFFu);
    x8 = Make<CPixelX8R8G8B8>(0x77000000);
    EXPECT_EQ(x8.Blend(Make<CPixelX8R8G8B8>(0x55FFFFFF), 128).Raw() >> 24, 0x77u);
}

// A source without alpha matches the key on colour whatever the key's alpha
// byte, and a key at full precision matches a reduced source.
TEST_F(PixelTest, BlendKeyedMatchesSourcesWithoutAlpha) {
    const uint32_t green = 0xFF00FF00, greenNoAlpha = 0x0000FF00;
    // p stays at 9 through both matches, so the third call still starts from the original pixel.
    // Green 254 differs from the key at eight bits and is drawn.
    auto p = Rgb(9, 9, 9);
    EXPECT_EQ(p.BlendKeyed(Rgb(0, 255, 0), &green, 255).Raw(), 0x090909u);
    EXPECT_EQ(p.BlendKeyed(Rgb(0, 255, 0), &greenNoAlpha, 255).Raw(), 0x090909u);
    EXPECT_EQ(p.BlendKeyed(Rgb(0, 254, 0), &green, 255).Raw(), 0x00FE00u);

    // R5G6B5 green 63 widens to 0xFC. Keys with 0xFC and with 0xFF both reduce to 63 and match;
    // for R3G3B2 the key's 255 reduces to 7, the value in 0x1C.
    const uint32_t reduced = 0xFF00FC00;
    auto q = Rgb(9, 9, 9);
    EXPECT_EQ(q.BlendKeyed(Make<CPixelR5G6B5>(0x07E0), &reduced, 255).Raw(), 0x090909u);
    EXPECT_EQ(q.BlendKeyed(Make<CPixelR5G6B5>(0x07E0), &green, 255).Raw(), 0x090909u);
    EXPECT_EQ(q.BlendKeyed(Make<CPixelR3G3B2>(0x1C), &greenNoAlpha, 255).Raw(), 0x090909u);

    // Sources with alpha match when opaque; a translucent pixel of the key's colour blends.
    auto r = Rgb(9, 9, 9);
    EXPECT_EQ(r.BlendKeyed(CPixelA8R8G8B8::FromArgb(0xFF00FF00), &greenNoAlpha, 255).Raw(), 0x090909u);
    EXPECT_EQ(r.BlendKeyed(Make<CPixelA1R5G5B5>(0x83E0), &greenNoAlpha, 255).Raw(), 0x090909u);
    // With alpha 128 this is no key pixel: red keeps 9 * 127 / 255 = 4, and green becomes 4 + 128
    // = 132 (0x84).
    EXPECT_EQ(r.BlendKeyed(CPixelA8R8G8B8::FromArgb(0x8000FF00), &green, 255).Raw(), 0x048404u);
}

TEST_F(PixelTest, BlendDstAlphaWorkedValues) {
    // The plane byte is the destination's own coverage. With 0 the source is taken whole and the
    // plane becomes the opacity. With 128 the plane becomes 128 + 128 * 127 / 255 = 191 and the
    // old white keeps 63 of those 191 parts, 255 * 63 / 191 = 84 (0x54).
    struct Case {
        uint8_t plane, opacity;
        uint32_t pixel;
        uint8_t planeAfter;
    } cases[] = {{0, 128, 0x000000, 128}, {255, 128, 0x7F7F7F, 255}, {128, 128, 0x545454, 191}};
    for (const Case& c : cases) {
        auto p = Rgb(255, 255, 255);
        uint8_t plane = c.plane;
        p.BlendDstAlpha(Rgb(0, 0, 0), &plane, c.opacity);
        EXPECT_EQ(p.Raw(), c.pixel) << int(c.plane);
        EXPECT_EQ(plane, c.planeAfter) << int(c.plane);
    }
    // When the destination has alpha, that alpha is the coverage and the plane's old value is not
    // used. Alpha 128 with plane 255 gives the colour and plane of the 128 case above, and the
    // pixel's alpha becomes 255.
    auto a = CPixelA8R8G8B8::FromArgb(0x80FFFFFF);
    uint8_t plane = 255;
    EXPECT_EQ(a.BlendDstAlpha(Rgb(0, 0, 0), &plane, 128).Raw(), 0xFF545454u);
    EXPECT_EQ(plane, 191);
    a = CPixelA8R8G8B8::FromArgb(0x00FFFFFF);
    plane = 200;
    EXPECT_EQ(a.BlendDstAlpha(Rgb(0, 0, 0), &plane, 128).Raw(), 0xFF000000u);
    EXPECT_EQ(plane, 128);

    // A source pixel with alpha 0 writes nothing at all; even the destination's alpha stays 0x12
    // instead of going to 255.
    auto untouched = CPixelA8R8G8B8::FromArgb(0x12345678);
    plane = 77;
    untouched.BlendDstAlpha(Make<CPixelA1R5G5B5>(0x7FFF), &plane, 255);
    EXPECT_EQ(untouched.Raw(), 0x12345678u);
    EXPECT_EQ(plane, 77);
}

// The source's plane value and the opacity add up, less 255, to the weight. 128 + 128 - 255 = 1
// takes white down by one to 254, and 100 + 100 falls below zero and draws nothing.
TEST_F(PixelTest, BlendBothAlphaAddsPlaneAndOpacity) {
    auto p = Rgb(255, 255, 255);
    uint8_t plane = 255;
    EXPECT_EQ(p.BlendBothAlpha(Rgb(0, 0, 0), &plane, 128, 128).Raw(), 0xFEFEFEu);
    p = Rgb(255, 255, 255);
    EXPECT_EQ(p.BlendBothAlpha(Rgb(0, 0, 0), &plane, 100, 100).Raw(), 0xFFFFFFu);
    auto q = Rgb(255, 255, 255), r = Rgb(255, 255, 255);
    uint8_t planeQ = 255, planeR = 255;
    // With the second value at 255 the weight is the first one, 90, so the result must equal
    // BlendDstAlpha at 90 in both pixel and plane.
    q.BlendBothAlpha(Rgb(0, 0, 0), &planeQ, 90, 255);
    r.BlendDstAlpha(Rgb(0, 0, 0), &planeR, 90);
    EXPECT_EQ(q.Raw(), r.Raw());
    EXPECT_EQ(planeQ, planeR);
}

// Opacity 0 changes nothing in any of the four operations of any pair.
TEST_F(PixelTest, OpacityZeroLeavesEveryPairAlone) {
    std::mt19937 rng(3);
    ForEachPixelPair([&]<class D, class S>() {
        for (int i = 0; i < 50; ++i) {
            D d = Make<D>(rng());
            const D before = d;
            const S s = Make<S>(rng());
            uint8_t plane = uint8_t(rng()), planeBefore = plane;
            const uint32_t key = rng();
            // The four calls run on the same pixel and plane, and the check after them covers them
            // all.
            d.Blend(s, 0);
            d.BlendKeyed(s, &key, 0);
            d.BlendDstAlpha(s, &plane, 0);
            d.BlendBothAlpha(s, &plane, uint8_t(rng()), 0);
            ASSERT_EQ(d.Raw(), before.Raw()) << PairName<D, S>();
            ASSERT_EQ(plane, planeBefore) << PairName<D, S>();
        }
    });
}

TEST_F(PixelTest, BlitContextModesAndCursors) {
    uint8_t dst[64] = {}, src[64] = {}, dstPlane[16] = {}, srcPlane[16] = {};
    CBlitContext c;
    // The planes decide the mode before the key does: the key counts only when both planes are
    // null, and with neither plane nor key the mode is Plain.
    EXPECT_EQ(c.Init(dst, src, dstPlane, srcPlane, true, 0, 16, 16, 4, 4).mode, BothAlpha);
    EXPECT_EQ(c.Init(dst, src, nullptr, srcPlane, true, 0, 16, 16, 4, 4).mode, SrcAlpha);
    EXPECT_EQ(c.Init(dst, src, dstPlane, nullptr, true, 0, 16, 16, 4, 4).mode, DstAlpha);
    EXPECT_EQ(c.Init(dst, src, nullptr, nullptr, true, 0, 16, 16, 4, 4).mode, ColorKey);
    EXPECT_EQ(c.Init(dst, src, nullptr, nullptr, false, 0, 16, 16, 4, 4).mode, Plain);
    // Without a destination plane the given pitch 99 is replaced by 0, so stepping rows keeps the
    // plane pointer null instead of moving it to a bogus address.
    c.Init(dst, src, nullptr, srcPlane, false, 0, 16, 16, 99, 4);
    EXPECT_EQ(c.dstAlphaPitch, 0);
    // Starting at row 1, two steps lead to row 3, and column 2 is 8 bytes in at four bytes a
    // pixel.
    c.SetDstPos32(2, 1);
    c.NextRow();
    c.NextRow();
    EXPECT_EQ(c.dstAlpha, nullptr);
    EXPECT_EQ(c.dst, dst + 16 * 3 + 8);

    // The destination plane byte comes from dstX, the source plane byte from srcX.
    c.Init(dst, src, dstPlane, srcPlane, false, 0, 16, 16, 4, 4);
    c.SetDstPos32(0, 0);
    c.SetSrcPos32(0, 0);
    // Only entry 3 of the source plane is opaque. If the source plane were read at dstX 1 it would
    // yield 0 and nothing would be drawn.
    srcPlane[3] = 255;
    dstPlane[1] = 0;
    PixelAt<CPixelX8R8G8B8>(src + 12).Set(10, 20, 30);
    c.BlendPixel<CPixelX8R8G8B8, CPixelX8R8G8B8>(1, 3, 255);
    EXPECT_EQ(PixelAt<CPixelX8R8G8B8>(dst + 4).Raw(), 0x000A141Eu);
    EXPECT_EQ(dstPlane[1], 255);
}

TEST_F(PixelTest, ClipBlitRectWorkedValues) {
    // Cutting 30 columns off the left moves the source's left edge by the same 30. At the bottom
    // 550 + 100 passes 600 by 50, so only 50 source rows remain.
    POINT p{-30, 550};
    RECT s{0, 0, 100, 100};
    ASSERT_TRUE(ClipBlitRect(&p, &s, RECT{0, 0, 800, 600}, 800, 600, 100, 100));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 550);
    EXPECT_EQ(s.left, 30);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.right, 100);
    EXPECT_EQ(s.bottom, 50);

    // A source that starts 20 columns outside its image pushes the destination right by 20, from
    // 10 to 30, so the remaining pixels land where they would have been.
    p = {10, 5};
    s = {-20, 0, 50, 50};
    ASSERT_TRUE(ClipBlitRect(&p, &s, RECT{0, 0, 800, 600}, 800, 600, 100, 100));
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.right, 50);

    // Failures leave the arguments alone.
    struct Fail {
        POINT p;
        RECT s, clip;
    } fails[] = {
        {{800, 0}, {0, 0, 10, 10}, {0, 0, 800, 600}},    // at the right edge
        {{-10, 0}, {0, 0, 10, 10}, {0, 0, 800, 600}},    // wholly left
        {{0, 0}, {0, 0, 10, 10}, {5, 0, 5, 600}},        // empty clip
        {{0, 0}, {0, 0, 10, 10}, {-5, -5, 0, 600}},      // clip right not positive
        {{0, 0}, {100, 0, 120, 10}, {0, 0, 800, 600}},   // wholly outside the source
    };
    // Each case is tried on copies, so the originals are there to compare with after the refusal.
    for (const Fail& f : fails) {
        POINT q = f.p;
        RECT r = f.s;
        EXPECT_FALSE(ClipBlitRect(&q, &r, f.clip, 800, 600, 100, 100));
        EXPECT_EQ(q.x, f.p.x);
        EXPECT_EQ(r.left, f.s.left);
        EXPECT_EQ(r.right, f.s.right);
    }
    // A destination of width 0 is refused. The rectangle s is reused by the next call, which
    // relies on this refusal having left it alone.
    p = {0, 0};
    s = {0, 0, 10, 10};
    EXPECT_FALSE(ClipBlitRect(&p, &s, RECT{0, 0, 8, 8}, 0, 600, 100, 100));
    // A negative clip corner is legal and cut by the destination.
    p = {-3, -3};
    EXPECT_TRUE(ClipBlitRect(&p, &s, RECT{-5, -5, 8, 8}, 800, 600, 100, 100));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(s.left, 3);
}

TEST_F(PixelTest, ClipStretchBlitRect) {
    // Six destination columns show four source columns. The scale runs between the outermost
    // columns, (4 - 1) / (6 - 1) = 3/5, not 4/6.
    RECT d{0, 0, 6, 4}, s{0, 0, 4, 4};
    ASSERT_TRUE(ClipStretchBlitRect(&d, &s, RECT{0, 0, 4, 4}, 4, 4, 4, 4));
    EXPECT_EQ(d.right, 4);
    EXPECT_EQ(s.right, 2);  // (4 - 6) * 3/5 + 4 = 2.8, truncated
    // A destination one column wide is refused with its rectangle intact; the scale divides by the
    // width less one, which is 0 here.
    d = {0, 0, 1, 4};
    s = {0, 0, 4, 4};
    EXPECT_FALSE(ClipStretchBlitRect(&d, &s, RECT{0, 0, 4, 4}, 4, 4, 4, 4));
    EXPECT_EQ(d.right, 1);
    d = {0, 0, 4, 4};
    // The cut is on the source side now, so the scale is turned round: four destination columns
    // over six source columns, again 3/5.
    s = {-2, 0, 4, 4};
    ASSERT_TRUE(ClipStretchBlitRect(&d, &s, RECT{0, 0, 4, 4}, 4, 4, 4, 4));
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(d.left, 1);  // 0 - (-2) * 3/5 = 1.2
}

}  // namespace
