// Scene 12: the music room.  It plays the tracks of the sound list the
// player has heard, with play, pause, stop, previous and next, and three
// modes: repeat the track, play all in order, play them shuffled.
#pragma once

#include "engine/base/Random.h"
#include "engine/sound/SoundEx.h"
#include "engine/tasks/Button.h"
#include "engine/tasks/DivideTexture.h"
#include "engine/tasks/ZoomMotionTexture.h"
#include "game/AdvCheckWindow.h"
#include "game/ButtonManager.h"
#include "game/GameTask.h"
#include "game/MenuBar.h"
#include "game/SceneImage.h"

// Holds the player's state and its buttons. m_Paused is true only while m_Playing is, and shuffle
// and play-all are never on together, as long as changes go through the methods below.
class CSoundViewScene : public IGameTask {
public:
    static constexpr int kTrackCount = 10;
    // The value is also the button's index and its column in the control sheet, so a new order
    // needs a matching picture. kControlCount must stay last, as it sizes the arrays.
    enum Control { kPlay, kPause, kStop, kPrev, kNext, kShuffle, kPlayAll, kControlCount };

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    int GetCurrentTrack() const { return m_Current; }
    bool IsPlaying() const { return m_Playing; }
    bool IsPaused() const { return m_Paused; }
    bool IsShuffle() const { return m_ShuffleMode; }
    bool IsRepeatOne() const { return m_RepeatOne; }
    const int* GetShuffleOrder() const { return m_Order; }
    CMenuBar& GetMenuBar() { return m_Bar; }
    CButtonManager& GetControls() { return m_Controls; }
    CButtonManager& GetTracks() { return m_Tracks; }
    TovoGameSDK4th::Base::Sound::CSoundEx& GetSound() { return m_Sound; }

    void Play();
    void Pause();
    void Stop();
    void Next() { _Step(1); }
    void Prev() { _Step(-1); }
    // Selects track i without checking that it was heard; the buttons of unheard tracks are locked
    // instead.
    void SelectTrackButton(int i);
    void SetShuffle(bool on);
    void SetPlayAll(bool on);
    // Needs a call every frame, because the end of a track is noticed only by polling the sound.
    void UpdateAutoPlay();

private:
    bool _IsHeard(int i) const;
    int _FirstHeard() const;
    void _PlayTrack(int i);
    void _SelectTrack(int i);
    void _RefreshTrackButtons();
    void _Step(int direction);
    void _Shuffle();
    void _RestartTitleBgm();
    void _HandleControls();
    void _HandleTracks();

    CAdvCheckWindow m_CheckWindow;
    CMenuBar m_Bar;
    CSceneImage m_Background, m_ControlSheet, m_ControlHover, m_Status;
    CSceneImage m_TrackImages[kTrackCount], m_Titles[kTrackCount];
    DuruZudo::CDivideTexture m_StatusCells;
    DuruZudo::CButtonEx m_ControlButtons[kControlCount];
    DuruZudo::CZoomFade12MotionTexture m_ControlHovers[kControlCount];
    DuruZudo::CButton m_TrackButtons[kTrackCount];
    CButtonManager m_Controls, m_Tracks;
    TovoGameSDK4th::Base::Sound::CSoundEx m_Sound;
    // -1 until a track is selected; Stop keeps the selection.
    int m_Current = -1;
    // The tracks in shuffled order, each once; the starting values must match kTrackCount.
    int m_Order[kTrackCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Index into m_Order, not a track number; it is used only in shuffle mode.
    int m_OrderPos = 0;
    bool m_Playing = false;
    bool m_Paused = false;
    bool m_ShuffleMode = false;
    bool m_RepeatOne = true;
    bool m_MusicWasPlaying = false;
};
