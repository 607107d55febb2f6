/*
 * Runs the main menu: ten buttons in one column, of which m_Mode decides the usable ones, and a
 * confirmation window over them. Each Update first hands out the cursor and advances buttons and
 * window, then handles cancel, the window's answer and button presses in that order. The first two
 * end the frame when they act, so one input does not also press a button. During a transition
 * nothing is acted on.
 */
#include "game/MainMenuScene.h"

#include "game/App.h"
#include "game/SceneFactory.h"

namespace {

// A coordinate far outside the screen, so that no button is hit.
constexpr int kOff = -9999;

}  // namespace

void CMainMenuScene::Initialize() {
    m_CheckWindow.Set(Get());
    LoadSceneImage(m_Background, "obj\\b_000_000.bmp");
    LoadSceneImage(m_Part1, "obj\\b_000_001.bmp");
    LoadSceneImage(m_Part2, "obj\\b_000_002.bmp");
    LoadSceneImage(m_Sheet, "obj\\b_000_004.bmp");
    for (int i = 0; i < kButtonCount; ++i) {
        DuruZudo::CButton& button = m_Buttons[i];
        button.Create(&m_Sheet, 10, 5, i, 4, i, 3, i, 2, i, 1, i, 0);
        button.SetEnableDown(false);
        // Entries 0 to 2 are left out: SetMode itself puts new game down and raises it again.
        button.SetAutoRelease(i >= kLoad);
        button.SetPos(24, 270 + 30 * i);
    }
    // Comes after the loop because it sets states on the created buttons.
    SetMode(0);
}

// Mode 1 holds new game down, raises the two prologue entries and locks the other seven. Mode 0
// locks those two and raises the rest.
void CMainMenuScene::SetMode(int mode) {
    m_Mode = mode;
    for (int i = 0; i < kButtonCount; ++i) {
        DuruZudo::CButton& button = m_Buttons[i];
        const bool newGameEntry = i == kFromPrologue || i == kSkipPrologue;
        if (mode == 1) {
            if (i == kNewGame) button.SetDown();
            else if (newGameEntry) button.SetUp();
            else button.SetLock();
        } else {
            if (newGameEntry) button.SetLock();
            else button.SetUp();
        }
    }
    // Quick load is offered whenever some quick save is whole.
    if (mode == 0 && !Get()->HasQuickSave()) m_Buttons[kQuickLoad].SetLock();
}

// Hidden from the cursor only; Draw still draws all ten. In mode 1 new game counts as hidden too,
// although it is shown down.
bool CMainMenuScene::_IsHidden(int button) const {
    const bool newGameEntry = button == kFromPrologue || button == kSkipPrologue;
    return m_Mode == 0 ? newGameEntry : !newGameEntry;
}

// The first visible button under the cursor takes it; every later one, and
// every hidden one, is told the cursor is far away.
void CMainMenuScene::_HandCursor() {
    CApp* app = Get();
    const bool open = !app->IsTransition() && !m_CheckWindow.IsOpen();
    POINT cursor{kOff, kOff};
    app->GetMouse()->GetCursorPos(&cursor);
    // Starting as taken sends every button the far-off cursor while a transition runs or the
    // window is open.
    bool taken = !open;
    for (int i = 0; i < kButtonCount; ++i) {
        DuruZudo::CButton& button = m_Buttons[i];
        if (taken || _IsHidden(i)) {
            button.Update(kOff, kOff, false);
            continue;
        }
        button.Update(cursor.x, cursor.y, app->IsPushDecide());
        if (button.IsOver() || button.IsDown()) taken = true;
    }
    if (!app->IsTransition()) m_CheckWindow.SetCursor(cursor.x, cursor.y, app->IsPushDecide());
    else m_CheckWindow.SetCursor(kOff, kOff, false);
}

