// Scenario-tool mode end to end: the real program started with
// "SCRIPT_TOOL_EXECUTE" and scenario files on its command line plays them
// in order through the script frame's tool scene and closes by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/endtoend/GameRunner.h"
#include "tools/scenariowriter/ScenarioListing.h"

namespace gloam::testing {
namespace {

namespace fs = std::filesystem;

std::string Compiled(const std::string& listing) {
    std::vector<DuruZudo::ScriptCommand> records;
    scenariolisting::Failure failure;
    EXPECT_TRUE(scenariolisting::Compile(listing, &records, &failure)) << failure.line << ": " << failure.message;
    return DuruZudo::EncodeScenario(records);
}

// The demo folder linked into `to`, with two short scenarios of waits.
void PrepareGame(const fs::path& to) {
    fs::copy(GLOAM_DEMO_DIR, to, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    fs::create_directories(to / "scr");
    std::ofstream(to / "scr" / "S9001.txt", std::ios::binary) << Compiled("start\n2 p0=300\n");
    std::ofstream(to / "scr" / "S9002.txt", std::ios::binary) << Compiled("start\n2 p0=500\n");
}

TEST(ScriptToolEndToEnd, PlaysTheScenariosInOrderAndCloses) {
    TempDir folder, userData;
    PrepareGame(folder.Path() + "/game");
    const std::string script = "checkpoint start\nframes 300\ncheckpoint late\nclose\nframes 30\n";
    const GameRun run = RunGame(folder.Path() + "/game", script, userData.Path(), {}, std::chrono::seconds(120),
                                {"SCRIPT_TOOL_EXECUTE", "scr\\S9002.txt", "scr\\S9001.txt"});
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_NE(run.Find("start"), nullptr);
    EXPECT_EQ(run.Find("late"), nullptr) << "closed by itself after the last scenario";
    // Both waits ran, one after the other.
    EXPECT_GT(run.frames, (300 + 500) * 60 / 1000);
    EXPECT_LT(run.frames, 300);
}

// A missing scenario is passed over: the list goes on to the next file and
// the program still closes by itself, wherever the missing file stands.
TEST(ScriptToolEndToEnd, PassesOverMissingScenarios) {
    const std::vector<std::vector<std::string>> lists = {
        {"scr\\S9002.txt", "scr\\S9404.txt", "scr\\S9001.txt"},
        {"scr\\S9404.txt", "scr\\S9002.txt", "scr\\S9001.txt"},
        {"scr\\S9002.txt", "scr\\S9001.txt", "scr\\S9404.txt"},
    };
    for (const std::vector<std::string>& list : lists) {
        SCOPED_TRACE(list[0] + " " + list[1] + " " + list[2]);
        TempDir folder, userData;
        PrepareGame(folder.Path() + "/game");
        std::vector<std::string> args = {"SCRIPT_TOOL_EXECUTE"};
        args.insert(args.end(), list.begin(), list.end());
        const GameRun run = RunGame(folder.Path() + "/game", "checkpoint start\nframes 300\ncheckpoint late\nclose\nframes 30\n",
                                    userData.Path(), {}, std::chrono::seconds(90), args);
        for (const std::string& e : run.errors) ADD_FAILURE() << e;
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.Find("late"), nullptr) << "closed by itself after the last scenario";
        EXPECT_GT(run.frames, (300 + 500) * 60 / 1000);
        EXPECT_LT(run.frames, 300);
    }
}

}  // namespace
}  // namespace gloam::testing
