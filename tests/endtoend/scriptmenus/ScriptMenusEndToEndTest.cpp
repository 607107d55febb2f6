// The script frame's layout-driven menu screens in the real program on the
// demo game: started on the script frame, from its title script to the load
// screen, over to the save screen, a slot saved, back to the load screen
// and that slot loaded, which brings the title script back; the settings
// changed and kept in cfg.sav for the next start; a heard track played in
// the sound view.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/scenario/ConfigData.h"
#include "tests/endtoend/DamagedSave.h"
#include "tests/endtoend/GameRunner.h"
#include "tests/endtoend/References.h"

namespace gloam::testing {
namespace {

namespace fs = std::filesystem;

// Scene kinds of the script frame.
constexpr int kFrameScript = 0;
constexpr int kFrameCgView = 4;
constexpr int kFramePlayView = 5;
constexpr int kFrameSave = 7;
constexpr int kFrameLoad = 8;
constexpr int kFrameCgViewInner = 9;
constexpr int kFrameConfig = 3;
constexpr int kFrameSoundView = 6;

// From the frame's title: LOAD (the title's second button), then SAVE on the
// menu bar, slot 1 saved; LOAD on the bar, the second page with a damaged
// slot 13, chosen and told, the notice's OK; the first page, slot 1 loaded.
// Checkpoints are taken with the pointer off every slot (a hovered slot
// shows its save time).
constexpr char kSaveAndLoad[] = R"(
frames 30
checkpoint title
click 60 310
until-frame-kind 8 200
move 300 590
frames 30
checkpoint load-empty
click 728 40
until-frame-kind 7 200
move 300 590
frames 30
checkpoint save
click 93 122
frames 3
move 300 590
frames 30
checkpoint saved
click 728 70
until-frame-kind 8 200
move 300 590
frames 30
checkpoint load
click 160 436
move 300 590
frames 30
checkpoint load-damaged
click 93 122
move 300 590
frames 30
checkpoint load-told
click 400 326
frames 30
click 76 436
move 300 590
frames 30
checkpoint load-again
click 93 122
checkpoint load-clicked
frames 30
checkpoint load-fading
frames 40
until-script pg\title.txt 200
frames 10
checkpoint loaded
answer yes
close
frames 60
)";

// Checkpoint pictures go to `shots` when it is given.
std::map<std::string, std::string> ShotsTo(const std::string& shots) {
    if (shots.empty()) return {};
    return {{"GLOAM_AUTOPLAY_SHOTS", shots}};
}

GameRun SaveAndLoad(const std::string& userData, const std::string& shots = "") {
    PutDamagedSave(userData, 13);
    return RunGame(GLOAM_DEMO_DIR, std::string(kToScriptTitle) + kSaveAndLoad, userData, ShotsTo(shots),
                   std::chrono::seconds(300), {kScriptFrameWord});
}

TEST(ScriptMenusEndToEnd, SavesASlotAndLoadsIt) {
    TempDir first, second, shots;
    const GameRun run = SaveAndLoad(first.Path(), shots.Path());
    ExpectReferencePictures(shots.Path(), "frame", {"title", "load-empty", "saved", "load-damaged", "load-told"});
    for (const std::string& e : run.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.log.find("could not be written"), std::string::npos) << run.log;
    struct Expected {
        const char* name;
        int kind;
    };
    const Expected expected[] = {{"title", kFrameScript},     {"load-empty", kFrameLoad}, {"save", kFrameSave},
                                 {"saved", kFrameSave},       {"load", kFrameLoad},       {"load-damaged", kFrameLoad},
                                 {"load-told", kFrameLoad},   {"load-again", kFrameLoad}, {"loaded", kFrameScript}};
    for (const Expected& e : expected) {
        const Checkpoint* c = run.Find(e.name);
        ASSERT_NE(c, nullptr) << e.name;
        EXPECT_EQ(c->frameKind, e.kind) << e.name;
    }
    EXPECT_EQ(run.Find("loaded")->frameScript, "pg\\title.txt");
    EXPECT_EQ(run.Find("load-fading")->frameKind, kFrameLoad) << "the load fades out first";
    // The title came back through the load: 60 frames of fade, then the
    // loaded game's 40-frame change of scenes (a plain return takes 20).
    EXPECT_GE(run.Find("loaded")->frame - run.Find("load-clicked")->frame, 100);
    // The slot's files: the game and its thumbnail.
    EXPECT_TRUE(fs::exists(first.Path() + "/Pellow/save/save001.sav"));
    EXPECT_TRUE(fs::exists(first.Path() + "/Pellow/save/save001.bmp"));
    EXPECT_FALSE(fs::exists(first.Path() + "/Pellow/save/save002.sav"));
    // The screens look the same in a second run, but while the load fades
    // (the pointer rests on the slot, which shows its save time).
    const GameRun again = SaveAndLoad(second.Path());
    ASSERT_TRUE(again.errors.empty()) << again.errors.front();
    auto timeless = [](const GameRun& r) {
        std::vector<std::string> out;
        for (const std::string& h : r.Hashes()) {
            if (h.rfind("load-clicked", 0) != 0 && h.rfind("load-fading", 0) != 0) out.push_back(h);
        }
        return out;
    };
    EXPECT_EQ(timeless(run), timeless(again));
    EXPECT_EQ(timeless(run).size(), 9u);
    // Saved and loaded screens differ from the empty ones (the slot shows).
    EXPECT_NE(run.Find("save")->hash, run.Find("saved")->hash);
    EXPECT_NE(run.Find("load-empty")->hash, run.Find("load")->hash);
    EXPECT_NE(run.Find("load")->hash, run.Find("load-fading")->hash);
    // The damaged slot was told, and nothing was loaded: the first page
    // shows as it did.
    EXPECT_NE(run.Find("load-damaged")->hash, run.Find("load-told")->hash);
    EXPECT_EQ(run.Find("load-again")->hash, run.Find("load")->hash);
}

// From the frame's title: GALLERY (the title's fourth button), the first
// thumbnail opens the viewer, NEXT steps to the next seen picture (the
// second album's), BACK returns to the gallery on that album, REPLAY on the
// menu bar opens the replay page.  The pointer rests off every button at
// each checkpoint.
constexpr char kGallery[] = R"(
frames 30
click 60 370
until-frame-kind 4 200
move 300 590
frames 30
checkpoint gallery
click 134 140
until-frame-kind 9 200
move 300 500
frames 30
checkpoint viewer
click 300 574
move 300 500
frames 30
checkpoint viewer-next
click 520 574
until-frame-kind 4 200
move 300 590
frames 40
checkpoint gallery-back
click 728 130
until-frame-kind 5 200
move 300 590
frames 30
checkpoint replay
answer yes
close
frames 60
)";

