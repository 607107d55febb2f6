// The demo story played by the real program, headless, on the virtual
// clock: from the title through a new game, each way of the first choice,
// a quick save and a quick load in the middle, to the staff roll and back
// to the title; scenes, chart steps and story values at checkpoints, and
// pictures equal between runs and vector levels.  The same road with the
// device lost every hundred frames.  BACK to the last choice, before and
// after a load.
#include <gtest/gtest.h>

#include <future>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "tests/endtoend/GameRunner.h"
#include "tests/endtoend/References.h"

namespace {

using gloam::testing::Checkpoint;
using gloam::testing::GameRun;
using gloam::testing::RunGame;

// From the logo to the main menu, then "new game" and "from the prologue".
const std::string kToNewGame = std::string(gloam::testing::kToMainMenu) + gloam::testing::kNewGameFromPrologue;

// Messages go on with a click every 45 frames, away from every button.
constexpr char kReadOn[] = "autoclick 40 200 45\n";
constexpr char kStopReading[] = "autoclick 0 0 0\n";
// The message buttons wait below the window: the pointer at the bottom
// edge raises them, then the button is clicked.
std::string MessageButton(int x) {
    return "move " + std::to_string(x) + " 596\nframes 30\nmove " + std::to_string(x) + " 580\nframes 5\nclick " +
           std::to_string(x) + " 580\n";
}
constexpr int kQuickSaveX = 144;
constexpr int kQuickLoadX = 200;

// A new game read to its first choice, which stands still at "choice".
std::string ToTheFirstChoice() {
    std::string s = kToNewGame;
    s += kReadOn;
    s += "until-inner 3 4000\n";
    s += kStopReading;
    return s + "frames 40\ncheckpoint choice\n";
}

// The road of one answer (0: the left way, with a second choice; 1: the
// right way, straight to the lighthouse).
std::string Road(int answer) {
    const bool left = answer == 0;
    std::string s = ToTheFirstChoice();
    s += left ? "click 400 284\n" : "click 400 346\n";
    s += "until-inner 1 300\n";
    s += kReadOn;
    s += "frames 120\ncheckpoint branch\n";
    // Without clicks the story stops at its next message, the window shown.
    s += kStopReading;
    s += "frames 150\n";
    s += MessageButton(kQuickSaveX);
    s += "frames 5\ncheckpoint saved\n";
    s += kReadOn;
    s += left ? "until-inner 3 4000\n" : "frames 300\n";
    s += kStopReading;
    if (!left) s += "frames 250\n";
    s += "checkpoint moved-on\n";
    s += MessageButton(kQuickLoadX);
    s += "until-scene 18 400\nuntil-inner 1 300\ncheckpoint loaded\n";
    s += kReadOn;
    if (left) {
        s += "until-inner 3 4000\n";
        s += kStopReading;
        s += "frames 40\ncheckpoint choice-2\nclick 400 230\n";
        s += kReadOn;
    }
    s += "until-inner 5 4000\n";
    s += kStopReading;
    s += "checkpoint staff-roll\nframes 300\ncheckpoint staff-roll-later\n";
    s += kReadOn;
    s += "until-scene 3 3000\ncheckpoint title\nanswer yes\nclose\nframes 30\n";
    return s;
}

struct Expected {
    const char* name;
    int scene, inner, step;
    const char* flags;   // F[0], F[1], F[50]
    const char* values;  // V[120] (the plate's first value), V[131] (the last answer)
};

const std::vector<Expected>& Expectations(int answer) {
    static const std::vector<Expected> left = {
        {"choice", 14, 3, 4, "1,0,0", "0,0"},
        {"branch", 14, 1, 7, "1,0,0", "0,0"},
        {"saved", 14, 1, 7, "1,0,0", "0,0"},
        {"moved-on", 14, 3, 9, "1,0,0", "30,0"},
        {"loaded", 18, 1, 7, "1,0,0", "0,0"},
        {"choice-2", 18, 3, 9, "1,0,0", "30,0"},
        {"staff-roll", 18, 5, 12, "1,1,0", "40,0"},
        {"staff-roll-later", 18, 5, 12, "1,1,0", "40,0"},
        {"title", 3, 0, 10000, "1,1,0", "40,0"},
    };
    static const std::vector<Expected> right = {
        {"choice", 14, 3, 4, "1,0,0", "0,0"},
        {"branch", 14, 1, 7, "1,0,1", "0,1"},
        {"saved", 14, 1, 7, "1,0,1", "0,1"},
        {"moved-on", 14, 1, 11, "1,0,1", "20,1"},
        {"loaded", 18, 1, 7, "1,0,1", "0,1"},
        {"staff-roll", 18, 5, 12, "1,0,1", "30,1"},
        {"staff-roll-later", 18, 5, 12, "1,0,1", "30,1"},
        {"title", 3, 0, 10000, "1,0,1", "30,1"},
    };
    return answer == 0 ? left : right;
}

// The run's checkpoints, one for each expected, in order.
void ExpectCheckpoints(const GameRun& run, std::span<const Expected> road, const std::string& way) {
    ASSERT_EQ(run.checkpoints.size(), road.size());
    for (size_t i = 0; i < road.size(); ++i) {
        const Expected& e = road[i];
        const Checkpoint& c = run.checkpoints[i];
        SCOPED_TRACE(std::string(e.name) + way);
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(c.scene, e.scene);
        EXPECT_EQ(c.inner, e.inner);
        EXPECT_EQ(c.step, e.step);
        EXPECT_EQ(c.flags, e.flags);
        EXPECT_EQ(c.values, e.values);
    }
}

void ExpectRoad(const GameRun& run, int answer) {
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.log.find("---------end of process"), std::string::npos);
    ExpectCheckpoints(run, Expectations(answer), " of answer " + std::to_string(answer));
    if (::testing::Test::HasFatalFailure()) return;
    // The game loaded is the game saved, though the story had gone on.
    const Checkpoint* saved = run.Find("saved");
    const Checkpoint* loaded = run.Find("loaded");
    const Checkpoint* movedOn = run.Find("moved-on");
    ASSERT_TRUE(saved != nullptr && loaded != nullptr && movedOn != nullptr);
    EXPECT_EQ(loaded->data, saved->data);
    EXPECT_NE(movedOn->data, saved->data);
    // The roll moves on.
    EXPECT_NE(run.Find("staff-roll")->hash, run.Find("staff-roll-later")->hash);
}

