#include "engine/scenario/SaveSlot.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/FileWin32.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/ShiftJis.h"
#include "support/LogCapture.h"
#include "support/SpawnSelf.h"
#include "support/TempDir.h"

using namespace DuruZudo;

namespace {

constexpr const char* kNames[SlotMarker::kPartCount] = {"save001.sav", "save001.bmp", "save001s.sav"};

// Every part written with its bytes, durably as the game's writers do.
std::array<CSaveSlot::Writer, SlotMarker::kPartCount> Writers(const std::array<std::string, 3>& bytes) {
    std::array<CSaveSlot::Writer, SlotMarker::kPartCount> writers;
    for (int part = 0; part < SlotMarker::kPartCount; ++part) {
        writers[part] = [text = bytes[part]](const std::string& path) {
            return TovoGameSDK4th::Base::File::ReplaceFileDurably(path, text.data(), uint32_t(text.size()));
        };
    }
    return writers;
}

const std::array<std::string, 3> kOld = {"old record", "old thumbnail bytes", "old snapshot"};
const std::array<std::string, 3> kNew = {"the new record, longer", "new thumbnail", "new snapshot!"};

// The folder's files and their bytes.
std::map<std::string, std::string> Files(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        files[name] = dir.ReadAll(name);
    }
    return files;
}

class SaveSlotTest : public ::testing::Test {
protected:
    // The folder holding `parts` as a whole set under "save001".
    std::map<std::string, std::string> WholeSet(const std::array<std::string, 3>& parts) {
        TempDir other;
        EXPECT_TRUE(CSaveSlot(other.EnginePath() + "\\save001").Save(Writers(parts)));
        return Files(other);
    }

    TempDir dir;
    CSaveSlot slot{dir.EnginePath() + "\\save001"};
};

// Ended after any step of a save (the pending parts one by one, the marker,
// the renames one by one), the slot is found wholly old or wholly new at the
// next start, with no pending or temporary file left.
TEST_F(SaveSlotTest, EndedAtAnyStepLeavesTheOldOrTheNewSet) {
    const auto oldSet = WholeSet(kOld), newSet = WholeSet(kNew);
    for (int step = 0; step <= 2 * SlotMarker::kPartCount + 1; ++step) {
        std::filesystem::remove_all(dir.Path());
        for (const auto& [name, bytes] : oldSet) dir.Write(name, bytes);
        const bool committed = step > SlotMarker::kPartCount;
        for (int part = 0; part < SlotMarker::kPartCount; ++part) {
            const std::string name = kNames[part];
            if (!committed && part < step) dir.Write(name + ".new", newSet.at(name));
            if (committed && part < step - SlotMarker::kPartCount - 1) dir.Write(name, newSet.at(name));
            if (committed && part >= step - SlotMarker::kPartCount - 1) dir.Write(name + ".new", newSet.at(name));
        }
        if (committed) dir.Write("save001.set", newSet.at("save001.set"));
        dir.Write("save001.bmp.new.tmp", "half a thumbnail");
        dir.Write("cfg.sav.tmp", "half the settings");
        CSaveSlot::Tidy(dir.EnginePath());
        EXPECT_EQ(Files(dir), committed ? newSet : oldSet) << "step " << step;
        EXPECT_TRUE(slot.Settle()) << "step " << step;
    }
}

// A part that cannot be written fails the whole save: the slot keeps its old
// files byte for byte and no pending file stays.
TEST_F(SaveSlotTest, AFailedPartKeepsTheOldSet) {
    ASSERT_TRUE(slot.Save(Writers(kOld)));
    const auto before = Files(dir);
    for (int failing = 0; failing < SlotMarker::kPartCount; ++failing) {
        auto writers = Writers(kNew);
        writers[failing] = [](const std::string&) { return false; };
        EXPECT_FALSE(slot.Save(writers)) << failing;
        EXPECT_EQ(Files(dir), before) << failing;
    }
    EXPECT_TRUE(slot.Save(Writers(kNew)));
    EXPECT_EQ(dir.ReadAll("save001s.sav"), kNew[2]);
}

