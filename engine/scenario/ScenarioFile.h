// The compiled scenario file: the magic "TOVOSDK_ADVSCRIPT2" with its NUL,
// a record count, then variable-length command records, all integers 32-bit
// little-endian, nothing aligned.  The loader and the scenario writer share
// this one description of the layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DuruZudo {

constexpr char kScenarioMagic[] = "TOVOSDK_ADVSCRIPT2";
constexpr uint32_t kScenarioMagicSize = 19;  // with its NUL
constexpr int kScriptParamCount = 32;
constexpr int kScriptBranchCount = 16;
constexpr int kScriptStringCount = 32;

// Serials with a meaning of their own.
constexpr uint32_t kNoSerial = 0;             // no record, in every link
constexpr uint32_t kStartSerial = 1;          // execution begins here
constexpr uint32_t kWholeScriptSerial = 0xFFFFFFFEu;  // the read checker's "played to its end"

// One command record in memory.
struct ScriptCommand {
    int32_t id = 0;
    int32_t param[kScriptParamCount] = {};
    std::string str[kScriptStringCount];
    uint32_t next = kNoSerial;
    uint32_t branch[kScriptBranchCount] = {};
    int32_t extraA = 0;  // kept with the record, not interpreted
    int32_t extraB = 0;
    std::string text;    // read and kept, used by no command
    uint32_t serial = kNoSerial;
};

// Fixed bytes of one record before its strings: serial, the two extra
// values, the id, the parameters, the next serial and the branches.
constexpr uint32_t kScriptRecordFixedSize = 4 * (4 + kScriptParamCount + 1 + kScriptBranchCount);
// The smallest record: the fixed part and 33 strings holding only their NUL.
constexpr uint32_t kScriptRecordMinSize = kScriptRecordFixedSize + (1 + kScriptStringCount) * 5;

// Reads a scenario file record by record, every read checked against the
// bytes that remain.
class CScenarioReader {
public:
    CScenarioReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    // The magic and the record count.  False, with a reason in *error, for
    // a wrong magic or a count the data cannot hold.
    bool ReadHeader(uint32_t* count, std::string* error);
    // The next record, with the serial the file gives it (0 included).
    // False, with a reason in *error, for a string of length 0 or one
    // running past the end, or data that ends inside the record.
    bool ReadRecord(ScriptCommand* command, std::string* error);

private:
    size_t _Remaining() const { return m_Size - m_Offset; }
    // The next n bytes, or null when fewer remain.
    const uint8_t* _Take(size_t n) {
        if (_Remaining() < n) return nullptr;
        const uint8_t* bytes = m_Data + m_Offset;
        m_Offset += n;
        return bytes;
    }
    bool _U32(uint32_t* value);
    bool _String(std::string* text);

    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
    uint32_t m_Read = 0;  // records read so far
};

// The file bytes of the records, in order; every string is stored with its
// terminating NUL (an empty string is the length 1 and one NUL).
std::string EncodeScenario(const std::vector<ScriptCommand>& records);

}  // namespace DuruZudo
