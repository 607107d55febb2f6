/*
 * Plays, fades, saves and restores the sounds of a scenario, with m_Lock guarding the slots, the
 * record and the preload queue. A slot is loaded first and then given volume, pan and playback;
 * each step is also written to m_Data, which GetData returns and SetData replays. Preload queues a
 * file and wakes the loader thread, and a later Load for the same slot and file takes the opened
 * sound out of the queue. Volumes are recorded as the scenario gave them and combined with the
 * settings only when sent to a sound, so a settings change can be applied again at any time.
 */
#include "engine/scenario/TalkSoundManager.h"

#include <atomic>

#include "engine/base/AppManager.h"
#include "engine/base/DataValue.h"
#include "engine/base/DebugLog.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::DebugLog;
using TovoGameSDK4th::Base::DataValue::Mul;
using TovoGameSDK4th::Base::Thread::CCriticalLock;
namespace Thread = TovoGameSDK4th::Base::Thread;

namespace {

// Slept between loader passes with m_Lock free, so that other threads get at the sounds between
// two files.
constexpr DWORD kLoaderPauseMs = 5;
// Whether new managers start a loader thread (SetLoaderThreads).
std::atomic<bool> g_LoaderThreads{true};

// One log line for a channel or slot out of range.
bool CheckSlot(const char* operation, int channel, int slot) {
    // Callers test this before _Record or _Sound, which index their arrays without a check of
    // their own.
    if (CTalkSoundManager::IsSlot(channel, slot)) return true;
    DebugLog("CTalkSoundManager::%s() channel %d slot %d out of range", operation, channel, slot);
    return false;
}

}  // namespace

CTalkSoundManager::CTalkSoundManager(CConfigData* config)
    : m_Config(config), m_OwnerThread(Thread::GetCurrentThreadId()) {
    // The members are built by now, so the loader can take m_Lock at once. The switch is read only
    // here: a later SetLoaderThreads does not touch this manager.
    if (g_LoaderThreads) Start(Thread::THREAD_PRIORITY_LOWEST);
    if (m_Config != nullptr) {
        m_Config->AddObserver(this);
        OnUpdateConfig(m_Config);
    }
}

CTalkSoundManager::~CTalkSoundManager() {
    // Leaving the observers first keeps a settings change from reaching a manager that is being
    // taken down.
    if (m_Config != nullptr) m_Config->RemoveObserver(this);
    {
        // Stop request and wake-up share the lock with the loader's check and Reset. The loader
        // therefore either sees the request and leaves the event set, or resets it before this
        // Set; the wake-up cannot be lost.
        CCriticalLock lock(m_Lock);
        RequestStop();
        m_LoaderEvent.Set();
    }
    StopAll();
    // Called without m_Lock, which the loader may still need to finish its pass, and before the
    // members it uses are destroyed.
    CThread::Stop();
}

// The loader may be in an endless wait; setting the event lets it come round to IsRunning.
void CTalkSoundManager::OnStop() { m_LoaderEvent.Set(); }

// ---- volumes ----

// The slot's percent comes from the scenario and the volumes from the
// settings: the products saturate.
int CTalkSoundManager::_EffectiveVolume(int channel, int slot) {
    // Without settings each slot is silent. The caller holds m_Lock and has checked the slot, as
    // for the other underscore methods here.
    if (m_Config == nullptr) return 0;
    const int percent = _Record(channel, slot).volume;
    switch (channel) {
        case kMusic: return Mul(percent, m_Config->GetBgmVolume()) / 100;
        case kEffects: return Mul(percent, m_Config->GetSeVolume()) / 100;
        case kVoice: {
            const int type = m_Config->GetVoiceType(_Record(channel, slot).fileName);
            // A slot at 80 with voice volume 50 gives 40, and a character volume of 50 brings that
            // to 20. Each division drops the fraction. The type comes from the recorded file name,
            // so the name must be set before the volume is worked out.
            return Mul(m_Config->GetCharacterVoiceVolume(type), Mul(percent, m_Config->GetVoiceVolume()) / 100) / 100;
        }
        default: return 0;
    }
}

bool CTalkSoundManager::_SetVolume(int channel, int slot, int percent) {
    _Record(channel, slot).volume = percent;
    CSoundEx* sound = _Sound(channel, slot).get();
    if (sound == nullptr) return false;
    // Sounds take tenths of a percent: an effective 20 is sent as 200. During FadeOutAll 0 is sent
    // instead, while the record keeps the wanted percent for ApplyVolumeAll.
    return sound->SetVolumeEx(m_FadedOut ? 0 : Mul(_EffectiveVolume(channel, slot), 10));
}

