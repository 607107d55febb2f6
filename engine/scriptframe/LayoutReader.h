// The record syntax of the script frame's menu layouts ("cfg\*.ini"): a
// record starts with a key line ("#name"), its value lines follow, and a
// "##" line ends it.  A record has a fixed list of value lines: a record cut
// short by "##" keeps the defaults (0, or an empty name) for the values not
// given; value lines beyond the list are skipped up to the "##".  A key the
// reader's owner does not know is skipped, and the next line is tested as a
// key again, so an unknown record's lines are passed over one by one.
// A screen has fewer than kMaxRecords records: the records after that many
// key lines ("#..." but "##") are passed over whole, and told once.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/ScriptReader.h"
#include "platform/os/WinTypes.h"

namespace DuruZudo {

// One value line: up to five fields, missing ones empty.
struct LayoutLine {
    static constexpr int kMaxFields = 5;
    std::array<std::string, kMaxFields> fields;

    const std::string& Name() const { return fields[0]; }
    // Field i as a decimal integer; 0 when empty or not a number.
    int Int(int i) const;
    POINT Point() const { return POINT{Int(0), Int(1)}; }
    SIZE Size() const { return SIZE{Int(0), Int(1)}; }
};

class CLayoutReader {
public:
    static constexpr int kMaxRecords = 512;

    bool Load(const std::string& file);
    bool LoadFromMemory(const std::string& text);

    // The first field of the next line that opens with '#', taken as a key
    // (the lines between that do not are passed over); false at the end of
    // the file.  A key the owner does not know it simply passes over (the
    // next call reads on from the line after it); a known record is read
    // with ReadRecord, or with ReadLine and then EndRecord.
    bool NextKey(std::string* key);
    // The next value line of the open record, `count` fields of it (further
    // fields dropped); false once the record's "##" or the file's end came.
    bool ReadLine(int count, LayoutLine* line);
    // Up to `lines` value lines of `count` fields; lines not given stay
    // empty.  The record is closed afterwards (the rest up to "##" skipped).
    std::vector<LayoutLine> ReadRecord(int lines, int count = 2);
    // Skips what is left of the open record, its "##" included.
    void EndRecord();
    bool IsRecordOpen() const { return m_Open; }
    // One more record of `kind` within its bound in this file (see
    // CScriptReader::Take); the owner passes over those past it.
    bool Take(std::string_view kind, int limit) { return m_Reader.Take(kind, limit); }
    void LeaveOut(std::string_view kind) { m_Reader.LeaveOut(kind); }

private:
    TovoGameSDK4th::Base::File::CScriptReader m_Reader;
    bool m_Open = false;
};

// The button record every layout file with buttons shares (13 value lines).
struct LayoutButtonRecord {
    static constexpr int kLines = 13;
    std::string image;
    POINT pos{0, 0};
    SIZE grid{0, 0};
    // Column and row of the normal, over, down, down-and-over and locked cells.
    int cells[10] = {};
    std::string hoverImage;
    POINT hoverPos{0, 0};
    int hoverKind = 0;

    static LayoutButtonRecord Read(CLayoutReader& reader);
};

// The standard buttons of the menu screens: their keys, their index in an
// executor's table of 100 buttons and the button task kind of each index.
struct StandardButton {
    enum Index {
        kGotoSave = 0,
        kGotoLoad = 1,
        kGotoCgView = 2,
        kGotoPlayView = 3,
        kGotoSoundView = 4,
        kGotoConfig = 5,
        kGotoTitle = 6,
        kGotoExit = 7,
        kReturn = 8,
        kFirstCategory = 10,
        kFirstPage = 20,
        kCategoryCount = 10,
        kPageCount = 10,
        kEnd = 30,
    };
    // The index of a standard key, or -1.
    static int IndexOfKey(const std::string& key);
    // The button task kind of a standard index, -1 for an index without one.
    static int KindOfIndex(int index);
};

}  // namespace DuruZudo
