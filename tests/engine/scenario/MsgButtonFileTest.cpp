// The message window's button file: records by group, their numbers, the
// optional hover part, records that end early, and the 20 records a group
// holds.
#include "engine/scenario/MsgButtonFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace {

using DuruZudo::FindMsgButtonFunction;
using DuruZudo::MsgButtonRecord;
using DuruZudo::ParseMsgButtonText;

// A whole record without hover part.
std::string Record(const std::string& group, const std::string& function, int x = 8) {
    return group + "\n" + function + "\nobj\\b.bmp\n1\n" + std::to_string(x) +
           " 568\n16 5\n0 0\n0 1\n0 2\n0 3\n0 4\n##\n";
}

TEST(MsgButtonFile, FunctionNamesHaveTheirIds) {
    const char* names[] = {"Save", "Load", "QuickSave", "QuickLoad", "BackSelection", "Skip", "Auto", "HideWin",
                           "Config", "Title", "Exit", "BackText", "NextText", "Voice", "GotoSystem", "ReturnSystem"};
    for (int id = 0; id < 16; ++id) {
        EXPECT_EQ(FindMsgButtonFunction(names[id]), id) << names[id];
        EXPECT_STREQ(DuruZudo::MsgButtonFunctionName(id), names[id]);
    }
    for (const char* other : {"", "save", "Voice2", "#under"}) EXPECT_EQ(FindMsgButtonFunction(other), -1) << other;
}

TEST(MsgButtonFile, WholeRecordWithHoverPart) {
    const auto records = ParseMsgButtonText(
        "// a comment line\n#under\nSave\nobj\\f_001_000.bmp\n1\n8 568\n16 5\n0 0\n1 1\n2 2\n3 3\n4 4\n"
        "obj\\f_001_001.bmp\n8 540\n16 1\n3 0\n5\n##\n");
    ASSERT_EQ(records.size(), 1u);
    const MsgButtonRecord& r = records[0];
    EXPECT_EQ(r.number, 0);
    EXPECT_EQ(r.function, 0);
    EXPECT_EQ(r.image, "obj\\f_001_000.bmp");
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.pos.x, 8);
    EXPECT_EQ(r.pos.y, 568);
    EXPECT_EQ(r.cols, 16);
    EXPECT_EQ(r.rows, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(r.cells[i].x, i);
        EXPECT_EQ(r.cells[i].y, i);
    }
    EXPECT_TRUE(r.hasHover);
    EXPECT_EQ(r.hoverImage, "obj\\f_001_001.bmp");
    EXPECT_EQ(r.hoverPos.x, 8);
    EXPECT_EQ(r.hoverPos.y, 540);
    EXPECT_EQ(r.hoverCols, 16);
    EXPECT_EQ(r.hoverRows, 1);
    EXPECT_EQ(r.hoverCell.x, 3);
    EXPECT_EQ(r.hoverCell.y, 0);
    EXPECT_EQ(r.hoverKind, 5);
}

TEST(MsgButtonFile, GroupsNumberTheirRecordsInFileOrder) {
    const std::string text = Record("#inner", "Skip") + Record("#under", "Save") + "stray line\n" +
                             Record("#under2", "ReturnSystem") + Record("#under", "Load") +
                             Record("#inner", "Auto") + Record("#under2", "Voice") + Record("#unknown", "Exit");
    const auto records = ParseMsgButtonText(text);
    const std::vector<std::pair<int, int>> expected = {
        {20, 5}, {0, 0}, {40, 15}, {1, 1}, {21, 6}, {41, 13},
    };
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].number, expected[i].first) << i;
        EXPECT_EQ(records[i].function, expected[i].second) << i;
        EXPECT_FALSE(records[i].hasHover) << i;
    }
}

