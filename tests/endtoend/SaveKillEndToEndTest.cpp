// The game saving again and again (quick saves, and saves into a slot
// through the save screen), killed at random moments; then started on
// leftovers of saves ended half-way and killed while it settles them.
// After every kill each save slot on the disk is one whole save, every file
// of it reads (judged apart from the slot code: the records by the game
// data's own reader, the thumbnails by their bitmap header), and so do the
// settings and read marks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "engine/base/Archive.h"
#include "engine/scenario/ArchiveFile.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/SaveSlot.h"
#include "engine/scenario/ScriptReadChecker.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/PathMap.h"
#include "tests/endtoend/GameRunner.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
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

// The message window's lower bar, raised by the pointer at the bottom.
std::string RaiseTheBar(int x) {
    return "move " + std::to_string(x) + " 596\nframes 30\nmove " + std::to_string(x) + " 580\nframes 5\n";
}

// The bar's Save button; on the save screen's first page slot 1: when it
// holds a save, the overwrite question's yes, else the comment entry's OK
// (each click lands on nothing in the other case); back to the game.
std::string SaveIntoSlotOne() {
    return RaiseTheBar(32) + R"(click 32 580
until-scene 6 200
frames 10
click 76 544
frames 10
click 138 134
frames 25
click 360 276
frames 10
click 568 520
frames 30
rclick 400 300
until-scene 14 200
until-inner 1 300
)";
}

// Into the story, then rounds of three quick saves (the bar's quick-save
// button every few frames) and a save into slot 1.
std::string SavesAgainAndAgain() {
    std::string script =
        std::string(gloam::testing::kToMainMenu) + gloam::testing::kNewGameFromPrologue + kPastTheFirstChoice;
    for (int round = 0; round < 60; ++round) {
        script += RaiseTheBar(144);
        for (int i = 0; i < 3; ++i) script += "click 144 580\nframes 7\n";
        script += SaveIntoSlotOne();
    }
    return script;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder's files with `extension` and their bytes.
std::map<std::string, std::string> FilesEndingIn(const std::string& folder, const std::string& extension) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return files;
}

// A 24-bit bitmap as the thumbnails are written: its header read here,
// apart from the game's picture readers.
bool IsWholeBitmap(const std::string& bytes) {
    constexpr size_t kHeaders = 14 + 40;
    if (bytes.size() < kHeaders || bytes.compare(0, 2, "BM") != 0) return false;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint32_t fileSize = os::le::Read32(b + 2), offset = os::le::Read32(b + 10);
    const auto width = static_cast<int32_t>(os::le::Read32(b + 18));
    const auto height = static_cast<int32_t>(os::le::Read32(b + 22));
    const int bits = os::le::Read16(b + 28);
    const uint32_t compression = os::le::Read32(b + 30);
    if (fileSize != bytes.size() || os::le::Read32(b + 14) != 40 || bits != 24 || compression != 0) return false;
    if (width <= 0 || width > 800 || height == 0 || height < -600 || height > 600) return false;
    const uint64_t pitch = (uint64_t(width) * 3 + 3) & ~uint64_t{3};
    return offset >= kHeaders && offset + pitch * uint64_t(std::abs(height)) <= bytes.size();
}

// What the game reads besides the slots: the settings and the read marks,
// when they are there.
void ExpectSettingsRead(const std::string& folder, const std::string& what) {
    const std::string engineFolder = os::FromNativePath(folder);
    if (fs::exists(folder + "/cfg.sav")) {
        TovoGameSDK4th::Base::File::CArchive archive(false);
        EXPECT_TRUE(DuruZudo::LoadArchiveFile(archive, engineFolder + "\\cfg.sav")) << what;
    }
    if (fs::exists(folder + "/read.sav")) {
        DuruZudo::CScriptReadChecker marks;
        EXPECT_TRUE(marks.Load(engineFolder + "\\read.sav")) << what;
    }
}

// Each slot of the folder, as the game finds it at its next start: whole
// by its marker, with its record, thumbnail and snapshot, each of which
// reads.
void ExpectWholeSlots(const std::string& folder, const std::string& what) {
    const std::string engineFolder = os::FromNativePath(folder);
    DuruZudo::CSaveSlot::Tidy(engineFolder);
    std::set<std::string> slots;
    for (const auto& entry : fs::directory_iterator(folder)) {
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
        for (const char* suffix : {".sav", "s.sav"}) {
            DuruZudo::CGameData record;
            EXPECT_TRUE(record.Load(engineFolder + "\\" + slot + suffix)) << what << " " << slot << suffix;
        }
        EXPECT_TRUE(IsWholeBitmap(ReadFile(folder + "/" + slot + ".bmp"))) << what << " " << slot << ".bmp";
        EXPECT_TRUE(fs::exists(folder + "/" + slot + ".set")) << what << " " << slot << ".set";
    }
    ExpectSettingsRead(folder, what);
}