// A part the new set lacks goes with the old set's.
TEST_F(SaveSlotTest, APartLeftOutIsRemoved) {
    ASSERT_TRUE(slot.Save(Writers(kOld)));
    auto writers = Writers(kNew);
    writers[SlotMarker::kSnapshot] = nullptr;
    ASSERT_TRUE(slot.Save(writers));
    EXPECT_FALSE(std::filesystem::exists(dir.Native("save001s.sav")));
    EXPECT_EQ(dir.ReadAll("save001.sav"), kNew[0]);
    EXPECT_TRUE(slot.Settle());
}

// A set keeps the order it was saved with; a save that fails leaves the
// old set's.
TEST_F(SaveSlotTest, ASetKeepsItsOrder) {
    EXPECT_EQ(slot.Order(), 0u);
    ASSERT_TRUE(slot.Save(Writers(kOld), 41));
    EXPECT_EQ(slot.Order(), 41u);
    for (const uint32_t order : {42u, 0xffffffffu, 0u}) {
        ASSERT_TRUE(slot.Save(Writers(kNew), order));
        EXPECT_EQ(slot.Order(), order);
    }
    ASSERT_TRUE(slot.Save(Writers(kOld), 9));
    auto writers = Writers(kNew);
    writers[SlotMarker::kSnapshot] = [](const std::string&) { return false; };
    EXPECT_FALSE(slot.Save(writers, 10));
    EXPECT_EQ(slot.Order(), 9u);
    EXPECT_EQ(dir.ReadAll("save001.sav"), kOld[0]);
}

// Parts that do not match the marker are refused; a slot without a marker
// (saved before markers) is taken as it stands.
TEST_F(SaveSlotTest, PartsNotOfTheMarkersSetAreRefused) {
    struct Case {
        const char* name;
        const char* file;
        const char* bytes;
        bool whole;
    };
    const Case cases[] = {
        {"untouched", nullptr, nullptr, true},
        {"record of another save", "save001.sav", "another record", false},
        {"snapshot of another save", "save001s.sav", "another snapshot", false},
        {"thumbnail of the same size", "save001.bmp", "OLD thumbnail bytes", false},
        {"marker cut short", "save001.set", "SLT1", false},
        {"marker of another kind", "save001.set", "xxxxxxxxxxxxxxxxxxxxxxxxxxxx", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir.Path());
        ASSERT_TRUE(slot.Save(Writers(kOld)));
        if (c.file != nullptr) dir.Write(c.file, c.bytes);
        EXPECT_EQ(slot.Settle(), c.whole) << c.name;
    }
    std::filesystem::remove_all(dir.Path());
    for (int part = 0; part < SlotMarker::kPartCount; ++part) dir.Write(kNames[part], kOld[part]);
    dir.Write("save001.sav.new", "a pending record without a marker");
    EXPECT_TRUE(slot.Settle());
    EXPECT_FALSE(std::filesystem::exists(dir.Native("save001.sav.new")));
    EXPECT_EQ(dir.ReadAll("save001.sav"), kOld[0]);
}

// The marker `marker` as the second kind wrote it: "SLT2", the parts, and
// its own check in the place of the order.
std::string SecondKind(const std::string& marker) {
    std::string second = "SLT2" + marker.substr(4, SlotMarker::kFirstKindBytes - 4);
    const auto check = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(second.data()), static_cast<uInt>(second.size())));
    os::le::Append32(second, check);
    return second;
}

