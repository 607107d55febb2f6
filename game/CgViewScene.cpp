/*
 * Shows picture entries as pages of thumbnails, and one entry at full size in a viewer pushed on
 * top. The two scenes talk through the shared CgViewCursor: the gallery writes the chosen category
 * and index before it pushes the viewer, the viewer updates them with each picture it loads, and
 * the gallery turns to that page when it runs again. In the viewer, clicks, the wheel, the panel
 * buttons and the automatic timer all move the stepper through _Step, which loads the new picture.
 */
#include "game/CgViewScene.h"

#include <algorithm>

#include "engine/base/Matrix.h"
#include "game/App.h"
#include "game/SceneFactory.h"

namespace Math = TovoGameSDK4th::Base::Math;

namespace {

constexpr int kOff = -9999;
constexpr int kPanelTop = 552;
constexpr int kAutoStepFrames = 300;
// Indexed by button number, which also selects the button's cells in the sheet.
constexpr POINT kPanelButtonPos[CInnerCgViewScene::kButtonCount] = {
    {118, 558}, {200, 558}, {282, 558}, {362, 558}, {496, 558}};

}  // namespace

CgViewCursor& CgViewCursor::Instance() {
    static CgViewCursor cursor;
    return cursor;
}

// Static, so it outlives any one viewer; callers set it through the returned reference.
bool& CgViewPanelHidden() {
    static bool hidden = false;
    return hidden;
}

// ---- the gallery ----

void CCgViewScene::Initialize() {
    LoadSceneImage(m_Digits, "obj\\c_000_016.bmp");
    m_DigitCells.SetTexture(&m_Digits, 11, 1);
    _Build("obj\\c_000_015.bmp", CMenuBar::kGallery, CThumbnailGrid::kCategoryCount);
}

void CCgViewScene::SelectPage(int page) {
    const DuruZudo::CConfigData& config = *Get()->GetConfigData();
    const CConfigCgViewCatalog catalog(&config);
    m_Page = page;
    const int entries = config.CountCgViewEntries(m_Category);
    m_Grid.ShowPageButtons(page, entries);
    for (int s = 0; s < CThumbnailGrid::kSlotCount; ++s) {
        const int i = CThumbnailGrid::kSlotCount * page + s;
        m_Unlocked[s] = false;
        m_Seen[s] = m_Variations[s] = 0;
        // Released first, so that a locked or empty slot does not keep the previous page's
        // picture.
        m_Grid.m_Thumbnails[s].Release();
        const DuruZudo::CgViewEntry* entry = i < entries ? config.GetCgViewEntry(m_Category, i) : nullptr;
        if (entry == nullptr) {
            m_Grid.HideSlot(s);
            continue;
        }
        m_Variations[s] = static_cast<int>(entry->images.size());
        // One seen variation is enough to unlock the entry; the count itself is shown under the
        // thumbnail.
        for (int v = 0; v < m_Variations[s]; ++v) m_Seen[s] += catalog.IsSeen(m_Category, i, v) ? 1 : 0;
        m_Unlocked[s] = m_Seen[s] > 0;
        if (m_Unlocked[s]) LoadSceneImage(m_Grid.m_Thumbnails[s], entry->thumbnail);
        m_Grid.ShowSlot(s, m_Unlocked[s]);
    }
}

void CCgViewScene::Update() {
    CApp* app = Get();
    CgViewCursor& cursor = CgViewCursor::Instance();
    // Index / kSlotCount recovers the page from kSlotCount * page + slot. Clearing pending matters
    // because m_LastSlot still names the old slot, and the test could otherwise succeed again on
    // the next frame. This stands before the transition check, so the right page is already there
    // while the scene fades in.
    if (cursor.pending &&
        (cursor.category != m_Category || cursor.index != CThumbnailGrid::kSlotCount * m_Page + m_LastSlot)) {
        SelectCategory(cursor.category);
        SelectPage(cursor.index / CThumbnailGrid::kSlotCount);
        cursor.pending = false;
    }
    if (app->IsTransition()) return;
    const int slot = _UpdateGrid(true);
    if (slot < 0) return;
    m_LastSlot = slot;
    // Must be set before the push, since the viewer's Initialize opens at this position.
    cursor = CgViewCursor{true, m_Category, CThumbnailGrid::kSlotCount * m_Page + slot};
    app->PushScene(CSceneFactory::kCgViewer, 1, 30);
}

