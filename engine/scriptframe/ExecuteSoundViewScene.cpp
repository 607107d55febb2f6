/*
 * Plays music tracks from a paged list with play, pause, stop, previous, next, random and repeat
 * buttons. Initialize reads the layout, fills the first page and fades out the talk sounds;
 * leaving fades the music and applies the talk volumes again. Pressed buttons change the state
 * held in m_Current, m_Playing, m_Paused and m_Prepared, and _SelectTrack and _Play decide from it
 * whether a track is merely shown, opened silently or started. Tracks not yet heard leave an empty
 * place on their page and cannot be picked there.
 */
#include "engine/scriptframe/ExecuteSoundViewScene.h"

#include <iterator>

#include "engine/base/DataValue.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/TalkManager.h"

namespace DuruZudo {

namespace {

constexpr const char* kLayoutFile = "cfg\\SoundViewScene.ini";
constexpr int kBgmVolume = 8;
constexpr int kVolumeScale = 10;
constexpr int kTrackKind = 0;

// The music volume A[8] times 10; a script may set A[8] to anything, so the
// product saturates.
int MusicVolume(const CConfigData& config) {
    return TovoGameSDK4th::Base::DataValue::Mul(config.GetConfigData(kBgmVolume), kVolumeScale);
}

struct PlayerKey {
    const char* key;
    int index;
    int kind;
};
// Joins each layout key with its button index and the button kind handed to the menu.
constexpr PlayerKey kPlayerKeys[] = {
    {"#button_play", CExecuteSoundViewScene::kPlay, 3},     {"#button_pause", CExecuteSoundViewScene::kPause, 3},
    {"#button_stop", CExecuteSoundViewScene::kStop, 3},     {"#button_prev", CExecuteSoundViewScene::kPrev, 4},
    {"#button_next", CExecuteSoundViewScene::kNext, 4},     {"#button_random", CExecuteSoundViewScene::kRandom, 5},
    {"#button_repeat", CExecuteSoundViewScene::kRepeat, 5},
};
// The position in this table is the state number that indexes m_States, so the order must match
// the state constants that _DrawnState returns.
constexpr const char* kStateKeys[CExecuteSoundViewScene::kStateCount] = {"#state_play", "#state_pause",
                                                                          "#state_stop"};

bool IsPlayerButton(int index) {
    return index >= CExecuteSoundViewScene::kPlay && index < CExecuteSoundViewScene::kPlayerEnd;
}

}  // namespace

CExecuteSoundViewScene::CExecuteSoundViewScene() : m_Menu(true, kHoverSlots) {}

CExecuteSoundViewScene::~CExecuteSoundViewScene() {
    // Finalize does not touch m_Sound, so a fade-out begun on leaving is not cut by it; the sound
    // is closed only here.
    Finalize();
    m_Sound.Close();
}

// Returns -1 for a key that is no player button, which lets _ReadRecord go on to the state
// pictures.
int CExecuteSoundViewScene::PlayerIndexOfKey(const std::string& key) {
    for (const PlayerKey& p : kPlayerKeys) {
        if (key == p.key) return p.index;
    }
    return -1;
}

int CExecuteSoundViewScene::KindOfPlayerIndex(int index) {
    for (const PlayerKey& p : kPlayerKeys) {
        if (index == p.index) return p.kind;
    }
    return -1;
}

TovoGameSDK4th::Base::Math::CRandom& CExecuteSoundViewScene::ShuffleRandom() {
    // One generator serves all objects of this class, so a later visit to the screen continues its
    // sequence instead of starting it over.
    static TovoGameSDK4th::Base::Math::CRandom random;
    return random;
}

CGameScript_ButtonSpriteTask* CExecuteSoundViewScene::GetTrackButton(int slot) {
    return slot >= 0 && slot < kTrackButtons ? m_Tracks[size_t(slot)].get() : nullptr;
}

CGameScript_DivideSpriteTask* CExecuteSoundViewScene::GetStatePicture(int state) {
    return state >= 0 && state < kStateCount ? m_States[size_t(state)].get() : nullptr;
}

bool CExecuteSoundViewScene::_IsHeard(int track) const {
    CGameFrameWithScript* frame = Get();
    return frame != nullptr && frame->GetConfigData()->IsSoundHeard(track);
}

CSoundViewPlayList::Heard CExecuteSoundViewScene::_Heard() const {
    return [this](int track) { return _IsHeard(track); };
}

// ---- Initialize ----

void CExecuteSoundViewScene::Initialize() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr) return;
    m_Menu.Initialize(frame, this);
    m_Menu.pagesOfCategory = [this](int) { return m_List.GetPageCount(); };
    m_Menu.onSelectPage = [this](int, int page) { _RebuildTracks(page); };
    m_Menu.onLeave = [this] { _StopPreview(); };
    m_Menu.isQuiet = [](int index) { return IsPlayerButton(index); };
    // _RebuildTracks dereferences every track button, so they are created before the first
    // category is selected.
    for (auto& track : m_Tracks) track = std::make_unique<CGameScript_ButtonSpriteTask>(frame->GetTexturePool());
    // The list needs its track count before the menu asks for the number of pages.
    m_List.SetTrackCount(int(frame->GetConfigData()->GetSoundViewList().size()));
    m_HasLayout = m_Menu.ReadLayout(kLayoutFile, [this](const std::string& key, CLayoutReader& reader) {
        return _ReadRecord(key, reader);
    });
    if (!m_HasLayout) return;
    _Shuffle();
    if (auto* own = m_Menu.GetButton(StandardButton::kGotoSoundView)) own->PushDown();
    _SelectCategory(0);
    // Brings the player buttons into the stopped state before any input is read.
    _Stop();
    for (CTalkManager* talk : {frame->GetTalkManager(), frame->GetPlayViewTalkManager()}) {
        if (talk != nullptr) talk->FadeOutAllSounds(kTalkFadeMs);
    }
    // Comes last because selecting a category and stopping set button states that would otherwise
    // undo the lock.
    if (m_List.FirstHeard(_Heard()) < 0) _LockWithoutTracks();
}

