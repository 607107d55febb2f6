/*
 * Runs one grid of numbered slots as either the save or the load screen; m_Load picks the
 * background, the number of pages and what a press does. SelectPage reads the page's records and
 * pictures from disk into per-slot arrays, which the button locks, the drawing and LoadGame then
 * use. Update either hands the frame to the comment entry or goes through the menu bar, the pages
 * and the slots in that order. Saves go through SaveSlot, which reads the page again so that the
 * screen matches the disk. The application's one edit field serves both for typing a comment and
 * for showing saved ones, so the order in which its text is set and read matters.
 */
#include "game/DataScene.h"

#include <cstdio>

#include "engine/base/FindFile.h"
#include "engine/base/Utility.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DTexture.h"
#include "game/App.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"

using TovoGameSDK4th::Base::Auxiliary::GetUserDataDirectory;

namespace {

// The cursor's value before GetCursorPos fills it, far outside every button.
constexpr int kOff = -9999;
// Black at alpha 0xa0, 160 of 255: the screen stays visible behind the comment entry.
constexpr D3DCOLOR kDim = 0xa0000000;
constexpr POINT kCommentEntryPos{172, 273};
constexpr POINT kCommentPos{143, 480};
// While a comment is typed: the field under the typed text and its label
// above it, left of the OK button (a comment of 48 single-byte letters
// reaches a little past its end).
constexpr RECT kCommentField{139, 476, 512, 500};
constexpr D3DCOLOR kCommentFieldFill = 0xff080c18;
constexpr D3DCOLOR kCommentFieldLine = 0xff8fa6d8;
constexpr POINT kCommentLabelPos{139, 455};
constexpr int kCommentLabelFontType = 1;  // proportional Gothic
constexpr int kCommentLabelFontSize = 14;
constexpr POINT kOkPos{520, 504};
constexpr int kLockedAlpha = 80;
constexpr int kDigitY = 451;
// A thumbnail's place.
constexpr SIZE kPictureSize{100, 75};

}  // namespace

// lastSaved counts from 0, unlike the slot numbers: 45 (slot 46) gives page 2, while -1 or 120
// gives page 0. The quick save page is therefore never the one opened first.
int CDataScene::FirstPage(int lastSaved) {
    if (lastSaved < 0 || lastSaved >= kSavePages * kSlotsPerPage) return 0;
    return lastSaved / kSlotsPerPage;
}

std::string CDataScene::MakeComment(const std::string& text) { return CApp::CutComment(text); }

std::string CDataScene::SlotPath(int number, const char* suffix, const char* extension) {
    return CApp::SavePath(number, suffix, extension);
}

