// The effects made of pixels, drawn between two demo pictures and checked
// pixel by pixel: the dissolve patterns, the noise that moves pixels along
// their own row or column only, the rule fade's mask against the rule, and
// which way the rule fade, the noise and the blur draw on which device.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/transitions/Trans3DBitmapFade.h"
#include "engine/transitions/Trans3DBlur.h"
#include "engine/transitions/Trans3DDissolve.h"
#include "engine/transitions/Trans3DFade.h"
#include "tests/engine/transitions/BlendModel.h"
#include "tests/engine/transitions/Trans3DFixture.h"

namespace {

using namespace DuruZudo;
using Caps = D3DCAPS8;
using Frame = std::vector<uint32_t>;
namespace Graphics = TovoGameSDK4th::Base::Graphics;

constexpr int kW = 800, kH = 600;

using gloam::testing::BlendFrames;
using gloam::testing::BlendOver;

// "" when equal, else where and how many pixels differ.
std::string Diff(const Frame& got, const Frame& want) {
    size_t count = 0, first = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i] && count++ == 0) first = i;
    }
    if (count == 0) return "";
    return std::to_string(count) + " pixels differ, first (" + std::to_string(first % kW) + ", " +
           std::to_string(first / kW) + ")";
}

class Trans3DPixelTest : public gloam::testing::Trans3DDemoFixture {
protected:
    void SetUp() override {
        Trans3DDemoFixture::SetUp();
        from = Alone(oldPicture);
        to = Alone(newPicture);
    }
    void TearDown() override {
        d3d8::CurrentSettings().refusedShaderInstructions.clear();
        Trans3DDemoFixture::TearDown();
    }
    // A frame of an effect that draws the outgoing picture over the incoming one.
    Frame OverNew(bool (*draw)(CD3DDevice*, ITexture*, ITexture*, int, int), int progress, int arg) {
        return Shot([&] {
            newPicture->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
            EXPECT_TRUE(draw(device, oldPicture, nullptr, progress, arg));
        });
    }
    Frame Noise(int progress, bool columns) {
        draws.Restart();
        return Shot([&] { EXPECT_TRUE(DrawTrans3DZyamiZyami(device, oldPicture, newPicture, progress, columns)); });
    }
    Frame RuleFade(int progress) {
        return Shot([&] {
            newPicture->Draw(0.0f, 0.0f, 0xFFFFFFFFu);
            EXPECT_TRUE(DrawTrans3DBitmapFade(device, oldPicture, nullptr, progress));
        });
    }
    Frame Blur(int progress) {
        return Shot([&] { EXPECT_TRUE(DrawTrans3DBlur(device, oldPicture, newPicture, progress, kTrans3DBothSides)); });
    }
    // The picture's own frames again, on the device as it now is.
    void Refresh() {
        from = Alone(oldPicture);
        to = Alone(newPicture);
    }
    // The rule fade's frame by the model: the outgoing picture with the alpha
    // of the rule level at (2 (x / 2), 2 (y / 2)), over the incoming one.
    Frame RuleModel(int progress, int ruleWidth, int ruleHeight) {
        const Graphics::CBitmapFadeInfo* rule = Graphics::GetBitmapFadeInfo();
        const int e = rule->GetParam();
        const int front = (256 + e) * progress / 1024;
        Frame want(to);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const int rx = 2 * (x / 2), ry = 2 * (y / 2);
                // Where the rule does not reach the mask keeps no alpha.
                if (rx >= ruleWidth || ry >= ruleHeight) continue;
                const int level = rule->GetData()[ry * rule->GetPitch() + rx];
                const int alpha = std::clamp(510 - 255 - 256 * (front - level) / (e + 1), 0, 255);
                const size_t i = static_cast<size_t>(y * kW + x);
                want[i] = BlendOver(from[i], to[i], static_cast<uint32_t>(alpha));
            }
        }
        return want;
    }
    // Every pixel of the frame comes from the same row (or column) of the
    // picture, or is black; the count of pixels that moved.
    static int MovedAlongOnly(const Frame& got, const Frame& picture, bool columns) {
        int moved = 0;
        for (int a = 0; a < (columns ? kW : kH); ++a) {
            std::set<uint32_t> line = {0};
            for (int b = 0; b < (columns ? kH : kW); ++b) line.insert(picture[columns ? b * kW + a : a * kW + b]);
            for (int b = 0; b < (columns ? kH : kW); ++b) {
                const size_t i = static_cast<size_t>(columns ? b * kW + a : a * kW + b);
                EXPECT_EQ(line.count(got[i]), 1u) << "pixel " << i % kW << ", " << i / kW << " from elsewhere";
                if (line.count(got[i]) == 0) return -1;
                moved += got[i] != picture[i];
            }
        }
        return moved;
    }

    Frame from, to;
};

