// The rule fade's alpha kernel over all 100 layout pairs.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/kernels/transition/TransitionSupport.h"

using namespace TovoGameSDK4th::Base::Graphics;
using gloam_test::ForEachPixelPair;
using gloam_test::MakeArgs;
using gloam_test::PairName;
using gloam_test::TestImage;
using namespace gloam_test::transition_case;

namespace {

using RuleFadeAlphaTest = gloam_test::BlendTablesTest;

struct Params {
    int opacity, param;
};

// The rule fade writes only the alpha bits of destinations that have alpha,
// whatever the source layout; the rule is read at (2X, 2Y) from the request.
TEST_F(RuleFadeAlphaTest, EveryPair) {
    std::mt19937 rng(77);
    TestImage rule(2 * kDstW, 2 * kDstH, 1, false, rng);
    const BitmapFadeRule r{rule.bits.data(), rule.w, rule.h, rule.pitch, 100};
    for (const Params p : {Params{255, 600}, Params{200, 300}}) {
        const int front = (256 + 100) * p.param / 1024;
        ForEachPixelPair([&]<class D, class S>() {
            TestImage dst(kDstW, kDstH, D::kBytes, false, rng), src(kSrcW, kSrcH, S::kBytes, false, rng);
            TestImage expected = dst;
            BlitArgs a = MakeArgs(dst, src, kX, kY, kSrcRect, kClip, p.opacity);
            a.param2 = p.param;
            a.srcBits = nullptr;
            ASSERT_TRUE(BitmapFadeAlphaDispatch(r, D::kFormat, S::kFormat, a)) << PairName<D, S>();
            for (int y = kY0; y < kY0 + kH && D::kHasAlpha; ++y) {
                for (int x = kX0; x < kX0 + kW; ++x) {
                    const int level = *rule.Px(2 * (x - kX), 2 * (y - kY), 1);
                    const int alpha = std::clamp(510 - p.opacity - 256 * (front - level) / 101, 0, 255);
                    PixelAt<D>(expected.Px(x, y, D::kBytes)).StoreAlpha(static_cast<uint8_t>(alpha));
                }
            }
            ASSERT_EQ(expected.bits, dst.bits) << PairName<D, S>();
        });
    }
}

}  // namespace
