// The game with "DebugMode 1" in cfg\init.ini, headless on the automatic
// player's clock: the debug window opens before the application and the
// game still starts, plays and ends by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/endtoend/GameRunner.h"

namespace gloam::testing {
namespace {

namespace fs = std::filesystem;

// The demo folder linked into `to`, its init.ini with "DebugMode 1".
void PrepareDebugGame(const fs::path& to) {
    fs::copy(GLOAM_DEMO_DIR, to, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    const fs::path ini = to / "cfg" / "init.ini";
    std::ifstream in(ini, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string content = text.str();
    const size_t at = content.find("DebugMode 0");
    ASSERT_NE(at, std::string::npos);
    content.replace(at, 11, "DebugMode 1");
    fs::remove(ini);  // a hard link: the demo's own file stays
    std::ofstream(ini, std::ios::binary) << content;
}

TEST(DebugModeEndToEnd, TheGameStartsAndEndsWithTheDebugWindow) {
    TempDir folder, userData;
    PrepareDebugGame(folder.Path() + "/game");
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
