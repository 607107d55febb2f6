#include "engine/base/ScriptReader.h"

#include "engine/base/File.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "platform/os/ShiftJis.h"

using TovoGameSDK4th::Base::File::CScriptReader;

namespace {

// Every record of `text`, each as `count` fields.
std::vector<std::vector<std::string>> Records(const std::string& text, int count = 4) {
    CScriptReader reader;
    reader.LoadFromMemory(text.data(), static_cast<uint32_t>(text.size()));
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields(count);
    while (reader.Read(count, fields.data())) records.push_back(fields);
    return records;
}

using Rows = std::vector<std::vector<std::string>>;

struct ReadCase {
    const char* name;
    std::string text;
    int count;
    Rows expected;
};

}  // namespace

TEST(ScriptReader, ReadQuirks) {
    const std::string hyo = SJIS("表");  // trail byte 0x5C
    const ReadCase cases[] = {
        {"blank runs collapse, comments go, empty lines skipped", "a  b\t\tc // note\n\n// only\nd\n", 3,
         {{"a", "b", "c"}, {"d", "", ""}}},
        {"comma runs are not collapsed", "a,,b\na, b\n", 3, {{"a", "", "b"}, {"a", "", "b"}}},
        {"leading blank skipped, leading tab is an empty field", " a b\n\ta b\n", 3,
         {{"a", "b", ""}, {"", "a", "b"}}},
        {"a line of blanks is a record of empty fields", "   \nx\n", 2, {{"", ""}, {"x", ""}}},
        {"fields beyond count are dropped", "k v w\n", 2, {{"k", "v"}}},
        {"last line without line feed is unprocessed", "a\nk  v // c", 4, {{"a", "", "", ""}, {"k", "", "v", "//"}}},
        {"carriage returns vanish", "a\r\nb\rc\r\n", 2, {{"a", ""}, {"bc", ""}}},
        {"single slash stays", "a/b c\n", 2, {{"a/b", "c"}}},
        {"0x5C trail byte stays in its field", hyo + "\\x " + hyo + "\n", 2, {{hyo + "\\x", hyo}}},
        {"lead byte takes the line feed as trail", "a\x81\nb c\n", 2, {{"a\x81\nb", "c"}}},
        {"double-byte blank-like trail is no separator", "\x81\x20x\n", 1, {{"\x81\x20x"}}},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(Records(c.text, c.count), c.expected) << c.name;
    }
}

TEST(ScriptReader, LeadByteAtTheVeryEndFails) {
    EXPECT_TRUE(Records("a\n\x95").size() == 1);
    CScriptReader reader;
    const std::string text = "\x95";
    reader.LoadFromMemory(text.data(), 1);
    std::string line;
    EXPECT_FALSE(reader.ReadLine(&line));
    EXPECT_TRUE(reader.IsEnd());
}

TEST(ScriptReader, ReadLineSeekLineAndCounts) {
    const std::string text = "one\n\n// c\ntwo three\nlast";
    CScriptReader reader;
    ASSERT_TRUE(reader.LoadFromMemory(text.data(), static_cast<uint32_t>(text.size())));
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(&line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "// c", "two three", "last"}));
    EXPECT_FALSE(reader.ReadLine(&line));
    EXPECT_EQ(line, "");

    EXPECT_TRUE(reader.SeekLine(2));
    std::string field;
    ASSERT_TRUE(reader.Read(1, &field));
    EXPECT_EQ(field, "last");
    EXPECT_EQ(reader.GetRecordCount(), 3);
    EXPECT_FALSE(reader.SeekLine(4));
    EXPECT_EQ(reader.GetRecordCount(), 3);
    EXPECT_TRUE(reader.SeekLine(0));
    ASSERT_TRUE(reader.Read(1, &field));
    EXPECT_EQ(field, "one");
}

