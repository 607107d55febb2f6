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
#include "game/SceneImage.h"
#include "game/ThumbnailMenuScene.h"

// The entry the viewer shows, shared by the gallery and the viewer.
struct CgViewCursor {
    bool pending = false;  // the gallery has yet to take the viewer's last entry back
    int category = 0;
    int index = 0;
    static CgViewCursor& Instance();
};

// The panel was hidden by its button.
bool& CgViewPanelHidden();

class CCgViewScene : public CThumbnailMenuScene {
public:
    CCgViewScene() { CgViewCursor::Instance().pending = false; }

    void Initialize() override;
    void Update() override;
    void Draw() override;

    void SelectPage(int page) override;
    bool IsSlotUnlocked(int s) const { return m_Unlocked[s]; }
    // Where cell n of slot s's count is drawn: the two digits of the
    // pictures seen, the slash, the two digits of the pictures in all.
    static constexpr int kCountCells = 5;
    static POINT CountCellPos(int s, int n);

private:
    void _DrawCounts(int s);

    CSceneImage m_Digits;
    DuruZudo::CDivideTexture m_DigitCells;
    bool m_Unlocked[CThumbnailGrid::kSlotCount] = {};
    int m_Seen[CThumbnailGrid::kSlotCount] = {};
    int m_Variations[CThumbnailGrid::kSlotCount] = {};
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
    CButtonManager& GetPanelButtons() { return m_Buttons; }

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
