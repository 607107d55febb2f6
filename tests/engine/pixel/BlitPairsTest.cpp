// The convert kernels over all 100 format pairs and every mode, the packed
// kernels against their scalar reference, the row converters and the
// one-pixel accessors (the opacity blend over every pair is in
// BlendBlitTest.cpp, the image operations in ImageConvertTest.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "engine/pixel/BlendBlit.h"
#include "engine/pixel/BlitContext.h"
#include "engine/pixel/ImageConvert.h"
#include "engine/pixel/PixelAccess.h"
#include "engine/pixel/PixelRows.h"
#include "support/PixelPairs.h"

using namespace TovoGameSDK4th::Base::Graphics;
using gloam_test::ForEachPixelPair;
using gloam_test::MakeArgs;
using gloam_test::PairName;
using gloam_test::TestImage;
using namespace gloam_test::convert_case;

namespace {

using BlitPairsTest = gloam_test::BlendTablesTest;

TEST_F(BlitPairsTest, ConvertEveryPairAndMode) {
    std::mt19937 rng(11);
    ForEachPixelPair([&]<class D, class S>() {
        for (const ModeCase& m : kModes) {
            TestImage dst(kDstW, kDstH, D::kBytes, m.dstPlane, rng), src(kSrcW, kSrcH, S::kBytes, m.srcPlane, rng);
            TestImage expected = dst;
            BlitArgs a = MakeArgs(dst, src, kX, kY, kSrcRect, kClip);
            a.useKey = m.useKey;
            a.key = 0xFF000000u | (rng() & 0xFFFFFF);
            ASSERT_TRUE(DispatchBlitArgs(ConvertBlit{}, D::kFormat, S::kFormat, a));
            ExpectConvert<D, S>(expected, src, dst, m, false);
        }
    });
}

TEST_F(BlitPairsTest, DispatcherRejectsUnknownFormatsAndNullBuffers) {
    std::mt19937 rng(1);
    TestImage dst(4, 4, 4, false, rng), src(4, 4, 4, false, rng);
    const TestImage before = dst;
    BlitArgs a = MakeArgs(dst, src, 0, 0, RECT{0, 0, 4, 4}, RECT{0, 0, 4, 4});
    EXPECT_FALSE(DispatchBlitArgs(ConvertBlit{}, PixelFormat::A8, PixelFormat::A8R8G8B8, a));
    EXPECT_FALSE(DispatchBlitArgs(BlendBlit{}, PixelFormat::A8R8G8B8, 28, a));
    EXPECT_FALSE(DispatchBlitArgs(BlendBlit{}, 31, PixelFormat::A8R8G8B8, a));
    EXPECT_EQ(DispatchBlitArgs(BlitDestRect{}, 28, 21, a).right, 0);
    a.x = 4;  // wholly right of the destination: a success that writes nothing
    EXPECT_TRUE(DispatchBlitArgs(BlendBlit{}, PixelFormat::A8R8G8B8, PixelFormat::A8R8G8B8, a));
    EXPECT_TRUE(DispatchBlitArgs(ConvertBlit{}, PixelFormat::A8R8G8B8, PixelFormat::R5G6B5, a));
    EXPECT_EQ(dst.bits, before.bits);
    a.x = 0;
    a.srcBits = nullptr;
    EXPECT_FALSE(DispatchBlitArgs(ConvertBlit{}, PixelFormat::A8R8G8B8, PixelFormat::R5G6B5, a));
    EXPECT_FALSE(DispatchBlitArgs(BlendBlit{}, PixelFormat::A8R8G8B8, PixelFormat::R5G6B5, a));
    const RECT touched = DispatchBlit(BlitDestRect{}, dst.bits.data(), src.bits.data(), 21, 21, nullptr, nullptr,
                                      false, 0, 4, 4, 4, 4, 16, 16, 0, 0, -1, 2, RECT{0, 0, 4, 4},
                                      RECT{0, 0, 4, 4}, 255, 0);
    EXPECT_EQ(touched.left, 0);
    EXPECT_EQ(touched.top, 2);
    EXPECT_EQ(touched.right, 3);
    EXPECT_EQ(touched.bottom, 4);
}

// ---- Packed kernels ----

std::vector<SimdLevel> PackedLevels() {
    std::vector<SimdLevel> levels{SimdLevel::SSE2};
    if (os::ProcessorSimdLevel() >= SimdLevel::AVX2) levels.push_back(SimdLevel::AVX2);
    if (os::ProcessorSimdLevel() >= SimdLevel::AVX512) levels.push_back(SimdLevel::AVX512);
    return levels;
}

// Runs kernel on odd widths, unaligned rows and unequal pitches, once at
// level and once as the reference, and compares the destinations.
template <class P, class Kernel>
void ComparePackedWithReference(Kernel kernel, bool withPlane, const char* name) {
    std::mt19937 rng(21);
    for (SimdLevel level : PackedLevels()) {
        for (int w : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 37, 47, 64}) {
            for (int op : {0, 1, 127, 128, 200, 254, 255}) {
                const int h = 3, srcPitch = w * P::kBytes + 5, dstPitch = w * P::kBytes + 1;
                std::vector<uint8_t> dst(1 + dstPitch * h), src(3 + srcPitch * h), plane(w * h + 2);
                for (auto& b : dst) b = uint8_t(rng());
                for (auto& b : src) b = uint8_t(rng());
                for (size_t i = 0; i < plane.size(); ++i) plane[i] = (i / 8) % 3 == 0 ? 0 : uint8_t(rng());
                // Sources equal to the destination, opaque and transparent ones.
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        uint8_t* sp = src.data() + 3 + y * srcPitch + x * P::kBytes;
                        const uint8_t* dp = dst.data() + 1 + y * dstPitch + x * P::kBytes;
                        const int pick = int(rng() % 4);
                        if (pick == 0) std::memcpy(sp, dp, P::kBytes);
                        if (P::kBytes == 4 && pick < 2) sp[3] = 0xFF;
                        if (P::kBytes == 4 && pick == 2) sp[3] = 0;
                    }
                }
                std::vector<uint8_t> ref = dst;
                BlitArgs a;
                a.dstBits = dst.data() + 1;  // rows start off alignment
                a.srcBits = src.data() + 3;
                a.srcAlphaBits = withPlane ? plane.data() + 1 : nullptr;
                a.dstPitch = dstPitch, a.srcPitch = srcPitch, a.srcAlphaPitch = w;
                a.srcRect = RECT{0, 0, w, h};
                a.param1 = op;
                kernel(a, level);
                a.dstBits = ref.data() + 1;
                kernel(a, SimdLevel::Reference);
                ASSERT_EQ(dst, ref) << name << " width " << w << " opacity " << op << " level " << int(level);
            }
        }
    }
}

