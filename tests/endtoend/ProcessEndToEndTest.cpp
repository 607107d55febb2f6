// The real program as the system sees it: asked to end by a signal, it ends
// as its own exit does and keeps the settings and read marks; started again
// by the same user while it runs, the second says so and fails; a key
// tapped between two frames still counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/endtoend/GameRunner.h"
#include "tests/support/FontSetup.h"

namespace {

using gloam::testing::GameRun;
using gloam::testing::RunGame;

// To the main menu, then a handshake the test answers after its signal; the
// long wait after it ends only by the signal.
const std::string kMenuThenWait = std::string(gloam::testing::kToMainMenu) + R"(
handshake menu
frames 100000
)";

TEST(ProcessEndToEndTest, StopSignalsEndTheGameAsTheExitQuestionsYes) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir userData, shots;
        const std::string marker = shots.Native("menu.ready");
        bool sent = false;
        const GameRun run = RunGame(
            GLOAM_DEMO_DIR, kMenuThenWait, userData.Path(), {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}},
            std::chrono::seconds(300), {}, [&](pid_t pid) {
                if (sent || !std::filesystem::exists(marker)) return;
                sent = kill(pid, signal) == 0;
                std::filesystem::remove(marker);
            });
        EXPECT_TRUE(sent);
        EXPECT_TRUE(run.errors.empty()) << run.errors.front();
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_NE(run.log.find("---------end of process"), std::string::npos);
        for (const char* file : {"cfg.sav", "read.sav"})
            EXPECT_TRUE(std::filesystem::exists(userData.Native(std::string("Pellow/save/") + file))) << file;
    }
}

// The second says so in both languages, and in English alone where no font
// covers Japanese (its text would draw as empty boxes).
TEST(ProcessEndToEndTest, ASecondInstanceOfTheSameUserSaysSoAndFails) {
    const gloam::testing::InstalledFonts installed = gloam::testing::InstalledFonts::Find();
    if (installed.latin.empty()) GTEST_SKIP() << "DejaVu Sans is missing";
    TempDir userData, shots, runtime, fonts;
    const std::string latinOnly = gloam::testing::WriteFontSetup(fonts, {installed.latin});
    const std::string marker = shots.Native("menu.ready");
    GameRun second, secondWithoutJapanese;
    bool sent = false;
    const GameRun first = RunGame(
        GLOAM_DEMO_DIR, kMenuThenWait, userData.Path(),
        {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}, {"XDG_RUNTIME_DIR", runtime.Path()}}, std::chrono::seconds(300), {},
        [&](pid_t pid) {
            if (sent || !std::filesystem::exists(marker)) return;
            second = RunGame(GLOAM_DEMO_DIR, "frames 5\n", userData.Path(), {{"XDG_RUNTIME_DIR", runtime.Path()}},
                             std::chrono::seconds(120));
            secondWithoutJapanese = RunGame(GLOAM_DEMO_DIR, "frames 5\n", userData.Path(),
                                            {{"XDG_RUNTIME_DIR", runtime.Path()}, {"FONTCONFIG_FILE", latinOnly}},
                                            std::chrono::seconds(120));
            sent = kill(pid, SIGTERM) == 0;
            std::filesystem::remove(marker);
        });
    ASSERT_TRUE(sent);
    EXPECT_TRUE(first.errors.empty()) << first.errors.front();
    EXPECT_EQ(first.exitStatus, 0);
    for (const GameRun* run : {&second, &secondWithoutJapanese}) {
        EXPECT_TRUE(run->ended);
        EXPECT_EQ(run->exitStatus, 1);
        EXPECT_EQ(run->frames, 0);
        ASSERT_EQ(run->messages.size(), 1u) << ::testing::PrintToString(run->messages);
        EXPECT_NE(run->messages.front().find("The game is already running"), std::string::npos)
            << run->messages.front();
    }
    EXPECT_NE(second.messages.front().find("ゲームは既に起動しています"), std::string::npos) << second.messages.front();
    EXPECT_TRUE(gloam::testing::AllAscii(secondWithoutJapanese.messages.front()))
        << secondWithoutJapanese.messages.front();
}

// A key pressed and let go between two frames (an instant tap) turns the
// adventure's page as a key held over a frame does.
TEST(ProcessEndToEndTest, AnInstantKeyTapTurnsThePage) {
    const std::string toMessage =
        std::string(gloam::testing::kToMainMenu) + gloam::testing::kNewGameFromPrologue + R"(
frames 300
checkpoint settled
frames 30
checkpoint still
)";
    const std::string after = R"(
frames 300
checkpoint turned
answer yes
close
frames 30
)";
    TempDir tapped, held;
    const GameRun tap = RunGame(GLOAM_DEMO_DIR, toMessage + "tap SPACE" + after, tapped.Path());
    const GameRun key = RunGame(GLOAM_DEMO_DIR, toMessage + "key SPACE" + after, held.Path());
    for (const GameRun* run : {&tap, &key}) {
        ASSERT_TRUE(run->errors.empty()) << run->errors.front();
        ASSERT_NE(run->Find("turned"), nullptr);
        EXPECT_EQ(run->Find("settled")->hash, run->Find("still")->hash);
    }
    EXPECT_NE(tap.Find("turned")->hash, tap.Find("still")->hash);
    EXPECT_EQ(tap.Find("turned")->hash, key.Find("turned")->hash);
}

}  // namespace