bool CExecuteSoundViewScene::_ReadRecord(const std::string& key, CLayoutReader& reader) {
    if (key == "#page_sound") {
        // The four lines are columns and rows, the first slot's place, the step between slots, and
        // the title's place.
        const std::vector<LayoutLine> l = reader.ReadRecord(4);
        SoundViewPageLayout layout;
        layout.columns = l[0].Int(0), layout.rows = l[0].Int(1);
        layout.origin = l[1].Point(), layout.step = l[2].Point(), layout.title = l[3].Point();
        m_List.SetLayout(layout);
        return true;
    }
    const int player = PlayerIndexOfKey(key);
    if (player >= 0) {
        m_Menu.LoadButton(player, KindOfPlayerIndex(player), LayoutButtonRecord::Read(reader));
        return true;
    }
    for (int state = 0; state < kStateCount; ++state) {
        if (key != kStateKeys[state]) continue;
        _ReadState(state, reader);
        return true;
    }
    return false;
}

// The record's lines are picture name, position, grid and cell. The old picture is dropped before
// loading, so a failed load leaves this state without one and Draw skips it; a repeated key
// replaces the earlier record.
void CExecuteSoundViewScene::_ReadState(int state, CLayoutReader& reader) {
    const std::vector<LayoutLine> l = reader.ReadRecord(4);
    auto picture = std::make_unique<CGameScript_DivideSpriteTask>(Get()->GetTexturePool());
    m_States[size_t(state)].reset();
    if (!picture->Load(l[0].Name(), true, l[2].Int(0), l[2].Int(1))) return;
    picture->SetPos(l[1].Int(0), l[1].Int(1));
    picture->SetCell(l[3].Int(0), l[3].Int(1));
    picture->SetBright(255);
    m_States[size_t(state)] = std::move(picture);
}

// With no heard track there is nothing to choose or play: category, page and player buttons are
// disabled, and the page buttons are released as well. It expects the menu to hold all of these
// buttons.
void CExecuteSoundViewScene::_LockWithoutTracks() {
    for (int i = 0; i < StandardButton::kCategoryCount; ++i) m_Menu.GetButton(StandardButton::kFirstCategory + i)->Disable();
    for (int i = 0; i < StandardButton::kPageCount; ++i) {
        CGameScript_ButtonSpriteTask* page = m_Menu.GetButton(StandardButton::kFirstPage + i);
        page->Disable();
        page->Release();
    }
    for (int i = kPlay; i < kPlayerEnd; ++i) m_Menu.GetButton(i)->Disable();
}