bool CTalkSoundManager::_FadeVolume(int channel, int slot, int percent, int ms) {
    _Record(channel, slot).volume = percent;
    CSoundEx* sound = _Sound(channel, slot).get();
    if (sound == nullptr) return false;
    // m_FadedOut is not consulted here; ApplyVolumeAll depends on that, since it fades the slots
    // up while the flag is still set.
    sound->FadeVolume(Mul(_EffectiveVolume(channel, slot), 10), ms);
    return true;
}

bool CTalkSoundManager::SetVolume(int channel, int slot, int percent) {
    CCriticalLock lock(m_Lock);
    return CheckSlot("SetVolume", channel, slot) && _SetVolume(channel, slot, percent);
}

bool CTalkSoundManager::FadeVolume(int channel, int slot, int percent, int ms) {
    CCriticalLock lock(m_Lock);
    return CheckSlot("FadeVolume", channel, slot) && _FadeVolume(channel, slot, percent, ms);
}

int CTalkSoundManager::GetEffectiveVolume(int channel, int slot) {
    CCriticalLock lock(m_Lock);
    return IsSlot(channel, slot) ? _EffectiveVolume(channel, slot) : 0;
}

bool CTalkSoundManager::IsFadedOut() {
    CCriticalLock lock(m_Lock);
    return m_FadedOut;
}

void CTalkSoundManager::FadeOutAll(int ms) {
    CCriticalLock lock(m_Lock);
    _ForEachLoaded([&](int, int, CSoundEx* sound) { sound->FadeVolume(0, ms); });
    // The records keep their volumes. The flag makes later SetVolume calls and settings changes
    // send silence until ApplyVolumeAll clears it.
    m_FadedOut = true;
}

void CTalkSoundManager::ApplyVolumeAll(int ms) {
    CCriticalLock lock(m_Lock);
    _ForEachLoaded([&](int channel, int slot, CSoundEx*) {
        _FadeVolume(channel, slot, _Record(channel, slot).volume, ms);
    });
    m_FadedOut = false;
}

void CTalkSoundManager::OnUpdateConfig(CConfigData*) {
    CCriticalLock lock(m_Lock);
    for (int channel = 0; channel < kChannels; ++channel) {
        // Each slot is given its own recorded percent again, which leaves the record as it was and
        // only recomputes the product with the new settings.
        for (int slot = 0; slot < kSlots; ++slot) _SetVolume(channel, slot, _Record(channel, slot).volume);
    }
}

// ---- pan and playback ----

bool CTalkSoundManager::SetPan(int channel, int slot, int pan) {
    CCriticalLock lock(m_Lock);
    if (!CheckSlot("SetPan", channel, slot)) return false;
    _Record(channel, slot).pan = pan;
    CSoundEx* sound = _Sound(channel, slot).get();
    return sound != nullptr && sound->SetPanEx(Mul(pan, 10));
}

bool CTalkSoundManager::FadePan(int channel, int slot, int pan, int ms) {
    CCriticalLock lock(m_Lock);
    if (!CheckSlot("FadePan", channel, slot)) return false;
    _Record(channel, slot).pan = pan;
    CSoundEx* sound = _Sound(channel, slot).get();
    if (sound == nullptr) return false;
    sound->FadePan(Mul(pan, 10), ms);
    return true;
}

bool CTalkSoundManager::Play(int channel, int slot, int count, int fadeMs, double start) {
    CCriticalLock lock(m_Lock);
    if (!CheckSlot("Play", channel, slot)) return false;
    // Only endless loops are restarted from a save.
    _Record(channel, slot).playing = count <= 0;
    CSoundEx* sound = _Sound(channel, slot).get();
    if (sound == nullptr) return false;
    // A fade time of 0 or less starts the sound directly. A count of 1 is played but not recorded
    // as playing, so a save brings its file back without starting it.
    return fadeMs > 0 ? sound->FadeIn(count, fadeMs, start) : sound->PlayEx(count, start);
}

bool CTalkSoundManager::_Stop(int channel, int slot, int fadeMs) {
    // Cleared as soon as the stop is asked for, so a save made during the fade-out does not
    // restart the loop.
    _Record(channel, slot).playing = false;
    CSoundEx* sound = _Sound(channel, slot).get();
    if (sound == nullptr) return false;
    return fadeMs > 0 ? sound->FadeOut(fadeMs) : sound->Stop();
}

bool CTalkSoundManager::Stop(int channel, int slot, int fadeMs) {
    CCriticalLock lock(m_Lock);
    return CheckSlot("Stop", channel, slot) && _Stop(channel, slot, fadeMs);
}

