// The motion script of the scenario pictures: how a text becomes tracks,
// and how the tracks move a picture frame by frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Counter.h"
#include "engine/scenario/TalkCgImage.h"
#include "tests/engine/scenario/PictureFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

using DuruZudo::CTalkCgImage;
using DuruZudo::MotionEndValues;
using DuruZudo::MotionTrack;
using DuruZudo::MotionTrackType;
using gloam::testing::PictureStage;
using gloam::testing::XY;
namespace Math = TovoGameSDK4th::Base::Math;

// The expected numbers fix this unit: 1.5 times it truncates to 98302 and half of it to 32767,
// which fits 65535. Scales run through the counters as whole numbers of this unit, so a factor
// such as 1.5 comes back slightly smaller than it went in.
constexpr int kUnit = DuruZudo::ITalkCgImageTaskBase::kScaleUnit;

// A 200 x 100 picture at (40, 30), alpha 200, blur 10, scale (1.5, 2.0)
// about (5, 6), turned by 64 about (7, 8).
class MotionTest : public ::testing::Test {
protected:
    // Some tests call this again inside their loops to get a fresh picture with the start values.
    // Those values are the "from" numbers throughout the tables, so changing one here changes the
    // expected results there.
    void SetUp() override {
        stage.pool.Add("pic", 200, 100);
        picture.reset(stage.manager->CreateImage("pic"));
        ASSERT_NE(picture, nullptr);
        picture->SetPosition(40, 30);
        picture->SetAlpha(200);
        picture->SetBlur(10);
        picture->SetScale(1.5f, 2.0f, 5, 6);
        picture->SetRotate(64, 7, 8);
    }
    // The picture is released while the stage that created it still exists. Declaring the picture
    // after the stage gives the same order if the fixture is simply destroyed.
    void TearDown() override { picture.reset(); }

    PictureStage stage;
    std::unique_ptr<CTalkCgImage> picture;
};

struct ExpectedTrack {
    MotionTrackType type;
    // These three come from the track's counter. The script orders its numbers differently: "pos_y
    // 70 5 10" gives the target, the start frame and the number of frames, and the value to start
    // from is not written at all.
    int from, to, steps;
    // Lines without a centre expect 0 here. A line for one axis fills only its own coordinate, so
    // "scale_x 3 10 0 5" has centerX 10 and centerY 0, followed by start frame 0 and 5 steps.
    int centerX, centerY, start;
    bool quadratic;
};

struct ParseCase {
    const char* name;
    const char* text;
    std::vector<ExpectedTrack> tracks;
};

