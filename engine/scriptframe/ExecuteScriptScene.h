// Scene kind 0: one Squirrel scene script in its own script object.
#pragma once

#include <string>

#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/GameScript.h"

namespace DuruZudo {

// Owns its script object by value, so both live equally long, and forwards the scene calls to it;
// only Initialize, Draw and Finalize add work with the frame.
class CExecuteScriptScene : public IExecuteScene, public INotifyUpdateConfig {
public:
    static constexpr int kStackSize = 1024;

    // Only stores the names. Initialize uses them, so a call after it does not change the script
    // already running.
    void SetScript(const std::string& file, const std::string& function);
    const std::string& GetScriptFile() const { return m_File; }
    const std::string& GetScriptFunction() const { return m_Function; }
    CGameScript* GetScript() { return &m_Script; }

    void Initialize() override;
    void Update() override { m_Script.Update(); }
    void Draw() override;
    void Restore() override { m_Script.Restore(); }
    void Sleep() override { m_Script.Sleep(); }
    void Wakeup() override { m_Script.Wakeup(); }
    void Finalize() override;
    void OnUpdateConfig(CConfigData* config) override;

private:
    CGameScript m_Script;
    std::string m_File;
    std::string m_Function;
};

}  // namespace DuruZudo