// ---- pages and tracks ----

void CExecuteSoundViewScene::_RebuildTracks(int page) {
    for (auto& track : m_Tracks) track->Release();
    CGameFrameWithScript* frame = Get();
    const std::vector<SoundViewEntry>& list = frame->GetConfigData()->GetSoundViewList();
    const SoundViewPageLayout& layout = m_List.GetLayout();
    const int perPage = layout.GetPerPage();
    // With 10 slots per page, page 2 begins at track 20; the loop ends early when the list runs
    // out.
    int track = page * perPage;
    for (int slot = 0; slot < perPage && track < m_List.GetTrackCount(); ++slot, ++track) {
        // The slot is skipped, not closed up: later tracks keep their places, so slot and track
        // number stay convertible into each other.
        if (!_IsHeard(track)) continue;
        const SoundViewEntry& entry = list[size_t(track)];
        int cells[10];
        // Flattens the five pairs in order: pair 3 lands in cells[6] and cells[7].
        for (int s = 0; s < 5; ++s) cells[2 * s] = entry.pairs[s][0], cells[2 * s + 1] = entry.pairs[s][1];
        CGameScript_ButtonSpriteTask& button = *m_Tracks[size_t(slot)];
        if (!button.Load(kTrackKind, entry.secondName, true, entry.values[0], entry.values[1], cells)) continue;
        const POINT at = layout.GetSlotPos(slot);
        button.SetPos(at.x, at.y);
        button.SetBright(255);
        if (track == m_Current) button.PushDown();
    }
}

// Makes a track current, turning to its page if needed and loading its title. What is heard
// depends on the state: paused opens the track silently, playing starts it, stopped leaves the
// sound alone. An out-of-range number is clamped; an empty list changes nothing.
void CExecuteSoundViewScene::_SelectTrack(int track) {
    if (m_List.GetTrackCount() == 0) return;
    track = m_List.Clamp(track);
    const int page = m_List.GetPageOf(track);
    if (page != m_Menu.GetPage()) _SelectPage(page);
    const int slot = m_List.GetSlotOf(track);
    // Must follow the page change: _RebuildTracks still sees the old m_Current and would press the
    // wrong button.
    for (int i = 0; i < kTrackButtons; ++i) m_Tracks[size_t(i)]->SetDown(i == slot);
    m_Current = track;
    m_List.SetPositionOf(track);
    CGameFrameWithScript* frame = Get();
    m_Title = std::make_unique<CGameScript_DivideSpriteTask>(frame->GetTexturePool());
    if (m_Title->Load(frame->GetConfigData()->GetSoundViewTitle(track), true, 1, 1)) {
        m_Title->SetPos(m_List.GetLayout().title.x, m_List.GetLayout().title.y);
        m_Title->SetBright(255);
    } else {
        m_Title.reset();
    }
    // Tested before m_Playing, which stays true during a pause.
    if (m_Paused) {
        _OpenTrack(track, false);
    } else if (m_Playing) {
        _OpenTrack(track, true);
    }
}

// Volume and pan are set between Open and Play, so the track starts with the configured volume.
// m_Prepared records that the track is open but has not been started.
void CExecuteSoundViewScene::_OpenTrack(int track, bool play) {
    CConfigData* config = Get()->GetConfigData();
    m_Sound.Open(config->GetSoundViewFileName(track));
    m_Sound.SetVolumeEx(MusicVolume(*config));
    m_Sound.SetPanEx(0);
    m_Prepared = !play;
    if (play) m_Sound.Play(false, 0.0);
}

// ---- the player ----

void CExecuteSoundViewScene::_SetButton(int index, bool down) {
    if (CGameScript_ButtonSpriteTask* button = m_Menu.GetButton(index)) button->SetDown(down);
}

