/*
 * Lets the player pick and play heard tracks while the game's own music is faded out. Initialize
 * silences the other sounds and builds the buttons; each Update then keeps playback going, serves
 * the menu bar and reads the control and track buttons. m_Current is the selected track, and
 * m_Playing and m_Paused decide whether Play resumes or opens it. Changing the selection restarts
 * the sound only while playing. When the menu bar reports leaving, _RestartTitleBgm brings the
 * other sounds back.
 */
#include "game/SoundViewScene.h"

#include <cstdio>
#include <utility>

#include "engine/base/DataValue.h"
#include "engine/scenario/TalkManager.h"
#include "game/App.h"

using TovoGameSDK4th::Base::DataValue::Mul;

namespace {

// Buttons of unheard tracks are moved to this coordinate, far outside the picture.
constexpr int kOff = -9999;
constexpr int kFadeMs = 500;

// The number is padded to three digits: 25 gives "obj\c_000_025.bmp".
std::string ObjImage(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "obj\\c_000_%03d.bmp", number);
    return name;
}

// Created on first use and kept for the life of the program, so a later visit continues the random
// sequence instead of starting a new generator.
TovoGameSDK4th::Base::Math::CRandom& ShuffleRandom() {
    static TovoGameSDK4th::Base::Math::CRandom random;
    return random;
}

}  // namespace

void CSoundViewScene::Initialize() {
    CApp* app = Get();
    TovoGameSDK4th::Base::Sound::CSoundEx* music = app->GetMusic();
    // Must be read before the fade-out below; _RestartTitleBgm uses it to decide whether music
    // comes back.
    m_MusicWasPlaying = music->IsPlay();
    music->FadeVolume(0, kFadeMs);
    music->FadeOut(kFadeMs);
    for (DuruZudo::CTalkManager* talk : {app->GetTalkManager(), app->GetReplayTalkManager()}) {
        if (talk != nullptr) talk->FadeOutAllSounds(kFadeMs);
    }
    m_Current = -1;
    m_ShuffleMode = false;
    m_RepeatOne = true;

    LoadSceneImage(m_Background, "obj\\c_000_024.bmp");
    m_Bar.Create(app, &m_CheckWindow, CMenuBar::kMusic, true);
    LoadSceneImage(m_ControlSheet, "obj\\c_000_086.bmp");
    LoadSceneImage(m_ControlHover, "obj\\c_000_087.bmp");
    for (int k = 0; k < kControlCount; ++k) {
        DuruZudo::CButtonEx& button = m_ControlButtons[k];
        button.Create(&m_ControlSheet, kControlCount, 5, k, 0, k, 1, k, 2, k, 3, k, 4);
        button.SetAutoRelease(k == kPrev || k == kNext);
        button.SetEnableUp(true);
        // Shuffle and play-all are the two toggles: _HandleControls also reads their release, to
        // switch the mode off.
        button.SetEnableDown(k == kShuffle || k == kPlayAll);
        button.SetPos(664, 276 + 30 * k);
        SetHoverCell(m_ControlHovers[k], m_ControlHover, k, 544, 256 + 30 * k);
        m_Controls.Add(&button, &m_ControlHovers[k]);
    }
    m_Controls.Activate();
    for (int i = 0; i < kTrackCount; ++i) {
        LoadSceneImage(m_TrackImages[i], ObjImage(25 + i));
        DuruZudo::CButton& button = m_TrackButtons[i];
        button.Create(&m_TrackImages[i], 1, 3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4);
        button.SetAutoRelease(false);
        button.SetEnableDown(false);
        m_Tracks.Add(&button, nullptr);
    }
    m_Tracks.Activate();
    LoadSceneImage(m_Status, "obj\\c_000_085.bmp");
    m_StatusCells.SetTexture(&m_Status, 2, 1);
    for (int i = 0; i < kTrackCount; ++i) {
        // The list's own title picture when it loads, else the numbered one.
        const std::string title = app->GetConfigData()->GetSoundViewTitle(i);
        if (title.empty() || !LoadSceneImage(m_Titles[i], title)) LoadSceneImage(m_Titles[i], ObjImage(55 + i));
    }
    m_Bar.ApplyLocks();
    m_CheckWindow.Set(app);
    m_Controls.Set(app);
    m_Tracks.Set(app);
    // Brings the buttons and flags to the stopped state, with stop down and pause locked.
    Stop();
    _RefreshTrackButtons();
    // With no heard track there is nothing to play, so all the controls are locked.
    if (_FirstHeard() >= 0) return;
    for (int k = 0; k < kControlCount; ++k) m_Controls.LockButton(k);
}

bool CSoundViewScene::_IsHeard(int i) const { return Get()->GetConfigData()->IsSoundHeard(i); }

int CSoundViewScene::_FirstHeard() const {
    for (int i = 0; i < kTrackCount; ++i) {
        if (_IsHeard(i)) return i;
    }
    return -1;
}

// ---- playing ----

