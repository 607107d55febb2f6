// The aura picture: one generation of a strip's pixels (seed row, rise,
// decay, both pixel formats), strips of the strip file, the outline's pulse
// and what the picture draws with the effects on and off.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/Random.h"
#include "engine/scenario/Aura.h"
#include "engine/scenario/TalkCgImageAura.h"
#include "tests/engine/scenario/PictureDeviceFixture.h"
#include "tests/engine/scenario/PictureFixtures.h"

namespace {

using namespace DuruZudo;
using TovoGameSDK4th::Base::Math::CRandom;

// A strip of 32-bit pixels with guard rows above and below it.
struct GuardedStrip {
    // The guard rows lie in the same buffer as the strip, so a write up to four rows too high or
    // too low changes a known value instead of foreign memory.
    static constexpr int kGuardRows = 4;
    static constexpr uint32_t kGuard = 0xdeadbeef;
    // A width of 0 is stored as 1, so that the guards still have pixels and the strip's address is
    // valid even for an empty strip.
    GuardedStrip(int w, int h, uint32_t fill) : width(std::max(w, 1)), height(h) {
        pixels.assign(static_cast<size_t>(width) * (h + 2 * kGuardRows), kGuard);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) At(x, y) = fill;
        }
    }
    // Row 0 is the first row after the upper guard, so y may run from -4 up to height + 3.
    uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y + kGuardRows) * width + x]; }
    uint8_t* Bits() { return reinterpret_cast<uint8_t*>(&At(0, 0)); }
    bool GuardsIntact() const {
        const size_t guard = static_cast<size_t>(kGuardRows) * width;
        for (size_t i = 0; i < guard; ++i) {
            // One pass checks both ends: i counts forward through the upper guard and backward
            // from the end through the lower one.
            if (pixels[i] != kGuard || pixels[pixels.size() - 1 - i] != kGuard) return false;
        }
        return true;
    }
    int width, height;
    std::vector<uint32_t> pixels;
};

// A generation needs three pixels each way, an inner one with a neighbour on either side. Smaller
// strips, empty ones included, have to be refused before a single pixel changes.
TEST(AuraGeneration, StripsBelowThreePixelsAreLeftAlone) {
    const SIZE sizes[] = {{2, 10}, {10, 2}, {10, 1}, {1, 1}, {0, 5}, {5, 0}};
    for (const SIZE s : sizes) {
        SCOPED_TRACE(std::to_string(s.cx) + " x " + std::to_string(s.cy));
        GuardedStrip strip(s.cx, s.cy, 0xff000000u);
        const std::vector<uint32_t> before = strip.pixels;
        CRandom random;
        random.Seed(1);
        EXPECT_FALSE(GenerateAura(strip.Bits(), strip.width * 4, s.cx, s.cy, 21, 0, 128, 0, random));
        EXPECT_TRUE(strip.GuardsIntact());
        EXPECT_EQ(strip.pixels, before);
    }
}

// What the seed row holds for one colour kind: the band is an unbroken run, and a spark is a
// single pixel outside it that appears one time in three.
struct BandCase {
    int colourKind;
    uint32_t band, spark;
};

TEST(AuraGeneration, SeedRowHasTheBandAndSparksOfItsColourKind) {
    const BandCase cases[] = {
        {0, 0xff808000u, 0xffffff00u},
        {1, 0xff008080u, 0xff0080ffu},
        {2, 0xff008080u, 0xff00ffffu},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.colourKind);
        GuardedStrip strip(16, 8, 0xff000000u);
        CRandom random;
        random.Seed(42);
        // Phase 384: the band starts at a quarter of the width; counter 128:
        // it spans half the width.
        ASSERT_TRUE(GenerateAura(strip.Bits(), 64, 16, 8, 21, 384, 128, c.colourKind, random));
        EXPECT_TRUE(strip.GuardsIntact());
        // A second generator with the same seed replays the draws, which ties the test to the
        // order in which GenerateAura uses its random numbers.
        CRandom expected;
        expected.Seed(42);
        for (int x = 0; x < 16; ++x) {
            const bool inBand = x >= 4 && x < 12;
            // The condition draws only for pixels outside the band. One extra draw inside it would
            // shift the sequence for the pixels to its right.
            const uint32_t want = inBand ? c.band : (expected.Random(3) == 0 ? c.spark : 0u);
            // The seed row is the last but one, 8 - 2 = 6.
            EXPECT_EQ(strip.At(x, 6), want) << x;
        }
        EXPECT_EQ(strip.At(0, 7), 0xff000000u) << "the bottom row keeps what it held";
    }
}

