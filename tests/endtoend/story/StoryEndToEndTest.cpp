// The demo story played by the real program, headless, on the virtual
// clock: from the title through a new game to the staff roll and back to
// the title, checking scenes, chart steps and story values at checkpoints,
// with pictures equal between runs and vector levels, and the same road
// with the device lost every hundred frames.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "tests/endtoend/GameRunner.h"

namespace {

using gloam::testing::Checkpoint;
using gloam::testing::GameRun;
using gloam::testing::RunGame;

// From the logo to the main menu, then "new game" and "from the prologue".
constexpr char kToNewGame[] = R"(
until-scene 2
frames 40
key SPACE
frames 100
key SPACE
until-scene 3 900
frames 240
key SPACE
until-scene 4 200
frames 5
click 100 280
frames 20
click 100 310
until-scene 14 400
)";

// The story to its staff roll and back to the title.
constexpr char kToTheEnd[] = R"(
until-inner 5 900
checkpoint staff-roll
frames 300
checkpoint staff-roll-later
until-scene 3 1500
checkpoint title-again
answer yes
close
frames 30
)";

struct Expected {
    const char* name;
    int scene, inner, step;
    const char* flags;
};

// Scene, inner scene, chart step and flags F[0], F[1], F[50] at each checkpoint.
const std::vector<Expected>& Road() {
    static const std::vector<Expected> road = {
        {"staff-roll", 14, 5, 12, "1,1,0"},
        {"staff-roll-later", 14, 5, 12, "1,1,0"},
        {"title-again", 3, 0, 10000, "1,1,0"},
    };
    return road;
}

void ExpectRoad(const GameRun& run) {
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.log.find("---------end of process"), std::string::npos);
    ASSERT_EQ(run.checkpoints.size(), Road().size());
    for (size_t i = 0; i < Road().size(); ++i) {
        const Expected& e = Road()[i];
        const Checkpoint& c = run.checkpoints[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(c.scene, e.scene);
        EXPECT_EQ(c.inner, e.inner);
        EXPECT_EQ(c.step, e.step);
        EXPECT_EQ(c.flags, e.flags);
    }
}

GameRun Play(const std::string& script, const std::map<std::string, std::string>& env = {}) {
    TempDir userData;
    return RunGame(GLOAM_DEMO_DIR, script, userData.Path(), env);
}

TEST(StoryEndToEndTest, FromTheTitleToTheStaffRollAndBack) {
    const std::string script = std::string(kToNewGame) + kToTheEnd;
    // Three runs side by side: twice the same, and on the narrowest vector paths.
    auto first = std::async(std::launch::async, [&] { return Play(script); });
    auto second = std::async(std::launch::async, [&] { return Play(script); });
    auto sse2 = std::async(std::launch::async, [&] { return Play(script, {{"GLOAM_SIMD", "sse2"}}); });
    const GameRun a = first.get(), b = second.get(), narrow = sse2.get();
    ExpectRoad(a);
    ExpectRoad(narrow);
    EXPECT_EQ(b.Hashes(), a.Hashes());
    EXPECT_EQ(narrow.Hashes(), a.Hashes());
    // The roll moves on.
    ASSERT_EQ(a.checkpoints.size(), Road().size());
    EXPECT_NE(a.checkpoints[0].hash, a.checkpoints[1].hash);
}

// The device lost every hundred frames: the same road, nothing leaked.
TEST(StoryEndToEndTest, TheSameRoadWithTheDeviceLostEveryHundredFrames) {
    ExpectRoad(Play(std::string("lose-device 100\n") + kToNewGame + kToTheEnd));
}

}  // namespace