// Leftovers of saves ended half-way, for the next start to settle: every
// whole slot of the folder given the set of the slot after it (pending
// parts and that set's marker, as a save ended after its commit leaves
// them), and up to 40 unused slots from 002 on given such a set; slot 120
// a pending record of a save never committed.  The files each slot must
// hold once settled.
std::map<std::string, std::string> PlantLeftovers(const std::string& folder) {
    std::vector<std::string> whole;
    for (const auto& [name, bytes] : FilesEndingIn(folder, ".set")) whole.push_back(name.substr(0, 7));
    std::map<std::string, std::string> settled;
    if (whole.empty()) return settled;
    const auto plant = [&](const std::string& slot, const std::string& from) {
        for (const char* suffix : {".sav", ".bmp", "s.sav"}) {
            const std::string bytes = ReadFile(folder + "/" + from + suffix);
            std::ofstream(folder + "/" + slot + suffix + ".new", std::ios::binary) << bytes;
            settled[slot + suffix] = bytes;
        }
        fs::copy_file(folder + "/" + from + ".set", folder + "/" + slot + ".set.tmp");
        fs::rename(folder + "/" + slot + ".set.tmp", folder + "/" + slot + ".set");
    };
    for (size_t i = 0; i < whole.size(); ++i) plant(whole[i], whole[(i + 1) % whole.size()]);
    for (int n = 2, added = 0; n < 120 && added < 40; ++n) {
        char slot[16];
        std::snprintf(slot, sizeof slot, "save%03d", n);
        if (fs::exists(folder + "/" + slot + ".set")) continue;
        plant(slot, whole[n % whole.size()]);
        ++added;
    }
    std::ofstream(folder + "/save120.sav.new", std::ios::binary) << "never committed";
    return settled;
}

size_t PendingFiles(const std::string& folder) {
    size_t pending = 0;
    for (const auto& entry : fs::directory_iterator(folder)) pending += entry.path().extension() == ".new";
    return pending;
}

// Started on the leftovers, the game is killed once it has begun to settle
// them.  True when the kill fell in the middle of that.
bool KillWhileSettling(const std::string& userData, const std::string& folder, std::mt19937& random,
                       const std::string& what) {
    const auto settled = PlantLeftovers(folder);
    const size_t planted = PendingFiles(folder);
    EXPECT_GT(planted, 0u) << what;
    const auto pause = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));
    bool killed = false;
    size_t left = 0;
    RunGame(GLOAM_DEMO_DIR, "frames 100\n", userData, {}, std::chrono::seconds(120), {}, [&](pid_t pid) {
        if (killed) return;
        // Looked at far more often than the runner's polls.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (PendingFiles(folder) >= planted && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        std::this_thread::sleep_for(pause);
        kill(pid, SIGKILL);
        killed = true;
        left = PendingFiles(folder);
    });
    EXPECT_TRUE(killed) << what;
    ExpectWholeSlots(folder, what);
    EXPECT_FALSE(fs::exists(folder + "/save120.sav")) << what;
    // Committed sets are finished: each slot holds the set planted.
    for (const auto& [name, bytes] : settled) EXPECT_EQ(ReadFile(folder + "/" + name), bytes) << what << " " << name;
    return left > 0 && left < planted;
}

TEST(SaveKillEndToEnd, EverySlotIsWholeAfterEachKill) {
    TempDir userData;
    const std::string folder = userData.Path() + "/Pellow/save";
    const char* asked = std::getenv("GLOAM_GAME_KILL_TRIALS");
    const int trials = asked != nullptr ? std::atoi(asked) : 1;
    std::mt19937 random(2026);
    int killedWhileSaving = 0, killedWhileSettling = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const std::string what = "trial " + std::to_string(trial);
        // Once a save of this run is on the disk, the program dies somewhere
        // in one of its next saves.
        const auto before = FilesEndingIn(folder, ".set");
        const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 1500)(random));
        std::chrono::steady_clock::time_point savedAt{};
        bool killed = false;
        const auto watch = [&](pid_t pid) {
            const auto now = std::chrono::steady_clock::now();
            if (savedAt == std::chrono::steady_clock::time_point{} && FilesEndingIn(folder, ".set") != before) {
                savedAt = now;
            }
            if (killed || savedAt == std::chrono::steady_clock::time_point{} || now - savedAt < delay) return;
            kill(pid, SIGKILL);
            killed = true;
        };
        const GameRun run = RunGame(GLOAM_DEMO_DIR, SavesAgainAndAgain(), userData.Path(), {},
                                    std::chrono::seconds(150), {}, watch);
        EXPECT_TRUE(killed) << "no save seen: " << ::testing::PrintToString(run.errors) << run.log;
        if (killed) ++killedWhileSaving;
        ExpectWholeSlots(folder, what);
        // The next start finds leftovers, and dies while it settles them
        // (a few tries to fall in the middle).
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!KillWhileSettling(userData.Path(), folder, random, what + " start " + std::to_string(attempt))) continue;
            ++killedWhileSettling;
            break;
        }
    }
    EXPECT_EQ(killedWhileSaving, trials);
    EXPECT_GT(killedWhileSettling, 0);
    // Slot saves were among the saves.
    EXPECT_TRUE(fs::exists(folder + "/save001.set"));
}

}  // namespace
