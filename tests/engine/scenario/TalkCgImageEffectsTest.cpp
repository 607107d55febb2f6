// The effect pictures without a device: layout frames, noise windows,
// scroll offsets, sand and rain fields after their pre-run, particle
// emission and culling, each through recording textures and with the seeds
// of their random sequences injected.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

#include "engine/base/Random.h"
#include "engine/scenario/ParticleBase.h"
#include "engine/scenario/TalkCgImageAnime2.h"
#include "engine/scenario/TalkCgImageNoise.h"
#include "engine/scenario/TalkCgImageParticle1.h"
#include "engine/scenario/TalkCgImageScrollX.h"
#include "engine/scenario/TalkCgImageWeather.h"
#include "tests/engine/scenario/PictureFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace DuruZudo;
using gloam::testing::LoggedDraw;
using gloam::testing::MapPoint;
using gloam::testing::PictureStage;
using Element = CTalkCgImageWeather::Element;

// Gives null both for a null picture and for a picture of another class, so one ASSERT_NE after it
// covers a missing id and a wrong type.
template <class T>
T* As(ITalkCgImageTaskBase* p) {
    return dynamic_cast<T*>(p);
}

// A stage in a folder of its own (the layout files are read from it).
class EffectTest : public ::testing::Test {
protected:
    EffectTest() : here(dir.Path()) {}
    CTalkCgImageManager& M() { return *stage.manager; }
    // Empties both recording logs first, so the result holds the draws of this one call. The draws
    // through the image source come before those through the pool, whatever order they were made
    // in; an index into the result is therefore a draw order only for a picture that uses one of
    // the two.
    std::vector<LoggedDraw> DrawnBy(ITalkCgImageTaskBase* p) {
        stage.images.log.clear();
        stage.pool.log.clear();
        p->Draw();
        std::vector<LoggedDraw> all = stage.images.log;
        all.insert(all.end(), stage.pool.log.begin(), stage.pool.log.end());
        return all;
    }

    // The order of these three members matters: the folder must exist before the working directory
    // is set to it, and the stage is made last. Destruction runs backwards, so the folder object
    // outlives the stage and the directory scope.
    TempDir dir;
    ScopedCurrentDirectory here;
    PictureStage stage;
};

// ---- layout-animated pictures ----

struct LayoutCase {
    const char* name;
    const char* frames;  // the #frame lines
    int speed;
    bool loop;
    std::vector<int> sequence;  // the current frame after each update; -1 emptied
};

// Traces one row per rule of the frame clock. At speed 1000 an update is worth one unit of
// duration: durations 1, 2, 1 show frame 1 after the first and second updates, frame 2 after the
// third and frame 0 after the fourth. At speed 500 an update is worth half a unit, so a duration
// of 1 lasts two updates and one of 2 lasts four.
TEST_F(EffectTest, LayoutFramesAdvanceByTheirDurations) {
    stage.images.Add("cells", 40, 20);
    // In the row with the huge speed an update is worth 2000001 units against a loop of 1 + 2 + 1
    // = 4. Whole loops cancel out and 2000001 mod 4 = 1 is left, so the frames follow the same
    // sequence as at speed 1000.
    const LayoutCase cases[] = {
        {"frames count updates", "#frame 0,0,0,0,0,255,1\n#frame 0,1,0,0,0,255,2\n#frame 0,0,1,0,0,255,1\n", 1000, true,
         {1, 1, 2, 0, 1, 1, 2, 0}},
        {"half speed doubles them", "#frame 0,0,0,0,0,255,1\n#frame 0,1,0,0,0,255,2\n", 500, true, {0, 1, 1, 1, 1, 0}},
        {"zero durations pass in one update", "#frame 0,0,0,0,0,255,1\n#frame 0,0,0,0,0,255,0\n#frame 0,0,0,0,0,255,0\n"
                                              "#frame 0,0,0,0,0,255,2\n", 1000, true, {3, 3, 0, 3}},
        {"once: the last frame runs out", "#frame 0,0,0,0,0,255,1\n#frame 0,1,0,0,0,255,2\n", 1000, false,
         {1, 1, -1, -1}},
        {"a single looping frame stays", "#frame 0,1,1,0,0,255,3\n", 1000, true, {0, 0, 0, 0, 0}},
        {"negative durations take no time", "#frame 0,0,0,0,0,255,-3\n#frame 0,1,0,0,0,255,2\n#frame 0,0,1,0,0,255,1\n",
         1000, false, {1, 2, -1}},
        {"a huge speed goes round whole loops", "#frame 0,0,0,0,0,255,1\n#frame 0,1,0,0,0,255,2\n"
                                                "#frame 0,0,1,0,0,255,1\n", 2000001000, true, {1, 1, 2, 0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("anim.txt", std::string("#anime_text\n#init cells, 2, 2\n") + c.frames);
        ASSERT_TRUE(M().LoadAnime2(50, true, "anim.txt", c.speed, c.loop));
        // Each row loads into id 50 again, so the picture has to be looked up after the load; a
        // pointer kept from the row before would belong to the replaced picture.
        auto* anime = As<CTalkCgImageAnime2>(M().FindImage(50));
        ASSERT_NE(anime, nullptr);
        EXPECT_EQ(anime->GetCurrentFrame(), 0);
        std::vector<int> seen;
        for (size_t i = 0; i < c.sequence.size(); ++i) {
            // The updates go on after a one-shot animation has emptied itself: the row that plays
            // once expects -1 twice, so a further update must leave it empty.
            anime->Update();
            seen.push_back(anime->IsLoaded() ? anime->GetCurrentFrame() : -1);
        }
        EXPECT_EQ(seen, c.sequence);
    }
}

// Durations far apart in size whose sum is small once passed the loop guard
// and then never used up their time; every update now ends within one walk
// over the frames.
TEST_F(EffectTest, LayoutNumbersAtTheirLimitsKeepUpdatesShort) {
    stage.images.Add("cells", 40, 20);
    dir.Write("anim.txt", "#anime_text\n#init cells,2,2\n#frame 0,0,0,2147483647,0,255,-100000000\n"
                          "#frame 0,1,0,2147483647,-2147483648,255,100000001\n");
    // The smallest int is spelled -2147483647 - 1 because -2147483648 would have a wider type, and
    // a braced list of mixed types does not deduce.
    for (int speed : {1000, 2147483647, -2147483647 - 1}) {
        SCOPED_TRACE(speed);
        ASSERT_TRUE(M().LoadAnime2(50, true, "anim.txt", speed, true));
        auto* anime = As<CTalkCgImageAnime2>(M().FindImage(50));
        // The frames carry offsets at the limits too, so drawing has to add two values whose sum
        // lies outside int. The draws are not compared; the calls are there to run that
        // arithmetic.
        anime->SetPosition(2147483647, -2147483647 - 1);
        for (int i = 0; i < 3; ++i) {
            anime->Update();
            DrawnBy(anime);
        }
        // With a positive speed the negative duration of frame 0 passes at once and frame 1 has
        // 100000001 units to run. Three updates at the top speed use up about 3 x 2147483 = 6.4
        // million of them, so frame 1 is still current. With the negative speed the picture does
        // not leave frame 0.
        EXPECT_EQ(anime->GetCurrentFrame(), speed > 0 ? 1 : 0);
        EXPECT_TRUE(anime->IsLoaded());
    }
}

// The 40 x 20 sheet is split 2 by 2 into cells of 20 x 10, so cell 1,1 begins at 20,10. The drawn
// corner is 100 + 5 + 7 = 112 across and 200 - 3 + 0 = 197 down, and the frame's alpha 128 becomes
// the 0x80 of the colour.
TEST_F(EffectTest, LayoutDrawsTheFramesCellAtItsOffsetWithItsAlpha) {
    stage.images.Add("cells", 40, 20);
    dir.Write("anim.txt", "#anime_text\n// a comment\n#init cells,2,2\n#frame 0,1,1,5,-3,128,4\n"
                          "#frame 3,0,0,0,0,255,4\n");
    ASSERT_TRUE(M().LoadAnime2(50, true, "anim.txt", 1000, true));
    ITalkCgImageTaskBase* p = M().FindImage(50);
    p->SetPosition(100, 200);
    p->SetOffset(7, 0);
    auto draws = DrawnBy(p);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].call.colour, 0x80ffffffu);
    EXPECT_EQ(draws[0].call.src.left, 20.0f);
    EXPECT_EQ(draws[0].call.src.top, 10.0f);
    EXPECT_EQ(MapPoint(*draws[0].call.matrix, 0, 0), std::make_pair(112, 197)) << "position + frame offset + shake";
    // The size told is that of the whole sheet, 40 wide, not the 20 of a cell.
    EXPECT_EQ(p->GetSize().cx, 40);
    // Four updates use up the first frame's duration of 4 and bring on the frame that names part
    // 3, while the file has a single #init line and so only part 0.
    for (int i = 0; i < 4; ++i) p->Update();
    EXPECT_TRUE(DrawnBy(p).empty()) << "a frame of a part that does not exist draws nothing";
    // The four further updates lead back to the first frame, which drew above. Without them the
    // empty result could come from the missing part and would say nothing about the blend mode.
    p->SetParam(3);
    for (int i = 0; i < 4; ++i) p->Update();
    EXPECT_TRUE(DrawnBy(p).empty()) << "blend mode 3 draws nothing";
}