TEST_F(BlitPairsTest, PackedKernelsEqualTheirReference) {
    gloam_test::ForEachPixelClass([&]<class P>() {
        if constexpr (gloam_test::kPackedPair<P, P>) {
            ComparePackedWithReference<P>(BlendBlitConstantKernel<P>, false, "constant");
            ComparePackedWithReference<P>(BlendBlitSrcAlphaKernel<P>, true, "srcAlpha");
        }
    });
    // The packed general path of A8R8G8B8 onto X8R8G8B8 equals the pixel operations.
    auto general = [](const BlitArgs& a, SimdLevel level) {
        if (level == SimdLevel::Reference) BlendBlitGeneral<CPixelX8R8G8B8, CPixelA8R8G8B8>(a, uint8_t(a.param1));
        else BlendBlitArgbOntoXrgb(a, level);
    };
    ComparePackedWithReference<CPixelA8R8G8B8>(general, false, "argb constant");
    ComparePackedWithReference<CPixelA8R8G8B8>(general, true, "argb plane");
}

// Every opacity against every source alpha and plane byte: the packed
// A8R8G8B8 onto X8R8G8B8 blend takes its weights from a multiply that is exact
// only with its special cases (weights 0 and 255), so the whole weight range is
// compared with the pixel operations, one row per opacity.
TEST_F(BlitPairsTest, PackedArgbBlendEqualsThePixelOperationsForEveryWeight) {
    constexpr int kW = 256 + 7, kH = 256, kPitch = kW * 4;
    std::mt19937 rng(5);
    std::vector<uint8_t> dst(kPitch * kH), src(kPitch * kH), plane(kW * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            uint8_t* dp = dst.data() + y * kPitch + 4 * x;
            uint8_t* sp = src.data() + y * kPitch + 4 * x;
            for (int k = 0; k < 4; ++k) dp[k] = uint8_t(rng()), sp[k] = uint8_t(rng());
            if (x % 5 == 0) std::memcpy(sp, dp, 3);  // equal colours, some of them opaque
            sp[3] = uint8_t(x % 256);
            plane[y * kW + x] = uint8_t((x * 7 + y) % 256);
        }
    }
    // Opaque sources of colours 0 and 255 meet destinations of 255 and 0.
    for (int x = 0; x < kW; x += 9) {
        for (int y = 0; y < kH; ++y) {
            std::memcpy(src.data() + y * kPitch + 4 * x, "\0\0\0\xFF", 4);
            std::memset(dst.data() + y * kPitch + 4 * x, 0xFF, 3);
        }
    }
    for (const bool withPlane : {false, true}) {
        // Row y blended with opacity y.
        auto rowArgs = [&](std::vector<uint8_t>& out, int y) {
            BlitArgs a;
            a.dstBits = out.data() + y * kPitch, a.srcBits = src.data() + y * kPitch;
            a.srcAlphaBits = withPlane ? plane.data() + y * kW : nullptr;
            a.dstPitch = a.srcPitch = kPitch, a.srcAlphaPitch = kW;
            a.srcRect = RECT{0, 0, kW, 1};
            a.param1 = y;
            return a;
        };
        std::vector<uint8_t> expected = dst;
        for (int y = 0; y < kH; ++y) BlendBlitGeneral<CPixelX8R8G8B8, CPixelA8R8G8B8>(rowArgs(expected, y), uint8_t(y));
        for (SimdLevel level : PackedLevels()) {
            std::vector<uint8_t> out = dst;
            for (int y = 0; y < kH; ++y) BlendBlitArgbOntoXrgb(rowArgs(out, y), level);
            ASSERT_EQ(out, expected) << "plane " << withPlane << " level " << int(level);
        }
    }
}