// ---- dissolves ----

TEST_F(Trans3DPixelTest, DissolvesShowTheOutgoingPictureInTheirPatternAlsoInTiles) {
    // Bit1 at 500 (threshold 524) shows the cells of levels up to 588; Bit2
    // at 1022 (threshold 2) only the cell of level 64, the top-left one.
    const int bit1[16] = {256, 640, 128, 768, 896, 512, 1024, 384, 128, 768, 256, 640, 1024, 384, 896, 512};
    const int bit2[16] = {64, 128, 192, 256, 768, 832, 896, 320, 704, 1024, 960, 384, 640, 576, 512, 448};
    auto pattern = [&](const int (&levels)[16], int threshold) {
        Frame want(to);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const size_t i = static_cast<size_t>(y * kW + x);
                if (threshold >= levels[(y & 3) * 4 + (x & 3)] - 64) want[i] = from[i];
            }
        }
        return want;
    };
    for (bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiles of 512" : "one tile");
        if (tiled) {
            RemakeWithPictures([](Caps& c) { c.MaxTextureWidth = c.MaxTextureHeight = 512; });
            Refresh();
        }
        EXPECT_EQ(Diff(OverNew(&DrawTrans3DBit, 500, 1), pattern(bit1, 524)), "");
        EXPECT_EQ(Diff(OverNew(&DrawTrans3DBit, 961, 1), to), "");
        EXPECT_EQ(Diff(OverNew(&DrawTrans3DBit, 1022, 2), pattern(bit2, 2)), "");
        // Bit3: whole 4 x 4 blocks, about half of them at 512.
        const Frame f = OverNew(&DrawTrans3DBit, 512, 3);
        int shown = 0, blocks = 0;
        for (int by = 0; by < kH; by += 4) {
            for (int bx = 0; bx < kW; bx += 4) {
                const size_t corner = static_cast<size_t>(by * kW + bx);
                const bool old = f[corner] == from[corner] && from[corner] != to[corner];
                for (int y = by; y < by + 4; ++y) {
                    for (int x = bx; x < bx + 4; ++x) {
                        const size_t i = static_cast<size_t>(y * kW + x);
                        if (from[corner] != to[corner]) {
                            ASSERT_EQ(f[i], old ? from[i] : to[i]) << x << "," << y;
                        }
                    }
                }
                shown += old;
                blocks += from[corner] != to[corner];
            }
        }
        EXPECT_NEAR(shown, blocks / 2, blocks / 10);
    }
}

// ---- noise ----

