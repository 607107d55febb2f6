#include "engine/scenario/ScriptCommandControl.h"

#include <algorithm>
#include <unordered_set>

#include "engine/base/DebugLog.h"
#include "engine/base/File.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::DebugLog;
using TovoGameSDK4th::Base::File::CFile;

namespace {

// Serials above this are the read checker's and the wrap's, never fresh.
constexpr uint32_t kLargestFreshSerial = kWholeScriptSerial - 1;
constexpr uint32_t kFirstFreshSerial = 3;

}  // namespace

bool CScriptCommandControl::Load(const std::string& path) {
    Unload();
    CFile file;
    if (file.Load(path) != 1) {
        DebugLog(SJIS("CScriptCommandControl::Load() ファイルが開けない[%s]"), path.c_str());
        return false;
    }
    const uint32_t size = file.GetSize();
    std::vector<uint8_t> bytes(size);
    if (size != 0 && file.Read(bytes.data(), size, 1) != 1) {
        DebugLog(SJIS("CScriptCommandControl::Load() 読み込みに失敗[%s]"), path.c_str());
        return false;
    }
    return LoadFromMemory(path, bytes.data(), bytes.size());
}

bool CScriptCommandControl::LoadFromMemory(const std::string& name, const uint8_t* data,
                                           size_t size) {
    Unload();
    std::vector<ScriptCommand> records;
    std::string error;
    if (!ParseScenario(data, size, &records, &error)) {
        DebugLog(SJIS("CScriptCommandControl::Load() シナリオファイルが壊れている[%s][%s]"),
                 name.c_str(), error.c_str());
        return false;
    }
    _Adopt(records);
    JumpToSerial(kStartSerial);
    m_Name = name;
    return true;
}

void CScriptCommandControl::_Adopt(std::vector<ScriptCommand>& records) {
    std::unordered_set<uint32_t> stored;
    for (ScriptCommand& record : records) {
        stored.insert(record.serial);
        AddCommand(record);
    }
    // A link to a serial that no record of the file carries leads nowhere.
    const auto check = [&stored](uint32_t& link) {
        if (!stored.contains(link)) link = kNoSerial;
    };
    for (auto& command : m_Commands) {
        check(command->next);
        for (uint32_t& branch : command->branch) check(branch);
    }
}

void CScriptCommandControl::Unload() {
    m_Commands.clear();
    m_Position = 0;
    m_Name.clear();
    m_RunawayLogged = false;
}

bool CScriptCommandControl::Execute() {
    if (m_Factory == nullptr || m_Commands.empty() || _Current() == nullptr) return false;
    // A chain that loops through commands that all go on would never give
    // the frame back; past this many steps the rest waits for the next call.
    const size_t stepLimit = 4 * m_Commands.size() + 16;
    for (size_t step = 0; step < stepLimit; ++step) {
        ScriptCommand* command = _Current();
        if (command == nullptr) return true;
        const uint32_t serial = GetSerial(command);
        int result = kTranslateContinue;
        if (serial != kStartSerial) {
            IScriptTranslator* translator = m_Factory->Create(command->id);
            if (translator == nullptr) {
                DebugLog("%s", SJIS("CScriptCommandControl::Execute() IScriptTranslatorFactory::Create()に失敗"));
            } else {
                result = translator->Translate(command);
                m_Factory->Release(translator);
            }
        }
        if (result == kTranslateJumped) continue;
        if (result != kTranslateDone && result != kTranslateContinue) return true;
        JumpToSerial(GetNextLink(serial));
        if (result == kTranslateDone || _Current() == nullptr) return true;
    }
    if (!m_RunawayLogged) {
        m_RunawayLogged = true;
        DebugLog(SJIS("CScriptCommandControl::Execute() コマンドの連鎖が終わらない[%s][%u]"),
                 m_Name.c_str(), GetCurrentSerial());
    }
    return true;
}

size_t CScriptCommandControl::_IndexOf(uint32_t serial) const {
    if (serial == kNoSerial) return m_Commands.size();
    const auto found = std::find_if(m_Commands.begin(), m_Commands.end(),
                                    [serial](const auto& c) { return c->serial == serial; });
    return static_cast<size_t>(found - m_Commands.begin());
}

ScriptCommand* CScriptCommandControl::JumpToSerial(uint32_t serial) {
    m_Position = _IndexOf(serial);
    return _Current();
}

ScriptCommand* CScriptCommandControl::FindBySerial(uint32_t serial) {
    const size_t index = _IndexOf(serial);
    return index < m_Commands.size() ? m_Commands[index].get() : nullptr;
}

uint32_t CScriptCommandControl::GetNextLink(uint32_t serial) {
    const ScriptCommand* command = FindBySerial(serial);
    return command ? command->next : kNoSerial;
}

uint32_t CScriptCommandControl::GetSerial(ScriptCommand* command) {
    if (command == nullptr) return kNoSerial;
    if (command->serial == kNoSerial) command->serial = NextFreeSerial();
    return command->serial;
}

uint32_t CScriptCommandControl::GetCurrentSerial() {
    ScriptCommand* command = _Current();
    return command ? command->serial : kNoSerial;
}

ScriptCommand* CScriptCommandControl::GetCommandByIndex(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_Commands.size()) return nullptr;
    return m_Commands[static_cast<size_t>(index)].get();
}

uint32_t CScriptCommandControl::AddCommand(const ScriptCommand& command) {
    // Appending must not move the position off the end marker it stands on.
    const bool atEnd = _Current() == nullptr;
    auto copy = std::make_unique<ScriptCommand>(command);
    if (copy->serial == kNoSerial) copy->serial = NextFreeSerial();
    const uint32_t serial = copy->serial;
    m_Commands.push_back(std::move(copy));
    if (atEnd) m_Position = m_Commands.size();
    return serial;
}

uint32_t CScriptCommandControl::NextFreeSerial() {
    uint32_t largest = kFirstFreshSerial - 1;
    for (const auto& command : m_Commands) largest = std::max(largest, command->serial);
    if (largest < kLargestFreshSerial) return largest + 1;
    // The count would run into the reserved serials or wrap: take the
    // smallest free one instead.
    std::unordered_set<uint32_t> used;
    for (const auto& command : m_Commands) used.insert(command->serial);
    uint32_t serial = kFirstFreshSerial;
    while (used.contains(serial)) ++serial;
    return serial;
}

}  // namespace DuruZudo
