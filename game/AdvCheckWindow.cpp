#include "game/AdvCheckWindow.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/DebugLog.h"
#include "engine/base/Matrix.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DTexture.h"
#include "game/App.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/WinUser.h"
#include "platform/window/Window.h"

namespace Math = TovoGameSDK4th::Base::Math;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;

namespace {

// The window's picture of each kind (none for the notices, drawn as text).
const char* const kWindowImages[] = {"obj\\d_000_001.bmp", "obj\\d_000_000.bmp", "obj\\c_000_011.bmp",
                                     "obj\\c_000_008.bmp", "obj\\c_000_017.bmp", nullptr,
                                     nullptr,                "obj\\d_000_002.bmp"};
const char* const kButtonSheets[] = {"obj\\c_001_000.bmp", "obj\\c_001_001.bmp"};
// A notice's one button.
constexpr const char* kOkSheet = "obj\\c_000_014.bmp";
constexpr POINT kWindowPos{112, 72};
constexpr POINT kButtonPos[2] = {{320, 262}, {320, 306}};
// Where the buttons are drawn while the window zooms (and stay afterwards).
constexpr POINT kAnimatedButtonPos[2] = {{320, 306}, {320, 364}};
constexpr D3DCOLOR kDim = 0xa0000000;
constexpr int kFrames = 15;
// The comment field of kind 4 and the area a click opens it in.
constexpr POINT kFieldPos{172, 273};
constexpr RECT kFieldArea{172, 273, 642, 293};
// The notice: a panel the size of the window images, its text (one part a
// language, a blank line between them) above its one button.
constexpr SIZE kPanelSize{576, 360};
constexpr D3DCOLOR kPanel = 0xf0151b30u;
constexpr int kNoticeFontType = 1;  // proportional Gothic
constexpr int kNoticeFontSize = 20;
constexpr int kNoticeLineInterval = 6;
constexpr int kNoticePartGap = kNoticeLineInterval + kNoticeFontSize + kNoticeLineInterval;
constexpr int kNoticeLines = 3;
constexpr int kNoticeColumns = 48;

// A question for the system's message box, when its window cannot be shown.
struct Question {
    const char* japanese;
    const char* english;
};

Question QuestionOf(int kind) {
    if (const CAdvCheckWindow::Notice* notice = CAdvCheckWindow::FindNotice(kind))
        return {notice->japanese, notice->english};
    switch (kind) {
    case CAdvCheckWindow::kExit: return {SJIS("ゲームを終了します。\nよろしいですか？"), "Quit the game?"};
    case CAdvCheckWindow::kTitle: return {SJIS("タイトルに戻ります。\nよろしいですか？"), "Return to the title?"};
    case CAdvCheckWindow::kComment: return {SJIS("データを上書きします。\nよろしいですか？"), "Overwrite this save?"};
    case CAdvCheckWindow::kBackToChoice:
        return {SJIS("前の選択肢に戻ります。\nよろしいですか？"), "Go back to your last choice?"};
    default: return {SJIS("よろしいですか？"), "Are you sure?"};
    }
}

}  // namespace

std::span<const CAdvCheckWindow::Notice> CAdvCheckWindow::Notices() {
    static const Notice kNotices[] = {
        {kSaveFailed, SJIS("セーブできませんでした。\nデータはそのままです"),
         "The game could not be saved.\nThe save data is unchanged."},
        // Shown in the story, on the load screen and on the main menu: it
        // says only what holds in all three.
        {kLoadFailed, SJIS("ロードできませんでした。\n何も変わっていません"),
         "The save could not be loaded.\nNothing has been changed."},
    };
    return kNotices;
}

const CAdvCheckWindow::Notice* CAdvCheckWindow::FindNotice(int kind) {
    for (const Notice& notice : Notices())
        if (notice.kind == kind) return &notice;
    return nullptr;
}

bool CAdvCheckWindow::_ConfirmOn() {
    return IsNotice(m_Kind) || Get() == nullptr || Get()->GetConfigData()->IsConfirmWindowOn();
}

