// Scene 9: the picture gallery, eight categories of 25 thumbnails a page,
// each entry open once one of its pictures was seen in the story; and
// scene 10: the viewer it pushes over itself, which steps through the seen
// pictures (click, mouse wheel, automatic play) with a panel of buttons.
#pragma once

#include "engine/base/Counter.h"
#include "engine/tasks/Button.h"
#include "engine/tasks/DivideTexture.h"
#include "game/AdvCheckWindow.h"
#include "game/ButtonManager.h"
#include "game/CgViewStepper.h"
#include "game/GameTask.h"
#include "game/MenuBar.h"
#include "game/SceneImage.h"

// The entry the viewer shows, shared by the gallery and the viewer.
struct CgViewCursor {
    bool pending = false;  // the gallery has yet to take the viewer's last entry back
    int category = 0;
    int index = 0;
    static CgViewCursor& Instance();
};

// The panel was hidden by its button.
bool& CgViewPanelHidden();

// The thumbnail grid shared by the gallery and the replay menu: category,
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

class CCgViewScene : public IGameTask {
public:
    CCgViewScene() { CgViewCursor::Instance().pending = false; }

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    void SelectCategory(int category);
    void SelectPage(int page);
    int GetCategory() const { return m_Category; }
    int GetPage() const { return m_Page; }
    bool IsSlotUnlocked(int s) const { return m_Unlocked[s]; }
    CThumbnailGrid& GetGrid() { return m_Grid; }

private:
    void _DrawCounts(int s);

    CAdvCheckWindow m_CheckWindow;
    CMenuBar m_Bar;
    CThumbnailGrid m_Grid;
    CSceneImage m_Background, m_Digits;
    DuruZudo::CDivideTexture m_DigitCells;
    bool m_Unlocked[CThumbnailGrid::kSlotCount] = {};
    int m_Seen[CThumbnailGrid::kSlotCount] = {};
    int m_Variations[CThumbnailGrid::kSlotCount] = {};
    int m_Category = 0;
    int m_Page = 0;
    int m_LastSlot = 0;
};

class CInnerCgViewScene : public IGameTask {
public:
    enum Panel { kHidden, kShowing, kShown, kHiding };
    enum Button { kAuto, kNextVariation, kNextEntry, kHidePanel, kBack, kButtonCount };

    CInnerCgViewScene() : m_Catalog(nullptr), m_Stepper(&m_Catalog) {}
    ~CInnerCgViewScene() override { CgViewCursor::Instance().pending = false; }

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override { m_Buttons.Restore(); }
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    const CgViewPosition& GetPosition() const { return m_Stepper.GetPosition(); }
    int GetPanelState() const { return m_Panel; }
    bool IsAutoPlay() const { return m_AutoPlay; }

private:
    void _Step(bool (CCgViewStepper::*step)());
    void _LoadPicture();
    void _ShowPanel();
    void _HidePanel();
    void _Press(int k);
    void _DrawPanel(int offset, D3DCOLOR colour);

    CConfigCgViewCatalog m_Catalog;
    CCgViewStepper m_Stepper;
    CSceneImage m_PanelImage, m_ButtonSheet, m_Digits, m_Picture;
    DuruZudo::CDivideTexture m_DigitCells;
    DuruZudo::CButtonEx m_PanelButtons[kButtonCount];
    CButtonManager m_Buttons;
    bool m_AutoPlay = false;
    int m_AutoFrames = 0;
    int m_Panel = kShown;
    TovoGameSDK4th::Base::Math::CQuadraticCounter m_Offset;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Alpha;
};
