/*
 * Links the gallery to the picture viewer through the shared record CgViewSelection(). A press
 * writes the chosen category and entry there before the viewer is pushed, and Wakeup reads them
 * back to turn to the right page. Both moments arm a guard that _BeginFrame counts down, locking
 * the mouse meanwhile.
 */
#include "engine/scriptframe/ExecuteCgViewScene.h"

#include "engine/base/Mouse.h"
#include "engine/scriptframe/CgViewInnerCursor.h"

namespace DuruZudo {

CExecuteCgViewScene::CExecuteCgViewScene()
    : CExecuteEntryPagesScene(Look{"cfg\\CgViewScene.ini", StandardButton::kGotoCgView, false}) {}

void CExecuteCgViewScene::Initialize() {
    CgViewSelection() = CgViewSelectionRecord{};
    CExecuteEntryPagesScene::Initialize();
}

std::vector<EntryPageItem> CExecuteCgViewScene::_Items() const { return CgViewPageItems(*Get()->GetConfigData()); }

void CExecuteCgViewScene::_ArmReturnGuard() {
    m_Guard = true;
    m_GuardFrames = 0;
}

void CExecuteCgViewScene::_BeginFrame() {
    if (!m_Guard) return;
    if (Get()->GetMouse() != nullptr) Get()->GetMouse()->LockFrames(1);
    // The 16th guarded update ends the guard and pushes the thumbnail buttons up.
    if (++m_GuardFrames < kReturnGuardFrames) return;
    m_Guard = false;
    GetPages()->PushUpAll();
}

void CExecuteCgViewScene::_OnEntryPressed(int slot) {
    const int perPage = GetPages()->GetGrid().PerPage();
    CgViewSelection() = CgViewSelectionRecord{GetMenu().GetCategory(), GetMenu().GetPage() * perPage + slot, 0, 0};
    _ArmReturnGuard();
    Get()->PlayDecideSound();
    Get()->_PushSceneKind(kSceneCgViewInner, 1, 20);
}

void CExecuteCgViewScene::Wakeup() {
    CExecuteEntryPagesScene::Wakeup();
    CgViewSelectionRecord& record = CgViewSelection();
    if (record.returned == 0 || GetPages() == nullptr) return;
    // Cleared so that one return moves the page once.
    record.returned = 0;
    const int perPage = GetPages()->GetGrid().PerPage();
    GetPages()->PushUpAll();
    _SelectCategory(record.category);
    // With 12 thumbnails a page, entry 29 is slot 5 of page 2.
    _SelectPage(record.entry / perPage);
    GetPages()->PushDown(record.entry % perPage);
    _ArmReturnGuard();
}

}  // namespace DuruZudo