void CSoundViewScene::Play() {
    m_Controls.SetButtonDown(kPlay);
    m_Controls.SetButtonUp(kPause);
    m_Controls.SetButtonUp(kStop);
    // With nothing selected, the heard track with the lowest number is taken; if there is none,
    // Stop sets the buttons back.
    if (m_Current < 0) m_Current = _FirstHeard();
    if (m_Current < 0) {
        Stop();
        return;
    }
    // A paused sound goes on where it was. A change of track must therefore go through Stop, which
    // clears m_Paused, or the old track would resume.
    if (m_Paused) m_Sound.Replay();
    else _PlayTrack(m_Current);
    m_Playing = true;
    m_Paused = false;
    _SelectTrack(m_Current);
}

void CSoundViewScene::Pause() {
    if (!m_Playing) {
        Stop();
        return;
    }
    m_Controls.SetButtonUp(kPlay);
    m_Controls.SetButtonDown(kPause);
    m_Controls.SetButtonUp(kStop);
    // m_Playing stays true during a pause, so code that tells the two apart has to test m_Paused
    // as well.
    m_Paused = true;
    m_Sound.Pause();
}

void CSoundViewScene::Stop() {
    m_Controls.SetButtonUp(kPlay);
    m_Controls.LockButton(kPause);
    m_Controls.SetButtonDown(kStop);
    m_Playing = false;
    m_Paused = false;
    m_Sound.FadeOut(kFadeMs);
}

void CSoundViewScene::_PlayTrack(int i) {
    m_Sound.Open(Get()->GetConfigData()->GetSoundViewFileName(i));
    m_Sound.SetVolumeEx(Mul(Get()->GetConfigData()->GetBgmVolume(), 10));
    // UpdateAutoPlay waits for this sound to end and then repeats it or moves on.
    m_Sound.Play(false, 0.0);
}

void CSoundViewScene::_SelectTrack(int i) {
    m_Current = i;
    _RefreshTrackButtons();
}

void CSoundViewScene::_RefreshTrackButtons() {
    for (int i = 0; i < kTrackCount; ++i) {
        // An unheard track is both locked and moved away; its row stays blank, since the others
        // keep their own places. Track 0 sits at y 80 and track 9 at 80 + 24 * 9 = 296.
        if (!_IsHeard(i)) {
            m_Tracks.LockButton(i);
            m_TrackButtons[i].SetPos(kOff, kOff);
            continue;
        }
        m_TrackButtons[i].SetPos(64, 80 + 24 * i);
        if (i == m_Current) m_Tracks.SetButtonDown(i);
        else m_Tracks.SetButtonUp(i);
    }
}

// Up to 11 steps round the ten places, to the first heard track.
void CSoundViewScene::_Step(int direction) {
    // Adding the count first keeps the step back from 0 in range: (-1 + 10) % 10 = 9. The step on
    // from 9 gives 20 % 10 = 0.
    const auto wrap = [](int i) { return (i + kTrackCount) % kTrackCount; };
    if (m_ShuffleMode) {
        if (m_Current < 0) {
            // Without a selection the direction does not matter: the first heard track in the
            // shuffled order is taken.
            for (int p = 0; p < kTrackCount && m_Current < 0; ++p) {
                if (!_IsHeard(m_Order[p])) continue;
                m_OrderPos = p;
                m_Current = m_Order[p];
            }
            if (m_Current < 0) return;
        } else {
            // The tenth step returns to the starting place, so a track that is the only heard one
            // is found again.
            for (int n = 0; n < 11; ++n) {
                m_OrderPos = wrap(m_OrderPos + direction);
                if (_IsHeard(m_Order[m_OrderPos])) break;
            }
            m_Current = m_Order[m_OrderPos];
        }
    } else if (m_Current < 0) {
        m_Current = _FirstHeard();
        if (m_Current < 0) return;
    } else {
        for (int n = 0; n < 11; ++n) {
            m_Current = wrap(m_Current + direction);
            if (_IsHeard(m_Current)) break;
        }
    }
    _SelectTrack(m_Current);
    // When stopped, only the selection moves. A paused track counts as playing, so the new one
    // starts at once.
    if (!m_Playing) return;
    Stop();
    Play();
}

void CSoundViewScene::SelectTrackButton(int i) {
    if (m_ShuffleMode) {
        // Finds the picked track's place in the shuffled order, so that Next and Prev go on from
        // there.
        for (int p = 0; p < kTrackCount; ++p) {
            if (m_Order[p] == i) m_OrderPos = p;
        }
    }
    _SelectTrack(i);
    if (!m_Playing) return;
    Stop();
    Play();
}

void CSoundViewScene::SetShuffle(bool on) {
    if (on) m_Controls.SetButtonDown(kShuffle);
    else m_Controls.SetButtonUp(kShuffle);
    m_ShuffleMode = on;
    _Shuffle();
    // Shuffle and play-all exclude each other, so either setter clears the other mode. With both
    // off, the current track repeats.
    m_RepeatOne = true;
    m_Controls.SetButtonUp(kPlayAll);
}

