/*
 * Plays an ending's staff roll in time with its music. Update advances a frame counter, and
 * dividing it by the music's length gives the progress that picks the pictures, their fades and
 * their waves. Initialize must run first, since it opens the music, reads its length and sets the
 * window hook that pauses and resumes the sound. Update ends the roll and calls the story chart;
 * Draw pauses the music when a frame comes without an update.
 */
#include "game/AdvStaffrollScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/base/AppBase.h"
#include "engine/base/AppManager.h"
#include "engine/base/DataValue.h"
#include "engine/base/Window.h"
#include "game/App.h"
#include "game/SceneImage.h"

using TovoGameSDK4th::Base::DataValue::Mul;

using TovoGameSDK4th::Base::AppFrame::AddWinMsgHook;
using TovoGameSDK4th::Base::AppFrame::RemoveWinMsgHook;

namespace {

constexpr POINT kFramePos{66, 76};
constexpr POINT kPicturePos{72, 84};
constexpr POINT kCreditPos{380, 78};
constexpr int kSeenSlot = 50;
constexpr float kPi = 3.1415927f;
constexpr float kStripHeight = 2.5f;
constexpr UINT kWmSize = 5;
constexpr UINT kWmActivate = 6;
constexpr WPARAM kSizeMinimized = 1;

D3DCOLOR Grey(int level, int alpha = 255) {
    const D3DCOLOR g = static_cast<D3DCOLOR>(level & 0xFF);
    return (static_cast<D3DCOLOR>(alpha & 0xFF) << 24) | (g << 16) | (g << 8) | g;
}

}  // namespace

StaffrollEnding StaffrollEndingAt(double progress) {
    // The place inside the current picture's seventh of the roll, in ten-thousandths; the first
    // and last tenth fade. Progress 0.01 gives 700, so level 0.7 and grey 178 on picture 0.
    const int b = static_cast<int>(progress * 10000 * 7) % 10000;
    double level = 1.0;
    if (b < 1000) level = b * 10 / 10000.0;
    if (b > 9000) level = (10000 - b) * 10 / 10000.0;
    StaffrollEnding out;
    // At the very end (progress 1) the roll stays on its last picture.
    out.picture = std::clamp(static_cast<int>(progress * 7), 0, CAdvStaffrollScene::kEndingPictures - 1);
    out.grey = static_cast<int>(level * 255);
    return out;
}

StaffrollCredit StaffrollCreditAt(double progress) {
    StaffrollCredit out;
    // The place inside the picture's eighth. Progress 0.05 gives 500 of 1250, or 0.4, in the still
    // middle part; progress 0.1 gives 0.8, so picture 0 is leaving with a wave of about 0.33.
    out.segment = static_cast<float>(static_cast<int>(progress * 10000) % 1250) / 1250.0f;
    out.picture = std::clamp(static_cast<int>(progress * 8), 0, CAdvStaffrollScene::kCreditPictures - 1);
    const float p = out.segment;
    if (p < 0.3f) {
        out.wave = 1.0f - p / 0.3f;
    } else if (p < 0.7f) {
        out.whole = true;
    } else {
        out.wave = (p - 0.7f) / 0.3f;
    }
    return out;
}

CAdvStaffrollScene::~CAdvStaffrollScene() {
    // Window messages would otherwise still be sent to a destroyed scene; the flag covers a scene
    // that was never initialized.
    if (m_Hooked) RemoveWinMsgHook(this);
}

void CAdvStaffrollScene::Initialize() {
    LoadSceneImage(m_Background, "obj\\i_000_000.bmp");
    LoadSceneImage(m_Frame, "obj\\i_000_001.bmp");
    LoadSceneImage(m_Flicker, "obj\\i_000_002.bmp");
    char name[32];
    for (int i = 0; i < kCreditPictures; ++i) {
        std::snprintf(name, sizeof name, "obj\\i_000_%03d.bmp", i + 3);
        LoadSceneImage(m_Credits[i], name);
    }
    for (int i = 0; i < kEndingPictures; ++i) {
        // Variant 0 reads i_001_000.bmp to i_001_006.bmp, since first number 000 belongs to the
        // pictures all variants share.
        std::snprintf(name, sizeof name, "obj\\i_%03d_%03d.bmp", m_Variant + 1, i);
        LoadSceneImage(m_Endings[i], name);
    }
    CApp* app = Get() != nullptr ? Get()->GetApp() : nullptr;
    constexpr const char* kMusic = "bgm\\bgm_010.ogg";
    m_Music.Open(kMusic);
    if (app != nullptr) app->GetConfigData()->MarkSoundHeard(kMusic);
    m_MusicLength = m_Music.GetLength();
    m_Frames = 0;
    if (app != nullptr) m_Music.SetVolumeEx(Mul(app->GetConfigData()->GetBgmVolume(), 10));
    m_Music.Play(true, 0.0);
    m_FadeLevel = 255;
    // Counts as an update, so a Draw that comes before the first Update does not pause the music.
    m_Updated = true;
    m_Running = true;
    AddWinMsgHook(this);
    m_Hooked = true;
}

double CAdvStaffrollScene::_Progress() {
    if (m_Frames == 0) return m_Progress;
    // The length is taken as seconds of 60 frames: 100 seconds make 6000. A length of 0 gives
    // infinity here, which the next test turns into 1.
    m_Progress = m_Frames / (m_MusicLength * 60);
    if (m_Progress > 0.99) {
        m_Progress = 1;
        m_Music.Stop();
    }
    return m_Progress;
}