// The system data of a player who has seen two of the demo's gallery
// pictures, one in each album.
void WriteSeenPictures(const std::string& userData) {
    ScopedEnv data("XDG_DATA_HOME", userData);
    ScopedCurrentDirectory here(GLOAM_DEMO_DIR);
    DuruZudo::CConfigData config;
    config.Reset();
    config.MarkCgSeen("ev\\ev_001.bmp");
    config.MarkCgSeen("bg\\bg_002.bmp");
    ASSERT_TRUE(config.IsCgSeen(0));
    ASSERT_TRUE(config.Save());
}

TEST(ScriptMenusEndToEnd, OpensTheGalleryAPictureAndTheReplayPage) {
    TempDir userData, shots;
    WriteSeenPictures(userData.Path());
    const GameRun run = RunGame(GLOAM_DEMO_DIR, std::string(kToScriptTitle) + kGallery, userData.Path(),
                                ShotsTo(shots.Path()), std::chrono::seconds(300), {kScriptFrameWord});
    ExpectReferencePictures(shots.Path(), "frame", {"gallery", "viewer", "replay"});
    for (const std::string& e : run.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(run.ended);
    struct Expected {
        const char* name;
        int kind;
    };
    const Expected expected[] = {{"gallery", kFrameCgView},
                                 {"viewer", kFrameCgViewInner},
                                 {"viewer-next", kFrameCgViewInner},
                                 {"gallery-back", kFrameCgView},
                                 {"replay", kFramePlayView}};
    for (const Expected& e : expected) {
        const Checkpoint* c = run.Find(e.name);
        ASSERT_NE(c, nullptr) << e.name << run.log;
        EXPECT_EQ(c->frameKind, e.kind) << e.name;
    }
    EXPECT_NE(run.Find("viewer")->hash, run.Find("viewer-next")->hash) << "another picture";
    EXPECT_NE(run.Find("gallery")->hash, run.Find("gallery-back")->hash) << "the second album";
    EXPECT_NE(run.Find("gallery")->hash, run.Find("replay")->hash);
    EXPECT_EQ(run.log.find("not available"), std::string::npos) << run.log;
}

// From the title: CONFIG (the title's third button), effects off (A[1]),
// OK; then the game is closed.
constexpr char kChangeSetting[] = R"(
frames 30
expect-config 1 1
click 60 340
until-frame-kind 3 200
move 300 590
frames 30
checkpoint settings
click 290 168
frames 5
expect-config 1 0
move 300 590
frames 30
checkpoint changed
click 728 538
until-script pg\title.txt 200
frames 10
checkpoint back
answer yes
close
frames 60
)";

