// The image operations (image to surface, keyed, to a bitmap, mask to alpha)
// over all 100 format pairs, and the key's precision.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/pixel/ImageConvert.h"
#include "engine/pixel/PixelAccess.h"
#include "support/PixelPairs.h"

using namespace TovoGameSDK4th::Base::Graphics;
using gloam_test::ForEachPixelPair;
using gloam_test::MakeArgs;
using gloam_test::PairName;
using gloam_test::TestImage;

namespace {

using ImageConvertTest = gloam_test::BlendTablesTest;

// Every pair of every image operation against the rules: rows flipped, colour
// converted, alpha from the plane (or 255), key pixels transparent, the mask's
// blue as alpha.
TEST_F(ImageConvertTest, ImageOperationsEveryPair) {
    std::mt19937 rng(13);
    ForEachPixelPair([&]<class D, class S>() {
        // Each format pair runs once without and once with an alpha plane, since operations 0 and
        // 1 take a pixel's alpha from the plane when there is one and use 255 when there is not.
        for (bool withPlane : {false, true}) {
            // The fixed seed makes the random pixels repeat from run to run. The destination gets
            // random content too, so a field that an operation has to leave alone shows up if it
            // is written.
            TestImage image(13, 3, S::kBytes, withPlane, rng), base(13, 3, D::kBytes, false, rng);
            std::memcpy(image.Px(4, 2, S::kBytes), image.Px(1, 0, S::kBytes), S::kBytes);  // a second key pixel
            CPixelA8R8G8B8 keyColour;
            // The key comes from the image's own pixel (1, 0), so at least that pixel and its copy
            // at (4, 2) must match. Forcing the top byte to 255 drops whatever alpha the source
            // format gave.
            keyColour.ConvertFrom(PixelAt<S>(image.Px(1, 0, S::kBytes)));
            const uint32_t key = keyColour.Raw() | 0xFF000000u;
            const int ops = 4;
            for (int op = 0; op < ops; ++op) {
                // Each operation starts from a fresh copy, because base is read again below to
                // work out the expected pixel.
                TestImage out = base;
                BlitArgs a = MakeArgs(out, image, 0, 0, RECT{0, 0, 13, 3}, RECT{0, 0, 13, 3});
                a.useKey = op == 1;
                a.key = key;
                bool ok = false;
                if (op == 0) ok = DispatchBlitArgs(ImageToSurface{}, D::kFormat, S::kFormat, a);
                if (op == 1) ok = DispatchBlitArgs(ImageToSurfaceKeyed{}, D::kFormat, S::kFormat, a);
                if (op == 2) ok = DispatchBlitArgs(ImageToDIB{}, D::kFormat, S::kFormat, a);
                if (op == 3) ok = DispatchBlitArgs(MaskToAlpha{}, D::kFormat, S::kFormat, a);
                ASSERT_TRUE(ok) << PairName<D, S>();
                for (int y = 0; y < 3; ++y) {
                    for (int x = 0; x < 13; ++x) {
                        // Surface row y shows image row 2 - y: row 0 reads image row 2, and row 1
                        // reads itself.
                        const S& s = PixelAt<S>(image.Px(x, 2 - y, S::kBytes));
                        // Starting from the old destination pixel lets the mask case replace the
                        // alpha and still expect the old colour.
                        D want = PixelAt<D>(base.Px(x, y, D::kBytes));
                        if (op == 3) {
                            want.StoreAlpha(s.GetB());
                        } else {
                            want.ConvertFrom(s);
                            // The plane is indexed with y, not with the 2 - y used for the colour.
                            const uint8_t alpha = withPlane ? *image.A(x, y) : 255;
                            // A key pixel has the key pixel's colour once both are in D.
                            D keyInD, pixelInD;
                            keyInD.ConvertFrom(PixelAt<S>(image.Px(1, 0, S::kBytes)));
                            pixelInD.ConvertFrom(s);
                            // The mask leaves only colour bits in the comparison. A random pixel
                            // that differs from the key in the source but falls on the same colour
                            // in D counts as a key pixel too.
                            const bool isKey = (keyInD.Raw() & D::kColourMask) == (pixelInD.Raw() & D::kColourMask);
                            // Operation 2 keeps the alpha that ConvertFrom produced and takes
                            // nothing from the plane or the key.
                            if (op != 2) want.StoreAlpha(op == 1 && isKey ? 0 : alpha);
                        }
                        ASSERT_EQ(PixelAt<D>(out.Px(x, y, D::kBytes)).Raw(), want.Raw())
                            << PairName<D, S>() << " op " << op << " at " << x << "," << y;
                    }
                }
            }
        }
    });
}

// The key matches image pixels at the coarser precision of image and surface.
TEST_F(ImageConvertTest, KeyedImageMatchesAtTheDestinationPrecision) {
    const uint8_t green[3] = {0, 255, 0}, nearGreen[3] = {0, 254, 0};
    uint16_t out = 0;
    // Runs a keyed 1 x 1 copy into a cleared 16-bit pixel. The callers shift the colour bits away,
    // so 0 means the pixel was keyed out.
    auto keyed = [&](const uint8_t* px, int dstFormat, uint32_t key) {
        out = 0;
        DispatchBlit(ImageToSurfaceKeyed{}, reinterpret_cast<uint8_t*>(&out), px, dstFormat, PixelFormat::R8G8B8,
                     nullptr, nullptr, true, key, 1, 1, 1, 1, 2, 3, 0, 0, 0, 0, RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, 255,
                     0);
        return out;
    };
    EXPECT_EQ(keyed(green, PixelFormat::A1R5G5B5, 0xFF00F800) >> 15, 0);  // key reduced to the surface
    EXPECT_EQ(keyed(green, PixelFormat::A4R4G4B4, 0xFF00F000) >> 12, 0);
    EXPECT_EQ(keyed(green, PixelFormat::A8R3G3B2, 0xFF00E000) >> 8, 0);
    EXPECT_EQ(keyed(nearGreen, PixelFormat::A4R4G4B4, 0xFF00F000) >> 12, 0);  // same 4-bit colour
    // 0xD0 is 13 in four bits while green 255 is 15, so the key misses and the pixel gets full
    // alpha.
    EXPECT_EQ(keyed(green, PixelFormat::A4R4G4B4, 0xFF00D000) >> 12, 0xF);
    uint32_t wide = 0;
    const uint16_t green565 = 0x07E0;
    DispatchBlit(ImageToSurfaceKeyed{}, reinterpret_cast<uint8_t*>(&wide), reinterpret_cast<const uint8_t*>(&green565),
                 PixelFormat::A8R8G8B8, PixelFormat::R5G6B5, nullptr, nullptr, true, 0xFF00FF00, 1, 1, 1, 1, 4, 2, 0, 0,
                 0, 0, RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, 255, 0);
    // Green 63 in six bits widens to 252 (0xFC). The key's 255 also reduces to 63, so it matches:
    // the colour is still written, but with alpha 0.
    EXPECT_EQ(wide, 0x0000FC00u);
    DispatchBlit(ImageToSurfaceKeyed{}, reinterpret_cast<uint8_t*>(&wide), nearGreen, PixelFormat::A8R8G8B8,
                 PixelFormat::R8G8B8, nullptr, nullptr, true, 0xFF00FF00, 1, 1, 1, 1, 4, 3, 0, 0, 0, 0,
                 RECT{0, 0, 1, 1}, RECT{0, 0, 1, 1}, 255, 0);
    // Both formats hold eight bits of green, so 254 and 255 stay different and the pixel comes out
    // opaque.
    EXPECT_EQ(wide, 0xFF00FE00u);
}

}  // namespace
