// The game started on the script frame ("SCRIPT_FRAME_EXECUTE" on its
// command line): the start script hands over to the entry script, which
// fades into the title script; the title counts its frames in B[100], asks
// before it ends (B[101]) and starts the story's first scenario from its
// first button.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/endtoend/GameRunner.h"
#include "tests/endtoend/References.h"

namespace gloam::testing {
namespace {


constexpr int kTalkScene = 1;
constexpr int kSaveScene = 7;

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

// From the title into the story, read to its third line: PREV twice and
// NEXT twice (the message window's own buttons); then the bar, shown with
// the pointer on BACK; BACK clicked; SAVE clicked once and the save screen
// left with one right click.
constexpr char kTalkButtons[] = R"(
frames 30
click 60 280
until-frame-kind 1 300
frames 90
click 400 300
frames 60
click 400 300
frames 60
checkpoint third
click 752 452
frames 10
checkpoint prev
click 752 452
frames 10
checkpoint prev-prev
click 752 476
frames 10
checkpoint next
click 752 476
frames 10
checkpoint next-next
move 256 596
frames 30
move 256 580
frames 20
checkpoint talk-bar
click 256 580
frames 10
checkpoint back-clicked
move 32 580
frames 5
click 32 580
until-frame-kind 7 200
frames 30
checkpoint save
rclick 400 300
frames 40
checkpoint returned
answer yes
close
frames 60
)";

TEST(ScriptFrameEndToEnd, TalkButtonsActOnceAClickAndBackIsLocked) {
    TempDir userData, shots;
    const GameRun run = RunGame(GLOAM_DEMO_DIR, std::string(kToScriptTitle) + kTalkButtons, userData.Path(),
                                {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}}, std::chrono::seconds(300),
                                {kScriptFrameWord});
    // The bar: BACK, QSAVE and QLOAD locked, and no tip over BACK.
    ExpectReferencePictures(shots.Path(), "frame", {"talk-bar"});
    for (const std::string& e : run.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(run.ended);
    struct Expected {
        const char* name;
        int kind;
        int backlog;
    };
    const Expected expected[] = {{"third", kTalkScene, -1},       {"prev", kTalkScene, 1},
                                 {"prev-prev", kTalkScene, 2},    {"next", kTalkScene, 1},
                                 {"next-next", kTalkScene, -1},   {"talk-bar", kTalkScene, -1},
                                 {"back-clicked", kTalkScene, -1}, {"save", kSaveScene, -1},
                                 {"returned", kTalkScene, -1}};
    for (const Expected& e : expected) {
        const Checkpoint* c = run.Find(e.name);
        ASSERT_NE(c, nullptr) << e.name << run.log;
        EXPECT_EQ(c->frameKind, e.kind) << e.name;
        EXPECT_EQ(c->backlog, e.backlog) << e.name;
    }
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
