/*
 * Reads a text, from a file or from a copy of memory, either as raw lines or as records split into
 * fields. Both loaders end in Adopt, which appends a line feed and resets the position;
 * ReadRawLine then steps through the bytes for ReadLine and Read, and SeekLine rewinds and skips
 * records through Read. Along the way the reader counts what it cuts, and a parser adds what it
 * drops through Take and LeaveOut. ReportLeftOut logs these counts when the text is replaced or
 * the reader is destroyed.
 */
#include "engine/base/ScriptReader.h"

#include <cstring>
#include <new>

#include "engine/base/DebugLog.h"
#include "engine/base/File.h"
#include "engine/base/Utility.h"

namespace TovoGameSDK4th::Base::File {
namespace {

using Auxiliary::IsSJISLeadByte;

bool IsLead(char c) { return IsSJISLeadByte(static_cast<uint8_t>(c)); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::unique_ptr<uint8_t[]> AllocBuffer(uint32_t size) {
    // size + 1 in 64 bits: never wraps, also for the largest 32-bit size.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[uint64_t{size} + 1]);
}

}  // namespace

CScriptReader::~CScriptReader() { ReportLeftOut(); }

void CScriptReader::Adopt(std::unique_ptr<uint8_t[]> buffer, uint32_t size) {
    // Must come first: the report names the old text and uses its counts, which are overwritten
    // below.
    ReportLeftOut();
    buffer[size] = '\n';  // every line, the last one too, ends in a line feed
    m_Buffer = std::move(buffer);
    m_Size = size;
    m_Cursor = m_Buffer.get();
    m_Furthest = m_Cursor;
    m_RecordCount = 0;
    m_LinesRead = 0;
    m_Kinds.clear();
    m_Name = "a text in memory";
}

bool CScriptReader::Load(const std::string& path) {
    CFile file;
    if (!file.Load(path)) return false;
    const uint32_t size = file.GetSize();
    if (size == CFileWin32::INVALID_FILE_SIZE) return false;
    std::unique_ptr<uint8_t[]> buffer = AllocBuffer(size);
    if (!buffer) return false;
    // The new text is read completely before Adopt runs, so a failed load leaves the previous text
    // and position in place. An empty file skips the read and is still a success.
    if (size > 0 && file.Read(buffer.get(), size, 1) != 1) return false;
    Adopt(std::move(buffer), size);
    // Set after Adopt, which puts its own placeholder name there.
    m_Name = path;
    return true;
}

bool CScriptReader::LoadFromMemory(const void* data, uint32_t size) {
    std::unique_ptr<uint8_t[]> buffer = AllocBuffer(size);
    if (!buffer) return false;
    if (size > 0) memcpy(buffer.get(), data, size);
    Adopt(std::move(buffer), size);
    return true;
}

// The added line feed counts as text, so the end is reached only once the cursor has passed it.
// After "a\n" the cursor stands on the added line feed, and ReadLine still gives one more, empty
// line.
bool CScriptReader::IsEnd() const { return !m_Buffer || m_Cursor > m_Buffer.get() + m_Size; }

bool CScriptReader::ReadRawLine(std::string* line) {
    const uint8_t* const text = m_Buffer.get();
    const uint8_t* const end = text + m_Size + 1;
    if (m_Bounded && m_LinesRead == kMaxLines) {
        // Standing on the added line feed means that nothing was lost, so a text of exactly
        // kMaxLines lines is not reported.
        m_LinesPastBound = m_LinesPastBound || m_Cursor < text + m_Size;
        m_Cursor = end;
        return false;
    }
    ++m_LinesRead;
    // After SeekLine has rewound, lines are read again; without this a long line would be counted
    // as cut each time.
    const bool seenBefore = m_Cursor < m_Furthest;
    bool cut = false;
    while (m_Cursor < end) {
        const char c = static_cast<char>(*m_Cursor);
        if (c == '\n') {
            ++m_Cursor;
            break;
        }
        const uint32_t length = IsLead(c) ? 2 : 1;
        if (length == 2 && m_Cursor + 1 >= text + m_Size) {  // its trail byte would be the one we added
            m_Cursor = end;
            return false;
        }
        // Carriage returns are dropped wherever they stand, so texts with either line ending read
        // the same.
        if (c != '\r') {
            // A line longer than any of a game's keeps its first bytes, never half a character.
            if (cut || (m_Bounded && line->size() + length > kMaxLineLength)) {
                // Stays set for the rest of the line. Otherwise a two-byte character that does not
                // fit could be skipped and a single byte after it still be appended, leaving a gap
                // in the kept text.
                cut = true;
            } else {
                line->append(reinterpret_cast<const char*>(m_Cursor), length);
            }
        }
        m_Cursor += length;
    }
    if (cut && !seenBefore) ++m_CutLines;
    if (m_Cursor > m_Furthest) m_Furthest = m_Cursor;
    return true;
}

bool CScriptReader::ReadLine(std::string* line) {
    line->clear();
    // Empty lines and comments do come back from here; only Read filters them.
    if (IsEnd()) return false;
    return ReadRawLine(line);
}

namespace {

// Collapses blank runs to their first character and cuts a "//" comment.
std::string ProcessLine(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (IsLead(c) && i + 1 < line.size()) {
            // Pairs are copied whole, so a trail byte is never tested as a blank or a slash.
            out.append(line, i, 2);
            i += 2;
        } else if (IsBlank(c)) {
            out.push_back(c);
            while (++i < line.size() && IsBlank(line[i])) {
            }
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            // The blank before the comment stays: "a  b // c" becomes "a b ". A line that holds
            // only a comment becomes empty, and Read skips it.
            break;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// Blanks, tabs and commas separate fields; a leading blank (not a tab) is
// skipped.  Fields beyond `count` are dropped.
void SplitFields(const std::string& line, int count, std::string* fields) {
    int field = 0;
    size_t i = (!line.empty() && line[0] == ' ') ? 1 : 0;
    while (i < line.size() && field < count) {
        const char c = line[i];
        if (IsLead(c) && i + 1 < line.size()) {
            fields[field].append(line, i, 2);
            i += 2;
            continue;
        }
        if (IsBlank(c) || c == ',') {
            // Each separator moves on by one field, so "1, 2" gives "1", an empty field and "2". A
            // leading tab leaves the first field empty.
            ++field;
        } else {
            fields[field].push_back(c);
        }
        ++i;
    }
}

}  // namespace

bool CScriptReader::Read(int count, std::string* fields) {
    // Needed because SplitFields appends, and fields that the line does not reach must come back
    // empty.
    for (int i = 0; i < count; ++i) fields[i].clear();
    if (IsEnd()) return false;
    std::string line;
    for (;;) {
        line.clear();
        if (!ReadRawLine(&line)) return false;
        // True here only when the line just read was closed by the added line feed. Such a line
        // skips ProcessLine: "a // b" at the end gives the fields "a", "//" and "b".
        if (IsEnd()) {
            // The last line, ended by the added line feed, goes out as it is.
            if (line.empty()) return false;
            break;
        }
        if (line.empty()) continue;
        line = ProcessLine(line);
        if (!line.empty()) break;
    }
    SplitFields(line, count, fields);
    ++m_RecordCount;
    return true;
}

bool CScriptReader::SeekLine(int n) {
    if (m_Buffer) m_Cursor = m_Buffer.get();
    m_RecordCount = 0;
    // Restarted with the cursor, so that the line limit counts from the top of the text again.
    m_LinesRead = 0;
    for (int i = 0; i < n && !IsEnd(); ++i) {
        // A count of 0 makes SplitFields stop before it touches the null array. The step is one
        // record, so empty lines and comment lines do not count towards n.
        if (!Read(0, nullptr)) break;
    }
    return m_RecordCount == n;
}

CScriptReader::Kind& CScriptReader::KindOf(std::string_view name, int limit) {
    for (Kind& kind : m_Kinds) {
        if (kind.name == name) return kind;
    }
    // The limit is stored at the first mention of a kind and kept from then on.
    m_Kinds.push_back(Kind{std::string(name), limit});
    return m_Kinds.back();
}

bool CScriptReader::Take(std::string_view kind, int limit) {
    Kind& k = KindOf(kind, limit);
    // This tests the limit passed in, while the report prints the stored one, so callers should
    // give the same limit for a kind every time.
    if (k.taken < limit) {
        ++k.taken;
        return true;
    }
    ++k.left;
    return false;
}

// The limit of -1 marks a kind without a maximum, which the report words as a plain count.
void CScriptReader::LeaveOut(std::string_view kind) { ++KindOf(kind, -1).left; }

void CScriptReader::ReportLeftOut() {
    std::string what;
    const auto add = [&what](const std::string& part) { what += (what.empty() ? "" : ", ") + part; };
    if (m_CutLines > 0) add(Auxiliary::FormatString("%d lines cut to %u bytes", m_CutLines, kMaxLineLength));
    if (m_LinesPastBound) add(Auxiliary::FormatString("the lines after line %d", kMaxLines));
    for (const Kind& kind : m_Kinds) {
        if (kind.left == 0) continue;
        add(kind.limit < 0 ? Auxiliary::FormatString("%d %s", kind.left, kind.name.c_str())
                           : Auxiliary::FormatString("%d %s past the first %d", kind.left, kind.name.c_str(),
                                                     kind.limit));
    }
    m_CutLines = 0;
    m_LinesPastBound = false;
    // Only `left` is cleared, so a later report does not repeat it; `taken` stays, and the limits
    // keep holding for the same text.
    for (Kind& kind : m_Kinds) kind.left = 0;
    const std::vector<std::string> held = m_Held.Take();
    if (!what.empty()) what = "left out " + what;
    if (held.empty()) {
        if (!what.empty()) DebugLog("%s: %s", m_Name.c_str(), what.c_str());
        return;
    }
    const std::string name = m_Name + ": ";
    DebugLogList(name + what + (what.empty() ? "held " : "; held "), name + "held ", held);
}

}  // namespace TovoGameSDK4th::Base::File
