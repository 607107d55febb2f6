// The five slash sequences step by step: their states, waits, flashes,
// shakes, wipes and the spark layer, and where each ends.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/scenario/ConfigData.h"
#include "engine/scenario/TalkCgImageZangeki.h"
#include "engine/scenario/ZangekiBase.h"
#include "tests/engine/scenario/PictureFixtures.h"

namespace {

using namespace DuruZudo;

// Expected state, flash and wait right after the given update. Milestones must stand in rising
// order of update: the loop looks at one pending milestone at a time, so one out of order would
// never match and would hold up those behind it.
struct Milestone {
    int update;  // after this many updates
    int state;
    int flash;
    int wait;
};

struct SequenceCase {
    const char* name;
    int kind, a, b;
    int endsAfter;  // the update in which it reaches state 0
    std::vector<Milestone> milestones;
};

TEST(ZangekiSequence, EachEffectStepsThroughItsStatesAndEndsByItself) {
    const SequenceCase cases[] = {
        {"three slashes with sparks", 0, 0, 0, 140,
         {{1, 2, 0, 0}, {2, 3, 1, 6}, {9, 4, 0, 14}, {25, 6, 1, 6}, {68, 11, 0, 0}, {77, 12, 0, 0},
          {83, 14, 2, 12}, {96, 15, 3, 12}, {109, 17, 0, 0}, {139, 18, 0, 0}}},
        {"one slash", 1, 0, 3, 18, {{1, 2, 0, 0}, {10, 3, 0, 0}, {11, 4, 3, 6}, {17, 4, 0, 0}}},
        {"three slashes", 2, 1, 0, 104, {{1, 2, 0, 0}, {11, 3, 0, 0}, {12, 4, 3, 12}, {73, 11, 0, 0}, {103, 12, 0, 0}}},
        {"slash and blow", 3, 0, 0, 169,
         {{1, 2, 0, 0}, {10, 3, 0, 0}, {11, 4, 0, 4}, {30, 8, 0, 10}, {63, 11, 0, 0}, {148, 13, 0, 0}, {149, 14, 0, 0}}},
        {"slash and clash", 4, 0, 9, 57, {{10, 3, 0, 0}, {11, 4, 3, 6}, {25, 6, 11, 0}, {26, 8, 10, 0}, {56, 9, 0, 0}}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConfigData config;
        auto effect = MakeZangeki(c.kind, &config);
        ASSERT_NE(effect, nullptr);
        effect->Begin(c.a, c.b);
        EXPECT_EQ(effect->GetState(), 1);
        size_t next = 0;
        int update = 0;
        // The cap turns a sequence that never ends into a failed endsAfter check instead of a
        // hang.
        while (!effect->IsEnd() && update < 1000) {
            effect->Update();
            ++update;
            if (next < c.milestones.size() && c.milestones[next].update == update) {
                const Milestone& m = c.milestones[next++];
                SCOPED_TRACE(update);
                EXPECT_EQ(effect->GetState(), m.state);
                EXPECT_EQ(effect->GetFlash(), m.flash);
                EXPECT_EQ(effect->GetWait(), m.wait);
            }
        }
        EXPECT_EQ(update, c.endsAfter);
        // Catches a milestone that was never compared, for instance one placed after the effect's
        // end.
        EXPECT_EQ(next, c.milestones.size());
    }
    // Kinds run from 0 to 4; the first number past them yields no effect.
    EXPECT_EQ(MakeZangeki(5, nullptr), nullptr);
}

// The effects volume A[9] is a setting a script may write anything into:
// every sequence plays its sounds and ends at either end of its field.
TEST(ZangekiSequence, EffectsVolumesAtTheEndsOfTheirField) {
    for (int volume : {INT_MAX, INT_MIN}) {
        for (int kind = 0; kind < 5; ++kind) {
            CConfigData config;
            config.SetConfigData(9, volume);
            auto effect = MakeZangeki(kind, &config);
            ASSERT_NE(effect, nullptr);
            effect->Begin(0, 0);
            for (int update = 0; update < 1000 && !effect->IsEnd(); ++update) effect->Update();
            EXPECT_TRUE(effect->IsEnd()) << volume << " kind " << kind;
        }
    }
}

TEST(ZangekiSequence, AFlashOfNPaintsNMinusOneFrames) {
    CConfigData config;
    CZangeki5 effect(&config);
    effect.Begin(0, 0);
    std::vector<int> painted;
    for (int update = 1; update <= 57; ++update) {
        effect.Update();
        // The flash is read after Update, so a flash of 4 shows 3, 2, 1 in updates 11 to 13 and is
        // 0 in update 14; a flash of 12 shows 11 down to 1 in updates 25 to 35.
        if (effect.GetFlash() > 0) painted.push_back(update);
    }
    const std::vector<int> expected = {11, 12, 13, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
    EXPECT_EQ(painted, expected) << "flash 4 then flash 12";
}

TEST(ZangekiSequence, WipesRevealTheSlashInItsDirection) {
    struct Case {
        int variant;
        int direction;
        RECT after3;  // the sprite's rectangle after three wipe steps
    };
    // Three steps uncover 3 x 60 = 180 rows or 3 x 80 = 240 columns of the 800 x 600 area.
    // Direction 0 grows from the top, 1 from the bottom (600 - 180 = 420), 2 from the left and 3
    // from the right (800 - 240 = 560).
    const Case cases[] = {
        {0, 0, RECT{0, 0, 800, 180}},  {4, 1, RECT{0, 420, 800, 600}}, {8, 2, RECT{0, 0, 240, 600}},
        {9, 3, RECT{560, 0, 800, 600}}, {11, 3, RECT{560, 0, 800, 600}}, {12, 0, RECT{0, 0, 800, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        CConfigData config;
        CZangeki2 effect(&config);
        effect.Begin(0, c.variant);
        EXPECT_EQ(effect.GetDirection(), c.direction);
        for (int i = 0; i < 3; ++i) effect.Update();
        const RECT r = effect.GetSprite().GetDestRect();
        EXPECT_EQ(r.left, c.after3.left);
        EXPECT_EQ(r.top, c.after3.top);
        EXPECT_EQ(r.right, c.after3.right);
        EXPECT_EQ(r.bottom, c.after3.bottom);
        EXPECT_EQ(effect.GetSprite().GetAlpha(), 255);
    }
}

TEST(ZangekiSequence, ShakesSwingEveryEightUpdatesAndTheDecayingOneDiesAway) {
    CConfigData config;
    CZangeki2 effect(&config);
    effect.Begin(0, 0);
    std::vector<int> xs;
    for (int i = 0; i < 40; ++i) {
        // Sampled before Update, so xs[k] is the offset after k updates.
        xs.push_back(effect.GetShakeOffset().x);
        EXPECT_EQ(effect.GetShakeOffset().y, 0);
        effect.Update();
    }
    // After update k the counter is k: sin((k + 3) x 64) x (30 - k), shifted
    // arithmetically (so rounded down).
    EXPECT_EQ(xs[0], 0) << "before the first step";
    EXPECT_EQ(xs[1], 0) << "sin(256) is 0";
    // A full turn is 512 units, so 64 is 45 degrees and the swing repeats after 8 updates. For k =
    // 2, sin(320) is about -0.707; times 28 that is -19.8, rounded down to -20.
    EXPECT_EQ(xs[2], -20);
    EXPECT_EQ(xs[3], -27);
    EXPECT_EQ(xs[7], 23);
    EXPECT_EQ(xs[11], -19) << "the next swing, eight updates on";
    // At k = 31 the factor 30 - k is negative and the formula would give sin(128) x -1 = -1; the 0
    // shows that the shake stops instead of growing again.
    EXPECT_EQ(xs[31], 0);
    EXPECT_EQ(xs[39], 0) << "dies away after 30 steps";
    effect.SetShake(CZangekiBase::kShakeSteady);
    EXPECT_EQ(effect.GetShakeOffset().x, 20) << "sin(2 x 64) x 20";
}

TEST(ZangekiSequence, SparksLiveThirtyFiveUpdates) {
    CConfigData config;
    CZangeki1 effect(&config);
    effect.Begin(0, 0);
    const int spawns[] = {9, 32, 53};  // the updates of the three strikes
    for (int update = 1; update <= 100; ++update) {
        effect.Update();
        size_t expected = 0;
        // A spark counts from the update that spawns it through 34 more: the first lives in
        // updates 9 to 43, so two overlap in 32 to 43 and again in 53 to 66, and none is left from
        // 88 on.
        for (int s : spawns) expected += update >= s && update < s + 35 ? 1 : 0;
        EXPECT_EQ(effect.GetSparks().GetSparks().size(), expected) << update;
    }
}

TEST(ZangekiPicture, IsFinishedWithoutAnEffectAndOnceItEnds) {
    gloam::testing::PictureStage stage;
    CTalkCgImageZangeki picture;
    picture.Bind(&stage.config, stage.manager.get());
    EXPECT_TRUE(picture.IsFinished());
    EXPECT_FALSE(picture.Create(5, 0, 0));
    ASSERT_TRUE(picture.Create(1, 0, 0));
    int updates = 0;
    while (!picture.IsFinished()) {
        picture.Update();
        ++updates;
    }
    // The same 18 updates as kind 1 takes on its own in the sequence test. The 12 below is the
    // picture's own kind, not the effect number passed to Create.
    EXPECT_EQ(updates, 18);
    EXPECT_EQ(picture.GetKind(), 12);
}

}  // namespace
