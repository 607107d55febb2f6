// The game saving again and again (quick saves, and saves into a slot
// through the save screen), killed at a random moment of a save of one kind
// or the other; then started on leftovers of saves ended half-way and
// killed while it settles them.
// After every kill each save slot on the disk is one whole save, every file
// of it reads (judged apart from the slot code: the records by the game
// data's own reader, the thumbnails by their bitmap header), and so do the
// settings and read marks; after a kill in a quick save the game, started
// again, names the newest quick save on the disk.  The quick-save ring goes
// on from its newest save after kills between a save and the settings'
// write, and after a lost thumbnail; it follows the order the quick saves
// were made in, whatever their file times say.  Long runs (scripts/killtest)
// kill the game up to four times in a row in its quick saves, and put save
// folders together as players may come to have them (earlier marker kinds,
// damaged markers, the ring gone round).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <zlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

constexpr int kFirstQuickSave = 121, kLastQuickSave = 140;
// The message bar's quick-save button.
constexpr int kQuickSaveX = 144;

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
click 400 325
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
    // A game killed before it made its save folder leaves none to judge.
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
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
// whole slot below the quick saves given the set of the next one (pending
// parts and that set's marker, as a save ended after its commit leaves
// them), and up to 40 unused slots from 002 on given one of the whole sets;
// slot 120 a pending record of a save never committed.  The quick saves are
// left as they are.  The files each slot must hold once settled.
std::map<std::string, std::string> PlantLeftovers(const std::string& folder) {
    constexpr const char* kParts[] = {".sav", ".bmp", "s.sav"};
    // The whole sets as they stand, before any is touched.
    struct Set {
        std::string marker, parts[3];
    };
    std::vector<Set> sets;
    std::vector<std::string> whole;  // below the quick saves
    std::vector<size_t> ringed;      // their sets
    for (const auto& [name, marker] : FilesEndingIn(folder, ".set")) {
        const std::string slot = name.substr(0, 7);
        Set set{marker, {}};
        for (int i = 0; i < 3; ++i) set.parts[i] = ReadFile(folder + "/" + slot + kParts[i]);
        if (std::atoi(slot.c_str() + 4) < kFirstQuickSave) {
            whole.push_back(slot);
            ringed.push_back(sets.size());
        }
        sets.push_back(set);
    }
    std::map<std::string, std::string> settled;
    const auto plant = [&](const std::string& slot, const Set& set) {
        for (int i = 0; i < 3; ++i) {
            std::ofstream(folder + "/" + slot + kParts[i] + ".new", std::ios::binary) << set.parts[i];
            settled[slot + kParts[i]] = set.parts[i];
        }
        std::ofstream(folder + "/" + slot + ".set.tmp", std::ios::binary) << set.marker;
        fs::rename(folder + "/" + slot + ".set.tmp", folder + "/" + slot + ".set");
    };
    for (size_t i = 0; i < whole.size(); ++i) plant(whole[i], sets[ringed[(i + 1) % whole.size()]]);
    for (int n = 2, added = 0; !sets.empty() && n < 120 && added < 40; ++n) {
        char slot[16];
        std::snprintf(slot, sizeof slot, "save%03d", n);
        if (fs::exists(folder + "/" + slot + ".set")) continue;
        plant(slot, sets[size_t(n) % sets.size()]);
        ++added;
    }
    std::ofstream(folder + "/save120.sav.new", std::ios::binary) << "never committed";
    return settled;
}

// The names of the pending files (".new") of the folder that start with
// `prefix`.
std::vector<std::string> PendingFiles(const std::string& folder, const std::string& prefix = "") {
    std::vector<std::string> pending;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->path().extension() == ".new" && name.compare(0, prefix.size(), prefix) == 0) pending.push_back(name);
    }
    return pending;
}

std::string SlotName(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "save%03d", number);
    return name;
}