struct RefusedLayout {
    const char* name;
    const char* text;
    bool loop;
    bool effects;
};

// A looping animation needs a positive total duration, since otherwise going round it uses up no
// time. The last row shows that 3 and -3 are added as they stand for this check, although a
// negative duration counts as no time while playing.
TEST_F(EffectTest, LayoutFilesAreRefusedWhenTheyCannotPlay) {
    stage.images.Add("cells", 40, 20);
    const RefusedLayout cases[] = {
        {"wrong first line", "#anime\n#frame 0,0,0,0,0,255,1\n", true, true},
        {"effects off", "#anime_text\n#frame 0,0,0,0,0,255,1\n", true, false},
        {"a loop whose durations are all 0", "#anime_text\n#init cells,1,1\n#frame 0,0,0,0,0,255,0\n"
                                             "#frame 0,0,0,0,0,255,0\n", true, true},
        {"a loop whose durations add up to 0", "#anime_text\n#frame 0,0,0,0,0,255,3\n#frame 0,0,0,0,0,255,-3\n",
         true, true},
    };
    for (const RefusedLayout& c : cases) {
        SCOPED_TRACE(c.name);
        stage.config.SetEffect(c.effects);
        dir.Write("anim.txt", c.text);
        EXPECT_FALSE(M().LoadAnime2(50, true, "anim.txt", 1000, c.loop));
        // No row before has put a picture under id 50, so a null here shows that the refused load
        // left nothing behind.
        EXPECT_EQ(M().FindImage(50), nullptr);
    }
    // The rows set the effect switch themselves; turning it on here keeps the checks below from
    // depending on which row comes last.
    stage.config.SetEffect(true);
    // The same zero durations that are refused in a loop are accepted for a single play: the first
    // update runs through both frames and past the end, which empties the picture.
    dir.Write("anim.txt", "#anime_text\n#frame 0,0,0,0,0,255,0\n#frame 0,0,0,0,0,255,0\n");
    ASSERT_TRUE(M().LoadAnime2(50, true, "anim.txt", 1000, false)) << "played once, zero durations end";
    M().FindImage(50)->Update();
    EXPECT_FALSE(As<CTalkCgImageAnime2>(M().FindImage(50))->IsLoaded());
    // A looping file without frames also has a total of 0, yet it is not refused. The load
    // succeeds and the picture reports itself as not loaded, so callers have to tell these two
    // results apart.
    dir.Write("anim.txt", "#anime_text\n");
    ASSERT_TRUE(M().LoadAnime2(50, true, "anim.txt", 1000, true)) << "no frames: loads, but is not loaded";
    EXPECT_FALSE(As<CTalkCgImageAnime2>(M().FindImage(50))->IsLoaded());
}

// A layout file holding more than a picture can use is read as far as the
// picture can use it: the first frames and part images are kept (the memory
// guard looks at no more parts than are kept), a frame line holding a 1 MB
// number is cut, and one log line tells what was left out.
TEST_F(EffectTest, LayoutFilesAreReadAsFarAsAPictureCanUseThem) {
    stage.images.Add("cells", 40, 20);
    gloam::testing::LogCapture logs;
    // Cut at 4096 bytes, the line still ends in thousands of sevens. The number read from them is
    // far beyond int and must saturate, hence the INT_MAX expected for the first frame's duration.
    std::string text = "#anime_text\n#frame 0 0 0 0 0 255 " + std::string(1 << 20, '7') + "\n";
    // With the long line above this makes 10000 frames, of which 10000 - 4096 = 5904 are left out;
    // of the 50000 parts 50000 - 32 = 49968 are.
    for (int i = 1; i < 10000; ++i) text += "#frame 0 1 0 0 0 255 1\n";
    for (int i = 0; i < 50000; ++i) text += "#init cells 4 1\n";
    dir.Write("anim.txt", text);
    ASSERT_TRUE(M().LoadAnime2(50, true, "anim.txt", 1000, true));
    auto* anime = As<CTalkCgImageAnime2>(M().FindImage(50));
    ASSERT_NE(anime, nullptr);
    EXPECT_EQ(anime->GetFrames().size(), size_t{CTalkCgImageAnime2::kMaxFrames});
    EXPECT_EQ(anime->GetFrames()[0].duration, INT_MAX);
    EXPECT_EQ(anime->GetParts().size(), size_t{CTalkCgImageAnime2::kMaxParts});
    // Each kept part may be loaded once by the memory guard and once for the picture, 2 x 32 = 64
    // at most. A guard that walked all the #init lines would go far beyond that.
    EXPECT_LE(stage.images.loads.size(), size_t{2 * CTalkCgImageAnime2::kMaxParts}) << "guard and parts";
    // Comparing the whole list rather than searching it also fails on a second log line, such as
    // one for each record left out.
    EXPECT_EQ(logs.Lines(), std::vector<std::string>{"anim.txt: left out 1 lines cut to 4096 bytes, 5904 \"#frame\" "
                                                     "records past the first 4096, 49968 \"#init\" records past "
                                                     "the first 32"});
}

// ---- noise ----

