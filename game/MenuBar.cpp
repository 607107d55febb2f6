/*
 * Drives the shared column of menu buttons. After Create, a scene calls FeedCursor and then
 * HandleInput each frame: the first updates the window and managers, the second reads the
 * resulting events and changes scene, opens a question or reports back in a Result. The window
 * pointer is the scene's own, and while it is open or animating the buttons get a far-off cursor.
 */
#include "game/MenuBar.h"

#include "game/App.h"
#include "game/SceneFactory.h"

namespace {

constexpr int kOff = -9999;
constexpr int kHoverWidth = 100;
constexpr int kHoverHeight = 94;
constexpr int kMotionFrames = 15;

// The button's position, its cell in the hover strip and the position of that hover picture.
struct EntryPlace {
    POINT button;
    int hoverCell;
    POINT hover;
};

// Rows follow the Entry order, not the screen: the title entry comes last here but sits at y 206,
// between config (176) and exit (236).
constexpr EntryPlace kPlaces[CMenuBar::kEntryCount] = {
    {{664, 26}, 0, {576, 8}},    {{664, 56}, 1, {576, 38}},   {{664, 86}, 2, {576, 67}},
    {{664, 116}, 3, {576, 96}},  {{664, 146}, 4, {576, 124}}, {{664, 176}, 5, {576, 153}},
    {{664, 236}, 7, {576, 212}}, {{664, 524}, 8, {576, 505}}, {{664, 206}, 6, {576, 182}},
};

// Covers entries 0 to 5 only; _Press handles exit, back and title before it indexes this.
constexpr int kSceneOfEntry[] = {CSceneFactory::kSave,   CSceneFactory::kLoad,      CSceneFactory::kCgView,
                                 CSceneFactory::kPlayView, CSceneFactory::kSoundView, CSceneFactory::kConfig};

}  // namespace

void SetHoverCell(DuruZudo::CMotionTextureBase& effect, CSceneImage& strip, int cell, int x, int y) {
    effect.SetTexture(&strip);
    // Cell 2, for example, takes x 200 to 300 of the strip.
    effect.SetSrcRect(cell * kHoverWidth, 0, cell * kHoverWidth + kHoverWidth, kHoverHeight);
    effect.SetAlpha(255);
    effect.SetFrame(kMotionFrames);
    effect.SetPos(x, y);
    effect.HideNow();
}

void CMenuBar::Create(CApp* app, CAdvCheckWindow* window, int ownEntry, bool backShown) {
    m_App = app;
    m_Window = window;
    LoadSceneImage(m_Sheet, "obj\\c_000_004.bmp");
    LoadSceneImage(m_HoverStrip, "obj\\c_000_006.bmp");
    // Emptied first so that manager indices equal Entry values; the loop adds the buttons in that
    // order.
    m_Manager.Clear();
    for (int k = 0; k < kEntryCount; ++k) {
        DuruZudo::CButtonEx& button = m_Buttons[k];
        button.Create(&m_Sheet, kEntryCount, 5, k, 0, k, 1, k, 2, k, 3, k, 4);
        button.SetAutoRelease(false);
        button.SetEnableUp(true);
        button.SetEnableDown(false);
        POINT place = kPlaces[k].button;
        // The back entry is moved off the canvas, to (-664, -524), rather than left out, which
        // keeps the indices after it unchanged.
        if (k == kBack && !backShown) place = POINT{-place.x, -place.y};
        button.SetPos(place.x, place.y);
        SetHoverCell(m_Hovers[k], m_HoverStrip, kPlaces[k].hoverCell, kPlaces[k].hover.x, kPlaces[k].hover.y);
        m_Manager.Add(&button, &m_Hovers[k]);
    }
    m_Manager.SetButtonDown(ownEntry);
    m_Manager.Activate();
}

