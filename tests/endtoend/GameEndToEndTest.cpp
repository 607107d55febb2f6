// The real program on the demo game, headless, on the virtual clock, with
// scripted keys and clicks: the scenes it reaches, the pictures it shows
// (hashes equal between runs and SIMD levels) and how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/endtoend/GameRunner.h"
#include "tests/endtoend/References.h"
#include "tests/support/FontSetup.h"

namespace {

using gloam::testing::AllAscii;
using gloam::testing::GameRun;
using gloam::testing::RunGame;

// Logo (the first skipped; the second cannot be skipped on a first start),
// title, main menu, the exit question answered No, then Yes.
constexpr char kStartToExit[] = R"(
until-scene 2
frames 40
checkpoint logo-first
key SPACE
frames 100
checkpoint logo-second
key SPACE
frames 20
expect-scene 2
until-scene 3 900
frames 240
checkpoint title
key SPACE
until-scene 4 200
frames 5
checkpoint menu
click 100 545
frames 25
checkpoint exit-question
click 400 380
frames 25
checkpoint after-no
click 100 545
frames 25
click 400 320
until-scene 20 200
frames 200
)";

class GameEndToEndTest : public ::testing::Test {
protected:
    GameRun Run(const std::string& script, const std::map<std::string, std::string>& env = {}) {
        return RunGame(GLOAM_DEMO_DIR, script, userData.Path(), env);
    }
    static void ExpectCleanEnd(const GameRun& run) {
        EXPECT_TRUE(run.errors.empty()) << run.errors.front();
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitStatus, 0);
        // The log closes only once every thread has ended.
        EXPECT_NE(run.log.find("---------end of process"), std::string::npos);
    }
    TempDir userData;
};

TEST_F(GameEndToEndTest, FromTheLogoToTheExitQuestion) {
    TempDir shots;
    const GameRun first = Run(kStartToExit, {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}});
    ExpectCleanEnd(first);
    gloam::testing::ExpectReferencePictures(shots.Path(), "game", {"title", "menu", "exit-question"});
    std::vector<std::pair<std::string, int>> scenes;
    for (const auto& c : first.checkpoints) scenes.emplace_back(c.name, c.scene);
    EXPECT_EQ(scenes, (std::vector<std::pair<std::string, int>>{{"logo-first", 2},
                                                                 {"logo-second", 2},
                                                                 {"title", 3},
                                                                 {"menu", 4},
                                                                 {"exit-question", 4},
                                                                 {"after-no", 4}}));
    // Closing the question brings the menu back as it was.
    EXPECT_EQ(first.Find("after-no")->hash, first.Find("menu")->hash);
    EXPECT_NE(first.Find("exit-question")->hash, first.Find("menu")->hash);

    // The same run again, and on the narrowest vector paths.
    TempDir again, narrow;
    const GameRun second = RunGame(GLOAM_DEMO_DIR, kStartToExit, again.Path());
    const GameRun sse2 = RunGame(GLOAM_DEMO_DIR, kStartToExit, narrow.Path(), {{"GLOAM_SIMD", "sse2"}});
    EXPECT_EQ(second.Hashes(), first.Hashes());
    EXPECT_EQ(sse2.Hashes(), first.Hashes());
    ExpectCleanEnd(sse2);

    // From the second start on, the second logo gives way to a key.
    const GameRun later = Run(R"(
until-scene 2
frames 40
key SPACE
frames 100
key SPACE
until-scene 3 60
checkpoint title-early
answer yes
close
frames 30
)");
    ASSERT_NE(later.Find("title-early"), nullptr) << (later.errors.empty() ? "" : later.errors.front());
    EXPECT_EQ(later.Find("title-early")->scene, 3);
}

// The scalar reference paths draw the logo as the vector paths do (a short
// run: unvectorised, a frame costs a tenth of a second in the debug build).
TEST(GameSimdTest, TheReferencePathsDrawTheSameLogo) {
    constexpr char kLogo[] = R"(
until-scene 2
frames 20
checkpoint fading-in
frames 20
checkpoint shown
answer yes
close
frames 30
)";
    TempDir vector, scalar;
    const GameRun fast = RunGame(GLOAM_DEMO_DIR, kLogo, vector.Path());
    const GameRun plain = RunGame(GLOAM_DEMO_DIR, kLogo, scalar.Path(), {{"GLOAM_SIMD", "reference"}});
    ASSERT_EQ(fast.checkpoints.size(), 2u);
    EXPECT_EQ(plain.Hashes(), fast.Hashes());
    EXPECT_EQ(plain.exitStatus, 0);
}

