// The layout record syntax of the menu screens, the shared button record,
// the standard button table and the digit drawer's entry lines, with
// damaged layouts: records cut short by "##", records too long, unknown
// keys, missing ends, zero and huge values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scriptframe/ConfigNumber.h"
#include "engine/scriptframe/LayoutReader.h"
#include "tests/support/LogCapture.h"

namespace gloam::testing {
namespace {

using DuruZudo::CLayoutReader;
using DuruZudo::LayoutButtonRecord;
using DuruZudo::LayoutLine;
using DuruZudo::StandardButton;

// A reader owner that knows "#two" (3 lines of two fields) and "#five" (2
// lines of five fields); what it read, one text a record: "key:a b|c d|...".
std::vector<std::string> ReadAll(const std::string& text) {
    CLayoutReader reader;
    EXPECT_TRUE(reader.LoadFromMemory(text));
    std::vector<std::string> out;
    std::string key;
    while (reader.NextKey(&key)) {
        int lines = 0, fields = 0;
        if (key == "#two") lines = 3, fields = 2;
        if (key == "#five") lines = 2, fields = 5;
        if (lines == 0) continue;
        std::string record = key + ":";
        for (const LayoutLine& l : reader.ReadRecord(lines, fields)) {
            for (int f = 0; f < fields; ++f) record += (f ? " " : "") + l.fields[f];
            record += "|";
        }
        out.push_back(record);
    }
    return out;
}

struct ReaderRow {
    const char* name;
    const char* text;
    std::vector<std::string> records;
};

const ReaderRow kReaderRows[] = {
    {"complete", "#two\n1 2\na b\n5 6\n##\n", {"#two:1 2|a b|5 6|"}},
    {"cut short keeps empty values", "#two\n1 2\n##\n#two\n7 8\n9\n##\n", {"#two:1 2| | |", "#two:7 8|9 | |"}},
    {"too long skips up to the end", "#two\n1 2\n3 4\n5 6\n7 8\n#two\n##\n#two\n9 9\n##\n",
     {"#two:1 2|3 4|5 6|", "#two:9 9| | |"}},
    {"further fields dropped", "#two\n1 2 3\n4,5,6\nx y z\n##\n", {"#two:1 2|4 5|x y|"}},
    {"five fields a line", "#five\nobj\\a.bmp 14 1 3 0 extra\nshort 1\n##\n",
     {"#five:obj\\a.bmp 14 1 3 0|short 1   |"}},
    {"unknown keys pass line by line", "#unknown\n1 2\n#two\n3 4\n##\n5 6\n##\n#two\n7 8\n##\n",
     {"#two:3 4| | |", "#two:7 8| | |"}},
    {"comments and blank lines", "// layout\n\n#two // the record\n1 2 // a\n\n3 4\n5 6\n##\n", {"#two:1 2|3 4|5 6|"}},
    {"no end at the file's end", "#two\n1 2\n3 4", {"#two:1 2|3 4| |"}},
    {"empty file", "", {}},
    {"a stray end line", "##\n##\n#two\n1 1\n##\n", {"#two:1 1| | |"}},
    {"a key right after a key", "#two\n#two\n1 1\n##\n", {"#two:#two |1 1| |"}},
};

class LayoutReaderRows : public ::testing::TestWithParam<ReaderRow> {};

TEST_P(LayoutReaderRows, ReadsTheRecords) {
    const ReaderRow& row = GetParam();
    EXPECT_EQ(ReadAll(row.text), row.records) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutReaderRows, ::testing::ValuesIn(kReaderRows));

// A screen has fewer records than the reader's bound, and no layout is as
// long as the text reader's: the key lines after them are not looked at,
// and what was left out is told in one log line.
TEST(LayoutReader, RecordsAndLinesPastWhatAScreenHoldsAreLeftOut) {
    LogCapture logs;
    std::string records;
    for (int i = 0; i < CLayoutReader::kMaxRecords + 88; ++i) records += "#unknown\n1 2\n##\n";
    EXPECT_EQ(ReadAll(records + "#two\n1 2\n##\n"), std::vector<std::string>{});
    EXPECT_EQ(logs.Take(), std::vector<std::string>{"a text in memory: left out 89 records past the first 512"});

    std::string junk;
    for (int i = 0; i < 70000; ++i) junk += "junk" + std::to_string(i) + " 1 2\n";
    EXPECT_EQ(ReadAll(junk + "#two\n1 2\n##\n"), std::vector<std::string>{});
    EXPECT_EQ(logs.Take(), std::vector<std::string>{"a text in memory: left out the lines after line 65536"});
}

// The lines outside a record that open no record (junk, the values of a
// record the owner passed over) are never offered to the owner as keys: a
// screen matches only the keys it could know against its tables.
TEST(LayoutReader, OnlyLinesOpeningWithAHashAreOfferedAsKeys) {
    CLayoutReader reader;
    ASSERT_TRUE(reader.LoadFromMemory("x 1\n#unknown\n1 2\n##\nstray\n#two\n3 4\n##\ntail"));
    std::vector<std::string> offered;
    std::string key;
    while (reader.NextKey(&key)) offered.push_back(key);
    EXPECT_EQ(offered, (std::vector<std::string>{"#unknown", "##", "#two", "##"}));
}

TEST(LayoutReader, ValuesAreDecimalIntegersWithZeroForAnythingElse) {
    LayoutLine l;
    l.fields = {"12", "-3", "x", "", "99999999999"};
    EXPECT_EQ(l.Int(0), 12);
    EXPECT_EQ(l.Int(1), -3);
    EXPECT_EQ(l.Int(2), 0);
    EXPECT_EQ(l.Int(3), 0);
    EXPECT_EQ(l.Int(4), 2147483647);
    EXPECT_EQ(l.Int(5), 0);
    EXPECT_EQ(l.Int(-1), 0);
}

TEST(LayoutReader, AMissingFileFails) {
    CLayoutReader reader;
    EXPECT_FALSE(reader.Load("cfg\\NoSuchLayout.ini"));
    std::string key;
    EXPECT_FALSE(reader.NextKey(&key));
}

// ---- the button record ----

LayoutButtonRecord ReadButton(const std::string& text) {
    CLayoutReader reader;
    EXPECT_TRUE(reader.LoadFromMemory(text + "#after\n"));
    std::string key;
    EXPECT_TRUE(reader.NextKey(&key));
    LayoutButtonRecord record = LayoutButtonRecord::Read(reader);
    EXPECT_TRUE(reader.NextKey(&key));
    EXPECT_EQ(key, "#after") << "the record is read up to its end";
    return record;
}

TEST(LayoutButtonRecord, ThirteenLines) {
    const LayoutButtonRecord b = ReadButton(
        "#button_gotosave\nobj\\c_000_004.bmp\n664 26\n9 5\n0 0\n0 1\n0 2\n0 3\n0 4\nobj\\s_000_010.bmp\n"
        "576 26\n7 7\n8 8\n2\n##\n");
    EXPECT_EQ(b.image, "obj\\c_000_004.bmp");
    EXPECT_EQ(b.pos.x, 664);
    EXPECT_EQ(b.pos.y, 26);
    EXPECT_EQ(b.grid.cx, 9);
    EXPECT_EQ(b.grid.cy, 5);
    const int cells[10] = {0, 0, 0, 1, 0, 2, 0, 3, 0, 4};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(b.cells[i], cells[i]) << i;
    EXPECT_EQ(b.hoverImage, "obj\\s_000_010.bmp");
    EXPECT_EQ(b.hoverPos.x, 576);
    EXPECT_EQ(b.hoverPos.y, 26);
    EXPECT_EQ(b.hoverKind, 2);
}

TEST(LayoutButtonRecord, CutShortKeepsZeroAndEmptyNames) {
    const LayoutButtonRecord b = ReadButton("#button_return\nb.bmp\n5 6\n##\n");
    EXPECT_EQ(b.image, "b.bmp");
    EXPECT_EQ(b.pos.x, 5);
    EXPECT_EQ(b.grid.cx, 0);
    EXPECT_EQ(b.grid.cy, 0);
    for (int cell : b.cells) EXPECT_EQ(cell, 0);
    EXPECT_EQ(b.hoverImage, "");
    EXPECT_EQ(b.hoverKind, 0);
}

TEST(LayoutButtonRecord, TooLongSkipsToTheEnd) {
    std::string text = "#button_return\nb.bmp\n";
    for (int i = 0; i < 20; ++i) text += "1 1\n";
    const LayoutButtonRecord b = ReadButton(text + "##\n");
    EXPECT_EQ(b.hoverImage, "1");
    EXPECT_EQ(b.hoverKind, 1);
}

// ---- the standard buttons ----

TEST(StandardButton, KeysIndexesAndKinds) {
    struct Row {
        const char* key;
        int index, kind;
    };
    const Row rows[] = {
        {"#button_gotosave", 0, 3},          {"#button_gotoload", 1, 3},      {"#button_gotocgview", 2, 3},
        {"#button_gotoplayview", 3, 3},      {"#button_gotosoundview", 4, 3}, {"#button_gotoconfig", 5, 3},
        {"#button_gototitle", 6, 3},         {"#button_gotoexit", 7, 3},      {"#button_return", 8, 4},
        {"#button_category_page01", 10, 3},  {"#button_category_page10", 19, 3}, {"#button_sub_page01", 20, 0},
        {"#button_sub_page05", 24, 0},       {"#button_sub_page10", 29, 0},
        // not standard
        {"#button_init", -1, -1},            {"#button_sub_page00", -1, -1},  {"#button_sub_page11", -1, -1},
        {"#button_sub_page1", -1, -1},       {"#button_sub_page001", -1, -1}, {"#button_category_page1x", -1, -1},
        {"#BUTTON_RETURN", -1, -1},          {"", -1, -1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(StandardButton::IndexOfKey(r.key), r.index) << r.key;
        if (r.index >= 0) {
            EXPECT_EQ(StandardButton::KindOfIndex(r.index), r.kind) << r.key;
        }
    }
    for (int index : {9, 30, 99, -1}) EXPECT_EQ(StandardButton::KindOfIndex(index), -1) << index;
}

// ---- the digit drawer's entry lines ----

TEST(ConfigNumber, EntryLinesAndTheEndOfTheTable) {
    DuruZudo::CConfigNumber number(nullptr);
    CLayoutReader reader;
    ASSERT_TRUE(reader.LoadFromMemory("#n\nd.bmp 14 1 0 0\nd.bmp 14 1 1 0\n##\n#m\na 1 1 0 0\nb 1 1 0 0\nc 1 1 0 0\n##\n"));
    std::string key;
    ASSERT_TRUE(reader.NextKey(&key));
    EXPECT_FALSE(number.ReadEntries(reader, 0, 10)) << "the record ends after two entries";
    EXPECT_EQ(number.GetName(0), "d.bmp");
    EXPECT_EQ(number.GetName(1), "d.bmp");
    EXPECT_EQ(number.GetName(2), "");
    ASSERT_TRUE(reader.NextKey(&key));
    EXPECT_EQ(key, "#m");
    // Entries from 198 on: 198 and 199 exist, the third line lands past the
    // table and is ignored.
    EXPECT_TRUE(number.ReadEntries(reader, 198, 3));
    EXPECT_EQ(number.GetName(198), "a");
    EXPECT_EQ(number.GetName(199), "b");
    EXPECT_EQ(number.GetName(200), "");
    number.SetEntry(200, "x", 1, 1, 0, 0);
    number.SetEntry(-1, "x", 1, 1, 0, 0);
    EXPECT_EQ(number.GetName(-1), "");
    // Drawing an entry outside or without a picture draws nothing.
    number.DrawDigit(500, 0, 0, 255);
    number.DrawDigit(0, 0, 0, 255);
    EXPECT_FALSE(number.IsLoaded(0));
}

}  // namespace
}  // namespace gloam::testing
