/*
 * Turns each frame's pointer, keys and message-window buttons into actions of the talk scene:
 * voices, modes, text log, quick saves, pushed screens and scene changes. The scene behind Get()
 * supplies the replay and busy flags, and _Talk() picks the talk manager the helpers work on. The
 * confirmation window stands in front: while it is busy, _FeedPointer() keeps the pointer from the
 * talk and the data plate, and _UpdateCheckWindow() acts on its answer.
 */
#include "game/AdvInnerScene.h"

#include "engine/scenario/TalkManager.h"
#include "game/App.h"
#include "game/SceneFactory.h"

namespace {

// A point no button lies under: feeding it with no click keeps the receiver updated without
// hovering or pressing anything.
constexpr int kOff = -9999;
// The settings' right-click actions (A[11]) that open a screen.
constexpr int kRightClickConfig = 1;
// Only 1, 3 and 4 open a screen; with 2, or another value, _RightClickAction() returns without
// doing anything.
constexpr int kRightClickSave = 3;
constexpr int kRightClickLoad = 4;

}  // namespace

CAdvInnerScene::~CAdvInnerScene() = default;

CApp* CAdvInnerScene::_App() const { return Get()->GetApp(); }

// A replay without its own talk manager plays on the game's.
DuruZudo::CTalkManager* CAdvInnerScene::_Talk() const {
    DuruZudo::CTalkManager* replay = _IsReplay() ? _App()->GetReplayTalkManager() : nullptr;
    return replay != nullptr ? replay : _App()->GetTalkManager();
}

bool CAdvInnerScene::_IsReplay() const { return Get()->IsReplay(); }
bool CAdvInnerScene::_IsReplayEnded() const { return Get()->IsReplayEnded(); }
bool CAdvInnerScene::_IsBusy() const { return Get()->IsBusy(); }

bool CAdvInnerScene::_TurnedOn(int function) const { return _Talk()->GetMessageManager()->IsButtonPressed(function); }

void CAdvInnerScene::_StopVoices() {
    _Talk()->StopVoice();
    _Talk()->StopMultiVoice();
}

// Must run before the helpers below, which use m_CheckWindow without testing it.
void CAdvInnerScene::_CreateCheckWindow() { m_CheckWindow = std::make_unique<CAdvCheckWindow>(_App()); }

void CAdvInnerScene::_LockSystemButtons() {
    for (int button : {kGotoSystem, kReturnSystem}) _Talk()->SetMsgButtonDisabled(button);
}

// Back is made normal here even when there is no snapshot; _RefreshBackButton() is what disables
// it again.
void CAdvInnerScene::_ButtonsNormalAfterCheck() {
    for (int button : {kTitle, kExit, kBackSelection}) _Talk()->SetMsgButtonNormal(button);
}

// Returns true while the window is open with a yes. A yes to the title, exit or back question does
// not close it, so the answer stays; a notice's yes also lasts through its fade-out, until the
// window is closed and its result cleared.
bool CAdvInnerScene::_UpdateCheckWindow(bool busy) {
    CApp* app = _App();
    POINT cursor{};
    app->GetMouse()->GetCursorPos(&cursor);
    if (busy) {
        m_CheckWindow->SetCursor(kOff, kOff, false);
    } else {
        // The pointer goes in before Update(), which turns a button press into the result read
        // below in the same call.
        m_CheckWindow->SetCursor(cursor.x, cursor.y, app->IsPushDecide());
    }
    m_CheckWindow->Update();
    // With confirmations off, Open() has already left the window open with a yes, so the answer is
    // taken here without anything having been drawn.
    if (m_CheckWindow->IsOpen() && !m_CheckWindow->IsAnimating() && !busy) {
        if (app->IsPushCancel()) {
            app->PlayCancelSound();
            m_CheckWindow->Close();
            _ButtonsNormalAfterCheck();
        }
        if (m_CheckWindow->HasResult()) {
            const bool yes = m_CheckWindow->GetResult() == CAdvCheckWindow::kYes;
            if (yes && m_CheckWindow->GetKind() == CAdvCheckWindow::kTitle) {
                app->ChangeScene(CSceneFactory::kJumpToTitle, 1, 60);
            } else if (yes && m_CheckWindow->GetKind() == CAdvCheckWindow::kExit) {
                app->ChangeScene(CSceneFactory::kJumpToExit, 1, 60);
            } else if (yes && m_CheckWindow->GetKind() == CAdvCheckWindow::kBackToChoice) {
                app->ChangeScene(CSceneFactory::kJumpToRestoreSnapshot, 1, 60);
            } else if (!yes || CAdvCheckWindow::IsNotice(m_CheckWindow->GetKind())) {
                m_CheckWindow->Close();
            }
            _ButtonsNormalAfterCheck();
        }
    }
    return m_CheckWindow->IsOpen() && m_CheckWindow->GetResult() == CAdvCheckWindow::kYes;
}

