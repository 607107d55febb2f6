// Helpers for tests that run over every pixel layout or every layout pair.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/pixel/Blit.h"
#include "engine/pixel/MulTable.h"

namespace gloam_test {

namespace gfx = TovoGameSDK4th::Base::Graphics;

// f.template operator()<P>() for each of the ten classes in dispatch order.
template <class F>
void ForEachPixelClass(F f) {
    [&]<size_t... I>(std::index_sequence<I...>) {
        (f.template operator()<gfx::PixelClassAt<I>>(), ...);
    }(std::make_index_sequence<gfx::kPixelFormatCount>{});
}

// f.template operator()<D, S>() for each of the 100 (destination, source) pairs.
template <class F>
void ForEachPixelPair(F f) {
    [&]<size_t... K>(std::index_sequence<K...>) {
        (f.template operator()<gfx::PixelClassAt<K / 10>, gfx::PixelClassAt<K % 10>>(), ...);
    }(std::make_index_sequence<100>{});
}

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

}  // namespace gloam_test