TEST_F(Trans3DPixelTest, NoiseMovesPixelsAlongTheirRowOrColumnOnly) {
    EXPECT_EQ(Trans3DZyamiZyamiAmplitude(511, false), 126);
    EXPECT_EQ(Trans3DZyamiZyamiAmplitude(512, false), 127);
    EXPECT_EQ(Trans3DZyamiZyamiAmplitude(1022, false), 1);
    EXPECT_EQ(Trans3DZyamiZyamiAmplitude(4, false), 0);
    EXPECT_EQ(Trans3DZyamiZyamiAmplitude(1022, true), 1);
    EXPECT_EQ(Trans3DZyamiZyamiAmplitude(512, true), 100);
    EXPECT_EQ(Trans3DZyamiZyamiKernelValue(300), 874);
    EXPECT_EQ(Trans3DZyamiZyamiKernelValue(700), 862);
    for (bool shaded : {true, false}) {
        SCOPED_TRACE(shaded ? "pixel program" : "software kernels");
        if (!shaded) {
            RemakeWithPictures([](Caps& c) { c.PixelShaderVersion = 0xFFFF0101; });
            Refresh();
        }
        for (bool columns : {false, true}) {
            SCOPED_TRACE(columns ? "columns" : "rows");
            // The title's background is even along much of its rows: a
            // pixel moved there keeps its colour.
            EXPECT_GT(MovedAlongOnly(Noise(300, columns), from, columns), kW * kH / 20);
            EXPECT_GT(MovedAlongOnly(Noise(700, columns), to, columns), kW * kH / 20);
            // The same numbers tear the same way.
            EXPECT_EQ(Noise(700, columns), Noise(700, columns));
            if (shaded) {
                // Amplitudes 0 and 1: no ramp at all, nothing moves.
                EXPECT_EQ(Diff(Noise(4, columns), from), "");
                EXPECT_EQ(Diff(Noise(1022, columns), to), "");
            }
        }
    }
}

// ---- the rule fade ----

TEST_F(Trans3DPixelTest, RuleFadeMaskFollowsTheRule) {
    for (int edge : {128, 0, 254}) {
        Graphics::SetBitmapFadeParam(edge);
        ASSERT_EQ(ChooseTrans3DBitmapFadePath(device, oldPicture), Trans3DBitmapFadePath::Mask);
        for (int progress : {1, 300, 700, 1022}) {
            EXPECT_EQ(Diff(RuleFade(progress), RuleModel(progress, kW, kH)), "") << "edge " << edge << " at " << progress;
        }
    }
}

TEST_F(Trans3DPixelTest, RuleFadeProgramAgreesWithTheMaskAtTheMidpoint) {
    // At 512 with the full edge both give the outgoing picture the rule's
    // level as its alpha (the mask takes every second column's).
    ASSERT_EQ(ChooseTrans3DBitmapFadePath(device, oldPicture), Trans3DBitmapFadePath::Shader);
    const Frame shaded = RuleFade(512);
    RemakeWithPictures([](Caps& c) { c.PixelShaderVersion = 0xFFFF0101; });
    Refresh();
    ASSERT_EQ(ChooseTrans3DBitmapFadePath(device, oldPicture), Trans3DBitmapFadePath::Mask);
    const Frame masked = RuleFade(512);
    EXPECT_EQ(Diff(masked, RuleModel(512, kW, kH)), "");
    int far = 0;
    for (size_t i = 0; i < shaded.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            far += std::abs(int((shaded[i] >> shift) & 0xFF) - int((masked[i] >> shift) & 0xFF)) > 3;
        }
    }
    EXPECT_EQ(far, 0);
    EXPECT_NE(shaded, to);
}

TEST_F(Trans3DPixelTest, RuleFadePathsByDeviceEdgeAndPicture) {
    struct Case {
        const char* name;
        void (*caps)(Caps&);
        int edge;
        Trans3DBitmapFadePath path;
    };
    const Case cases[] = {
        {"pixel shader 1.4, full edge", [](Caps&) {}, 255, Trans3DBitmapFadePath::Shader},
        {"pixel shader 1.4, edge 254", [](Caps&) {}, 254, Trans3DBitmapFadePath::Mask},
        {"pixel shader 1.2", [](Caps& c) { c.PixelShaderVersion = 0xFFFF0102; }, 255, Trans3DBitmapFadePath::Shader},
        {"pixel shader 1.1", [](Caps& c) { c.PixelShaderVersion = 0xFFFF0101; }, 255, Trans3DBitmapFadePath::Mask},
        {"one stage", [](Caps& c) { c.MaxTextureBlendStages = 1; }, 255, Trans3DBitmapFadePath::Plain},
        {"tiles", [](Caps& c) { c.MaxTextureWidth = c.MaxTextureHeight = 512; }, 255, Trans3DBitmapFadePath::Plain},
    };
    for (const Case& c : cases) {
        RemakeWithPictures(c.caps);
        Graphics::SetBitmapFadeParam(c.edge);
        EXPECT_EQ(ChooseTrans3DBitmapFadePath(device, oldPicture), c.path) << c.name;
    }
}

