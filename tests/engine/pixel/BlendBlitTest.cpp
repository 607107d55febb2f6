// The opacity-blend kernels over all 100 format pairs, every mode and
// opacities outside the byte range, against the pixel operations (and the
// packed pairs against their scalar kernels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/pixel/BlendBlit.h"
#include "engine/pixel/BlitContext.h"
#include "engine/pixel/PixelAccess.h"
#include "support/PixelPairs.h"

using namespace TovoGameSDK4th::Base::Graphics;
using gloam_test::ForEachPixelPair;
using gloam_test::MakeArgs;
using gloam_test::PairName;
using gloam_test::TestImage;
using namespace gloam_test::convert_case;

namespace {

using BlendBlitTest = gloam_test::BlendTablesTest;

// The expected blend: the per-pixel operation of the mode on each covered pixel.
template <class D, class S>
void ExpectBlend(TestImage& before, TestImage& src, const BlitArgs& a, uint8_t op) {
    POINT p{a.x, a.y};
    RECT r = a.srcRect;
    if (!ClipBlitRect(&p, &r, a.clipRect, a.dstW, a.dstH, a.srcW, a.srcH)) return;
    for (int i = 0; i < r.bottom - r.top; ++i) {
        for (int j = 0; j < r.right - r.left; ++j) {
            const int sx = r.left + j, sy = r.top + i;
            D& d = PixelAt<D>(before.Px(p.x + j, p.y + i, D::kBytes));
            const S& s = PixelAt<S>(src.Px(sx, sy, S::kBytes));
            uint8_t* dp = before.plane.empty() ? nullptr : before.A(p.x + j, p.y + i);
            const uint8_t* sp = src.plane.empty() ? nullptr : src.A(sx, sy);
            if (dp && sp)
                d.BlendBothAlpha(s, dp, *sp, op);
            else if (dp)
                d.BlendDstAlpha(s, dp, op);
            else if (sp)
                d.Blend(s, MulAlpha(*sp, op));
            else if (a.useKey)
                d.BlendKeyed(s, &a.key, op);
            else
                d.Blend(s, op);
        }
    }
}

TEST_F(BlendBlitTest, BlendEveryPairAndModeMatchesThePixelOperations) {
    std::mt19937 rng(12);
    const int opacities[] = {-5, 0, 77, 128, 255, 300};
    ForEachPixelPair([&]<class D, class S>() {
        for (const ModeCase& m : kModes) {
            for (int opacity : opacities) {
                TestImage dst(kDstW, kDstH, D::kBytes, m.dstPlane, rng), src(kSrcW, kSrcH, S::kBytes, m.srcPlane, rng);
                // Some source pixels equal to the key and to the destination.
                std::memcpy(src.Px(2, 1, S::kBytes), src.Px(1, 1, S::kBytes), S::kBytes);
                TestImage expected = dst;
                BlitArgs a = MakeArgs(dst, src, kX, kY, kSrcRect, kClip, opacity);
                a.useKey = m.useKey;
                CPixelA8R8G8B8 key;
                key.ConvertFrom(PixelAt<S>(src.Px(1, 1, S::kBytes)));
                a.key = key.Raw();
                ASSERT_TRUE(DispatchBlitArgs(BlendBlit{}, D::kFormat, S::kFormat, a));
                const uint8_t op = static_cast<uint8_t>(std::clamp(opacity, 0, 255));
                if (gloam_test::kPackedPair<D, S> && !m.dstPlane && (m.srcPlane || !m.useKey)) {
                    BlitArgs clipped = MakeArgs(expected, src, kX, kY, kSrcRect, kClip, op);
                    POINT p{kX, kY};
                    ASSERT_TRUE(ClipBlitRect(&p, &clipped.srcRect, kClip, kDstW, kDstH, kSrcW, kSrcH));
                    clipped.x = p.x, clipped.y = p.y;
                    if (m.srcPlane)
                        BlendBlitSrcAlphaKernel<D>(clipped, SimdLevel::Reference);
                    else
                        BlendBlitConstantKernel<D>(clipped, SimdLevel::Reference);
                } else {
                    ExpectBlend<D, S>(expected, src, a, op);
                }
                ASSERT_EQ(expected.bits, dst.bits) << PairName<D, S>() << " " << m.name << " " << opacity;
                ASSERT_EQ(expected.plane, dst.plane) << PairName<D, S>() << " " << m.name << " " << opacity;
            }
        }
    });
}

// Full opacity between 32-bit pixels with alpha, where the outcome is often
// a plain keep or copy: transparent, opaque and half-covering sources over
// transparent, opaque and half-covering destinations, and over their own
// value, then a row of opaque sources, each as the pixel operation gives it.
TEST_F(BlendBlitTest, FullOpacityBetween32BitPixelsWithAlphaAtTheEnds) {
    const uint32_t sources[] = {0x00336699, 0xFF336699, 0x80336699, 0x01FFFFFF, 0xFE000000};
    const uint32_t destinations[] = {0x00C08040, 0xFFC08040, 0x40C08040, 0x00000000, 0xFFFFFFFF};
    const int n = static_cast<int>(std::size(sources) * (std::size(destinations) + 1));
    std::mt19937 rng(3);
    TestImage dst(n, 2, 4, false, rng), src(n, 2, 4, false, rng);
    int i = 0;
    for (uint32_t s : sources) {
        // Each source over every destination, then over itself.
        for (uint32_t d : destinations) {
            PixelAt<CPixelA8R8G8B8>(src.Px(i, 0, 4)).SetRaw(s);
            PixelAt<CPixelA8R8G8B8>(dst.Px(i++, 0, 4)).SetRaw(d);
        }
        PixelAt<CPixelA8R8G8B8>(src.Px(i, 0, 4)).SetRaw(s);
        PixelAt<CPixelA8R8G8B8>(dst.Px(i++, 0, 4)).SetRaw(s);
    }
    for (int x = 0; x < n; ++x) src.Px(x, 1, 4)[3] = 0xFF;
    TestImage expected = dst;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < n; ++x) {
            PixelAt<CPixelA8R8G8B8>(expected.Px(x, y, 4)).Blend(PixelAt<CPixelA8R8G8B8>(src.Px(x, y, 4)), 255);
        }
    }
    BlitArgs a = MakeArgs(dst, src, 0, 0, RECT{0, 0, n, 2}, RECT{0, 0, n, 2}, 255);
    ASSERT_TRUE(DispatchBlitArgs(BlendBlit{}, CPixelA8R8G8B8::kFormat, CPixelA8R8G8B8::kFormat, a));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < n; ++x) {
            EXPECT_EQ(PixelAt<CPixelA8R8G8B8>(dst.Px(x, y, 4)).Raw(), PixelAt<CPixelA8R8G8B8>(expected.Px(x, y, 4)).Raw())
                << "pixel " << x << ", " << y;
        }
    }
}

}  // namespace