TEST_F(EffectTest, NoiseWindowMovesEveryFewUpdatesFromItsSeed) {
    stage.pool.Add("sys\\noise2_small.bmp", 320, 240);
    stage.pool.Add("grain", 100, 1);
    struct Case {
        const char* name;
        std::function<bool()> load;
        int period;
        SIZE image;
    };
    const Case cases[] = {
        {"noise", [&] { return M().LoadNoise(10000, true, 800, 600); }, 4, SIZE{320, 240}},
        {"noise of an image", [&] { return M().LoadNoiseEx(10000, true, "grain", 800, 600); }, 2, SIZE{100, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed has to be in force before the load, which makes the picture. It is set anew for
        // each row, so both rows can be checked against a generator started from 77.
        const ScopedEffectSeed seed(77);
        ASSERT_TRUE(c.load());
        auto* noise = As<CTalkCgImageNoise>(M().FindImage(10000));
        EXPECT_EQ(noise->GetSize().cx, 800) << "the size given, not the image's";
        // A second generator of the engine's own class, given the same seed, predicts the window
        // positions. It stays in step only while the picture makes exactly the calls made below,
        // in the same order and with the same limits.
        TovoGameSDK4th::Base::Math::CRandom expected;
        expected.Seed(77);
        for (int update = 1; update <= 3 * c.period; ++update) {
            const POINT before = noise->GetWindow();
            noise->Update();
            // With a period of 4 the window moves in updates 4, 8 and 12. In between it must stand
            // still, and the picture must draw no number either, or the next prediction would be
            // off.
            if (update % c.period != 0) {
                EXPECT_EQ(gloam::testing::XY(noise->GetWindow()), gloam::testing::XY(before)) << update;
                continue;
            }
            // The vertical offset is drawn before the horizontal one; swapping these two calls
            // breaks the match. The image that is 1 high has the limit 1 / 2 = 0 here, and the
            // call is still made so that both sequences advance alike.
            const int oy = static_cast<int>(expected.Random(c.image.cy / 2));
            const int ox = static_cast<int>(expected.Random(c.image.cx / 2));
            EXPECT_EQ(gloam::testing::XY(noise->GetWindow()), std::make_pair(ox, oy)) << update;
        }
        const POINT w = noise->GetWindow();
        auto draws = DrawnBy(noise);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].call.src.left, static_cast<float>(w.x));
        // The window is half the image wide: 160 of the 320 pixels for the first row. It is drawn
        // at its own size and the matrix doubles it, which takes 10,10 to 20,20.
        EXPECT_EQ(draws[0].call.src.right, static_cast<float>(w.x + c.image.cx / 2));
        EXPECT_EQ(draws[0].call.dst.right, static_cast<float>(c.image.cx / 2));
        EXPECT_EQ(MapPoint(*draws[0].call.matrix, 10, 10), std::make_pair(20, 20)) << "magnified twice";
        stage.config.SetEffect(false);
        EXPECT_TRUE(DrawnBy(noise).empty());
        // The switch belongs to the stage, not to the picture, so it is put back before the next
        // row loads and draws.
        stage.config.SetEffect(true);
    }
}

// ---- scrolling ----

struct ScrollCase {
    const char* name;
    bool vertical;
    float speed;
    std::vector<float> positions;
};

// Offsets wrap at 800 across and at 300 down, the lengths of the image. Going down by 100 the
// third update reaches 300 and gives 0; going backwards 0 - 2.5 gives 797.5. At speed 0 the
// starting offset 0 turns into 800 and stays there, so both 0 and the full length occur as
// offsets.
TEST_F(EffectTest, ScrollOffsetsWrapAtTheImageLength) {
    stage.images.Add("sky", 800, 300);
    const ScrollCase cases[] = {
        {"x at 1.5", false, 1.5f, {1.5f, 3.0f, 4.5f}},
        {"x at 0: the first update wraps once", false, 0.0f, {800.0f, 800.0f}},
        {"x backwards", false, -2.5f, {797.5f, 795.0f}},
        {"y at 100", true, 100.0f, {100.0f, 200.0f, 0.0f, 100.0f}},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.vertical ? M().LoadScrollY(60, true, "sky", c.speed) : M().LoadScrollX(60, true, "sky", c.speed));
        auto* scroll = As<CTalkCgImageScrollX>(M().FindImage(60));
        for (float expected : c.positions) {
            scroll->Update();
            EXPECT_FLOAT_EQ(c.vertical ? scroll->GetScrollY() : scroll->GetScrollX(), expected);
        }
    }
    // Loading again gives a picture with its offset still at 0, and no update follows, so the
    // drawn positions below depend on the picture's position alone.
    ASSERT_TRUE(M().LoadScrollX(60, true, "sky", 1.5f));
    ITalkCgImageTaskBase* p = M().FindImage(60);
    p->SetPosition(10, 0);
    p->SetAlpha(128);
    auto draws = DrawnBy(p);
    ASSERT_EQ(draws.size(), 4u);
    // Four copies, one image length apart, starting one length after the position: 10 + 800, 10,
    // 10 - 800 and 10 - 1600.
    const int xs[] = {810, 10, -790, -1590};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(MapPoint(*draws[i].call.matrix, 0, 0), std::make_pair(xs[i], 0)) << i;
        EXPECT_EQ(draws[i].call.colour, 0x80ffffffu);
    }
    p->SetParam(1);
    EXPECT_EQ(DrawnBy(p)[0].call.group, gloam::testing::RecordingTexture::Group::Add);
    p->SetParam(3);
    EXPECT_TRUE(DrawnBy(p).empty());
}

// ---- sand and rain ----

// A fingerprint of a field: every element's values in order.
std::vector<int64_t> Fingerprint(const std::vector<Element>& elements) {
    // Leaves out the scale, the margin, the alive flag and the screen position; Everything() below
    // covers those as well. The values here are enough to tell two seeds apart.
    std::vector<int64_t> values;
    for (const Element& e : elements) {
        for (int64_t v : {int64_t{e.kind}, int64_t{e.x}, int64_t{e.y}, int64_t{e.direction}, int64_t{e.speed},
                          int64_t{e.tailAlpha}, int64_t{e.headAlpha}}) {
            values.push_back(v);
        }
    }
    return values;
}

// The speed band of a kind for the speed base.
bool InSpeedBand(const Element& e, int s) {
    // For the base 160 the kinds 0, 1 and 2 start at 120, 60 and 33 (53 - 20) and span 80, 40 and
    // 40, giving 120 to 199, 60 to 99 and 33 to 72. The span is held to at least 1 so that a small
    // base, whose quarters are 0, still admits its lowest speed. The kind is used as an index and
    // has to be 0, 1 or 2.
    const int lo[3] = {s - s / 4, s / 2 - s / 8, s / 3 - s / 8};
    const int span[3] = {s / 2, s / 4, s / 4};
    return e.speed >= lo[e.kind] && e.speed < lo[e.kind] + std::max(span[e.kind], 1);
}

struct FieldCase {
    const char* name;
    std::function<bool(CTalkCgImageManager&)> load;
    int id;
    int speedBase;
    std::function<bool(const Element&)> direction;
};

TEST_F(EffectTest, FieldsAfterThePreRunFollowTheirSeedAndBands) {
    // Directions wrap at 512, so a band around 0 lies at both ends of the range. The sand and rain
    // conditions therefore join two comparisons with an or, where one range from low to high would
    // miss half the band.
    const FieldCase cases[] = {
        {"sand", [](CTalkCgImageManager& m) { return m.LoadSand(9998, true, 160, 0, 300, 1); }, 9998, 160,
         [](const Element& e) { return e.direction <= 19 || e.direction >= 492; }},
        {"rain", [](CTalkCgImageManager& m) { return m.LoadRain(9997, true, 400, 64, 500, 1); }, 9997, 400,
         [](const Element& e) { return e.direction <= 0 || e.direction >= 502; }},
        {"streaks", [](CTalkCgImageManager& m) { return m.LoadRainEx(9996, true, 300, 0, 400, 400, 300, 1); }, 9996,
         300, [](const Element& e) { return e.direction >= 0 && e.direction < 512; }},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> runs[3];
        // Two runs with seed 5 must agree and the run with 6 must differ. The third run is needed
        // because a field that ignored its seed would pass the first comparison.
        const uint32_t seeds[3] = {5, 5, 6};
        for (int run = 0; run < 3; ++run) {
            const ScopedEffectSeed seed(seeds[run]);
            ASSERT_TRUE(c.load(M()));
            auto* field = As<CTalkCgImageWeather>(M().FindImage(c.id));
            ASSERT_NE(field, nullptr);
            EXPECT_TRUE(field->IsRunning());
            // An empty field would pass the loop below without a single check, and two empty
            // fingerprints would compare equal.
            ASSERT_FALSE(field->GetElements().empty());
            for (const Element& e : field->GetElements()) {
                EXPECT_TRUE(e.alive);
                // Positions are kept in sixteenths of a screen unit: an x of 6400 stands at 400.
                // The division truncates toward zero, so -15 also gives 0.
                EXPECT_EQ(e.screenX, e.x / 16);
                EXPECT_EQ(e.screenY, e.y / 16);
                EXPECT_TRUE(c.direction(e)) << e.direction;
                EXPECT_TRUE(InSpeedBand(e, c.speedBase)) << e.kind << " " << e.speed;
            }
            runs[run] = Fingerprint(field->GetElements());
        }
        EXPECT_EQ(runs[0], runs[1]) << "the same seed, the same field";
        EXPECT_NE(runs[0], runs[2]);
    }
}

