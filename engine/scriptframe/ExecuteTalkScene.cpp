/*
 * Plays a scenario as a scene: on every update the mouse and keys go to a question box first and
 * then to a talk manager, whose message window buttons are turned into scene moves, mode changes
 * or the end of the program. The talk manager belongs to the frame, so the scene owns only the box
 * and its quit fade. While it quits or a transition runs, input is replaced by a far-away mouse
 * and released keys, but the scenario goes on updating. A second, small scene pushes scenario
 * files one after another, waits for each to end and then closes the program.
 */
#include "engine/scriptframe/ExecuteTalkScene.h"

#include "engine/base/AppBase.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Mouse.h"
#include "engine/base/VirtualKey.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/scenario/ScriptToolInterface.h"
#include "engine/scenario/TalkManager.h"

namespace DuruZudo {

namespace {

// Given as the mouse position while input is withheld, and kept as the position when the frame has
// no mouse.
constexpr int kFarAway = -9999;
constexpr D3DCOLOR kBlack = 0xff000000;

void ClearScreen(CGameFrameWithScript* frame) {
    if (frame != nullptr && frame->GetDrawFrame() != nullptr) frame->GetDrawFrame()->Clear(kBlack);
}

}  // namespace

// ---- talk scene ----

CTalkManager* CExecuteTalkScene::_Talk() {
    // Null until the frame has been given both a mouse and keys. _BoxButtons and _Buttons do not
    // test for it again; they rely on Update having done so.
    if (Get() == nullptr) return nullptr;
    return m_PlayView ? Get()->GetPlayViewTalkManager() : Get()->GetTalkManager();
}

void CExecuteTalkScene::Initialize() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr) return;
    // The window picture follows a value of the game data that a script may have changed since the
    // last talk scene.
    frame->_UpdatePhaseWindow();
    // The frame is given a pointer to this scene, so Finalize has to take it back.
    frame->AddConfigObserver(this);
    CConfigData* config = frame->GetConfigData();
    m_Box = std::make_unique<CGameScript_MessageBoxTask>(frame->GetTexturePool(), config->GetWindowWidth(),
                                                         config->GetWindowHeight());
    CTalkManager* talk = _Talk();
    if (talk == nullptr) return;
    // _Buttons may have left the manager in mode 1, and the manager outlasts the scene, so each
    // talk scene sets mode 0 again.
    talk->SetMsgWindowButtonMode(0);
    // The frame keeps no quick saves and no moment before a choice to go
    // back to: these buttons would only sound.
    for (int button : {kMsgQuickSave, kMsgQuickLoad, kMsgBackSelection}) talk->SetMsgButtonDisabled(button);
}

// A scene is still updated while a move to or from it is running, so the transition has to block
// input as well as the quit fade.
bool CExecuteTalkScene::_Busy() { return m_Quitting || (Get() != nullptr && Get()->IsSceneTransition()); }

void CExecuteTalkScene::_StopVoices() {
    if (CTalkManager* talk = _Talk()) {
        talk->StopVoice();
        talk->StopMultiVoice();
    }
}

void CExecuteTalkScene::_StartQuit() {
    // The value becomes the alpha of a black rectangle in Draw, going from clear to opaque in 60
    // steps.
    m_QuitFade.Set(0, 255, kQuitSteps);
    m_Quitting = true;
    // Both managers are faded, whichever of them this scene plays.
    for (CTalkManager* talk : {Get()->GetTalkManager(), Get()->GetPlayViewTalkManager()}) {
        if (talk != nullptr) talk->FadeOutAllSounds(1000);
    }
    _TitleAndExitUp();
}

void CExecuteTalkScene::_GoToTitle() {
    Get()->JumpToTitle();
    _TitleAndExitUp();
}

// The two buttons that asked a question are up again once it is answered.
void CExecuteTalkScene::_TitleAndExitUp() {
    if (CTalkManager* talk = _Talk()) {
        talk->SetMsgButtonNormal(kMsgTitle);
        talk->SetMsgButtonNormal(kMsgExit);
    }
}

void CExecuteTalkScene::_UpdateQuit() {
    if (!m_Quitting) return;
    m_QuitFade.Next();
    // m_Quitting is not reset after the fade, so input stays blocked and the black stays drawn
    // until the program closes.
    if (m_QuitFade.IsEnd() && Get()->GetApp() != nullptr) Get()->GetApp()->CloseNoConfirm();
}

void CExecuteTalkScene::_Ask(int kind) {
    // The kind is read back by _BoxButtons when the question is answered: 0 quits, 1 goes to the
    // title.
    m_Box->Load(kind);
    m_Box->Show();
}