// Started again after a run whose first quick save went into `number`,
// the game names as the newest quick save the last one the run committed
// (from `number` on in the ring, the markers changed since `before`), else
// the one before `number`.
void ExpectTheRingNamesTheNewest(const std::string& userData, const std::string& folder, int number,
                                 const std::map<std::string, std::string>& before, const std::string& what) {
    int newest = number == kFirstQuickSave ? kLastQuickSave : number - 1;
    for (int n = number, step = 0; step < kLastQuickSave - kFirstQuickSave; ++step) {
        const std::string name = SlotName(n) + ".set";
        const std::string marker = ReadFile(folder + "/" + name);
        const auto old = before.find(name);
        if (marker.empty() || (old != before.end() && old->second == marker)) break;
        newest = n;
        n = n == kLastQuickSave ? kFirstQuickSave : n + 1;
    }
    if (!fs::exists(folder + "/" + SlotName(newest) + ".set")) return;
    const GameRun run = RunGame(GLOAM_DEMO_DIR, "frames 5\nexpect-global 5 " + std::to_string(newest) +
                                                    "\nanswer yes\nclose\nframes 60\n",
                                userData, {}, std::chrono::seconds(120));
    EXPECT_TRUE(run.errors.empty()) << what << " (quick saves from " << number << "): " << run.errors.front();
}

// Polls the folder (far more often than the runner does) until `done`, at
// most as long as a game run is allowed (a loaded machine is slow to reach
// a save); false when that passed.
template <class Done>
bool PollUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150) * gloam::testing::kAllowanceScale;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// Started on the leftovers, the game is killed once it has begun to settle
// them.  True when the kill fell in the middle of that.
bool KillWhileSettling(const std::string& userData, const std::string& folder, std::mt19937& random,
                       const std::string& what) {
    const auto settled = PlantLeftovers(folder);
    const size_t planted = PendingFiles(folder).size();
    EXPECT_GT(planted, 0u) << what;
    const auto pause = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));
    bool killed = false;
    size_t left = 0;
    RunGame(GLOAM_DEMO_DIR, "frames 100\n", userData, {}, std::chrono::seconds(120), {}, [&](pid_t pid) {
        if (killed) return;
        PollUntil([&] { return PendingFiles(folder).size() < planted; });
        std::this_thread::sleep_for(pause);
        kill(pid, SIGKILL);
        killed = true;
        left = PendingFiles(folder).size();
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
    const int trials = asked != nullptr ? std::atoi(asked) : 2;
    std::mt19937 random(2026);
    int killedWhileSaving = 0, killedWhileSettling = 0, starts = 0;
    for (int trial = 0; trial < trials; ++trial) {
        // The program dies somewhere in a save into slot 1 (even trials) or
        // a quick save (odd ones): from the moment the save's first pending
        // file appears to a little after its end.
        const std::string what = "trial " + std::to_string(trial);
        const std::string saving = trial % 2 == 0 ? "save001" : "save1";
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300000)(random));
        // The markers before the run, to tell the saves it committed.
        const auto markers = FilesEndingIn(folder, ".set");
        std::string killedIn;
        bool killed = false, seen = false;
        const auto watch = [&](pid_t pid) {
            if (killed) return;
            seen = PollUntil([&] {
                const std::vector<std::string> pending = PendingFiles(folder, saving);
                if (!pending.empty()) killedIn = pending.front().substr(0, 7);
                return !pending.empty();
            });
            std::this_thread::sleep_for(delay);
            kill(pid, SIGKILL);
            killed = true;
        };
        const GameRun run = RunGame(GLOAM_DEMO_DIR, SavesAgainAndAgain(), userData.Path(), {},
                                    std::chrono::seconds(150), {}, watch);
        EXPECT_TRUE(seen) << what << ": no " << saving << " save seen: " << ::testing::PrintToString(run.errors)
                          << run.log;
        if (seen) ++killedWhileSaving;
        ExpectWholeSlots(folder, what);
        const int number = std::atoi(killedIn.c_str() + 4);
        if (seen && number >= kFirstQuickSave && number <= kLastQuickSave) {
            ExpectTheRingNamesTheNewest(userData.Path(), folder, number, markers, what);
        }
        // The next start finds leftovers, and dies while it settles them
        // (a few tries to fall in the middle).
        for (int attempt = 0; attempt < 3; ++attempt) {
            ++starts;
            if (!KillWhileSettling(userData.Path(), folder, random, what + " start " + std::to_string(attempt))) continue;
            ++killedWhileSettling;
            break;
        }
    }
    EXPECT_EQ(killedWhileSaving, trials);
    EXPECT_GT(killedWhileSettling, 0);
    std::printf("killed in %d saves (slot and quick saves by turns), and %d of %d starts while settling\n",
                killedWhileSaving, killedWhileSettling, starts);
}

