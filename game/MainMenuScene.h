// Scene 4: the game's entry points as ten buttons, and the exit question.
#pragma once

#include "engine/tasks/Button.h"
#include "game/AdvCheckWindow.h"
#include "game/GameTask.h"
#include "game/SceneImage.h"

// The menu keeps its state in m_Mode and in the buttons' own up, down and lock states, which
// SetMode sets together.
class CMainMenuScene : public IGameTask {
public:
    static constexpr int kButtonCount = 10;
    // Buttons.
    enum {
        // The order matters: the value picks the button's column in the picture sheet and its
        // height, 270 + 30 * i, so kExit (9) sits at 540. Initialize also compares against kLoad.
        kNewGame,
        kFromPrologue,
        kSkipPrologue,
        kLoad,
        kQuickLoad,
        kGallery,
        kReplay,
        kMusic,
        kConfig,
        kExit,
    };

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    // 0 the main entries, 1 the new-game choice.
    void SetMode(int mode);
    int GetMode() const { return m_Mode; }
    DuruZudo::CButton* GetButton(int i) { return &m_Buttons[i]; }
    CAdvCheckWindow* GetCheckWindow() { return &m_CheckWindow; }

private:
    bool _IsHidden(int button) const;
    void _HandCursor();
    // True when the input was used up and Update must stop for this frame.
    bool _HandleCancel();
    bool _HandleAnswer();
    void _Press(int button);
    void _QuickLoad();

    CSceneImage m_Background, m_Part1, m_Part2, m_Sheet;
    DuruZudo::CButton m_Buttons[kButtonCount];
    CAdvCheckWindow m_CheckWindow;
    // Change it through SetMode, or the button states no longer match.
    int m_Mode = 0;
};