TEST_F(EffectTest, FieldEdgeCases) {
    const ScopedEffectSeed seed(3);
    ASSERT_TRUE(M().LoadSand(9998, true, 0, 0, 300, 1));
    EXPECT_TRUE(As<CTalkCgImageWeather>(M().FindImage(9998))->GetElements().empty()) << "speed 0 dies at once";
    ASSERT_TRUE(M().LoadRain(9997, true, 400, 0, 0, 1));
    auto* rain = As<CTalkCgImageWeather>(M().FindImage(9997));
    // Reading the elements first carries out the steps the load left owing, so this is the count
    // after the pre-run and not that of a field just loaded.
    const size_t before = rain->GetElements().size();
    rain->Update();
    // Whether the pre-run ends with an empty field depends on the random speeds and lifetimes, so
    // both outcomes are accepted and each gets the check that fits it.
    if (before == 0) {
        EXPECT_EQ(rain->GetElements().size(), 5u) << "maximum 0: batches of 5 into an empty field";
    } else {
        EXPECT_LE(rain->GetElements().size(), before) << "maximum 0: no batch while any is alive";
    }
    ASSERT_TRUE(M().LoadRainEx(9996, true, 40, 0, 400, 400, 300, 1));
    for (const Element& e : As<CTalkCgImageWeather>(M().FindImage(9996))->GetElements()) {
        EXPECT_EQ(e.headAlpha, 0) << "below speed 50 the head never shows";
    }
}

// Every value of every element, to the last bit of the grain size.
std::vector<int64_t> Everything(const std::vector<Element>& elements) {
    std::vector<int64_t> values;
    for (const Element& e : elements) {
        // Brace initialisation refuses narrowing, so a member changed to a floating-point type
        // would stop this from compiling. The scale is a float already and goes in by its bits,
        // which tells apart values that a rounded or converted number would merge.
        for (int64_t v : {int64_t{e.alive}, int64_t{e.kind}, int64_t{e.x}, int64_t{e.y}, int64_t{e.direction},
                          int64_t{e.speed}, int64_t{e.screenX}, int64_t{e.screenY},
                          int64_t{std::bit_cast<uint32_t>(e.scale)}, int64_t{e.margin}, int64_t{e.tailAlpha},
                          int64_t{e.headAlpha}}) {
            values.push_back(v);
        }
    }
    return values;
}

// A field without pictures, started empty.
template <class Field>
struct BareField : Field {
    using Field::_Begin;
    using Field::_Start;
};

struct ForwardCase {
    const char* name;
    int speedBase;
    int maxCount;
    int steps;
};

// The field a fast-forward leaves is the one its steps one by one leave,
// from an empty field and from a full one, and it goes on as that one does.
template <class Field>
void ExpectForwardIsStepByStep(const ForwardCase& c) {
    // Both fields get the same seed and the same start, and differ only in how they are advanced.
    // A fast-forward that drew its random numbers in another order, or one too many, would end in
    // other elements.
    BareField<Field> fast, slow;
    fast.Seed(29), slow.Seed(29);
    fast._Begin(c.speedBase, 0, c.maxCount), slow._Begin(c.speedBase, 0, c.maxCount);
    const auto both = [&](int steps) {
        fast.FastForward(steps);
        for (int i = 0; i < steps; ++i) slow.Update();
        // An ASSERT returns from the lambda alone: after a failure here the element comparison of
        // this round is skipped, but the later rounds still run.
        ASSERT_EQ(fast.GetElements().size(), slow.GetElements().size()) << steps << " steps";
        EXPECT_EQ(Everything(fast.GetElements()), Everything(slow.GetElements())) << steps << " steps";
    };
    // The first call starts from an empty field, the second from whatever the first left, and the
    // third takes the shortest jump there is. Any state lost between jumps shows up in the later
    // ones.
    both(c.steps);
    both(37);
    both(1);
    // Here the fast field too takes an ordinary update, which shows that a jump also leaves its
    // generator and counters where stepping would have left them.
    fast.Update(), slow.Update();
    EXPECT_EQ(Everything(fast.GetElements()), Everything(slow.GetElements())) << "a frame's step after";
}

TEST(WeatherField, FastForwardIsTheFieldStepByStep) {
    const ForwardCase cases[] = {
        {"the demo's rain", 400, 600, 1000},
        {"sand as the demo blows it", 160, 300, 1000},
        {"slow: most stay the whole pre-run", 1, 300, 1000},
        {"just under a whole alpha a step", 49, 300, 1000},
        {"a whole alpha a step", 50, 300, 1000},
        {"alphas settling midway", 77, 300, 1000},
        {"fast: every batch leaves at once", 3000, 300, 1000},
        {"the largest speed", INT_MAX, 300, 300},
        {"running backward, slowly", -1, 300, 1000},
        {"running backward", -120, 300, 1000},
        {"running backward at the largest speed", INT_MIN, 300, 300},
        {"standing still", 0, 300, 300},
        {"an empty maximum", 400, 0, 300},
        {"a maximum below zero", 400, -3, 300},
        {"the densest field", 300, INT_MAX, 300},
    };
    // Each row runs for all three kinds of field, 15 x 3 = 45 comparisons. The bare fields need no
    // stage and no pictures, which is why this is a plain TEST.
    for (const ForwardCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("sand");
            ExpectForwardIsStepByStep<CTalkCgImageSand>(c);
        }
        {
            SCOPED_TRACE("rain");
            ExpectForwardIsStepByStep<CTalkCgImageRain>(c);
        }
        {
            SCOPED_TRACE("streaks");
            ExpectForwardIsStepByStep<CTalkCgImageRainEx>(c);
        }
    }
}

TEST(WeatherField, ItsWarmUpAndUpdatesWaitUntilItIsLookedAt) {
    BareField<CTalkCgImageRain> waiting, stepped;
    waiting.Seed(8), stepped.Seed(8);
    // _Start only notes the pre-run as owed, while _Begin starts a field that owes nothing; the
    // second field is then stepped by hand to the point the first one should reach.
    waiting._Start(400, 0, 600);
    stepped._Begin(400, 0, 600);
    stepped.FastForward(CTalkCgImageWeather::kPreRunSteps);
    EXPECT_EQ(waiting.GetOwedSteps(), CTalkCgImageWeather::kPreRunSteps) << "a load steps nothing";
    for (int i = 0; i < 5; ++i) waiting.Update(), stepped.Update();
    // The owed count must be read before the elements, because GetElements() pays the debt. Up to
    // here the five updates have only been added to it.
    EXPECT_EQ(waiting.GetOwedSteps(), CTalkCgImageWeather::kPreRunSteps + 5);
    EXPECT_EQ(Everything(waiting.GetElements()), Everything(stepped.GetElements()));
    // The comparison above looked at the elements, so the pre-run and the five updates have been
    // carried out in one go and nothing is left owing.
    EXPECT_EQ(waiting.GetOwedSteps(), 0);
    waiting.Update(), stepped.Update();
    EXPECT_EQ(Everything(waiting.GetElements()), Everything(stepped.GetElements())) << "then a step each update";

    // A field nobody draws (the effects off) takes its steps a second after
    // its pre-run, and from then on steps every update.
    BareField<CTalkCgImageSand> undrawn;
    undrawn._Start(160, 0, 300);
    // Exactly kOwedUpdates updates are still only counted. The next one goes past that limit and
    // carries out the whole debt, which brings the count to 0 without anyone having looked at the
    // elements.
    for (int i = 0; i < CTalkCgImageWeather::kOwedUpdates; ++i) undrawn.Update();
    EXPECT_EQ(undrawn.GetOwedSteps(), CTalkCgImageWeather::kPreRunSteps + CTalkCgImageWeather::kOwedUpdates);
    undrawn.Update();
    EXPECT_EQ(undrawn.GetOwedSteps(), 0);
}

