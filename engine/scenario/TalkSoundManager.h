// Every sound a scenario plays: three channels (0 music, 1 effects, 2
// voices) of 30 numbered slots, one sound object per loaded slot.  The
// player's volume settings of the system data apply on top of each slot's
// own volume (percent), voices also by the character's voice volume; what
// plays is recorded so that a save can restore the looping sounds.  A loader
// thread at the lowest priority opens queued sounds ahead of use.
//
// Channels and slots come from scenario commands (a voice command adds one to
// its slot), so every operation checks them: a number outside 0..2 / 0..29
// is refused with false and touches neither a sound nor the record.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "engine/base/CriticalSection.h"
#include "engine/base/Event.h"
#include "engine/base/Thread.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "engine/sound/SoundEx.h"

namespace DuruZudo {

class CTalkSoundManager : public INotifyUpdateConfig, public TovoGameSDK4th::Base::Thread::CThread {
public:
    using CSoundEx = TovoGameSDK4th::Base::Sound::CSoundEx;
    using CCriticalSection = TovoGameSDK4th::Base::Thread::CCriticalSection;

    static constexpr int kChannels = TalkSoundManagerData::kChannels;
    static constexpr int kSlots = TalkSoundManagerData::kSlots;
    enum Channel { kMusic = 0, kEffects = 1, kVoice = 2 };
    // The fade-in of a looping sound restarted from a save.
    static constexpr int kRestartFadeMs = 500;

    // On the application thread: registers with the system data, applies
    // the volumes once and starts the loader thread.
    explicit CTalkSoundManager(CConfigData* config);
    ~CTalkSoundManager() override;
    CTalkSoundManager(const CTalkSoundManager&) = delete;
    CTalkSoundManager& operator=(const CTalkSoundManager&) = delete;

    static bool IsSlot(int channel, int slot) {
        return channel >= 0 && channel < kChannels && slot >= 0 && slot < kSlots;
    }

    // Prepares the slot with a file: a sound the loader has opened for the
    // same channel, slot and file is taken over, else the file is opened
    // here.  The result is the open's.
    bool Load(int channel, int slot, const std::string& file);
    // Queues the file for the loader thread (once per channel, slot and file).
    void Preload(int channel, int slot, const std::string& file);
    // The slot operations record their value even on an empty slot, where
    // they answer false.
    bool SetVolume(int channel, int slot, int percent);
    bool FadeVolume(int channel, int slot, int percent, int ms);
    bool SetPan(int channel, int slot, int pan);
    bool FadePan(int channel, int slot, int pan, int ms);
    // count 0 (or less) loops, n plays n times; only loops are recorded as
    // playing.  With a fade time the sound fades in.
    bool Play(int channel, int slot, int count, int fadeMs, double start);
    // The loader thread's own Stop stays callable beside the slot's.
    using CThread::Stop;
    bool Stop(int channel, int slot, int fadeMs);
    bool IsPlay(int channel, int slot);
    // Stop for the channel's 30 slots; false for a channel out of range.
    bool StopChannel(int channel, int fadeMs);
    // Fades every loaded slot to silence (they keep playing) until
    // ApplyVolumeAll fades them back to their volumes.
    void FadeOutAll(int ms);
    void ApplyVolumeAll(int ms);
    void PauseAll();
    void ResumeAll();
    void ReleaseSlot(int channel, int slot);
    void ReleaseChannel(int channel);
    void ReleasePreloads();
    // Every slot released, every preload dropped.
    void StopAll();

    // The record with each slot's position (0.0 for an empty slot).
    TalkSoundManagerData GetData();
    // StopAll, then every recorded file loaded with its volume and pan, the
    // looping ones restarted at their position with a fade-in.
    void SetData(TalkSoundManagerData data);

    void OnUpdateConfig(CConfigData* config) override;

    // The lock of every operation (callers that walk several slots hold it).
    CCriticalSection& GetLock() { return m_Lock; }
    // The slot's sound; null for an empty slot or one out of range.
    CSoundEx* GetSound(int channel, int slot);
    // The slot's volume after the settings, percent of full scale.
    int GetEffectiveVolume(int channel, int slot);
    bool IsFadedOut();
    // Queue entries, and those the loader has not opened yet.
    size_t GetPreloadCount();
    size_t CountWaitingPreloads();
    // The system's id of the thread that opened the last preload (tests).
    DWORD GetLastLoaderThread();
    // Whether managers made from now on open their queued files on a loader
    // thread of their own (on by default, as the game runs).  Off, the owner
    // opens them with LoadQueued, so that every run of a scenario takes the
    // same turns (a harness).
    static void SetLoaderThreads(bool on);
    // Opens every queued file not opened yet, on the calling thread.
    void LoadQueued();

protected:
    void ThreadProc() override;
    void OnStop() override;

private:
    struct Preloaded {
        std::unique_ptr<CSoundEx> sound;  // null until the loader opened it
        std::string file;
        int channel = 0;
        int slot = 0;
    };

    TalkSoundManagerData::SOUND_DATA& _Record(int channel, int slot) { return m_Data.sounds[channel][slot]; }
    std::unique_ptr<CSoundEx>& _Sound(int channel, int slot) { return m_Sounds[channel * kSlots + slot]; }
    int _EffectiveVolume(int channel, int slot);
    bool _SetVolume(int channel, int slot, int percent);
    bool _FadeVolume(int channel, int slot, int percent, int ms);
    bool _Stop(int channel, int slot, int fadeMs);
    void _ReleaseSlot(int channel, int slot);
    // The ready preload of (channel, slot, file), taken out of the queue;
    // waiting entries of the same key are dropped on the way.
    std::unique_ptr<CSoundEx> _TakePreload(int channel, int slot, const std::string& file);
    // One loader pass: opens the first waiting entry; true when one still waits.
    bool _LoadOnePreload();
    // Calls f(channel, slot, sound) for every loaded slot.
    template <class F>
    void _ForEachLoaded(F f);

    CConfigData* m_Config;
    std::unique_ptr<CSoundEx> m_Sounds[kChannels * kSlots];
    std::list<Preloaded> m_Preloads;
    TalkSoundManagerData m_Data;
    TovoGameSDK4th::Base::Thread::CEventManual m_LoaderEvent;
    bool m_FadedOut = false;
    CCriticalSection m_Lock;
    DWORD m_OwnerThread;
    DWORD m_LastLoaderThread = 0;
};

}  // namespace DuruZudo
