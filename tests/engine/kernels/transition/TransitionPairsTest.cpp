// Every transition kernel over all 100 layout pairs and the five blend modes,
// against a scalar reference of the pixels it owes: which source pixel goes
// into which destination pixel, then the pixel blend of the mode (the rule
// fade's alpha in RuleFadeAlphaTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/engine/kernels/transition/TransitionSupport.h"

using namespace TovoGameSDK4th::Base::Graphics;
using gloam_test::ForEachPixelPair;
using gloam_test::MakeArgs;
using gloam_test::PairName;
using gloam_test::ReferenceBlend;
using gloam_test::Replay;
using gloam_test::ScriptedDraws;
using gloam_test::TestImage;
using gloam_test::convert_case::kModes;
using gloam_test::convert_case::ModeCase;
using namespace gloam_test::transition_case;

namespace {

using BlendFn = std::function<void(int dx, int dy, int sx, int sy)>;
// The reference of one family: the blends it owes, in order, from the draws.
using Model = std::function<void(Replay&, const BlendFn&)>;

struct Params {
    int opacity, param;
};

// A kernel family's dispatcher: the layout pairs are walked once for all
// families, not once for each (which would take minutes to compile).
using Dispatch = std::function<bool(int dstFormat, int srcFormat, const BlitArgs&)>;

template <class Op>
Dispatch Kernels(Op op) {
    return
        [op](int dstFormat, int srcFormat, const BlitArgs& a) { return DispatchBlitArgs(op, dstFormat, srcFormat, a); };
}

void CheckEveryPair(const Dispatch& dispatch, const Params& p, const Model& model) {
    std::mt19937 rng(static_cast<uint32_t>(p.param * 7 + p.opacity));
    const uint8_t opacity = static_cast<uint8_t>(std::clamp(p.opacity, 0, 255));
    ForEachPixelPair([&]<class D, class S>() {
        for (const ModeCase& m : kModes) {
            TestImage dst(kDstW, kDstH, D::kBytes, m.dstPlane, rng), src(kSrcW, kSrcH, S::kBytes, m.srcPlane, rng);
            // A few opaque source pixels of the key's colour.
            CPixelA8R8G8B8 key;
            key.ConvertFrom(PixelAt<S>(src.Px(3, 3, S::kBytes)));
            PixelAt<S>(src.Px(3, 3, S::kBytes)).ConvertFrom(CPixelA8R8G8B8::FromArgb(key.Raw() | 0xFF000000u));
            for (int i = 4; i < 8; ++i) std::memcpy(src.Px(i, i, S::kBytes), src.Px(3, 3, S::kBytes), S::kBytes);
            TestImage expected = dst;
            BlitArgs a = MakeArgs(dst, src, kX, kY, kSrcRect, kClip, p.opacity);
            a.param2 = p.param;
            a.useKey = m.useKey;
            a.key = key.Raw() & 0xFFFFFF;
            ScriptedDraws draws;
            ASSERT_TRUE(dispatch(D::kFormat, S::kFormat, a)) << PairName<D, S>();
            Replay replay(draws.Given());
            model(replay, [&](int dx, int dy, int sx, int sy) {
                ReferenceBlend<D, S>(expected, src, a, dx, dy, sx, sy, opacity);
            });
            ASSERT_TRUE(replay.AllUsed()) << PairName<D, S>() << " " << m.name;
            ASSERT_EQ(expected.bits, dst.bits) << PairName<D, S>() << " " << m.name;
            ASSERT_EQ(expected.plane, dst.plane) << PairName<D, S>() << " " << m.name;
        }
    });
}

Model Dissolve(const int32_t (&pattern)[16], int threshold) {
    return [&pattern, threshold](Replay&, const BlendFn& blend) {
        const int t = std::clamp(threshold, 0, 1024);
        for (int y = kY0; y < kY0 + kH; ++y) {
            for (int x = kX0; x < kX0 + kW; ++x) {
                const int cell = ((y - kY) % 4) * 4 + (x - kX) % 4;
                if (t >= pattern[cell] - 64) blend(x, y, kLeft + x - kX0, kTop + y - kY0);
            }
        }
    };
}

Model Blocks(int threshold) {
    return [threshold](Replay& draws, const BlendFn& blend) {
        const int t = std::clamp(threshold, 0, 1024);
        for (int by = 0; by < kH; by += 4) {
            for (int bx = 0; bx < kW; bx += 4) {
                if (draws.Random(1024) > t) continue;
                for (int i = by; i < std::min(by + 4, kH); ++i) {
                    for (int j = bx; j < std::min(bx + 4, kW); ++j) blend(kX0 + j, kY0 + i, kLeft + j, kTop + i);
                }
            }
        }
    };
}

// Runs of one line of the given length: run(start, length, middle).
void Runs(Replay& draws, int length, int amplitude, const std::function<void(int, int, int)>& run) {
    int start = draws.Random(amplitude) - amplitude / 2;
    while (start < length + amplitude) {
        int n = draws.Random(amplitude);
        if (n < 2) n = 2;
        run(start, n, start + n / 2);
        start += n;
    }
}

Model RowNoise(int progress) {
    return [progress](Replay& draws, const BlendFn& blend) {
        const int a = 1024 - std::clamp(progress, 0, 1024);
        for (int i = 0; i < kH; ++i) {
            Runs(draws, kW, a, [&](int start, int n, int middle) {
                const int sx = kLeft + middle;
                if (sx < 0 || sx >= kSrcW) return;
                for (int dx = kX0 + start; dx < kX0 + start + n; ++dx) {
                    if (dx >= kClip.left && dx < kClip.right && dx < kDstW) blend(dx, kY0 + i, sx, kTop + i);
                }
            });
        }
    };
}

Model ColumnNoise(int progress) {
    return [progress](Replay& draws, const BlendFn& blend) {
        const int a = 1024 - std::clamp(progress, 0, 1024);
        for (int i = 0; i < kW; ++i) {
            Runs(draws, kH, a, [&](int start, int n, int middle) {
                const int sy = kTop + middle;
                if (sy < 0 || sy >= kSrcH) return;
                for (int dy = kY0 + start; dy < kY0 + start + n; ++dy) {
                    if (dy >= kClip.top && dy < kClip.bottom && dy < kDstH) blend(kX0 + i, dy, kLeft + i, sy);
                }
            });
        }
    };
}

using TransitionPairsTest = gloam_test::BlendTablesTest;

TEST_F(TransitionPairsTest, OrderedDissolves) {
    for (const Params p : {Params{180, 500}, Params{300, -3}, Params{-5, 700}, Params{255, 5000}}) {
        CheckEveryPair(Kernels(TransBit1Blit{}), p, Dissolve(g_TransBit1Pattern, p.param));
        CheckEveryPair(Kernels(TransBit2Blit{}), p, Dissolve(g_TransBit2Pattern, p.param));
    }
}

TEST_F(TransitionPairsTest, RandomBlockDissolve) {
    for (const Params p : {Params{180, 500}, Params{300, 1023}, Params{255, -4}, Params{-5, 700}}) {
        CheckEveryPair(Kernels(TransBit3Blit{}), p, Blocks(p.param));
    }
}

TEST_F(TransitionPairsTest, RowNoise) {
    for (const Params p :
         {Params{180, 1018}, Params{300, 1000}, Params{255, 1024}, Params{255, 1023}, Params{90, -1}}) {
        CheckEveryPair(Kernels(ZyamiZyami1Blit{}), p, RowNoise(p.param));
    }
}

TEST_F(TransitionPairsTest, ColumnNoise) {
    for (const Params p :
         {Params{180, 1018}, Params{300, 1000}, Params{255, 1024}, Params{255, 1023}, Params{90, -1}}) {
        CheckEveryPair(Kernels(ZyamiZyami2Blit{}), p, ColumnNoise(p.param));
    }
}

}  // namespace