// One log line naming the place when a value was capped, none otherwise.
void ExpectCapLine(const std::vector<std::string>& lines, bool capped, const char* where) {
    // The exact count also catches a cap that is logged again with each update. It is an ASSERT
    // because the code below reads lines[0], which must exist.
    ASSERT_EQ(lines.size(), capped ? 1u : 0u);
    if (capped) {
        EXPECT_NE(lines[0].find(where), std::string::npos) << lines[0];
    }
}

// A field made from scenario values of any size: its count stays under
// the cap (one log line names it), its arithmetic saturates, and the
// demo's values run as they are.
struct HostileFieldCase {
    const char* name;
    std::function<bool(CTalkCgImageManager&)> load;
    int id;
    bool capped;  // the maximum count is above the cap
};

TEST_F(EffectTest, FieldsHoldTheirCountAndTheirArithmeticOnAnyValues) {
    // The rain and grain images are put on the stage so that the DrawnBy() call below has textures
    // to draw with.
    stage.images.Add("sys\\rain.bmp", 404, 40);
    for (const char* grain : {"parts\\0_000_000.bmp", "parts\\0_000_001.bmp", "parts\\0_000_002.bmp"})
        stage.images.Add(grain, 64, 64);
    // Speed 1 keeps the elements of the first band on the field for good.
    const HostileFieldCase cases[] = {
        {"slow sand of 100 000", [](CTalkCgImageManager& m) { return m.LoadSand(9998, true, 1, 0, 100000, 1); }, 9998,
         true},
        {"slow rain of INT_MAX", [](CTalkCgImageManager& m) { return m.LoadRain(9997, true, 1, 0, INT_MAX, 1); }, 9997,
         true},
        {"slow streaks of INT_MAX",
         [](CTalkCgImageManager& m) { return m.LoadRainEx(9996, true, 1, 0, INT_MAX, 400, 300, 1); }, 9996, true},
        {"sand at the largest speed and angle",
         [](CTalkCgImageManager& m) { return m.LoadSand(9998, true, INT_MAX, INT_MAX, 300, 1); }, 9998, false},
        {"rain at the largest speed", [](CTalkCgImageManager& m) { return m.LoadRain(9997, true, INT_MAX, INT_MIN, 600, 1); },
         9997, false},
        {"rain running backward", [](CTalkCgImageManager& m) { return m.LoadRain(9997, true, INT_MIN, 64, 600, 1); },
         9997, false},
        {"streaks from the far corner",
         [](CTalkCgImageManager& m) { return m.LoadRainEx(9996, true, INT_MAX, 0, 400, INT_MAX, INT_MIN, 1); }, 9996,
         false},
        {"streaks running backward",
         [](CTalkCgImageManager& m) { return m.LoadRainEx(9996, true, INT_MIN, 0, 400, INT_MIN, INT_MAX, 1); }, 9996,
         false},
        {"the demo's rain", [](CTalkCgImageManager& m) { return m.LoadRain(9997, true, 400, 32, 600, 1); }, 9997, false},
    };
    // A batch may enter while the count is still within the maximum and so carry it past by one
    // batch. The last two terms are the room for that batch; for a maximum of 0 they come to 5,
    // the batch size that FieldEdgeCases expects.
    constexpr size_t kBound = CTalkCgImageWeather::kMaxElements + CTalkCgImageWeather::kMaxElements / 24 + 5;
    for (const HostileFieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEffectSeed seed(17);
        // The capture begins before the load and is read after the updates and the draw, so a cap
        // line from any of these stages is counted.
        gloam::testing::LogCapture log;
        ASSERT_TRUE(c.load(M()));
        auto* field = As<CTalkCgImageWeather>(M().FindImage(c.id));
        ASSERT_NE(field, nullptr);
        for (int i = 0; i < 100; ++i) {
            field->Update();
            ASSERT_LE(field->GetElements().size(), kBound);
        }
        DrawnBy(field);
        // At the extreme speeds these relations would break first if a position or an alpha
        // overflowed: the screen position has to follow from the stored one, and the head's alpha
        // has to fit a byte.
        for (const Element& e : field->GetElements()) {
            EXPECT_LE(e.headAlpha, 255);
            EXPECT_EQ(e.screenX, e.x / 16);
        }
        ExpectCapLine(log.Take(), c.capped, "CTalkCgImageWeather::_Start()");
    }
}

TEST_F(EffectTest, RainDrawsTurnedStreaksAndSandItsGrains) {
    stage.images.Add("sys\\rain.bmp", 404, 40);
    stage.images.Add("parts\\0_000_000.bmp", 64, 64);
    stage.images.Add("parts\\0_000_001.bmp", 64, 64);
    stage.images.Add("parts\\0_000_002.bmp", 64, 64);
    const ScopedEffectSeed seed(9);
    ASSERT_TRUE(M().LoadRain(9997, true, 400, 64, 100, 1));
    auto* rain = As<CTalkCgImageRain>(M().FindImage(9997));
    EXPECT_EQ(rain->GetDropTexture(0)->GetSize().cy, 20) << "drops of 20 rows";
    const auto& requests = stage.images.loads;
    ASSERT_FALSE(requests.empty());
    // 2 is the value of D3DPOOL_SYSTEMMEM in Direct3D 9.
    EXPECT_EQ(requests[0].pool, 2) << "the rain image is read in system memory";
    auto draws = DrawnBy(rain);
    size_t onCanvas = 0;
    for (const Element& e : rain->GetElements()) {
        // Works out on its own which drops touch the canvas, with the same transform the picture
        // uses and the drop size 404 x 20, half the height of the 40-row image.
        onCanvas += OnCanvas(MakeRainTransform(e.screenX, e.screenY, e.direction, 64), SIZE{404, 20}) ? 1 : 0;
    }
    ASSERT_EQ(draws.size(), onCanvas) << "drops off the canvas are not sent to the device";
    // Some drops must lie outside, or the equality above would hold for a picture that culls
    // nothing.
    ASSERT_LT(onCanvas, rain->GetElements().size());
    EXPECT_EQ(draws[0].call.colour, 0x80c8c8c8u);
    // Field angle 64 turns the field a quarter about the centre: a streak
    // travelling toward +x falls down the screen.
    const D3DMATRIX m = MakeRainTransform(400 - 202, 300 - 3, 0, 64);
    const auto a = MapPoint(m, 202, 3), b = MapPoint(m, 302, 3);
    EXPECT_EQ(a, std::make_pair(400, 300));
    EXPECT_EQ(b.first, 400);
    EXPECT_EQ(b.second, 350) << "100 units of the streak scaled by 0.5, then down the screen";
    stage.config.SetEffect(false);
    EXPECT_TRUE(DrawnBy(rain).empty());
    stage.config.SetEffect(true);

    ASSERT_TRUE(M().LoadSand(9998, true, 160, 0, 100, 1));
    auto* sand = As<CTalkCgImageWeather>(M().FindImage(9998));
    draws = DrawnBy(sand);
    // Unlike the rain above, the sand sends one draw for each of its elements, so draw 0 belongs
    // to element 0 and the two can be compared below.
    ASSERT_EQ(draws.size(), sand->GetElements().size());
    const Element& first = sand->GetElements()[0];
    // The grain is 64 x 64 with its middle at 32,32. The screen position is that of the unscaled
    // grain's corner, so the middle lands at that position plus 32 whatever the random scale is.
    EXPECT_EQ(MapPoint(*draws[0].call.matrix, 32, 32), std::make_pair(first.screenX + 32, first.screenY + 32))
        << "grains scale about their middle";
}