TEST(ScriptReader, EmptyReaderAndEmptyText) {
    CScriptReader reader;
    std::string field = "x";
    EXPECT_TRUE(reader.IsEnd());
    EXPECT_FALSE(reader.Read(1, &field));
    EXPECT_EQ(field, "");
    ASSERT_TRUE(reader.LoadFromMemory("", 0));
    EXPECT_FALSE(reader.Read(1, &field));
}

TEST(ScriptReader, LoadsThroughTheFileLayerAndKeepsOldTextOnFailure) {
    TempDir dir;
    dir.Write("Cfg/Init.ini", "AppName  Test\r\nFPS 60\r\n");
    CScriptReader reader;
    ASSERT_TRUE(reader.Load(dir.EnginePath() + "\\cfg\\init.ini"));
    std::string fields[2];
    ASSERT_TRUE(reader.Read(2, fields));
    EXPECT_EQ(fields[0], "AppName");
    EXPECT_EQ(fields[1], "Test");

    EXPECT_FALSE(reader.Load(dir.EnginePath() + "\\missing.ini"));
    ASSERT_TRUE(reader.Read(2, fields));
    EXPECT_EQ(fields[0], "FPS");

    // A folder opens but its size cannot be read as a text: the load fails.
    std::filesystem::create_directories(dir.Native("folder.ini"));
    EXPECT_FALSE(reader.Load(dir.EnginePath() + "\\folder.ini"));
}

namespace {

// An archive entry that opens but reports a set size and reads nothing.
struct BrokenEntry : TovoGameSDK4th::Base::File::CNormalFile {
    static inline uint32_t size = 0;
    int Load(const std::string&) override { return 1; }
    uint32_t GetSize() override { return size; }
    uint32_t Read(void*, uint32_t, uint32_t) override { return 0; }
};

}  // namespace

TEST(ScriptReader, UnreadableSizeOrShortReadFailsCleanly) {
    using namespace TovoGameSDK4th::Base::File;
    SArchiveBackends backends;
    backends.newFolderArchive = [] { return static_cast<IFile*>(new BrokenEntry); };
    SetArchiveBackends(backends);
    CScriptReader reader;
    ASSERT_TRUE(reader.LoadFromMemory("old\n", 4));
    for (uint32_t size : {0xFFFFFFFFu, 10u}) {  // size unknown (size + 1 would wrap to 0); short read
        BrokenEntry::size = size;
        EXPECT_FALSE(reader.Load("entry.txt")) << size;
    }
    RestoreArchiveBackends();
    std::string field;
    ASSERT_TRUE(reader.Read(1, &field));
    EXPECT_EQ(field, "old");
}

// A game's text is read as far as any screen can use it: a line longer than
// any of a game's keeps its first 4096 bytes (never half a Shift-JIS
// character), the lines after the 65536th are not read, and the reader tells
// once, in one log line naming the file, what it left out.
TEST(ScriptReader, LongLinesAreCutAndLinesPastTheBoundAreNotRead) {
    gloam::testing::LogCapture logs;
    TempDir dir;
    const uint32_t max = CScriptReader::kMaxLineLength;
    const std::string pair = SJIS("表");
    // The pair would end one byte past the bound: it goes whole.
    const std::string cutPair = std::string(max - 1, 'a') + pair + "tail";
    std::string text = "k" + std::string(1 << 20, '7') + " v\n" + cutPair + "\nnext line\n";
    for (int i = 3; i < CScriptReader::kMaxLines + 10; ++i) text += "x" + std::to_string(i) + "\n";
    dir.Write("long.ini", text);
    {
        CScriptReader reader;
        ASSERT_TRUE(reader.Load(dir.EnginePath() + "\\long.ini"));
        std::string fields[2];
        ASSERT_TRUE(reader.Read(2, fields));
        EXPECT_EQ(fields[0], "k" + std::string(max - 1, '7'));
        EXPECT_EQ(fields[1], "");
        std::string line;
        ASSERT_TRUE(reader.ReadLine(&line));
        EXPECT_EQ(line, std::string(max - 1, 'a'));
        ASSERT_TRUE(reader.Read(2, fields));
        EXPECT_EQ(fields[0], "next");
        int records = 3;
        while (reader.Read(1, fields)) ++records;
        EXPECT_EQ(records, CScriptReader::kMaxLines);
        EXPECT_EQ(fields[0], "");
        EXPECT_TRUE(reader.IsEnd());
        EXPECT_TRUE(logs.Lines().empty()) << "told when the reader is done with the text";
    }
    EXPECT_EQ(logs.Lines(), std::vector<std::string>{dir.EnginePath() + "\\long.ini: left out 2 lines cut to 4096 "
                                                     "bytes, the lines after line 65536"});

    // The program's own files are read whole.
    CScriptReader whole;
    whole.SetUnbounded();
    ASSERT_TRUE(whole.LoadFromMemory(text.data(), static_cast<uint32_t>(text.size())));
    std::string line;
    ASSERT_TRUE(whole.ReadLine(&line));
    EXPECT_EQ(line.size(), (1u << 20) + 3);
    int lines = 1;
    while (whole.ReadLine(&line)) ++lines;
    EXPECT_EQ(lines, CScriptReader::kMaxLines + 11);
}

