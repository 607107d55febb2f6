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
// were made in, whatever their file times say.
#include <gtest/gtest.h>
#include <fcntl.h>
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

// The settings as a game killed before their write may leave them: naming
// quick save `number` the newest.
void NameInTheSettings(const std::string& folder, int number) {
    const std::string path = os::FromNativePath(folder) + "\\cfg.sav";
    TovoGameSDK4th::Base::File::CArchive settings(false);
    ASSERT_TRUE(DuruZudo::LoadArchiveFile(settings, path));
    // B[5], after the thousand values of A.
    constexpr size_t kNewestQuickSave = 4 * 1000 + 4 * 5;
    std::vector<uint8_t>& bytes = settings.GetBuffer();
    ASSERT_GE(bytes.size(), kNewestQuickSave + 4);
    os::le::Write32(&bytes[kNewestQuickSave], static_cast<uint32_t>(number));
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

}  // namespace
