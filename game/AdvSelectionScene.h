// The inner scene of a choice: a panel with two to four answer buttons over
// the dimmed scenario picture, the message window still working.  The story
// chart writes the answers into the game data (T[100..103] their images,
// V[130] their number, V[110..112] the answers a replay hides) and changes
// to inner id 3 (4 in a replay); the answer picked is taken as a snapshot,
// recorded in V[131], hidden with the panel, and the chart branches on it.
#pragma once

#include "engine/base/Counter.h"
#include "engine/tasks/Button.h"
#include "engine/tasks/DivideTexture.h"
#include "game/AdvInnerScene.h"
#include "game/ButtonManager.h"
#include "game/SceneImage.h"

class CAdvSelectionScene : public CAdvInnerScene {
public:
    static constexpr int kMaxAnswers = 4;
    enum { kStart, kShowing, kWaiting, kHiding, kHidden, kDone };

    explicit CAdvSelectionScene(bool replayVariant) : m_ReplayVariant(replayVariant) {}

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override {}
    void DrawSnapshot() override;

    int GetState() const { return m_State; }
    // The answers laid out (0 when the count read from the game data is not 1..4).
    int GetAnswerCount() const { return m_Answers; }
    DuruZudo::CButtonEx* GetButton(int i) { return &m_AnswerButtons[i]; }

private:
    void _Layout();
    void _UpdateAnswers(bool busy, bool handled);
    void _Step();
    void _MessageButtons();
    // The panel, its icon and the buttons: plainly while waiting, else
    // scaled about the screen's middle with the counters' alpha.
    void _DrawPanel(bool withMessage);

    bool m_ReplayVariant;
    int m_Answers = 0;
    CSceneImage m_PanelImage;
    CSceneImage m_IconImage;
    DuruZudo::CDivideTexture m_Icons;
    CSceneImage m_AnswerImages[kMaxAnswers];
    DuruZudo::CButtonEx m_AnswerButtons[kMaxAnswers];
    CButtonManager m_Buttons;
    TovoGameSDK4th::Base::Math::CQuadraticCounter m_Scale;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Alpha;
    int m_State = kStart;
};
