// The scenario interpreter: loads a compiled scenario file into its command
// records and runs them along their chain of serials, one translator per
// command id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scenario/ScenarioFile.h"
#include "engine/scenario/SerialIndex.h"

namespace DuruZudo {

// Results of IScriptTranslator::Translate.
enum : int {
    kTranslateDone = 1,      // advance, stop for this frame
    kTranslateContinue = 2,  // advance, go on in the same frame
    kTranslateJumped = 4,    // the translator set the position itself
    // anything else: not done, the same command runs again next time
};

class IScriptTranslator {
public:
    virtual int Translate(ScriptCommand* command) = 0;
    virtual ~IScriptTranslator() = default;
};

class IScriptTranslatorFactory {
public:
    // The translator of a command id; null when there is none.
    virtual IScriptTranslator* Create(int commandId) = 0;
    virtual void Release(IScriptTranslator* translator) = 0;
    virtual ~IScriptTranslatorFactory() = default;
};

class CScriptCommandControl {
public:
    explicit CScriptCommandControl(IScriptTranslatorFactory* factory) : m_Factory(factory) {}
    virtual ~CScriptCommandControl() = default;
    CScriptCommandControl(const CScriptCommandControl&) = delete;
    CScriptCommandControl& operator=(const CScriptCommandControl&) = delete;

    // Replaces the loaded scenario by the file; the old one is gone even when
    // this fails.
    bool Load(const std::string& path);
    // As Load, from the bytes of a file already in memory.
    bool LoadFromMemory(const std::string& name, const uint8_t* data, size_t size);
    void Unload();
    // Runs commands from the position; false when nothing is left to run.
    bool Execute();

    ScriptCommand* JumpToSerial(uint32_t serial);
    ScriptCommand* FindBySerial(uint32_t serial);
    uint32_t GetNextLink(uint32_t serial);
    uint32_t GetSerial(ScriptCommand* command) {
        if (command == nullptr) return kNoSerial;
        if (command->serial == kNoSerial) _GiveFreshSerial(command);
        return command->serial;
    }
    uint32_t GetCurrentSerial();
    ScriptCommand* GetCommandByIndex(int index);
    int GetCommandCount() const { return static_cast<int>(m_Commands.size()); }
    std::string GetScriptName() const { return m_Name; }
    uint32_t AddCommand(const ScriptCommand& command);
    uint32_t NextFreeSerial();
    // The work of finding records by serial since construction: one step
    // per look-up in the index, per record compared or indexed while the
    // index is built anew or bypassed, and per serial tried for a fresh one.
    uint64_t GetSearchSteps() const { return m_SearchSteps; }

private:
    static constexpr uint32_t kFirstFreshSerial = 3;
    static constexpr size_t kUnknown = SIZE_MAX;  // no position

    // Appends the records of a file with their serial numbering, and checks
    // their links; false, with the reason, for a damaged file.
    bool _ReadRecords(const uint8_t* data, size_t size, std::string* error);
    uint32_t _Append(std::unique_ptr<ScriptCommand> record);
    void _GiveFreshSerial(ScriptCommand* command);
    // Moves to the record that the next link of the first record of the
    // serial names; `here` is where that record stands, or kUnknown.
    void _MovePast(size_t here, uint32_t serial);
    ScriptCommand* _Current() { return m_Position < m_Commands.size() ? m_Commands[m_Position].get() : nullptr; }
    // Marks the record at `index` as run in this call of Execute; false when
    // it has run in it already.
    bool _FirstRunInCall(size_t index);
    size_t _IndexOf(uint32_t serial);
    [[gnu::cold]] size_t _SearchRecords(uint32_t serial, size_t indexed);
    void _Reindex();

    IScriptTranslatorFactory* m_Factory;
    std::vector<std::unique_ptr<ScriptCommand>> m_Commands;  // file order
    // Where in m_Commands the first record of each serial stands, and the
    // largest serial (at least 2), kept by every operation that adds records
    // or gives them serials.  A look-up that finds no record, or one that no
    // longer carries the serial (written from outside), asks the records
    // themselves and has the index built anew.
    CSerialIndex m_BySerial;
    uint32_t m_LargestSerial = kFirstFreshSerial - 1;
    uint32_t m_FreeFrom = kFirstFreshSerial;  // no serial from the first fresh one up to this is free
    bool m_IndexStale = false;
    size_t m_Position = 0;  // m_Commands.size() is the end
    uint32_t m_PositionSerial = kNoSerial;  // the serial the position was moved to
    uint64_t m_Unloads = 0;  // records stay where they are until this counts on
    std::string m_Name;
    bool m_RunawayLogged = false;
    // The call of Execute in which each record (by position) last ran, and
    // the number of the call now running; loading records begins a new one.
    std::vector<uint64_t> m_RanInCall;
    uint64_t m_Call = 0;
    uint64_t m_SearchSteps = 0;
};

}  // namespace DuruZudo
