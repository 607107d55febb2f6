// The device's Gaussian blur against pictures computed here from its shader
// programs and the software device's numeric model: the clip-space quad on
// the destination's used size (offset by half an allocated texel), tap
// coordinates clamped per vertex to the used part of the source, point
// sampling, four taps a pass weighted in single precision and rounded per
// pass, the passes added with saturation.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/D3DTexturePool.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/GaussianBlur.h"
#include "engine/graphics/TextureMulti.h"
#include "tests/engine/graphics/D3DFixture.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;

// Targets are filled with this before a blur. The first pass ignores what it covers, so the value
// survives only where nothing was drawn: in a refused blur, or in texels beyond the destination's
// used size.
constexpr uint32_t kMarker = 0x5a3c1e0f;

// Pixels of a whole allocation, row by row.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Every texel of the used part different, alpha varying; the texels beyond
// it a colour the blur must never read.
Image Picture(SIZE used, SIZE allocated) {
    Image image{static_cast<int>(allocated.cx), static_cast<int>(allocated.cy), {}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The alpha stays between 160 and 255, so it varies without ever coming near zero.
            const uint32_t a = 255 - static_cast<uint32_t>((x * 7 + y * 13) % 96);
            const uint32_t r = static_cast<uint32_t>(x * 21 + y * 3) & 0xFF;
            const uint32_t g = static_cast<uint32_t>(y * 19 + x * 5) & 0xFF;
            const uint32_t b = static_cast<uint32_t>((x ^ y) * 29 + 40) & 0xFF;
            const bool inside = x < used.cx && y < used.cy;
            image.pixels.push_back(inside ? a << 24 | r << 16 | g << 8 | b : 0xFFFF00FF);
        }
    }
    return image;
}

// Channel 0 is alpha, 1 red, 2 green and 3 blue; the shift runs from 24 down to 0.
uint32_t Channel(uint32_t argb, int c) { return argb >> (24 - 8 * c) & 0xFF; }