// A spoilt copy of the demo folder in `folder`/game.
void Spoil(const char* damage, const TempDir& folder) {
    const std::string spoil = std::string(GLOAM_DEMO_TOOL) + " --damage " + damage + " --from " GLOAM_DEMO_DIR " " +
                              folder.Path() + "/game > /dev/null 2>&1";
    ASSERT_EQ(std::system(spoil.c_str()), 0);
}

// From the start of a spoilt copy to its main menu (the logos may be black).
constexpr char kSpoiltToMenu[] = R"(
until-scene 2
frames 40
key SPACE
until-scene 3 600
frames 240
key SPACE
until-scene 4 200
)";

bool Shows(const GameRun& run, const std::string& text) {
    for (const std::string& message : run.messages)
        if (message.find(text) != std::string::npos) return true;
    return false;
}

int Count(const GameRun& run, const std::string& text) {
    return static_cast<int>(std::count_if(run.messages.begin(), run.messages.end(),
                                           [&](const std::string& m) { return m.find(text) != std::string::npos; }));
}

constexpr char kDamagedObj[] = "obj.pak is damaged and cannot be read";

// Spoilt copies of the demo folder: the game degrades, never crashes, and
// says what is missing (the log names the file); an archive that cannot be
// read is told to the player once, by name.
TEST(GameDamagedDataTest, MissingOrDamagedFilesDegrade) {
    struct Case {
        const char* damage;
        const char* named;  // in the log
        int told;           // message boxes naming obj.pak as damaged
    };
    const Case cases[] = {{"no-title-music", "bgm_005", 0},
                          {"truncated-image", "b_000_000.bmp", 0},
                          {"damaged-archive", "obj.pak", 1}};
    const std::string toMenu = std::string(kSpoiltToMenu) + "checkpoint there\nanswer yes\nclose\nframes 30\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        TempDir folder, userData;
        Spoil(c.damage, folder);
        const GameRun run = RunGame(folder.Path() + "/game", toMenu, userData.Path());
        EXPECT_TRUE(run.errors.empty()) << run.errors.front();
        EXPECT_EQ(run.exitStatus, 0);
        ASSERT_NE(run.Find("there"), nullptr);
        EXPECT_EQ(run.Find("there")->scene, 4);
        EXPECT_NE(run.log.find(c.named), std::string::npos) << run.log;
        EXPECT_EQ(Count(run, kDamagedObj), c.told) << ::testing::PrintToString(run.messages);
    }
}

// The damaged archive holds the logos: the player learns why the screen
// stays black while the first logo should show (before the window is
// closed there), in both languages.
TEST(GameDamagedDataTest, ADamagedArchiveIsToldDuringTheFirstLogo) {
    TempDir folder, userData;
    Spoil("damaged-archive", folder);
    const GameRun run = RunGame(folder.Path() + "/game",
                                "until-scene 2\nframes 5\ncheckpoint logo\nanswer yes\nclose\nframes 30\n",
                                userData.Path());
    ASSERT_NE(run.Find("logo"), nullptr) << ::testing::PrintToString(run.errors);
    EXPECT_EQ(run.Find("logo")->scene, 2);
    ASSERT_EQ(run.messages.size(), 2u) << ::testing::PrintToString(run.messages);
    EXPECT_NE(run.messages[0].find(kDamagedObj), std::string::npos) << run.messages[0];
    EXPECT_NE(run.messages[0].find("obj.pak が壊れている"), std::string::npos) << run.messages[0];
    EXPECT_NE(run.messages[1].find("Quit the game?"), std::string::npos) << run.messages[1];
}

