// The inner scene in which a scenario plays: it runs the talk manager frame
// by frame, routes the pointer and the keys to it, acts on the message
// window's buttons, opens the confirmation window for the title and exit
// actions, offers the two picture-set variants when the second set is
// installed, drives the value plate, and calls the story chart once when
// the scenario has ended.  Inner id 1 plays the game's talk manager, 2 the
// replay's.
#pragma once

#include "engine/base/WinMsgHook.h"
#include "engine/tasks/Button.h"
#include "game/AdvInnerScene.h"
#include "game/ButtonManager.h"
#include "game/SceneImage.h"

class CAdvTalkScene : public CAdvInnerScene, public TovoGameSDK4th::Base::AppFrame::IWinMsgHook {
public:
    explicit CAdvTalkScene(bool replay) : m_Replay(replay) {}
    ~CAdvTalkScene() override;

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override {}
    void DrawSnapshot() override;
    // Pauses the talk sounds while the window is minimised or inactive.
    LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

    bool IsSoundsPaused() const { return m_SoundsPaused; }
    bool IsChartCalled() const { return m_ChartCalled; }
    bool HasVariantButtons() const { return m_HasVariantButtons; }

private:
    // Shows the pictures of one picture set and hides the other's.
    void _ShowVariant(int variant);
    void _UpdateVariantButtons();

    bool m_Replay;
    bool m_SoundsPaused = false;
    bool m_ChartCalled = false;
    bool m_HasVariantButtons = false;
    bool m_Hooked = false;
    CButtonManager m_Buttons;
    CSceneImage m_ButtonImage;
    DuruZudo::CButtonEx m_VariantButtons[2];
    CSceneImage m_Panel;
};
