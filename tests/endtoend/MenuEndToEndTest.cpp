// The menu screens in the real program on the demo game: settings applied
// at once and kept in cfg.sav across a restart, the gallery opening seen
// pictures only and the viewer stepping with the wheel, the music room
// playing and switching the tracks heard, damaged saves shown and told.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/endtoend/DamagedSave.h"
#include "tests/endtoend/GameRunner.h"
#include "tests/endtoend/References.h"

namespace {

using gloam::testing::GameRun;
using gloam::testing::RunGame;

using gloam::testing::kToMainMenu;

// The exit question from the main menu, answered yes.
constexpr char kQuit[] = R"(
click 100 545
frames 25
click 400 320
until-scene 20 200
frames 200
)";

// Settings: effects off, the music volume one up, the message speed ten up
// by a click on its slider, leave keeping them; then the values the
// program holds.  Hover effects off, then undo and leave: back on.  The settings screen is seen with the cursor off every
// button, and with it on UNDO, whose tip stands beside it.
constexpr char kSettings[] = R"(
click 124 524
until-scene 13 200
move 30 590
frames 30
checkpoint settings
move 728 508
frames 30
checkpoint settings-undo-tip
click 290 168
frames 10
click 596 275
frames 10
click 250 394
frames 10
move 30 590
frames 30
checkpoint settings-changed
expect-config 1 0
expect-config 8 81
expect-config 4 60
click 728 538
until-scene 4 200
frames 5
expect-config 1 0
click 124 524
until-scene 13 200
click 290 277
frames 10
expect-config 13 0
click 728 508
until-scene 4 200
frames 5
expect-config 13 1
expect-config 1 0
)";

// Settings after a restart: kept, and drawn as they were left.
constexpr char kSettingsAgain[] = R"(
expect-config 1 0
expect-config 8 81
expect-config 4 60
click 124 524
until-scene 13 200
move 30 590
frames 30
checkpoint settings-again
rclick 400 300
until-scene 4 200
frames 5
)";

// Gallery: the first entry (one of its two pictures seen) opens the viewer,
// the second (nothing seen) does not; the wheel turned away steps back to
// the other seen picture (round to the last category), toward forward
// again; the panel hides and comes back; the gallery comes back showing the category of the last picture
// shown.
constexpr char kGallery[] = R"(
mark-seen ev\ev_001.bmp
mark-seen bg\bg_002.bmp
click 124 434
until-scene 9 200
move 30 590
frames 30
checkpoint gallery
click 243 130
frames 40
expect-scene 9
click 137 130
until-scene 10 200
frames 10
checkpoint viewer-first
wheel 1
frames 5
checkpoint viewer-next
wheel -1
frames 5
checkpoint viewer-back
click 400 574
frames 30
checkpoint viewer-hidden
rclick 400 300
frames 30
expect-scene 10
checkpoint viewer-shown
wheel 1
frames 5
rclick 400 300
until-scene 9 200
move 30 590
frames 30
checkpoint gallery-after
rclick 400 300
until-scene 4 200
frames 5
)";

// Music room: the title music was heard on the title screen; a second
// track counts as heard (as the story would play it).  Play, next, the
// other track's button, stop, and back.
constexpr char kMusic[] = R"(
click 124 494
until-scene 12 200
move 30 590
frames 30
checkpoint music-one-track
rclick 400 300
until-scene 4 200
mark-heard bgm\bgm_009.ogg
click 124 494
until-scene 12 200
move 30 590
frames 30
checkpoint music-two-tracks
click 728 290
frames 30
move 30 590
frames 20
checkpoint music-playing
click 728 410
frames 30
move 30 590
frames 20
checkpoint music-next
click 184 139
frames 30
move 30 590
frames 20
checkpoint music-back
click 728 350
frames 30
click 728 538
until-scene 4 200
frames 5
)";

void ExpectCleanEnd(const GameRun& run) {
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exitStatus, 0);
}

const std::string& Hash(const GameRun& run, const char* name) {
    static const std::string none;
    const auto* c = run.Find(name);
    EXPECT_NE(c, nullptr) << name;
    return c != nullptr ? c->hash : none;
}

