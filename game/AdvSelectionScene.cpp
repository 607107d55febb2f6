/*
 * Lets the player pick one of up to four answers, which are images named by the game data. The
 * panel grows in, waits for a click, stores the answer's index and shrinks away, and then the
 * story chart is run to go on. _Step drives this as a chain of states from kStart to kDone. Each
 * Update first settles the confirmation window and the pointer, then the answer buttons, and only
 * then the state, so that a click is used in the frame it arrives.
 */
#include "game/AdvSelectionScene.h"

#include "engine/base/DebugLog.h"
#include "engine/base/Matrix.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/scenario/TalkManager.h"
#include "game/App.h"
#include "platform/os/ShiftJis.h"

namespace {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
namespace Math = TovoGameSDK4th::Base::Math;

// A pointer position far from every button, used to switch hovering and clicking off.
constexpr int kOff = -9999;
// This slot and the next are read as strings, the two after them as numbers, so string slot 100 is
// not the number slot 100 that holds the inner scene id.
constexpr int kAnswerImageSlot = 100;
constexpr int kIconImageSlot = 110;
constexpr int kAnswerCountSlot = 130;
constexpr int kAnswerIconSlot = 140;
constexpr int kAnswerX = 272;
constexpr POINT kPanelPos{112, 72};
constexpr POINT kIconPos{464, 104};
constexpr int kShowSteps = 15;
constexpr int kInputLockFrames = 30;
constexpr int kSetLayer = 160;
constexpr int kLayerOffsets[] = {40, 240, 140};

// The answers' heights by their number.
const std::vector<int>& AnswerRows(int count) {
    static const std::vector<int> rows[CAdvSelectionScene::kMaxAnswers + 1] = {
        {}, {270}, {262, 324}, {208, 270, 332}, {208, 258, 308, 358}};
    // The count is not checked here; Initialize keeps it between 0 and kMaxAnswers. For 0 the list
    // is empty and no button is placed.
    return rows[count];
}

void SetFilter(DWORD filter) {
    if (CD3DDevice* device = TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference::GetDevice()) {
        device->SetTextureFilter(0, filter, filter);
    }
}

// Only the low byte of alpha counts: 128 gives 0x80FFFFFF, but 256 would give a fully transparent
// white.
D3DCOLOR White(int alpha) { return (static_cast<D3DCOLOR>(alpha & 0xFF) << 24) | 0xFFFFFFu; }

}  // namespace

void CAdvSelectionScene::Initialize() {
    CApp* app = _App();
    DuruZudo::CGameData* data = app->GetGameData();
    m_Buttons.Set(app);
    _CreateCheckWindow();
    LoadSceneImage(m_PanelImage, "obj\\e_000_000.bmp");
    LoadSceneImage(m_IconImage, data->GetLocalSystemString(kIconImageSlot));
    m_Icons.SetTexture(&m_IconImage, 4, 1);
    // The number comes from the game data, and so from a save file.
    const int count = data->GetLocalSystemData(kAnswerCountSlot);
    const bool inRange = count >= 1 && count <= kMaxAnswers;
    // This number indexes the images, the buttons and the table of heights, so a value out of
    // range becomes 0 instead of reaching past them.
    m_Answers = inRange ? count : 0;
    if (!inRange) {
        TovoGameSDK4th::Base::DebugLog(SJIS("CAdvSelectionScene::Initialize() 選択肢の数が範囲外 : %d"), count);
    }
    for (int i = 0; i < m_Answers; ++i) {
        LoadSceneImage(m_AnswerImages[i], data->GetLocalSystemString(kAnswerImageSlot + i));
        DuruZudo::CButtonEx& button = m_AnswerButtons[i];
        button.Create(&m_AnswerImages[i], 1, 3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4);
        button.SetEnableUp(true);
        button.SetEnableDown(false);
        button.SetAutoRelease(false);
        // Buttons are added in answer order, so the index asked of m_Buttons later is the answer's
        // own number.
        m_Buttons.Add(&button, nullptr);
    }
    _Layout();
    m_Buttons.Activate();
    DuruZudo::CTalkManager* talk = _Talk();
    talk->ShowMsgWindow();
    _LockSystemButtons();
    const bool first = app->GetConfigData()->GetImageVariant() != 0;
    // The variant picks one of two layer sets. A nonzero variant shows layers 160, 200, 400 and
    // 300 and hides 161, 201, 401 and 301; zero does the reverse.
    const int shown = first ? kSetLayer : kSetLayer + 1;
    const int hidden = first ? kSetLayer + 1 : kSetLayer;
    for (int offset : kLayerOffsets) talk->ShowImage(shown + offset);
    talk->SetImageWave(shown, true);
    talk->ShowImage(shown);
    for (int offset : kLayerOffsets) talk->HideImage(hidden + offset);
    talk->SetImageWave(hidden, false);
    talk->HideImage(hidden);
}

