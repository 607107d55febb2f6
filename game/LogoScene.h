// Scene 2: the two logo screens of a normal start.
#pragma once

#include "engine/base/Counter.h"
#include "game/GameTask.h"
#include "game/SceneImage.h"

class CLogoScene : public IGameTask {
public:
    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    int GetStep() const { return m_Step; }

private:
    bool _Skipped();

    CSceneImage m_Parts[3];
    CSceneImage m_Second;
    // The case Update runs next, 0 to 9; it only goes up.
    int m_Step = 0;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Alpha;
    // Only its end is tested: it is set from 0 to 0, so its value carries nothing.
    TovoGameSDK4th::Base::Math::CLinearCounter m_Wait;
};