void CSoundViewScene::SetPlayAll(bool on) {
    if (on) m_Controls.SetButtonDown(kPlayAll);
    else m_Controls.SetButtonUp(kPlayAll);
    m_RepeatOne = !on;
    m_ShuffleMode = false;
    m_Controls.SetButtonUp(kShuffle);
}

void CSoundViewScene::_Shuffle() {
    for (int i = 0; i < kTrackCount; ++i) m_Order[i] = i;
    // Places are only swapped, so m_Order still holds each track exactly once. The random number
    // is used as an index and must stay within 0 to 9.
    for (int i = 0; i < kTrackCount; ++i) {
        const int j = static_cast<int>(ShuffleRandom().Random(kTrackCount));
        std::swap(m_Order[i], m_Order[j]);
    }
    m_OrderPos = 0;
    // Moves the position to the selected track, so the new order continues from it; without a
    // selection it stays 0.
    for (int p = 0; p < kTrackCount && m_Current >= 0; ++p) {
        if (m_Order[p] == m_Current) m_OrderPos = p;
    }
}

void CSoundViewScene::UpdateAutoPlay() {
    // A paused sound is left out, as it must not be taken for a finished one.
    if (!m_Playing || m_Paused || m_Sound.IsPlay()) return;
    // Next finds m_Playing still true, so it also starts the track it selects; after the last
    // place it wraps round to the first heard one.
    if (m_ShuffleMode || !m_RepeatOne) Next();
    else _PlayTrack(m_Current);
}

void CSoundViewScene::_RestartTitleBgm() {
    m_Sound.FadeOut(kFadeMs);
    CApp* app = Get();
    for (DuruZudo::CTalkManager* talk : {app->GetTalkManager(), app->GetReplayTalkManager()}) {
        if (talk != nullptr) talk->ApplySoundVolumes(kFadeMs);
    }
    // If no music played when the scene opened, none is started now.
    if (!m_MusicWasPlaying) return;
    TovoGameSDK4th::Base::Sound::CSoundEx* music = app->GetMusic();
    music->Open("bgm\\bgm_005.ogg");
    app->SetBgmVolumeScale(500);
    music->SetVolumeEx(Mul(app->GetConfigData()->GetBgmVolume(), 500) / 100);
    music->FadeIn(0, kFadeMs, 0.0);
}

// ---- the frame ----

void CSoundViewScene::Update() {
    if (Get()->IsTransition()) return;
    m_Bar.FeedCursor({&m_Controls, &m_Tracks});
    UpdateAutoPlay();
    const CMenuBar::Result bar = m_Bar.HandleInput();
    // Has to come before the endFrame return, or leaving in the same frame would skip the restart.
    if (bar.left) _RestartTitleBgm();
    if (bar.endFrame) return;
    _HandleControls();
    _HandleTracks();
}

void CSoundViewScene::_HandleControls() {
    CApp* app = Get();
    for (int k = 0; k < kControlCount; ++k) {
        if (m_Controls.IsButtonEntered(k)) app->PlayCursorSound();
        if (m_Controls.IsButtonPressed(k)) {
            app->PlayDecideSound();
            switch (k) {
                case kPlay: Play(); break;
                case kPause: Pause(); break;
                case kStop: Stop(); break;
                case kPrev: Prev(); break;
                case kNext: Next(); break;
                case kShuffle: SetShuffle(true); break;
                case kPlayAll: SetPlayAll(true); break;
                default: break;
            }
        }
        // Letting a toggle up switches its mode off, with the cancel sound in place of the decide
        // sound.
        if ((k == kShuffle || k == kPlayAll) && m_Controls.IsButtonReleased(k)) {
            app->PlayCancelSound();
            if (k == kShuffle) SetShuffle(false);
            else SetPlayAll(false);
        }
    }
}

void CSoundViewScene::_HandleTracks() {
    CApp* app = Get();
    for (int i = 0; i < kTrackCount; ++i) {
        if (m_Tracks.IsButtonEntered(i)) app->PlayCursorSound();
        if (!m_Tracks.IsButtonPressed(i)) continue;
        app->PlayDecideSound();
        SelectTrackButton(i);
        // SelectTrackButton leaves a stopped player stopped, so this call starts the picked track.
        Play();
    }
}

void CSoundViewScene::Draw() {
    DrawSceneImage(m_Background, 0, 0);
    // Tested before m_Playing, which is also true during a pause.
    if (m_Paused) m_StatusCells.DrawCell(1, 0, 258, 477, 0xffffffff);
    else if (m_Playing) m_StatusCells.DrawCell(0, 0, 258, 477, 0xffffffff);
    if (m_Current >= 0) DrawSceneImage(m_Titles[m_Current], 335, 477);
    m_Tracks.Draw();
    m_Bar.Draw();
    m_Controls.Draw();
    // Drawn last so that the window lies over the buttons.
    m_CheckWindow.Draw();
}

void CSoundViewScene::Restore() {
    m_Controls.Restore();
    m_Tracks.Restore();
    m_Bar.Restore();
    m_CheckWindow.Restore();
}