// The window comes before the mode: with both to undo, the first cancel closes the window and the
// next one leaves mode 1.
bool CMainMenuScene::_HandleCancel() {
    CApp* app = Get();
    if (!app->IsPushCancel()) return false;
    if (m_CheckWindow.IsOpen()) {
        app->PlayCancelSound();
        m_CheckWindow.Close();
        return true;
    }
    if (m_Mode != 1) return false;
    app->PlayCancelSound();
    SetMode(0);
    return true;
}

// The exit question's yes ends the game, its no closes it; a notice's OK
// closes the notice.
bool CMainMenuScene::_HandleAnswer() {
    // An answer waits until the window's animation is over; kinds other than the exit question and
    // notices are left alone.
    if (!m_CheckWindow.HasResult() || m_CheckWindow.IsAnimating()) return false;
    const int kind = m_CheckWindow.GetKind();
    const bool notice = CAdvCheckWindow::IsNotice(kind);
    if (kind != CAdvCheckWindow::kExit && !notice) return false;
    if (!notice && m_CheckWindow.GetResult() == CAdvCheckWindow::kYes) {
        Get()->ChangeScene(CSceneFactory::kJumpToExit, 1, 60);
        return true;
    }
    if (!notice) Get()->PlayCancelSound();
    m_CheckWindow.Close();
    return true;
}

void CMainMenuScene::_Press(int button) {
    CApp* app = Get();
    if (button != kQuickLoad) app->PlayDecideSound();
    switch (button) {
        case kNewGame:
            SetMode(1);
            return;
        case kFromPrologue:
            app->ChangeScene(CSceneFactory::kJumpToGameBegin, 1, 60);
            return;
        case kSkipPrologue:
            app->ChangeScene(CSceneFactory::kJumpToGameMain, 1, 60);
            return;
        case kLoad:
            app->PushScene(CSceneFactory::kLoad, 1, 30);
            return;
        case kQuickLoad:
            _QuickLoad();
            return;
        case kGallery:
            app->PushScene(CSceneFactory::kCgView, 1, 30);
            return;
        case kReplay:
            app->PushScene(CSceneFactory::kPlayView, 1, 30);
            return;
        case kMusic:
            app->PushScene(CSceneFactory::kSoundView, 1, 30);
            return;
        case kConfig:
            app->PushScene(CSceneFactory::kConfig, 1, 30);
            return;
        case kExit:
            m_CheckWindow.Open(CAdvCheckWindow::kExit);
            return;
        default:
            return;
    }
}

// A quick save that does not load is told (without one the button only
// sounds).
void CMainMenuScene::_QuickLoad() {
    CApp* app = Get();
    // Asked before the attempt, so that a failed load can be told from having no quick save at
    // all.
    const bool saved = app->HasQuickSave();
    if (!app->QuickLoad() && saved) m_CheckWindow.Open(CAdvCheckWindow::kLoadFailed);
}

void CMainMenuScene::Update() {
    _HandCursor();
    for (DuruZudo::CButton& button : m_Buttons) button.UpdateAutoRelease();
    m_CheckWindow.Update();
    CApp* app = Get();
    // Buttons and window above still advance during a transition, but with the cursor far off.
    if (app->IsTransition()) return;
    if (_HandleCancel() || _HandleAnswer()) return;
    for (int i = 0; i < kButtonCount; ++i) {
        if (m_Buttons[i].IsEntered()) app->PlayCursorSound();
        if (m_Buttons[i].IsPressed()) _Press(i);
    }
}

void CMainMenuScene::Draw() {
    DrawSceneImage(m_Background, 0, 0);
    DrawSceneImage(m_Part1, 456, 0);
    DrawSceneImage(m_Part2, 480, 576);
    for (DuruZudo::CButton& button : m_Buttons) button.Draw(0xffffffff);
    // Drawn last so that it lies over the buttons.
    m_CheckWindow.Draw();
}

void CMainMenuScene::Restore() {
    for (DuruZudo::CButton& button : m_Buttons) button.Restore();
    m_CheckWindow.Restore();
}
