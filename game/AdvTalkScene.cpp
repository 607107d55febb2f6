/*
 * Runs one scenario: each update passes the pointer to the talk, acts on the message window's
 * buttons and, once the script has ended with nothing pending, hands over to the story chart. The
 * order inside Update matters: the picture buttons are handled before the talk gets the pointer,
 * and opening the confirmation window for title or exit leaves the update before the chart can
 * run. The chosen picture set is kept in both the game data and the settings.
 */
#include "game/AdvTalkScene.h"

#include "engine/base/AppBase.h"
#include "engine/base/AppManager.h"
#include "engine/base/Window.h"
#include "engine/scenario/TalkManager.h"
#include "game/App.h"

using TovoGameSDK4th::Base::AppFrame::AddWinMsgHook;
using TovoGameSDK4th::Base::AppFrame::RemoveWinMsgHook;

namespace {

constexpr int kF1 = 0x70;
constexpr int kSetLayer = 160;   // picture set 1; set 0 is the next id
// Added to a set's base these give the layer ids: 200, 400, 300 and 160 for set 1, and 201, 401,
// 301 and 161 for set 0, the same pairs that CApp::FixPairedLayers works on.
constexpr int kLayerOffsets[] = {40, 240, 140, 0};
constexpr UINT kWmSize = 5;
constexpr UINT kWmActivate = 6;
constexpr WPARAM kSizeMinimized = 1;

}  // namespace

CAdvTalkScene::~CAdvTalkScene() {
    if (m_Hooked) RemoveWinMsgHook(this);
}

void CAdvTalkScene::Initialize() {
    CApp* app = _App();
    _CreateCheckWindow();
    DuruZudo::CTalkManager* talk = _Talk();
    talk->SetMsgLayerShown(true);
    talk->SetMsgButtonNormal(kTitle);
    talk->SetMsgButtonNormal(kExit);
    _LockSystemButtons();
    CSceneImage probe;
    // Loaded only to learn whether the second set is installed. Without it variant 1 is forced and
    // the buttons are never created, so updating and drawing them must depend on this flag.
    m_HasVariantButtons = LoadSceneImage(probe, "sc_h\\sc0_000_000.bmp");
    AddWinMsgHook(this);
    m_Hooked = true;
    if (!m_HasVariantButtons) {
        app->GetConfigData()->SetImageVariant(1);
        _ShowVariant(1);
        return;
    }
    LoadSceneImage(m_ButtonImage, "obj\\h_000_000.bmp");
    LoadSceneImage(m_Panel, "obj\\h_000_001.bmp");
    for (int i = 0; i < 2; ++i) {
        DuruZudo::CButtonEx& button = m_VariantButtons[i];
        button.Create(&m_ButtonImage, 2, 5, i, 0, i, 1, i, 2, i, 3, i, 4);
        button.SetAutoRelease(false);
        button.SetEnableUp(true);
        button.SetEnableDown(false);
        button.SetPos(614 + 88 * i, 0);
        m_Buttons.Add(&button, nullptr);
    }
    m_Buttons.Activate();
    m_Buttons.Set(app);
    // The game data decides, and the settings follow it. The value also picks the button to press
    // down, so it has to be 0 or 1.
    const int variant = app->GetGameData()->GetLocalSystemData(CAdvMainScene::kVariantSlot);
    app->GetConfigData()->SetImageVariant(variant);
    m_Buttons.SetButtonDown(variant);
    _ShowVariant(variant);
}

void CAdvTalkScene::_ShowVariant(int variant) {
    DuruZudo::CTalkManager* talk = _Talk();
    const int shown = variant != 0 ? kSetLayer : kSetLayer + 1;
    const int hidden = variant != 0 ? kSetLayer + 1 : kSetLayer;
    talk->SetImageWave(shown, true);
    for (int offset : kLayerOffsets) talk->ShowImage(shown + offset);
    talk->SetImageWave(hidden, false);
    for (int offset : kLayerOffsets) talk->HideImage(hidden + offset);
}

void CAdvTalkScene::_UpdateVariantButtons() {
    // Draw makes the same test, so buttons that are not on the screen do not react.
    if (!m_HasVariantButtons || !_Talk()->IsMsgLayerShown()) return;
    CApp* app = _App();
    POINT cursor{};
    app->GetMouse()->GetCursorPos(&cursor);
    m_Buttons.SetCursor(cursor.x, cursor.y, app->IsPushDecide());
    m_Buttons.Update();
    for (int i = 0; i < 2; ++i) {
        if (m_Buttons.IsButtonEntered(i)) app->PlayCursorSound();
        if (!m_Buttons.IsButtonPressed(i)) continue;
        app->PlayDecideSound();
        m_Buttons.SetButtonDown(i);
        m_Buttons.SetButtonUp(1 - i);
        // Both copies must change together: Initialize reads the game data's slot, while
        // CApp::SaveRunningGame uses the settings' value to put the waves back after a save.
        app->GetConfigData()->SetImageVariant(i);
        app->GetGameData()->SetLocalSystemData(CAdvMainScene::kVariantSlot, i);
        _ShowVariant(i);
        // Comes before _FeedPointer in the same update, to keep this click for the picture button
        // alone.
        app->GetMouse()->LockFrames(1);
    }
}