void CExecuteTalkScene::Update() {
    CGameFrameWithScript* frame = Get();
    CTalkManager* talk = _Talk();
    if (frame == nullptr || talk == nullptr || !m_Box) return;
    TovoGameSDK4th::Base::Input::CVirtualKey* keys = frame->GetVirtualKey();
    POINT mouse{kFarAway, kFarAway};
    if (frame->GetMouse() != nullptr) frame->GetMouse()->GetCursorPos(&mouse);
    const bool ok = keys != nullptr && keys->IsPush(0);
    const bool cancel = keys != nullptr && keys->IsPush(1);
    // 1. the box
    if (!_Busy()) {
        // The box gets its input and update before the scenario, because whether it is shown
        // decides if the scenario may see the mouse at all.
        m_Box->SetInput(mouse.x, mouse.y, ok);
    } else {
        m_Box->SetInput(kFarAway, kFarAway, false);
    }
    m_Box->Update();
    // 2. the quit fade
    _UpdateQuit();
    // 3. cancel closes an open box
    const bool boxShown = m_Box->IsActive() || m_Box->IsAnimating();
    // boxShown was taken before the box is hidden here, so the same cancel press reaches neither
    // the scenario nor the right-click action below.
    if (cancel && !_Busy() && m_Box->IsActive() && !m_Box->IsAnimating()) {
        frame->PlayCancelSound();
        m_Box->Hide();
        _TitleAndExitUp();
    }
    // 4. the scenario's own input
    bool used = false;
    if (_Busy() || boxShown) {
        used = talk->HandleInput(kFarAway, kFarAway, false, false);
    } else {
        used = talk->HandleInput(mouse.x, mouse.y, ok, cancel);
    }
    // 5. the scenario runs
    talk->Update();
    talk->UpdateMsgButtons();
    const bool windowActive = talk->IsMsgWindowActive();
    // 6. the right-click action
    if (!used && !_Busy() && windowActive && !boxShown && cancel) {
        // Setting 11 picks the scene: 1 opens config, 3 save and 4 load. A 2 passes the range test
        // but finds -1 and opens nothing, and a 7 is stopped before it can index past the five
        // entries.
        const int action = frame->GetConfigData()->GetConfigData(11);
        const int kinds[] = {-1, kSceneConfig, -1, kSceneSave, kSceneLoad};
        if (action >= 1 && action <= 4 && kinds[action] >= 0) {
            _StopVoices();
            frame->_CallSceneKind(kinds[action], 1, 20);
        }
    }
    _BoxButtons();
    _Buttons();
    // 10. the end of the scenario gives control back once
    if (talk->IsScriptEnd() && !frame->IsSceneTransition() && !m_Returned) {
        frame->_ReturnScene(0, 0);
        m_Returned = true;
    }
}

void CExecuteTalkScene::_BoxButtons() {
    CGameFrameWithScript* frame = Get();
    if (m_Box->IsButtonEntered(0) || m_Box->IsButtonEntered(1)) frame->PlayCursorSound();
    if (m_Box->IsButtonPressed(0)) {
        frame->PlayDecideSound();
        // This answer leaves the box up: the quit fade is drawn over it, or the jump leaves the
        // scene.
        if (m_Box->GetKind() == 0) _StartQuit();
        if (m_Box->GetKind() == 1) _GoToTitle();
    }
    if (m_Box->IsButtonPressed(1)) {
        frame->PlayDecideSound();
        m_Box->Hide();
        _TitleAndExitUp();
    }
}

void CExecuteTalkScene::_Buttons() {
    CGameFrameWithScript* frame = Get();
    CTalkManager* talk = _Talk();
    for (int i = 0; i < kMsgButtonFunctionCount; ++i) {
        if (talk->IsMsgButtonHover(i)) frame->PlayCursorSound();
    }
    // Skip, auto and hide are read in both directions; the other buttons act only when turned on.
    auto on = [&](int i) { return talk->IsMsgButtonTurnedOn(i); };
    auto off = [&](int i) { return talk->IsMsgButtonTurnedOff(i); };
    const bool confirm = frame->GetConfigData()->GetConfigData(14) != 0;
    // The commas run left to right, so in each row the voices are stopped before the mode or scene
    // changes.
    if (on(kMsgGotoSystem)) frame->PlayDecideSound(), _StopVoices(), talk->SetMsgWindowButtonMode(1);
    if (on(kMsgReturnSystem)) frame->PlayDecideSound(), _StopVoices(), talk->SetMsgWindowButtonMode(0);
    if (on(kMsgSave)) frame->PlayDecideSound(), _StopVoices(), frame->_CallSceneKind(kSceneSave, 1, 20);
    if (on(kMsgLoad)) frame->PlayDecideSound(), _StopVoices(), frame->_CallSceneKind(kSceneLoad, 1, 20);
    if (on(kMsgSkip)) frame->PlayDecideSound(), talk->SetSkipMode(true);
    if (off(kMsgSkip)) frame->PlayCancelSound(), talk->SetSkipMode(false);
    if (on(kMsgAuto)) frame->PlayDecideSound(), talk->SetAutoMode(true);
    if (off(kMsgAuto)) frame->PlayCancelSound(), talk->SetAutoMode(false);
    if (on(kMsgHideWin)) frame->PlayDecideSound();
    // The layer is hidden when the button goes off; going on only makes the sound.
    if (off(kMsgHideWin)) talk->SetMsgLayerShown(false);
    if (on(kMsgConfig)) frame->PlayDecideSound(), _StopVoices(), frame->_CallSceneKind(kSceneConfig, 1, 20);
    if (on(kMsgTitle)) {
        frame->PlayDecideSound();
        if (confirm) {
            _Ask(1);
        } else {
            _GoToTitle();
        }
    }
    if (on(kMsgExit)) {
        frame->PlayDecideSound();
        if (confirm) {
            _Ask(0);
        } else {
            _StartQuit();
        }
    }
    if (on(kMsgBackText)) frame->PlayDecideSound(), _StopVoices(), talk->MessageLogOlder();
    if (on(kMsgNextText)) frame->PlayDecideSound(), _StopVoices(), talk->MessageLogNewer();
    // Running voices are stopped first so that the replay is not heard over them.
    if (on(kMsgVoice)) _StopVoices(), talk->ReplayVoice();
}