// Every destination byte against every source byte at the edge weights: the
// packed blend rewrites T(255 - a, d) + T(a, s) as d - a + T(a, s) + T(a, 255 - d)
// with byte sums that wrap, so the whole byte range of both sides is compared
// with the pixel operations. Pixel (x, y) has destination colour (x, y, 255 - x)
// and source colour (y, x, x ^ y), so blue and green meet every pair.
TEST_F(BlitPairsTest, PackedArgbBlendEqualsThePixelOperationsForEveryColourPair) {
    constexpr int kW = 256 + 3, kH = 256, kPitch = kW * 4;
    std::vector<uint8_t> dst(kPitch * kH), src(kPitch * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint8_t d[4] = {uint8_t(x), uint8_t(y), uint8_t(255 - x), uint8_t(x * 31 + y)};
            const uint8_t s[4] = {uint8_t(y), uint8_t(x), uint8_t(x ^ y), 0};
            std::memcpy(dst.data() + y * kPitch + 4 * x, d, 4);
            std::memcpy(src.data() + y * kPitch + 4 * x, s, 4);
        }
    }
    // (opacity, source alpha): weights 1, 128, 254 and 255, and opacity 254 on a
    // translucent source.
    constexpr std::pair<int, int> kWeights[] = {{255, 1}, {255, 128}, {255, 254}, {255, 255}, {254, 255}, {254, 77}};
    for (const auto& [opacity, alpha] : kWeights) {
        for (int i = 0; i < kW * kH; ++i) src[4 * i + 3] = uint8_t(alpha);
        BlitArgs a;
        a.srcBits = src.data();
        a.dstPitch = a.srcPitch = kPitch;
        a.srcRect = RECT{0, 0, kW, kH};
        a.param1 = opacity;
        std::vector<uint8_t> expected = dst;
        a.dstBits = expected.data();
        BlendBlitGeneral<CPixelX8R8G8B8, CPixelA8R8G8B8>(a, uint8_t(opacity));
        for (SimdLevel level : PackedLevels()) {
            std::vector<uint8_t> out = dst;
            a.dstBits = out.data();
            BlendBlitArgbOntoXrgb(a, level);
            ASSERT_EQ(out, expected) << "opacity " << opacity << " alpha " << alpha << " level " << int(level);
        }
    }
}

