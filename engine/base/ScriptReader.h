// Reader of the engine's text files: loads a whole file and hands it out line
// by line, raw or split into fields.  Shift-JIS aware: a lead byte and the
// byte after it are never taken for a separator, a comment or a line end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace TovoGameSDK4th::Base::File {

class CScriptReader {
public:
    CScriptReader() = default;
    virtual ~CScriptReader() = default;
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

private:
    // Takes ownership of a buffer holding `size` bytes of text plus one.
    void Adopt(std::unique_ptr<uint8_t[]> buffer, uint32_t size);
    bool ReadRawLine(std::string* line);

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
};

}  // namespace TovoGameSDK4th::Base::File
