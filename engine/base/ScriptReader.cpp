#include "engine/base/ScriptReader.h"

#include <cstring>
#include <new>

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

void CScriptReader::Adopt(std::unique_ptr<uint8_t[]> buffer, uint32_t size) {
    buffer[size] = '\n';  // every line, the last one too, ends in a line feed
    m_Buffer = std::move(buffer);
    m_Size = size;
    m_Cursor = m_Buffer.get();
    m_RecordCount = 0;
}

bool CScriptReader::Load(const std::string& path) {
    CFile file;
    if (!file.Load(path)) return false;
    const uint32_t size = file.GetSize();
    if (size == CFileWin32::INVALID_FILE_SIZE) return false;
    std::unique_ptr<uint8_t[]> buffer = AllocBuffer(size);
    if (!buffer) return false;
    if (size > 0 && file.Read(buffer.get(), size, 1) != 1) return false;
    Adopt(std::move(buffer), size);
    return true;
}

bool CScriptReader::LoadFromMemory(const void* data, uint32_t size) {
    std::unique_ptr<uint8_t[]> buffer = AllocBuffer(size);
    if (!buffer) return false;
    if (size > 0) memcpy(buffer.get(), data, size);
    Adopt(std::move(buffer), size);
    return true;
}

bool CScriptReader::IsEnd() const { return !m_Buffer || m_Cursor > m_Buffer.get() + m_Size; }

bool CScriptReader::ReadRawLine(std::string* line) {
    const uint8_t* const text = m_Buffer.get();
    const uint8_t* const end = text + m_Size + 1;
    while (m_Cursor < end) {
        const char c = static_cast<char>(*m_Cursor);
        if (c == '\n') {
            ++m_Cursor;
            return true;
        }
        if (IsLead(c)) {
            if (m_Cursor + 1 >= text + m_Size) {  // its trail byte would be the one we added
                m_Cursor = end;
                return false;
            }
            line->append(reinterpret_cast<const char*>(m_Cursor), 2);
            m_Cursor += 2;
            continue;
        }
        if (c != '\r') line->push_back(c);
        ++m_Cursor;
    }
    return true;
}

bool CScriptReader::ReadLine(std::string* line) {
    line->clear();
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
            out.append(line, i, 2);
            i += 2;
        } else if (IsBlank(c)) {
            out.push_back(c);
            while (++i < line.size() && IsBlank(line[i])) {
            }
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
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
            ++field;
        } else {
            fields[field].push_back(c);
        }
        ++i;
    }
}

}  // namespace

bool CScriptReader::Read(int count, std::string* fields) {
    for (int i = 0; i < count; ++i) fields[i].clear();
    if (IsEnd()) return false;
    std::string line;
    for (;;) {
        line.clear();
        if (!ReadRawLine(&line)) return false;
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
    for (int i = 0; i < n && !IsEnd(); ++i) {
        if (!Read(0, nullptr)) break;
    }
    return m_RecordCount == n;
}

}  // namespace TovoGameSDK4th::Base::File