bool CTalkSoundManager::StopChannel(int channel, int fadeMs) {
    CCriticalLock lock(m_Lock);
    // Slot 0 is valid on each channel, so this checks the channel alone. Empty slots in it do not
    // change the result.
    if (!CheckSlot("StopChannel", channel, 0)) return false;
    for (int slot = 0; slot < kSlots; ++slot) _Stop(channel, slot, fadeMs);
    return true;
}

bool CTalkSoundManager::IsPlay(int channel, int slot) {
    CCriticalLock lock(m_Lock);
    if (!CheckSlot("IsPlay", channel, slot)) return false;
    CSoundEx* sound = _Sound(channel, slot).get();
    return sound != nullptr && sound->IsPlay();
}

void CTalkSoundManager::PauseAll() {
    CCriticalLock lock(m_Lock);
    // Only playing sounds are paused and only paused ones resumed, so a stopped or finished sound
    // does not start again with ResumeAll.
    _ForEachLoaded([](int, int, CSoundEx* sound) {
        if (sound->IsPlay()) sound->Pause();
    });
}

void CTalkSoundManager::ResumeAll() {
    CCriticalLock lock(m_Lock);
    _ForEachLoaded([](int, int, CSoundEx* sound) {
        if (sound->IsPause()) sound->Replay();
    });
}

// The manager keeps ownership, and Load or a release of the slot destroys the sound. A caller
// should hold GetLock for as long as it uses the pointer.
CTalkSoundManager::CSoundEx* CTalkSoundManager::GetSound(int channel, int slot) {
    CCriticalLock lock(m_Lock);
    return IsSlot(channel, slot) ? _Sound(channel, slot).get() : nullptr;
}

template <class F>
void CTalkSoundManager::_ForEachLoaded(F f) {
    for (int channel = 0; channel < kChannels; ++channel) {
        for (int slot = 0; slot < kSlots; ++slot) {
            if (CSoundEx* sound = _Sound(channel, slot).get()) f(channel, slot, sound);
        }
    }
}

// ---- loading and releasing ----

std::unique_ptr<CTalkSoundManager::CSoundEx> CTalkSoundManager::_TakePreload(int channel, int slot,
                                                                            const std::string& file) {
    for (auto it = m_Preloads.begin(); it != m_Preloads.end();) {
        if (it->channel != channel || it->slot != slot || it->file != file) {
            ++it;
            continue;
        }
        // The sound is moved out first, because erasing the entry would destroy it. A matching
        // entry still waiting holds null: it is dropped so that the loader does not open the file
        // again, and Load opens it instead.
        std::unique_ptr<CSoundEx> sound = std::move(it->sound);
        it = m_Preloads.erase(it);
        if (sound != nullptr) return sound;
    }
    return nullptr;
}

bool CTalkSoundManager::Load(int channel, int slot, const std::string& file) {
    CCriticalLock lock(m_Lock);
    if (!CheckSlot("Load", channel, slot)) return false;
    // The release clears the recorded name, so the new one is written after it. Volume and pan
    // stay in the record from the slot's earlier use; the new sound is not given them here.
    _ReleaseSlot(channel, slot);
    _Record(channel, slot).fileName = file;
    std::unique_ptr<CSoundEx>& sound = _Sound(channel, slot);
    sound = _TakePreload(channel, slot, file);
    if (sound != nullptr) return true;
    sound = std::make_unique<CSoundEx>();
    // If the open fails, the object and the file name stay in the slot, which still counts as
    // loaded.
    return sound->Open(file);
}

void CTalkSoundManager::Preload(int channel, int slot, const std::string& file) {
    CCriticalLock lock(m_Lock);
    if (!CheckSlot("Preload", channel, slot)) return;
    for (const Preloaded& p : m_Preloads) {
        // Opened entries count too, so a file that is ready but not yet taken is not queued a
        // second time.
        if (p.channel == channel && p.slot == slot && p.file == file) return;
    }
    m_Preloads.push_back(Preloaded{nullptr, file, channel, slot});
    m_LoaderEvent.Set();
}

void CTalkSoundManager::_ReleaseSlot(int channel, int slot) {
    TalkSoundManagerData::SOUND_DATA& record = _Record(channel, slot);
    record.playing = false;
    record.fileName.clear();
    std::unique_ptr<CSoundEx>& sound = _Sound(channel, slot);
    if (sound == nullptr) return;
    sound->Close();
    sound.reset();
}

void CTalkSoundManager::ReleaseSlot(int channel, int slot) {
    CCriticalLock lock(m_Lock);
    if (CheckSlot("ReleaseSlot", channel, slot)) _ReleaseSlot(channel, slot);
}

void CTalkSoundManager::ReleaseChannel(int channel) {
    CCriticalLock lock(m_Lock);
    if (!CheckSlot("ReleaseChannel", channel, 0)) return;
    for (int slot = 0; slot < kSlots; ++slot) _ReleaseSlot(channel, slot);
}

