// Scene kind 6 of the script frame: the sound view (music room), laid out
// by "cfg\SoundViewScene.ini".  The tracks of the system data's sound list
// that the player has heard are buttons on pages; a player with play,
// pause, stop, previous, next, random and repeat plays them on the screen's
// own sound.  The game's talk sounds fade out while it is shown and come
// back when it is left; its own track then fades out.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/base/Random.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/LayoutMenu.h"
#include "engine/scriptframe/SoundViewPlayList.h"
#include "engine/sound/SoundEx.h"

namespace DuruZudo {

class CExecuteSoundViewScene : public IExecuteScene, public INotifyUpdateConfig {
public:
    static constexpr int kTrackButtons = SoundViewPageLayout::kMaxPerPage;
    static constexpr int kHoverSlots = 110;
    static constexpr int kLeaveFadeMs = 300;
    static constexpr int kTalkFadeMs = 1000;
    // The player buttons after the standard ones.
    enum Player {
        kPlay = 30,
        kPause = 31,
        kStop = 32,
        kPrev = 33,
        kNext = 34,
        kRandom = 35,
        kRepeat = 36,
        kPlayerEnd = 37,
    };
    enum State { kStatePlay, kStatePause, kStateStop, kStateCount };

    CExecuteSoundViewScene();
    ~CExecuteSoundViewScene() override;

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override;
    void OnUpdateConfig(CConfigData* config) override;

    // The index and button task kind of a player key; -1 for other keys.
    static int PlayerIndexOfKey(const std::string& key);
    static int KindOfPlayerIndex(int index);
    // The generator the play order is shuffled with (one for the process,
    // seeded from the clock when first used; tests seed it).
    static TovoGameSDK4th::Base::Math::CRandom& ShuffleRandom();

    // ---- the player ----
    void _SelectCategory(int category) { m_Menu.SelectCategory(category); }
    void _SelectPage(int page) { m_Menu.SelectPage(page); }
    void _SelectTrack(int track);
    void _Play();
    void _Pause();
    void _Stop();
    void _PrevTrack() { _StepTrack(-1); }
    void _NextTrack() { _StepTrack(1); }
    void _SetRandom(bool on);
    void _SetRepeat(bool on);
    void _Shuffle();
    void _UpdateAutoAdvance();
    void _StopPreview();

    // ---- state ----
    CLayoutMenu& GetMenu() { return m_Menu; }
    CSoundViewPlayList& GetPlayList() { return m_List; }
    CGameScript_ButtonSpriteTask* GetTrackButton(int slot);
    CGameScript_DivideSpriteTask* GetStatePicture(int state);
    CGameScript_DivideSpriteTask* GetTitlePicture() { return m_Title.get(); }
    TovoGameSDK4th::Base::Sound::CSoundEx& GetSound() { return m_Sound; }
    int GetCurrentTrack() const { return m_Current; }
    bool IsPlaying() const { return m_Playing; }
    bool IsPaused() const { return m_Paused; }
    bool IsRandom() const { return m_Random; }
    bool IsRepeat() const { return m_Repeat; }
    bool IsLeaving() const { return m_Leaving; }
    bool HasLayout() const { return m_HasLayout; }

private:
    bool _ReadRecord(const std::string& key, CLayoutReader& reader);
    void _ReadState(int state, CLayoutReader& reader);
    void _RebuildTracks(int page);
    void _StepTrack(int direction);
    bool _IsHeard(int track) const;
    CSoundViewPlayList::Heard _Heard() const;
    void _OpenTrack(int track, bool play);
    void _UpdateTracks(const CLayoutMenu::Input& input);
    void _HandlePlayerButtons();
    void _LockWithoutTracks();
    void _SetButton(int index, bool down);
    int _DrawnState() const;
    template <class F>
    void _ForEachOwnTask(F f);

    CLayoutMenu m_Menu;
    CSoundViewPlayList m_List;
    std::array<std::unique_ptr<CGameScript_ButtonSpriteTask>, kTrackButtons> m_Tracks;
    std::array<std::unique_ptr<CGameScript_DivideSpriteTask>, kStateCount> m_States;
    std::unique_ptr<CGameScript_DivideSpriteTask> m_Title;
    int m_Current = -1;
    bool m_Playing = false, m_Paused = false, m_Repeat = false, m_Random = false, m_Leaving = false;
    bool m_HasLayout = false;
    // The current track was opened while paused and has not started yet.
    bool m_Prepared = false;
    TovoGameSDK4th::Base::Sound::CSoundEx m_Sound;
};

}  // namespace DuruZudo
