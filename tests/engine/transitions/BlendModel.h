// The device's alpha blend worked out in the tests: what a picture drawn
// with alpha a (source alpha, inverse source alpha) leaves over another.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gloam::testing {

// mul(a, b) = round(a * b / 255), as the device computes it.
inline uint32_t Mul(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// `top` drawn with alpha a over `under`, per channel.
inline uint32_t BlendOver(uint32_t top, uint32_t under, uint32_t alpha) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (top >> shift) & 0xFF, d = (under >> shift) & 0xFF;
        out |= std::min(255u, Mul(s, alpha) + Mul(d, 255 - alpha)) << shift;
    }
    return out;
}

// Every pixel of `top` drawn with alpha a over `under`.
inline std::vector<uint32_t> BlendFrames(const std::vector<uint32_t>& top, const std::vector<uint32_t>& under,
                                         uint32_t alpha) {
    std::vector<uint32_t> out(top.size());
    for (size_t i = 0; i < top.size(); ++i) out[i] = BlendOver(top[i], under[i], alpha);
    return out;
}

}  // namespace gloam::testing
