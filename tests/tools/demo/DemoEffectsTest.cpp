// The demo's effect pictures as the effects draw them on the headless
// device: the sand grains magnified as far as the sand draws them, and the
// aura's flames after its strips have burned a while.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/base/Matrix.h"
#include "engine/base/Random.h"
#include "engine/pixel/Pixel.h"
#include "engine/scenario/Aura.h"
#include "engine/scenario/ScenarioFile.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "tests/tools/demo/DemoFrameFixture.h"

namespace {

namespace Math = TovoGameSDK4th::Base::Math;
namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
using TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;

class DemoEffects : public demo_test::DemoDeviceFixture {};

uint32_t Channel(uint32_t rgb, int shift) { return (rgb >> shift) & 0xffu; }

// A grain drawn as the sand draws it (its image's middle scaled about
// itself, linear filtering, the normal blend), at its largest, 20 times, on
// white with its middle at (400, 300): a round grain in its own colour,
// with no rim darker than that colour (transparent texels of another
// colour filtered in) and no corners (the texels' square grid showing).
TEST_F(DemoEffects, SandGrainsAreRoundAndHaveNoDarkRim) {
    constexpr float kScale = 20.0f;
    constexpr int kX = 400, kY = 300;
    for (const char* name : {"parts\\0_000_000.bmp", "parts\\0_000_001.bmp", "parts\\0_000_002.bmp"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<ITexture> grain =
            DuruZudo::CDeviceImageSource::Instance().Load(name, PixelFormat::A8R8G8B8, 1, false);
        ASSERT_NE(grain, nullptr);
        D3DMATRIX m;
        Math::MatrixTranslation(&m, -32.0f, -32.0f, 0.0f);
        DuruZudo::AppendScaling(&m, kScale, kScale);
        DuruZudo::AppendTranslation(&m, kX, kY);
        Render(0xffffffff, [&] {
            const DuruZudo::ScopedLinearFilter filter;
            grain->DrawTransformed(&m, 0.0f, 0.0f, 0xffffffffu);
        });
        // The grain's colour is its middle's; its cover of the white, by
        // the blue channel, where it differs from white the most.
        const uint32_t middle = capture.At(kX, kY);
        const double depth = 255.0 - Channel(middle, 0);
        ASSERT_GT(depth, 32.0);
        int darker = 0;
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                const uint32_t p = capture.At(x, y);
                for (int shift : {0, 8, 16}) darker += Channel(p, shift) + 2 < Channel(middle, shift);
            }
        }
        EXPECT_EQ(darker, 0) << "pixels darker than the grain";
        // The cover between pixels (linear), and the grain's middle: the
        // centre of its cover.
        const auto at = [&](int x, int y) { return (255.0 - Channel(capture.At(x, y), 0)) / depth; };
        const auto cover = [&](double x, double y) {
            const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
            const double fx = x - x0, fy = y - y0;
            return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                   (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
        };
        double sum = 0, cx = 0, cy = 0;
        for (int y = kY - 120; y < kY + 120; ++y) {
            for (int x = kX - 120; x < kX + 120; ++x) sum += at(x, y), cx += at(x, y) * x, cy += at(x, y) * y;
        }
        ASSERT_GT(sum, 0.0);
        cx /= sum, cy /= sum;
        for (double level : {0.25, 0.5}) {
            double nearest = 1e9, farthest = 0;
            for (int step = 0; step < 32; ++step) {
                const double angle = step * M_PI / 16;
                double r = 0;
                while (r < 110 && cover(cx + r * std::cos(angle), cy + r * std::sin(angle)) >= level) r += 0.125;
                nearest = std::min(nearest, r), farthest = std::max(farthest, r);
            }
            EXPECT_GT(nearest, 8.0) << "level " << level;
            EXPECT_LE((farthest - nearest) / farthest, 0.06) << "level " << level << ": radius " << nearest << " to "
                                                             << farthest;
        }
    }
}

// The aura's flames after its strips have burned for 240 generations (eight
// seconds of play, on top of the generations a strip is loaded with): the
// flame rises from the strip's bottom and dies out before the strip's top,
// in the demo scene's yellow-red and in blue, whose sparks are brightest in
// the channel that does not cool.  A flame that reached the top would show
// as a patch cut flat there, its sides straight.
TEST_F(DemoEffects, AuraFlamesDieOutBelowTheirStripsTops) {
    // The aura scene burns in the colour its strips are loaded with (their
    // first generations are always yellow-red): a flame of another colour
    // would rise in them as a block with a flat top over the scene's first
    // seconds, the loaded flame gone dark above it.
    std::string scene;
    ASSERT_TRUE(demo_test::LoadBytes("scr\\E0016.txt", &scene));
    DuruZudo::CScenarioReader reader(reinterpret_cast<const uint8_t*>(scene.data()), scene.size());
    uint32_t count = 0;
    std::string error;
    ASSERT_TRUE(reader.ReadHeader(&count, &error)) << error;
    int auras = 0;
    for (uint32_t i = 0; i < count; ++i) {
        DuruZudo::ScriptCommand command;
        ASSERT_TRUE(reader.ReadRecord(&command, &error)) << error;
        if (command.id != 88) continue;
        ++auras;
        EXPECT_EQ(command.param[7], 0) << "the aura's colour";
    }
    EXPECT_EQ(auras, 1);
    for (const int colour : {0, 1}) {
        SCOPED_TRACE(colour);
        DuruZudo::CAura aura;
        ASSERT_TRUE(aura.Load("ev\\aura.txt", colour));
        ASSERT_GE(aura.GetStrips().size(), 2u);
        Math::CRandom random;
        random.Seed(60);
        for (const DuruZudo::CAura::Strip& strip : aura.GetStrips()) {
            auto* texture = aura.GetTexture(strip.texture);
            ASSERT_TRUE(texture != nullptr && texture->Lock());
            const int w = texture->GetSize().cx, h = texture->GetSize().cy;
            int phase = strip.phase, counter = strip.counter;
            for (int g = 0; g < 240; ++g) {
                phase = (phase + 1) & 0x3ff, counter = std::min(counter + 1, 128);
                DuruZudo::GenerateAura(texture->GetBits(), texture->GetPitch(), w, h, PixelFormat::A8R8G8B8, phase,
                                       counter, colour, random);
            }
            // The brightest channel of a shown row as the four additive
            // draws show it (each adds the colour times itself).
            const auto brightness = [&](int y) {
                const auto* row = reinterpret_cast<const uint32_t*>(texture->GetBits() + y * texture->GetPitch());
                uint32_t most = 0;
                for (int x = 0; x < w; ++x) {
                    for (int shift : {0, 8, 16}) most = std::max(most, 4 * Channel(row[x], shift) * Channel(row[x], shift) / 255);
                }
                return most;
            };
            const std::string where = "the strip at " + std::to_string(strip.dst.left) + ", " + std::to_string(h) + " high";
            EXPECT_GE(brightness(h - 3), 128u) << where;
            for (int y = 0; y < 4; ++y) EXPECT_LT(brightness(y), 24u) << where << ", row " << y;
            texture->Unlock();
        }
    }
}

}  // namespace