bool CAdvInnerScene::_FeedPointer(bool busy, bool yesPending) {
    CApp* app = _App();
    DuruZudo::CTalkManager* talk = _Talk();
    CDataPlate* plate = Get()->GetDataPlate();
    bool handled = false;
    if (_IsCheckWindowBusy() || busy) {
        handled = talk->HandleInput(kOff, kOff, false, false);
        plate->SetCursor(kOff, kOff, false);
    } else {
        POINT cursor{};
        app->GetMouse()->GetCursorPos(&cursor);
        handled = talk->HandleInput(cursor.x, cursor.y, app->IsPushDecide(), app->IsPushCancel());
        plate->SetCursor(cursor.x, cursor.y, app->IsPushDecide());
    }
    // While a yes is held, the talk and its buttons stand still; input is still passed on and the
    // plate's alpha still follows.
    if (!yesPending) {
        talk->Update();
        talk->UpdateMsgButtons();
    }
    // The plate fades with the message window, and is at 0 while the layer is hidden.
    plate->SetBaseAlpha(talk->IsMsgLayerShown() ? talk->GetMsgWindowAlpha() : 0);
    return handled;
}

void CAdvInnerScene::_PushScreen(int scene) {
    _StopVoices();
    _App()->PushScene(scene, 1, 30);
}

void CAdvInnerScene::_RightClickAction(bool handled, bool busy) {
    // A cancel the talk has already used, say to leave something of its own, must not open a
    // screen as well.
    if (handled || busy || !_Talk()->IsMsgWindowActive() || _IsCheckWindowBusy() || !_App()->IsPushCancel()) return;
    int scene = 0;
    switch (_App()->GetConfigData()->GetRightClickMode()) {
        case kRightClickConfig:
            scene = CSceneFactory::kConfig;
            break;
        case kRightClickSave:
            scene = CSceneFactory::kSave;
            break;
        case kRightClickLoad:
            scene = CSceneFactory::kLoad;
            break;
        default:
            return;
    }
    if (!_IsReplay()) _PushScreen(scene);
}

void CAdvInnerScene::_HoverAndModeButtons() {
    CApp* app = _App();
    DuruZudo::CTalkManager* talk = _Talk();
    for (int button = 0; button < kButtonCount; ++button) {
        if (talk->IsMsgButtonHover(button)) app->PlayCursorSound();
    }
    const struct {
        int button, scene;
    } screens[] = {{kSave, CSceneFactory::kSave}, {kLoad, CSceneFactory::kLoad}, {kConfig, CSceneFactory::kConfig}};
    for (const auto& s : screens) {
        if (!_TurnedOn(s.button)) continue;
        app->PlayDecideSound();
        _PushScreen(s.scene);
    }
    // The talk manager sets the two mode buttons back to its modes before
    // this runs: a click that turned one on reads as on, not also as off.
    if (_TurnedOn(kSkip)) {
        app->PlayDecideSound();
        talk->SetSkipMode(true);
    } else if (talk->IsMsgButtonTurnedOff(kSkip)) {
        app->PlayCancelSound();
        talk->SetSkipMode(false);
    }
    if (_TurnedOn(kAuto)) {
        app->PlayDecideSound();
        talk->SetAutoMode(true);
    } else if (talk->IsMsgButtonTurnedOff(kAuto)) {
        app->PlayCancelSound();
        talk->SetAutoMode(false);
    }
    if (_TurnedOn(kHideWindow)) app->PlayDecideSound();
    // The press itself only sounds; the layer is hidden once the button reads as turned off.
    if (talk->IsMsgButtonTurnedOff(kHideWindow)) talk->SetMsgLayerShown(false);
}