// Fault: a rule fade started with no rule loaded drew an empty mask (only
// the incoming picture) instead of the plain fade.
TEST_F(Trans3DPixelTest, RuleFadeWithoutARuleIsThePlainFade) {
    Graphics::ReleaseBitmapFade();
    EXPECT_EQ(ChooseTrans3DBitmapFadePath(device, oldPicture), Trans3DBitmapFadePath::Plain);
    for (int progress : {300, 512}) {
        EXPECT_EQ(Diff(RuleFade(progress), BlendFrames(from, to, 255 - progress / 4)), "") << progress;
    }
}

// Fault: reads of the rule stay inside its plane. A rule loaded smaller than
// the screen fades only where it reaches; the rest shows the incoming picture.
TEST_F(Trans3DPixelTest, RuleFadeReadsOnlyWhatTheRuleHolds) {
    for (const SIZE size : {SIZE{300, 200}, SIZE{801, 7}, SIZE{2, 600}}) {
        ASSERT_TRUE(Graphics::LoadBitmapFade("rule\\r_001.bmp", size.cx, size.cy));
        Graphics::SetBitmapFadeParam(100);
        EXPECT_EQ(Diff(RuleFade(400), RuleModel(400, size.cx, size.cy)), "") << size.cx << " x " << size.cy;
    }
}

// Fault: programs that cannot be assembled were used anyway; the effects
// now draw their other way, as on a device without the programs' versions.
TEST_F(Trans3DPixelTest, ProgramsThatCannotBeMadeLeaveTheOtherPath) {
    RemakeWithPictures([](Caps& c) { c.PixelShaderVersion = 0xFFFF0101; });
    const Frame rule = RuleFade(400);
    RemakeWithPictures([](Caps& c) { c.MaxTextureBlendStages = 3; });
    const Frame blur = Blur(400);
    RemakeWithPictures([](Caps& c) { c.PixelShaderVersion = 0xFFFF0103; });
    const Frame rows = Noise(400, false), columns = Noise(600, true);

    RemakeWithPictures([](Caps&) {});
    const Frame shadedBlur = Blur(400);
    const Frame shadedRows = Noise(400, false);
    d3d8::CurrentSettings().refusedShaderInstructions = {"sub", "mul"};
    RemakeWithPictures([](Caps&) {});
    log.Clear();
    EXPECT_EQ(ChooseTrans3DBitmapFadePath(device, oldPicture), Trans3DBitmapFadePath::Mask);
    EXPECT_EQ(Diff(RuleFade(400), rule), "");
    EXPECT_EQ(Diff(Blur(400), blur), "");
    EXPECT_EQ(Diff(Noise(400, false), rows), "");
    EXPECT_EQ(Diff(Noise(600, true), columns), "");
    EXPECT_FALSE(log.Lines().empty());  // the assembler's refusals are logged
    // The programs, once they can be made again, are used again.
    d3d8::CurrentSettings().refusedShaderInstructions.clear();
    EXPECT_EQ(Diff(Blur(400), shadedBlur), "");
    EXPECT_EQ(Diff(Noise(400, false), shadedRows), "");
    EXPECT_NE(shadedBlur, blur);
    EXPECT_NE(shadedRows, rows);
}

}  // namespace
