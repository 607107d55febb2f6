#include "engine/scenario/ScriptCommandControl.h"

#include <algorithm>

#include "engine/base/DebugLog.h"
#include "engine/base/File.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::DebugLog;
using TovoGameSDK4th::Base::File::CFile;

namespace {

// Serials above this are the read checker's and the wrap's, never fresh.
constexpr uint32_t kLargestFreshSerial = kWholeScriptSerial - 1;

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
    std::string error;
    if (!_ReadRecords(data, size, &error)) {
        Unload();
        DebugLog(SJIS("CScriptCommandControl::Load() シナリオファイルが壊れている[%s][%s]"),
                 name.c_str(), error.c_str());
        return false;
    }
    JumpToSerial(kStartSerial);
    m_Name = name;
    return true;
}

bool CScriptCommandControl::_ReadRecords(const uint8_t* data, size_t size, std::string* error) {
    CScenarioReader reader(data, size);
    uint32_t count;
    if (!reader.ReadHeader(&count, error)) return false;
    m_Commands.reserve(count);
    m_BySerial.Reserve(count);
    // The serials as the file stores them (0 included), and every link that
    // names a serial, noted while its record is at hand.
    CSerialIndex stored;
    stored.Reserve(count);
    struct Link {
        uint32_t* field;
        uint32_t serial;
    };
    std::vector<Link> links;
    links.reserve(count);
    const auto note = [&links](uint32_t& link) {
        if (link != kNoSerial) links.push_back({&link, link});
    };
    for (uint32_t n = 0; n < count; ++n) {
        auto record = std::make_unique_for_overwrite<ScriptCommand>();
        if (!reader.ReadRecord(record.get(), error)) return false;
        stored.Insert(record->serial, n);
        note(record->next);
        for (uint32_t& branch : record->branch) note(branch);
        _Append(std::move(record));
    }
    // A link to a serial that no record of the file carries leads nowhere.
    for (const Link& link : links) {
        if (!stored.Contains(link.serial)) *link.field = kNoSerial;
    }
    return true;
}

void CScriptCommandControl::Unload() {
    m_Commands.clear();
    ++m_Unloads;
    m_Position = 0;
    m_PositionSerial = kNoSerial;
    m_Name.clear();
    m_RunawayLogged = false;
    _Reindex();
}

inline void CScriptCommandControl::_MovePast(size_t here, uint32_t serial) {
    const ScriptCommand* record = here < m_Commands.size() ? m_Commands[here].get() : nullptr;
    if (record == nullptr || record->serial != serial) {
        JumpToSerial(GetNextLink(serial));
    } else if (record->next != serial) {
        JumpToSerial(record->next);
    } else {
        // A record that leads to itself: back to it without a look-up.
        m_Position = here;
        m_PositionSerial = serial;
    }
}

bool CScriptCommandControl::Execute() {
    if (m_Factory == nullptr || m_Commands.empty() || _Current() == nullptr) return false;
    // A chain that loops through commands that all go on would never give
    // the frame back.  It gives it back where it comes round to a record it
    // has run in this call, so such a loop goes round once a frame, and past
    // this many steps in any case; the rest waits for the next call.
    const size_t stepLimit = 4 * m_Commands.size() + 16;
    ++m_Call;
    for (size_t step = 0; step < stepLimit; ++step) {
        ScriptCommand* command = _Current();
        if (command == nullptr) return true;
        if (!_FirstRunInCall(m_Position)) break;
        const uint32_t serial = GetSerial(command);
        // The position stands on the first record of the serial it was moved
        // to; while no Unload intervenes, that record stays where it is.
        const size_t here = serial == m_PositionSerial ? m_Position : kUnknown;
        const uint64_t unloads = m_Unloads;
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
        if (unloads != m_Unloads) ++m_Call;  // other records stand at those positions now
        if (result == kTranslateJumped) continue;
        if (result != kTranslateDone && result != kTranslateContinue) return true;
        _MovePast(unloads == m_Unloads ? here : kUnknown, serial);
        if (result == kTranslateDone || _Current() == nullptr) return true;
    }
    if (!m_RunawayLogged) {
        m_RunawayLogged = true;
        DebugLog(SJIS("CScriptCommandControl::Execute() コマンドの連鎖が終わらない[%s][%u]"),
                 m_Name.c_str(), GetCurrentSerial());
    }
    return true;
}

