/*
 * Builds, updates and draws a menu screen made of a grid of thumbnails with category and page
 * buttons. CThumbnailMenuScene holds the current category and page, while CThumbnailGrid holds the
 * button groups and the slot images. _Build has to come first, as it creates the buttons and then
 * selects category 0, which in turn selects page 0. After that _UpdateGrid turns a frame's input
 * into a category, page or slot choice, and _DrawGrid paints the same groups from back to front.
 */
#include "game/ThumbnailMenuScene.h"

#include <algorithm>

#include "game/App.h"

namespace {

// Far outside the screen: hidden buttons are parked here, and the calls that show them again must
// set their real place.
constexpr int kOff = -9999;

}  // namespace

// ---- the grid ----

void CThumbnailGrid::Create(int pageButtons) {
    m_PageButtons = pageButtons;
    LoadSceneImage(m_CategorySheet, "obj\\c_000_013.bmp");
    for (int k = 0; k < kCategoryCount; ++k) {
        DuruZudo::CButtonEx& button = m_Categories[k];
        button.Create(&m_CategorySheet, 8, 5, k, 0, k, 1, k, 2, k, 3, k, 4);
        button.SetAutoRelease(false);
        button.SetEnableDown(false);
        button.SetPos(664, 276 + 30 * k);
        m_CategoryManager.Add(&button, nullptr);
    }
    m_CategoryManager.Activate();
    LoadSceneImage(m_PageSheet, "obj\\c_000_003.bmp");
    for (int k = 0; k < pageButtons; ++k) {
        DuruZudo::CButton& button = m_Pages[k];
        button.Create(&m_PageSheet, 7, 3, k, 0, k, 1, k, 2, k, 2, k, 2);
        button.SetAutoRelease(false);
        button.SetEnableDown(false);
        // ShowPageButtons puts the buttons back with the same formula, so the two must change
        // together. Button 2 stands at x = 40 + 160 = 200.
        button.SetPos(40 + 80 * k, 528);
        m_PageManager.Add(&button, nullptr);
    }
    m_PageManager.Activate();
    LoadSceneImage(m_FrameSheet, "obj\\c_000_001.bmp");
    LoadSceneImage(m_UnderlaySheet, "obj\\c_000_002.bmp");
    for (int s = 0; s < kSlotCount; ++s) {
        m_Frames[s].Create(&m_FrameSheet, 1, 5, 0, 0, 0, 1, 0, 2, 0, 2, 0, 0);
        m_Underlays[s].Create(&m_UnderlaySheet, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (DuruZudo::CButton* button : {&m_Frames[s], &m_Underlays[s]}) {
            button->SetAutoRelease(true);
            button->SetEnableDown(false);
            button->SetPos(SlotPos(s).x, SlotPos(s).y);
        }
        m_FrameManager.Add(&m_Frames[s], nullptr);
        m_UnderlayManager.Add(&m_Underlays[s], nullptr);
    }
    m_FrameManager.Activate();
    m_UnderlayManager.Activate();
}

void CThumbnailGrid::SetOwner(CApp* app) {
    for (CButtonManager* manager : {&m_CategoryManager, &m_PageManager, &m_FrameManager, &m_UnderlayManager}) {
        manager->Set(app);
    }
}

void CThumbnailGrid::SelectCategoryButtons(int category) {
    for (int k = 0; k < kCategoryCount; ++k) {
        if (k == category) m_CategoryManager.SetButtonDown(k);
        else m_CategoryManager.SetButtonUp(k);
    }
}

void CThumbnailGrid::ShowPageButtons(int page, int entries) {
    for (int k = 0; k < m_PageButtons; ++k) {
        // Button k is needed once an entry with index kSlotCount * k exists: two full pages show
        // buttons 0 and 1, and one more entry brings in button 2. Button 0 stays even with no
        // entries.
        if (k == 0 || kSlotCount * k < entries) {
            m_Pages[k].SetPos(40 + 80 * k, 528);
            if (k == page) m_PageManager.SetButtonDown(k);
            else m_PageManager.SetButtonUp(k);
        } else {
            m_PageManager.LockButton(k);
            m_Pages[k].SetPos(kOff, kOff);
        }
    }
}

// Drops the image too. ShowSlot brings back only the buttons, so the thumbnail has to be loaded
// again separately.
void CThumbnailGrid::HideSlot(int s) {
    m_Thumbnails[s].Release();
    m_FrameManager.LockButton(s);
    m_UnderlayManager.LockButton(s);
    m_Frames[s].SetPos(kOff, kOff);
    m_Underlays[s].SetPos(kOff, kOff);
}

void CThumbnailGrid::ShowSlot(int s, bool usable) {
    m_Frames[s].SetPos(SlotPos(s).x, SlotPos(s).y);
    m_Underlays[s].SetPos(SlotPos(s).x, SlotPos(s).y);
    for (CButtonManager* manager : {&m_FrameManager, &m_UnderlayManager}) {
        // An unusable slot keeps its place in the grid but is locked, unlike a hidden one.
        if (usable) manager->SetButtonUp(s);
        else manager->LockButton(s);
    }
}

void CThumbnailGrid::Restore() {
    for (CButtonManager* manager : {&m_CategoryManager, &m_PageManager, &m_FrameManager, &m_UnderlayManager}) {
        manager->Restore();
    }
}

void CThumbnailGrid::DrawThumbnails(int w, int h) {
    using FloatRect = TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
    for (int s = 0; s < kSlotCount; ++s) {
        CSceneImage& thumbnail = m_Thumbnails[s];
        if (!thumbnail.IsCreated()) continue;
        const SIZE size = thumbnail.GetSize();
        const POINT at = SlotPos(s);
        const auto x = static_cast<float>(at.x + 2), y = static_cast<float>(at.y + 2);
        // The image is cut, not scaled, as source and target have the same size. A 200 by 100
        // image with w = 160 and h = 120 shows its left 160 columns and all 100 rows.
        const float cw = std::min(static_cast<float>(size.cx), static_cast<float>(w));
        const float ch = std::min(static_cast<float>(size.cy), static_cast<float>(h));
        thumbnail.Draw(FloatRect{x, y, x + cw, y + ch}, FloatRect{0, 0, cw, ch}, 0xffffffff);
    }
}

int CThumbnailGrid::Pressed(CApp* app, CButtonManager& manager, bool decideSound) {
    int pressed = -1;
    // Goes on after a press is found, so that buttons further on still get their cursor sound. The
    // lowest pressed index wins, and the decide sound plays once at most.
    for (int k = 0; k < manager.GetCount(); ++k) {
        if (manager.IsButtonEntered(k)) app->PlayCursorSound();
        if (!manager.IsButtonPressed(k) || pressed >= 0) continue;
        if (decideSound) app->PlayDecideSound();
        pressed = k;
    }
    return pressed;
}

// ---- the screens ----

void CThumbnailMenuScene::_Build(const char* background, int ownEntry, int pageButtons) {
    CApp* app = Get();
    m_Category = m_Page = 0;
    LoadSceneImage(m_Background, background);
    m_Bar.Create(app, &m_CheckWindow, ownEntry, true);
    m_Grid.Create(pageButtons);
    m_Bar.ApplyLocks();
    m_CheckWindow.Set(app);
    m_Grid.SetOwner(app);
    // Comes last because it already sets button states in the grid created above.
    SelectCategory(0);
}

void CThumbnailMenuScene::SelectCategory(int category) {
    m_Category = category;
    m_Grid.SelectCategoryButtons(category);
    // A page number means something only within its category, so a change starts again at page 0.
    SelectPage(0);
}

int CThumbnailMenuScene::_UpdateGrid(bool decideSound) {
    CApp* app = Get();
    m_Grid.FeedCursor(m_Bar);
    // When the bar ends the frame, presses on the grid are not looked at, and the caller gets -1
    // just as when no slot was pressed.
    if (m_Bar.HandleInput().endFrame) return -1;
    const int category = CThumbnailGrid::Pressed(app, m_Grid.m_CategoryManager);
    // Handled before the page buttons, so a page press in the same frame applies to the new
    // category.
    if (category >= 0) SelectCategory(category);
    const int page = CThumbnailGrid::Pressed(app, m_Grid.m_PageManager);
    if (page >= 0) SelectPage(page);
    return CThumbnailGrid::Pressed(app, m_Grid.m_FrameManager, decideSound);
}

void CThumbnailMenuScene::_DrawGrid(int w, int h, const std::function<void()>& overFrames) {
    DrawSceneImage(m_Background, 0, 0);
    // The order is the stacking: underlays below the thumbnails, frames above them, then the
    // caller's own drawing if it gave one. The check window comes last so that it covers
    // everything else.
    m_Grid.m_UnderlayManager.Draw();
    m_Grid.DrawThumbnails(w, h);
    m_Grid.m_FrameManager.Draw();
    if (overFrames) overFrames();
    m_Grid.m_PageManager.Draw();
    m_Bar.Draw();
    m_Grid.m_CategoryManager.Draw();
    m_CheckWindow.Draw();
}

void CThumbnailMenuScene::Restore() {
    m_Grid.Restore();
    m_Bar.Restore();
    m_CheckWindow.Restore();
}
