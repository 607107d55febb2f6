/*
 * Runs a menu screen whose pictures and buttons come from a layout file. Initialize creates empty
 * buttons, the message box and the hover set; ReadLayout then fills them record by record. Each
 * Update reads the input once, passes it to the box and the buttons, and afterwards turns their
 * presses into page changes, scene jumps, questions or the exit fade. An open box, a scene
 * transition and a running exit fade all block the buttons. The frame supplies the pool,
 * configuration, sounds and scene changes, so it must stay alive until Finalize has run.
 */
#include "engine/scriptframe/LayoutMenu.h"

#include <algorithm>

#include "engine/base/AppBase.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Mouse.h"
#include "engine/base/VirtualKey.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/scenario/TalkManager.h"
#include "engine/scriptframe/GameFrameWithScript.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::DebugLog;

namespace {

// Stands in for the cursor position when the message box must not react to the mouse.
constexpr int kFarAway = -9999;
constexpr int kMenuTransition = 1;
constexpr int kMenuFrames = 20;
constexpr int kHoverSetting = 13;
constexpr int kConfirmSetting = 14;
// Scene kinds of the jump buttons 0..5.
constexpr int kJumpKinds[] = {kSceneSave, kSceneLoad, kSceneCgView, kScenePlayView, kSceneSoundView, kSceneConfig};

// Left and top belong to the rectangle, right and bottom do not: with left 10 and right 20, x = 10
// is inside and x = 20 is outside. Adjoining buttons therefore never both contain the cursor.
bool Inside(POINT p, const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

// Returns null for an empty name or an image that fails to load, so callers must test the result
// before using or storing it.
std::unique_ptr<CGameScript_DivideSpriteTask> MakeLayoutPicture(CTexturePool* pool, const LayoutLine& name,
                                                                const LayoutLine& pos, const LayoutLine& grid,
                                                                const LayoutLine& cell) {
    auto sprite = std::make_unique<CGameScript_DivideSpriteTask>(pool);
    if (name.Name().empty() || !sprite->Load(name.Name(), true, grid.Int(0), grid.Int(1))) return nullptr;
    sprite->SetPos(pos.Int(0), pos.Int(1));
    sprite->SetCell(cell.Int(0), cell.Int(1));
    sprite->SetBright(255);
    return sprite;
}

void LoadLayoutButton(CGameScript_ButtonSpriteTask* button, CLayoutHoverSet* hover, int index, int kind,
                      const LayoutButtonRecord& record) {
    if (button != nullptr && button->Load(kind, record.image, true, record.grid.cx, record.grid.cy, record.cells)) {
        button->SetPos(record.pos.x, record.pos.y);
        button->SetBright(255);
    }
    // The hover slot is set even when the button is null or its image did not load; the two do not
    // depend on each other.
    if (hover != nullptr) hover->Set(index, record.hoverImage, record.hoverPos, record.hoverKind);
}

CLayoutMenu::CLayoutMenu(bool standardButtons, int hoverSlots)
    : m_StandardButtons(standardButtons), m_HoverSlots(hoverSlots) {}

CLayoutMenu::~CLayoutMenu() { Finalize(); }

// Null until Initialize has been given a frame.
CConfigData* CLayoutMenu::GetConfig() const { return m_Frame != nullptr ? m_Frame->GetConfigData() : nullptr; }
CTexturePool* CLayoutMenu::GetPool() const { return m_Frame != nullptr ? m_Frame->GetTexturePool() : nullptr; }

// Also null for a valid index before Initialize and after Finalize, when the table holds no
// buttons.
CGameScript_ButtonSpriteTask* CLayoutMenu::GetButton(int index) {
    if (index < 0 || index >= kButtonCount) return nullptr;
    return m_Buttons[index].get();
}

CGameScript_DivideSpriteTask* CLayoutMenu::GetPageShowObject(int slot) {
    if (slot < 0 || slot >= kPageShowCount) return nullptr;
    return m_PageShow[slot].get();
}

// ---- Initialize ----

void CLayoutMenu::Initialize(CGameFrameWithScript* frame, INotifyUpdateConfig* observer) {
    // Must come before m_Frame is replaced: Finalize removes the old observer from the old frame.
    // It also makes a second Initialize start from an empty menu.
    Finalize();
    m_Frame = frame;
    if (m_Frame == nullptr) return;
    m_Observer = observer;
    if (m_Observer != nullptr) m_Frame->AddConfigObserver(m_Observer);
    CConfigData* config = m_Frame->GetConfigData();
    m_Box = std::make_unique<CGameScript_MessageBoxTask>(GetPool(), config->GetWindowWidth(),
                                                         config->GetWindowHeight());
    // All buttons are created here together and dropped together in Finalize, which is why other
    // methods test only m_Buttons[0] before they use the whole table.
    for (auto& button : m_Buttons) button = std::make_unique<CGameScript_ButtonSpriteTask>(GetPool());
    m_Hover = std::make_unique<CLayoutHoverSet>(GetPool(), m_HoverSlots);
    m_Category = m_Page = 0;
    m_PageCount = 1;
    m_ExitFading = m_Closed = false;
}

bool CLayoutMenu::ReadLayout(const std::string& file,
                             const std::function<bool(const std::string&, CLayoutReader&)>& own) {
    CLayoutReader reader;
    // The only case that returns false; records that cannot be used do not change the result.
    if (!reader.Load(file)) {
        DebugLog("layout %s not found: the screen shows nothing of its own", file.c_str());
        return false;
    }
    return ReadLayout(reader, own);
}

bool CLayoutMenu::ReadLayout(CLayoutReader& reader,
                             const std::function<bool(const std::string&, CLayoutReader&)>& own) {
    std::string key;
    while (reader.NextKey(&key)) {
        // The caller's handler sees each key first and returns true if it dealt with the record.
        // It can thus replace a standard record; a key that neither side knows is passed over.
        if (own && own(key, reader)) continue;
        ReadStandardRecord(key, reader);
    }
    return true;
}

bool CLayoutMenu::ReadStandardRecord(const std::string& key, CLayoutReader& reader) {
    if (key == "#object") {
        ReadObject(reader);
        return true;
    }
    if (key == "#page_show_object") {
        ReadPageShowObject(reader);
        return true;
    }
    // Without the standard buttons the index stays -1, so their keys count as unknown here and
    // must be handled by the caller.
    const int index = m_StandardButtons ? StandardButton::IndexOfKey(key) : -1;
    if (index < 0) return false;
    LoadButton(index, StandardButton::KindOfIndex(index), LayoutButtonRecord::Read(reader));
    return true;
}

void CLayoutMenu::LoadButton(int index, int kind, const LayoutButtonRecord& record) {
    CGameScript_ButtonSpriteTask* button = GetButton(index);
    // An index outside the table drops the hover picture too, since LoadLayoutButton is not
    // reached.
    if (button == nullptr) return;
    LoadLayoutButton(button, m_Hover.get(), index, kind, record);
}

void CLayoutMenu::ReadObject(CLayoutReader& reader) {
    // Once the limit is used up the record is ended without making a picture, and reading goes on
    // with the next key.
    if (!reader.Take("\"#object\" records", kObjectCount)) {
        reader.EndRecord();
        return;
    }
    // Four lines: image name, position, grid, cell.
    const std::vector<LayoutLine> l = reader.ReadRecord(4);
    if (auto sprite = MakeLayoutPicture(GetPool(), l[0], l[1], l[2], l[3])) m_Objects.push_back(std::move(sprite));
}

void CLayoutMenu::ReadPageShowObject(CLayoutReader& reader) {
    if (!reader.Take("\"#page_show_object\" records", kPageShowCount)) {
        reader.EndRecord();
        return;
    }
    // Five lines: category and page first, then the same four as for an object.
    const std::vector<LayoutLine> l = reader.ReadRecord(5);
    const int category = l[0].Int(0), page = l[0].Int(1);
    if (category < 0 || category >= StandardButton::kCategoryCount || page < 0 ||
        page >= StandardButton::kPageCount) {
        reader.LeaveOut("\"#page_show_object\" records outside the 10 x 10 pages");
        return;
    }
    // Ten slots per category: category 3, page 7 is slot 37. SelectPage computes the same number,
    // so both must change together. A second record for a page replaces the first, even with null
    // if its image fails to load.
    auto& slot = m_PageShow[category * 10 + page];
    slot = MakeLayoutPicture(GetPool(), l[1], l[2], l[3], l[4]);
    // Page pictures start invisible; SelectPage raises the one that belongs to the chosen page.
    if (slot) slot->SetBright(0);
}

// ---- Update ----

CLayoutMenu::Input CLayoutMenu::ReadInput() const {
    Input input;
    if (m_Frame == nullptr) return input;
    if (m_Frame->GetMouse() != nullptr) m_Frame->GetMouse()->GetCursorPos(&input.cursor);
    if (auto* keys = m_Frame->GetVirtualKey()) {
        // Virtual key 0 decides and key 1 cancels. Without a frame, mouse or key object the
        // matching fields keep their defaults.
        input.decide = keys->IsPush(0);
        input.cancel = keys->IsPush(1);
    }
    return input;
}

bool CLayoutMenu::_Transition() const { return m_Frame != nullptr && m_Frame->IsSceneTransition(); }

bool CLayoutMenu::IsInputBlocked() const {
    // The box still blocks while it animates, so a click during its closing does not reach the
    // buttons beneath.
    const bool box = m_Box && (m_Box->IsActive() || m_Box->IsAnimating());
    return _Transition() || box || m_ExitFading;
}

void CLayoutMenu::UpdateBox(const Input& input, bool hindered) {
    if (!m_Box) return;
    // IsInputBlocked cannot be used here: it is true while the box is active, which would cut the
    // box off from its own clicks.
    if (!hindered && !_Transition() && !m_ExitFading) {
        m_Box->SetInput(input.cursor.x, input.cursor.y, input.decide);
    } else {
        m_Box->SetInput(kFarAway, kFarAway, false);
    }
    // Updated even when the input is withheld, so that the box does not stop halfway through an
    // animation.
    m_Box->Update();
}

void CLayoutMenu::StartExitFade() {
    m_ExitFade.Set(0, 255, kExitFadeSteps);
    // From here on the buttons, the box and cancel get no input. The application closes only
    // later, when UpdateExitFade reaches the end of the fade.
    m_ExitFading = true;
    if (m_Frame == nullptr) return;
    for (CTalkManager* talk : {m_Frame->GetTalkManager(), m_Frame->GetPlayViewTalkManager()}) {
        if (talk != nullptr) talk->FadeOutAllSounds(kSoundFadeMs);
    }
    // Reported at the start of the fade, not when the application closes.
    _Left();
}

void CLayoutMenu::UpdateExitFade() {
    if (!m_ExitFading) return;
    m_ExitFade.Next();
    if (!m_ExitFade.IsEnd() || m_Closed || m_Frame == nullptr || m_Frame->GetApp() == nullptr) return;
    // Set before the call so that the close is requested once, although Update may keep running
    // after the fade has ended.
    m_Closed = true;
    m_Frame->GetApp()->CloseNoConfirm();
}

void CLayoutMenu::UpdateLayers() {
    for (auto& object : m_Objects) object->Update();
    for (auto& object : m_PageShow) {
        if (object) object->Update();
    }
    if (m_Hover) m_Hover->Update();
}

void CLayoutMenu::HandleCancel(const Input& input, bool hindered) {
    if (!input.cancel || hindered || _Transition() || m_ExitFading || m_Frame == nullptr) return;
    // Neither closes nor leaves while the box is moving; the key press is dropped, not kept for
    // later.
    if (m_Box && m_Box->IsAnimating()) return;
    m_Frame->PlayCancelSound();
    // Cancel goes back one step at a time: an active box is closed first, and only without one
    // does the menu return to the previous scene.
    if (m_Box && m_Box->IsActive()) {
        CloseBox();
    } else {
        Return();
    }
}

bool CLayoutMenu::UpdateButtons(const Input& input, bool hindered, bool hideUnhovered) {
    if (m_Frame == nullptr || m_Buttons[0] == nullptr) return false;
    // Taken once before the loop, so all buttons of this pass are judged by the same state.
    const bool allowed = !hindered && !IsInputBlocked();
    const bool transition = _Transition();
    bool reacted = false, hovered = false;
    for (int i = 0; i < kButtonCount; ++i) {
        CGameScript_ButtonSpriteTask& button = *m_Buttons[i];
        // The first button in index order that contains the cursor takes the input. If buttons 2
        // and 5 overlap there, 2 gets the cursor and the click, while 5 gets (-1, -1) and no
        // click.
        const bool fed = allowed && !reacted;
        const POINT at = fed ? input.cursor : POINT{-1, -1};
        button.SetInput(at.x, at.y, fed && input.decide);
        if (button.HasButton() && Inside(at, button.GetRect())) {
            reacted = true;
            // A button of kind 0 or 3 that is already down still takes the input but does not
            // count as hovered, so its hover effect is allowed to hide.
            const bool latched = (button.GetKind() == 0 || button.GetKind() == 3) && button.IsDown();
            if (!latched) hovered = true;
        }
        button.Update();
        // During a transition the buttons still update their state, but start no sound or hover
        // effect.
        if (transition) continue;
        // Quiet buttons lose only their sounds; the hover effect and the press itself still work.
        const bool quiet = isQuiet && isQuiet(i);
        if (button.IsEntered()) {
            if (!quiet) m_Frame->PlayCursorSound();
            if (m_Hover) m_Hover->ShowOnly(i);
        }
        if (button.IsPressed() && !quiet) m_Frame->PlayDecideSound();
    }
    if (!hovered && hideUnhovered && m_Hover) m_Hover->HideAll();
    return hovered;
}

// Does not test the pointers, so callers must know that the button table is filled.
void CLayoutMenu::_PushUpTitleAndExit() {
    m_Buttons[StandardButton::kGotoTitle]->PushUp();
    m_Buttons[StandardButton::kGotoExit]->PushUp();
}

void CLayoutMenu::CloseBox() {
    if (m_Box) m_Box->Hide();
    // Raises the two buttons that may have opened the box, so that they do not stay pressed after
    // the question is dismissed.
    if (m_Buttons[0]) _PushUpTitleAndExit();
    if (onBoxClosed) onBoxClosed();
}

void CLayoutMenu::HandleBoxButtons() {
    if (!m_Box || m_Frame == nullptr) return;
    if (m_Box->IsButtonEntered(0) || m_Box->IsButtonEntered(1)) m_Frame->PlayCursorSound();
    // Button 0 is yes and button 1 is no. Yes does not hide the box here, so a handler in onBoxYes
    // that keeps the menu open has to close it itself.
    if (m_Box->IsButtonPressed(0)) {
        m_Frame->PlayDecideSound();
        const int kind = m_Box->GetKind();
        if (kind == kBoxExit) {
            StartExitFade();
        } else if (kind == kBoxTitle) {
            m_Frame->JumpToTitle();
            _Left();
        } else if (onBoxYes) {
            onBoxYes(kind);
        }
    }
    if (m_Box->IsButtonPressed(1)) {
        m_Frame->PlayDecideSound();
        CloseBox();
    }
}

void CLayoutMenu::HandleCategoryAndPageButtons() {
    if (m_Buttons[0] == nullptr) return;
    // m_Categories gates the category buttons only; the page buttons are followed in either case.
    for (int i = 0; m_Categories && i < StandardButton::kCategoryCount; ++i) {
        if (m_Buttons[StandardButton::kFirstCategory + i]->IsPressed()) SelectCategory(i);
    }
    for (int i = 0; i < StandardButton::kPageCount; ++i) {
        if (m_Buttons[StandardButton::kFirstPage + i]->IsPressed()) SelectPage(i);
    }
}

void CLayoutMenu::HandleMenuButtons() {
    if (m_Frame == nullptr || m_Buttons[0] == nullptr) return;
    // The position in kJumpKinds is also the button index, so the order of that table must match
    // buttons 0 to 5.
    for (int i = 0; i < int(std::size(kJumpKinds)); ++i) {
        if (!m_Buttons[i]->IsPressed()) continue;
        m_Frame->_JumpSceneKind(kJumpKinds[i], kMenuTransition, kMenuFrames);
        _Left();
    }
    if (m_Buttons[StandardButton::kGotoTitle]->IsPressed()) GoToTitle();
    if (m_Buttons[StandardButton::kGotoExit]->IsPressed()) GoToExit();
    // Without the standard buttons index 8 is the executor's own.
    if (m_StandardButtons && m_Buttons[StandardButton::kReturn]->IsPressed()) Return();
}

// The order matters. The exit fade advances before the buttons are handled, so a fade started in
// this pass takes its first step in the next one. Box buttons are handled before menu buttons, so
// a question opened by a menu button cannot be answered in the same pass.
void CLayoutMenu::Update(bool hindered) {
    const Input input = ReadInput();
    UpdateBox(input, hindered);
    UpdateExitFade();
    UpdateLayers();
    HandleCancel(input, hindered);
    UpdateButtons(input, hindered);
    HandleBoxButtons();
    HandleCategoryAndPageButtons();
    HandleMenuButtons();
}

// ---- actions ----

void CLayoutMenu::SelectCategory(int category) {
    if (m_Buttons[0] == nullptr) return;
    // At least one page stays available: a callback result of 0 becomes 1, and a missing callback
    // also gives 1. Larger results are cut to the number of page buttons.
    const int pages = std::clamp(pagesOfCategory ? pagesOfCategory(category) : 1, 1, int(StandardButton::kPageCount));
    for (int i = 0; i < StandardButton::kCategoryCount; ++i) {
        CGameScript_ButtonSpriteTask& button = *m_Buttons[StandardButton::kFirstCategory + i];
        if (i == category) {
            button.PushDown();
        } else {
            button.PushUp();
        }
    }
    for (int j = 0; j < StandardButton::kPageCount; ++j) {
        CGameScript_ButtonSpriteTask& button = *m_Buttons[StandardButton::kFirstPage + j];
        // With 3 pages, buttons 0 to 2 are raised and shown, and the rest are disabled and made
        // invisible.
        if (j < pages) {
            button.PushUp();
            button.SetBright(255);
        } else {
            button.Disable();
            button.SetBright(0);
        }
    }
    // Category and page buttons must be up to date before SelectPage, which skips disabled buttons
    // and uses m_Category to find the picture.
    m_Category = category;
    m_PageCount = pages;
    SelectPage(0);
}

void CLayoutMenu::SelectPage(int page) {
    if (m_Buttons[0] == nullptr) return;
    for (int j = 0; j < StandardButton::kPageCount; ++j) {
        CGameScript_ButtonSpriteTask& button = *m_Buttons[StandardButton::kFirstPage + j];
        // Skipped because PushDown or PushUp would change the state of a button that
        // SelectCategory switched off.
        if (button.IsDisable()) continue;
        if (j == page) {
            button.PushDown();
        } else {
            button.PushUp();
        }
    }
    m_Page = page;
    // Category 2, page 4 gives slot 24; that picture gets brightness 255 and every other one 0.
    const int shown = m_Category * 10 + page;
    for (int slot = 0; slot < kPageShowCount; ++slot) {
        if (m_PageShow[slot]) m_PageShow[slot]->SetBright(slot == shown ? 255 : 0);
    }
    // Called last, so the handler already finds the new page, buttons and pictures in place.
    if (onSelectPage) onSelectPage(m_Category, page);
}

bool CLayoutMenu::Ask(int kind) {
    // False means that no question could be shown. GoToTitle and GoToExit then act at once, so a
    // missing box does not trap the player in the menu.
    if (!m_Box || !m_Box->Load(kind)) return false;
    m_Box->Show();
    return true;
}

void CLayoutMenu::GoToTitle() {
    if (m_Frame == nullptr) return;
    const bool confirm = GetConfig()->GetConfigData(kConfirmSetting) != 0;
    if (confirm && Ask(kBoxTitle)) return;
    m_Frame->JumpToTitle();
    _Left();
}

void CLayoutMenu::GoToExit() {
    // Without a configuration there is no question and the fade starts directly.
    const bool confirm = GetConfig() != nullptr && GetConfig()->GetConfigData(kConfirmSetting) != 0;
    if (confirm && Ask(kBoxExit)) return;
    StartExitFade();
}

void CLayoutMenu::Return() {
    if (m_Frame == nullptr) return;
    m_Frame->_ReturnScene(kMenuTransition, kMenuFrames);
    _Left();
}

// Common end of the ways out of the menu: scene jump, title, return and exit fade. It runs after
// the request has been made to the frame.
void CLayoutMenu::_Left() {
    if (onLeave) onLeave();
}

// ---- Draw ----

void CLayoutMenu::DrawObjects() {
    for (auto& object : m_Objects) object->Draw();
    for (auto& object : m_PageShow) {
        if (object) object->Draw();
    }
}

void CLayoutMenu::DrawButtons() {
    for (auto& button : m_Buttons) {
        if (button) button->Draw();
    }
}

void CLayoutMenu::DrawHoverEffects() {
    // The setting is tested only when drawing. Effects keep being updated while it is off, so
    // switching it on shows them in their current state.
    if (m_Hover && GetConfig() != nullptr && GetConfig()->GetConfigData(kHoverSetting) != 0) m_Hover->Draw();
}

void CLayoutMenu::DrawExitFade() {
    if (!m_ExitFading || m_Frame == nullptr || m_Frame->GetDrawFrame() == nullptr) return;
    CConfigData* config = GetConfig();
    // The fade value becomes the alpha of black over the whole window: 0 leaves the picture as it
    // is, 128 gives 0x80000000, and 255 covers it fully.
    TovoGameSDK4th::Base::Graphics::Graphics3D::DrawFillRect(
        m_Frame->GetDrawFrame()->GetDevice(), 0.0f, 0.0f, float(config->GetWindowWidth()),
        float(config->GetWindowHeight()), uint32_t(m_ExitFade.GetValue()) << 24);
}

void CLayoutMenu::DrawTop() {
    DrawHoverEffects();
    if (m_Box) m_Box->Draw();
    // Drawn last so that the fade also covers the message box.
    DrawExitFade();
}

void CLayoutMenu::Draw() {
    // Back to front: pictures, buttons, then hover effects, box and fade.
    DrawObjects();
    DrawButtons();
    DrawTop();
}

// ---- Restore, Sleep, Wakeup, Finalize ----

namespace {

// The cast to ITask lets one function object serve pictures, buttons and box alike. The hover set
// is not an ITask, so the callers below handle it separately.
template <class F>
void ForEachTask(std::list<std::unique_ptr<CGameScript_DivideSpriteTask>>& objects,
                 std::array<std::unique_ptr<CGameScript_DivideSpriteTask>, CLayoutMenu::kPageShowCount>& pageShow,
                 std::array<std::unique_ptr<CGameScript_ButtonSpriteTask>, CLayoutMenu::kButtonCount>& buttons,
                 CGameScript_MessageBoxTask* box, F f) {
    for (auto& t : objects) f(static_cast<ITask&>(*t));
    for (auto& t : pageShow) {
        if (t) f(static_cast<ITask&>(*t));
    }
    for (auto& t : buttons) {
        if (t) f(static_cast<ITask&>(*t));
    }
    if (box != nullptr) f(static_cast<ITask&>(*box));
}

}  // namespace

void CLayoutMenu::Restore() {
    ForEachTask(m_Objects, m_PageShow, m_Buttons, m_Box.get(), [](ITask& t) { t.Restore(); });
    if (m_Hover) m_Hover->Restore();
}

void CLayoutMenu::Sleep() {
    ForEachTask(m_Objects, m_PageShow, m_Buttons, m_Box.get(), [](ITask& t) { t.Sleep(); });
    if (m_Hover) m_Hover->Sleep();
}

void CLayoutMenu::Wakeup() {
    ForEachTask(m_Objects, m_PageShow, m_Buttons, m_Box.get(), [](ITask& t) { t.Wakeup(); });
    if (m_Hover) m_Hover->Wakeup();
}

void CLayoutMenu::Finalize() {
    // Pictures, buttons and hover set give their textures back here, so this has to run while the
    // frame's pool still exists.
    m_Box.reset();
    m_Objects.clear();
    for (auto& button : m_Buttons) button.reset();
    if (m_Hover) m_Hover->Release();
    m_Hover.reset();
    for (auto& object : m_PageShow) object.reset();
    if (m_Frame != nullptr && m_Observer != nullptr) m_Frame->RemoveConfigObserver(m_Observer);
    // Cleared so that a repeated call, such as the one from the destructor, does not remove the
    // observer twice. m_Frame is kept.
    m_Observer = nullptr;
}

}  // namespace DuruZudo
