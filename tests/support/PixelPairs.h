// Helpers for tests that run over every pixel layout or every layout pair.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/pixel/Blit.h"
#include "engine/pixel/MulTable.h"

namespace gloam_test {

namespace gfx = TovoGameSDK4th::Base::Graphics;

// The fixture of tests that blend: the blend tables made first.
class BlendTablesTest : public ::testing::Test {
protected:
    void SetUp() override { gfx::InitBlendTables(); }
};

// f.template operator()<P>() for each of the ten classes in dispatch order.
template <class F>
void ForEachPixelClass(F f) {
    [&]<size_t... I>(std::index_sequence<I...>) { (f.template operator()<gfx::PixelClassAt<I>>(), ...); }
    (std::make_index_sequence<gfx::kPixelFormatCount>{});
}

// f.template operator()<D, S>() for each of the 100 (destination, source) pairs.
template <class F>
void ForEachPixelPair(F f) {
    [&]<size_t... K>(std::index_sequence<K...>) {
        (f.template operator()<gfx::PixelClassAt<K / 10>, gfx::PixelClassAt<K % 10>>(), ...);
    }
    (std::make_index_sequence<100>{});
}

// The pairs whose opacity blend runs the packed kernels: the same layout,
// one of the four without alpha.
template <class D, class S>
constexpr bool kPackedPair = std::is_same_v<D, S> &&
                             (std::is_same_v<D, gfx::CPixelR8G8B8> || std::is_same_v<D, gfx::CPixelX8R8G8B8> ||
                              std::is_same_v<D, gfx::CPixelR5G6B5> || std::is_same_v<D, gfx::CPixelX1R5G5B5>);

template <class D, class S>
std::string PairName() {
    return std::to_string(D::kFormat) + "<-" + std::to_string(S::kFormat);
}

// A pixel buffer with padded rows and an optional plane, filled with noise.
struct TestImage {
    int w = 0, h = 0, pitch = 0, alphaPitch = 0;
    std::vector<uint8_t> bits, plane;

    TestImage(int width, int height, int bytes, bool withPlane, std::mt19937& rng)
        : w(width), h(height), pitch(width * bytes + 3), alphaPitch(withPlane ? width + 2 : 0) {
        bits.resize(static_cast<size_t>(pitch) * h);
        for (auto& b : bits) b = static_cast<uint8_t>(rng());
        if (withPlane) {
            plane.resize(static_cast<size_t>(alphaPitch) * h);
            for (auto& b : plane) b = static_cast<uint8_t>(rng());
        }
    }
    uint8_t* Plane() { return plane.empty() ? nullptr : plane.data(); }
    uint8_t* Px(int x, int y, int bytes) { return bits.data() + y * pitch + x * bytes; }
    uint8_t* A(int x, int y) { return plane.data() + y * alphaPitch + x; }
};

// Builds the argument list of a copy-shaped blit between two test images.
inline gfx::BlitArgs MakeArgs(TestImage& dst, TestImage& src, int x, int y, RECT srcRect, RECT clip, int p1 = 255) {
    gfx::BlitArgs a;
    a.dstBits = dst.bits.data();
    a.srcBits = src.bits.data();
    a.dstAlphaBits = dst.Plane();
    a.srcAlphaBits = src.Plane();
    a.dstW = dst.w, a.dstH = dst.h, a.srcW = src.w, a.srcH = src.h;
    a.dstPitch = dst.pitch, a.srcPitch = src.pitch;
    a.dstAlphaPitch = dst.alphaPitch, a.srcAlphaPitch = src.alphaPitch;
    a.x = x, a.y = y, a.srcRect = srcRect, a.clipRect = clip, a.param1 = p1;
    return a;
}

inline void InitTables() { gfx::InitBlendTables(); }

// The clipped convert case shared by the convert and flipped-copy tests.
namespace convert_case {
using namespace TovoGameSDK4th::Base::Graphics;

struct ModeCase {
    const char* name;
    bool dstPlane, srcPlane, useKey;
};
constexpr ModeCase kModes[] = {{"plain", false, false, false},
                               {"key", false, false, true},
                               {"srcAlpha", false, true, false},
                               {"dstAlpha", true, false, true},
                               {"bothAlpha", true, true, true}};

// A blit that the clip trims on every side: point left of the destination,
// source rectangle past the source's right edge, clip cutting the top.
constexpr int kDstW = 9, kDstH = 6, kSrcW = 7, kSrcH = 5;
constexpr int kX = -2, kY = 2;
constexpr RECT kSrcRect{1, 0, 9, 5};
constexpr RECT kClip{0, 3, 9, 6};

// The expected destination of a convert: each covered pixel is the class's
// conversion, then the alpha goes where the mode says.
template <class D, class S>
inline void ExpectConvert(TestImage& before, TestImage& src, TestImage& after, const ModeCase& m, bool flip) {
    POINT p{kX, kY};
    RECT r = kSrcRect;
    ASSERT_TRUE(ClipBlitRect(&p, &r, kClip, kDstW, kDstH, kSrcW, kSrcH));
    for (int i = 0; i < r.bottom - r.top; ++i) {
        const int sy = flip ? r.bottom - 1 - i : r.top + i;
        for (int j = 0; j < r.right - r.left; ++j) {
            const int sx = r.left + j;
            D& d = PixelAt<D>(before.Px(p.x + j, p.y + i, D::kBytes));
            const S& s = PixelAt<S>(src.Px(sx, sy, S::kBytes));
            d.ConvertFrom(s);
            const uint8_t alpha = m.srcPlane ? MulAlpha(*src.A(sx, sy), s.GetA()) : s.GetA();
            if (m.dstPlane) {
                *before.A(p.x + j, p.y + i) = alpha;
                d.StoreAlpha(255);
            } else if (m.srcPlane) {
                d.StoreAlpha(alpha);
            }
        }
    }
    ASSERT_EQ(before.bits, after.bits) << PairName<D, S>() << " " << m.name;
    ASSERT_EQ(before.plane, after.plane) << PairName<D, S>() << " " << m.name;
}

}  // namespace convert_case

}  // namespace gloam_test