void CAdvInnerScene::_TextAndQuickButtons() {
    CApp* app = _App();
    DuruZudo::CTalkManager* talk = _Talk();
    if (_TurnedOn(kBackText)) {
        _StopVoices();
        app->PlayDecideSound();
        talk->MessageLogOlder();
    }
    if (_TurnedOn(kNextText)) {
        _StopVoices();
        app->PlayDecideSound();
        talk->MessageLogNewer();
    }
    if (_TurnedOn(kVoice)) {
        // The running voice is stopped first, so the replayed line does not sound over it.
        _StopVoices();
        talk->ReplayVoice();
    }
    if (_TurnedOn(kQuickSave)) {
        // Opened directly, so a failure brings neither the decide sound nor the voice stop of
        // _OpenCheckWindow().
        if (!app->QuickSave()) m_CheckWindow->Open(CAdvCheckWindow::kSaveFailed);
        // Loadable at once, at a choice as in the talk.
        _RefreshQuickLoadButton(_IsReplay());
    }
    if (_TurnedOn(kQuickLoad)) {
        // Without a quick save the button only sounds; one that does not
        // load is told.
        const bool saved = app->HasQuickSave();
        // QuickLoad() stands first so that it is called even without a quick save; saved only
        // decides whether a failure is told.
        if (!app->QuickLoad() && saved) m_CheckWindow->Open(CAdvCheckWindow::kLoadFailed);
    }
}

void CAdvInnerScene::_RefreshQuickLoadButton(bool replay) {
    // A value below kFirstQuickSave counts as no quick save; a replay disables the button whatever
    // the value.
    if (_App()->GetConfigData()->GetGlobalData(5) >= CApp::kFirstQuickSave && !replay) {
        _Talk()->SetMsgButtonNormal(kQuickLoad);
    } else {
        _Talk()->SetMsgButtonDisabled(kQuickLoad);
    }
}

bool CAdvInnerScene::_HasSnapshot() const {
    // A zero in the snapshot's slot means there is no choice to go back to.
    return _App()->GetSnapshotGameData()->GetLocalSystemData(CAdvMainScene::kSnapshotSlot) != 0;
}

void CAdvInnerScene::_RefreshBackButton() {
    DuruZudo::CTalkManager* talk = _Talk();
    const bool usable = _HasSnapshot() && !_IsReplay();
    const bool disabled = talk->IsMsgButtonDisabled(kBackSelection);
    // The state is set only when it has to change: a usable button that is hovered or pressed is
    // left alone, so _AskBack() can still read the press.
    if (usable && disabled) talk->SetMsgButtonNormal(kBackSelection);
    if (!usable && !disabled) talk->SetMsgButtonDisabled(kBackSelection);
}

// True only when the question was opened; the snapshot and replay are tested again here, not left
// to the button's disabled state.
bool CAdvInnerScene::_AskBack() {
    if (!_TurnedOn(kBackSelection) || !_HasSnapshot() || _IsReplay()) return false;
    _OpenCheckWindow(CAdvCheckWindow::kBackToChoice);
    return true;
}

void CAdvInnerScene::_OpenCheckWindow(int kind) {
    _App()->PlayDecideSound();
    // Voices stop before Open(), which can block in the system's message box when the window's
    // pictures do not load.
    _StopVoices();
    m_CheckWindow->Open(kind);
}