// Five slots to a row, 106 pixels apart, with rows 84 apart and digits 9 apart. Slot 7, cell 2
// gives x = 142 + 18 + 212 = 372 and y = 162 + 84 = 246.
POINT CCgViewScene::CountCellPos(int s, int n) { return POINT{142 + 9 * n + 106 * (s % 5), 162 + 84 * (s / 5)}; }

void CCgViewScene::_DrawCounts(int s) {
    // Cell 10, the last of the strip, separates the two numbers: 3 seen of 12 gives cells 0, 3,
    // 10, 1, 2.
    const int cells[kCountCells] = {m_Seen[s] / 10, m_Seen[s] % 10, 10, m_Variations[s] / 10, m_Variations[s] % 10};
    for (int n = 0; n < kCountCells; ++n) {
        const POINT at = CountCellPos(s, n);
        m_DigitCells.DrawCell(std::min(cells[n], 10), 0, static_cast<float>(at.x), static_cast<float>(at.y), 0xffffffff);
    }
}

void CCgViewScene::Draw() {
    // Thumbnails clipped 2 pixels inside the slot's 100 x 75, the counts
    // under them.
    _DrawGrid(98, 73, [this] {
        for (int s = 0; s < CThumbnailGrid::kSlotCount; ++s) {
            if (m_Unlocked[s]) _DrawCounts(s);
        }
    });
}

// ---- the viewer ----

void CInnerCgViewScene::Initialize() {
    CApp* app = Get();
    m_Catalog = CConfigCgViewCatalog(app->GetConfigData());
    LoadSceneImage(m_PanelImage, "obj\\c_000_018.bmp");
    LoadSceneImage(m_ButtonSheet, "obj\\c_000_020.bmp");
    for (int k = 0; k < kButtonCount; ++k) {
        DuruZudo::CButtonEx& button = m_PanelButtons[k];
        button.Create(&m_ButtonSheet, 5, 5, k, 0, k, 1, k, 2, k, 3, k, 4);
        // The auto button alone stays down after a press; its later release is what ends automatic
        // play in Update.
        button.SetAutoRelease(k != kAuto);
        button.SetEnableDown(k == kAuto);
        button.SetPos(kPanelButtonPos[k].x, kPanelButtonPos[k].y);
        m_Buttons.Add(&button, nullptr);
    }
    LoadSceneImage(m_Digits, "obj\\c_000_019.bmp");
    m_DigitCells.SetTexture(&m_Digits, 11, 1);
    m_Buttons.Set(app);
    m_Buttons.Activate();
    const CgViewCursor& cursor = CgViewCursor::Instance();
    m_Stepper.Open(cursor.category, cursor.index, 0);
    _LoadPicture();
}

// Writes the position back to the shared cursor even when no picture can be loaded; in that case
// the earlier picture stays.
void CInnerCgViewScene::_LoadPicture() {
    const CgViewPosition& pos = m_Stepper.GetPosition();
    CgViewCursor& cursor = CgViewCursor::Instance();
    cursor.category = pos.category;
    cursor.index = pos.index;
    const DuruZudo::CgViewEntry* entry = Get()->GetConfigData()->GetCgViewEntry(pos.category, pos.index);
    if (entry == nullptr || pos.variation < 0 || pos.variation >= static_cast<int>(entry->images.size())) return;
    LoadSceneImage(m_Picture, entry->images[static_cast<size_t>(pos.variation)].name);
}

void CInnerCgViewScene::_Step(bool (CCgViewStepper::*step)()) {
    (m_Stepper.*step)();
    _LoadPicture();
    // Any step restarts the timer, so a picture reached by hand also gets its full time.
    m_AutoFrames = 0;
}

void CInnerCgViewScene::_ShowPanel() {
    if (m_Panel == kShowing || m_Panel == kShown) return;
    m_Panel = kShowing;
    // The offset is subtracted when drawing, so -20 puts the panel at 552 + 20 = 572, from where
    // it rises to 552 while fading in.
    m_Offset.Set(-20, 0, -15);
    m_Alpha.Set(0, 255, 15);
}

void CInnerCgViewScene::_HidePanel() {
    if (m_Panel == kHiding || m_Panel == kHidden) return;
    m_Panel = kHiding;
    m_Offset.Set(0, -20, -15);
    m_Alpha.Set(255, 0, 15);
}