// The next start: the setting is as it was left.
constexpr char kSettingKept[] = R"(
frames 10
expect-config 1 0
checkpoint kept
answer yes
close
frames 60
)";

GameRun RunOnTitle(const std::string& script, const std::string& userData, const std::string& shots = "") {
    return RunGame(GLOAM_DEMO_DIR, std::string(kToScriptTitle) + script, userData, ShotsTo(shots),
                   std::chrono::seconds(300), {kScriptFrameWord});
}

TEST(ScriptMenusEndToEnd, ChangesASettingAndKeepsItForTheNextStart) {
    TempDir user, shots;
    const GameRun run = RunOnTitle(kChangeSetting, user.Path(), shots.Path());
    ExpectReferencePictures(shots.Path(), "frame", {"settings"});
    for (const std::string& e : run.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(run.ended);
    for (const char* name : {"settings", "changed"}) {
        const Checkpoint* c = run.Find(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->frameKind, kFrameConfig) << name;
    }
    ASSERT_NE(run.Find("back"), nullptr);
    EXPECT_EQ(run.Find("back")->frameScript, "pg\\title.txt");
    EXPECT_NE(run.Find("settings")->hash, run.Find("changed")->hash) << "the effect buttons changed places";
    const GameRun next = RunOnTitle(kSettingKept, user.Path());
    for (const std::string& e : next.errors) ADD_FAILURE() << "next start: " << e;
    EXPECT_NE(next.Find("kept"), nullptr);
}

// The first track heard; from the title: MUSIC (the sixth button), the
// track's button, which plays it.
constexpr char kPlayTrack[] = R"(
mark-heard bgm\bgm_001.ogg
frames 10
click 60 430
until-frame-kind 6 200
move 300 590
frames 30
checkpoint music
click 150 90
move 300 590
frames 30
checkpoint playing
frames 30
checkpoint still-playing
answer yes
close
frames 60
)";

TEST(ScriptMenusEndToEnd, PlaysAHeardTrackInTheSoundView) {
    TempDir user, shots;
    const GameRun run = RunOnTitle(kPlayTrack, user.Path(), shots.Path());
    ExpectReferencePictures(shots.Path(), "frame", {"playing"});
    for (const std::string& e : run.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(run.ended);
    for (const char* name : {"music", "playing", "still-playing"}) {
        const Checkpoint* c = run.Find(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->frameKind, kFrameSoundView) << name;
    }
    // The track's title and the playing sign show.
    EXPECT_NE(run.Find("music")->hash, run.Find("playing")->hash);
}

}  // namespace
}  // namespace gloam::testing
