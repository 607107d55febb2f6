// The game quick-saving again and again, killed at random moments: after
// every kill each save slot on the disk is one whole save.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

#include "engine/scenario/SaveSlot.h"
#include "platform/os/PathMap.h"
#include "tests/endtoend/GameRunner.h"
#include "tests/support/TempDir.h"

namespace {

using gloam::testing::GameRun;
using gloam::testing::RunGame;

// Read on past the first choice (its left way) until a message waits.
constexpr char kPastTheFirstChoice[] = R"(
autoclick 40 200 45
until-inner 3 4000
autoclick 0 0 0
frames 40
click 400 284
until-inner 1 300
)";

// Into the story, then the quick-save button of the message window's lower
// bar pressed every few frames.
std::string QuickSavesAgainAndAgain() {
    std::string script = std::string(gloam::testing::kToMainMenu) + gloam::testing::kNewGameFromPrologue +
                         kPastTheFirstChoice + "move 144 596\nframes 30\nmove 144 580\nframes 5\n";
    for (int i = 0; i < 400; ++i) script += "click 144 580\nframes 7\n";
    return script;
}

// The markers of the save folder and their bytes.
std::map<std::string, std::string> Markers(const std::string& folder) {
    std::map<std::string, std::string> markers;
    if (!std::filesystem::is_directory(folder)) return markers;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".set") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        markers[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return markers;
}

// Each slot of the folder, as the game finds it at its next start: whole,
// with its record, thumbnail and snapshot.
void ExpectWholeSlots(const std::string& folder, const std::string& what) {
    const std::string engineFolder = os::FromNativePath(folder);
    DuruZudo::CSaveSlot::Tidy(engineFolder);
    std::set<std::string> slots;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << what << " " << name;
        EXPECT_EQ(name.find(".new"), std::string::npos) << what << " " << name;
        if (name.size() == 11 && name.compare(0, 4, "save") == 0 && name.compare(7, 4, ".sav") == 0) {
            slots.insert(name.substr(0, 7));
        }
    }
    for (const std::string& slot : slots) {
        DuruZudo::CSaveSlot files(engineFolder + "\\" + slot);
        EXPECT_TRUE(files.Settle()) << what << " " << slot;
        for (const char* suffix : {".bmp", "s.sav", ".set"}) {
            EXPECT_TRUE(std::filesystem::exists(folder + "/" + slot + suffix)) << what << " " << slot << suffix;
        }
    }
}

TEST(SaveKillEndToEnd, EverySlotIsWholeAfterEachKill) {
    TempDir userData;
    const std::string folder = userData.Path() + "/Pellow/save";
    const char* asked = std::getenv("GLOAM_GAME_KILL_TRIALS");
    const int trials = asked != nullptr ? std::atoi(asked) : 1;
    std::mt19937 random(2026);
    int killedWhileSaving = 0;
    for (int trial = 0; trial < trials; ++trial) {
        // Once a save of this run is on the disk, the program dies somewhere
        // in one of its next saves.
        const auto before = Markers(folder);
        const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1500)(random));
        std::chrono::steady_clock::time_point savedAt{};
        bool killed = false;
        const auto watch = [&](pid_t pid) {
            const auto now = std::chrono::steady_clock::now();
            if (savedAt == std::chrono::steady_clock::time_point{} && Markers(folder) != before) savedAt = now;
            if (killed || savedAt == std::chrono::steady_clock::time_point{} || now - savedAt < delay) return;
            kill(pid, SIGKILL);
            killed = true;
        };
        const GameRun run = RunGame(GLOAM_DEMO_DIR, QuickSavesAgainAndAgain(), userData.Path(), {},
                                    std::chrono::seconds(150), {}, watch);
        EXPECT_TRUE(killed) << "no save seen: " << ::testing::PrintToString(run.errors) << run.log;
        if (killed) ++killedWhileSaving;
        ExpectWholeSlots(folder, "trial " + std::to_string(trial));
    }
    EXPECT_EQ(killedWhileSaving, trials);
}

}  // namespace
