// Scene 28, the first scene of scenario-tool mode (and of a start on the
// script frame): it owns the script game frame, hands it the application's
// devices and sounds, starts it and runs it from its own task slots.
#pragma once

#include <memory>

#include "engine/scriptframe/GameFrameWithScript.h"
#include "game/GameTask.h"

class CBeginScript : public IGameTask {
public:
    ~CBeginScript() override;
    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override {}
    void DrawSnapshot() override;

    DuruZudo::CGameFrameWithScript* GetFrame() { return m_Frame.get(); }

private:
    std::unique_ptr<DuruZudo::CGameFrameWithScript> m_Frame;
};
