// Flipped convert copy and the stretch clip entry, over all 100 format pairs
// with the worked values (the two fills are in FillRectTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/PixelPairs.h"

using namespace TovoGameSDK4th::Base::Graphics;
using gloam_test::ForEachPixelPair;
using gloam_test::MakeArgs;
using gloam_test::PairName;
using gloam_test::TestImage;
using namespace gloam_test::convert_case;

namespace {

using FillKernelsTest = gloam_test::BlendTablesTest;

// Each pair and mode draws fresh random images from one generator with a fixed seed, so a failure
// repeats from run to run. An extra draw anywhere in the loop changes the images of all later
// cases.
TEST_F(FillKernelsTest, FlipCopyEveryPairAndMode) {
    std::mt19937 rng(31);
    ForEachPixelPair([&]<class D, class S>() {
        for (const ModeCase& m : kModes) {
            TestImage dst(kDstW, kDstH, D::kBytes, m.dstPlane, rng), src(kSrcW, kSrcH, S::kBytes, m.srcPlane, rng);
            // Keeps the destination as it was before the blit, because the dispatch below writes
            // straight into dst through the pointers in the arguments.
            TestImage expected = dst;
            BlitArgs a = MakeArgs(dst, src, kX, kY, kSrcRect, kClip);
            a.useKey = m.useKey;
            ASSERT_TRUE(DispatchBlitArgs(FlipConvertBlit{}, D::kFormat, S::kFormat, a));
            ExpectConvert<D, S>(expected, src, dst, m, true);
        }
    });
}

// The bitmap case: a whole surface into a padded 24-bit buffer, bottom row first.
TEST_F(FillKernelsTest, FlipCopyIntoBitmapRows) {
    // Top row pure red, green and blue; bottom row white, black and mid grey. Each field is
    // widened by a left shift with zeros below: 31 gives 248, the 6-bit 63 gives 252, and 0x8410
    // (16, 32, 16) gives 128 three times.
    const uint16_t surface[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
    uint8_t buffer[2][12];
    std::memset(buffer, 0xAA, sizeof buffer);
    // The destination pitch is 12 for 9 bytes of pixels, the source pitch 6. The last 3 bytes of
    // each row must keep the 0xAA put there above, which shows that the copy stops at the pixel
    // width and not at the pitch.
    EXPECT_TRUE(DispatchBlit(FlipConvertBlit{}, &buffer[0][0], reinterpret_cast<const uint8_t*>(surface),
                             PixelFormat::R8G8B8, PixelFormat::R5G6B5, nullptr, nullptr, false, 0, 3, 2, 3, 2, 12, 6,
                             0, 0, 0, 0, RECT{0, 0, 3, 2}, RECT{0, 0, 3, 2}, 255, 0));
    // The buffer's first row is the surface's last. Bytes lie blue, green, red, which is why the
    // red pixel reads 0, 0, 248 in row1.
    const uint8_t row0[12] = {248, 252, 248, 0, 0, 0, 128, 128, 128, 0xAA, 0xAA, 0xAA};
    const uint8_t row1[12] = {0, 0, 248, 0, 252, 0, 248, 0, 0, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(0, std::memcmp(buffer[0], row0, 12));
    EXPECT_EQ(0, std::memcmp(buffer[1], row1, 12));

    // Both planes: A4R4G4B4 nibble 8 (alpha 143) with plane 128 gives plane 71.
    uint16_t a4 = 0x8123;
    // The destination plane starts at 0 so that the 71 can only come from the blit: 143 * 128 =
    // 18304, and that is 71 rounded down whether divided by 255 or by 256. The combined alpha goes
    // to the plane alone, and the pixel's own alpha byte becomes 255.
    uint8_t srcPlane = 128, dstPlane = 0;
    uint32_t out = 0;
    DispatchBlit(FlipConvertBlit{}, reinterpret_cast<uint8_t*>(&out), reinterpret_cast<const uint8_t*>(&a4),
                 PixelFormat::A8R8G8B8, PixelFormat::A4R4G4B4, &dstPlane, &srcPlane, false, 0, 1, 1, 1, 1, 4, 2, 1, 1,
                 0, 0, RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, 255, 0);
    EXPECT_EQ(dstPlane, 71);
    EXPECT_EQ(out >> 24, 255u);
    // A8 is not among the destination formats the dispatcher takes, so the call has to return
    // false.
    EXPECT_FALSE(DispatchBlit(FlipConvertBlit{}, reinterpret_cast<uint8_t*>(&out), reinterpret_cast<const uint8_t*>(&a4),
                              PixelFormat::A8, PixelFormat::A4R4G4B4, nullptr, nullptr, false, 0, 1, 1, 1, 1, 4, 2, 0,
                              0, 0, 0, RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, 255, 0));
}

// Runs a stretch operation between two square surfaces of size * size pixels, 4 bytes each, with
// the clip set to the whole surface. Tests that need a narrower clip must call DispatchBlit
// themselves.
RECT Stretch(auto op, uint8_t* dst, const uint8_t* src, int df, int sf, RECT dstRect, RECT srcRect, int size = 4) {
    // The branch has to be made at compile time because DispatchBlit returns a RECT for
    // StretchDestRect but a success flag for the other operations, and only one of the two bodies
    // would compile for a given type.
    if constexpr (std::is_same_v<decltype(op), StretchDestRect>) {
        return DispatchBlit(op, dst, src, df, sf, nullptr, nullptr, false, 0, size, size, size, size, 4 * size,
                            4 * size, 0, 0, dstRect, srcRect, RECT{0, 0, size, size}, 255, 0);
    } else {
        const bool ok = DispatchBlit(op, dst, src, df, sf, nullptr, nullptr, false, 0, size, size, size, size,
                                     4 * size, 4 * size, 0, 0, dstRect, srcRect, RECT{0, 0, size, size}, 255, 0);
        // Packs the flag into left so that both branches share one return type: callers of
        // StretchClip read .left as true or false, and the other fields mean nothing.
        return RECT{ok, 0, 0, 0};
    }
}

// The covered rectangle of the clipped stretch, and the stretch itself.
TEST_F(FillKernelsTest, StretchCoversTheClippedRectangle) {
    uint32_t dst[16] = {}, src[16] = {};
    auto* d = reinterpret_cast<uint8_t*>(dst);
    auto* s = reinterpret_cast<const uint8_t*>(src);
    struct Case {
        RECT dstRect, srcRect, covered;
    } cases[] = {
        {{0, 0, 4, 4}, {0, 0, 2, 2}, {0, 0, 4, 4}},
        {{0, 0, 6, 4}, {0, 0, 4, 4}, {0, 0, 4, 4}},
        {{0, 0, 1, 4}, {0, 0, 2, 2}, {0, 0, 0, 0}},  // under 2 pixels wide
        {{5, 0, 9, 4}, {0, 0, 2, 2}, {0, 0, 0, 0}},  // wholly right of the clip
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 100; ++k) {  // every pair answers alike
            // Turns k into a pair of format numbers, tens for the destination and units for the
            // source. The values run from 20 to 30 without 28, which is not a supported pixel
            // layout: k = 79 gives 27 and 30, k = 87 gives 29 and 27.
            const int df = 20 + k / 10 + (k / 10 >= 8), sf = 20 + k % 10 + (k % 10 >= 8);
            const RECT r = Stretch(StretchDestRect{}, d, s, df, sf, c.dstRect, c.srcRect);
            EXPECT_EQ(r.left, c.covered.left);
            EXPECT_EQ(r.right, c.covered.right);
            EXPECT_EQ(r.bottom, c.covered.bottom);
        }
    }
    // Working out the rectangle touches no pixels, so null buffers are accepted here, while the
    // stretch itself refuses a null destination further down. An unsupported format, 28, gives an
    // empty rectangle.
    EXPECT_EQ(Stretch(StretchDestRect{}, nullptr, nullptr, 21, 21, RECT{0, 0, 4, 4}, RECT{0, 0, 4, 4}).right, 4);
    EXPECT_EQ(Stretch(StretchDestRect{}, d, s, 21, 28, RECT{0, 0, 4, 4}, RECT{0, 0, 4, 4}).right, 0);

    // 2x2 onto 4x4: each source pixel covers a 2x2 block.
    src[0] = 0xFF000001, src[1] = 0xFF000002, src[4] = 0xFF000003, src[5] = 0xFF000004;
    // Rows are 4 pixels long, so the 2x2 source block sits at indices 0, 1, 4 and 5. The call must
    // report success as well as write the pixels.
    EXPECT_TRUE(Stretch(StretchClip{}, d, s, 21, 21, RECT{0, 0, 4, 4}, RECT{0, 0, 2, 2}).left);
    // Holds only the low byte of each pixel; the comparison adds the opaque alpha.
    const uint32_t want[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], 0xFF000000u | want[i]) << i;
    // A stretch the clip removes writes nothing and succeeds; bad formats and buffers fail.
    std::fill(std::begin(dst), std::end(dst), 7u);
    // Both rectangles are ones that StretchDestRect answered with an empty result above: one right
    // of the clip, one under 2 pixels wide. Filling dst with 7 first makes a stray write visible,
    // since all 16 values must survive.
    EXPECT_TRUE(Stretch(StretchClip{}, d, s, 21, 21, RECT{5, 0, 9, 4}, RECT{0, 0, 2, 2}).left);
    EXPECT_TRUE(Stretch(StretchClip{}, d, s, 21, 21, RECT{0, 0, 1, 4}, RECT{0, 0, 2, 2}).left);
    EXPECT_EQ(std::count(std::begin(dst), std::end(dst), 7u), 16);
    EXPECT_FALSE(Stretch(StretchClip{}, d, s, 28, 21, RECT{0, 0, 4, 4}, RECT{0, 0, 2, 2}).left);
    EXPECT_FALSE(Stretch(StretchClip{}, nullptr, s, 21, 21, RECT{0, 0, 4, 4}, RECT{0, 0, 2, 2}).left);
    // A clipped stretch samples as the unclipped one: the right half of a 2x2 -> 4x4.
    std::fill(std::begin(dst), std::end(dst), 0u);
    // Called directly because the helper cannot narrow the clip, here columns 2 and 3. Sampling is
    // still worked out from the full rectangle: column 2 comes from source column 1, value 2. Were
    // it to restart at the clip's edge, dst[2] would hold 1.
    DispatchBlit(StretchClip{}, d, s, 21, 21, nullptr, nullptr, false, 0, 4, 4, 4, 4, 16, 16, 0, 0, RECT{0, 0, 4, 4},
                 RECT{0, 0, 2, 2}, RECT{2, 0, 4, 4}, 255, 0);
    EXPECT_EQ(dst[0], 0u);
    EXPECT_EQ(dst[2], 0xFF000002u);
    EXPECT_EQ(dst[15], 0xFF000004u);
}

// A stretch of equal sizes is the convert blit, for every pair and mode.
TEST_F(FillKernelsTest, UnscaledStretchEqualsTheConvertEveryPair) {
    std::mt19937 rng(51);
    ForEachPixelPair([&]<class D, class S>() {
        for (const ModeCase& m : kModes) {
            TestImage dst(kDstW, kDstH, D::kBytes, m.dstPlane, rng), src(kSrcW, kSrcH, S::kBytes, m.srcPlane, rng);
            // Copied before the stretch so that both blits start from the same random pixels, and
            // whatever they leave alone compares equal too.
            TestImage converted = dst;
            BlitArgs a = MakeArgs(dst, src, 0, 0, RECT{1, 0, 6, 4}, RECT{0, 1, kDstW, kDstH});
            // 5 x 4 pixels, just like the source rectangle, so the scale is 1. It begins at row -1
            // while the clip begins at row 1, so the first two source rows are cut and both blits
            // have to skip the same ones.
            a.dstRect = RECT{2, -1, 7, 3};
            ASSERT_TRUE(DispatchBlitArgs(StretchClip{}, D::kFormat, S::kFormat, a));
            // The same arguments are used again for the convert blit, with only the target buffers
            // swapped. That blit is placed by its point, not by a destination rectangle, so x and
            // y are set to the corner of dstRect.
            a.dstBits = converted.bits.data(), a.dstAlphaBits = converted.Plane();
            a.x = 2, a.y = -1;
            ASSERT_TRUE(DispatchBlitArgs(ConvertBlit{}, D::kFormat, S::kFormat, a));
            ASSERT_EQ(dst.bits, converted.bits) << PairName<D, S>() << " " << m.name;
            ASSERT_EQ(dst.plane, converted.plane) << PairName<D, S>() << " " << m.name;
        }
    });
}

}  // namespace