TEST(AuraGeneration, TheFlameRisesOneRowAndFadesInItsDecayingChannel) {
    struct Case {
        int colourKind;
        uint32_t fill;      // every pixel before
        uint32_t risen;     // row 0 after one generation
    };
    const Case cases[] = {
        // R averaged, G with the decay masks (255 + 249 + 255 + 242) / 4 = 250, B zero.
        {0, 0xff40ffffu, 0xff40fa00u},
        // B averaged, G decaying, R zero.
        {1, 0xffffff40u, 0xff00fa40u},
        // G averaged, B decaying, R zero.
        {2, 0xffff40ffu, 0xff0040fau},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colourKind);
        GuardedStrip strip(6, 6, c.fill);
        CRandom random;
        random.Seed(3);
        // In a strip six rows high the seed row is row 4. Row 0 is made from rows 1 and 2 only, so
        // the random seeds cannot reach it in one generation and its value is exact.
        ASSERT_TRUE(GenerateAura(strip.Bits(), 24, 6, 6, 21, 0, 1, c.colourKind, random));
        EXPECT_EQ(strip.At(1, 0), c.risen);
        EXPECT_EQ(strip.At(4, 0), c.risen);
        // Columns 0 and 5 lack a neighbour on one side, so the rise leaves them out.
        EXPECT_EQ(strip.At(0, 0), c.fill) << "the outer columns keep what they held";
        EXPECT_EQ(strip.At(5, 2), c.fill);
    }
}

// Every risen pixel of strips of any width (the vector steps and the rest
// of each row alike), against the rise worked out channel by channel.
TEST(AuraGeneration, EveryPixelRisesToTheAverageOfItsChannels) {
    // Bit positions of the channels in a 32-bit pixel. Kind 0, for example, averages red at 16,
    // lets green at 8 decay and clears blue.
    struct Shifts {
        int plain, decaying;  // the third channel is cleared
    };
    const Shifts kinds[] = {{16, 8}, {0, 8}, {8, 0}};
    const auto channel = [](uint32_t p, int shift) { return (p >> shift) & 0xffu; };
    constexpr int kHeight = 5;
    // These widths give from 1 to 19 inner pixels in a row, so many different remainders follow
    // the vector steps.
    for (int w = 3; w <= 21; ++w) {
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE("width " + std::to_string(w) + " kind " + std::to_string(kind));
            GuardedStrip strip(w, kHeight, 0);
            CRandom fill;
            fill.Seed(static_cast<uint32_t>(w * 3 + kind));
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < w; ++x) strip.At(x, y) = 0xff000000u | (fill.Next() & 0xffffffu);
            }
            // Copied before the generation, so it still holds the pixels that the rise starts
            // from.
            GuardedStrip want = strip;
            CRandom random;
            random.Seed(5);
            ASSERT_TRUE(GenerateAura(strip.Bits(), w * 4, w, kHeight, 21, 100, 30, kind, random));
            ASSERT_TRUE(strip.GuardsIntact());
            // The seed row is random and has its own test, so it is taken from the result. This
            // must come before the loop, because the lowest rows rise from the new seeds.
            for (int x = 0; x < w; ++x) want.At(x, kHeight - 2) = strip.At(x, kHeight - 2);
            const Shifts k = kinds[kind];
            // The rows go from top to bottom. Row j - 1 is written only after it has served as a
            // source, so each row rises from values that are still unchanged.
            for (int j = 1; j <= kHeight - 2; ++j) {
                for (int i = 1; i <= w - 2; ++i) {
                    const uint32_t l = want.At(i - 1, j), c = want.At(i, j), r = want.At(i + 1, j),
                                   b = want.At(i, j + 1);
                    const uint32_t plain =
                        (channel(l, k.plain) + channel(c, k.plain) + channel(r, k.plain) + channel(b, k.plain)) / 4;
                    // Decay clears bits instead of subtracting: 0xf9 takes up to 6 from the pixel
                    // itself and 0xf2 up to 13 from the one below. A value of 16 has none of these
                    // bits and passes unchanged.
                    const uint32_t decay = (channel(l, k.decaying) + (channel(c, k.decaying) & 0xf9u) +
                                            channel(r, k.decaying) + (channel(b, k.decaying) & 0xf2u)) / 4;
                    want.At(i, j - 1) = 0xff000000u | (plain << k.plain) | (decay << k.decaying);
                }
            }
            EXPECT_EQ(strip.pixels, want.pixels);
        }
    }
}