TEST_F(BlitPairsTest, PackedKernelWorkedValues) {
    for (SimdLevel level : {SimdLevel::Reference, SimdLevel::SSE2}) {
        // R8G8B8, 3 pixels: one 8-byte block and a 1-byte tail blended with op itself.
        std::vector<uint8_t> dst(9, 0), src(9, 200);
        BlitArgs a;
        a.dstBits = dst.data(), a.srcBits = src.data(), a.dstPitch = 9, a.srcPitch = 9;
        a.srcRect = RECT{0, 0, 3, 1};
        a.param1 = 255;
        BlendBlitConstantKernel<CPixelR8G8B8>(a, level);
        EXPECT_EQ(dst, (std::vector<uint8_t>{200, 200, 200, 200, 200, 200, 200, 200, 199}));
        a.param1 = 0;
        std::fill(dst.begin(), dst.end(), 7);
        BlendBlitConstantKernel<CPixelR8G8B8>(a, level);
        EXPECT_EQ(dst, std::vector<uint8_t>(9, 7));

        // R5G6B5: op 128 gives red 15 from 31 over 0; op 255 copies.
        std::vector<uint16_t> d16(4, 0), s16(4, 0xF800);
        a.dstBits = reinterpret_cast<uint8_t*>(d16.data()), a.srcBits = reinterpret_cast<uint8_t*>(s16.data());
        a.dstPitch = a.srcPitch = 8, a.srcRect = RECT{0, 0, 4, 1}, a.param1 = 128;
        BlendBlitConstantKernel<CPixelR5G6B5>(a, level);
        EXPECT_EQ(d16[0], 15 << 11);
        a.param1 = 255;
        BlendBlitConstantKernel<CPixelR5G6B5>(a, level);
        EXPECT_EQ(d16[3], 0xF800);
        // X1R5G5B5 blocks clear bit 15.
        std::fill(d16.begin(), d16.end(), 0x8000);
        std::fill(s16.begin(), s16.end(), 0x8000);
        a.param1 = 0;
        BlendBlitConstantKernel<CPixelX1R5G5B5>(a, level);
        EXPECT_EQ(d16, std::vector<uint16_t>(4, 0));

        // Source alpha 100 with op 128: strength 0, nothing changes; an all-zero
        // run of 8 alpha bytes is not written (bit 15 survives).
        std::vector<uint16_t> d8(8, 0x8000), s8(8, 0x7FFF);
        std::vector<uint8_t> alpha(8, 0);
        a.dstBits = reinterpret_cast<uint8_t*>(d8.data()), a.srcBits = reinterpret_cast<uint8_t*>(s8.data());
        a.srcAlphaBits = alpha.data(), a.dstPitch = a.srcPitch = 16, a.srcRect = RECT{0, 0, 8, 1};
        a.param1 = 255;
        BlendBlitSrcAlphaKernel<CPixelX1R5G5B5>(a, level);
        EXPECT_EQ(d8, std::vector<uint16_t>(8, 0x8000));
        std::fill(alpha.begin(), alpha.end(), 255);
        BlendBlitSrcAlphaKernel<CPixelX1R5G5B5>(a, level);
        EXPECT_EQ(d8, std::vector<uint16_t>(8, 0x7FFF));
        std::vector<uint8_t> d24(24, 0), s24(24, 200), a24(8, 255);
        a.dstBits = d24.data(), a.srcBits = s24.data(), a.srcAlphaBits = a24.data();
        a.dstPitch = a.srcPitch = 24;
        BlendBlitSrcAlphaKernel<CPixelR8G8B8>(a, level);
        EXPECT_EQ(d24, std::vector<uint8_t>(24, 199));
        std::fill(d24.begin(), d24.end(), 50);
        std::fill(a24.begin(), a24.end(), 100);
        a.param1 = 128;
        BlendBlitSrcAlphaKernel<CPixelR8G8B8>(a, level);
        EXPECT_EQ(d24, std::vector<uint8_t>(24, 50));
    }
}

// The packed 24/32-bit row conversions write exactly the reference bytes and
// nothing behind the row.
TEST_F(BlitPairsTest, PackedRowConversionsEqualTheReference) {
    std::mt19937 rng(9);
    for (int w = 0; w < 41; ++w) {
        std::vector<uint8_t> src(4 * w + 8), packed(4 * w + 8), ref;
        for (auto& b : src) b = uint8_t(rng());
        for (auto& b : packed) b = uint8_t(rng());
        ref = packed;
        ConvertRow32To24(packed.data() + 1, src.data() + 3, w);
        ConvertRow32To24Reference(ref.data() + 1, src.data() + 3, w);
        ASSERT_EQ(packed, ref) << w;
        ConvertRow24To32(packed.data() + 1, src.data() + 3, w, 0xFF);
        ConvertRow24To32Reference(ref.data() + 1, src.data() + 3, w, 0xFF);
        ASSERT_EQ(packed, ref) << w;
    }
}

// ---- Image converters ----