// ---- the quick-save ring across kills ----

// The main menu's QUICK LOAD, into the story at its first message.
constexpr char kQuickLoadFromTheMenu[] = R"(
move 100 390
frames 5
click 100 390
until-scene 18 400
until-inner 1 300
)";

// The bar's quick-save button.
std::string QuickSave() { return RaiseTheBar(kQuickSaveX) + "click " + std::to_string(kQuickSaveX) + " 580\nframes 10\n"; }

// A quiet end: the exit question's yes (the settings written).
constexpr char kQuit[] = "answer yes\nclose\nframes 60\n";

// Whether the program has ended (left for its runner to collect).
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// One run of the script, killed the moment quick save `number` is committed
// (its marker on the disk).  The settings are then left as the run found
// them: a kill that fell after their write is put back to the kill a
// moment sooner, between the save's commit and the settings' write.
void KillAtTheCommitOf(int number, const std::string& script, const std::string& userData, const std::string& what) {
    const std::string folder = userData + "/Pellow/save";
    const std::string settings = ReadFile(folder + "/cfg.sav");
    const std::string marker = folder + "/" + SlotName(number) + ".set";
    bool killed = false;
    const GameRun run = RunGame(GLOAM_DEMO_DIR, script, userData, {}, std::chrono::seconds(150), {}, [&](pid_t pid) {
        if (killed || !PollUntil([&] { return fs::exists(marker) || HasEnded(pid); }) || !fs::exists(marker)) return;
        kill(pid, SIGKILL);
        killed = true;
    });
    ASSERT_TRUE(killed) << what << ": quick save " << number << " never committed: " << ::testing::PrintToString(run.errors);
    if (ReadFile(folder + "/cfg.sav") != settings) std::ofstream(folder + "/cfg.sav", std::ios::binary) << settings;
    ExpectWholeSlots(folder, what);
}

void ExpectCleanRun(const GameRun& run, const std::string& what) {
    EXPECT_TRUE(run.errors.empty()) << what << ": " << ::testing::PrintToString(run.errors) << run.log;
}

// Quick save 121 at the first choice (where quick load is offered at once),
// quick load there and quick save 122 past the choice; the game ended, the
// settings naming 122.  Made once, for the tests that go on from there in
// copies of it.
const std::string& TwoQuickSaves() {
    static TempDir made;
    static const bool once = [] {
        const GameRun run = RunGame(GLOAM_DEMO_DIR,
                                    std::string(gloam::testing::kToMainMenu) + gloam::testing::kNewGameFromPrologue + R"(
autoclick 40 200 45
until-inner 3 4000
autoclick 0 0 0
frames 40
)" + QuickSave() + "move 200 580\nframes 5\nclick 200 580\nuntil-scene 18 400\nuntil-inner 3 300\n" +
                                        "frames 40\nclick 400 284\nuntil-inner 1 300\n" + QuickSave() +
                                        "expect-global 5 122\n" + kQuit,
                                    made.Path(), {}, std::chrono::seconds(150));
        ExpectCleanRun(run, "quick save and quick load at the choice");
        return true;
    }();
    (void)once;
    return made.Path();
}