void CAdvSelectionScene::_Layout() {
    const std::vector<int>& rows = AnswerRows(m_Answers);
    for (size_t i = 0; i < rows.size(); ++i) m_AnswerButtons[i].SetPos(kAnswerX, rows[i]);
    if (!m_ReplayVariant || m_Answers < 2) return;
    // A replay hides the answers not yet seen in the story.
    const DuruZudo::CGameData* data = _App()->GetGameData();
    for (int i = 0; i < m_Answers && i < 3; ++i) {
        // The button is moved off the screen rather than removed, so the other answers keep their
        // index and height. There are three such slots, so a fourth answer is not hidden.
        if (data->GetLocalSystemData(CAdvMainScene::kHiddenAnswerSlot + i) == 1) m_AnswerButtons[i].SetPos(9999, 9999);
    }
}

void CAdvSelectionScene::_UpdateAnswers(bool busy, bool handled) {
    CApp* app = _App();
    // Answers react only while the panel waits, the message layer is shown, the confirmation
    // window is at rest and no transition runs.
    const bool idle = busy || !_Talk()->IsMsgLayerShown() || _IsCheckWindowBusy() || m_State != kWaiting;
    if (idle) {
        m_Buttons.SetCursor(kOff, kOff, false);
    } else {
        POINT cursor{};
        app->GetMouse()->GetCursorPos(&cursor);
        // A click the talk manager has already taken still lets the button light up but does not
        // press it.
        m_Buttons.SetCursor(cursor.x, cursor.y, app->IsPushDecide() && !handled);
    }
    m_Buttons.Update();
}

void CAdvSelectionScene::_Step() {
    CApp* app = _App();
    switch (m_State) {
        case kStart:
            // The scale counts in thousandths, so the panel grows from half to full size while it
            // fades in.
            m_Scale.Set(500, 1000, -kShowSteps);
            m_Alpha.Set(0, 255, -kShowSteps);
            m_State = kShowing;
            return;
        case kShowing:
        case kHiding:
            m_Scale.Next();
            m_Alpha.Next();
            // Relies on the order of the states: kWaiting must directly follow kShowing, and
            // kHidden must directly follow kHiding.
            if (m_Scale.IsEnd() && m_Alpha.IsEnd()) ++m_State;
            return;
        case kWaiting:
            for (int i = 0; i < m_Answers; ++i) {
                if (m_Buttons.IsButtonEntered(i)) app->PlayCursorSound();
                if (!m_Buttons.IsButtonPressed(i)) continue;
                app->PlayDecideSound();
                // The lock of 30 frames is longer than the 15 steps of the shrinking, so the same
                // click cannot act on what comes next.
                app->GetKeyboard()->LockFrames(kInputLockFrames);
                app->GetMouse()->LockFrames(kInputLockFrames);
                // Taken before the answer is stored. The snapshot therefore holds the game without
                // this answer, with the choice scene as its inner scene, and going back opens the
                // choice again.
                Get()->TakeSnapshot();
                app->GetGameData()->SetLocalSystemData(CAdvMainScene::kChoiceSlot, i);
                m_Scale.Set(1000, 500, kShowSteps);
                m_Alpha.Set(255, 0, kShowSteps);
                m_State = kHiding;
                return;
            }
            return;
        case kHidden:
            _Talk()->ShowMsgWindow();
            // The main scene does not run the chart while this scene exists, so it is run from
            // here, once. The state is written after the call, so this object has to outlive it.
            Get()->RunStoryChart();
            m_State = kDone;
            return;
        default:
            return;
    }
}

void CAdvSelectionScene::_MessageButtons() {
    _HoverAndModeButtons();
    if (_TurnedOn(kTitle)) _OpenCheckWindow(CAdvCheckWindow::kTitle);
    // Once the question about going back is open, the remaining buttons are left for a later
    // frame.
    if (_AskBack()) return;
    if (_TurnedOn(kExit)) {
        // A replay ends at once without a question; in the story the confirmation window is opened
        // first.
        if (_IsReplay()) {
            Get()->_EndReplay();
            _StopVoices();
            _App()->PlayDecideSound();
        } else {
            _OpenCheckWindow(CAdvCheckWindow::kExit);
        }
        return;
    }
    _TextAndQuickButtons();
}

void CAdvSelectionScene::Update() {
    DuruZudo::CTalkManager* talk = _Talk();
    const bool busy = _IsBusy();
    if (busy || m_CheckWindow->IsOpen()) talk->HoldThisFrame();
    const bool yesPending = _UpdateCheckWindow(busy);
    // The result goes to the answers and to the right-click action, so that one click is not used
    // twice.
    const bool handled = _FeedPointer(busy, yesPending);
    Get()->GetDataPlate()->Update();
    _UpdateAnswers(busy, handled);
    _RefreshBackButton();
    _Step();
    _RightClickAction(handled, busy);
    _MessageButtons();
}