// Starts, restarts or resumes the current track. Without one it takes the first heard track, in
// random mode the first of a fresh shuffle; if none is heard, it returns with the state unchanged.
void CExecuteSoundViewScene::_Play() {
    if (m_Current < 0) {
        int track = -1;
        if (m_Random) {
            _Shuffle();
            track = m_List.FirstHeardInOrder(_Heard());
        } else {
            track = m_List.FirstHeard(_Heard());
        }
        if (track < 0) return;
        _SelectTrack(track);
    }
    // A track chosen while paused is only open: it starts from its beginning.
    if (m_Paused && !m_Prepared) {
        m_Sound.Replay();
    } else {
        _OpenTrack(m_Current, true);
    }
    _SetButton(kPlay, true);
    _SetButton(kPause, false);
    _SetButton(kStop, false);
    m_Playing = true;
    m_Paused = false;
}

// Leaves m_Playing as it is, so _SelectTrack and _DrawnState must look at m_Paused first. Clearing
// m_Prepared makes the next _Play call Replay instead of opening the track again.
void CExecuteSoundViewScene::_Pause() {
    _SetButton(kPlay, false);
    _SetButton(kPause, true);
    m_Sound.Pause();
    m_Paused = true;
    m_Prepared = false;
}

// Keeps m_Current, so the next _Play opens the same track again. The shuffle gives random mode a
// new order after each stop.
void CExecuteSoundViewScene::_Stop() {
    m_Sound.Stop();
    _SetButton(kPlay, false);
    if (auto* pause = m_Menu.GetButton(kPause)) pause->Disable();
    _SetButton(kStop, true);
    m_Playing = false;
    m_Paused = false;
    _Shuffle();
}

// A negative result means no track to go to; the current one then stays selected.
void CExecuteSoundViewScene::_StepTrack(int direction) {
    const int track = m_List.Step(m_Current, direction, m_Random, _Heard());
    if (track >= 0) _SelectTrack(track);
}

// Random and repeat exclude each other: turning one on turns the other off, while turning one off
// touches nothing else.
void CExecuteSoundViewScene::_SetRandom(bool on) {
    _SetButton(kRandom, on);
    m_Random = on;
    if (!on) return;
    _SetButton(kRepeat, false);
    m_Repeat = false;
}

void CExecuteSoundViewScene::_SetRepeat(bool on) {
    _SetButton(kRepeat, on);
    m_Repeat = on;
    if (!on) return;
    _SetButton(kRandom, false);
    m_Random = false;
}

void CExecuteSoundViewScene::_Shuffle() { m_List.Shuffle(ShuffleRandom()); }

// When a playing track has ended, random or repeat first moves to another track; with both off,
// m_Current stays and the same track starts again. The m_Leaving test keeps the end of the leaving
// fade-out from starting the music anew.
void CExecuteSoundViewScene::_UpdateAutoAdvance() {
    if (!m_Playing || m_Leaving || m_Paused || m_Sound.IsPlay()) return;
    if (m_Repeat || m_Random) _NextTrack();
    _OpenTrack(m_Current, true);
}

// The menu's leave hook. m_Leaving lets it act only once; it fades out the music and applies the
// volumes of the talk sounds that Initialize faded out.
void CExecuteSoundViewScene::_StopPreview() {
    if (m_Leaving) return;
    m_Sound.FadeOut(kLeaveFadeMs);
    CGameFrameWithScript* frame = Get();
    for (CTalkManager* talk : {frame->GetTalkManager(), frame->GetPlayViewTalkManager()}) {
        if (talk != nullptr) talk->ApplySoundVolumes(kTalkFadeMs);
    }
    m_Leaving = true;
}

void CExecuteSoundViewScene::OnUpdateConfig(CConfigData* config) {
    if (config != nullptr) m_Sound.SetVolumeEx(MusicVolume(*config));
}

// ---- Update ----

void CExecuteSoundViewScene::Update() {
    CGameFrameWithScript* frame = Get();
    // Everything below relies on the menu's buttons being there; _HandlePlayerButtons dereferences
    // them unchecked.
    if (frame == nullptr || m_Menu.GetButton(0) == nullptr) return;
    const CLayoutMenu::Input input = m_Menu.ReadInput();
    m_Menu.UpdateBox(input);
    m_Menu.UpdateExitFade();
    m_Menu.UpdateLayers();
    for (auto& state : m_States) {
        if (state) state->Update();
    }
    if (m_Title) m_Title->Update();
    _UpdateAutoAdvance();
    _UpdateTracks(input);
    m_Menu.HandleCancel(input);
    m_Menu.UpdateButtons(input);
    m_Menu.HandleBoxButtons();
    m_Menu.HandleCategoryAndPageButtons();
    m_Menu.HandleMenuButtons();
    // The player buttons belong to the menu, so their pressed state is read after its
    // UpdateButtons.
    _HandlePlayerButtons();
}