void CDataScene::Initialize() {
    CApp* app = Get();
    LoadSceneImage(m_Background, m_Load ? "obj\\c_000_010.bmp" : "obj\\c_000_000.bmp");
    m_Bar.Create(app, &m_CheckWindow, m_Load ? CMenuBar::kLoad : CMenuBar::kSave, false);
    LoadSceneImage(m_PageSheet, "obj\\c_000_003.bmp");
    // The save screen never adds the quick save button to its manager, so loops over the pages run
    // to GetCount(), not to kPageCount.
    const int pages = m_Load ? kPageCount : kSavePages;
    for (int p = 0; p < pages; ++p) {
        DuruZudo::CButton& button = m_Pages[p];
        button.Create(&m_PageSheet, 7, 3, p, 0, p, 1, p, 2, p, 2, p, 2);
        button.SetPos(p == kQuickSavePage ? 520 : 40 + 80 * p, 528);
        // Added in page order: the index in the manager is the page number, which SelectPage and
        // Update rely on. The frames and slots below are added by position in the same way.
        m_PageManager.Add(&button, nullptr);
    }
    LoadSceneImage(m_FrameSheet, "obj\\c_000_002.bmp");
    LoadSceneImage(m_SlotSheet, "obj\\c_000_001.bmp");
    for (int i = 0; i < kSlotsPerPage; ++i) {
        m_Frames[i].Create(&m_FrameSheet, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        m_Slots[i].Create(&m_SlotSheet, 1, 5, 0, 0, 0, 1, 0, 2, 0, 2, 0, 0);
        for (DuruZudo::CButton* button : {&m_Frames[i], &m_Slots[i]}) button->SetPos(_FramePos(i).x, _FramePos(i).y);
        m_FrameManager.Add(&m_Frames[i], nullptr);
        m_SlotManager.Add(&m_Slots[i], nullptr);
    }
    LoadSceneImage(m_Digits, "obj\\c_000_005.bmp");
    m_DigitCells.SetTexture(&m_Digits, 14, 1);
    LoadSceneImage(m_Indicator, "obj\\c_000_007.bmp");
    LoadSceneImage(m_OkSheet, "obj\\c_010_000.bmp");
    m_Ok.Create(&m_OkSheet, 1, 3, 0, 0, 0, 1, 0, 2, 0, 2, 0, 2);
    m_Ok.SetPos(kOkPos.x, kOkPos.y);
    m_OkManager.Add(&m_Ok, nullptr);
    for (CButtonManager* manager : {&m_PageManager, &m_FrameManager, &m_SlotManager, &m_OkManager}) {
        manager->Activate();
        manager->Set(app);
    }
    // Needs the managers filled, since SelectPage sets their buttons by index. Global value 0 is
    // the zero-based slot that SaveSlot stores.
    SelectPage(FirstPage(app->GetConfigData()->GetGlobalData(0)));
    m_Bar.ApplyLocks();
    m_CheckWindow.Set(app);
}

// ---- pages and slots ----

void CDataScene::SelectPage(int page) {
    // Also serves as a refresh: SaveSlot calls it with its page to read all 20 slots from disk
    // again.
    m_Page = page;
    for (int p = 0; p < m_PageManager.GetCount(); ++p) {
        if (p == page) m_PageManager.SetButtonDown(p);
        else m_PageManager.SetButtonUp(p);
    }
    for (int i = 0; i < kSlotsPerPage; ++i) _LoadSlot(page, i);
    _UpdateSlotButtons();
}

// A slot whose files are not of one save shows empty; one whose files
// are, but whose records do not load, shows damaged (without its picture).
void CDataScene::_LoadSlot(int page, int i) {
    // Slot numbers count from 1: page 2, position 5 is slot 46.
    const int n = page * kSlotsPerPage + i + 1;
    // Emptied before any check, so that each early return below leaves an empty slot and not the
    // one of the page shown before.
    m_Games[i].Clear();
    m_Snapshots[i].Clear();
    m_Thumbnails[i].Release();
    m_Damaged[i] = false;
    if (!CApp::Slot(n).Settle()) return;
    const std::string record = SlotPath(n, "", "sav");
    if (!TovoGameSDK4th::Base::File::FileExists(record)) return;
    // Both records are needed to go on with a game. When either fails both are cleared, so that a
    // damaged slot does not count as occupied too.
    if (!m_Games[i].Load(record) || !m_Snapshots[i].Load(SlotPath(n, "s", "sav"))) {
        m_Games[i].Clear();
        m_Snapshots[i].Clear();
        m_Damaged[i] = true;
        return;
    }
    LoadSceneImage(m_Thumbnails[i], SlotPath(n, "", "bmp"));
}

void CDataScene::_UpdateSlotButtons() {
    for (int i = 0; i < kSlotsPerPage; ++i) {
        // On the load screen a damaged slot stays open to presses, so that LoadGame can tell the
        // player about it; only empty ones are locked. The save screen locks none.
        const bool usable = _IsOccupied(i) || m_Damaged[i] || !m_Load;
        if (usable) {
            m_SlotManager.SetButtonUp(i);
            m_FrameManager.SetButtonUp(i);
        } else {
            m_SlotManager.LockButton(i);
            m_FrameManager.LockButton(i);
        }
        m_SlotManager.SetAlpha(i, usable ? 255 : kLockedAlpha);
        m_FrameManager.SetAlpha(i, 255);
    }
}

// The comment is whatever the shared edit field holds at this moment: the typed text after an
// entry, or the text last set there when an overwrite was confirmed. For page 2, position 5 the
// files get number 46 and the configuration gets 45, the latter only once the save has succeeded.
// The page is read again after a failure too.
bool CDataScene::SaveSlot(int page, int position) {
    CApp* app = Get();
    const int n = page * kSlotsPerPage + position + 1;
    const bool saved = app->SaveRunningGame(n, MakeComment(app->GetEditTextTexture()->GetText()));
    if (saved) {
        app->GetConfigData()->SetGlobalData(0, page * kSlotsPerPage + position);
        app->GetConfigData()->Save();
    } else {
        m_CheckWindow.Open(CAdvCheckWindow::kSaveFailed);
    }
    SelectPage(page);
    return saved;
}

// ---- the frame ----

void CDataScene::Update() {
    CApp* app = Get();
    if (app->IsTransition()) return;
    if (m_Commenting) {
        _HandleComment();
        return;
    }
    m_Bar.FeedCursor({&m_PageManager, &m_FrameManager, &m_SlotManager});
    const CMenuBar::Result bar = m_Bar.HandleInput();
    if (bar.windowClosed) _UpdateSlotButtons();
    if (bar.yesKind == CAdvCheckWindow::kComment || CAdvCheckWindow::IsNotice(bar.yesKind)) {
        // Closed before saving: SaveSlot may open this same window with the failure notice, which
        // a later Close would take away.
        m_CheckWindow.Close();
        if (bar.yesKind == CAdvCheckWindow::kComment) SaveSlot(m_Page, m_PendingSlot);
        _UpdateSlotButtons();
    }
    if (bar.endFrame) return;
    for (int p = 0; p < m_PageManager.GetCount(); ++p) {
        if (m_PageManager.IsButtonEntered(p)) app->PlayCursorSound();
        if (!m_PageManager.IsButtonPressed(p)) continue;
        app->PlayDecideSound();
        SelectPage(p);
    }
    _HandleSlots();
}

void CDataScene::_HandleSlots() {
    CApp* app = Get();
    for (int i = 0; i < kSlotsPerPage; ++i) {
        if (m_SlotManager.IsButtonEntered(i)) app->PlayCursorSound();
        if (!m_SlotManager.IsButtonPressed(i)) continue;
        app->PlayDecideSound();
        _PressSlot(i);
        // One load at most in a frame; the remaining slots are not looked at, whether it succeeded
        // or not.
        if (m_Load) return;
    }
}

void CDataScene::_PressSlot(int i) {
    CApp* app = Get();
    if (m_Load) {
        LoadGame(i);
        return;
    }
    // With the confirmation setting off, an occupied or damaged slot goes straight to the comment
    // entry like a free one. With it on, a yes makes Update save into m_PendingSlot without a
    // comment being typed.
    if ((_IsOccupied(i) || m_Damaged[i]) && app->GetConfigData()->IsConfirmWindowOn()) {
        m_PendingSlot = i;
        m_CheckWindow.Open(CAdvCheckWindow::kComment);
        m_CommentPos = -1;
        m_Commenting = false;
        if (app->GetEditTextTexture()->IsEnable()) app->GetEditTextTexture()->Disable();
        return;
    }
    _StartComment(i);
}

void CDataScene::_StartComment(int i) {
    if (m_Commenting && m_CommentPos == i) return;
    if (m_Commenting) {
        m_SlotManager.SetButtonUp(m_CommentPos);
        m_CommentPos = i;
        m_SlotManager.SetButtonUp(i);
        return;
    }
    m_CommentPos = i;
    m_Commenting = true;
    DuruZudo::CEditTextTexture* field = Get()->GetEditTextTexture();
    field->Enable();
    field->SetPos(kCommentEntryPos.x, kCommentEntryPos.y);
    // Emptied because _DrawSlotInfo puts the comment of the slot under the cursor into this same
    // field.
    field->SetText("");
    field->UpdateCursor(true);
    m_OkManager.SetButtonUp(0);
    m_SlotManager.SetButtonUp(i);
}

// While a comment is typed only the OK button and the text field respond.
void CDataScene::_HandleComment() {
    CApp* app = Get();
    // Set back to 100 at the end of the method; an early return in between would leave both
    // devices at 0.
    app->GetKeyboard()->Lock(0);
    app->GetMouse()->Lock(0);
    POINT cursor{kOff, kOff};
    app->GetMouse()->GetCursorPos(&cursor);
    m_OkManager.SetCursor(cursor.x, cursor.y, app->IsPushDecide());
    m_OkManager.Update();
    if (m_OkManager.IsButtonPressed(0)) {
        // SaveSlot reads the field's text after this, so the text has to outlive Disable.
        app->GetEditTextTexture()->Disable();
        SaveSlot(m_Page, m_CommentPos);
        _UpdateSlotButtons();
        // The entry ends after a failed save too: Update must reach the menu bar again for the
        // failure window to be answered.
        m_Commenting = false;
        app->PlayDecideSound();
    }
    app->GetKeyboard()->Lock(100);
    app->GetMouse()->Lock(100);
}

// A damaged slot never reaches RestoreGame, as its records were cleared. Both kinds of failure end
// in the same window; only the damaged one plays the cancel sound.
bool CDataScene::LoadGame(int i) {
    if (m_Damaged[i]) {
        Get()->PlayCancelSound();
    } else if (Get()->RestoreGame(m_Games[i], m_Snapshots[i])) {
        return true;
    }
    m_CheckWindow.Open(CAdvCheckWindow::kLoadFailed);
    return false;
}

// ---- drawing ----

void CDataScene::_DrawDigit(int digit, int x) {
    // The strip has 14 cells: 0 to 9 are the digits, and 10 to 13 follow the year, month, day and
    // hour of the save date.
    m_DigitCells.DrawCell(digit, 0, static_cast<float>(x), kDigitY, 0xffffffff);
}

void CDataScene::_DrawSlotInfo(int i) {
    const int n = m_Page * kSlotsPerPage + i + 1;
    // Always three digits: slot 46 is drawn as 0, 4, 6.
    _DrawDigit(n / 100 % 10, 222);
    _DrawDigit(n / 10 % 10, 240);
    _DrawDigit(n % 10, 258);
    const DuruZudo::CGameData& game = m_Games[i];
    const int year = game.GetLocalSystemData(0), month = game.GetLocalSystemData(1), day = game.GetLocalSystemData(2);
    const int hour = game.GetLocalSystemData(3), minute = game.GetLocalSystemData(4);
    _DrawDigit(year / 1000 % 10, 328);
    _DrawDigit(year / 100 % 10, 342);
    _DrawDigit(year / 10 % 10, 356);
    _DrawDigit(year % 10, 370);
    _DrawDigit(10, 384);
    // Month and day drop a leading zero but keep their columns: month 7 leaves x 398 empty and
    // draws 7 at 412. Hour and minute always show two digits.
    if (month > 9) _DrawDigit(month / 10 % 10, 398);
    _DrawDigit(month % 10, 412);
    _DrawDigit(11, 426);
    if (day > 9) _DrawDigit(day / 10 % 10, 440);
    _DrawDigit(day % 10, 454);
    _DrawDigit(12, 468);
    _DrawDigit(hour / 10 % 10, 534);
    _DrawDigit(hour % 10, 548);
    _DrawDigit(13, 562);
    _DrawDigit(minute / 10 % 10, 576);
    _DrawDigit(minute % 10, 590);
    // During an entry the shared field holds what the player is typing; setting the saved comment
    // here would overwrite it on every frame.
    if (m_Commenting) return;
    DuruZudo::CEditTextTexture* field = Get()->GetEditTextTexture();
    field->SetPos(kCommentPos.x, kCommentPos.y);
    field->SetText(game.comment);
    field->Draw();
}

// Laid out once, the first time a comment is typed.
void CDataScene::_LayOutCommentLabel() {
    if (m_CommentLabel.IsShow()) return;
    m_CommentLabel.SetMaxLineNum(1);
    m_CommentLabel.SetMaxCharNum(32);
    m_CommentLabel.SetFontType(kCommentLabelFontType);
    m_CommentLabel.GetFont().SetSize(kCommentLabelFontSize, 0);
    m_CommentLabel.SetFontColor(0xffb8c4e0);
    m_CommentLabel.SetString(window::BoxText(SJIS("コメント"), "Comment", "  "));
    m_CommentLabel.SetPos(kCommentLabelPos.x, kCommentLabelPos.y);
    m_CommentLabel.ShowNow();
}

void CDataScene::_DrawCommentEntry() {
    using FloatRect = TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
    CApp* app = Get();
    const SIZE size = app->GetWindowSize();
    auto* device = app->GetDrawFrame()->GetDevice();
    // Covers everything drawn so far; the chosen slot's cell is then drawn again on top, so that
    // it stands out from the dimmed grid.
    DrawFillRect(device, 0, 0, static_cast<float>(size.cx), static_cast<float>(size.cy), kDim);
    const POINT at = _FramePos(m_CommentPos);
    const auto x = static_cast<float>(at.x), y = static_cast<float>(at.y);
    // The third cell of the slot sheet: cells are 84 high, so it runs from 2 * 84 = 168 to 252.
    m_SlotSheet.Draw(FloatRect{x, y, x + 107, y + 84}, FloatRect{0, 168, 107, 252}, 0xffffffff);
    // The field: its line, then its inside one pixel in.
    const FloatRect f{static_cast<float>(kCommentField.left), static_cast<float>(kCommentField.top),
                      static_cast<float>(kCommentField.right), static_cast<float>(kCommentField.bottom)};
    // Two fills make a border one pixel wide: the line colour over 139..512 by 476..500, then the
    // inside over 140..511 by 477..499.
    DrawFillRect(device, f.left, f.top, f.right, f.bottom, kCommentFieldLine);
    DrawFillRect(device, f.left + 1, f.top + 1, f.right - 1, f.bottom - 1, kCommentFieldFill);
    _LayOutCommentLabel();
    m_CommentLabel.Draw();
    DuruZudo::CEditTextTexture* field = app->GetEditTextTexture();
    // Moves the field from where _StartComment put it to the place where saved comments are shown.
    field->SetPos(kCommentPos.x, kCommentPos.y);
    field->Draw();
    m_OkManager.Draw();
}

void CDataScene::Draw() {
    DrawSceneImage(m_Background, 0, 0);
    m_PageManager.Draw();
    m_FrameManager.Draw();
    for (int i = 0; i < kSlotsPerPage; ++i) {
        // Pictures sit two pixels inside the frame: slot position 7 has its frame at 297, 178 and
        // its picture at 299, 180.
        if (m_Damaged[i]) m_DamagedMark.Draw(_FramePos(i).x + 2, _FramePos(i).y + 2, kPictureSize.cx, kPictureSize.cy);
        else DrawSceneImage(m_Thumbnails[i], _FramePos(i).x + 2, _FramePos(i).y + 2);
    }
    m_SlotManager.Draw();
    const int lastSaved = Get()->GetConfigData()->GetGlobalData(0);
    const int newestQuick = Get()->GetConfigData()->GetGlobalData(5);
    for (int i = 0; i < kSlotsPerPage; ++i) {
        if (!_IsOccupied(i)) continue;
        const int n = m_Page * kSlotsPerPage + i + 1;
        // The two values count differently: lastSaved 45 marks slot 46, while newestQuick 121
        // marks slot 121 itself. A newestQuick of 0 matches no slot.
        if (m_Page * kSlotsPerPage + i == lastSaved || n == newestQuick) {
            DrawSceneImage(m_Indicator, _FramePos(i).x, _FramePos(i).y);
        }
        if (m_SlotManager.IsButtonOver(i)) _DrawSlotInfo(i);
    }
    m_Bar.Draw();
    m_CheckWindow.Draw();
    // Drawn last, because its dimming has to cover the menu bar as well.
    if (m_Commenting) _DrawCommentEntry();
}

void CDataScene::Restore() {
    for (CButtonManager* manager : {&m_PageManager, &m_FrameManager, &m_SlotManager}) manager->Restore();
    m_Bar.Restore();
    m_CheckWindow.Restore();
}

void CDataScene::Sleep() {
    m_Bar.Sleep();
    m_CheckWindow.Sleep();
}

void CDataScene::Wakeup() {
    m_Bar.Wakeup();
    m_CheckWindow.Wakeup();
}
