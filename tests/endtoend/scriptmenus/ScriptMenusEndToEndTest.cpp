// The script frame's layout-driven menu screens in the real program on the
// demo game: started on the script frame, from its title script to the load
// screen, over to the save screen, a slot saved, back to the load screen
// and that slot loaded, which brings the title script back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/endtoend/GameRunner.h"

namespace gloam::testing {
namespace {

namespace fs = std::filesystem;

// Scene kinds of the script frame.
constexpr int kFrameScript = 0;
constexpr int kFrameSave = 7;
constexpr int kFrameLoad = 8;

// From the frame's title: LOAD (the title's second button), then SAVE on the
// menu bar, slot 1 saved; LOAD on the bar, slot 1 loaded.  Checkpoints are
// taken with the pointer off every slot (a hovered slot shows its save time).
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

GameRun SaveAndLoad(const std::string& userData) {
    return RunGame(GLOAM_DEMO_DIR, std::string(kToScriptTitle) + kSaveAndLoad, userData, {},
                   std::chrono::seconds(300), {kScriptFrameWord});
}

TEST(ScriptMenusEndToEnd, SavesASlotAndLoadsIt) {
    TempDir first, second;
    const GameRun run = SaveAndLoad(first.Path());
    for (const std::string& e : run.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.log.find("could not be written"), std::string::npos) << run.log;
    struct Expected {
        const char* name;
        int kind;
    };
    const Expected expected[] = {{"title", kFrameScript}, {"load-empty", kFrameLoad}, {"save", kFrameSave},
                                 {"saved", kFrameSave},   {"load", kFrameLoad},       {"loaded", kFrameScript}};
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
    EXPECT_EQ(timeless(run).size(), 6u);
    // Saved and loaded screens differ from the empty ones (the slot shows).
    EXPECT_NE(run.Find("save")->hash, run.Find("saved")->hash);
    EXPECT_NE(run.Find("load-empty")->hash, run.Find("load")->hash);
    EXPECT_NE(run.Find("load")->hash, run.Find("load-fading")->hash);
}

}  // namespace
}  // namespace gloam::testing
