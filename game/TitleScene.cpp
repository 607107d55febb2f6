/*
 * Plays the title screen as a chain of numbered steps. Update works on the current m_Step and
 * moves on once its counter has run out or a key is pressed, while Draw reads the same m_Step to
 * decide which pictures show and which one the shared m_Alpha fades in. Initialize has to load the
 * pictures first; it also silences the talk sounds and starts the music. After the key press the
 * prompt blinks briefly, then the main menu scene is requested.
 */
#include "game/TitleScene.h"

#include <algorithm>

#include "engine/base/DataValue.h"
#include "engine/base/SinTable.h"
#include "engine/scenario/TalkManager.h"
#include "game/App.h"
#include "game/SceneFactory.h"

using TovoGameSDK4th::Base::DataValue::Mul;

namespace {

constexpr char kTitleMusic[] = "bgm\\bgm_005.ogg";
constexpr int kMusicScale = 500;
// The talk sound channels.
constexpr int kMusicChannel = 0;
constexpr int kEffectChannel = 1;
constexpr int kVoiceChannel = 2;

}  // namespace

void CTitleScene::StartMusic(CApp* app) {
    TovoGameSDK4th::Base::Sound::CSoundEx* music = app->GetMusic();
    if (music->IsPlay()) return;
    app->GetConfigData()->MarkSoundHeard(kTitleMusic);
    music->Open(kTitleMusic);
    app->SetBgmVolumeScale(kMusicScale);
    music->SetVolumeEx(Mul(app->GetConfigData()->GetBgmVolume(), kMusicScale) / 100);
    music->Play(true, 0.0);
}

void CTitleScene::Initialize() {
    LoadSceneImage(m_Background, "obj\\b_000_000.bmp");
    LoadSceneImage(m_Part1, "obj\\b_000_001.bmp");
    LoadSceneImage(m_Part2, "obj\\b_000_002.bmp");
    LoadSceneImage(m_Prompt, "obj\\b_000_003.bmp");
    _StopTalkSounds();
    StartMusic(Get());
}

// Whatever the game left playing stops at once: the effect, music and
// voice slots first, then every talk sound.
void CTitleScene::_StopTalkSounds() {
    DuruZudo::CTalkManager* talk = Get()->GetTalkManager();
    if (talk == nullptr) return;
    for (const int channel : {kEffectChannel, kMusicChannel, kVoiceChannel}) talk->StopSound(channel, 0, 0);
    talk->StopAllSounds();
}

bool CTitleScene::_Run(TovoGameSDK4th::Base::Math::CLinearCounter& c) {
    c.Next();
    return c.IsEnd();
}

// A case that breaks reaches the increment at the end; one that returns stays on its step for the
// next call. Steps 0 to 5 arm the counter that the following step runs, so m_Alpha restarts in the
// same call in which Draw passes on to the next picture.
void CTitleScene::Update() {
    CApp* app = Get();
    switch (m_Step) {
        case 0:
            m_Alpha.Set(0, 255, 60);
            break;
        case 1:
            if (!_Run(m_Alpha)) return;
            m_Wait.Set(0, 0, 10);
            break;
        case 2:
            if (!_Run(m_Wait)) return;
            m_Alpha.Set(0, 255, 120);
            break;
        case 3:
            if (!_Run(m_Alpha)) return;
            m_Wait.Set(0, 0, 2);
            break;
        case 4:
            if (!_Run(m_Wait)) return;
            m_Alpha.Set(0, 255, 15);
            break;
        case 5:
            if (!_Run(m_Alpha)) return;
            m_Wait.Set(0, 0, 30);
            break;
        case 6:
            if (!_Run(m_Wait)) return;
            m_PromptAlpha = 0;
            m_Phase = 0;
            break;
        case 7:
            // The phase repeats after 512 / 4 = 128 calls. Negative sine values become 0, so the
            // prompt stays invisible for that part of the cycle.
            m_Phase = (m_Phase + 4) % 512;
            m_PromptAlpha = std::max(0, static_cast<int>(TovoGameSDK4th::Base::Math::FloatSin(m_Phase) * 255));
            if (!app->IsPushDecide() && !app->IsPushCancel()) return;
            app->PlayDecideSound();
            m_FrameCount = 0;
            break;
        case 8:
            // Counts 1 to 15 return and 16 goes on. Draw blinks the prompt by this count: shown at
            // 2, 3, 6, 7 and so on, hidden at 16.
            if (++m_FrameCount <= 15) return;
            break;
        case 9:
            // Step 10 has no case, so the change is requested only once.
            app->ChangeScene(CSceneFactory::kMainMenu, 1, 30);
            break;
        default:
            return;
    }
    ++m_Step;
}

void CTitleScene::Draw() {
    if (m_Step == 0) return;
    const int alpha = m_Alpha.GetValue();
    if (m_Step <= 2) {
        DrawSceneImage(m_Background, 0, 0, alpha);
        return;
    }
    DrawSceneImage(m_Background, 0, 0);
    DrawSceneImage(m_Part1, 456, 0, m_Step <= 4 ? alpha : 255);
    if (m_Step <= 4) return;
    DrawSceneImage(m_Part2, 480, 576, m_Step <= 6 ? alpha : 255);
    if (m_Step <= 6) return;
    if (m_Step == 7) DrawSceneImage(m_Prompt, 444, 456, m_PromptAlpha);
    else if ((m_FrameCount / 2) % 2 == 1) DrawSceneImage(m_Prompt, 444, 456);
}
