// What the talk scene and the choice scene share: the talk manager they
// play (the replay's in a scene replay), the yes/no confirmation window for
// the title and exit actions, the pointer fed to the talk manager and the
// value plate, the right-click action of the settings and the message
// window's buttons that open screens, switch modes and page the backlog.
#pragma once

#include <memory>

#include "game/AdvCheckWindow.h"
#include "game/AdvMainScene.h"

namespace DuruZudo {
class CTalkManager;
}

class CAdvInnerScene : public IInnerGameTask {
public:
    // The message window's button functions.
    enum {
        kSave = 0,
        kLoad = 1,
        kQuickSave = 2,
        kQuickLoad = 3,
        kBackSelection = 4,
        kSkip = 5,
        kAuto = 6,
        kHideWindow = 7,
        kConfig = 8,
        kTitle = 9,
        kExit = 10,
        kBackText = 11,
        kNextText = 12,
        kVoice = 13,
        kGotoSystem = 14,
        kReturnSystem = 15,
        kButtonCount = 16,
    };
    ~CAdvInnerScene() override;

protected:
    CApp* _App() const;
    DuruZudo::CTalkManager* _Talk() const;
    bool _IsReplay() const;
    bool _IsReplayEnded() const;
    bool _IsBusy() const;
    void _StopVoices();
    // The message button went down by a click this frame.
    bool _TurnedOn(int function) const;
    void _CreateCheckWindow();
    // The system buttons switch the script frame's bar: the adventure gives
    // them no work, so they are locked.
    void _LockSystemButtons();
    // The window's cursor and update, the cancel key and the answer; true
    // while a yes is pending (the window open with its answer yes).
    bool _UpdateCheckWindow(bool busy);
    bool _IsCheckWindowBusy() const { return m_CheckWindow->IsOpen() || m_CheckWindow->IsAnimating(); }
    // The pointer to the talk manager and the plate, the talk manager's
    // frame unless a yes is pending, and the plate's base alpha; whether
    // the talk manager took the input.
    bool _FeedPointer(bool busy, bool yesPending);
    // The settings' right-click action: settings, save or load screen.
    void _RightClickAction(bool handled, bool busy);
    // The cursor sound over the message buttons; the screen buttons (save,
    // load, settings), skip, auto and hiding the window.
    void _HoverAndModeButtons();
    // Backlog, voice, quick save and quick load.
    void _TextAndQuickButtons();
    // The quick-load button usable while a quick save exists (B[5] names
    // one), never in a replay.
    void _RefreshQuickLoadButton(bool replay);
    // BACK usable while a snapshot before the last choice is held, never in
    // a replay (whose game is thrown away when it ends).
    void _RefreshBackButton();
    // BACK pressed where it is usable: the question is asked, its yes goes
    // back to the snapshot; true when it was asked.
    bool _AskBack();
    void _OpenCheckWindow(int kind);

    std::unique_ptr<CAdvCheckWindow> m_CheckWindow;

private:
    void _PushScreen(int scene);
    void _ButtonsNormalAfterCheck();
    bool _HasSnapshot() const;
};