// A pre-roll that rises only the rows the colour has reached (two more each
// generation) leaves every pixel as rising the whole strip does.
TEST(AuraGeneration, RisingOnlyWhereTheColourHasClimbedChangesNoPixel) {
    const SIZE sizes[] = {{3, 3}, {7, 4}, {28, 365}, {40, 9}};
    for (const SIZE s : sizes) {
        for (int colourKind = 0; colourKind < 3; ++colourKind) {
            SCOPED_TRACE(std::to_string(s.cx) + " x " + std::to_string(s.cy) + " kind " + std::to_string(colourKind));
            GuardedStrip whole(s.cx, s.cy, 0xff000000u), front(s.cx, s.cy, 0xff000000u);
            // The last rounds run past the top: for a height of 4, i reaches 3 and the first row
            // given is 4 - 2 - 6 = -4, which has to work like the whole strip.
            for (int i = 0; i < s.cy / 2 + 2; ++i) {
                // Both strips need equal random numbers in each round; otherwise their seed rows
                // would differ before the rise is compared.
                CRandom a, b;
                a.Seed(static_cast<uint32_t>(i));
                b.Seed(static_cast<uint32_t>(i));
                ASSERT_TRUE(GenerateAura(whole.Bits(), s.cx * 4, s.cx, s.cy, 21, i * 7, i + 1, colourKind, a));
                ASSERT_TRUE(GenerateAura(front.Bits(), s.cx * 4, s.cx, s.cy, 21, i * 7, i + 1, colourKind, b,
                                         s.cy - 2 - 2 * i));
            }
            // Colour climbs two rows a round because each pixel also takes from the row two below
            // it. Rows higher than that are opaque black, and black rises to the same black, so
            // skipping them changes nothing.
            EXPECT_EQ(front.pixels, whole.pixels);
            EXPECT_TRUE(front.GuardsIntact());
        }
    }
}

TEST(AuraGeneration, SixteenBitStripsGetNibbleColours) {
    std::vector<uint16_t> pixels(8 * 5, 0xf000);
    CRandom random;
    random.Seed(8);
    ASSERT_TRUE(GenerateAura(reinterpret_cast<uint8_t*>(pixels.data()), 16, 8, 5, 26, 384, 128, 0, random));
    // The seed row of five is row 3, and phase 384 starts the band at a quarter of eight columns,
    // column 2. Each 128 is cut to the nibble 8, and the unused nibble is 0xF.
    EXPECT_EQ(pixels[3 * 8 + 2], 0xf880u) << "band (128, 128, 0) as X4R4G4B4";
    EXPECT_FALSE(GenerateAura(reinterpret_cast<uint8_t*>(pixels.data()), 16, 8, 5, 23, 0, 1, 0, random))
        << "other formats are left alone";
}

TEST(AuraNames, StripFileAndOutlineSitBesideTheImage) {
    EXPECT_EQ(CTalkCgImageAura::StripFileOf("ev\\fire.bmp"), "ev\\fire.txt");
    EXPECT_EQ(CTalkCgImageAura::OutlineFileOf("ev\\fire.bmp"), "ev\\fire_ol.bmp");
}

// ---- the picture ----