// The word "center" stands for half the picture size, here 100 and 50. A relative line adds to the
// end of the previous line for that value, or to the picture's own value if there is none: -50
// twice from y 30 gives tracks 30 to -20 and -20 to -70.
TEST_F(MotionTest, EveryKeywordBecomesItsTrack) {
    using enum DuruZudo::MotionTrackType;
    // The cast truncates, as the expected track values need: 98302.5 becomes 98302.
    const int sx = static_cast<int>(1.5 * kUnit), sy = 2 * kUnit;
    const ParseCase cases[] = {
        {"pos_x", "pos_x 100 0 30", {{PosX, 40, 100, 30, 0, 0, 0, false}}},
        {"pos_y, quadratic", "pos_y 70 5 10 quadratic", {{PosY, 30, 70, 10, 0, 0, 5, true}}},
        {"rotate about the middle", "rotate 512 center center 0 60", {{Rotate, 64, 512, 60, 100, 50, 0, false}}},
        {"bright", "bright 0 20 20", {{Bright, 200, 0, 20, 0, 0, 20, false}}},
        {"scale", "scale 2.0 center center 0 60 quadratic", {{Scale, sx, 2 * kUnit, 60, 100, 50, 0, true}}},
        {"scale_x", "scale_x 3 10 0 5", {{ScaleX, sx, 3 * kUnit, 5, 10, 0, 0, false}}},
        {"scale_y", "scale_y 0.5 center 2 4", {{ScaleY, sy, kUnit / 2, 4, 0, 50, 2, false}}},
        {"blur", "blur 200 0 20", {{Blur, 10, 200, 20, 0, 0, 0, false}}},
        {"relative_pos_x", "relative_pos_x 25 0 10", {{PosX, 40, 65, 10, 0, 0, 0, false}}},
        {"relative_pos_y twice",
         "relative_pos_y -50 0 10\nrelative_pos_y -50 0 10",
         {{PosY, 30, -20, 10, 0, 0, 0, false}, {PosY, -20, -70, 10, 0, 0, 0, false}}},
        {"relative_rotate", "relative_rotate 128 1 2 0 8", {{Rotate, 64, 192, 8, 1, 2, 0, false}}},
        {"relative_bright", "relative_bright -100 0 4", {{Bright, 200, 100, 4, 0, 0, 0, false}}},
        {"relative_blur", "relative_blur 5 0 4", {{Blur, 10, 15, 4, 0, 0, 0, false}}},
        {"relative_scale", "relative_scale 0.5 3 4 0 2", {{Scale, sx, sx + kUnit / 2, 2, 3, 4, 0, false}}},
        {"relative_scale_x", "relative_scale_x 1 0 0 2", {{ScaleX, sx, sx + kUnit, 2, 0, 0, 0, false}}},
        {"relative_scale_y", "relative_scale_y -1 7 0 2", {{ScaleY, sy, sy - kUnit, 2, 0, 7, 0, false}}},
        {"a line starts where the last one of its value ended",
         "pos_x 100 0 30\npos_x 200 30 30",
         {{PosX, 40, 100, 30, 0, 0, 0, false}, {PosX, 100, 200, 30, 0, 0, 30, false}}},
        {"a whole scale moves both axes",
         "scale 2 0 0 0 10\nscale_y 3 0 10 10",
         {{Scale, sx, 2 * kUnit, 10, 0, 0, 0, false}, {ScaleY, 2 * kUnit, 3 * kUnit, 10, 0, 0, 10, false}}},
        {"curve words", "pos_x 1 0 1 bezier\npos_x 2 0 1 QUADRATIC\npos_x 3 0 1 quadratic",
         {{PosX, 40, 1, 1, 0, 0, 0, false}, {PosX, 1, 2, 1, 0, 0, 0, false}, {PosX, 2, 3, 1, 0, 0, 0, true}}},
        {"missing numbers read 0, no frames count as 1", "pos_x", {{PosX, 40, 0, 1, 0, 0, 0, false}}},
        {"comments, blank lines, commas and unknown words",
         "// intro\n\nwobble 1 2 3\npos_x,100,0,30 // tail\n",
         {{PosX, 40, 100, 30, 0, 0, 0, false}}},
        {"fields beyond eight are dropped", "rotate 10 1 2 3 4 linear extra more",
         {{Rotate, 64, 10, 4, 1, 2, 3, false}}},
    };
    // One picture serves all cases without a new SetUp. That works because setting a text replaces
    // the earlier tracks and no motion is started, so the picture keeps its start values.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        picture->SetMotionText(c.text);
        const std::vector<MotionTrack>& tracks = picture->GetMotionTracks();
        // The size must match before the loop, since the index runs over the parsed tracks and is
        // also used on the expected list.
        ASSERT_EQ(tracks.size(), c.tracks.size());
        for (size_t i = 0; i < tracks.size(); ++i) {
            SCOPED_TRACE(i);
            const ExpectedTrack& e = c.tracks[i];
            const MotionTrack& t = tracks[i];
            EXPECT_EQ(t.type, e.type);
            ASSERT_NE(t.counter, nullptr);
            EXPECT_EQ(t.counter->GetFrom(), e.from);
            EXPECT_EQ(t.counter->GetTo(), e.to);
            EXPECT_EQ(t.counter->GetSteps(), e.steps);
            EXPECT_EQ(t.centerX, e.centerX);
            EXPECT_EQ(t.centerY, e.centerY);
            EXPECT_EQ(t.start, e.start);
            // The curve is visible only in the counter's class. "bezier" and the upper-case
            // "QUADRATIC" both have to give a counter that is not quadratic, so the keyword is
            // case-sensitive.
            EXPECT_EQ(dynamic_cast<Math::CQuadraticCounter*>(t.counter.get()) != nullptr, e.quadratic);
        }
    }
}