// Records that end early keep what they read; the rest is the default.
TEST(MsgButtonFile, RecordsThatEndEarly) {
    const struct {
        const char* text;
        int function;
        std::string image;
        int type, x, y, cols, rows;
        bool hover;
        int hoverKind;
    } cases[] = {
        {"#under\n##\n", -1, "", 0, 0, 0, 0, 0, false, 0},
        {"#under\nTitle\n##\n", 9, "", 0, 0, 0, 0, 0, false, 0},
        {"#under\nNoSuchFunction\nobj\\x.bmp\n2\n10 20\n##\n", -1, "obj\\x.bmp", 2, 10, 20, 0, 0, false, 0},
        {"#under\nExit\nobj\\x.bmp\n0\n10\n4 2\n##\n", 10, "obj\\x.bmp", 0, 10, 0, 4, 2, false, 0},
        // The hover part may stop after its image.
        {"#under\nExit\nobj\\x.bmp\n0\n1 2\n3 4\n0 0\n0 0\n0 0\n0 0\n0 0\nobj\\h.bmp\n##\n", 10, "obj\\x.bmp", 0, 1,
         2, 3, 4, true, 0},
        // The last record of the file without its end mark.
        {"#under\nAuto\nobj\\x.bmp\n1", 6, "obj\\x.bmp", 1, 0, 0, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        const auto records = ParseMsgButtonText(c.text);
        ASSERT_EQ(records.size(), 1u) << c.text;
        const MsgButtonRecord& r = records[0];
        EXPECT_EQ(r.function, c.function) << c.text;
        EXPECT_EQ(r.image, c.image) << c.text;
        EXPECT_EQ(r.type, c.type) << c.text;
        EXPECT_EQ(r.pos.x, c.x) << c.text;
        EXPECT_EQ(r.pos.y, c.y) << c.text;
        EXPECT_EQ(r.cols, c.cols) << c.text;
        EXPECT_EQ(r.rows, c.rows) << c.text;
        EXPECT_EQ(r.hasHover, c.hover) << c.text;
        EXPECT_EQ(r.hoverKind, c.hoverKind) << c.text;
    }
    // A record that lost its end mark ends at the next group line.
    const auto records = ParseMsgButtonText("#under\nSave\nobj\\a.bmp\n#inner\nLoad\nobj\\b.bmp\n##\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].image, "obj\\a.bmp");
    EXPECT_EQ(records[1].number, 20);
    EXPECT_EQ(records[1].function, 1);
}

// A group numbers its records from its first button: the 21st and later
// records of a group are left out, never given a number of the next group
// or one past button 59.
TEST(MsgButtonFile, AGroupHoldsTwentyRecords) {
    gloam::testing::LogCapture logs;
    std::string text;
    for (int i = 0; i < 25; ++i) text += Record("#under2", "Voice", i);
    for (int i = 0; i < 23; ++i) text += Record("#under", "Save", i);
    text += Record("#inner", "Skip");
    const auto records = ParseMsgButtonText(text);
    ASSERT_EQ(records.size(), 41u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(records[static_cast<size_t>(i)].number, 40 + i);
        EXPECT_EQ(records[static_cast<size_t>(i)].pos.x, i);
        EXPECT_EQ(records[static_cast<size_t>(20 + i)].number, i);
    }
    EXPECT_EQ(records[40].number, 20);
    for (const MsgButtonRecord& r : records) EXPECT_LT(r.number, MsgButtonRecord::kButtonCount);
    EXPECT_EQ(logs.Lines(), std::vector<std::string>{"a text in memory: left out 5 \"#under2\" records past the "
                                                     "first 20, 3 \"#under\" records past the first 20"});
}

// However many records a group has, they are told in one log line: 30 000
// "#under" records give 20 buttons and one line.
TEST(MsgButtonFile, RecordsPastTheGroupsAreToldInOneLine) {
    gloam::testing::LogCapture logs;
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "#under\n##\n";
    EXPECT_EQ(ParseMsgButtonText(text).size(), size_t{MsgButtonRecord::kGroupSize});
    EXPECT_EQ(logs.Lines(),
              std::vector<std::string>{"a text in memory: left out 29980 \"#under\" records past the first 20"});
}

TEST(MsgButtonFile, MissingFileGivesNoButtons) {
    EXPECT_TRUE(DuruZudo::ReadMsgButtonFile("no\\such\\msg_button.ini").empty());
    EXPECT_TRUE(ParseMsgButtonText("").empty());
}

}  // namespace