TEST(AuraPicture, OutlinePulsesAndDrawsOnlyWithTheEffectsOn) {
    gloam::testing::PictureStage stage;
    // The picture comes from the pool and its outline from the image store, and each has its own
    // log, so the draws can be counted separately.
    stage.pool.Add("ev\\fire.bmp", 100, 80);
    stage.images.Add("ev\\fire_ol.bmp", 100, 80);
    ASSERT_TRUE(stage.manager->LoadAura(20, true, "ev\\fire.bmp", 0));
    auto* aura = dynamic_cast<CTalkCgImageAura*>(stage.manager->FindImage(20));
    ASSERT_NE(aura, nullptr);
    EXPECT_TRUE(aura->GetOutline().IsLoaded());
    // A missing strip file does not make LoadAura fail; the aura just has no strips.
    EXPECT_TRUE(aura->GetAura().GetStrips().empty()) << "no strip file";
    aura->ShowNow();
    aura->SetPosition(30, 40);
    std::vector<int> alphas;
    // Phase 128 at the 32nd update means 4 a frame, so 128 updates make 512, which takes in both
    // the peak at 128 and the low point at 384.
    for (int i = 1; i <= 128; ++i) {
        aura->Update();
        alphas.push_back(aura->GetOutline().GetAlpha());
    }
    EXPECT_EQ(alphas[31], 255) << "phase 128";
    EXPECT_EQ(alphas[95], 128) << "phase 384";
    EXPECT_EQ(*std::min_element(alphas.begin(), alphas.end()), 128);
    // The logs are emptied right before Draw, so that the counts after it belong to this one call.
    stage.images.log.clear();
    stage.pool.log.clear();
    aura->Draw();
    ASSERT_EQ(stage.images.log.size(), 1u);
    EXPECT_EQ(stage.images.log[0].call.group, gloam::testing::RecordingTexture::Group::Add);
    EXPECT_EQ(stage.images.log[0].call.dst.left, 30.0f);
    // The multiplication copies the alpha into all four bytes, 128 giving 0x80808080, so the added
    // outline fades in its colour as well.
    EXPECT_EQ(stage.images.log[0].call.colour, static_cast<uint32_t>(alphas.back()) * 0x01010101u);
    EXPECT_EQ(stage.pool.log.size(), 1u) << "the picture itself";
    stage.config.SetEffect(false);
    stage.images.log.clear();
    aura->Draw();
    EXPECT_TRUE(stage.images.log.empty());
    // The log was just found empty, so the single entry after this call can only come from
    // DrawSmall.
    aura->DrawSmall();
    EXPECT_EQ(stage.images.log.size(), 1u) << "the small variant draws the outline whatever the setting";
}

class AuraDeviceTest : public gloam::testing::PictureDeviceTest {};

TEST_F(AuraDeviceTest, StripFileMakesStripsAndSkipsThoseTooSmall) {
    CAura aura;
    // A line holds bottom, left and right, and the strip reaches up to row 0. The first is 60 wide
    // and 40 high. The second is only 2 high and the third only 2 wide, so both are skipped; the
    // fourth passes with a width of 3. The list ends at ##, so the last line makes no strip.
    dir.Write("ev/fire.txt", "aura of fire\n#aura_pos\n40,100,160\n2,0,50\n10,5,7\n12,0,3\n##\n20,0,30\n");
    ASSERT_TRUE(aura.Load("ev\\fire.txt", 1));
    const auto& strips = aura.GetStrips();
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].dst.left, 100);
    EXPECT_EQ(strips[0].dst.right, 160);
    EXPECT_EQ(strips[0].dst.bottom, 40);
    // Half of the height 40 is 20 rounds: the phase ends at 20 and the counter one ahead at 21.
    EXPECT_EQ(strips[0].counter, 21) << "pre-rolled H / 2 times";
    EXPECT_EQ(strips[0].phase, 20);
    EXPECT_EQ(aura.GetTexture(0)->GetSize().cx, 60);
    EXPECT_EQ(strips[1].src.right, 3);

    // The marker must be the second line. The load fails without it and also drops the strips of
    // the earlier load, so no old aura is left behind.
    dir.Write("ev/bad.txt", "aura\nnot_aura_pos\n40,100,160\n");
    EXPECT_FALSE(aura.Load("ev\\bad.txt", 0));
    EXPECT_TRUE(aura.GetStrips().empty());
}