TEST_F(MotionTest, SetMotionReportsWhereTheMotionEnds) {
    MotionEndValues end;
    picture->SetMotion(
        "pos_x 100 0 30\nrelative_pos_y -20 0 5\nrotate 128 3 4 0 10\nscale 2 center center 0 10\n"
        "scale_x 0.5 9 10 10\nbright 0 0 5\nblur 60 0 5\n",
        &end);
    EXPECT_EQ(XY(end.position), XY(POINT{100, 10}));
    EXPECT_EQ(end.angle, 128);
    EXPECT_EQ(XY(end.rotateCenter), XY(POINT{3, 4}));
    // scale_x follows the scale line and replaces only the x factor: half a unit truncates to
    // 32767, so the result is a little under 0.5. The y factor keeps the 2.0 of the scale line.
    EXPECT_FLOAT_EQ(end.scaleX, 32767.0f / kUnit);
    EXPECT_FLOAT_EQ(end.scaleY, 2.0f);
    // The centre is mixed in the same way: x 9 comes from the scale_x line, y 50 from "center" in
    // the scale line before it.
    EXPECT_EQ(XY(end.scaleCenter), XY(POINT{9, 50}));
    EXPECT_EQ(end.alpha, 0);
    EXPECT_EQ(end.blur, 60);
    EXPECT_FALSE(picture->IsMotionRunning()) << "SetMotion does not start the motion";

    // Values no line names end where they are.
    picture->SetMotion("", &end);
    EXPECT_EQ(XY(end.position), XY(POINT{40, 30}));
    EXPECT_EQ(end.alpha, 200);
    // Even an untouched scale is reported after its trip through whole units, as 98302 units and
    // not as exactly 1.5.
    EXPECT_FLOAT_EQ(end.scaleX, 98302.0f / kUnit);
}

// One check of a stepping case: after `update` updates, the probed value
// and whether the motion still runs.
struct Check {
    // Counted from the start of the motion, not from the previous check, so the checks of a case
    // must be listed in rising order.
    int update;
    int value;
    bool running;
};

struct StepCase {
    const char* name;
    const char* text;
    bool loop;
    std::function<int(CTalkCgImage&)> probe;
    std::vector<Check> checks;
};

int X(CTalkCgImage& p) { return p.GetPosition().x; }
int Y(CTalkCgImage& p) { return p.GetPosition().y; }
int Alpha(CTalkCgImage& p) { return p.GetAlpha(); }
int Blur(CTalkCgImage& p) { return p.GetBlur(); }
int Angle(CTalkCgImage& p) {
    int angle = 0;
    POINT centre{};
    p.GetRotate(&angle, &centre);
    return angle;
}
// Adding a half before the cast rounds to the nearest unit. Plain truncation could lose a unit
// when the float product lands just below a whole number.
int ScaleXUnits(CTalkCgImage& p) {
    float sx = 0, sy = 0;
    POINT centre{};
    p.GetScale(&sx, &sy, &centre);
    return static_cast<int>(sx * kUnit + 0.5f);
}