void CExecuteSoundViewScene::_UpdateTracks(const CLayoutMenu::Input& input) {
    const bool allowed = !m_Menu.IsInputBlocked();
    const bool transition = Get()->IsSceneTransition();
    const int first = m_Menu.GetPage() * m_List.GetLayout().GetPerPage();
    for (int slot = 0; slot < kTrackButtons; ++slot) {
        CGameScript_ButtonSpriteTask& button = *m_Tracks[size_t(slot)];
        // While input is blocked the buttons get a cursor outside the screen and no click, but
        // they are still updated.
        const POINT at = allowed ? input.cursor : POINT{-1, -1};
        button.SetInput(at.x, at.y, allowed && input.decide);
        button.Update();
        if (transition || !button.IsPressed()) continue;
        // Turns the slot into a track number: page 1 with 10 slots per page and slot 3 selects
        // track 13.
        _SelectTrack(first + slot);
        // In the playing state _SelectTrack has already started the track, or only opened it if
        // paused, so _Play is needed only when nothing plays.
        if (!m_Playing) _Play();
    }
}

void CExecuteSoundViewScene::_HandlePlayerButtons() {
    const auto pressed = [this](int index) { return m_Menu.GetButton(index)->IsPressed(); };
    const auto released = [this](int index) { return m_Menu.GetButton(index)->IsReleased(); };
    if (pressed(kPlay)) _Play();
    if (pressed(kPause)) _Pause();
    if (pressed(kStop)) _Stop();
    if (pressed(kPrev)) _PrevTrack();
    if (pressed(kNext)) _NextTrack();
    if (pressed(kRandom)) _SetRandom(true);
    if (pressed(kRepeat)) _SetRepeat(true);
    // Releases are handled after presses. Switching a mode off never changes the other one, so a
    // mode turned on just above stays on.
    if (released(kRandom)) _SetRandom(false);
    if (released(kRepeat)) _SetRepeat(false);
}

// ---- Draw and the rest ----

int CExecuteSoundViewScene::_DrawnState() const {
    if (m_Paused) return kStatePause;
    if (m_Playing) return kStatePlay;
    return m_Current >= 0 ? kStateStop : -1;
}

void CExecuteSoundViewScene::Draw() {
    if (m_Menu.GetButton(0) == nullptr) return;
    m_Menu.DrawObjects();
    if (m_Title) m_Title->Draw();
    const int state = _DrawnState();
    if (state >= 0 && m_States[size_t(state)]) m_States[size_t(state)]->Draw();
    m_Menu.DrawButtons();
    for (auto& track : m_Tracks) track->Draw();
    m_Menu.DrawTop();
}

// Visits what the scene owns besides the menu. The null checks matter: track buttons are missing
// before Initialize and after Finalize, and a state picture or title may have failed to load.
template <class F>
void CExecuteSoundViewScene::_ForEachOwnTask(F f) {
    for (auto& state : m_States) {
        if (state) f(*state);
    }
    if (m_Title) f(*m_Title);
    for (auto& track : m_Tracks) {
        if (track) f(*track);
    }
}

void CExecuteSoundViewScene::Restore() {
    m_Menu.Restore();
    _ForEachOwnTask([](ITask& task) { task.Restore(); });
}

void CExecuteSoundViewScene::Sleep() {
    m_Menu.Sleep();
    _ForEachOwnTask([](ITask& task) { task.Sleep(); });
}

void CExecuteSoundViewScene::Wakeup() {
    m_Menu.Wakeup();
    _ForEachOwnTask([](ITask& task) { task.Wakeup(); });
}

void CExecuteSoundViewScene::Finalize() {
    for (auto& track : m_Tracks) track.reset();
    for (auto& state : m_States) state.reset();
    m_Title.reset();
    m_Menu.Finalize();
}

}  // namespace DuruZudo
