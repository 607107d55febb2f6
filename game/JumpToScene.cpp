/*
 * Carries the game from one scene to the next behind a black picture. Each scene's Initialize
 * quiets sound while the old transition may still run; Update then waits for that transition to
 * end and calls _Leave, which names the next scene. m_Left lets this happen once per object.
 */
#include "game/JumpToScene.h"

#include "engine/scenario/TalkManager.h"
#include "game/App.h"
#include "game/SceneFactory.h"

namespace {

constexpr int kMusicFadeMs = 1000;
constexpr int kSoundChannels = 3;  // music, effects, voice

// Fades every channel of a talk manager out and silences its voices.
void SilenceTalk(DuruZudo::CTalkManager* talk) {
    if (talk == nullptr) return;
    for (int channel = 0; channel < kSoundChannels; ++channel) talk->StopSoundChannel(channel, kMusicFadeMs);
    talk->StopMultiVoice();
    talk->StopVoice();
}

}  // namespace

// The _Leave overrides use Get() unchecked and rely on the null test made here.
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

// Called from _Leave, so the players are reset only after the transition has ended, not while it
// runs.
void CJumpToSceneBase::_ResetTalkManagers() {
    CApp* app = Get();
    if (app == nullptr) return;
    if (auto* talk = app->GetTalkManager()) talk->Reset();
    if (auto* replay = app->GetReplayTalkManager()) replay->Reset();
}

// Either talk manager may be null; SilenceTalk then does nothing.
void CJumpToSceneBase::_StopAll() {
    CApp* app = Get();
    if (app == nullptr) return;
    if (auto* scenes = app->GetSceneTaskControl()) scenes->ClearSceneStack();
    SilenceTalk(app->GetTalkManager());
    SilenceTalk(app->GetReplayTalkManager());
    _FadeOutMusic();
}

void CJumpToExitScene::_Leave() { Get()->CloseNoConfirm(); }

void CJumpToTitleScene::_Leave() {
    _ResetTalkManagers();
    Get()->ChangeScene(CSceneFactory::kTitle, 1, 60);
}

void CJumpToGameMainBeginScene::_Leave() { Get()->ChangeScene(CSceneFactory::kGameBegin, 1, 30); }

void CJumpToGameMainMainScene::_Leave() { Get()->ChangeScene(CSceneFactory::kGameMain, 1, 30); }

// Silences the main talk manager only: the replay one and the scene stack stay as they are, unlike
// in _StopAll.
void CJumpToGameMainPlayViewScene::Initialize() {
    if (CApp* app = Get()) SilenceTalk(app->GetTalkManager());
    _FadeOutMusic();
}

void CJumpToGameMainPlayViewScene::_Leave() { Get()->ChangeScene(CSceneFactory::kGamePlayView, 1, 30); }

void CJumpToGameMainSkipTitleScene::_Leave() { Get()->ChangeScene(CSceneFactory::kGameSkipTitle, 1, 30); }

// m_Target is the scene id given at construction.
void CJumpToGameMainRestoreScene::_Leave() {
    _ResetTalkManagers();
    Get()->ChangeScene(m_Target, 1, 30);
}