void CAdvCheckWindow::Open(int kind) {
    if (m_State == kOpening || m_State == kOpen) return;
    m_State = kOpening;
    m_Result = kNone;
    m_Kind = kind;
    m_Scale.Set(500, 1000, -kFrames);
    m_Alpha.Set(0, 255, -kFrames);
    m_Window.Release();
    m_Asked = false;
    bool loaded = true;
    if (kind >= 0 && kind < static_cast<int>(std::size(kWindowImages)) && kWindowImages[kind] != nullptr)
        loaded = LoadSceneImage(m_Window, kWindowImages[kind]);
    for (int i = 0; i < 2; ++i) {
        const char* sheet = i == kYes && IsNotice(kind) ? kOkSheet : kButtonSheets[i];
        loaded = LoadSceneImage(m_Sheets[i], sheet) && loaded;
        DuruZudo::CButton& button = m_Buttons[i];
        button.Create(&m_Sheets[i], 1, 3, 0, 0, 0, 1, 0, 2, 0, 2, 0, 2);
        button.SetAutoRelease(false);
        button.SetEnableDown(false);
        button.SetPos(kButtonPos[i].x, kButtonPos[i].y);
    }
    if (kind == kComment && Get() != nullptr) {
        DuruZudo::CEditTextTexture* field = Get()->GetEditTextTexture();
        field->SetPos(kFieldPos.x, kFieldPos.y);
        field->UpdateCursor(true);
    }
    if (IsNotice(kind)) m_Buttons[kNo].SetLock();
    if (!_ConfirmOn()) {
        _Answer(kYes);
        return;
    }
    if (!loaded) {
        _AskInstead();
        return;
    }
    if (const Notice* notice = FindNotice(kind)) _LayOutNotice(*notice);
}

std::span<DuruZudo::CStringTexture> CAdvCheckWindow::GetNoticeParts() {
    return std::span(m_NoticeParts).first(m_NoticePartCount);
}

// Each part is laid out on its own and centred across the area; together,
// a blank line's height apart, they stand in the middle of it.
void CAdvCheckWindow::_LayOutNotice(const Notice& notice) {
    const std::vector<std::string_view> texts = window::BoxTextParts(notice.japanese, notice.english);
    m_NoticePartCount = std::min(texts.size(), std::size(m_NoticeParts));
    int total = -kNoticePartGap;
    for (size_t i = 0; i < m_NoticePartCount; ++i) {
        DuruZudo::CStringTexture& part = m_NoticeParts[i];
        part.Clear();
        part.SetMaxLineNum(kNoticeLines);
        part.SetMaxCharNum(kNoticeColumns);
        part.SetFontType(kNoticeFontType);
        part.SetLineInterval(kNoticeLineInterval);
        part.GetFont().SetSize(kNoticeFontSize, 0);
        part.SetFontColor(0xffffffff);
        part.SetString(std::string(texts[i]));
        int height = 0;
        part.GetSize(nullptr, &height);
        total += height + kNoticePartGap;
    }
    const RECT& area = kNoticeArea;
    int top = area.top + (area.bottom - area.top - total) / 2;
    for (DuruZudo::CStringTexture& part : GetNoticeParts()) {
        int width = 0, height = 0;
        part.GetSize(&width, &height);
        part.SetPos(area.left + (area.right - area.left - width) / 2, top);
        part.ShowNow();
        top += height + kNoticePartGap;
    }
}

// A window without its pictures could be neither seen nor answered: the
// system's message box asks the same question, and the window stays unseen.
void CAdvCheckWindow::_AskInstead() {
    TovoGameSDK4th::Base::DebugLog(
        SJIS("CAdvCheckWindow::Open() 確認ウィンドウの画像がないため、メッセージボックスで確認します kind=%d"), m_Kind);
    m_Asked = true;
    const HWND owner = Get() != nullptr ? Get()->GetHWnd() : nullptr;
    const Question question = QuestionOf(m_Kind);
    const std::string text = window::BoxText(question.japanese, question.english);
    const std::string caption = window::BoxText(SJIS("確認"), "Confirm", " / ");
    if (IsNotice(m_Kind)) {
        MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
        _Answer(kYes);
        return;
    }
    const int answer = MessageBoxA(owner, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION);
    _Answer(answer == IDYES ? kYes : kNo);
}

