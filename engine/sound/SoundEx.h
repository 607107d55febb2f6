// The sound object of every user: a linear volume 0..1000 and pan
// -1000..1000 mapped through logarithmic curves, timed fades of both and play
// counts, driven by the application's interval timer.
#pragma once

#include <cstdint>

#include "engine/base/Counter.h"
#include "engine/sound/Sound.h"

namespace TovoGameSDK4th::Base::Sound {

// The curves: 0..1000 to hundredths of a decibel (-10000..0), and
// -1000..1000 to the pan (-10000..10000).
int VolumeExToHundredths(int volume);
int PanExToHundredths(int pan);

class CSoundEx : public TLockedSound<CSharedSound> {
public:
    CSoundEx();
    ~CSoundEx() override;

    bool Open(const std::string& name) override;
    void Close() override;
    bool Play(bool loop, double start) override;
    bool Stop() override;
    bool Pause() override;
    bool Replay() override;
    bool SetVolume(int volume) override;
    bool SetPan(int pan) override;

    // count 0 (or less) loops, 1 plays once, n plays n times.
    virtual bool PlayEx(int count, double start);
    virtual bool FadeIn(int count, int ms, double start);
    // Fades to 0 and stops the sound at the end.
    virtual bool FadeOut(int ms);
    virtual void FadeVolume(int volume, int ms);
    virtual void FadePan(int pan, int ms);
    virtual bool SetVolumeEx(int volume);
    virtual int GetVolumeEx();
    virtual bool SetPanEx(int pan);
    virtual int GetPanEx();

private:
    // One running fade: its counter, timer entry and what ends it.
    struct Fade {
        bool active = false;
        uint32_t id = 0;
        Math::CLinearCounter counter;
    };

    bool _SetVolumeEx(int volume);
    int _GetVolumeEx();
    bool _SetPanEx(int pan);
    int _GetPanEx();
    void _StartFade(Fade& fade, int from, int to, int ms, void (CSoundEx::*tick)());
    void _StartFadeVolume(int volume, int ms, bool stopAtEnd);
    void _StartFadePan(int pan, int ms);
    void _StopFadeVolume();
    void _StopFadePan();
    void _OnFadeVolume();
    void _OnFadePan();
    void _StartRepeat(int count, double start);
    void _StopRepeat();
    void _OnRepeat();
    uint32_t _RepeatDelay(int lead);
    void _RemoveEntry(uint32_t id);

    Fade m_FadeVolume;
    Fade m_FadePan;
    bool m_RepeatActive = false;
    uint32_t m_RepeatId = 0;
    bool m_StopAtEnd = false;
    int m_RemainingPlays = 0;
    // Fades and repeat hold still while the sound is paused.
    bool m_TimersPaused = false;
    ISoundTimer* m_Timer;
    Thread::CCriticalSection m_ExLock;
};

}  // namespace TovoGameSDK4th::Base::Sound