void CInnerCgViewScene::_Press(int k) {
    CApp* app = Get();
    switch (k) {
        case kAuto:
            m_AutoPlay = true;
            m_AutoFrames = 0;
            return;
        case kNextVariation:
            _Step(&CCgViewStepper::NextVariation);
            return;
        case kNextEntry:
            _Step(&CCgViewStepper::NextEntry);
            return;
        case kHidePanel:
            _HidePanel();
            // Tells the next cancel to bring the panel back instead of leaving the viewer.
            CgViewPanelHidden() = true;
            return;
        default:
            app->ReturnScene(1, 30);
            return;
    }
}

void CInnerCgViewScene::Update() {
    CApp* app = Get();
    if (app->IsTransition()) return;
    if (m_Panel == kShowing || m_Panel == kHiding) {
        m_Offset.Next();
        m_Alpha.Next();
        // Settles only when both the slide and the fade have ended.
        if (m_Offset.IsEnd() && m_Alpha.IsEnd()) m_Panel = m_Panel == kShowing ? kShown : kHidden;
    }
    POINT cursor{kOff, kOff};
    app->GetMouse()->GetCursorPos(&cursor);
    // The panel's strip counts as picture only once the panel is fully hidden: a click at y = 570
    // steps then, but not while the panel is shown or moving.
    const bool clickArea = cursor.y < kPanelTop || (m_Panel == kHidden && cursor.y < 599);
    if (clickArea && app->IsPushDecide()) _Step(&CCgViewStepper::Next);
    const int wheel = app->GetMouse()->GetWheel();
    if (wheel > 0) _Step(&CCgViewStepper::Next);
    if (wheel < 0) _Step(&CCgViewStepper::Prev);
    // The counter runs only during automatic play and steps on the 300th frame.
    if (m_AutoPlay && ++m_AutoFrames > kAutoStepFrames - 1) _Step(&CCgViewStepper::Next);
    // Buttons get the pointer only when the panel stands still and visible, so a sliding button
    // cannot be pressed.
    if (m_Panel == kShown) m_Buttons.SetCursor(cursor.x, cursor.y, app->IsPushDecide());
    else m_Buttons.SetCursor(kOff, kOff, false);
    m_Buttons.Update();
    if (app->IsPushCancel()) {
        app->PlayCancelSound();
        // With the panel hidden by its button, the first cancel only brings it back and a second
        // one leaves.
        if (!CgViewPanelHidden()) {
            app->ReturnScene(1, 30);
            return;
        }
        CgViewPanelHidden() = false;
        _ShowPanel();
    }
    for (int k = 0; k < kButtonCount; ++k) {
        if (m_Buttons.IsButtonEntered(k)) app->PlayCursorSound();
        if (m_Buttons.IsButtonPressed(k)) {
            app->PlayDecideSound();
            _Press(k);
        }
        if (k == kAuto && m_Buttons.IsButtonReleased(k)) {
            app->PlayCancelSound();
            m_AutoPlay = false;
            m_AutoFrames = 0;
        }
    }
}

void CInnerCgViewScene::_DrawPanel(int offset, D3DCOLOR colour) {
    DrawSceneImage(m_PanelImage, 0, kPanelTop - offset, static_cast<int>(colour >> 24));
    D3DMATRIX move;
    // Moves the buttons by the same offset as the panel image, so they slide together.
    Math::MatrixTranslation(&move, 0.0f, static_cast<float>(-offset), 0.0f);
    m_Buttons.DrawTransformed(&move, colour);
    const CgViewPosition& pos = m_Stepper.GetPosition();
    const int count = m_Catalog.VariationCount(pos.category, pos.index);
    if (count < 0) return;
    const auto y = static_cast<float>(567 - offset);
    // The position counts from 0 and is shown from 1, last digit only: variation 2 of 5 draws 3,
    // the separator cell and 5.
    m_DigitCells.DrawCell((pos.variation + 1) % 10, 0, 48, y, colour);
    m_DigitCells.DrawCell(10, 0, 61, y, colour);
    m_DigitCells.DrawCell(count % 10, 0, 74, y, colour);
}

void CInnerCgViewScene::Draw() {
    const SIZE size = m_Picture.GetSize();
    DrawSceneImage(m_Picture, -((size.cx - 800) / 800), -((size.cy - 600) / 600));
    if (m_Panel == kShown) _DrawPanel(0, 0xffffffff);
    else if (m_Panel != kHidden) _DrawPanel(m_Offset.GetValue(), AlphaColour(m_Alpha.GetValue()));
}
