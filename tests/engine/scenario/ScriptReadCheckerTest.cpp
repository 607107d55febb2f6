/*
 * Tests how CScriptReadChecker records read serials per scenario name as inclusive ranges and
 * stores them in a save file. The first tests mark and unmark serials and compare the resulting
 * ranges; the later ones save, unpack the file with CArchive to check its bytes, and load it into
 * another checker. Damaged files are built by packing altered streams, so that the packing is
 * sound and the content is at fault. A failed load must return false and leave the checker empty,
 * even when it held marks before.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/Archive.h"
#include "engine/base/File.h"
#include "engine/base/Zip.h"
#include "engine/scenario/ScriptReadChecker.h"
#include "platform/os/LittleEndian.h"
#include "support/PakBytes.h"
#include "support/TempDir.h"
#include "support/LogCapture.h"

using namespace DuruZudo;
using TovoGameSDK4th::Base::File::CArchive;

namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// Copies the ranges in stored order without sorting, so a comparison also checks where a range
// stands in the list. An unknown name and an entry without ranges both give an empty list.
Ranges RangesOf(const CScriptReadChecker& checker, const std::string& name) {
    for (const auto& entry : checker.GetEntries()) {
        if (entry.name != name) continue;
        Ranges out;
        for (const auto& r : entry.ranges) out.emplace_back(r.from, r.to);
        return out;
    }
    return {};
}

struct MarkCase {
    const char* what;
    // Serial and read flag, applied in this order; false unmarks.
    std::vector<std::pair<uint32_t, bool>> marks;
    // Both ends belong to the range, so a single serial 9 is {9, 9}. The order matters: marking 3,
    // 9, 5 gives [3,3], [9,9], [5,5], and 4 then joins the outer two in the last place, leaving
    // [9,9], [3,5].
    Ranges expected;
};

TEST(ScriptReadChecker, MarkingGrowsMergesAndSplitsRanges) {
    const MarkCase cases[] = {
        {"5, 7, 6 merge where [7,7] stood", {{5, true}, {7, true}, {6, true}}, {{5, 7}}},
        {"grown upwards, kept where the neighbour stood", {{3, true}, {9, true}, {5, true}, {4, true}}, {{9, 9}, {3, 5}}},
        {"grown downwards, kept where the neighbour stood", {{5, true}, {9, true}, {3, true}, {4, true}}, {{9, 9}, {3, 5}}},
        {"inside a range changes nothing", {{5, true}, {6, true}, {5, true}}, {{5, 6}}},
        {"unmark the middle splits", {{5, true}, {6, true}, {7, true}, {6, false}}, {{5, 5}, {7, 7}}},
        {"unmark an end shrinks", {{5, true}, {6, true}, {7, true}, {5, false}, {7, false}}, {{6, 6}}},
        {"unmark a single serial removes it", {{5, true}, {9, true}, {5, false}}, {{9, 9}}},
        {"unmark outside every range", {{5, true}, {8, false}}, {{5, 5}}},
        {"unrelated serials stay apart", {{10, true}, {2, true}}, {{10, 10}, {2, 2}}},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh checker per case, since the cases share the name "s" and would otherwise add to
        // one another's ranges.
        CScriptReadChecker checker;
        for (const auto& [serial, read] : c.marks) checker.MarkRead("s", serial, read);
        EXPECT_EQ(RangesOf(checker, "s"), c.expected);
    }
}

TEST(ScriptReadChecker, QueriesPerScenarioAndTheWholeScript) {
    CScriptReadChecker checker;
    EXPECT_FALSE(checker.IsRead("scr\\A.txt", 3));
    EXPECT_FALSE(checker.IsScriptRead("scr\\A.txt"));
    checker.MarkRead("scr\\B.txt", 3, false);  // unmarking creates no entry
    EXPECT_TRUE(checker.GetEntries().empty());

    checker.MarkRead("scr\\A.txt", 3, true);
    checker.MarkScriptRead("scr\\A.txt", true);
    EXPECT_TRUE(checker.IsRead("scr\\A.txt", 3));
    EXPECT_FALSE(checker.IsRead("scr\\A.txt", 4));
    EXPECT_FALSE(checker.IsRead("scr\\a.txt", 3));  // names are case-sensitive
    EXPECT_TRUE(checker.IsScriptRead("scr\\A.txt"));
    // The whole-script mark is kept as an ordinary serial, 0xFFFFFFFE, in the same entry. It
    // therefore shows up in IsRead and is saved like other serials.
    EXPECT_TRUE(checker.IsRead("scr\\A.txt", 0xFFFFFFFEu));
    EXPECT_FALSE(checker.IsRead("scr\\A.txt", 0xFFFFFFFDu));
    checker.MarkScriptRead("scr\\A.txt", false);
    EXPECT_FALSE(checker.IsScriptRead("scr\\A.txt"));
    // Taking back the whole-script mark removes that one serial and leaves serial 3 alone.
    EXPECT_TRUE(checker.IsRead("scr\\A.txt", 3));
}

TEST(ScriptReadChecker, ReadSavRoundTripAndLayout) {
    TempDir dir;
    const std::string path = dir.EnginePath() + "\\save\\read.sav";  // the folder is made
    CScriptReadChecker checker;
    // 6 closes the gap between 5 and 7, so "A" holds [5,7] and [20,20], two ranges from four
    // marks.
    for (uint32_t s : {5u, 7u, 6u, 20u}) checker.MarkRead("A", s, true);
    checker.MarkScriptRead("B", true);
    ASSERT_TRUE(checker.Save(path));

    // The file is one packed blob of: count, then per entry name, range
    // count and the ranges.
    const std::string blob = dir.ReadAll("save/read.sav");
    CArchive archive(false);
    ASSERT_TRUE(archive.LoadPacked(blob.data(), static_cast<uint32_t>(blob.size())));
    std::string expected;
    os::le::Append32(expected, 2);
    // The length of the name in bytes; the name follows without a terminating NUL. Numbers are
    // 32-bit little-endian, and the whole stream comes to 46 bytes.
    os::le::Append32(expected, 1);
    expected += "A";
    os::le::Append32(expected, 2);
    for (uint32_t v : {5u, 7u, 20u, 20u}) os::le::Append32(expected, v);
    os::le::Append32(expected, 1);
    expected += "B";
    os::le::Append32(expected, 1);
    for (uint32_t v : {0xFFFFFFFEu, 0xFFFFFFFEu}) os::le::Append32(expected, v);
    const auto& bytes = archive.GetBuffer();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    CScriptReadChecker loaded;
    // Load replaces what the checker held rather than merging into it, so this mark must be gone
    // afterwards.
    loaded.MarkRead("stale", 1, true);
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(RangesOf(loaded, "A"), (Ranges{{5, 7}, {20, 20}}));
    EXPECT_TRUE(loaded.IsScriptRead("B"));
    EXPECT_FALSE(loaded.IsRead("stale", 1));
}

TEST(ScriptReadChecker, MissingOrDamagedFileLeavesItEmpty) {
    TempDir dir;
    gloam::testing::LogCapture logs;
    CScriptReadChecker checker;
    checker.MarkRead("A", 1, true);
    EXPECT_FALSE(checker.Load(dir.EnginePath() + "\\none.sav"));
    EXPECT_TRUE(checker.GetEntries().empty());

    dir.Write("junk.sav", "not a packed blob at all");
    checker.MarkRead("A", 1, true);
    EXPECT_FALSE(checker.Load(dir.EnginePath() + "\\junk.sav"));
    EXPECT_TRUE(checker.GetEntries().empty());
    // Covers both loads above: the missing file and the junk file may log one line between them.
    EXPECT_EQ(logs.Take().size(), 1u);

    // A well-packed stream whose counts lie: refused, one line, nothing kept.
    const auto writeStream = [&](const std::string& stream) {
        CArchive archive(true);
        // ReadWrite takes a mutable pointer, hence the const_cast; the archive is opened for
        // storing here, while the loading ones are built with false.
        archive.ReadWrite(reinterpret_cast<uint8_t*>(const_cast<char*>(stream.data())),
                          static_cast<uint32_t>(stream.size()));
        TovoGameSDK4th::Base::File::CZip zip;
        ASSERT_TRUE(archive.Pack(zip));
        dir.Write("lie.sav", std::string(reinterpret_cast<const char*>(zip.GetPackedData()), zip.GetPackedSize()));
    };
    std::string hugeEntries;
    // Announces 0x7FFFFFFF entries, and the stream ends right there.
    os::le::Append32(hugeEntries, 0x7FFFFFFF);
    std::string hugeRanges;
    os::le::Append32(hugeRanges, 1);
    os::le::Append32(hugeRanges, 1);
    hugeRanges += "A";
    // One entry "A" claiming 1000000 ranges, which at 8 bytes a range would need 8000000 bytes;
    // none follow.
    os::le::Append32(hugeRanges, 1000000);
    std::string negative;
    // Reads as -1 if the count is taken as a signed number.
    os::le::Append32(negative, 0xFFFFFFFFu);
    for (const std::string& stream : {hugeEntries, hugeRanges, negative}) {
        writeStream(stream);
        EXPECT_FALSE(checker.Load(dir.EnginePath() + "\\lie.sav"));
        EXPECT_TRUE(checker.GetEntries().empty());
        EXPECT_EQ(logs.Take().size(), 1u);
    }
}

// Packs the words as consecutive 4-byte little-endian numbers, so five words give 20 bytes.
std::string Stream(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words) os::le::Append32(out, w);
    return out;
}

TEST(ScriptReadChecker, ShortStreamsFailTheLoad) {
    TempDir dir;
    gloam::testing::LogCapture logs;
    const std::string path = dir.EnginePath() + "\\save\\read.sav";
    CScriptReadChecker writer;
    // Without 6 nothing merges, so this entry has three single-serial ranges and the stream offers
    // more places to cut.
    for (uint32_t s : {5u, 7u, 20u}) writer.MarkRead("scr\\A.txt", s, true);
    writer.MarkScriptRead("scr\\B.txt", true);
    ASSERT_TRUE(writer.Save(path));
    CArchive own(false);
    const std::string blob = dir.ReadAll("save/read.sav");
    ASSERT_TRUE(own.LoadPacked(blob.data(), static_cast<uint32_t>(blob.size())));
    // The unpacked stream, 70 bytes: the count (4), the entry for A (41) and the entry for B (25).
    // It is taken before the loop below overwrites the file.
    const std::string full(own.GetBuffer().begin(), own.GetBuffer().end());

    std::vector<std::pair<std::string, std::string>> cases = {
        // One entry whose name length runs past the end; what follows would
        // read as a range [9, 12].
        {"name length past the end", Stream({1, 100, 1, 9, 12})},
        {"three entries, two stored", Stream({3}) + full.substr(4)},
    };
    // Too short to hold even the entry count.
    for (size_t size = 0; size < 4; ++size) cases.push_back({"stream of " + std::to_string(size) + " bytes", std::string(size, '\0')});
    // Cuts at every length from 4 to 69. A cut at 45 falls exactly between the entries, where the
    // one sign of damage is that the count still says 2.
    for (size_t cut = 4; cut < full.size(); ++cut) cases.push_back({"cut at " + std::to_string(cut), full.substr(0, cut)});

    for (const auto& [what, stream] : cases) {
        SCOPED_TRACE(what);
        dir.Write("save/read.sav", pak_bytes::Blob(stream));
        CScriptReadChecker checker;
        // Gives the checker something to lose, so the empty check below proves that a failed load
        // clears it.
        checker.MarkRead("stale", 1, true);
        EXPECT_FALSE(checker.Load(path));
        EXPECT_TRUE(checker.GetEntries().empty());
        EXPECT_EQ(logs.Take().size(), 1u);
    }

    // The whole stream still loads.
    dir.Write("save/read.sav", pak_bytes::Blob(full));
    CScriptReadChecker checker;
    ASSERT_TRUE(checker.Load(path));
    EXPECT_EQ(RangesOf(checker, "scr\\A.txt"), (Ranges{{5, 5}, {7, 7}, {20, 20}}));
    EXPECT_TRUE(checker.IsScriptRead("scr\\B.txt"));
}

}  // namespace