void CAdvCheckWindow::_Answer(int result) {
    m_Buttons[kYes].SetDown();
    m_Buttons[kNo].SetLock();
    m_State = kOpen;
    m_Result = result;
}

bool CAdvCheckWindow::_Unseen() { return !_ConfirmOn() || m_Asked; }

void CAdvCheckWindow::Close() {
    if (m_State == kClosing || m_State == kClosed) return;
    m_State = kClosing;
    m_Scale.Set(1000, 500, kFrames);
    m_Alpha.Set(255, 0, kFrames);
    if (_Unseen()) _SetClosed();
    _DisableField();
}

void CAdvCheckWindow::_DisableField() {
    if (Get() == nullptr) return;
    DuruZudo::CEditTextTexture* field = Get()->GetEditTextTexture();
    if (field->IsEnable()) field->Disable();
}

void CAdvCheckWindow::_ReleaseImages() {
    for (DuruZudo::CButton& button : m_Buttons) button.Release();
    for (CSceneImage& sheet : m_Sheets) sheet.Release();
    m_Window.Release();
    for (DuruZudo::CStringTexture& part : m_NoticeParts) part.Clear();
    m_NoticePartCount = 0;
}

void CAdvCheckWindow::_Reset() {
    _ReleaseImages();
    m_State = kClosed;
    m_Result = kNone;
    _DisableField();
}

void CAdvCheckWindow::SetCursor(int x, int y, bool click) {
    if (Get() == nullptr || m_State != kOpen) return;
    for (DuruZudo::CButton& button : m_Buttons) {
        if (HasResult()) button.Update(-9999, -9999, false);
        else button.Update(x, y, click);
    }
}

void CAdvCheckWindow::Update() {
    CApp* app = Get();
    for (int i = 0; i < 2; ++i) {
        DuruZudo::CButton& button = m_Buttons[i];
        button.UpdateAutoRelease();
        if (button.IsEntered() && app != nullptr) app->PlayCursorSound();
        if (!button.IsPressed() || HasResult()) continue;
        if (app != nullptr) app->PlayDecideSound();
        m_Result = i;
    }
    _DecideNotice();
    if (IsAnimating()) _Animate();
    if (m_Kind != kComment || app == nullptr) return;
    DuruZudo::CEditTextTexture* field = app->GetEditTextTexture();
    if (m_State == kOpen && app->GetMouse()->IsLeftPush()) {
        POINT cursor{};
        app->GetMouse()->GetCursorPos(&cursor);
        if (cursor.x > kFieldArea.left && cursor.x < kFieldArea.right && cursor.y > kFieldArea.top &&
            cursor.y < kFieldArea.bottom) {
            app->PlayDecideSound();
            field->Enable();
            field->UpdateCursor(true);
        }
    }
    // The decide and cancel keys rest while the player types.
    if (field->IsEnable()) app->GetKeyboard()->Lock(100);
}

// A notice has one answer: the decide key (Space) gives it wherever the
// pointer is, as Escape and the right button close it; a click still has
// to hit OK.
void CAdvCheckWindow::_DecideNotice() {
    CApp* app = Get();
    if (app == nullptr || !IsNotice(m_Kind) || m_State != kOpen || HasResult()) return;
    if (!app->IsPushDecide() || app->GetMouse()->IsLeftPush()) return;
    app->PlayDecideSound();
    m_Buttons[kYes].SetDown();
    m_Result = kYes;
}

void CAdvCheckWindow::_Animate() {
    m_Scale.Next();
    m_Alpha.Next();
    if (!m_Scale.IsEnd() || !m_Alpha.IsEnd()) return;
    if (m_State == kOpening) {
        m_State = kOpen;
        return;
    }
    _ReleaseImages();
    _SetClosed();
}

// A closed window has no answer: a caller waiting for one would act on the
// old one every frame.
void CAdvCheckWindow::_SetClosed() {
    m_State = kClosed;
    m_Result = kNone;
}

