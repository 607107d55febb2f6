#include "engine/scenario/ScenarioFile.h"

#include <cstring>
#include <utility>

#include "platform/os/LittleEndian.h"

namespace DuruZudo {

namespace {

int32_t ReadI32(const uint8_t* bytes) { return static_cast<int32_t>(os::le::Read32(bytes)); }

// The fixed part of a record: serial, the two extra values, the id, the
// parameters, the next serial and the branches, one 32-bit value each.
void DecodeFixed(const uint8_t* fixed, ScriptCommand* command) {
    command->serial = os::le::Read32(fixed);
    command->extraA = ReadI32(fixed + 4);
    command->extraB = ReadI32(fixed + 8);
    command->id = ReadI32(fixed + 12);
    const uint8_t* at = fixed + 16;
    for (int32_t& p : command->param) p = ReadI32(std::exchange(at, at + 4));
    command->next = os::le::Read32(std::exchange(at, at + 4));
    for (uint32_t& b : command->branch) b = os::le::Read32(std::exchange(at, at + 4));
}

void AppendString(std::string& out, const std::string& text) {
    os::le::Append32(out, static_cast<uint32_t>(text.size() + 1));
    out += text;
    out.push_back('\0');
}

}  // namespace

inline bool CScenarioReader::_U32(uint32_t* value) {
    const uint8_t* bytes = _Take(4);
    if (bytes == nullptr) return false;
    *value = os::le::Read32(bytes);
    return true;
}

// A string: its length counts a NUL, which the reader forces onto the last
// byte; the text runs to the first NUL.
inline bool CScenarioReader::_String(std::string* text) {
    uint32_t length;
    if (!_U32(&length) || length == 0) return false;
    const char* bytes = reinterpret_cast<const char*>(_Take(length));
    if (bytes == nullptr) return false;
    // Most strings of a file are empty: their one byte is the NUL.
    if (length == 1) {
        text->clear();
    } else {
        text->assign(bytes, strnlen(bytes, length - 1));
    }
    return true;
}

bool CScenarioReader::ReadHeader(uint32_t* count, std::string* error) {
    const uint8_t* magic = _Take(kScenarioMagicSize);
    if (magic == nullptr || std::memcmp(magic, kScenarioMagic, kScenarioMagicSize) != 0) {
        *error = "magic";
        return false;
    }
    if (!_U32(count) || *count > _Remaining() / kScriptRecordMinSize) {
        *error = "count";
        return false;
    }
    return true;
}

bool CScenarioReader::ReadRecord(ScriptCommand* command, std::string* error) {
    const uint32_t number = m_Read++;
    const uint8_t* fixed = _Take(kScriptRecordFixedSize);
    bool ok = fixed != nullptr;
    if (ok) DecodeFixed(fixed, command);
    ok = ok && _String(&command->text);
    for (std::string& s : command->str) ok = ok && _String(&s);
    if (!ok) *error = "record " + std::to_string(number);
    return ok;
}

std::string EncodeScenario(const std::vector<ScriptCommand>& records) {
    std::string out(kScenarioMagic, kScenarioMagicSize);
    os::le::Append32(out, static_cast<uint32_t>(records.size()));
    for (const ScriptCommand& command : records) {
        os::le::Append32(out, command.serial);
        os::le::Append32(out, static_cast<uint32_t>(command.extraA));
        os::le::Append32(out, static_cast<uint32_t>(command.extraB));
        os::le::Append32(out, static_cast<uint32_t>(command.id));
        for (int32_t p : command.param) os::le::Append32(out, static_cast<uint32_t>(p));
        os::le::Append32(out, command.next);
        for (uint32_t b : command.branch) os::le::Append32(out, b);
        AppendString(out, command.text);
        for (const std::string& s : command.str) AppendString(out, s);
    }
    return out;
}

}  // namespace DuruZudo