// A scenario may load one weather many times in a frame: every load after
// the first takes the images the first made, and once the pictures and the
// frame are gone a load makes them anew.  The kinds keep sets of their own.
TEST_F(EffectTest, WeatherLoadsShareTheImagesOfTheirKind) {
    stage.images.Add("sys\\rain.bmp", 404, 40);
    for (const char* grain : {"parts\\0_000_000.bmp", "parts\\0_000_001.bmp", "parts\\0_000_002.bmp"}) {
        stage.images.Add(grain, 64, 64);
    }
    struct LoadCase {
        const char* name;
        std::function<bool(CTalkCgImageManager&)> load;
        int id;
    };
    const LoadCase cases[] = {
        {"sand", [](CTalkCgImageManager& m) { return m.LoadSand(9998, true, 160, 0, 30, 1); }, 9998},
        {"rain", [](CTalkCgImageManager& m) { return m.LoadRain(9997, false, 400, 64, 30, 1); }, 9997},
        {"streaks", [](CTalkCgImageManager& m) { return m.LoadRainEx(9996, true, 300, 0, 30, 400, 300, 1); }, 9996},
    };
    const ScopedEffectSeed seed(4);
    std::vector<size_t> made;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The loads are counted as a difference, because the log keeps growing over all the rows.
        const size_t before = stage.images.loads.size();
        ASSERT_TRUE(c.load(M()));
        made.push_back(stage.images.loads.size() - before);
        EXPECT_GE(made.back(), 3u);
        // No manager update lies between these loads, so they all fall in the frame of the first
        // one; the images are shared although each load makes a new picture under the same id.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(c.load(M()));
        EXPECT_EQ(stage.images.loads.size() - before, made.back()) << "the later loads of the frame make nothing";
        auto* field = As<CTalkCgImageWeather>(M().FindImage(c.id));
        ASSERT_NE(field, nullptr);
        // (The streaks draw through the device's tiles, which recording
        // textures have not.)
        if (c.id != 9996) {
            EXPECT_FALSE(DrawnBy(field).empty()) << "a field on shared images draws";
        }
    }
    EXPECT_EQ(M().GetSharedImages().GetAliveCount(), 3u) << "rain and streaks keep textures of their own kinds";

    // A rain made again after a device loss brings its drops back for every
    // rain that shares them.
    auto* rain = As<CTalkCgImageRain>(M().FindImage(9997));
    // Id 9998 held the sand until now. The id does not decide the kind: this picture is a rain and
    // takes the rain's images.
    ASSERT_TRUE(M().LoadRain(9998, true, 400, 64, 30, 1));
    auto* other = As<CTalkCgImageRain>(M().FindImage(9998));
    EXPECT_EQ(other->GetDropTexture(0), rain->GetDropTexture(0));
    rain->Restore();
    EXPECT_EQ(other->GetDropTexture(0), rain->GetDropTexture(0));
    // The comparisons above would also hold if both pictures had lost their drops and returned
    // null, so this check gives them their meaning.
    ASSERT_NE(rain->GetDropTexture(0), nullptr);

    M().RemoveAllImages(true);
    // Removing the pictures is not enough for the count to reach 0, since the images made in a
    // frame are also held for that frame; the update ends it.
    M().Update();
    EXPECT_EQ(M().GetSharedImages().GetAliveCount(), 0u) << "nothing holds them past the frame";
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const size_t before = stage.images.loads.size();
        ASSERT_TRUE(cases[i].load(M()));
        // The counts of the first round are compared by position, so this loop has to go through
        // the rows in the same order as the one that filled the list.
        EXPECT_EQ(stage.images.loads.size() - before, made[i]) << "made anew";
    }
}

