// The game started on the script frame ("SCRIPT_FRAME_EXECUTE" on its
// command line): the start script hands over to the entry script, which
// fades into the title script; the title counts its frames in B[100], asks
// before it ends (B[101]) and starts the story's first scenario from its
// first button.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/endtoend/GameRunner.h"

namespace gloam::testing {
namespace {


constexpr int kTalkScene = 1;

// B[100] of a checkpoint's "B100,B101".
int FrameCounter(const Checkpoint& c) { return std::atoi(c.frameGlobals.c_str()); }
int ExitAsked(const Checkpoint& c) {
    const size_t comma = c.frameGlobals.find(',');
    return comma == std::string::npos ? -1 : std::atoi(c.frameGlobals.c_str() + comma + 1);
}

GameRun PlayTitle() {
    TempDir userData;
    const std::string script = std::string("checkpoint start\n") + kToScriptTitle +
                               "checkpoint title\n"
                               "frames 30\n"
                               "checkpoint later\n"
                               "answer yes\n"
                               "key ESCAPE\n"
                               "frames 5\n"
                               "expect-global 101 1\n"
                               "checkpoint asked\n"
                               "click 60 280\n"
                               "until-frame-kind 1 300\n"
                               "frames 30\n"
                               "checkpoint talk\n"
                               "answer yes\n"
                               "close\n"
                               "frames 60\n";
    return RunGame(GLOAM_DEMO_DIR, script, userData.Path(), {}, std::chrono::seconds(180), {kScriptFrameWord});
}

TEST(ScriptFrameEndToEnd, RunsTheEntryAndTitleScriptsAndStartsTheStory) {
    const GameRun run = PlayTitle();
    for (const std::string& e : run.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitStatus, 0);
    const Checkpoint* title = run.Find("title");
    const Checkpoint* later = run.Find("later");
    const Checkpoint* asked = run.Find("asked");
    const Checkpoint* talk = run.Find("talk");
    ASSERT_TRUE(title && later && asked && talk) << run.log;
    EXPECT_EQ(title->scene, 28);
    EXPECT_EQ(title->frameKind, 0);
    EXPECT_EQ(title->frameScript, "pg\\title.txt");
    // The title's loop runs once a frame.
    EXPECT_EQ(FrameCounter(*later) - FrameCounter(*title), later->frame - title->frame);
    EXPECT_NE(title->hash, later->hash) << "the logo fades in";
    EXPECT_EQ(ExitAsked(*later), 0);
    EXPECT_EQ(ExitAsked(*asked), 1) << "Escape asked, and yes was answered";
    EXPECT_EQ(talk->frameKind, kTalkScene);
    EXPECT_EQ(talk->scene, 28);
    EXPECT_EQ(run.log.find("not available"), std::string::npos) << run.log;
}

TEST(ScriptFrameEndToEnd, TwoRunsPresentTheSameFrames) {
    const GameRun first = PlayTitle();
    const GameRun second = PlayTitle();
    ASSERT_TRUE(first.errors.empty()) << first.errors.front();
    ASSERT_TRUE(second.errors.empty()) << second.errors.front();
    EXPECT_EQ(first.Hashes(), second.Hashes());
    ASSERT_EQ(first.checkpoints.size(), 5u);
}

TEST(ScriptFrameEndToEnd, WithoutTheWordTheGameStartsOnTheLogo) {
    TempDir userData;
    const GameRun run = RunGame(GLOAM_DEMO_DIR, "until-scene 2\ncheckpoint logo\nanswer yes\nclose\nframes 30\n",
                                userData.Path(), {}, std::chrono::seconds(120));
    for (const std::string& e : run.errors) ADD_FAILURE() << e;
    const Checkpoint* logo = run.Find("logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->frameKind, -1);
    EXPECT_EQ(logo->frameScript, "-");
}

}  // namespace
}  // namespace gloam::testing