// Update n applies frame n - 1. For "pos_x 100 0 30", update 2 shows frame 1, 40 + 60 / 30 = 42,
// and update 31 shows frame 30, the target 100. The motion still counts as running then; update 32
// finds nothing left and ends it. A loop uses that update for frame 0 instead, so a line of 2
// frames repeats after 3 updates.
TEST_F(MotionTest, StepsApplyTheTracksFrameByFrame) {
    const StepCase cases[] = {
        {"a line runs from its start to its target and stays",
         "pos_x 100 0 30",
         false,
         X,
         {{1, 40, true}, {2, 42, true}, {16, 70, true}, {31, 100, true}, {32, 100, false}}},
        {"the second line of a value wins on the frame both apply",
         "pos_x 100 0 30\npos_x 200 30 30",
         false,
         X,
         {{30, 98, true}, {31, 100, true}, {32, 103, true}, {61, 200, true}, {62, 200, false}}},
        {"two relative lines at once: the second overrides",
         "relative_pos_y -50 0 10\nrelative_pos_y -50 0 10",
         false,
         Y,
         {{1, -20, true}, {6, -45, true}, {11, -70, true}, {12, -70, false}}},
        {"a quarter turn in one frame", "rotate 128 10 10 0 1", false, Angle, {{1, 64, true}, {2, 128, true}, {3, 128, false}}},
        {"the opacity fades from its value before the motion",
         "blur 200 0 20\nbright 0 20 20",
         false,
         Alpha,
         {{1, 200, true}, {21, 200, true}, {31, 100, true}, {41, 0, true}, {42, 0, false}}},
        {"the blur rises first", "blur 200 0 20\nbright 0 20 20", false, Blur, {{11, 105, true}, {21, 200, true}}},
        {"a waiting line holds the motion open", "pos_x 0 5 1", false, X, {{5, 40, true}, {6, 40, true}, {7, 0, true}, {8, 0, false}}},
        {"a loop restarts at frame 0 in the update it ends",
         "pos_x 100 0 2",
         true,
         X,
         {{1, 40, true}, {2, 70, true}, {3, 100, true}, {4, 40, true}, {5, 70, true}, {7, 40, true}}},
        {"a loop without tracks runs on and changes nothing", "", true, X, {{1, 40, true}, {5, 40, true}}},
        {"bezier runs linear", "pos_x 100 0 10 bezier", false, X, {{2, 46, true}, {6, 70, true}, {11, 100, true}}},
        {"scale_x keeps the other axis", "scale_x 3 10 0 2", false, ScaleXUnits,
         {{1, 98302, true}, {2, 147453, true}, {3, 3 * kUnit, true}}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case has moved its picture, and tracks take their first values from the
        // picture, so each case needs a new one.
        SetUp();
        picture->SetMotionText(c.text);
        picture->StartMotion(c.loop);
        int updates = 0;
        for (const Check& check : c.checks) {
            // The count carries over from one check to the next, so only the missing updates are
            // made.
            while (updates < check.update) {
                picture->Update();
                ++updates;
            }
            SCOPED_TRACE(updates);
            EXPECT_EQ(c.probe(*picture), check.value);
            EXPECT_EQ(picture->IsMotionRunning(), check.running);
        }
    }
}

TEST_F(MotionTest, ScaleAndTurnUseTheTrackCentres) {
    picture->SetMotionText("scale 2.0 center center 0 60 quadratic\nrotate 512 center center 0 60\n"
                           "scale_y 4 12 60 1\n");
    picture->StartMotion(false);
    // The expected scale is taken from a separate counter of the same class. This checks that the
    // picture feeds and reads its counter correctly, not the shape of the curve.
    Math::CQuadraticCounter reference;
    reference.Set(static_cast<int>(1.5 * kUnit), 2 * kUnit, 60);
    // 31 updates bring the motion to frame 30, the middle of both 60-frame lines.
    for (int i = 0; i < 31; ++i) picture->Update();
    float sx = 0, sy = 0;
    POINT scaleCentre{}, turnCentre{};
    int angle = 0;
    picture->GetScale(&sx, &sy, &scaleCentre);
    picture->GetRotate(&angle, &turnCentre);
    EXPECT_FLOAT_EQ(sx, static_cast<float>(reference.SetCount(30)) / kUnit);
    // A whole scale writes one value to both axes, starting from the x factor, so the y factor of
    // 2.0 set before the motion has no part in it.
    EXPECT_FLOAT_EQ(sy, sx);
    EXPECT_EQ(XY(scaleCentre), XY(POINT{100, 50}));
    EXPECT_EQ(angle, 64 + (512 - 64) * 30 / 60);
    EXPECT_EQ(XY(turnCentre), XY(POINT{100, 50}));
    // 62 updates in all reach frame 61, where the scale_y line, starting at frame 60 with one
    // step, is at its target.
    for (int i = 0; i < 31; ++i) picture->Update();
    picture->GetScale(&sx, &sy, &scaleCentre);
    EXPECT_FLOAT_EQ(sx, 2.0f);
    EXPECT_FLOAT_EQ(sy, 4.0f) << "scale_y takes the y axis last";
    EXPECT_EQ(XY(scaleCentre), XY(POINT{100, 12})) << "the x centre stays, the y centre is the line's";
}

// Everything a motion moves, to compare two pictures.
std::vector<int> State(CTalkCgImage& p) {
    float sx = 0, sy = 0;
    POINT sc{}, rc{};
    int angle = 0;
    p.GetScale(&sx, &sy, &sc);
    p.GetRotate(&angle, &rc);
    const POINT at = p.GetPosition();
    // The scales are cut to whole units, so pictures are compared in the resolution the tracks
    // work in. A failure prints bare numbers in this order: position, alpha, blur, angle, turn
    // centre, scales, scale centre.
    return {static_cast<int>(at.x), static_cast<int>(at.y), p.GetAlpha(), p.GetBlur(), angle,
            static_cast<int>(rc.x), static_cast<int>(rc.y), static_cast<int>(sx * kUnit),
            static_cast<int>(sy * kUnit), static_cast<int>(sc.x), static_cast<int>(sc.y)};
}

// The lines overlap on purpose-relevant frames: scale covers 35 to 45 while scale_y runs from 12
// to 72, so the stop has to respect both line order and end times. The relative x line ends at
// frame 20020 with 300 - 80 = 220, which makes the reference picture run through more than 20000
// updates.
TEST_F(MotionTest, StopMotionLeavesWhatRunningToTheEndWould) {
    const char* text =
        "pos_x 300 0 40\npos_y 90 10 5 quadratic\nrelative_pos_x -80 20 20000\nscale_x 2 4 30 7\n"
        "scale 3 1 1 35 10\nscale_y 0.25 center 12 60\nrotate 100 5 5 3 3\nrelative_rotate 30 6 6 90 2\n"
        "bright 50 0 45\nblur 90 70 1\nrelative_bright 20 50 30\n";
    // 0 stops before any frame is applied, 3 and 17 while some lines have not begun, 45 in the
    // middle of overlapping ones, and 200 when only the long x line is still moving.
    for (int stopAt : {0, 3, 17, 45, 200}) {
        SCOPED_TRACE(stopAt);
        SetUp();
        // The reference picture gets a stage of its own, declared before it so that it outlives
        // the picture in each round.
        PictureStage other;
        other.pool.Add("pic", 200, 100);
        std::unique_ptr<CTalkCgImage> reference(other.manager->CreateImage("pic"));
        for (CTalkCgImage* p : {picture.get(), reference.get()}) {
            p->SetPosition(40, 30);
            p->SetAlpha(200);
            p->SetBlur(10);
            p->SetScale(1.5f, 2.0f, 5, 6);
            p->SetRotate(64, 7, 8);
            p->SetMotionText(text);
            p->StartMotion(false);
            for (int i = 0; i < stopAt; ++i) p->Update();
        }
        picture->StopMotion();
        EXPECT_FALSE(picture->IsMotionRunning());
        while (reference->IsMotionRunning()) reference->Update();
        EXPECT_EQ(State(*picture), State(*reference));
    }
}

// A motion takes its first 256 track lines: every frame looks at all its
// tracks, and a stop runs through all their changes.  The rest of a text of
// 20 000 lines is left out and told in one log line.
TEST_F(MotionTest, TrackLinesPastTheBoundAreLeftOut) {
    // The capture has to exist before the text is set, because the message is expected from the
    // parsing.
    gloam::testing::LogCapture logs;
    // An unknown word makes no track and does not count towards the bound: the last kept line
    // still starts at frame 255, and 20000 - 256 = 19744 lines are reported.
    std::string text = "unknown 1 2\n";
    for (int i = 0; i < 20000; ++i) text += "pos_x " + std::to_string(i) + " " + std::to_string(i) + " 1\n";
    picture->SetMotionText(text);
    ASSERT_EQ(picture->GetMotionTracks().size(), size_t{DuruZudo::ITalkCgImageTaskBase::kMaxMotionTracks});
    EXPECT_EQ(picture->GetMotionTracks().back().start, 255);
    picture->StartMotion(false);
    picture->StopMotion();
    // Line i moves x to i, so the value after the stop shows that the last kept line, number 255,
    // decided it.
    EXPECT_EQ(X(*picture), 255);
    EXPECT_EQ(logs.Lines(),
              std::vector<std::string>{"a motion text: left out 19744 track lines past the first 256"});
}

// Unlike a single run, a stopped loop does not jump to its targets. Six updates end on frame 5 of
// 10, so x stays at 70 and not at 100.
TEST_F(MotionTest, StopMotionOfALoopLeavesItWhereItStands) {
    picture->SetMotionText("pos_x 100 0 10\nbright 0 0 10");
    picture->StartMotion(true);
    for (int i = 0; i < 6; ++i) picture->Update();
    const std::vector<int> before = State(*picture);
    picture->StopMotion();
    EXPECT_FALSE(picture->IsMotionRunning());
    EXPECT_EQ(State(*picture), before);
    EXPECT_EQ(X(*picture), 40 + 60 * 5 / 10);
}

TEST_F(MotionTest, ClearMotionRunsToTheEndAndDropsTheTracks) {
    picture->SetMotionText("pos_x 100 0 10");
    picture->StartMotion(false);
    picture->Update();
    // One update has only applied frame 0, with x still 40, so the 100 checked next comes from the
    // clearing itself.
    picture->ClearMotion();
    EXPECT_EQ(X(*picture), 100);
    EXPECT_TRUE(picture->GetMotionTracks().empty());
    // Restarting without tracks ends at once.
    picture->StartMotion(false);
    picture->Update();
    // Only the non-looping start ends here; a loop with an empty text keeps running, as the
    // stepping cases show.
    EXPECT_FALSE(picture->IsMotionRunning());
}

TEST_F(MotionTest, SetMotionTimeJumpsWithinTheMotion) {
    picture->SetMotionText("pos_x 100 0 30");
    picture->StartMotion(false);
    picture->SetMotionTime(15);
    picture->Update();
    EXPECT_EQ(X(*picture), 70);
    // The update applies the frame that was set and then advances: frame 15 gives 40 + 60 * 15 /
    // 30 = 70, and the time then names the next frame, 16.
    EXPECT_EQ(picture->GetMotionTime(), 16);
}

}  // namespace