// A marker that is not one (of another size, or whose own check fails) is
// refused with one log line and obeyed in nothing: a part it would call
// absent stays.  Markers of the earlier kinds, without an order (and the
// first without a check of its own), are still read.
TEST_F(SaveSlotTest, ADamagedMarkerIsRefusedAndTheEarlierKindsStillRead) {
    ASSERT_TRUE(slot.Save(Writers(kOld), 7));
    const std::string good = dir.ReadAll("save001.set");
    ASSERT_EQ(good.size(), SlotMarker::kBytes);
    // The snapshot's entry damaged into "absent".
    std::string absent = good;
    absent.replace(4 + 8 * SlotMarker::kSnapshot, 4, 4, '\xff');
    const std::string second = SecondKind(good);
    struct Case {
        const char* name;
        std::string marker;
        bool whole;
    };
    const Case cases[] = {
        {"whole", good, true},
        {"one byte short", good.substr(0, good.size() - 1), false},
        {"one byte long", good + "x", false},
        {"of the first kind's size", good.substr(0, SlotMarker::kFirstKindBytes), false},
        {"of the second kind's size", good.substr(0, SlotMarker::kSecondKindBytes), false},
        {"of the second kind", second, true},
        {"of the second kind, its check damaged", second.substr(0, second.size() - 1) + char(second.back() ^ 1), false},
        {"of the second kind, a part absent", SecondKind(absent), true},
        {"empty", "", false},
        {"far too long", good + std::string(100000, 'x'), false},
        {"a part damaged into absent", absent, false},
        {"its check damaged", good.substr(0, good.size() - 1) + char(good.back() ^ 1), false},
        {"of the first kind", "SLT1" + good.substr(4, SlotMarker::kFirstKindBytes - 4), true},
        {"of the first kind, a part absent", "SLT1" + absent.substr(4, SlotMarker::kFirstKindBytes - 4), true},
    };
    gloam::testing::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.Path());
        ASSERT_TRUE(slot.Save(Writers(kOld)));
        dir.Write("save001.set", c.marker);
        log.Clear();
        EXPECT_EQ(slot.Settle(), c.whole);
        const std::vector<std::string> lines = log.Lines();
        // Only the present kind has an order.
        EXPECT_EQ(slot.Order(), c.marker == good ? 7u : 0u);
        if (c.whole) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], SJIS("SlotMarker::Decode() セーブデータの目印が壊れている[") + slot.MarkerPath() + "]");
        for (int part = 0; part < SlotMarker::kPartCount; ++part) EXPECT_EQ(dir.ReadAll(kNames[part]), kOld[part]);
    }
}

// Version `v` of every part: its number, then filler of a length of its own.
std::array<std::string, 3> Version(int v) {
    std::array<std::string, 3> parts;
    for (int part = 0; part < SlotMarker::kPartCount; ++part) {
        parts[part] = std::to_string(v) + ";" + std::string(size_t(1000 + (v * 7919 + part * 104729) % 60000), 'a' + part);
    }
    return parts;
}

// The writer of the kill test below, a process of its own: it saves one
// version of the slot after another until it is killed.
TEST(SaveSlotWriter, SaveLoop) {
    const char* folder = std::getenv("GLOAM_SLOT_LOOP");
    if (folder == nullptr) GTEST_SKIP() << "run by SaveSlotKillTest";
    std::ifstream record(std::string(folder) + "/save001.sav");
    int v = 0;
    record >> v;
    CSaveSlot slot(os::FromNativePath(folder) + "\\save001");
    for (++v;; ++v) slot.Save(Writers(Version(v)));  // ends by the kill
}

// Killed at random moments while it saves again and again, the writer leaves
// the slot whole after every kill: the three parts of one version, never
// older than a version seen before.  GLOAM_SLOT_KILL_TRIALS sets the number
// of kills (scripts/killtest runs many).
TEST(SaveSlotKillTest, KilledWhileSavingLeavesOneWholeSet) {
    TempDir dir;
    const std::string base = dir.EnginePath() + "\\save001";
    const char* asked = std::getenv("GLOAM_SLOT_KILL_TRIALS");
    const int trials = asked != nullptr ? std::atoi(asked) : 3;
    std::mt19937 random(12345);
    int lastSeen = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const pid_t pid = gloam::testing::SpawnSelf("SaveSlotWriter.SaveLoop", {"GLOAM_SLOT_LOOP=" + dir.Path()});
        ASSERT_GT(pid, 0);
        // Once the writer has committed a save of its own, it dies somewhere
        // in one of its next saves.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && MeasureSlotPart(base + ".set") ==
                                                                  SlotMarker::Entry{} ) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::string markerBefore = dir.ReadAll("save001.set");
        while (std::chrono::steady_clock::now() < deadline && dir.ReadAll("save001.set") == markerBefore) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        CSaveSlot::Tidy(dir.EnginePath());
        CSaveSlot slot(base);
        ASSERT_TRUE(slot.Settle()) << "trial " << trial;
        const int v = std::atoi(dir.ReadAll("save001.sav").c_str());
        ASSERT_GT(v, 0) << "trial " << trial;
        const auto expected = Version(v);
        for (int part = 0; part < SlotMarker::kPartCount; ++part) {
            EXPECT_EQ(dir.ReadAll(kNames[part]), expected[part]) << "trial " << trial << " part " << part;
        }
        EXPECT_GE(v, lastSeen) << "trial " << trial;
        lastSeen = v;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".new"), std::string::npos) << name;
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
    EXPECT_GT(lastSeen, 0);
}

}  // namespace