void CTalkSoundManager::ReleasePreloads() {
    CCriticalLock lock(m_Lock);
    m_Preloads.clear();
}

void CTalkSoundManager::StopAll() {
    CCriticalLock lock(m_Lock);
    // ReleaseChannel and ReleasePreloads take m_Lock again on the same thread, so this needs a
    // lock that its owner can enter repeatedly. SetData nests in the same way.
    for (int channel = 0; channel < kChannels; ++channel) ReleaseChannel(channel);
    ReleasePreloads();
}

size_t CTalkSoundManager::GetPreloadCount() {
    CCriticalLock lock(m_Lock);
    return m_Preloads.size();
}

size_t CTalkSoundManager::CountWaitingPreloads() {
    CCriticalLock lock(m_Lock);
    size_t waiting = 0;
    // An entry whose open failed has a sound object and is not counted as waiting.
    for (const Preloaded& p : m_Preloads) waiting += p.sound == nullptr ? 1 : 0;
    return waiting;
}

DWORD CTalkSoundManager::GetLastLoaderThread() {
    CCriticalLock lock(m_Lock);
    return m_LastLoaderThread;
}

// ---- saving ----

TalkSoundManagerData CTalkSoundManager::GetData() {
    CCriticalLock lock(m_Lock);
    for (int channel = 0; channel < kChannels; ++channel) {
        for (int slot = 0; slot < kSlots; ++slot) {
            CSoundEx* sound = _Sound(channel, slot).get();
            // Positions are not kept up during playback; they are read at the moment of saving,
            // just before the record is copied out.
            _Record(channel, slot).position = sound != nullptr ? sound->GetCurrentPos() : 0.0;
        }
    }
    return m_Data;
}

// Taken by value, since StopAll clears the names in m_Data and would empty a state that referred
// to it. The lock is held throughout, so the loader and other threads do not see a half-restored
// set.
void CTalkSoundManager::SetData(TalkSoundManagerData data) {
    CCriticalLock lock(m_Lock);
    StopAll();
    for (int channel = 0; channel < kChannels; ++channel) {
        for (int slot = 0; slot < kSlots; ++slot) {
            const TalkSoundManagerData::SOUND_DATA& saved = data.sounds[channel][slot];
            if (saved.fileName.empty()) continue;
            // Load comes first: the volume of a voice depends on the recorded file name, and
            // volume and pan need a sound to act on. Playback starts last, with both already set.
            Load(channel, slot, saved.fileName);
            SetVolume(channel, slot, saved.volume);
            SetPan(channel, slot, saved.pan);
            // Only endless loops are recorded as playing, so the count is 0 here.
            if (saved.playing) Play(channel, slot, 0, kRestartFadeMs, saved.position);
        }
    }
}

// ---- the loader thread ----

bool CTalkSoundManager::_LoadOnePreload() {
    bool opened = false;
    bool waiting = false;
    for (Preloaded& p : m_Preloads) {
        if (p.sound != nullptr) continue;
        // The walk goes on after the one open only to learn whether another entry waits. With
        // three waiting, successive calls return true, true and false.
        if (opened) {
            waiting = true;
            break;
        }
        p.sound = std::make_unique<CSoundEx>();
        // The result is not kept: a failed open still leaves a sound object, so the entry is not
        // tried again. The caller's lock is held during the open, and other sound operations wait
        // for it.
        p.sound->Open(p.file);
        m_LastLoaderThread = Thread::GetCurrentThreadId();
        opened = true;
    }
    return waiting;
}

void CTalkSoundManager::SetLoaderThreads(bool on) { g_LoaderThreads = on; }

void CTalkSoundManager::LoadQueued() {
    CCriticalLock lock(m_Lock);
    // Each pass opens one file, and false means none is left. The lock is kept for the whole run,
    // and GetLastLoaderThread then reports the calling thread.
    while (_LoadOnePreload()) {
    }
}

void CTalkSoundManager::ThreadProc() {
    TovoGameSDK4th::Base::AppFrame::AttachCurrentThread(m_OwnerThread);
    while (IsRunning()) {
        {
            CCriticalLock lock(m_Lock);
            const bool waiting = _LoadOnePreload();
            // The event stays set while entries wait, so the Wait below returns at once and the
            // next pass opens the next file. It is reset only with the queue done, under the lock
            // that Preload also holds when setting it, so a file queued meanwhile still wakes the
            // loader.
            if (IsRunning() && !waiting) m_LoaderEvent.Reset();
        }
        m_LoaderEvent.Wait(INFINITE);
        Sleep(kLoaderPauseMs);
    }
}

}  // namespace DuruZudo