void CAdvSelectionScene::_DrawPanel(bool withMessage) {
    const SIZE screen = _App()->GetWindowSize();
    const float w = static_cast<float>(screen.cx), h = static_cast<float>(screen.cy);
    int hovered = -1;
    for (int j = 0; j < m_Answers; ++j) {
        // The icon cell belongs to the answer under the pointer. With none hovered, or a negative
        // number in the slot, cell 0 is shown.
        if (m_Buttons.IsButtonOver(j)) hovered = _App()->GetGameData()->GetLocalSystemData(kAnswerIconSlot + j);
    }
    const int icon = hovered >= 0 ? hovered : 0;
    CD3DDevice* device = TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference::GetDevice();
    // At rest everything is drawn at its plain position without matrices. The dark veil has alpha
    // 160, the value the fading veil below reaches at 255, so nothing jumps when the state
    // changes.
    if (m_State == kWaiting) {
        DrawFillRect(device, 0, 0, w, h, 0xa0000000);
        SetFilter(2);
        if (withMessage) _Talk()->DrawMessageIfShown();
        DrawSceneImage(m_PanelImage, kPanelPos.x, kPanelPos.y);
        m_Icons.DrawCell(icon, 0, static_cast<float>(kIconPos.x), static_cast<float>(kIconPos.y), 0xffffffff);
        m_Buttons.Draw();
        SetFilter(1);
        return;
    }
    const int a = m_Alpha.GetValue();
    const float s = static_cast<float>(m_Scale.GetValue()) / 1000.0f;
    D3DMATRIX toMiddle, scaling, back, zoom, scaled, panel, icons;
    // Scales about the middle of the window: move the middle to the origin, scale, move back. In
    // an 800 by 600 window at half size the panel corner (112, 72) lands at (256, 186).
    Math::MatrixTranslation(&toMiddle, -w / 2, -h / 2, 0.0f);
    Math::MatrixScaling(&scaling, s, s, 1.0f);
    Math::MatrixTranslation(&back, w / 2, h / 2, 0.0f);
    // MatrixMultiply puts its result into the middle argument, here the first matrix followed by
    // the third.
    Math::MatrixMultiply(&toMiddle, &scaled, &scaling);
    Math::MatrixMultiply(&scaled, &zoom, &back);
    DrawFillRect(device, 0, 0, w, h, static_cast<D3DCOLOR>(a * 160 / 255) << 24);
    SetFilter(2);
    if (withMessage) _Talk()->DrawMessageIfShown();
    D3DMATRIX at;
    Math::MatrixTranslation(&at, static_cast<float>(kPanelPos.x), static_cast<float>(kPanelPos.y), 0.0f);
    Math::MatrixMultiply(&at, &panel, &zoom);
    m_PanelImage.DrawTransformed(&panel, 0.0f, 0.0f, White(a));
    Math::MatrixTranslation(&at, static_cast<float>(kIconPos.x), static_cast<float>(kIconPos.y), 0.0f);
    Math::MatrixMultiply(&at, &icons, &zoom);
    m_Icons.DrawCellMatrix(icon, 0, &icons, 0.0f, 0.0f, White(a));
    // The buttons carry their own positions, so they take the zoom alone, without a translation
    // before it.
    m_Buttons.DrawTransformed(&zoom, White(a));
    SetFilter(1);
}

void CAdvSelectionScene::Draw() {
    _App()->GetDrawFrame()->Clear(0xff000000);
    _Talk()->DrawWithoutMessage();
    // The message is left out of the talk picture above and drawn inside the panel, so it lies
    // over the dark veil but under the answers.
    if (_Talk()->IsMsgLayerShown() && m_State != kStart) _DrawPanel(true);
    Get()->GetDataPlate()->Draw();
    m_CheckWindow->Draw();
}

void CAdvSelectionScene::DrawSnapshot() {
    _App()->GetDrawFrame()->Clear(0xff000000);
    _Talk()->DrawSmall();
    // The panel is asked to skip the message because it is drawn just below; the answers are then
    // drawn once more so that they lie on top of it.
    if (_Talk()->IsMsgLayerShown() && m_State != kStart) _DrawPanel(false);
    _Talk()->DrawMessage();
    Get()->GetDataPlate()->DrawSnapshot();
    m_Buttons.Draw();
}

// The plate is not passed on here, because the main scene owns it and restores it itself.
void CAdvSelectionScene::Restore() {
    _Talk()->Restore();
    m_CheckWindow->Restore();
    m_Buttons.Restore();
}

void CAdvSelectionScene::Sleep() {
    _Talk()->Sleep();
    m_CheckWindow->Sleep();
    m_Buttons.Sleep();
}

void CAdvSelectionScene::Wakeup() {
    _Talk()->Wakeup();
    m_CheckWindow->Wakeup();
    m_Buttons.Wakeup();
}