TEST(MenuEndToEndTest, SettingsAreAppliedAndKeptAcrossARestart) {
    TempDir userData, shots;
    const std::string script = std::string(kToMainMenu) + kSettings + kQuit;
    const GameRun first = RunGame(GLOAM_DEMO_DIR, script, userData.Path(), {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}});
    ExpectCleanEnd(first);
    gloam::testing::ExpectReferencePictures(shots.Path(), "menus", {"settings", "settings-undo-tip"});
    EXPECT_NE(Hash(first, "settings-changed"), Hash(first, "settings"));
    EXPECT_EQ(first.Find("settings-changed")->scene, 13);

    const GameRun second = RunGame(GLOAM_DEMO_DIR, std::string(kToMainMenu) + kSettingsAgain + kQuit, userData.Path());
    ExpectCleanEnd(second);
    EXPECT_EQ(Hash(second, "settings-again"), Hash(first, "settings-changed"));

    // The same first run again draws the same pictures.
    TempDir again;
    EXPECT_EQ(RunGame(GLOAM_DEMO_DIR, script, again.Path()).Hashes(), first.Hashes());
}

TEST(MenuEndToEndTest, TheGalleryShowsSeenPicturesAndTheMusicRoomPlaysHeardTracks) {
    TempDir userData, shots;
    const std::string script = std::string(kToMainMenu) + kGallery + kMusic + kQuit;
    const GameRun run = RunGame(GLOAM_DEMO_DIR, script, userData.Path(), {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}});
    ExpectCleanEnd(run);
    gloam::testing::ExpectReferencePictures(shots.Path(), "menus", {"gallery", "viewer-first", "music-playing"});
    EXPECT_EQ(run.Find("viewer-first")->scene, 10);
    EXPECT_NE(Hash(run, "viewer-next"), Hash(run, "viewer-first"));
    EXPECT_EQ(Hash(run, "viewer-back"), Hash(run, "viewer-first"));
    // Hidden, the panel comes back with the cancel input, which then does
    // not leave.
    EXPECT_NE(Hash(run, "viewer-hidden"), Hash(run, "viewer-first"));
    EXPECT_EQ(Hash(run, "viewer-shown"), Hash(run, "viewer-first"));
    EXPECT_EQ(run.Find("gallery-after")->scene, 9);
    EXPECT_NE(Hash(run, "gallery-after"), Hash(run, "gallery"));
    EXPECT_NE(Hash(run, "music-two-tracks"), Hash(run, "music-one-track"));
    EXPECT_NE(Hash(run, "music-playing"), Hash(run, "music-two-tracks"));
    EXPECT_NE(Hash(run, "music-next"), Hash(run, "music-playing"));
    EXPECT_EQ(Hash(run, "music-back"), Hash(run, "music-playing"));

    TempDir again;
    EXPECT_EQ(RunGame(GLOAM_DEMO_DIR, script, again.Path()).Hashes(), run.Hashes());
}

// ---- with the story ----

// In a new game from the prologue: its first line, a narration (no name,
// and no plate for one); a page of the two speakers; the wheel turned up
// opens the backlog on the message before it (the page's own is on
// screen), steps back and forth, and turned down to the page's message
// closes the backlog where the story stood.  With the backlog open, AUTO
// turned on closes it and reads on; so does Control held, and SKIP, to the
// first choice (turned off there); its left way is read until a message
// waits.
constexpr char kIntoTheStory[] = R"(
frames 100
checkpoint narration
autoclick 40 200 45
frames 90
autoclick 0 0 0
frames 120
checkpoint talk-two
wheel 1
frames 30
checkpoint backlog
wheel 1
frames 5
wheel -1
frames 5
checkpoint backlog-back
wheel -1
frames 20
checkpoint backlog-closed
wheel 1
frames 5
move 636 450
frames 5
click 636 450
frames 5
checkpoint auto-on
click 636 450
frames 5
wheel 1
frames 5
hold CONTROL
frames 2
checkpoint control-held
release CONTROL
frames 5
wheel 1
frames 5
move 580 450
frames 5
click 580 450
until-inner 3 600
click 580 450
frames 40
click 400 284
until-inner 1 300
autoclick 40 200 45
frames 120
autoclick 0 0 0
frames 150
)";

// The message window's Save button, raised by the pointer at the bottom;
// slot 1 on the first page, a Japanese comment typed, OK; back to the game.
constexpr char kSaveWithAComment[] = R"(
move 32 596
frames 30
move 32 580
frames 5
click 32 580
until-scene 6 200
frames 10
checkpoint save-screen
click 138 134
frames 10
type 日本語のコメント
frames 5
checkpoint commenting
click 568 520
frames 30
move 30 590
frames 10
checkpoint saved-slot
rclick 400 300
until-scene 14 200
until-inner 1 300
checkpoint saved
answer yes
close
frames 60
)";