TEST_F(BlitPairsTest, ImageToSurfaceFlipsRowsAndTakesThePlane) {
    // A 2x2 24-bit image stored bottom row first; plane stored top row first.
    const uint8_t image[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    const uint8_t plane[4] = {0x10, 0x20, 0x30, 0x40};
    uint32_t out[4] = {};
    auto run = [&](auto op, const uint8_t* p, bool key, uint32_t keyValue, int dstFormat) {
        std::memset(out, 0xEE, sizeof out);
        return DispatchBlit(op, reinterpret_cast<uint8_t*>(out), &image[0][0], dstFormat, PixelFormat::R8G8B8,
                            nullptr, p, key, keyValue, 2, 2, 2, 2, 8, 6, 0, 2, 0, 0, RECT{0, 0, 2, 2},
                            RECT{0, 0, 2, 2}, 255, 0);
    };
    ASSERT_TRUE(run(ImageToSurface{}, nullptr, false, 0, PixelFormat::A8R8G8B8));
    EXPECT_EQ(out[0], 0xFF090807u);
    EXPECT_EQ(out[3], 0xFF060504u);
    ASSERT_TRUE(run(ImageToSurface{}, plane, false, 0, PixelFormat::A8R8G8B8));
    EXPECT_EQ(out[0] >> 24, 0x10u);
    EXPECT_EQ(out[1] >> 24, 0x20u);
    EXPECT_EQ(out[3] >> 24, 0x40u);
    ASSERT_TRUE(run(ImageToSurfaceKeyed{}, plane, true, 0xFF090807u, PixelFormat::A8R8G8B8));
    EXPECT_EQ(out[0], 0x00090807u);  // key pixel: alpha 0, colour kept
    EXPECT_EQ(out[1] >> 24, 0x20u);
    ASSERT_TRUE(run(ImageToDIB{}, plane, false, 0, PixelFormat::X8R8G8B8));
    EXPECT_EQ(out[0], 0x00090807u);
    ASSERT_TRUE(run(MaskToAlpha{}, nullptr, false, 0, PixelFormat::A8R8G8B8));
    EXPECT_EQ(out[0], 0x07EEEEEEu);  // blue 7 as alpha, colour untouched
    ASSERT_TRUE(run(MaskToAlpha{}, nullptr, false, 0, PixelFormat::R5G6B5));
    EXPECT_EQ(out[0], 0xEEEEEEEEu);
    EXPECT_FALSE(run(ImageToSurface{}, nullptr, false, 0, PixelFormat::A8));
    EXPECT_EQ(ImageFormatFromBitCount(24), PixelFormat::R8G8B8);
    EXPECT_EQ(ImageFormatFromBitCount(15), PixelFormat::X1R5G5B5);
    EXPECT_EQ(ImageFormatFromBitCount(8), 0);
}

// ---- One-pixel accessors ----

TEST_F(BlitPairsTest, PixelReadsAndWrites) {
    uint16_t pixels[4] = {0xFFFF, 0x07E0, 0, 0};
    PixelBuffer b{reinterpret_cast<uint8_t*>(pixels), PixelFormat::R5G6B5, 2, 2, 4, nullptr, 0};
    EXPECT_EQ(ReadPixel(b, 0, 0), 0xFFF8FCF8u);
    EXPECT_EQ(ReadPixel(b, 2, 0), 0u);
    EXPECT_EQ(ReadPixel(b, 0, -1), 0u);
    WritePixel(b, 1, 1, 0x12FF0000);
    EXPECT_EQ(pixels[3], 0xF800);
    WritePixel(b, 5, 5, 0);  // outside: nothing

    uint32_t argb[2] = {0x80102030, 0x80102030};
    uint8_t plane[2] = {128, 10};
    PixelBuffer withPlane{reinterpret_cast<uint8_t*>(argb), PixelFormat::A8R8G8B8, 2, 1, 8, plane, 2};
    EXPECT_EQ(ReadPixel(withPlane, 0, 0), 0x40102030u);
    WritePixel(withPlane, 1, 0, 0x00405060);
    EXPECT_EQ(argb[1], 0xFF405060u);
    EXPECT_EQ(plane[1], 255);
    WritePixelAlpha(withPlane, 0, 0, 7);
    EXPECT_EQ(plane[0], 7);
    EXPECT_EQ(argb[0], 0x80102030u);
    withPlane.alphaBits = nullptr;
    WritePixelAlpha(withPlane, 0, 0, 0x33);
    EXPECT_EQ(argb[0], 0x33102030u);
    uint16_t a4 = 0x0ABC;
    WritePixelAlpha(PixelBuffer{reinterpret_cast<uint8_t*>(&a4), PixelFormat::A4R4G4B4, 1, 1, 2, nullptr, 0}, 0, 0,
                    0xF0);
    EXPECT_EQ(a4, 0xFABC);
}

}  // namespace