TEST(StreakQuad, LeftCornersTailRightCornersHeadHeldTo200) {
    D3DMATRIX identity;
    TovoGameSDK4th::Base::Math::MatrixIdentity(&identity);
    StreakVertex quad[4];
    // The identity matrix leaves the corners where the image puts them. The tail's -40 is raised
    // to 0 and the head's 240 lowered to 200, which is 0xc8. The right edge lies at 100 - 0.5 =
    // 99.5, and the texture coordinates divide the image size by the larger texture size: 100 /
    // 128 and 20 / 32.
    MakeStreakQuad(identity, SIZE{100, 20}, SIZE{128, 32}, -40, 240, quad);
    EXPECT_EQ(quad[0].colour, 0x00ffffffu);
    EXPECT_EQ(quad[2].colour, 0x00ffffffu);
    EXPECT_EQ(quad[1].colour, 0xc8ffffffu);
    EXPECT_EQ(quad[3].colour, 0xc8ffffffu);
    EXPECT_FLOAT_EQ(quad[3].x, 99.5f);
    EXPECT_FLOAT_EQ(quad[3].u, 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(quad[3].v, 20.0f / 32.0f);
    EXPECT_FLOAT_EQ(quad[0].rhw, 1.0f);
}

// ---- particles ----

ParticleInitializeInfo Info(int direction, int width, int rate, float f) {
    // Settings for the particle tests below, with the emitter in the middle of an 800 x 600
    // canvas. Without wobble the particles keep to straight paths, which lets the tests work out
    // positions by hand. Members not set here keep the defaults of the struct.
    ParticleInitializeInfo info;
    info.textures[0] = "spark";
    info.speedFactor = f;
    info.wobbleFactor = 0.0f;
    info.direction = direction;
    info.windowWidth = width;
    info.rate = rate;
    info.emitterX = 400.0f;
    info.emitterY = 300.0f;
    return info;
}

struct BurstCase {
    const char* name;
    int direction, width, rate;
    size_t count;
};

TEST_F(EffectTest, BurstsEmitEvenlySpacedDirectionsInTheirWindow) {
    stage.images.Add("spark", 8, 8);
    // Thirty directions over a turn of 512 lie 17.07 apart and are cut to whole numbers. A window
    // of 128 about 0 reaches 64 to each side, so 51 is inside and the next one, 68, is not; on the
    // other side 460 is inside and 443 is not, as the window begins at 512 - 64 = 448. A width of
    // 0 stands for the whole turn.
    const BurstCase cases[] = {
        {"whole turn", 0, 0, 1000, 30},
        {"window wrapping past 0", 0, 128, 1000, 7 /* 0, 17, 34, 51 and 460, 477, 494 */},
        {"rate below 34", 0, 0, 33, 0},
    };
    for (const BurstCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto system = MakeParticleSystem(0, &stage.images);
        ASSERT_TRUE(system->Initialize(Info(c.direction, c.width, c.rate, 1.0f)));
        system->Start();
        EXPECT_EQ(system->GetParticles().size(), c.count);
    }
    // Both ends of the window belong to it: 64 and 448 are inside, and one step further out on
    // either side is not.
    EXPECT_TRUE(CParticleBase::InWindow(64, 0, 128));
    EXPECT_TRUE(CParticleBase::InWindow(448, 0, 128));
    EXPECT_FALSE(CParticleBase::InWindow(65, 0, 128));
    EXPECT_FALSE(CParticleBase::InWindow(447, 0, 128));
}

TEST_F(EffectTest, ConvergingBurstReachesTheEmitterAndDies) {
    stage.images.Add("spark", 8, 8);
    auto system = MakeParticleSystem(1, &stage.images);
    ASSERT_TRUE(system->Initialize(Info(0, 0, 1000, 4.0f)));
    system->Start();
    ASSERT_EQ(system->GetParticles().size(), 30u);
    const auto& first = system->GetParticles()[0];
    // The first particle has direction 0 and starts at 400 + 480 = 880. It covers 480 in 15
    // updates, 32 in each. The alpha rises by 16 an update, so after 15 it is 240 and the particle
    // still lives, and the 16th brings it to 256, which ends it.
    EXPECT_FLOAT_EQ(first.x, 880.0f) << "radius 480 about the emitter";
    EXPECT_FLOAT_EQ(first.alpha, 0.0f);
    for (int i = 0; i < 15; ++i) system->Update();
    // The position is a sum of fifteen float steps, so it is compared with a tolerance.
    EXPECT_NEAR(system->GetParticles()[0].x, 400.0f, 0.01f);
    EXPECT_EQ(system->GetParticles().size(), 30u);
    system->Update();
    EXPECT_TRUE(system->GetParticles().empty()) << "alpha 256 in the 16th update";
}

TEST_F(EffectTest, StreamsFollowTheirSeedAndDieBeyondTheFarBound) {
    stage.images.Add("spark", 8, 8);
    std::vector<std::vector<float>> runs;
    // Both runs use the same seed on purpose: a stream places its particles at random, and equal
    // lists of positions show that the seed alone decides them.
    for (uint32_t seed : {11u, 11u}) {
        const ScopedEffectSeed fixed(seed);
        auto system = MakeParticleSystem(4, &stage.images);
        ASSERT_TRUE(system->Initialize(Info(0, 0, 1000, 1.0f)));
        system->Start();
        for (int i = 0; i < 300; ++i) system->Update();
        std::vector<float> xs;
        for (const auto& p : system->GetParticles()) {
            EXPECT_LE(p.x, 912.0f) << "direction 0: dies once past x 912, whatever its y";
            EXPECT_EQ(p.vy, 0.0f);
            xs.push_back(p.x), xs.push_back(p.y);
        }
        // Rules out that the bounds above and the comparison below passed because no particle was
        // left to look at.
        EXPECT_FALSE(xs.empty());
        runs.push_back(xs);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// Particle pictures made from scenario values of any size (through the
// manager, with its 1000 pre-run updates): the systems stay under the cap,
// logging it once, and their arithmetic holds; the demo's stream runs as
// it is.
struct HostileParticleCase {
    const char* name;
    int kind;
    ParticleInitializeInfo info;
    bool capped;
};

// Takes the settings by value, so the caller's stay as they were, and returns them changed. This
// lets a table row alter a member or two inside one expression.
ParticleInitializeInfo With(ParticleInitializeInfo info, const std::function<void(ParticleInitializeInfo&)>& change) {
    change(info);
    return info;
}

TEST_F(EffectTest, ParticleSystemsHoldTheirCountAndTheirArithmeticOnAnyValues) {
    stage.images.Add("spark", 8, 8);
    const auto rate = [](int r, float f) { return Info(0, 0, r, f); };
    // Kinds 0 and 1 are bursts, which must meet the cap in a single emission. The others keep
    // emitting and climb to it when their particles do not die, as with a speed factor of 0, or
    // when the rate is high enough. A row with ordinary rates and speeds must stay below the cap
    // and log nothing.
    const HostileParticleCase cases[] = {
        {"a burst of INT_MAX", 0, rate(INT_MAX, 1.0f), true},
        {"an inward burst over the cap", 1, rate(300000, 1.0f), true},
        {"a fountain that never fades", 2, rate(100000, 0.0f), true},
        {"an inward fountain that never brightens", 3, rate(INT_MAX, 0.0f), true},
        {"a stream of INT_MAX", 4, rate(INT_MAX, 1.0f), true},
        {"a stream that hardly moves", 5, rate(100000, 1e-6f), true},
        {"the far directions and windows", 2,
         With(rate(1000, 1.0f), [](ParticleInitializeInfo& i) { i.direction = INT_MAX, i.windowWidth = INT_MAX; }),
         false},
        {"a stream toward the far direction", 4,
         With(rate(1000, 1.0f), [](ParticleInitializeInfo& i) { i.direction = INT_MAX; }), false},
        {"speeds and wobbles beyond every float", 2,
         With(rate(10000, -1e30f), [](ParticleInitializeInfo& i) { i.wobbleFactor = 1e30f; }), true},
        {"the demo's stream",
         5, With(rate(1500, 1.0f), [](ParticleInitializeInfo& i) { i.direction = 140, i.wobbleFactor = 0.3f; }),
         false},
    };
    for (const HostileParticleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEffectSeed seed(23);
        gloam::testing::LogCapture log;
        ASSERT_TRUE(M().LoadParticle(900, true, c.kind, c.info, 0));
        CParticleBase* system = As<CTalkCgImageParticle1>(M().FindImage(900))->GetSystem();
        for (int i = 0; i < 100; ++i) {
            ASSERT_LE(system->GetParticles().size(), size_t{CParticleBase::kMaxParticles});
            system->Update();
        }
        // The log is emptied so that it counts this one draw. The comparison is at most, not
        // equal, because particles outside the canvas are culled.
        stage.images.log.clear();
        system->Draw();
        EXPECT_LE(stage.images.log.size(), system->GetParticles().size());
        ExpectCapLine(log.Take(), c.capped, "CParticleBase::");
    }
}

// The picture loader's thread makes and pre-runs new particle pictures
// while the application thread updates those on stage: each system draws
// from its own generator (the thread sanitizer build runs this).
TEST_F(EffectTest, ParticlePicturesAreMadeOnTheLoaderThreadWhileOthersRun) {
    stage.images.Add("spark", 8, 8);
    const ParticleInitializeInfo info = Info(0, 0, 3000, 1.0f);
    // These kinds emit for as long as they run. A burst would be empty after the pre-run, and the
    // check at the end could not tell a working system from a broken one.
    const int kinds[] = {2, 3, 4, 5};
    // All checks that can leave the test early stand before the thread starts. A return between
    // the start and the join would destroy a joinable std::thread, which ends the program.
    for (const int kind : kinds) ASSERT_TRUE(M().LoadParticle(900 + kind, true, kind, info, 0));
    std::thread loader([&] {
        for (int round = 0; round < 2; ++round) {
            for (const int kind : kinds) {
                // CreateParticle() hands over the picture without putting it on the stage, so the
                // loader thread owns it and destroys it at the end of each pass.
                std::unique_ptr<ITalkCgImageTaskBase> made(M().CreateParticle(kind, info));
                EXPECT_NE(made, nullptr);
            }
        }
    });
    for (int frame = 0; frame < 200; ++frame) M().Update();
    // The join comes before the pictures are looked at and before the stage that the thread uses
    // goes out of scope.
    loader.join();
    for (const int kind : kinds) {
        auto* picture = As<CTalkCgImageParticle1>(M().FindImage(900 + kind));
        EXPECT_FALSE(picture->GetSystem()->GetParticles().empty()) << kind;
    }
}

// A scenario that loads one particle field again and again (a loop of
// loads in one frame) starts it once: each later load takes the field the
// first one left, to the last bit the field a system started on its own
// makes, and the images it loaded.  Another seed or other settings start
// a field of their own; a field moved on is no longer the kept one.
TEST_F(EffectTest, AParticleFieldLoadedAgainIsStartedOnceAndIsTheSame) {
    stage.images.Add("spark", 8, 8);
    stage.images.Add("dot", 4, 4);
    ParticleInitializeInfo dense = Info(140, 0, 1000, 1.0f);
    dense.textures[1] = "dot";
    // Flattens each particle into ten words, nine floats by their bits and the texture number.
    // Comparing bits tells 0.0 from -0.0 and lets no rounding pass.
    const auto bits = [](const std::vector<CParticleBase::Particle>& ps) {
        std::vector<uint32_t> all;
        for (const auto& p : ps) {
            for (float v : {p.x, p.y, p.alpha, p.vx, p.vy, p.alphaStep, p.wobble, p.phase, p.phaseStep})
                all.push_back(std::bit_cast<uint32_t>(v));
            all.push_back(static_cast<uint32_t>(p.texture));
        }
        return all;
    };
    // Makes the reference by hand: a system of its own, started and moved through the 1000 pre-run
    // updates that a load performs. It goes past the manager's kept fields and so does not add to
    // their run count.
    const auto started = [&](int kind, const ParticleInitializeInfo& info) {
        auto system = MakeParticleSystem(kind, &stage.images);
        EXPECT_TRUE(system->Initialize(info));
        system->Start();
        for (int i = 0; i < 1000; ++i) system->Update();
        return bits(system->GetParticles());
    };
    const auto fieldOf = [&](int id) { return As<CTalkCgImageParticle1>(M().FindImage(id))->GetSystem(); };

    const ScopedEffectSeed seed(41);
    // The reference is made before the two counters are read, because it loads the images as well
    // and would otherwise be counted.
    const auto alone = started(5, dense);
    // At ten words a particle this asks for more than 100 particles, enough for the comparisons
    // below to mean something.
    ASSERT_GT(alone.size(), 1000u);
    CParticleStarts& starts = M().GetParticleStarts();
    const size_t runs = starts.GetRunCount();
    const size_t loads = stage.images.loads.size();
    // The ids go round 900, 901 and 902, so most of these loads replace an earlier picture. The
    // kept field must outlive the picture that it was first made for.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(M().LoadParticle(900 + i % 3, true, 5, dense, 0));
    EXPECT_EQ(starts.GetRunCount() - runs, 1u) << "one start for 200 loads";
    EXPECT_EQ(stage.images.loads.size() - loads, 2u) << "each image loaded once";
    for (int id : {900, 901, 902}) EXPECT_EQ(bits(fieldOf(id)->GetParticles()), alone) << id;

    // The kept field is not moved with a system that took it.
    CParticleBase* first = fieldOf(900);
    // Moving one picture must change neither its sibling nor the kept field. The load into 903
    // afterwards proves the latter: it still gets the unmoved particles, and the run count stays
    // at 1.
    first->Update();
    EXPECT_NE(bits(first->GetParticles()), alone);
    EXPECT_EQ(bits(fieldOf(901)->GetParticles()), alone);
    ASSERT_TRUE(M().LoadParticle(903, true, 5, dense, 0));
    EXPECT_EQ(bits(fieldOf(903)->GetParticles()), alone);
    EXPECT_EQ(starts.GetRunCount() - runs, 1u);

    // Fields that differ in their seed, a setting or a float's sign are
    // their own, and the kept ones take turns.
    ParticleInitializeInfo turned = dense;
    turned.direction = 141;
    ParticleInitializeInfo signed0 = Info(140, 0, 3000, 1.0f);
    // 0.0f and -0.0f compare equal as floats, so a lookup that compared the settings with == would
    // hand one field to both. They are expected to be started separately.
    signed0.emitterX = -0.0f;
    ParticleInitializeInfo plain0 = signed0;
    plain0.emitterX = 0.0f;
    for (int round = 0; round < 3; ++round) {
        // Twelve loads in three rounds add four starts to the one before. A store that kept just
        // the latest field would start again with each load, since the settings change every time.
        for (const auto* info : {&dense, &turned, &signed0, &plain0}) ASSERT_TRUE(M().LoadParticle(910, true, 2, *info, 0));
    }
    EXPECT_EQ(starts.GetRunCount() - runs, 5u) << "four fields of kind 2, each started once";
    // All four go into id 910, each replacing the one before, so the picture found there is from
    // the last entry, plain0.
    EXPECT_EQ(bits(fieldOf(910)->GetParticles()), started(2, plain0));
    {
        // The inner scope overrides the seed 41 for this block. The reference made inside it uses
        // 42 as well, which is why the field matches that one and differs from the first.
        const ScopedEffectSeed other(42);
        ASSERT_TRUE(M().LoadParticle(911, true, 5, dense, 0));
        EXPECT_EQ(starts.GetRunCount() - runs, 6u);
        EXPECT_EQ(bits(fieldOf(911)->GetParticles()), started(5, dense));
        EXPECT_NE(bits(fieldOf(911)->GetParticles()), alone);
    }
    M().Clear();
    ASSERT_TRUE(M().LoadParticle(900, true, 5, dense, 0));
    // These settings were started and kept earlier, so a seventh start can only come from the
    // clear.
    EXPECT_EQ(starts.GetRunCount() - runs, 7u) << "a clear forgets the kept fields";
}

TEST_F(EffectTest, ParticlesAddTheirLightScaledByTheSystemAlphaAndAreCulled) {
    stage.images.Add("spark", 8, 8);
    ParticleInitializeInfo info = Info(0, 0, 1000, 1.0f);
    ASSERT_TRUE(M().LoadParticle(70, true, 0, info, 0));
    auto* picture = As<CTalkCgImageParticle1>(M().FindImage(70));
    EXPECT_TRUE(picture->GetSystem()->GetParticles().empty()) << "the burst ran out in the 1000 pre-run updates";

    // A picture from the manager has its burst already behind it, so the drawing checks use a
    // system started directly, with all 30 particles still at the emitter.
    auto system = MakeParticleSystem(0, &stage.images);
    ASSERT_TRUE(system->Initialize(info));
    system->Start();
    system->SetAlpha(128);
    stage.images.log.clear();
    system->Draw();
    ASSERT_EQ(stage.images.log.size(), 30u);
    EXPECT_EQ(stage.images.log[0].call.group, gloam::testing::RecordingTexture::Group::Add);
    // Light is added, so the system's alpha dims the colour channels to 0x80 and leaves the alpha
    // byte at 0xff.
    EXPECT_EQ(stage.images.log[0].call.colour, 0xff808080u) << "brightness 128 x 255 / 255";
    // The middle of the 8 x 8 image, 4,4, falls on the emitter, as no update has moved the
    // particle yet.
    EXPECT_EQ(MapPoint(*stage.images.log[0].call.matrix, 4, 4), std::make_pair(400, 300));

    D3DMATRIX m;
    CParticleBase::Particle p;
    p.y = 300.0f;
    // The image reaches 4 to each side of the particle. At -4.5 its right edge is at -0.5, within
    // the margin, and at -5 it is at -1 and culled. On the other side the left edge is at 800.5
    // for 804.5 and at 801 for 805, so the limit itself counts as outside. The y of 300 keeps the
    // vertical test out of it.
    for (const auto& [x, drawn] : {std::pair{-4.5f, true}, std::pair{-5.0f, false}, std::pair{804.5f, true},
                                   std::pair{805.0f, false}}) {
        p.x = x;
        EXPECT_EQ(CParticleBase::Place(p, SIZE{8, 8}, &m), drawn) << x << ": culled with a pixel of margin";
    }
}

}  // namespace