// The main menu's QUICK LOAD of a damaged quick save, told; Space answers
// the notice (the pointer away from its OK); the load screen with a
// damaged slot, chosen, told; its OK clicked; back.
constexpr char kDamagedSaves[] = R"(
move 100 390
frames 30
checkpoint menu-quick-load
click 100 390
frames 40
checkpoint quick-load-told
expect-scene 4
move 30 590
frames 5
key SPACE
frames 30
click 124 374
until-scene 5 200
move 30 590
frames 30
checkpoint load-damaged
move 138 134
frames 10
checkpoint load-damaged-over
click 138 134
frames 40
checkpoint load-told
expect-scene 5
click 400 326
frames 30
rclick 400 300
until-scene 4 200
frames 5
)";

TEST(MenuEndToEndTest, ADamagedSaveIsShownAndToldWhenChosen) {
    TempDir userData, shots;
    gloam::testing::PutDamagedSave(userData.Path(), 1);
    gloam::testing::PutDamagedSave(userData.Path(), 121);
    const GameRun run = RunGame(GLOAM_DEMO_DIR, std::string(kToMainMenu) + kDamagedSaves + kQuit, userData.Path(),
                                {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}});
    ExpectCleanEnd(run);
    gloam::testing::ExpectReferencePictures(shots.Path(), "menus", {"quick-load-told", "load-damaged"});
    EXPECT_NE(Hash(run, "quick-load-told"), Hash(run, "menu-quick-load")) << "the main menu's QUICK LOAD told";
    EXPECT_NE(Hash(run, "load-told"), Hash(run, "load-damaged-over")) << "the damaged slot told";
}

// The next start: a replay of the crossroads (read to its end, its choice
// answered by the clicks that read on), back in the replay menu; then the
// slot loaded.
constexpr char kReplayThenLoad[] = R"(
click 124 464
until-scene 11 200
move 30 590
frames 30
checkpoint replay-menu
click 243 130
until-scene 16 400
checkpoint replaying
autoclick 400 284 45
until-scene 11 6000
autoclick 0 0 0
frames 30
move 30 590
frames 30
checkpoint replay-ended
rclick 400 300
until-scene 4 200
click 124 374
until-scene 5 200
move 138 134
frames 10
checkpoint load-screen
click 138 134
until-scene 18 400
until-inner 1 300
checkpoint loaded
answer yes
close
frames 60
)";

TEST(MenuStoryEndToEndTest, SaveWithAJapaneseCommentThenReplayAndLoadAfterARestart) {
    TempDir userData, shots;
    const GameRun first = RunGame(GLOAM_DEMO_DIR, std::string(kToMainMenu) + gloam::testing::kNewGameFromPrologue + kIntoTheStory + kSaveWithAComment,
                                  userData.Path(), {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}});
    ExpectCleanEnd(first);
    gloam::testing::ExpectReferencePictures(shots.Path(), "menus",
                                            {"narration", "talk-two", "backlog", "save-screen", "commenting"});
    // The wheel turned up opened the backlog on the message before the
    // page's own instead of reading on; turned down to the page's own it
    // closed the backlog again; AUTO and Control closed it.
    const struct {
        const char* checkpoint;
        int backlog;
    } backlog[] = {{"talk-two", -1},       {"backlog", 1},  {"backlog-back", 1},
                   {"backlog-closed", -1}, {"auto-on", -1}, {"control-held", -1}};
    for (const auto& b : backlog) {
        ASSERT_NE(first.Find(b.checkpoint), nullptr) << b.checkpoint;
        EXPECT_EQ(first.Find(b.checkpoint)->backlog, b.backlog) << b.checkpoint;
    }
    EXPECT_NE(Hash(first, "backlog"), Hash(first, "talk-two"));
    EXPECT_EQ(Hash(first, "backlog-back"), Hash(first, "backlog"));
    EXPECT_EQ(first.Find("save-screen")->scene, 6);
    EXPECT_NE(Hash(first, "commenting"), Hash(first, "save-screen"));
    EXPECT_NE(Hash(first, "saved-slot"), Hash(first, "commenting"));
    EXPECT_TRUE(std::filesystem::exists(userData.Path() + "/Pellow/save/save001.bmp"));

    const GameRun second = RunGame(GLOAM_DEMO_DIR, std::string(kToMainMenu) + kReplayThenLoad, userData.Path());
    ExpectCleanEnd(second);
    EXPECT_EQ(second.Find("replaying")->scene, 16);
    EXPECT_EQ(second.Find("replay-ended")->scene, 11);
    EXPECT_EQ(Hash(second, "replay-ended"), Hash(second, "replay-menu"));
    // The game loaded is the game saved.
    ASSERT_NE(second.Find("loaded"), nullptr);
    EXPECT_EQ(second.Find("loaded")->data, first.Find("saved")->data);
    EXPECT_EQ(second.Find("loaded")->step, first.Find("saved")->step);
}

}  // namespace