// A user data folder that starts as a copy of `from`.
void CopyUserData(const std::string& from, const TempDir& to) {
    fs::copy(from, to.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// From the two quick saves, two runs killed in a row between a quick
// save's commit and the settings' write: 123 and 124 on the disk, the
// settings still naming 122.  The next start names 124, quick load loads it
// and the next quick save goes into 125.  Then 121's thumbnail is lost:
// quick load is still offered, from the newest (125), and the ring goes on
// after it.
TEST(SaveKillEndToEnd, TheRingGoesOnFromTheNewestQuickSave) {
    TempDir userData;
    const std::string folder = userData.Path() + "/Pellow/save";
    const std::string toMenu = gloam::testing::kToMainMenu;
    CopyUserData(TwoQuickSaves(), userData);
    ASSERT_TRUE(fs::exists(folder + "/save122.set"));

    const std::string quickSaveAndWait = QuickSave() + "frames 600\n";
    KillAtTheCommitOf(123, toMenu + kQuickLoadFromTheMenu + quickSaveAndWait, userData.Path(), "first kill");
    KillAtTheCommitOf(124, toMenu + kQuickLoadFromTheMenu + quickSaveAndWait, userData.Path(), "second kill");
    const auto markers = FilesEndingIn(folder, ".set");

    const GameRun fourth = RunGame(GLOAM_DEMO_DIR,
                                   "frames 5\nexpect-global 5 124\n" + toMenu + kQuickLoadFromTheMenu + QuickSave() +
                                       "expect-global 5 125\n" + kQuit,
                                   userData.Path(), {}, std::chrono::seconds(150));
    ExpectCleanRun(fourth, "after two kills");
    EXPECT_TRUE(fs::exists(folder + "/save125.set"));
    for (int number : {123, 124}) {
        const std::string marker = SlotName(number) + ".set";
        EXPECT_EQ(ReadFile(folder + "/" + marker), markers.at(marker)) << marker << " overwritten";
    }

    fs::remove(folder + "/save121.bmp");
    const GameRun fifth = RunGame(GLOAM_DEMO_DIR,
                                  toMenu + "expect-global 5 125\n" + kQuickLoadFromTheMenu + QuickSave() +
                                      "expect-global 5 126\n" + kQuit,
                                  userData.Path(), {}, std::chrono::seconds(150));
    ExpectCleanRun(fifth, "without 121's thumbnail");
    EXPECT_TRUE(fs::exists(folder + "/save126.set"));
}

// ---- the ring's order against the file times ----

// Every file of quick save `number` given the time `seconds` (whole seconds
// since the epoch), as a copy, the clock or the file system may leave it.
void SetSlotTimes(const std::string& folder, int number, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    for (const char* suffix : {".sav", "s.sav", ".bmp", ".set"}) {
        const std::string path = folder + "/" + SlotName(number) + suffix;
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
}

// Where the settings keep B[5] (the newest quick save), after the thousand
// values of A.
constexpr size_t kNewestQuickSaveAt = 4 * 1000 + 4 * 5;

// The settings as a game killed before their write may leave them: naming
// quick save `number` the newest.
void NameInTheSettings(const std::string& folder, int number) {
    const std::string path = os::FromNativePath(folder) + "\\cfg.sav";
    TovoGameSDK4th::Base::File::CArchive settings(false);
    ASSERT_TRUE(DuruZudo::LoadArchiveFile(settings, path));
    std::vector<uint8_t>& bytes = settings.GetBuffer();
    ASSERT_GE(bytes.size(), kNewestQuickSaveAt + 4);
    os::le::Write32(&bytes[kNewestQuickSaveAt], static_cast<uint32_t>(number));
    ASSERT_TRUE(DuruZudo::SaveArchiveFile(settings, path));
}

// The two quick saves (121 at the choice, 122 past it) as the player may
// find them at the next start:
// - copied to another disk without their times, 121's files after 122's;
// - 121 saved while the clock stood 9 hours ahead;
// - both saved within one second on a file system of whole-second times,
//   the game killed between 122's commit and the settings' write (which
//   still name 121).
// Each time the game names 122 the newest quick save; QUICK LOAD loads it
// (past the choice), and the next quick save goes into 123, 122 kept.
TEST(SaveKillEndToEnd, TheRingFollowsTheOrderOfSavingNotTheFileTimes) {
    const time_t now = time(nullptr);
    struct Case {
        const char* name;
        time_t first, second;
        bool settingsNamingTheFirst;
    };
    const Case cases[] = {
        {"copied without times", now + 1, now, false},
        {"the clock ahead", now + 9 * 3600, now, false},
        {"two in one second, the second killed before the settings' write", now, now, true},
    };
    for (const Case& c : cases) {
        TempDir userData;
        const std::string folder = userData.Path() + "/Pellow/save";
        CopyUserData(TwoQuickSaves(), userData);
        ASSERT_TRUE(fs::exists(folder + "/save122.set"));
        if (c.settingsNamingTheFirst) NameInTheSettings(folder, 121);
        SetSlotTimes(folder, 121, c.first);
        SetSlotTimes(folder, 122, c.second);
        const std::string newest = ReadFile(folder + "/save122.set");
        const GameRun run = RunGame(GLOAM_DEMO_DIR,
                                    "frames 5\nexpect-global 5 122\n" + std::string(gloam::testing::kToMainMenu) +
                                        kQuickLoadFromTheMenu + "checkpoint loaded\n" + QuickSave() +
                                        "expect-global 5 123\n" + kQuit,
                                    userData.Path(), {}, std::chrono::seconds(150));
        ExpectCleanRun(run, c.name);
        const gloam::testing::Checkpoint* loaded = run.Find("loaded");
        EXPECT_TRUE(loaded != nullptr && loaded->inner == 1) << c.name << ": the choice's quick save loaded";
        EXPECT_EQ(ReadFile(folder + "/save122.set"), newest) << c.name << ": the newest quick save overwritten";
        EXPECT_TRUE(fs::exists(folder + "/save123.set")) << c.name;
    }
}

// Script lines that fail unless the running game is quick save `number`
// as the folder holds it: the time its record was saved (V[0..5], to the
// second), which tells the saves of one place in the story apart.
std::string ExpectTheGameOf(const std::string& folder, int number) {
    DuruZudo::CGameData record;
    EXPECT_TRUE(record.Load(os::FromNativePath(folder) + "\\" + SlotName(number) + ".sav")) << number;
    std::string lines;
    for (int i = 0; i < 6; ++i) {
        lines += "expect-local " + std::to_string(i) + " " + std::to_string(record.GetLocalSystemData(i)) + "\n";
    }
    return lines;
}

// ---- the ring in save folders as players may have them ----

// How a quick save is marked in a folder put together for a test.
enum class Kind { kOrdered, kSecond, kFirst, kUnmarked, kDamaged };

// Quick save `number` made of the game of `from` (121: at the first choice,
// 122: past it) from the two quick saves, marked as `kind` says (kOrdered:
// with `order`), its files of the time `seconds` (whole seconds since the
// epoch).
void PutQuickSave(const std::string& folder, int number, int from, Kind kind, uint32_t order, time_t seconds) {
    const std::string made = TwoQuickSaves() + "/Pellow/save/" + SlotName(from), slot = folder + "/" + SlotName(number);
    for (const char* suffix : {".sav", "s.sav", ".bmp"}) {
        fs::copy_file(made + suffix, slot + suffix, fs::copy_options::overwrite_existing);
    }
    DuruZudo::SlotMarker marker;
    const std::string ordered = ReadFile(made + ".set");
    ASSERT_TRUE(DuruZudo::SlotMarker::Parse(reinterpret_cast<const uint8_t*>(ordered.data()), ordered.size(), &marker));
    marker.order = order;
    std::string bytes = marker.Encode();
    const std::string parts = bytes.substr(4, DuruZudo::SlotMarker::kFirstKindBytes - 4);
    switch (kind) {
        case Kind::kOrdered: break;
        case Kind::kSecond: {
            bytes = "SLT2" + parts;
            const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
            os::le::Append32(bytes, static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, uInt(bytes.size()))));
            break;
        }
        case Kind::kFirst: bytes = "SLT1" + parts; break;
        case Kind::kUnmarked: bytes.clear(); break;
        case Kind::kDamaged: bytes[10] ^= 0x40; break;
    }
    fs::remove(slot + ".set");
    if (!bytes.empty()) std::ofstream(slot + ".set", std::ios::binary) << bytes;
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    for (const char* suffix : {".sav", "s.sav", ".bmp", ".set"}) utimensat(AT_FDCWD, (slot + suffix).c_str(), times, 0);
}

// Save folders put together as players may come to have them, each with
// one newest quick save (the game past the first choice; every other one
// at the choice): saves from before the order was kept (of every earlier
// marker kind) beside ordered ones, copied without their times; the clock
// set back; a damaged marker on the save of the greatest order; the ring
// gone round from 140 to 121, and gone round with saves from before the
// order at its top.  The settings name an older save, as a game killed
// before their write leaves them.  The game names the newest, QUICK LOAD
// loads it (the game of its record, to the second) and the next quick save
// goes after it, the newest kept.  A long run (a game per folder, some 45
// CPU-seconds in the debug build): GLOAM_RING_FOLDERS=1 (scripts/killtest).
TEST(SaveKillEndToEnd, TheRingFindsTheNewestInSaveFoldersAsPlayersHaveThem) {
    if (std::getenv("GLOAM_RING_FOLDERS") == nullptr) {
        GTEST_SKIP() << "a long run: GLOAM_RING_FOLDERS=1 (scripts/killtest)";
    }
    const time_t now = time(nullptr);
    struct Put {
        int number;
        Kind kind;
        uint32_t order;
        time_t seconds;
    };
    struct Case {
        const char* name;
        std::vector<Put> saves;
        int newest, named, next;
    };
    const Case cases[] = {
        {"earlier kinds beside ordered ones, copied without times",
         {{121, Kind::kFirst, 0, now + 50}, {122, Kind::kSecond, 0, now + 40}, {123, Kind::kUnmarked, 0, now + 30},
          {124, Kind::kSecond, 0, now + 20}, {125, Kind::kOrdered, 1, now + 10}, {126, Kind::kOrdered, 2, now}},
         126, 124, 127},
        {"the clock set back",
         {{121, Kind::kOrdered, 1, now + 3600}, {122, Kind::kOrdered, 2, now}, {123, Kind::kOrdered, 3, now - 86400}},
         123, 122, 124},
        {"the save of the greatest order damaged",
         {{121, Kind::kOrdered, 1, now - 20}, {122, Kind::kOrdered, 2, now - 10}, {123, Kind::kDamaged, 3, now}},
         122, 123, 123},
        {"gone round from 140 to 121",
         {{122, Kind::kOrdered, 2, now}, {139, Kind::kOrdered, 19, now + 20}, {140, Kind::kOrdered, 20, now + 30},
          {121, Kind::kOrdered, 21, now - 100}},
         121, 140, 122},
        {"gone round onto saves from before the order",
         {{139, Kind::kSecond, 0, now + 20}, {140, Kind::kFirst, 0, now + 30}, {121, Kind::kOrdered, 1, now - 100},
          {122, Kind::kSecond, 0, now + 40}},
         121, 140, 122},
        {"the newest at the top, before an earlier kind",
         {{139, Kind::kOrdered, 4, now}, {140, Kind::kOrdered, 5, now - 100}, {121, Kind::kSecond, 0, now + 100}},
         140, 139, 121},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir userData;
        const std::string folder = userData.Path() + "/Pellow/save";
        fs::create_directories(folder);
        fs::copy_file(TwoQuickSaves() + "/Pellow/save/cfg.sav", folder + "/cfg.sav");
        for (const Put& put : c.saves) {
            PutQuickSave(folder, put.number, put.number == c.newest ? 122 : 121, put.kind, put.order, put.seconds);
        }
        NameInTheSettings(folder, c.named);
        const std::string newest = ReadFile(folder + "/" + SlotName(c.newest) + ".set");
        const GameRun run = RunGame(GLOAM_DEMO_DIR,
                                    "frames 5\nexpect-global 5 " + std::to_string(c.newest) + "\n" +
                                        gloam::testing::kToMainMenu + kQuickLoadFromTheMenu +
                                        ExpectTheGameOf(folder, c.newest) + QuickSave() + "expect-global 5 " +
                                        std::to_string(c.next) + "\n" + kQuit,
                                    userData.Path(), {}, std::chrono::seconds(150));
        ExpectCleanRun(run, c.name);
        EXPECT_EQ(ReadFile(folder + "/" + SlotName(c.newest) + ".set"), newest) << "the newest quick save overwritten";
        EXPECT_TRUE(fs::exists(folder + "/" + SlotName(c.next) + ".set"));
    }
}

// ---- kills in a row ----

// The quick save the settings on the disk name the newest (B[5]); -1 when
// they do not read.
int NamedInTheSettings(const std::string& folder) {
    TovoGameSDK4th::Base::File::CArchive settings(false);
    if (!DuruZudo::LoadArchiveFile(settings, os::FromNativePath(folder) + "\\cfg.sav")) return -1;
    const std::vector<uint8_t>& bytes = settings.GetBuffer();
    if (bytes.size() < kNewestQuickSaveAt + 4) return -1;
    return static_cast<int32_t>(os::le::Read32(&bytes[kNewestQuickSaveAt]));
}

// The quick saves of the folder, for a failure's message: each slot's order
// (its marker read as the game reads it) and pending files, and the quick
// save the settings name.
std::string RingState(const std::string& folder) {
    std::string state;
    for (int n = kFirstQuickSave; n <= kLastQuickSave; ++n) {
        const std::string slot = SlotName(n);
        const size_t pending = PendingFiles(folder, slot).size();
        if (!fs::exists(folder + "/" + slot + ".set") && pending == 0) continue;
        state += " " + std::to_string(n) + ":" +
                 std::to_string(DuruZudo::CSaveSlot(os::FromNativePath(folder) + "\\" + slot).Order());
        if (pending > 0) state += "+" + std::to_string(pending) + " pending";
    }
    return "quick saves (number:order)" + state + "; the settings name " + std::to_string(NamedInTheSettings(folder));
}

// Where a kill fell in a quick save.
enum class KillFell { kBeforeTheCommit, kBeforeTheSettings, kAfterTheSettings, kCount };

// Started on what a kill in quick save `number` left of its files, the game
// is killed once it has begun to finish them.  True when the kill fell in
// the middle of that.
bool KillWhileSettlingQuickSave(const std::string& userData, int number, std::mt19937& random) {
    const std::string folder = userData + "/Pellow/save";
    const size_t planted = PendingFiles(folder, SlotName(number)).size();
    if (planted == 0) return false;
    const auto pause = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1000)(random));
    bool killed = false;
    size_t left = 0;
    RunGame(GLOAM_DEMO_DIR, "frames 100\n", userData, {}, std::chrono::seconds(120), {}, [&](pid_t pid) {
        if (killed) return;
        PollUntil([&] { return PendingFiles(folder, SlotName(number)).size() < planted || HasEnded(pid); });
        std::this_thread::sleep_for(pause);
        kill(pid, SIGKILL);
        killed = true;
        left = PendingFiles(folder, SlotName(number)).size();
    });
    return killed && left > 0 && left < planted;
}

