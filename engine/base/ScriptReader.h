// Reader of the engine's text files: loads a whole file and hands it out line
// by line, raw or split into fields.  Shift-JIS aware: a lead byte and the
// byte after it are never taken for a separator, a comment or a line end.
//
// A game's text file is data from outside, so the reader takes no more of it
// than any screen can use: a line is cut after kMaxLineLength bytes and the
// lines after the kMaxLines-th are not read.  Its callers bound each kind of
// record they keep (Take).  What was left out of a text is told in one log
// line, once per text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/DataValue.h"

namespace TovoGameSDK4th::Base::File {

class CScriptReader {
public:
    // Longer than any line of a game's text file: file names, numbers and
    // the few words of a key line.
    static constexpr uint32_t kMaxLineLength = 4096;
    // More lines than the longest list of a game holds.
    static constexpr int kMaxLines = 65536;

    CScriptReader() = default;
    // Tells what was left out of the text, when no one asked before.
    virtual ~CScriptReader();
    CScriptReader(const CScriptReader&) = delete;
    CScriptReader& operator=(const CScriptReader&) = delete;

    // Through the file layer (loose file or archive).  On failure the text
    // loaded before stays.
    bool Load(const std::string& path);
    bool LoadFromMemory(const void* data, uint32_t size);
    // The next record split into at most `count` fields (blank runs collapse,
    // "//" comments go, empty lines are skipped).
    bool Read(int count, std::string* fields);
    bool ReadLine(std::string* line);
    // Rewinds and skips n records; true when exactly n were there.
    bool SeekLine(int n);
    bool IsEnd() const;
    int GetRecordCount() const { return m_RecordCount; }

    // The program's own files (the debug log) are read whole: no line is cut
    // and every line is read.
    void SetUnbounded() { m_Bounded = false; }
    // The name the report gives the text; a load from a path takes the path.
    void SetName(std::string name) { m_Name = std::move(name); }

    // Counts one record of `kind` (a few words: "\"#init\" records") against
    // the bound of its kind in this text: true for the first `limit`, false
    // for the rest, which are left out.
    bool Take(std::string_view kind, int limit);
    // A value of the text brought into [low, high]; one outside is told
    // (under `name`) in the text's log line.
    int32_t Hold(int32_t value, int32_t low, int32_t high, std::string_view name) {
        return m_Held.Hold(value, low, high, name);
    }
    // A place on the screen, within DataValue::kFarthestPlace either way.
    int32_t HoldPlace(int32_t value, std::string_view name) { return m_Held.HoldPlace(value, name); }
    // Counts one record left out for what it holds (`kind` says it).
    void LeaveOut(std::string_view kind);
    // One log line naming the text, all that was left out of it and the
    // values held (the held values go on in more lines when they do not fit
    // in one); nothing when there were none.  Said once per text: the
    // next load and the destructor say it when no one did.
    void ReportLeftOut();

private:
    struct Kind {
        std::string name;
        int limit = -1;  // -1: left out for what the records hold
        int taken = 0;
        int left = 0;
    };

    // Takes ownership of a buffer holding `size` bytes of text plus one.
    void Adopt(std::unique_ptr<uint8_t[]> buffer, uint32_t size);
    bool ReadRawLine(std::string* line);
    Kind& KindOf(std::string_view name, int limit);

    std::unique_ptr<uint8_t[]> m_Buffer;
    const uint8_t* m_Cursor = nullptr;
    uint32_t m_Size = 0;
    int m_RecordCount = 0;
    // The splitting rules of every reader: blanks and commas separate, blank
    // runs collapse, comma runs do not.
    static constexpr bool kSplitOnBlanks = true;
    static constexpr bool kSplitOnCommas = true;
    static constexpr bool kCollapseBlanks = true;
    static constexpr bool kCollapseCommas = false;

    // What was left out, since the last load.
    bool m_Bounded = true;
    std::string m_Name;
    int m_LinesRead = 0;              // since the last rewind
    const uint8_t* m_Furthest = nullptr;  // a line starting before it was seen before a rewind
    int m_CutLines = 0;
    bool m_LinesPastBound = false;
    std::vector<Kind> m_Kinds;
    DataValue::HeldValues m_Held;
};

}  // namespace TovoGameSDK4th::Base::File
