// The two fills (FillRect, FillRectColor) over all 100 format pairs, and
// their worked values.
#include <gtest/gtest.h>

#include <cstring>

#include "support/PixelPairs.h"

using namespace TovoGameSDK4th::Base::Graphics;
using gloam_test::ForEachPixelPair;
using gloam_test::MakeArgs;
using gloam_test::PairName;
using gloam_test::TestImage;
using gloam_test::convert_case::kDstH;
using gloam_test::convert_case::kDstW;

namespace {

using FillRectTest = gloam_test::BlendTablesTest;

// FillRect: every pixel the colour in the destination layout; with a plane the
// plane takes the colour's alpha and the pixel is opaque. FillRectColor: only
// the colour fields change. Both over a clipped rectangle, colour as any layout.
TEST_F(FillRectTest, FillsEveryPair) {
    // Both fills run on their own copy of one random image, and dst itself is never written. It
    // serves below as the record of what each pixel and plane value was before.
    std::mt19937 rng(41);
    ForEachPixelPair([&]<class D, class S>() {
        for (bool withPlane : {false, true}) {
            TestImage dst(kDstW, kDstH, D::kBytes, withPlane, rng), colour(kDstW, kDstH, S::kBytes, true, rng);
            TestImage fill = dst, fields = dst;
            // The surfaces' convention: point = rectangle corner, source size = the surface's.
            BlitArgs a = MakeArgs(fill, colour, -1, 2, RECT{-1, 2, 3, 8}, RECT{-1, 2, 3, 8});
            // With a source pitch of 0 the fill cannot step down the colour image row by row. The
            // expected values are built from that image's first pixel alone.
            a.srcPitch = 0;
            ASSERT_TRUE(DispatchBlitArgs(FillRect{}, D::kFormat, S::kFormat, a));
            // Points the same request at the second copy, so the two fills differ only in the
            // operation.
            a.dstBits = fields.bits.data(), a.dstAlphaBits = fields.Plane();
            ASSERT_TRUE(DispatchBlitArgs(FillRectColor{}, D::kFormat, S::kFormat, a));

            CPixelA8R8G8B8 argb;
            argb.ConvertFrom(PixelAt<S>(colour.bits.data()));
            // The two expected pixels take different routes: FillRect's goes through A8R8G8B8,
            // while FillRectColor's is converted straight from the source layout.
            D whole, converted;
            whole.ConvertFrom(argb);
            converted.ConvertFrom(PixelAt<S>(colour.bits.data()));
            // With a plane the real alpha is stored there, so the pixel itself has to be opaque.
            if (withPlane) whole.StoreAlpha(255);
            for (int y = 0; y < kDstH; ++y) {
                for (int x = 0; x < kDstW; ++x) {
                    // The rectangle spans columns -1 to 2 and rows 2 to 7. The surface cuts off
                    // column -1, which leaves x below 3 and y from 2 down.
                    const bool inside = x < 3 && y >= 2;
                    const D before = PixelAt<D>(dst.Px(x, y, D::kBytes));
                    // Bits outside the colour mask, alpha or unused ones, must come through
                    // FillRectColor unchanged even inside the rectangle.
                    const uint32_t keep = before.Raw() & ~D::kColourMask;
                    const uint32_t fieldsWant = inside ? keep | (converted.Raw() & D::kColourMask) : before.Raw();
                    ASSERT_EQ(PixelAt<D>(fill.Px(x, y, D::kBytes)).Raw(), inside ? whole.Raw() : before.Raw())
                        << PairName<D, S>() << " " << x << "," << y;
                    ASSERT_EQ(PixelAt<D>(fields.Px(x, y, D::kBytes)).Raw(), fieldsWant) << PairName<D, S>();
                    if (!withPlane) continue;
                    // The plane is expected to take the alpha of the colour pixel, not a value
                    // from the colour image's own plane. FillRectColor must leave the plane alone
                    // everywhere.
                    ASSERT_EQ(*fill.A(x, y), inside ? argb.GetA() : *dst.A(x, y)) << PairName<D, S>();
                    ASSERT_EQ(*fields.A(x, y), *dst.A(x, y)) << PairName<D, S>();
                }
            }
        }
    });
}

TEST_F(FillRectTest, FillWorkedValues) {
    const uint32_t colour = 0x80112233;
    // Fills a single pixel of the given format with one A8R8G8B8 colour passed by address. Colour
    // keying is switched on with a key that matches none of the colours used here.
    auto fill = [&](auto op, void* pixel, int format, uint8_t* plane, uint32_t c) {
        return DispatchBlit(op, static_cast<uint8_t*>(pixel), reinterpret_cast<const uint8_t*>(&c), format,
                            PixelFormat::A8R8G8B8, plane, nullptr, true, 0x12345678, 1, 1, 1, 1, 4, 0, 1, 0, 0, 0,
                            RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, 255, 0);
    };
    uint32_t px = 0;
    uint8_t plane = 0;
    fill(FillRect{}, &px, PixelFormat::A8R8G8B8, nullptr, colour);
    EXPECT_EQ(px, 0x80112233u);
    // The pixel's 0x80 alpha moves to the plane and the pixel turns opaque, so the same colour now
    // gives 0xFF112233.
    fill(FillRect{}, &px, PixelFormat::A8R8G8B8, &plane, colour);
    EXPECT_EQ(px, 0xFF112233u);
    EXPECT_EQ(plane, 0x80);
    // px still has 0xFF in its top byte from the fill before. FillRect writes the whole pixel, so
    // the unused byte of X8R8G8B8 becomes 0, whereas FillRectColor keeps the 0x77 below.
    fill(FillRect{}, &px, PixelFormat::X8R8G8B8, nullptr, colour);
    EXPECT_EQ(px, 0x00112233u);
    px = 0x77000000;
    fill(FillRectColor{}, &px, PixelFormat::X8R8G8B8, nullptr, colour);
    EXPECT_EQ(px, 0x77112233u);

    uint16_t w = 0;
    // Alpha 0 clears the single alpha bit, giving 0x7FFF. With a plane the bit is set and the
    // plane takes the 0, replacing the 0x80 left from earlier.
    fill(FillRect{}, &w, PixelFormat::A1R5G5B5, nullptr, 0x00FFFFFF);
    EXPECT_EQ(w, 0x7FFF);
    fill(FillRect{}, &w, PixelFormat::A1R5G5B5, &plane, 0x00FFFFFF);
    EXPECT_EQ(w, 0xFFFF);
    EXPECT_EQ(plane, 0);
    // The plane keeps all 8 bits of the alpha, 0x40, although the pixel has only a 4-bit field,
    // which is filled with 0xF.
    fill(FillRect{}, &w, PixelFormat::A4R4G4B4, &plane, 0x40FFFFFF);
    EXPECT_EQ(w >> 12, 0xF);
    EXPECT_EQ(plane, 0x40);
    w = 0x8000;
    fill(FillRectColor{}, &w, PixelFormat::A1R5G5B5, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(w, 0xFFFF);
    w = 0x1234;
    // R5G6B5 has no bits outside its colour fields, so nothing of 0x1234 remains.
    fill(FillRectColor{}, &w, PixelFormat::R5G6B5, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(w, 0xFFFF);
    w = 0x5500;
    // Only the low byte holds colour in A8R3G3B2; the alpha 0x55 above it stays.
    fill(FillRectColor{}, &w, PixelFormat::A8R3G3B2, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(w, 0x55FF);
    px = 0;
    // A destination format without colour and a null destination are both refused with false,
    // unlike the rectangle outside the surface below, which counts as success.
    EXPECT_FALSE(fill(FillRect{}, &px, PixelFormat::A8, nullptr, colour));
    EXPECT_FALSE(DispatchBlit(FillRect{}, nullptr, reinterpret_cast<const uint8_t*>(&colour), 21, 21, nullptr, nullptr,
                              false, 0, 1, 1, 1, 1, 4, 0, 0, 0, 0, 0, RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, 255, 0));
    // A rectangle wholly outside fills nothing and succeeds.
    px = 5;
    EXPECT_TRUE(DispatchBlit(FillRect{}, reinterpret_cast<uint8_t*>(&px), reinterpret_cast<const uint8_t*>(&colour), 21,
                             21, nullptr, nullptr, false, 0, 1, 1, 1, 1, 4, 0, 0, 0, 3, 3, RECT{3, 3, 5, 5},
                             RECT{3, 3, 5, 5}, 255, 0));
    EXPECT_EQ(px, 5u);
}

}  // namespace
