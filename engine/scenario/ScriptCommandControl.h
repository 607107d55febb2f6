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
    uint32_t GetSerial(ScriptCommand* command);
    uint32_t GetCurrentSerial();
    ScriptCommand* GetCommandByIndex(int index);
    int GetCommandCount() const { return static_cast<int>(m_Commands.size()); }
    std::string GetScriptName() const { return m_Name; }
    uint32_t AddCommand(const ScriptCommand& command);
    uint32_t NextFreeSerial();

private:
    // Serial numbering and the link check over the records of a file.
    void _Adopt(std::vector<ScriptCommand>& records);
    ScriptCommand* _Current() { return m_Position < m_Commands.size() ? m_Commands[m_Position].get() : nullptr; }
    size_t _IndexOf(uint32_t serial) const;

    IScriptTranslatorFactory* m_Factory;
    std::vector<std::unique_ptr<ScriptCommand>> m_Commands;  // file order
    size_t m_Position = 0;  // m_Commands.size() is the end
    std::string m_Name;
    bool m_RunawayLogged = false;
};

}  // namespace DuruZudo