void CAdvTalkScene::Update() {
    CApp* app = _App();
    DuruZudo::CTalkManager* talk = _Talk();
    if (app->GetKeyboard()->IsPush(kF1)) app->DumpFlags();
    _UpdateVariantButtons();
    if (m_Replay) {
        for (int button : {kSave, kLoad, kQuickSave, kQuickLoad, kTitle}) talk->SetMsgButtonDisabled(button);
    }
    const bool busy = _IsBusy();
    if (busy || m_CheckWindow->IsOpen()) talk->HoldThisFrame();
    const bool yesPending = _UpdateCheckWindow(busy);
    const bool handled = _FeedPointer(busy, yesPending);
    CDataPlate* plate = Get()->GetDataPlate();
    const int plateUpdates = app->GetTalkManager()->IsSkipping() ? 11 : 1;
    for (int i = 0; i < plateUpdates; ++i) plate->Update();
    _RefreshQuickLoadButton(m_Replay);
    _RefreshBackButton();
    _RightClickAction(handled, busy);
    _HoverAndModeButtons();
    if (_TurnedOn(kTitle)) {
        _OpenCheckWindow(CAdvCheckWindow::kTitle);
        return;
    }
    if (_TurnedOn(kExit)) {
        if (!m_Replay) {
            _OpenCheckWindow(CAdvCheckWindow::kExit);
            return;
        }
        // Also undoes the disabling of the save, load and title buttons done above on each replay
        // update.
        for (int button = 0; button < kButtonCount; ++button) talk->SetMsgButtonNormal(button);
        Get()->_EndReplay();
        _StopVoices();
        app->PlayDecideSound();
        return;
    }
    if (_AskBack()) return;
    _TextAndQuickButtons();
    // A quick load just now has replaced the game and asked for the restore
    // scene: the chart must not step the loaded game.
    if (!talk->IsScriptEnd() || _IsBusy() || m_ChartCalled || yesPending || m_CheckWindow->IsOpen() || _IsReplayEnded()) {
        return;
    }
    talk->EndMotionBlur(30);
    Get()->UpdatePlateValues();
    Get()->RunStoryChart();
    // Stays set for the rest of this scene's life: the script remains ended on later frames, and
    // the chart would otherwise step again on each of them.
    m_ChartCalled = true;
}

void CAdvTalkScene::Draw() {
    _App()->GetDrawFrame()->Clear(0xff000000);
    _Talk()->Draw();
    Get()->GetDataPlate()->Draw();
    m_CheckWindow->Draw();
    if (!m_HasVariantButtons || !_Talk()->IsMsgLayerShown()) return;
    DrawSceneImage(m_Panel, 592, 0);
    m_Buttons.Draw();
}

void CAdvTalkScene::DrawSnapshot() {
    _App()->GetDrawFrame()->Clear(0xff000000);
    // Neither the confirmation window nor the picture buttons are drawn here, so they do not
    // appear in a thumbnail.
    _Talk()->DrawSmall();
    _Talk()->DrawMessage();
    Get()->GetDataPlate()->DrawSnapshot();
}

void CAdvTalkScene::Restore() {
    _Talk()->Restore();
    m_CheckWindow->Restore();
}

void CAdvTalkScene::Sleep() {
    _Talk()->Sleep();
    m_CheckWindow->Sleep();
}

void CAdvTalkScene::Wakeup() {
    _Talk()->Wakeup();
    m_CheckWindow->Wakeup();
}

LRESULT CAdvTalkScene::OnMessage(HWND, UINT message, WPARAM wparam, LPARAM) {
    DuruZudo::CTalkSoundManager* sounds = _Talk()->GetSoundManager();
    const bool away = (message == kWmSize && wparam == kSizeMinimized) || (message == kWmActivate && wparam == 0);
    if (away) {
        // Minimising can bring both a size and an activate message; the flag lets only the first
        // one pause the sounds, and lets them resume only after such a pause.
        if (!m_SoundsPaused) sounds->PauseAll();
        m_SoundsPaused = true;
        return 0;
    }
    if (message != kWmActivate) return 0;
    TovoGameSDK4th::Base::AppFrame::IAppBase* base = _App()->GetApp();
    TovoGameSDK4th::Base::AppFrame::IWindow* window = base != nullptr ? base->GetWindow() : nullptr;
    // An activation can arrive while the window is still minimised; the sounds then stay paused
    // until a later one.
    if (window != nullptr && window->IsIconic()) return 0;
    if (m_SoundsPaused) sounds->ResumeAll();
    m_SoundsPaused = false;
    return 0;
}
