// A pixel program's texture reads of a whole block against the model's
// sampler, one pixel at a time: bilinear samples of 32-bit textures are
// worked a vector at a time (AVX2, AVX-512), and every texel must be
// SampleTexture's at every level, for sizes, address modes and coordinates
// at, between and far outside the texels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/d3d8/Objects.h"
#include "platform/d3d8/PixelProgram.h"
#include "platform/d3d8/Rasterizer.h"

namespace {

using d3d8::Image;
using d3d8::StageState;
using os::SimdLevel;

constexpr int kBlock = d3d8::kShadeBlock;

struct Case {
    UINT w, h;
    D3DFORMAT format;
    DWORD addressU, addressV;
};

// Texels over many byte values in every channel, neighbours far apart.
void Fill(Image& img, uint32_t seed) {
    for (UINT y = 0; y < img.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.Row(y));
        for (UINT x = 0; x < img.width; ++x) {
            const uint32_t k = (y * 131 + x) * 2654435761u + seed;
            row[x] = k ^ (k >> 13);
        }
    }
}

StageState Stage(const Image& img, const Case& c) {
    StageState st{};
    st.magFilter = st.minFilter = D3DTEXF_LINEAR;
    st.addressU = c.addressU;
    st.addressV = c.addressV;
    st.borderColor = 0x80402010u;
    st.texture = &img;
    return st;
}

// Blocks of coordinates: random ones around and beyond the texture, rows
// one texel a pixel (runs, also across the edges), texel centres and
// half-way points (ties of the rounding), the edges, and values no texel
// lies at (far, infinite, NaN).
std::vector<std::vector<float>> Blocks(const Case& c, uint32_t seed, bool vertical) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> around(-1.5f, 2.5f), inside(0.0f, 1.0f);
    const float size = static_cast<float>(vertical ? c.h : c.w), other = static_cast<float>(vertical ? c.w : c.h);
    std::vector<std::vector<float>> out;
    const auto block = [&](auto at) {
        std::vector<float> b(kBlock);
        for (int i = 0; i < kBlock; ++i) b[i] = at(i);
        out.push_back(b);
    };
    block([&](int) { return around(random); });
    block([&](int) { return inside(random); });
    // Runs of one texel a pixel with a few fractions, from inside and from
    // before the first texel, and up to and past the last.
    for (const float start : {0.0f, 0.25f, 0.5f, 0.75f, -3.3f}) {
        block([&](int i) { return (start + static_cast<float>(i)) / size; });
        block([&](int i) { return (start + size - 40.0f + static_cast<float>(i)) / size; });
    }
    // Texel centres and the points half-way between (exact ties).
    block([&](int i) { return (static_cast<float>(i % (2 * static_cast<int>(size) + 4)) - 2.0f) * 0.5f / size; });
    block([&](int i) { return (static_cast<float>(i) + 0.5f) / size; });
    // The edges, a rounding either side, and what no texel lies at.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float edges[] = {0.0f,
                           1.0f,
                           -0.0f,
                           std::nextafter(0.0f, -1.0f),
                           std::nextafter(1.0f, 2.0f),
                           0.5f / size,
                           1.0f - 0.5f / size,
                           1.0f / 512.0f / size,
                           3e9f,
                           -3e9f,
                           5e6f,
                           -5e6f,
                           inf,
                           -inf,
                           nan,
                           1.0f / other};
    block([&](int i) { return edges[i % std::size(edges)]; });
    return out;
}

class BlockSampler : public testing::TestWithParam<Case> {};

TEST_P(BlockSampler, GivesTheModelsTexelsAtEveryLevel) {
    const Case c = GetParam();
    Image img;
    img.Allocate(c.format, c.w, c.h);
    Fill(img, c.w * 7 + c.h);
    const StageState st = Stage(img, c);
    const auto us = Blocks(c, 1, false), vs = Blocks(c, 2, true);
    alignas(64) uint32_t texels[kBlock];
    for (const SimdLevel level : {SimdLevel::AVX512, SimdLevel::AVX2, SimdLevel::SSE2}) {
        for (size_t a = 0; a < us.size(); ++a) {
            for (size_t b = 0; b < vs.size(); ++b) {
                // Whole blocks, and partial ones ending in a vector's middle.
                for (const int count : {kBlock, 37, 1}) {
                    // v along the rows of a run as a constant, or varying.
                    const std::vector<float>& u = us[a];
                    std::vector<float> v = vs[b];
                    if ((a + b) % 2 == 0) v.assign(kBlock, vs[b][a % kBlock]);
                    d3d8::SampleProgramTexels(st, u.data(), v.data(), count, level, texels);
                    for (int i = 0; i < count; ++i) {
                        const uint32_t want = d3d8::SampleTexture(st, st.magFilter, u[i], v[i]);
                        ASSERT_EQ(texels[i], want)
                            << "level " << static_cast<int>(level) << " block " << a << "," << b << " pixel " << i
                            << " of " << count << " at (" << u[i] << ", " << v[i] << ")";
                    }
                }
            }
        }
    }
}

constexpr DWORD kClamp = D3DTADDRESS_CLAMP, kWrap = D3DTADDRESS_WRAP, kMirror = D3DTADDRESS_MIRROR;

INSTANTIATE_TEST_SUITE_P(
    SizesAndModes, BlockSampler,
    testing::Values(Case{1, 1, D3DFMT_A8R8G8B8, kClamp, kClamp}, Case{2, 3, D3DFMT_A8R8G8B8, kClamp, kClamp},
                    Case{5, 7, D3DFMT_X8R8G8B8, kClamp, kClamp}, Case{200, 150, D3DFMT_A8R8G8B8, kClamp, kClamp},
                    Case{256, 4, D3DFMT_X8R8G8B8, kClamp, kClamp}, Case{16, 16, D3DFMT_A8R8G8B8, kWrap, kWrap},
                    Case{1, 2, D3DFMT_A8R8G8B8, kWrap, kWrap}, Case{64, 8, D3DFMT_X8R8G8B8, kWrap, kClamp},
                    Case{128, 32, D3DFMT_A8R8G8B8, kClamp, kWrap},
                    // Not taken a vector at a time: wrapped on sizes not
                    // powers of two, mirrored.
                    Case{24, 6, D3DFMT_A8R8G8B8, kWrap, kClamp}, Case{16, 16, D3DFMT_A8R8G8B8, kMirror, kClamp}),
    [](const testing::TestParamInfo<Case>& info) {
        const Case& c = info.param;
        const auto mode = [](DWORD m) { return m == kClamp ? "Clamp" : m == kWrap ? "Wrap" : "Mirror"; };
        return std::to_string(c.w) + "x" + std::to_string(c.h) + (c.format == D3DFMT_X8R8G8B8 ? "X" : "A") +
               mode(c.addressU) + mode(c.addressV);
    });

}  // namespace