// Only adds locks and never lifts one. Before Create there is no application object and it does
// nothing.
void CMenuBar::ApplyLocks() {
    if (m_App == nullptr) return;
    if (m_App->GetGameStartCount() == 0) m_Buttons[kSave].SetLock();
    if (m_App->GetReplayCount() != 0) {
        for (int entry : {kSave, kGallery, kReplay, kMusic}) m_Buttons[entry].SetLock();
    }
    m_Manager.Set(m_App);
}

void CMenuBar::FeedCursor(std::initializer_list<CButtonManager*> others) {
    POINT cursor{kOff, kOff};
    m_App->GetMouse()->GetCursorPos(&cursor);
    const bool click = m_App->IsPushDecide();
    m_Window->SetCursor(cursor.x, cursor.y, click);
    m_Window->Update();
    // Read after the window's Update, so the managers see this frame's state.
    const bool blocked = m_Window->IsOpen() || m_Window->IsAnimating();
    const auto feed = [&](CButtonManager* manager) {
        if (blocked) manager->SetCursor(kOff, kOff, false);
        else manager->SetCursor(cursor.x, cursor.y, click);
    };
    feed(&m_Manager);
    for (CButtonManager* manager : others) feed(manager);
    m_Manager.Update();
    for (CButtonManager* manager : others) manager->Update();
}

void CMenuBar::_SetQuestionEntriesUp() {
    // Create turns auto release off, so an entry that opened a question is raised here once the
    // question is closed.
    for (int entry : {kExit, kBack, kTitle}) m_Manager.SetButtonUp(entry);
}

CMenuBar::Result CMenuBar::HandleInput() {
    Result result;
    const bool windowUp = m_Window->IsOpen() || m_Window->IsAnimating();
    // Cancel leaves the screen only with no window up. While the window animates, cancel does
    // nothing.
    if (m_App->IsPushCancel() && !windowUp) {
        m_App->PlayCancelSound();
        m_App->ReturnScene(1, 30);
        result.endFrame = result.left = true;
        return result;
    }
    if (m_Window->IsOpen() && !m_Window->IsAnimating()) {
        if (m_App->IsPushCancel() || m_Window->GetResult() == CAdvCheckWindow::kNo) {
            if (m_App->IsPushCancel()) m_App->PlayCancelSound();
            m_Window->Close();
            _SetQuestionEntriesUp();
            result.endFrame = result.windowClosed = true;
            return result;
        }
        if (m_Window->GetResult() == CAdvCheckWindow::kYes) {
            result.endFrame = true;
            const int kind = m_Window->GetKind();
            // Exit and title are carried out here; a yes to another kind goes back to the scene in
            // yesKind.
            if (kind == CAdvCheckWindow::kExit || kind == CAdvCheckWindow::kTitle) {
                const int scene = kind == CAdvCheckWindow::kExit ? CSceneFactory::kJumpToExit : CSceneFactory::kJumpToTitle;
                m_App->ChangeScene(scene, 1, 60);
                result.left = true;
            } else {
                result.yesKind = kind;
            }
            return result;
        }
    }
    for (int k = 0; k < kEntryCount; ++k) {
        if (m_Manager.IsButtonEntered(k)) m_App->PlayCursorSound();
        if (!m_Manager.IsButtonPressed(k)) continue;
        m_App->PlayDecideSound();
        // _Press stands first so that it runs even when left is already true. A press leaves
        // endFrame false, so callers must look at left as well.
        result.left = _Press(k) || result.left;
    }
    return result;
}

// True when the press leaves the scene.
bool CMenuBar::_Press(int entry) {
    switch (entry) {
        case kExit:
            m_Window->Open(CAdvCheckWindow::kExit);
            return false;
        case kTitle:
            m_Window->Open(CAdvCheckWindow::kTitle);
            return false;
        case kBack:
            m_App->ReturnScene(1, 30);
            return true;
        default:
            m_App->ChangeScene(kSceneOfEntry[entry], 1, 30);
            return true;
    }
}
