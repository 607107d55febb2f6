// Makes the top-level scenes by number and links them to the application.
#pragma once

#include "engine/base/Mediator.h"
#include "engine/tasks/Task.h"

class CApp;

class CSceneFactory : public DuruZudo::ITaskFactory, public TovoGameSDK4th::Base::Template::mediator<CApp> {
public:
    // Scene ids.
    enum {
        kLogo = 2,
        kTitle = 3,
        kMainMenu = 4,
        kLoad = 5,
        kSave = 6,
        kLoad2 = 7,
        kSave2 = 8,
        kCgView = 9,
        kCgViewer = 10,
        kPlayView = 11,
        kSoundView = 12,
        kConfig = 13,
        kGameBegin = 14,
        kGameMain = 15,
        kGamePlayView = 16,
        kGameSkipTitle = 17,
        kGameRestore = 18,
        kGameRestoreSnapshot = 19,  // the game before its last choice (BACK)
        kJumpToExit = 20,
        kJumpToTitle = 21,
        kJumpToGameMain = 22,
        kJumpToPlayView = 23,
        kJumpToGameBegin = 24,
        kJumpToRestore = 25,
        kJumpToRestoreSnapshot = 26,
        kJumpToSkipTitle = 27,
        kBeginScript = 28,
    };

    DuruZudo::ITask* CreateTask(int id) override;
    void ReleaseTask(DuruZudo::ITask* task) override { delete task; }
};