GameRun Play(const std::string& script, const std::map<std::string, std::string>& env = {}) {
    TempDir userData;
    return RunGame(GLOAM_DEMO_DIR, script, userData.Path(), env);
}

TEST(StoryEndToEndTest, BothWaysFromTheTitleToTheStaffRollAndBack) {
    // Side by side: each way, and the first again on the narrowest vector paths.
    TempDir shots;
    auto left = std::async(std::launch::async, [&shots] { return Play(Road(0), {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}}); });
    auto right = std::async(std::launch::async, [] { return Play(Road(1)); });
    auto narrow = std::async(std::launch::async, [] { return Play(Road(0), {{"GLOAM_SIMD", "sse2"}}); });
    const GameRun a = left.get(), b = right.get(), sse2 = narrow.get();
    ExpectRoad(a, 0);
    gloam::testing::ExpectReferencePictures(shots.Path(), "story", {"choice", "choice-2", "staff-roll"});
    ExpectRoad(b, 1);
    ExpectRoad(sse2, 0);
    EXPECT_EQ(sse2.Hashes(), a.Hashes());
    // The ways part after the choice and show the same title at the end.
    EXPECT_EQ(a.Find("choice")->hash, b.Find("choice")->hash);
    EXPECT_NE(a.Find("branch")->hash, b.Find("branch")->hash);
    EXPECT_EQ(a.Find("title")->hash, b.Find("title")->hash);
}

constexpr int kBackX = 256;

// The left way to its second choice, passing the first choice's BACK while
// it is still locked; a quick save there, BACK answered yes; then the quick
// save loaded and BACK again.
std::string BackRoad() {
    std::string s = ToTheFirstChoice();
    // Nothing answered yet: BACK is locked and its click does nothing.
    s += "move " + std::to_string(kBackX) + " 596\nframes 30\nmove " + std::to_string(kBackX) + " 580\nframes 5\n";
    s += "checkpoint bar\nclick " + std::to_string(kBackX) + " 580\nframes 30\ncheckpoint locked\n";
    s += "click 400 284\nuntil-inner 1 300\n";
    s += kReadOn;
    s += "until-inner 3 4000\n";
    s += kStopReading;
    s += "frames 40\ncheckpoint choice-2\n";
    s += MessageButton(kQuickSaveX);
    s += "frames 5\n";
    s += MessageButton(kBackX);
    s += "frames 30\ncheckpoint back-question\nclick 400 320\n";
    s += "until-scene 19 400\nuntil-inner 3 300\nframes 40\ncheckpoint back\n";
    s += MessageButton(kQuickLoadX);
    s += "until-scene 18 400\nuntil-inner 3 300\nframes 40\ncheckpoint loaded\n";
    s += MessageButton(kBackX);
    s += "frames 30\nclick 400 320\n";
    s += "until-scene 19 400\nuntil-inner 3 300\nframes 40\ncheckpoint back-after-load\n";
    s += "answer yes\nclose\nframes 30\n";
    return s;
}

// BACK on the message window's bar: after a question, the first choice
// again with the game as it stood before it was answered (its picture the
// same), also from a loaded save, whose snapshot came with it.
TEST(StoryEndToEndTest, BackGoesToTheLastChoiceAlsoAfterALoad) {
    TempDir shots;
    const GameRun run = Play(BackRoad(), {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}});
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_EQ(run.exitStatus, 0);
    gloam::testing::ExpectReferencePictures(shots.Path(), "story", {"back-question"});
    const Expected road[] = {
        {"choice", 14, 3, 4, "1,0,0", "0,0"},          {"bar", 14, 3, 4, "1,0,0", "0,0"},
        {"locked", 14, 3, 4, "1,0,0", "0,0"},          {"choice-2", 14, 3, 9, "1,0,0", "30,0"},
        {"back-question", 14, 3, 9, "1,0,0", "30,0"},  {"back", 19, 3, 4, "1,0,0", "0,0"},
        {"loaded", 18, 3, 9, "1,0,0", "30,0"},         {"back-after-load", 19, 3, 4, "1,0,0", "0,0"},
    };
    ExpectCheckpoints(run, road, "");
    ASSERT_EQ(run.checkpoints.size(), std::size(road));
    EXPECT_EQ(run.Find("locked")->hash, run.Find("bar")->hash) << "a locked BACK does nothing";
    EXPECT_EQ(run.Find("back")->hash, run.Find("choice")->hash) << "the first choice as it was shown";
    EXPECT_EQ(run.Find("back-after-load")->hash, run.Find("choice")->hash);
    EXPECT_EQ(run.Find("back-after-load")->data, run.Find("back")->data);
}

// The device lost every hundred frames: the same road, nothing leaked.
TEST(StoryEndToEndTest, TheSameRoadWithTheDeviceLostEveryHundredFrames) {
    ExpectRoad(Play("lose-device 100\n" + Road(1)), 1);
}

}  // namespace