// Runs of the game killed one after the other, each in its quick save,
// each followed, when the kill left part of the save's files pending, by a
// start killed while it finishes them.  Then the game names the newest
// quick save on the disk, QUICK LOAD loads it and the next quick save goes
// after it.  Rows of 3 and 4 kills by turns (GLOAM_QUICK_KILLS_IN_A_ROW
// sets one length), and two kinds of row by turns: kills at random moments
// (from the save's first pending file on, or right after its commit), and
// kills right after the commit with the settings put back when the kill fell
// after their write (every kill between a commit and the settings' write).
// Long runs only (scripts/killtest): GLOAM_QUICK_KILL_TRIALS rows.
TEST(SaveKillEndToEnd, TheNewestQuickSaveOutlivesKillsInARow) {
    const char* asked = std::getenv("GLOAM_QUICK_KILL_TRIALS");
    const int trials = asked != nullptr ? std::atoi(asked) : 0;
    if (trials <= 0) GTEST_SKIP() << "a long run: GLOAM_QUICK_KILL_TRIALS=N (scripts/killtest)";
    const char* length = std::getenv("GLOAM_QUICK_KILLS_IN_A_ROW");
    const std::string toMenu = gloam::testing::kToMainMenu;
    // Quick load, a quick save, and a wait for the kill.
    const std::string quickLoadAndSave = toMenu + kQuickLoadFromTheMenu + QuickSave() + "frames 600\n";
    std::mt19937 random(7373);
    struct Figures {
        int rows = 0, held = 0, fell[int(KillFell::kCount)] = {}, putBack = 0, settling = 0, settled = 0;
    } figures[2];
    for (int trial = 0; trial < trials; ++trial) {
        const bool atTheCommit = trial % 2 == 1;
        const int kills = length != nullptr ? std::atoi(length) : 3 + trial / 2 % 2;
        Figures& f = figures[atTheCommit];
        ++f.rows;
        TempDir userData;
        const std::string folder = userData.Path() + "/Pellow/save";
        CopyUserData(TwoQuickSaves(), userData);
        int newest = 122;
        bool broken = false;
        for (int k = 0; k < kills && !broken; ++k) {
            const std::string what = "trial " + std::to_string(trial) + " kill " + std::to_string(k);
            const int number = newest == kLastQuickSave ? kFirstQuickSave : newest + 1;
            const std::string marker = folder + "/" + SlotName(number) + ".set";
            const std::string before = ReadFile(marker), settings = ReadFile(folder + "/cfg.sav");
            const bool fromTheCommit = atTheCommit || std::uniform_int_distribution<int>(0, 1)(random) == 1;
            const auto delay = std::chrono::microseconds(
                std::uniform_int_distribution<int>(0, atTheCommit ? 1000 : fromTheCommit ? 3000 : 60000)(random));
            const std::string state = RingState(folder);
            bool killed = false;
            const auto killInTheSave = [&](pid_t pid) {
                if (killed) return;
                const bool seen = PollUntil([&] {
                    if (HasEnded(pid) || ReadFile(marker) != before) return true;
                    return !fromTheCommit && !PendingFiles(folder, SlotName(number)).empty();
                });
                if (!seen || HasEnded(pid)) return;
                std::this_thread::sleep_for(delay);
                kill(pid, SIGKILL);
                killed = true;
            };
            const GameRun run = RunGame(GLOAM_DEMO_DIR, quickLoadAndSave, userData.Path(), {},
                                        std::chrono::seconds(150), {}, killInTheSave);
            if (!killed) {
                ADD_FAILURE() << what << ": no quick save into " << number << "; before the run " << state
                              << "; after it " << RingState(folder) << "\n"
                              << ::testing::PrintToString(run.errors) << run.log;
                broken = true;
                continue;
            }
            KillFell where = KillFell::kBeforeTheCommit;
            if (ReadFile(marker) != before) {
                newest = number;
                const bool named = NamedInTheSettings(folder) == number;
                where = named ? KillFell::kAfterTheSettings : KillFell::kBeforeTheSettings;
            }
            ++f.fell[int(where)];
            if (atTheCommit && where == KillFell::kAfterTheSettings) {
                std::ofstream(folder + "/cfg.sav", std::ios::binary) << settings;
                ++f.putBack;
            }
            if (PendingFiles(folder, SlotName(number)).empty()) continue;
            ++f.settling;
            if (KillWhileSettlingQuickSave(userData.Path(), number, random)) ++f.settled;
        }
        if (broken) continue;
        const std::string what = "trial " + std::to_string(trial) + " (" + std::to_string(kills) + " kills, newest " +
                                 std::to_string(newest) + ")";
        const int next = newest == kLastQuickSave ? kFirstQuickSave : newest + 1;
        const std::string newestMarker = ReadFile(folder + "/" + SlotName(newest) + ".set");
        const GameRun run = RunGame(GLOAM_DEMO_DIR,
                                    "frames 5\nexpect-global 5 " + std::to_string(newest) + "\n" + toMenu +
                                        kQuickLoadFromTheMenu + ExpectTheGameOf(folder, newest) + QuickSave() +
                                        "expect-global 5 " + std::to_string(next) + "\n" + kQuit,
                                    userData.Path(), {}, std::chrono::seconds(150));
        ExpectCleanRun(run, what);
        ExpectWholeSlots(folder, what);
        const bool kept = ReadFile(folder + "/" + SlotName(newest) + ".set") == newestMarker;
        EXPECT_TRUE(kept) << what << ": the newest quick save overwritten";
        if (kept && run.errors.empty()) ++f.held;
    }
    for (const bool atTheCommit : {false, true}) {
        const Figures& f = figures[atTheCommit];
        std::printf("%s: %d of %d rows held; kills before the commit %d, between the commit and the settings' "
                    "write %d, after it %d (%d of them put back); %d starts on a half-finished quick save, %d "
                    "killed while finishing it\n",
                    atTheCommit ? "kills at the commit" : "kills at random moments", f.held, f.rows, f.fell[0],
                    f.fell[1], f.fell[2], f.putBack, f.settling, f.settled);
    }
}

}  // namespace