// The device's blend multiply: round(a * b / 255).
uint32_t Mul(uint32_t a, uint32_t b) {
    // An integer form of the rounded division. For 255 * 255, t is 65153, adding t >> 8 (254)
    // gives 65407, and the last shift gives 255. Multiplying by 255 therefore returns the other
    // factor unchanged, which Reference relies on for a blend factor of one.
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Written with v > lo first, so a NaN ends up as lo.
float Hold(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// Rounds to the nearest sixteenth of a pixel, halves upwards: 7.53 becomes 7.5. Reference applies
// it to the corners of the quad.
double Snap(double v) { return std::floor(v * 16 + 0.5) / 16; }

// The texel index of coordinate `t` on an axis of `size` texels, clamped.
int TexelIndex(double t, int size) {
    // p is the position in texels, and its whole part names the texel that point sampling picks.
    // Within a thousandth of a whole number a tiny rounding difference would pick the neighbour,
    // so the test fails there instead of trusting the comparison. It is an EXPECT because a
    // function that returns a value cannot use ASSERT.
    const double p = t * size;
    const double frac = p - std::floor(p);
    EXPECT_GT(std::min(frac, 1 - frac), 1e-3) << "a tap falls on a texel edge: the reference is ambiguous";
    return std::clamp(static_cast<int>(std::floor(p)), 0, size - 1);
}

// Sizes are the used ones; the allocated sizes follow from Allocated. The two differ when the blur
// also scales, as from 16 to 12 columns.
struct Case {
    SIZE sourceUsed;
    SIZE destinationUsed;
    float sigma;
    bool vertical;
};

// Rounds each side up to a power of two, so 12 x 10 becomes 16 x 16 and 16 stays 16. Upload checks
// the resulting width against the real texture.
SIZE Allocated(SIZE used) {
    auto up = [](LONG n) {
        LONG p = 1;
        while (p < n) p *= 2;
        return p;
    };
    return SIZE{up(used.cx), up(used.cy)};
}

// The destination after one blur direction from `source` (allocated
// texels) over `before`.
Image Reference(const Image& source, const Case& c, Image before) {
    const SIZE sa = Allocated(c.sourceUsed), da = Allocated(c.destinationUsed);
    // The sign of sigma is dropped, and the radius is three sigma cut down to a whole number: 1.0
    // gives 3, 2.5 gives 7 and 0.3 gives 0. With radius 0 the weight loop below does not run, so
    // sigma 0 is never divided by.
    const float s = std::fabs(c.sigma);
    const int r = static_cast<int>(static_cast<double>(s) * 3.0);
    std::vector<float> w(static_cast<size_t>(r) + 1, 1.0f);
    float sides = 0.0f;
    // Stores each weight and adds it to the sum in one expression. Only one side is summed, so
    // total counts it twice beside the centre's 1. For sigma 1 the side weights are about 0.607,
    // 0.135 and 0.011, and total is about 2.506.
    for (int i = 1; i <= r; ++i) sides += w[static_cast<size_t>(i)] = std::exp(-static_cast<float>(i * i) / (2.0f * s * s));
    const float total = w[0] + 2.0f * sides;

    // The used part ends at these coordinates, not at 1: 12 used texels of 16 allocated give 0.75.
    const float umax = static_cast<float>(c.sourceUsed.cx) / static_cast<float>(sa.cx);
    const float vmax = static_cast<float>(c.sourceUsed.cy) / static_cast<float>(sa.cy);
    const float dx = 1.0f / static_cast<float>(da.cx), dy = 1.0f / static_cast<float>(da.cy);
    const double W = c.destinationUsed.cx, H = c.destinationUsed.cy;
    // The edges of the quad in pixels. With 16 used of 16 allocated they are -0.5 and 15.5, so
    // pixel 0 samples half a texel in, at the centre of texel 0. With 12 used of 16 they are
    // -0.375 and 11.625, which still keeps the samples off the texel edges.
    const double left = Snap((1.0 + static_cast<double>(-1 - dx)) * W / 2);
    const double right = Snap((1.0 + static_cast<double>(1 - dx)) * W / 2);
    const double top = Snap((1.0 - static_cast<double>(1 + dy)) * H / 2);
    const double bottom = Snap((1.0 - static_cast<double>(-1 + dy)) * H / 2);
    // One source texel along the blurred axis, in texture coordinates. It comes from the source's
    // allocation, not from the destination's or the used size.
    const float step = 1.0f / static_cast<float>(c.vertical ? sa.cy : sa.cx);
    auto clampTo = [](float t, float hi) {
        const float low = t >= 0.0f ? t : 0.0f;
        return low < hi ? low : hi;
    };

    bool first = true;
    // Each pass covers the taps o to o + 3. Sigma 1 has radius 3 and takes two passes, -3 to 0 and
    // 1 to 4; tap 4 lies beyond the radius and gets weight 0 below.
    for (int o = -r; o <= r;) {
        if (w[static_cast<size_t>(std::abs(o))] == 0.0f) {
            ++o;
            continue;
        }
        for (int py = 0; py < c.destinationUsed.cy; ++py) {
            for (int px = 0; px < c.destinationUsed.cx; ++px) {
                float acc[4] = {};
                for (int k = 0; k < 4; ++k) {
                    const float offset = step * static_cast<float>(o + k);
                    const float du = c.vertical ? 0.0f : offset, dv = c.vertical ? offset : 0.0f;
                    // Clamping happens at the corners and the pixels interpolate between the
                    // results, so a shifted tap squeezes the range instead of repeating the edge
                    // texel. One texel to the left on a full width of 16, the corners are 0 and
                    // 15/16, and pixel 15 reads at 14.53 texels, not 14.5. Clamping per pixel
                    // would give another picture.
                    const double u0 = clampTo(0 + du, umax), u1 = clampTo(umax + du, umax);
                    const double v0 = clampTo(0 + dv, vmax), v1 = clampTo(vmax + dv, vmax);
                    const double u = u0 + (px - left) / (right - left) * (u1 - u0);
                    const double v = v0 + (py - top) / (bottom - top) * (v1 - v0);
                    const uint32_t texel = source.At(TexelIndex(u, sa.cx), TexelIndex(v, sa.cy));
                    const int tap = std::abs(o + k);
                    const float weight = tap <= r ? w[static_cast<size_t>(tap)] / total : 0.0f;
                    for (int ch = 0; ch < 4; ++ch) {
                        const float t = static_cast<float>(Channel(texel, ch)) / 255.0f;
                        // The sum is built tap by tap in single precision and held to -1 .. 1
                        // after each one. Regrouping the terms or using double could change the
                        // last bit and so the rounded result.
                        acc[ch] = Hold(k == 0 ? t * weight : t * weight + acc[ch], -1.0f, 1.0f);
                    }
                }
                uint32_t& d = before.pixels[static_cast<size_t>(py * before.width + px)];
                uint32_t out = 0;
                for (int ch = 0; ch < 4; ++ch) {
                    // Each pass is rounded to 8 bits before it is added. Two passes that each
                    // bring 0.4 of a level therefore add nothing, where a single rounding at the
                    // end would give 1.
                    const auto sc = static_cast<uint32_t>(static_cast<int32_t>(Hold(acc[ch], 0.0f, 1.0f) * 255.0f + 0.5f));
                    const uint32_t dc = Channel(d, ch);
                    // The source factor is one. The destination factor is zero on the first pass,
                    // which wipes the marker, and one on later passes, with the sum stopped at
                    // 255.
                    out |= std::min(255u, Mul(sc, 255) + Mul(dc, first ? 0 : 255)) << (24 - 8 * ch);
                }
                d = out;
            }
        }
        first = false;
        o += 4;
    }
    // Only the used rows and columns were written; the rest of the allocation still holds what the
    // caller passed in.
    return before;
}

// `image` into the rows of a managed texture.
void WriteTexels(CD3DTexture* texture, const Image& image) {
    ASSERT_TRUE(texture->Lock());
    // Rows are copied one at a time because the pitch of the locked texture may be larger than
    // four bytes per texel.
    for (int y = 0; y < image.height; ++y)
        std::memcpy(texture->GetBits() + y * texture->GetPitch(), &image.pixels[static_cast<size_t>(y * image.width)],
                    static_cast<size_t>(image.width) * 4);
    texture->Unlock();
}

// Gives each test the steps of a blur: Upload makes the source, Target the marked destination,
// Blur draws and Read fetches the result. Read returns the whole allocation, so comparisons also
// cover the texels the blur must leave alone.
class GaussianBlurTest : public gloam::testing::D3DFixture {
protected:
    // Tests that change the device's capabilities do so before calling this. After a Release it
    // must be called again, as the old pointer no longer counts.
    CD3DDevice* Device() {
        EXPECT_TRUE(CDirect3DManager::Initialize(hwnd));
        return CD3DDeviceReference::GetDevice();
    }
    // A managed texture holding `image` over its whole allocation.
    static void Upload(CD3DTexture* texture, SIZE used, const Image& image) {
        ASSERT_TRUE(texture->Create(used.cx, used.cy, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
        ASSERT_EQ(texture->GetTextureSize().cx, image.width);
        WriteTexels(texture, image);
    }
    // A render target in the default pool, marked all over. Direct3D 8 does not let such a texture
    // be locked directly, hence the staging surface in Read.
    static void Target(CD3DTexture* texture, SIZE used) {
        ASSERT_TRUE(texture->Create(used.cx, used.cy, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true));
        ASSERT_TRUE(texture->Fill(kMarker));
    }
    // The whole allocation of a texture, read back through an image surface.
    static Image Read(ID3DTexture* texture) {
        const SIZE size = texture->GetTextureSize();
        Image image{static_cast<int>(size.cx), static_cast<int>(size.cy), {}};
        CD3DSurface staging;
        EXPECT_TRUE(staging.Create(size.cx, size.cy, D3DFMT_A8R8G8B8));
        EXPECT_TRUE(staging.CopyFromTexture(texture, 0, 0, 0, 0, size.cx, size.cy));
        EXPECT_TRUE(staging.Lock());
        for (int y = 0; y < image.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(staging.GetBits() + y * staging.GetPitch());
            // Appends only the texels of the row, so padding in the staging pitch does not get
            // into the image.
            image.pixels.insert(image.pixels.end(), row, row + image.width);
        }
        staging.Unlock();
        return image;
    }
    // Serves both as the starting destination for Reference and as the expected picture when a
    // blur is refused.
    static Image Filled(SIZE used) {
        const SIZE a = Allocated(used);
        return Image{static_cast<int>(a.cx), static_cast<int>(a.cy),
                     std::vector<uint32_t>(static_cast<size_t>(a.cx * a.cy), kMarker)};
    }
    // One direction as the case says; the destination afterwards.
    Image Blur(CD3DDevice* device, const Case& c, bool* result) {
        CD3DTexture source, destination;
        Upload(&source, c.sourceUsed, Picture(c.sourceUsed, Allocated(c.sourceUsed)));
        Target(&destination, c.destinationUsed);
        *result = c.vertical ? GaussianBlurVertical(device, &destination, &source, c.sigma)
                             : GaussianBlurHorizontal(device, &destination, &source, c.sigma);
        return Read(&destination);
    }
};

TEST_F(GaussianBlurTest, EachDirectionMatchesTheShaderModel) {
    CD3DDevice* device = Device();
    // The 12 x 10 cases leave part of a 16 x 16 allocation unused, and two cases shrink 16 texels
    // to 12. Sigma 4 has radius 12, so its 25 taps need seven passes; sigma 0.34 has radius 1 and
    // fits into one.
    const Case cases[] = {
        {{16, 16}, {16, 16}, 1.0f, false},   {{16, 16}, {16, 16}, 1.0f, true},
        {{12, 10}, {12, 10}, 1.5f, false},   {{12, 10}, {12, 10}, 2.5f, true},
        {{16, 8}, {12, 8}, 1.0f, false},     {{8, 16}, {8, 12}, 0.7f, true},
        {{16, 16}, {16, 16}, 4.0f, false},   {{32, 4}, {32, 4}, 0.34f, false},
    };
    for (const Case& c : cases) {
        bool result = false;
        const Image got = Blur(device, c, &result);
        EXPECT_TRUE(result);
        const Image want = Reference(Picture(c.sourceUsed, Allocated(c.sourceUsed)), c, Filled(c.destinationUsed));
        // Compared bit for bit, with no tolerance, so Reference has to follow the device's order
        // of rounding exactly.
        EXPECT_EQ(got.pixels, want.pixels) << c.sourceUsed.cx << "x" << c.sourceUsed.cy << " sigma " << c.sigma
                                           << (c.vertical ? " vertical" : " horizontal");
    }
}

TEST_F(GaussianBlurTest, SmallSigmaCopiesAndTheSignDoesNotMatter) {
    CD3DDevice* device = Device();
    const SIZE size{16, 16};
    // The size is a power of two, so the picture fills its allocation and can be compared directly
    // with what Read returns.
    const Image picture = Picture(size, size);
    for (float sigma : {0.0f, 0.3f, -0.3f}) {
        for (bool vertical : {false, true}) {
            bool result = false;
            EXPECT_EQ(Blur(device, {size, size, sigma, vertical}, &result).pixels, picture.pixels) << sigma;
            EXPECT_TRUE(result);
        }
    }
    bool a = false, b = false;
    EXPECT_EQ(Blur(device, {size, size, -1.5f, true}, &a).pixels, Blur(device, {size, size, 1.5f, true}, &b).pixels);
}

TEST_F(GaussianBlurTest, WeightsFollowSigma) {
    struct Want {
        float sigma;
        int radius;
    };
    for (const Want& c : {Want{0.0f, 0}, Want{0.3f, 0}, Want{1.0f, 3}, Want{-1.0f, 3}, Want{2.5f, 7}}) {
        GaussianBlurWeights weights;
        ASSERT_TRUE(MakeGaussianBlurWeights(c.sigma, &weights));
        EXPECT_EQ(weights.radius, c.radius) << c.sigma;
        float sum = weights.weight[0];
        // Only one side of the symmetric kernel is stored and the weights are not normalised, so
        // the side taps count twice and the sum is divided by total.
        for (int i = 1; i <= weights.radius; ++i) sum += 2 * weights.weight[static_cast<size_t>(i)];
        EXPECT_NEAR(sum / weights.total, 1.0f, 1e-6f);
        EXPECT_EQ(weights.weight[0], 1.0f);
    }
    // No number, no end, or too wide for any texture: refused.
    GaussianBlurWeights weights;
    EXPECT_FALSE(MakeGaussianBlurWeights(std::nanf(""), &weights));
    EXPECT_FALSE(MakeGaussianBlurWeights(INFINITY, &weights));
    // Three sigma would be 3e9 here, more than an int radius can hold.
    EXPECT_FALSE(MakeGaussianBlurWeights(1e9f, &weights));
    // Where 2 sigma^2 underflows the centre tap still weighs 1.
    ASSERT_TRUE(MakeGaussianBlurWeights(1e-30f, &weights));
    // 1e-30 squared is too small for a float and becomes 0. Putting the centre tap through the
    // formula would divide 0 by 0 and give NaN, so its weight has to be set directly.
    EXPECT_EQ(weights.total, 1.0f);
}

TEST_F(GaussianBlurTest, DeviceStatesAndTargetsArePutBack) {
    CD3DDevice* device = Device();
    CD3DViewport viewport;
    // A viewport and cull mode set by the test itself show that the blur restores what it found
    // rather than resetting to fixed values.
    viewport.SetPosition(2, 3);
    viewport.SetSize(20, 10);
    ASSERT_TRUE(device->SetViewport(&viewport));
    device->SetRenderState(D3DCULL_CW);
    IDirect3DSurface8* before = device->GetRenderTargetSurface();
    bool result = false;
    Blur(device, {{16, 16}, {16, 16}, 1.0f, false}, &result);
    EXPECT_TRUE(result);
    IDirect3DSurface8* after = device->GetRenderTargetSurface();
    EXPECT_EQ(after, before);
    // Each call to GetRenderTargetSurface hands over a reference, so both are released, even
    // though the pointers are equal.
    before->Release();
    after->Release();
    const CD3DViewport now = device->GetViewport();
    EXPECT_EQ(now.X, 2u);
    EXPECT_EQ(now.Y, 3u);
    EXPECT_EQ(now.Width, 20u);
    EXPECT_EQ(now.Height, 10u);
    EXPECT_EQ(device->GetCullMode(), static_cast<DWORD>(D3DCULL_CW));
    EXPECT_FALSE(device->IsAlphaBlendEnabled());
    EXPECT_FALSE(device->IsLightEnabled());
    EXPECT_EQ(device->GetVertexShader(), 0u);
    EXPECT_EQ(device->GetPixelShader(), 0u);
    EXPECT_EQ(device->GetVertexBuffer(), nullptr);
    for (DWORD stage = 0; stage < 4; ++stage) EXPECT_EQ(device->GetTexture(stage), nullptr);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GaussianBlurTest, RefusesWithoutPixelShadersOrFourStages) {
    struct Caps {
        DWORD stages;
        DWORD pixelShader;
    };
    // One set lacks the fourth texture stage that four taps a pass need, one has no pixel shaders,
    // and one has a version just below 1.0.
    for (const Caps& caps : {Caps{3, D3DPS_VERSION(1, 4)}, Caps{8, 0}, Caps{8, D3DPS_VERSION(0, 9)}}) {
        d3d8::CurrentSettings().caps.MaxTextureBlendStages = caps.stages;
        d3d8::CurrentSettings().caps.PixelShaderVersion = caps.pixelShader;
        CD3DDevice* device = Device();
        const SIZE size{16, 16};
        for (bool vertical : {false, true}) {
            // Starts as true, so the false expected below has to come from the blur.
            bool result = true;
            EXPECT_EQ(Blur(device, {size, size, 1.0f, vertical}, &result).pixels, Filled(size).pixels);
            EXPECT_FALSE(result) << caps.stages << " " << caps.pixelShader;
        }
        // The next round needs a device created under its own capabilities, so this one goes away
        // first.
        CDirect3DManager::Release(hwnd);
    }
    // With full capabilities back, the refusals below can only come from the arguments.
    d3d8::ResetSettings();
    CD3DDevice* device = Device();
    CD3DTexture texture;
    Upload(&texture, {16, 16}, Picture({16, 16}, {16, 16}));
    EXPECT_FALSE(GaussianBlurHorizontal(nullptr, &texture, &texture, 1.0f));
    EXPECT_FALSE(GaussianBlurHorizontal(device, nullptr, &texture, 1.0f));
    EXPECT_FALSE(GaussianBlurVertical(device, &texture, nullptr, 1.0f));
    // A destination that is not a render target: nothing drawn anywhere.
    CD3DTexture source;
    Upload(&source, {16, 16}, Picture({16, 16}, {16, 16}));
    const Image untouched = Read(&texture);
    EXPECT_FALSE(GaussianBlurHorizontal(device, &texture, &source, 1.0f));
    EXPECT_EQ(Read(&texture).pixels, untouched.pixels);
}

TEST_F(GaussianBlurTest, BlursAgainAfterDeviceLossAndOnANewDevice) {
    CD3DDevice* device = Device();
    const Case c{{12, 10}, {12, 10}, 1.0f, false};
    const Image want = Reference(Picture(c.sourceUsed, Allocated(c.sourceUsed)), c, Filled(c.destinationUsed));
    bool result = false;
    EXPECT_EQ(Blur(device, c, &result).pixels, want.pixels);
    {
        // While the device is lost nothing is drawn.
        CD3DTexture source, destination;
        Upload(&source, c.sourceUsed, Picture(c.sourceUsed, Allocated(c.sourceUsed)));
        Target(&destination, c.destinationUsed);
        d3d8::LoseDevices();
        EXPECT_FALSE(GaussianBlurHorizontal(device, &destination, &source, 1.0f));
    }
    // Follows the block above on purpose: Direct3D 8 cannot reset a device while default-pool
    // resources such as the destination still exist.
    ASSERT_TRUE(device->Restore());
    EXPECT_EQ(Blur(device, c, &result).pixels, want.pixels);
    EXPECT_TRUE(result);
    CDirect3DManager::Release(hwnd);
    device = Device();
    EXPECT_EQ(Blur(device, c, &result).pixels, want.pixels);
    EXPECT_TRUE(result);
}

// A picture of one tile holding `image`.
void PutPicture(CTextureMulti* picture, const Image& image) {
    ASSERT_TRUE(picture->Create(image.width, image.height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    // WriteTexels copies the full width and height of the image without checking the tile, so the
    // image must fit into the first one.
    WriteTexels(picture->GetTile(0, 0), image);
}

// What the replace group leaves of a picture: each channel times its alpha.
Image Premultiplied(Image image) {
    for (uint32_t& p : image.pixels) {
        const uint32_t a = p >> 24;
        // Alpha is multiplied by itself as well. 0xC0806040 becomes 0x91604830: 192 * 192 / 255
        // rounds to 145, and 128 * 192 / 255 to 96.
        uint32_t out = Mul(a, a) << 24;
        for (int ch = 1; ch < 4; ++ch) out |= Mul(Channel(p, ch), a) << (24 - 8 * ch);
        p = out;
    }
    return image;
}

TEST_F(GaussianBlurTest, PicturesAreScaledIntoABorrowedTextureThenBlurred) {
    CD3DDevice* device = Device();
    struct Scale {
        Image picture;
        SIZE destination;
        Image scaled;  // the picture as the borrowed texture receives it
    };
    const Image varied = Picture({16, 16}, {16, 16});
    // Enlarging a single colour from 8 x 8 to 16 x 16 gives the same colour under any filter, so
    // the expected copy needs no model of the scaling. The varied picture keeps its size for the
    // same reason.
    Image flat{8, 8, std::vector<uint32_t>(64, 0xC0806040)};
    Image flatScaled{16, 16, std::vector<uint32_t>(256, 0xC0806040)};
    const Scale cases[] = {{varied, {16, 16}, Premultiplied(varied)}, {flat, {16, 16}, Premultiplied(flatScaled)}};
    for (const Scale& c : cases) {
        CTextureMulti picture;
        PutPicture(&picture, c.picture);
        CD3DTexture destination;
        Target(&destination, c.destination);
        EXPECT_TRUE(GaussianBlur(device, &destination, &picture, 1.5f));
        // The borrowed texture has the destination's size, so source and destination sizes are
        // equal here. The expected picture applies the horizontal direction only.
        const Image want = Reference(c.scaled, {c.destination, c.destination, 1.5f, false}, Filled(c.destination));
        EXPECT_EQ(Read(&destination).pixels, want.pixels) << c.picture.width;
        // The borrowed texture went back (and, not kept, away); the screen is the target again.
        EXPECT_EQ(device->GetTexturePool()->GetCount(), 0u);
        IDirect3DSurface8* back = device->GetBackBuffer();
        IDirect3DSurface8* target = device->GetRenderTargetSurface();
        EXPECT_EQ(target, back);
        back->Release();
        target->Release();
        EXPECT_EQ(device->GetViewport().Width, static_cast<DWORD>(kWidth));
    }
    CTextureMulti picture;
    PutPicture(&picture, varied);
    CD3DTexture destination;
    Target(&destination, {16, 16});
    EXPECT_FALSE(GaussianBlur(nullptr, &destination, &picture, 1.0f));
    EXPECT_FALSE(GaussianBlur(device, nullptr, &picture, 1.0f));
    EXPECT_FALSE(GaussianBlur(device, &destination, nullptr, 1.0f));
}

}  // namespace