// Values a reader holds to the range it can use are told in the text's one
// line, after what was left out.
TEST(ScriptReader, HeldValuesAreToldInTheTextsLine) {
    gloam::testing::LogCapture logs;
    CScriptReader reader;
    ASSERT_TRUE(reader.LoadFromMemory("", 0));
    reader.SetName("cfg\\box.ini");
    EXPECT_EQ(reader.HoldPlace(INT32_MIN, "#box y"), -16384);
    EXPECT_EQ(reader.Hold(5, 1, 4, "count"), 4);
    EXPECT_EQ(reader.Hold(3, 1, 4, "count"), 3);
    reader.ReportLeftOut();
    EXPECT_EQ(logs.Take(), std::vector<std::string>{"cfg\\box.ini: held #box y -2147483648 to -16384..16384, "
                                                    "count 5 to 1..4"});
    reader.LeaveOut("records of no kind");
    reader.Hold(-1, 0, 1, "flag");
    reader.ReportLeftOut();
    EXPECT_EQ(logs.Take(),
              std::vector<std::string>{"cfg\\box.ini: left out 1 records of no kind; held flag -1 to 0..1"});
}

// Callers bound each kind of record; the records past a bound, and those
// left out for what they hold, are told with the rest in the text's one
// line: when a new text is loaded, or when the reader goes.
TEST(ScriptReader, RecordsPastTheirBoundAreToldOncePerText) {
    gloam::testing::LogCapture logs;
    CScriptReader reader;
    ASSERT_TRUE(reader.LoadFromMemory("", 0));
    reader.SetName("cfg\\list.ini");
    int taken = 0;
    for (int i = 0; i < 1000; ++i) taken += reader.Take("\"#p\" records", 10) ? 1 : 0;
    EXPECT_EQ(taken, 10);
    EXPECT_TRUE(reader.Take("\"#type\" records", 1));
    EXPECT_FALSE(reader.Take("\"#type\" records", 1));
    reader.LeaveOut("records of no category");
    reader.LeaveOut("records of no category");
    EXPECT_TRUE(logs.Lines().empty());
    ASSERT_TRUE(reader.LoadFromMemory("", 0));  // a new text: the old one is told, the bounds start again
    EXPECT_EQ(logs.Take(), std::vector<std::string>{"cfg\\list.ini: left out 990 \"#p\" records past the first 10, "
                                                    "1 \"#type\" records past the first 1, 2 records of no category"});
    EXPECT_TRUE(reader.Take("\"#type\" records", 1));
    reader.ReportLeftOut();
    EXPECT_TRUE(logs.Take().empty()) << "nothing left out, nothing said";
    EXPECT_FALSE(reader.Take("\"#type\" records", 1));
    reader.ReportLeftOut();
    reader.ReportLeftOut();
    EXPECT_EQ(logs.Take().size(), 1u);
}