// Strip files asking for strips of any size and number: each strip is held
// to the canvas (one log line), the strips stop at the canvas's area and
// at the strip limit, and their arithmetic holds wherever the picture is.
struct StripLimitCase {
    const char* name;
    std::string lines;           // after "#aura_pos"
    std::vector<SIZE> textures;  // the strips' texture sizes; the first's columns:
    LONG left, right;
    size_t logLines;
};

std::string Repeat(const std::string& line, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += line;
    return all;
}

TEST_F(AuraDeviceTest, StripFilesAreHeldToWhatTheCanvasShows) {
    // The canvas is 800 x 600. Eight strips of 800 x 75 fill its 480000 pixels exactly, so the
    // ninth is dropped. With columns at both ends of the integers, right minus left no longer fits
    // 32 bits; the width still has to come out as 800, counted from the left edge.
    const StripLimitCase cases[] = {
        {"the demo's strips", "262,30,110\n206,90,210\n", {{80, 262}, {120, 206}}, 30, 110, 0},
        {"wider than the canvas", "40,0,1500\n", {{800, 40}}, 0, 800, 1},
        {"taller than the canvas", "2000,10,110\n", {{100, 600}}, 10, 110, 1},
        {"columns at the ends of the integers", "40,-2147483648,2147483647\n", {{800, 40}}, INT_MIN,
         INT_MIN + 800, 1},
        {"more strips than the limit", Repeat("4,0,4\n", 100),
         std::vector<SIZE>(CAura::kMaxStrips, SIZE{4, 4}), 0, 4, 1},
        {"more than the canvas's area", Repeat("75,0,800\n", 9), std::vector<SIZE>(8, SIZE{800, 75}), 0, 800, 1},
    };
    for (const StripLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("ev/fire.txt", "fire\n#aura_pos\n" + c.lines + "##\n");
        CAura aura;
        // Cleared for each case, so the line count covers this load alone. A limit is reported
        // once, even when it drops many strips.
        log.Clear();
        ASSERT_TRUE(aura.Load("ev\\fire.txt", 0));
        ASSERT_EQ(aura.GetStrips().size(), c.textures.size());
        for (size_t i = 0; i < c.textures.size(); ++i) {
            EXPECT_EQ(aura.GetTexture(i)->GetSize().cx, c.textures[i].cx) << i;
            EXPECT_EQ(aura.GetTexture(i)->GetSize().cy, c.textures[i].cy) << i;
        }
        EXPECT_EQ(aura.GetStrips()[0].dst.left, c.left);
        EXPECT_EQ(aura.GetStrips()[0].dst.right, c.right);
        EXPECT_EQ(log.Take().size(), c.logLines);
        // At these positions adding a strip's own columns can pass the range of an integer.
        // Nothing is compared here; the draws only have to get through.
        for (const POINT at : {POINT{0, 0}, POINT{INT_MAX, INT_MAX}, POINT{INT_MIN, INT_MIN}}) {
            aura.SetPosition(at);
            aura.ClearDrawn();
            Render(0xff000000, [&] { aura.Draw(); });
        }
    }
}

TEST_F(AuraDeviceTest, OneAuraRegeneratesEverySecondFrame) {
    CAura aura;
    dir.Write("ev/fire.txt", "x\n#aura_pos\n40,0,60\n");
    ASSERT_TRUE(aura.Load("ev\\fire.txt", 0));
    const ScopedEffectSeed seed(5);
    std::vector<bool> regenerated;
    // The flip is shared by all auras and outlives a test, so it is set to a known value before
    // the frames are counted.
    CAura::SetSharedFlip(false);
    for (int frame = 0; frame < 4; ++frame) {
        aura.ClearDrawn();
        Render(0xff000000, [&] { aura.Draw(); });
        // Draw turns the flip over once a frame; starting from false, the first frame leaves it
        // true.
        regenerated.push_back(CAura::GetSharedFlip());
    }
    EXPECT_EQ(regenerated, (std::vector<bool>{true, false, true, false}));
    // The counter goes up in each of the four frames, not just in the two where the flip reads
    // true. Its start value 21 comes from the 20 pre-roll rounds of a strip 40 rows high.
    EXPECT_EQ(aura.GetStrips()[0].counter, 21 + 4);
}

}  // namespace
