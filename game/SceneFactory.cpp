/*
 * Turns a scene number into a new scene object that is linked to the application. CreateTask has
 * MakeScene pick the class and its constructor arguments, then sets the link. The object is
 * allocated with new, and ReleaseTask deletes it.
 */
#include "game/SceneFactory.h"

#include "engine/base/DebugLog.h"
#include "game/AdvMainScene.h"
#include "game/BeginScript.h"
#include "game/CgViewScene.h"
#include "game/ConfigScene.h"
#include "game/DataScene.h"
#include "game/GameTask.h"
#include "game/JumpToScene.h"
#include "game/LogoScene.h"
#include "game/MainMenuScene.h"
#include "game/PlayViewScene.h"
#include "game/SoundViewScene.h"
#include "game/TitleScene.h"

namespace {

// Every call builds a fresh object that the caller owns; nothing is cached or shared between
// calls.
IGameTask* MakeScene(int id) {
    switch (id) {
        case CSceneFactory::kLogo:
            return new CLogoScene;
        case CSceneFactory::kTitle:
            return new CTitleScene;
        case CSceneFactory::kMainMenu:
            return new CMainMenuScene;
        // Both load numbers make the same scene, as do both save numbers; only the flag tells
        // loading from saving.
        case CSceneFactory::kLoad:
        case CSceneFactory::kLoad2:
            return new CDataScene(true);
        case CSceneFactory::kSave:
        case CSceneFactory::kSave2:
            return new CDataScene(false);
        case CSceneFactory::kCgView:
            return new CCgViewScene;
        case CSceneFactory::kCgViewer:
            return new CInnerCgViewScene;
        case CSceneFactory::kPlayView:
            return new CPlayViewScene;
        case CSceneFactory::kSoundView:
            return new CSoundViewScene;
        case CSceneFactory::kConfig:
            return new CConfigScene;
        // The adventure scene's starts differ only in their flags: the first is true for
        // kGameRestore, the second for kGameRestoreSnapshot, the third for kGameMain and
        // kGameSkipTitle, and the last for kGamePlayView.
        case CSceneFactory::kGameBegin:
            return new CAdvMainScene(false, false, false, false, 0, false);
        case CSceneFactory::kGameMain:
        case CSceneFactory::kGameSkipTitle:
            return new CAdvMainScene(false, false, true, false, 0, false);
        case CSceneFactory::kGamePlayView:
            return new CAdvMainScene(false, false, false, false, 0, true);
        case CSceneFactory::kGameRestore:
            return new CAdvMainScene(true, false, false, false, 0, false);
        case CSceneFactory::kGameRestoreSnapshot:
            return new CAdvMainScene(false, true, false, false, 0, false);
        case CSceneFactory::kJumpToExit:
            return new CJumpToExitScene;
        case CSceneFactory::kJumpToTitle:
            return new CJumpToTitleScene;
        case CSceneFactory::kJumpToGameMain:
            return new CJumpToGameMainMainScene;
        case CSceneFactory::kJumpToPlayView:
            return new CJumpToGameMainPlayViewScene;
        case CSceneFactory::kJumpToGameBegin:
            return new CJumpToGameMainBeginScene;
        case CSceneFactory::kJumpToRestore:
            // One class serves both restores; it is given the number of the adventure scene start
            // that belongs to it.
            return new CJumpToGameMainRestoreScene(CSceneFactory::kGameRestore);
        case CSceneFactory::kJumpToRestoreSnapshot:
            return new CJumpToGameMainRestoreScene(CSceneFactory::kGameRestoreSnapshot);
        case CSceneFactory::kJumpToSkipTitle:
            return new CJumpToGameMainSkipTitleScene;
        case CSceneFactory::kBeginScript:
            return new CBeginScript;
        default:
            break;
    }
    // A number without a case, such as 1 or 29, gives null, which CreateTask passes on to its
    // caller.
    return nullptr;
}

}  // namespace

DuruZudo::ITask* CSceneFactory::CreateTask(int id) {
    TovoGameSDK4th::Base::DebugLog("scene set!!");
    IGameTask* scene = MakeScene(id);
    // The link is set after the constructor has run, so a scene's constructor cannot use the
    // application; such work belongs in Initialize.
    if (scene != nullptr) scene->Set(Get());
    return scene;
}
