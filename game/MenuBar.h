// The column of nine buttons at the right edge of every menu screen: jump
// to another menu screen, go back to the screen below, to the title or quit
// (the last two after a question in the scene's confirmation window).
#pragma once

#include <initializer_list>
#include <memory>

#include "engine/tasks/Button.h"
#include "engine/tasks/ZoomMotionTexture.h"
#include "game/AdvCheckWindow.h"
#include "game/ButtonManager.h"
#include "game/SceneImage.h"

class CApp;

// A hover picture: one 100 x 94 cell of a strip of cells side by side.
void SetHoverCell(DuruZudo::CMotionTextureBase& effect, CSceneImage& strip, int cell, int x, int y);

class CMenuBar {
public:
    enum Entry { kSave, kLoad, kGallery, kReplay, kMusic, kConfig, kExit, kBack, kTitle, kEntryCount };

    // What the frame's bar steps did.
    struct Result {
        bool endFrame = false;      // the scene's Update ends here
        bool left = false;          // the scene is being left (its leave work runs)
        bool windowClosed = false;  // the question was closed (cancel or no)
        int yesKind = -1;           // a yes to a question of the scene's own kind
    };

    // Loads the pictures, makes the nine entries (the back entry off the
    // canvas unless shown), sets the own entry down and activates.
    void Create(CApp* app, CAdvCheckWindow* window, int ownEntry, bool backShown);
    // Save locked with no game running; save, gallery, replay and music
    // locked during a replay.
    void ApplyLocks();
    // The window and the managers get the cursor (far off while the window
    // is up), then every manager's Update, the bar's first.
    void FeedCursor(std::initializer_list<CButtonManager*> others = {});
    // Cancel input, the window's answer, and the bar's own entries.
    Result HandleInput();
    void Draw() { m_Manager.Draw(); }
    void Restore() { m_Manager.Restore(); }
    void Sleep() { m_Manager.Sleep(); }
    void Wakeup() { m_Manager.Wakeup(); }
    CButtonManager& GetManager() { return m_Manager; }
    DuruZudo::CButtonEx& GetButton(int entry) { return m_Buttons[entry]; }

private:
    void _SetQuestionEntriesUp();
    bool _Press(int entry);

    CApp* m_App = nullptr;
    CAdvCheckWindow* m_Window = nullptr;
    CSceneImage m_Sheet, m_HoverStrip;
    DuruZudo::CButtonEx m_Buttons[kEntryCount];
    DuruZudo::CZoomFade12MotionTexture m_Hovers[kEntryCount];
    CButtonManager m_Manager;
};
