// Scene 3: the title picture built up part by part, then a pulsing prompt
// that waits for a key.
#pragma once

#include "engine/base/Counter.h"
#include "game/GameTask.h"
#include "game/SceneImage.h"

class CTitleScene : public IGameTask {
public:
    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    // The title music, unless the music channel plays already.
    static void StartMusic(CApp* app);
    int GetStep() const { return m_Step; }
    int GetPromptAlpha() const { return m_PromptAlpha; }

private:
    void _StopTalkSounds();
    // Steps the counter; true once it is at its end.
    bool _Run(TovoGameSDK4th::Base::Math::CLinearCounter& c);

    CSceneImage m_Background, m_Part1, m_Part2, m_Prompt;
    int m_Step = 0;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Alpha;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Wait;
    int m_PromptAlpha = 0;
    int m_Phase = 0;
    int m_FrameCount = 0;
};
