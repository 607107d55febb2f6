#include "game/JumpToScene.h"

#include "engine/base/DebugLog.h"
#include "game/App.h"
#include "game/SceneFactory.h"
#include "platform/os/ShiftJis.h"

namespace {

constexpr int kMusicFadeMs = 1000;

}  // namespace

void CJumpToSceneBase::Update() {
    CApp* app = Get();
    if (app == nullptr || m_Left || app->IsTransition()) return;
    // The move queues a new transition request: asked once.
    m_Left = true;
    _Leave();
}

void CJumpToSceneBase::Draw() {
    if (CApp* app = Get()) app->GetDrawFrame()->Clear(0xff000000);
}

void CJumpToSceneBase::_FadeOutMusic() {
    if (CApp* app = Get()) app->GetMusic()->FadeOut(kMusicFadeMs);
}

void CJumpToSceneBase::_ResetTalkManagers() {}

void CJumpToSceneBase::_StopAll() {
    CApp* app = Get();
    if (app == nullptr) return;
    if (auto* scenes = app->GetSceneTaskControl()) scenes->ClearSceneStack();
    _FadeOutMusic();
}

void CJumpToExitScene::_Leave() { Get()->CloseNoConfirm(); }

void CJumpToTitleScene::_Leave() {
    _ResetTalkManagers();
    Get()->ChangeScene(CSceneFactory::kTitle, 1, 60);
}

void CJumpToGameMainBeginScene::_Leave() { Get()->ChangeScene(CSceneFactory::kGameBegin, 1, 30); }

void CJumpToGameMainMainScene::_Leave() { Get()->ChangeScene(CSceneFactory::kGameMain, 1, 30); }

void CJumpToGameMainPlayViewScene::Initialize() { _FadeOutMusic(); }

void CJumpToGameMainPlayViewScene::_Leave() { Get()->ChangeScene(CSceneFactory::kGamePlayView, 1, 30); }

void CJumpToGameMainSkipTitleScene::_Leave() { Get()->ChangeScene(CSceneFactory::kGameSkipTitle, 1, 30); }

void CJumpToGameMainRestoreScene::_Leave() {
    _ResetTalkManagers();
    Get()->ChangeScene(CSceneFactory::kGameRestore, 1, 30);
}

void CPendingScene::Initialize() {
    TovoGameSDK4th::Base::DebugLog(SJIS("CPendingScene::Initialize() この場面はまだありません id:%d"), m_Id);
    // A pushed menu would otherwise sleep on the stack for good.
    if (auto* scenes = Get()->GetSceneTaskControl()) scenes->ClearSceneStack();
}

void CPendingScene::_Leave() { Get()->ChangeScene(CSceneFactory::kTitle, 1, 30); }
