#include "engine/scenario/ScenarioFile.h"

#include <cstring>

#include "platform/os/LittleEndian.h"

namespace DuruZudo {

namespace {

// A bounded cursor over the file bytes; every read checks what remains.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    size_t Remaining() const { return m_Size - m_Offset; }

    bool U32(uint32_t* value) {
        if (Remaining() < 4) return false;
        *value = os::le::Read32(m_Data + m_Offset);
        m_Offset += 4;
        return true;
    }
    bool I32(int32_t* value) {
        uint32_t raw;
        if (!U32(&raw)) return false;
        *value = static_cast<int32_t>(raw);
        return true;
    }
    // A string: its length counts a NUL, which the reader forces onto the
    // last byte; the text runs to the first NUL.
    bool String(std::string* text) {
        uint32_t length;
        if (!U32(&length) || length == 0 || length > Remaining()) return false;
        const char* bytes = reinterpret_cast<const char*>(m_Data + m_Offset);
        text->assign(bytes, strnlen(bytes, length - 1));
        m_Offset += length;
        return true;
    }
    bool Bytes(void* out, size_t n) {
        if (Remaining() < n) return false;
        std::memcpy(out, m_Data + m_Offset, n);
        m_Offset += n;
        return true;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
};

bool ReadRecord(Reader& in, ScriptCommand* command) {
    bool ok = in.U32(&command->serial) && in.I32(&command->extraA) && in.I32(&command->extraB) &&
              in.I32(&command->id);
    for (int32_t& p : command->param) ok = ok && in.I32(&p);
    ok = ok && in.U32(&command->next);
    for (uint32_t& b : command->branch) ok = ok && in.U32(&b);
    ok = ok && in.String(&command->text);
    for (std::string& s : command->str) ok = ok && in.String(&s);
    return ok;
}

void AppendString(std::string& out, const std::string& text) {
    os::le::Append32(out, static_cast<uint32_t>(text.size() + 1));
    out += text;
    out.push_back('\0');
}

}  // namespace

bool ParseScenario(const uint8_t* data, size_t size, std::vector<ScriptCommand>* records,
                   std::string* error) {
    records->clear();
    Reader in(data, size);
    char magic[kScenarioMagicSize];
    if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kScenarioMagic, sizeof magic) != 0) {
        *error = "magic";
        return false;
    }
    uint32_t count;
    if (!in.U32(&count) || count > in.Remaining() / kScriptRecordMinSize) {
        *error = "count";
        return false;
    }
    records->resize(count);
    for (uint32_t n = 0; n < count; ++n) {
        if (!ReadRecord(in, &(*records)[n])) {
            *error = "record " + std::to_string(n);
            records->clear();
            return false;
        }
    }
    return true;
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