void CAdvStaffrollScene::_End() {
    // The end condition in Update stays true on later frames; this keeps the chart from being
    // called again for the same roll.
    if (!m_Running) return;
    CApp* app = Get() != nullptr ? Get()->GetApp() : nullptr;
    if (app != nullptr) app->GetConfigData()->SetGlobalData(kSeenSlot, 1);
    m_Music.Stop();
    m_Running = false;
    if (Get() != nullptr) Get()->RunStoryChart();
}

void CAdvStaffrollScene::Update() {
    _Progress();
    CApp* app = Get() != nullptr ? Get()->GetApp() : nullptr;
    const bool seen = app != nullptr && app->GetConfigData()->GetGlobalData(kSeenSlot) == 1;
    const bool cut = seen && app->GetMouse()->IsRightPush();
    // The roll ends at 58/60 of the music, before _Progress makes its jump to 1: with 100 seconds
    // at frame 5801, a progress of about 0.967.
    if (m_Frames > m_MusicLength * 58 || cut) _End();
    if (app != nullptr && app->Update()) {
        if (m_Music.IsPause()) m_Music.Replay();
        m_Updated = true;
    }
    ++m_Frames;
}

void CAdvStaffrollScene::_DrawEnding(double progress) {
    // Ranges from 0.5 to 20.48. The overlay's alpha is the grey times this, wrapped at 256, so it
    // jumps from frame to frame: at grey 255, 0.5 gives 127 and 2.5 gives 125.
    const float flicker = static_cast<float>(std::rand() % 1000) / 50.0f + 0.5f;
    const StaffrollEnding ending = StaffrollEndingAt(progress);
    const int g = ending.grey;
    m_Endings[ending.picture].Draw(static_cast<float>(kPicturePos.x), static_cast<float>(kPicturePos.y), Grey(g));
    m_Flicker.Draw(static_cast<float>(kPicturePos.x), static_cast<float>(kPicturePos.y),
                   Grey(g, static_cast<int>(g * flicker) % 256));
}

void CAdvStaffrollScene::_DrawCredit(double progress) {
    const StaffrollCredit credit = StaffrollCreditAt(progress);
    CTextureMulti& picture = m_Credits[credit.picture];
    if (credit.whole) {
        picture.Draw(static_cast<float>(kCreditPos.x), static_cast<float>(kCreditPos.y), 0xffffffff);
        return;
    }
    const SIZE size = picture.GetSize();
    const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
    const float k = credit.wave;
    const D3DCOLOR colour = (static_cast<D3DCOLOR>(static_cast<int>((1 - k) * 255) & 0xFF) << 24) | 0xFFFFFFu;
    // Each strip is shifted sideways by a sine with 12.5 periods down the picture, which moves on
    // with the segment. At wave 0.5 the shift reaches 50 and the alpha is 127; towards wave 0 the
    // strips line up, so the change to the whole picture does not jump.
    for (float y = 0; y < h; y += kStripHeight) {
        const float dx = std::sin((credit.segment + y / h) * 25 * kPi) * 100 * k;
        const float left = kCreditPos.x + dx, top = kCreditPos.y + y;
        picture.Draw({left, top, left + w, top + kStripHeight}, {0, y, w, y + kStripHeight}, colour);
    }
}

void CAdvStaffrollScene::Draw() {
    if (m_MusicLength * 60 > m_Frames) {
        m_Background.Draw(0.0f, 0.0f, 0xffffffff);
        _DrawEnding(_Progress());
        m_Frame.Draw(static_cast<float>(kFramePos.x), static_cast<float>(kFramePos.y), 0xffffffff);
        _DrawCredit(_Progress());
    } else {
        --m_FadeLevel;
        m_Background.Draw(0.0f, 0.0f, Grey(m_FadeLevel));
        m_Frame.Draw(static_cast<float>(kFramePos.x), static_cast<float>(kFramePos.y), Grey(m_FadeLevel));
    }
    // The frame loop draws without updating while the window is inactive:
    // the music waits for the next update.
    if (!m_Updated && !m_Music.IsPause()) m_Music.Pause();
    m_Updated = false;
}

LRESULT CAdvStaffrollScene::OnMessage(HWND, UINT message, WPARAM wparam, LPARAM) {
    // A stopped roll is neither playing nor paused, so coming back to the window does not start
    // its music again.
    if (!m_Music.IsPlay() && !m_Music.IsPause()) return 0;
    const bool away = (message == kWmSize && wparam == kSizeMinimized) || (message == kWmActivate && wparam == 0);
    if (away) {
        if (!m_Music.IsPause()) m_Music.Pause();
        return 0;
    }
    if (message != kWmActivate) return 0;
    CApp* app = Get() != nullptr ? Get()->GetApp() : nullptr;
    TovoGameSDK4th::Base::AppFrame::IAppBase* base = app != nullptr ? app->GetApp() : nullptr;
    TovoGameSDK4th::Base::AppFrame::IWindow* window = base != nullptr ? base->GetWindow() : nullptr;
    if (window != nullptr && window->IsIconic()) return 0;
    if (m_Music.IsPause()) m_Music.Replay();
    return 0;
}
