// Scene kinds 1 and 2, a scenario played through one of the frame's talk
// managers with the message window's buttons turned into scene moves, and
// kind 10, the first scene of scenario-tool mode, which plays the scenarios
// the tool names one after another and then closes the program.
#pragma once

#include <memory>

#include "engine/base/Counter.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/GameScript_MessageBoxTask.h"

namespace DuruZudo {

class CTalkManager;

class CExecuteTalkScene : public IExecuteScene, public INotifyUpdateConfig {
public:
    static constexpr int kQuitSteps = 60;

    explicit CExecuteTalkScene(bool playView) : m_PlayView(playView) {}

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void DrawSnapshot() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override;
    void OnUpdateConfig(CConfigData*) override {}

    bool IsPlayView() const { return m_PlayView; }
    bool HasReturned() const { return m_Returned; }
    bool IsQuitting() const { return m_Quitting; }
    CGameScript_MessageBoxTask* GetMessageBox() { return m_Box.get(); }

private:
    CTalkManager* _Talk();
    bool _Busy();
    void _StopVoices();
    void _StartQuit();
    void _GoToTitle();
    void _TitleAndExitUp();
    void _UpdateQuit();
    void _Buttons();
    void _BoxButtons();
    void _Ask(int kind);

    bool m_PlayView;
    bool m_Returned = false;
    std::unique_ptr<CGameScript_MessageBoxTask> m_Box;
    bool m_Quitting = false;
    TovoGameSDK4th::Base::Math::CLinearCounter m_QuitFade;
};

class CExecuteScriptToolScene : public IExecuteScene {
public:
    void Initialize() override;
    void Update() override;
    void Draw() override;
    bool IsListMode() const { return m_ListMode; }
    int GetNextFileIndex() const { return m_NextFile; }

private:
    void _Play(const std::string& file);

    bool m_ListMode = false;
    int m_NextFile = 0;
};

}  // namespace DuruZudo