void CExecuteTalkScene::Draw() {
    CGameFrameWithScript* frame = Get();
    ClearScreen(frame);
    if (CTalkManager* talk = _Talk()) talk->Draw();
    if (m_Box) m_Box->Draw();
    if (!m_Quitting || frame == nullptr) return;
    auto* device = frame->GetDrawFrame() != nullptr ? frame->GetDrawFrame()->GetDevice() : nullptr;
    CConfigData* config = frame->GetConfigData();
    // The fade value is shifted into the alpha byte with the colour left at zero: 128 gives
    // 0x80000000, half-transparent black. It is drawn last so that it covers the box too.
    TovoGameSDK4th::Base::Graphics::Graphics3D::DrawFillRect(
        device, 0.0f, 0.0f, float(config->GetWindowWidth()), float(config->GetWindowHeight()),
        uint32_t(m_QuitFade.GetValue()) << 24);
}

void CExecuteTalkScene::DrawSnapshot() {
    ClearScreen(Get());
    // Neither the box nor the quit fade is drawn, so they do not get into the save thumbnail.
    if (CTalkManager* talk = _Talk()) talk->DrawSnapshot();
}

void CExecuteTalkScene::Restore() {
    if (m_Box) m_Box->Restore();
    if (CTalkManager* talk = _Talk()) talk->Restore();
}

void CExecuteTalkScene::Sleep() {
    if (m_Box) m_Box->Sleep();
    if (CTalkManager* talk = _Talk()) talk->Sleep();
}

void CExecuteTalkScene::Wakeup() {
    if (m_Box) m_Box->Wakeup();
    if (CTalkManager* talk = _Talk()) talk->Wakeup();
}

void CExecuteTalkScene::Finalize() {
    m_Box.reset();
    if (Get() != nullptr) Get()->RemoveConfigObserver(this);
}

// ---- the scenario tool's scene ----

void CExecuteScriptToolScene::_Play(const std::string& file) {
    // Pushed and not jumped to, so that this scene stays underneath and gets control back when the
    // scenario ends.
    Get()->_PushTalkScene(file, false, 0, 0);
    CScriptToolHelper::GetInstance()->NotifyScript(file);
}

void CExecuteScriptToolScene::Initialize() {
    CScriptToolHelper* tool = CScriptToolHelper::GetInstance();
    if (Get() == nullptr || !tool->IsToolMode()) return;
    if (tool->HasToolArgs()) {
        m_ListMode = true;
        _Play(tool->GetToolArg(0));
        // Argument 0 is already playing, so Update goes on from 1.
        m_NextFile = 1;
        return;
    }
    m_ListMode = false;
    const std::string file = tool->GetToolScriptName();
    _Play(file);
    TovoGameSDK4th::Base::DebugLog("%s", file.c_str());
}

// Acts only once the talk scene has returned and the move back has ended:
// during a move this scene still runs beside the talk scene (the one going
// to sleep or the one leaving), and a scenario that ends at once (a missing
// file) would be followed by the next one before the talk scene for it
// started.
void CExecuteScriptToolScene::Update() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr || frame->GetTalkManager() == nullptr || frame->IsSceneTransition()) return;
    // The play-view manager need not be asked, since _Play passes false for it.
    if (!frame->GetTalkManager()->IsScriptEnd()) return;
    // With three arguments, Initialize plays 0 and this branch plays 1 and 2; m_NextFile is then 3
    // and the program closes. Outside list mode it closes after the single scenario.
    if (m_ListMode && m_NextFile < CScriptToolHelper::GetInstance()->GetToolArgCount()) {
        _Play(CScriptToolHelper::GetInstance()->GetToolArg(m_NextFile));
        ++m_NextFile;
        return;
    }
    if (frame->GetApp() != nullptr) frame->GetApp()->CloseNoConfirm();
}

void CExecuteScriptToolScene::Draw() {
    // Shows the talk manager's picture while this scene is the one drawn, between two scenarios
    // for example.
    if (Get() != nullptr && Get()->GetTalkManager() != nullptr) Get()->GetTalkManager()->Draw();
}

}  // namespace DuruZudo