bool CScriptCommandControl::_FirstRunInCall(size_t index) {
    if (m_RanInCall.size() < m_Commands.size()) m_RanInCall.resize(m_Commands.size(), 0);
    if (m_RanInCall[index] == m_Call) return false;
    m_RanInCall[index] = m_Call;
    return true;
}

size_t CScriptCommandControl::_IndexOf(uint32_t serial) {
    if (serial == kNoSerial) return m_Commands.size();
    if (m_IndexStale) _Reindex();
    ++m_SearchSteps;
    const size_t indexed = m_BySerial.Find(serial);
    if (indexed != CSerialIndex::kNone && m_Commands[indexed]->serial == serial) return indexed;
    return _SearchRecords(serial, indexed);
}

size_t CScriptCommandControl::_SearchRecords(uint32_t serial, size_t indexed) {
    // The index holds no such record, or one that no longer carries the
    // serial: a record's serial was written from outside.  The records
    // themselves decide; the index is built anew when they disagree with it.
    const auto first = std::find_if(m_Commands.begin(), m_Commands.end(),
                                    [serial](const auto& c) { return c->serial == serial; });
    m_SearchSteps += static_cast<size_t>(first - m_Commands.begin()) + 1;
    if (first != m_Commands.end() || indexed != CSerialIndex::kNone) m_IndexStale = true;
    return static_cast<size_t>(first - m_Commands.begin());
}

void CScriptCommandControl::_Reindex() {
    m_BySerial.Clear();
    m_LargestSerial = kFirstFreshSerial - 1;
    m_FreeFrom = kFirstFreshSerial;
    m_IndexStale = false;
    m_SearchSteps += m_Commands.size();
    for (size_t index = 0; index < m_Commands.size(); ++index) {
        const uint32_t serial = m_Commands[index]->serial;
        m_BySerial.Insert(serial, index);
        m_LargestSerial = std::max(m_LargestSerial, serial);
    }
}

ScriptCommand* CScriptCommandControl::JumpToSerial(uint32_t serial) {
    m_Position = _IndexOf(serial);
    m_PositionSerial = serial;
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

void CScriptCommandControl::_GiveFreshSerial(ScriptCommand* command) {
    // Only a write from outside leaves a record without a serial; the index
    // learns of the new one at its next look-up.
    command->serial = NextFreeSerial();
    m_IndexStale = true;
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
    return _Append(std::make_unique<ScriptCommand>(command));
}

uint32_t CScriptCommandControl::_Append(std::unique_ptr<ScriptCommand> record) {
    // Appending must not move the position off the end marker it stands on.
    const bool atEnd = _Current() == nullptr;
    if (record->serial == kNoSerial) record->serial = NextFreeSerial();
    const uint32_t serial = record->serial;
    // An earlier record of the same serial stays the one found.
    m_BySerial.Insert(serial, m_Commands.size());
    m_LargestSerial = std::max(m_LargestSerial, serial);
    m_Commands.push_back(std::move(record));
    if (atEnd) m_Position = m_Commands.size();
    return serial;
}

uint32_t CScriptCommandControl::NextFreeSerial() {
    if (m_IndexStale) _Reindex();
    if (m_LargestSerial < kLargestFreshSerial) return m_LargestSerial + 1;
    // The count would run into the reserved serials or wrap: take the
    // smallest free one instead.  Serials only ever join the index until it
    // is built anew, so the search goes on where the last one stopped.
    while (m_BySerial.Contains(m_FreeFrom)) {
        ++m_SearchSteps;
        ++m_FreeFrom;
    }
    return m_FreeFrom;
}

}  // namespace DuruZudo