// Without the window's size there is no window to speak of: the player is
// told why (init.ini missing, or one of no bytes) and the program fails at
// once.
TEST(GameDamagedDataTest, NoWindowSizeIsToldAndFails) {
    struct Case {
        const char* damage;
        const char* japanese;
        const char* english;
    };
    const Case cases[] = {
        {"no-init", "cfg\\init.ini がないか読めない", "cfg\\init.ini is missing or cannot be read"},
        {"empty-init", "cfg\\init.ini に画面の大きさがない", "cfg\\init.ini gives no window size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        TempDir folder, userData;
        Spoil(c.damage, folder);
        const GameRun run = RunGame(folder.Path() + "/game",
                                    "frames 60\ncheckpoint there\nanswer yes\nclose\nframes 30\n", userData.Path());
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(run.checkpoints.empty());
        // In both languages where a face covers Japanese, and only the one reason.
        ASSERT_EQ(run.messages.size(), 1u) << ::testing::PrintToString(run.messages);
        EXPECT_TRUE(Shows(run, c.japanese)) << run.messages.front();
        EXPECT_TRUE(Shows(run, c.english)) << run.messages.front();
        EXPECT_NE(run.log.find("GameMain() cfg\\init.ini"), std::string::npos) << run.log;
    }
}

// The exit window's pictures are in the damaged archive: the question comes
// as the system's message box, and its yes ends the game (the archive was
// told once, when the first logo did not load).
TEST(GameDamagedDataTest, AQuestionWithoutPicturesIsAskedByMessageBox) {
    TempDir folder, userData;
    Spoil("damaged-archive", folder);
    const std::string toExit =
        std::string(kSpoiltToMenu) + "answer yes\nclick 100 545\nuntil-scene 20 200\ncheckpoint leaving\nframes 200\n";
    const GameRun run = RunGame(folder.Path() + "/game", toExit, userData.Path());
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_NE(run.Find("leaving"), nullptr);
    ASSERT_EQ(run.messages.size(), 2u) << ::testing::PrintToString(run.messages);
    EXPECT_NE(run.messages[0].find(kDamagedObj), std::string::npos) << run.messages[0];
    EXPECT_EQ(run.messages[1], "確認 / Confirm: ゲームを終了します。\\nよろしいですか？\\n\\nQuit the game?");
}

// The game under a fontconfig set-up of its own whose only font folder holds
// `fonts`: without a face for Japanese the player is told once (a message
// box and a log line); with one nothing is said.  The program's own message
// boxes (the warning itself, a start-up that cannot go on, the question
// when the window is closed) say it in English alone without the face, in
// both languages with it.
TEST(GameFontTest, WithoutAJapaneseFaceThePlayerIsToldOnceInEnglish) {
    const gloam::testing::InstalledFonts installed = gloam::testing::InstalledFonts::Find();
    if (installed.latin.empty() || installed.japanese.empty()) GTEST_SKIP() << "DejaVu Sans or an IPA face is missing";
    const std::vector<std::string> latinOnly = {installed.latin};
    const std::vector<std::string> withJapanese = {installed.latin, installed.japanese};
    constexpr char kWarning[] = "No font for Japanese";
    constexpr char kNoInit[] = "cfg\\init.ini is missing or cannot be read";
    struct Case {
        const char* name;
        std::vector<std::string> fonts;
        const char* damage;   // a spoilt copy of the demo, or the demo itself
        const char* english;  // in one message, `times` times
        int times;
        bool englishOnly;  // every message in English alone
        int exitStatus;
    };
    const Case cases[] = {
        {"latin only", latinOnly, nullptr, kWarning, 1, true, 0},
        {"with Japanese", withJapanese, nullptr, kWarning, 0, false, 0},
        {"latin only, no init.ini", latinOnly, "no-init", kNoInit, 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir config, userData, folder;
        std::string game = GLOAM_DEMO_DIR;
        if (c.damage != nullptr) {
            Spoil(c.damage, folder);
            game = folder.Path() + "/game";
        }
        const std::string setup = gloam::testing::WriteFontSetup(config, c.fonts);
        const GameRun run = RunGame(game, "frames 30\ncheckpoint there\nanswer yes\nclose\nframes 30\n",
                                    userData.Path(), {{"FONTCONFIG_FILE", setup}});
        EXPECT_EQ(run.exitStatus, c.exitStatus) << ::testing::PrintToString(run.errors);
        const bool warned = run.log.find("CMyAppBase::MainLoop()") != std::string::npos;
        EXPECT_EQ(warned, c.english == kWarning && c.times == 1) << run.log;
        std::vector<std::string> told;
        for (const std::string& message : run.messages)
            if (message.find(c.english) != std::string::npos) told.push_back(message);
        ASSERT_EQ(static_cast<int>(told.size()), c.times) << ::testing::PrintToString(run.messages);
        if (c.englishOnly) {
            for (const std::string& message : run.messages) EXPECT_TRUE(AllAscii(message)) << message;
        }
    }
}

}  // namespace