namespace {

// The plain full-opacity column noise between A8R8G8B8 pictures is laid into
// strips of 16 columns and blended row by row: over pictures wider than two
// strips (the last one narrower), with opaque, transparent and translucent
// source pixels and runs that leave gaps at the ends, it owes each pixel the
// same blends as column by column.
TEST(ColumnNoiseStrips, BlendThePixelsOfTheColumnByColumnReference) {
    constexpr int kWidth = 37, kHeight = 29;
    struct Case {
        const char* name;
        int param;          // amplitude 1024 - param
        int translucent;    // of every 8 source pixels: the rest opaque
        RECT clip;
    };
    const Case cases[] = {
        {"opaque source, long runs", 900, 0, RECT{0, 0, kWidth, kHeight}},
        {"mixed alphas, short runs, clipped", 1010, 3, RECT{2, 3, kWidth - 1, kHeight - 4}},
        {"mixed alphas, runs longer than the picture", 600, 5, RECT{0, 0, kWidth, kHeight}},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(static_cast<uint32_t>(c.param));
        TestImage dst(kWidth, kHeight, 4, false, rng), src(kWidth, kHeight, 4, false, rng);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                auto& p = PixelAt<CPixelA8R8G8B8>(src.Px(x, y, 4));
                const int kind = static_cast<int>(rng() % 8);
                const uint32_t alpha = kind >= c.translucent ? 255u : kind == 0 ? 0u : rng() % 255;
                p.SetRaw((p.Raw() & 0xFFFFFFu) | alpha << 24);
            }
        }
        TestImage expected = dst;
        BlitArgs a = MakeArgs(dst, src, 0, 0, RECT{0, 0, kWidth, kHeight}, c.clip, 255);
        a.param2 = c.param;
        ScriptedDraws draws;
        ASSERT_TRUE(DispatchBlitArgs(ZyamiZyami2Blit{}, CPixelA8R8G8B8::kFormat, CPixelA8R8G8B8::kFormat, a));
        Replay replay(draws.Given());
        // Column by column over the clipped rectangle (the picture drawn at
        // 0, 0): runs from its top, each pixel from the run's middle row.
        const int amplitude = 1024 - c.param, top = c.clip.top, height = c.clip.bottom - c.clip.top;
        for (int x = c.clip.left; x < c.clip.right; ++x) {
            int start = replay.Random(amplitude) - amplitude / 2;
            while (start < height + amplitude) {
                const int n = std::max(2, replay.Random(amplitude));
                const int sy = top + start + n / 2;
                for (int dy = std::max(top + start, top); sy >= 0 && sy < kHeight && dy < std::min(top + start + n, c.clip.bottom); ++dy) {
                    ReferenceBlend<CPixelA8R8G8B8, CPixelA8R8G8B8>(expected, src, a, x, dy, x, sy, 255);
                }
                start += n;
            }
        }
        EXPECT_TRUE(replay.AllUsed()) << c.name;
        EXPECT_EQ(expected.bits, dst.bits) << c.name;
    }
}

}  // namespace
