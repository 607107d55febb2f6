// The game with "DebugMode 1" in cfg\init.ini, headless on the automatic
// player's clock: the debug window opens before the application and the
// game still starts, plays and ends by itself.
#include <gtest/gtest.h>

#include "tests/endtoend/GameRunner.h"

namespace gloam::testing {
namespace {

TEST(DebugModeEndToEnd, TheGameStartsAndEndsWithTheDebugWindow) {
    TempDir folder, userData;
    PrepareDemoWithSettings(folder.Path() + "/game", "DebugMode 1\n");
    const GameRun run = RunGame(folder.Path() + "/game",
                                "until-scene 2\ncheckpoint logo\nframes 60\ncheckpoint later\nanswer yes\nclose\nframes 30\n",
                                userData.Path(), {}, std::chrono::seconds(120));
    for (const std::string& e : run.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitStatus, 0);
    const Checkpoint* logo = run.Find("logo");
    const Checkpoint* later = run.Find("later");
    ASSERT_TRUE(logo && later);
    EXPECT_EQ(later->frame - logo->frame, 60);
}

}  // namespace
}  // namespace gloam::testing
