// The menu screens of thumbnails (the picture gallery and the scene replay
// menu): eight category buttons, page buttons, 25 thumbnail slots on a
// page, and the menu bar.
#pragma once

#include <functional>
#include <initializer_list>

#include "engine/tasks/Button.h"
#include "game/AdvCheckWindow.h"
#include "game/ButtonManager.h"
#include "game/GameTask.h"
#include "game/MenuBar.h"
#include "game/SceneImage.h"

// The buttons and thumbnails of the screens: category,
// page, frame and underlay buttons with their managers.
class CThumbnailGrid {
public:
    static constexpr int kCategoryCount = 8;
    static constexpr int kSlotCount = 25;
    static POINT SlotPos(int s) { return POINT{84 + 106 * (s % 5), 88 + 86 * (s / 5)}; }

    // `pageButtons` of the 7-column page image.
    void Create(int pageButtons);
    void SetOwner(CApp* app);
    void SelectCategoryButtons(int category);
    // One page button for each page that holds entries, at least one.
    void ShowPageButtons(int page, int entries);
    // Slot s: hidden (off the canvas), shown locked, or shown usable.
    void HideSlot(int s);
    void ShowSlot(int s, bool usable);
    void Restore();
    // The thumbnails at (86, 90) of their slots, clipped to w x h.
    void DrawThumbnails(int w, int h);
    // The bar's frame steps with the grid's managers.
    void FeedCursor(CMenuBar& bar) {
        bar.FeedCursor({&m_CategoryManager, &m_PageManager, &m_FrameManager, &m_UnderlayManager});
    }
    // Entered and pressed buttons of a manager: the cursor sound, and the
    // index of the first pressed (with the decide sound unless told not
    // to), or -1.
    static int Pressed(CApp* app, CButtonManager& manager, bool decideSound = true);

    CButtonManager m_CategoryManager, m_PageManager, m_FrameManager, m_UnderlayManager;
    CSceneImage m_Thumbnails[kSlotCount];

private:
    CSceneImage m_CategorySheet, m_PageSheet, m_FrameSheet, m_UnderlaySheet;
    DuruZudo::CButtonEx m_Categories[kCategoryCount];
    DuruZudo::CButton m_Pages[kCategoryCount];
    DuruZudo::CButton m_Frames[kSlotCount], m_Underlays[kSlotCount];
    int m_PageButtons = 0;
};

class CThumbnailMenuScene : public IGameTask {
public:
    void Restore() override;
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    // The category's buttons, then its first page.
    void SelectCategory(int category);
    virtual void SelectPage(int page) = 0;
    int GetCategory() const { return m_Category; }
    int GetPage() const { return m_Page; }
    CThumbnailGrid& GetGrid() { return m_Grid; }
    CMenuBar& GetMenuBar() { return m_Bar; }

protected:
    // The background, the bar with the screen's own entry and its back
    // entry shown, the grid with `pageButtons`; category 0.
    void _Build(const char* background, int ownEntry, int pageButtons);
    // The bar's frame steps, the category and page buttons; the slot
    // pressed (its decide sound played when asked), or -1.
    int _UpdateGrid(bool decideSound);
    // Everything in its order, the thumbnails clipped to w x h; `overFrames`
    // draws over the slot frames.
    void _DrawGrid(int w, int h, const std::function<void()>& overFrames = {});

    CAdvCheckWindow m_CheckWindow;
    CMenuBar m_Bar;
    CThumbnailGrid m_Grid;
    CSceneImage m_Background;
    int m_Category = 0;
    int m_Page = 0;
};