void CAdvCheckWindow::Restore() {
    if (Get() == nullptr) return;
    for (DuruZudo::CButton& button : m_Buttons) button.Restore();
}

void CAdvCheckWindow::Draw() {
    if (_Unseen() || m_State == kClosed || Get() == nullptr) return;
    if (IsAnimating()) {
        _DrawAnimated();
        return;
    }
    const SIZE size = Get()->GetWindowSize();
    CD3DDevice* device = Get()->GetDrawFrame()->GetDevice();
    DrawFillRect(device, 0, 0, static_cast<float>(size.cx), static_cast<float>(size.cy), kDim);
    _DrawWindow(nullptr, 255);
    m_Buttons[kYes].Draw(0xffffffff);
    if (!IsNotice(m_Kind)) m_Buttons[kNo].Draw(0xffffffff);
    _DrawField();
}

void CAdvCheckWindow::_DrawWindow(const D3DMATRIX* zoom, int alpha) {
    const auto x = static_cast<float>(kWindowPos.x), y = static_cast<float>(kWindowPos.y);
    if (!IsNotice(m_Kind)) {
        if (zoom == nullptr) DrawSceneImage(m_Window, kWindowPos.x, kWindowPos.y);
        else m_Window.DrawTransformed(zoom, x, y, AlphaColour(alpha));
        return;
    }
    // The panel and its text fade in and out in place.
    const D3DCOLOR colour = (static_cast<D3DCOLOR>((kPanel >> 24) * alpha / 255) << 24) | (kPanel & 0xffffffu);
    DrawFillRect(Get()->GetDrawFrame()->GetDevice(), x, y, x + kPanelSize.cx, y + kPanelSize.cy, colour);
    for (DuruZudo::CStringTexture& part : GetNoticeParts()) {
        part.SetAlpha(alpha);
        part.Draw();
    }
}

void CAdvCheckWindow::_DrawField() {
    if (m_Kind != kComment) return;
    DuruZudo::CEditTextTexture* field = Get()->GetEditTextTexture();
    field->Update();
    field->Draw();
}

void CAdvCheckWindow::_DrawAnimated() {
    const SIZE size = Get()->GetWindowSize();
    const int alpha = m_Alpha.GetValue();
    const float scale = static_cast<float>(m_Scale.GetValue()) / 1000.0f;
    CD3DDevice* device = Get()->GetDrawFrame()->GetDevice();
    DrawFillRect(device, 0, 0, static_cast<float>(size.cx), static_cast<float>(size.cy),
                 static_cast<D3DCOLOR>(alpha * 160 / 255) << 24);
    // Scaled about the middle of the screen.
    const float cx = static_cast<float>(size.cx) / 2, cy = static_cast<float>(size.cy) / 2;
    D3DMATRIX toMiddle, scaling, back, zoom;
    Math::MatrixTranslation(&toMiddle, -cx, -cy, 0.0f);
    Math::MatrixScaling(&scaling, scale, scale, 1.0f);
    Math::MatrixTranslation(&back, cx, cy, 0.0f);
    Math::MatrixMultiply(&toMiddle, &zoom, &scaling);
    Math::MatrixMultiply(&zoom, &zoom, &back);
    if (device != nullptr) device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    _DrawWindow(&zoom, alpha);
    for (int i = 0; i < (IsNotice(m_Kind) ? 1 : 2); ++i) {
        DuruZudo::CButton& button = m_Buttons[i];
        const POINT pos = kAnimatedButtonPos[i];
        button.SetPos(pos.x, pos.y);
        // The button draws through matrix x its position: undo the position
        // first, so the zoom applies to the placed button.
        D3DMATRIX unplace, place, matrix;
        Math::MatrixTranslation(&unplace, static_cast<float>(-pos.x), static_cast<float>(-pos.y), 0.0f);
        Math::MatrixTranslation(&place, static_cast<float>(pos.x), static_cast<float>(pos.y), 0.0f);
        Math::MatrixMultiply(&place, &matrix, &zoom);
        Math::MatrixMultiply(&matrix, &matrix, &unplace);
        button.DrawMatrix(AlphaColour(alpha), &matrix);
    }
    if (device != nullptr) device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}
