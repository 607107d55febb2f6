/*
 * Runs a menu screen whose entries are filled from the list that _Items() of the derived scene
 * returns. Initialize builds the entry pages and hooks them into the menu: the menu asks for page
 * counts and reports page changes, and the pages fetch the list anew at each such call. Update
 * passes one input reading first to the entries, then to the menu's buttons. Until Initialize has
 * run with a frame, and again after Finalize, m_Pages is null and Update and Draw do nothing.
 */
#include "engine/scriptframe/ExecuteEntryPagesScene.h"

namespace DuruZudo {

void CExecuteEntryPagesScene::Initialize() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr) return;
    m_Menu.Initialize(frame, this);
    // The pages must exist before the hooks and the layout are used, because those lambdas
    // dereference m_Pages unchecked.
    m_Pages = std::make_unique<CEntryPages>(frame->GetTexturePool());
    m_Menu.pagesOfCategory = [this](int category) { return m_Pages->PageCount(_Items(), category); };
    m_Menu.onSelectPage = [this](int category, int page) { m_Pages->Fill(_Items(), category, page); };
    m_LayoutRead = m_Menu.ReadLayout(m_Look.layout, [this](const std::string& key, CLayoutReader& reader) {
        return m_Pages->ReadRecord(key, reader);
    });
    if (CGameScript_ButtonSpriteTask* own = m_Menu.GetButton(m_Look.ownButton)) own->PushDown();
    _SelectCategory(0);
}

void CExecuteEntryPagesScene::Update() {
    if (Get() == nullptr || !m_Pages) return;
    _BeginFrame();
    const CLayoutMenu::Input input = m_Menu.ReadInput();
    m_Menu.UpdateBox(input);
    m_Menu.UpdateExitFade();
    m_Menu.UpdateLayers();
    m_Pages->UpdateLayers();
    m_Menu.HandleCancel(input);
    // Entries get no input while the menu blocks it, but they are still updated.
    const CEntryPages::Events events = m_Pages->UpdateButtons(
        input.cursor, input.decide, !m_Menu.IsInputBlocked(), Get()->IsSceneTransition(), m_Look.showWhileHiding);
    for (int i = 0; i < events.entered; ++i) Get()->PlayCursorSound();
    if (events.pressed >= 0) _OnEntryPressed(events.pressed);
    m_Menu.UpdateButtons(input);
    m_Menu.HandleBoxButtons();
    m_Menu.HandleCategoryAndPageButtons();
    m_Menu.HandleMenuButtons();
}

void CExecuteEntryPagesScene::Draw() {
    if (Get() == nullptr || !m_Pages) return;
    m_Menu.DrawObjects();
    m_Menu.DrawButtons();
    m_Pages->Draw();
    m_Menu.DrawHoverEffects();
    if (Get()->GetConfigData()->IsTutorialOn()) m_Pages->DrawHoverEffects();
    // The box is drawn over entries and hover effects, and the exit fade covers everything.
    if (m_Menu.GetBox() != nullptr) m_Menu.GetBox()->Draw();
    m_Menu.DrawExitFade();
}

void CExecuteEntryPagesScene::Restore() {
    m_Menu.Restore();
    if (m_Pages) m_Pages->Restore();
}

void CExecuteEntryPagesScene::Sleep() {
    m_Menu.Sleep();
    if (m_Pages) m_Pages->Sleep();
}

void CExecuteEntryPagesScene::Wakeup() {
    m_Menu.Wakeup();
    if (m_Pages) m_Pages->Wakeup();
}

void CExecuteEntryPagesScene::Finalize() {
    m_Pages.reset();
    m_Menu.Finalize();
}

}  // namespace DuruZudo
