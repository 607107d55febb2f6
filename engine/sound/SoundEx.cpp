/*
 * Turns linear volume and pan steps into sound device units and back, and runs fades and counted
 * repeats from timer callbacks. The public methods and the callbacks share m_ExLock, and they call
 * one another while holding it, so it must be re-entrant. Calls written CSharedSound:: go past the
 * overrides here, so a tick can set the volume or start a play without ending its own fade or
 * repeat. Open, Close, Play and PlayEx go through Stop first, which ends whatever the timer still
 * drives.
 */
#include "engine/sound/SoundEx.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/sound/WaveSound.h"
#include "platform/dsound/DSound.h"

namespace TovoGameSDK4th::Base::Sound {

using Thread::CCriticalLock;

namespace {
constexpr int kFullScale = 1000;
constexpr int kFadeFirstMs = 10;
constexpr int kFadeStepMs = 15;
constexpr int kRepeatFirstLeadMs = 20;
constexpr int kRepeatNextLeadMs = 19;
constexpr int kRepeatPollMs = 1;

// The smallest step in 0..1000 for which `reached` holds (steps are
// monotonic along the curve); -1 when none.
template <class F>
int FirstStep(F reached) {
    // The search runs over 0..1001, where 1001 means that no step fits. If the condition holds
    // from 300 on, 500 lowers high to 500, 250 raises low to 251, 375 lowers high again, and so on
    // down to 300.
    int low = 0, high = kFullScale + 1;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (reached(mid)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low <= kFullScale ? low : -1;
}

// |value| held to the full scale; the most negative int has no positive
// twin, and is as far out as any.
int FullScaleMagnitude(int value) {
    if (value == INT_MIN) return kFullScale;
    return std::min(std::abs(value), kFullScale);
}
}  // namespace

int VolumeExToHundredths(int volume) {
    Math::CLogCounter curve;
    curve.Set(DSBVOLUME_MIN, 0, kFullScale);
    return curve.SetCount(FullScaleMagnitude(volume));
}

int PanExToHundredths(int pan) {
    Math::CLogCounter curve;
    // The sign only picks the end of the curve and the magnitude picks the step: -250 and 250 both
    // look up step 250, one towards the left and one towards the right.
    curve.Set(0, pan < 0 ? DSBPAN_LEFT : DSBPAN_RIGHT, -kFullScale);
    return curve.SetCount(FullScaleMagnitude(pan));
}

CSoundEx::CSoundEx() : m_Timer(GetSoundTimer()) {}

CSoundEx::~CSoundEx() {
    if (m_Timer != nullptr) {
        {
            // Ending the fades and the repeat under the lock makes a late callback return at once.
            // The wait must come after the lock is released: a callback needs m_ExLock, so waiting
            // for it while holding the lock could deadlock. The ids stay set after removal for
            // this wait.
            CCriticalLock lock(m_ExLock);
            _StopFadeVolume();
            _StopFadePan();
            _StopRepeat();
        }
        for (uint32_t id : {m_FadeVolume.id, m_FadePan.id, m_RepeatId}) {
            if (id != 0) m_Timer->WaitUntilGone(id);
        }
    }
    Close();
}

bool CSoundEx::Open(const std::string& name) {
    CCriticalLock lock(m_ExLock);
    Close();
    return CSharedSound::Open(name);
}

void CSoundEx::Close() {
    CCriticalLock lock(m_ExLock);
    Stop();
    CSharedSound::Close();
}

bool CSoundEx::Play(bool loop, double start) {
    CCriticalLock lock(m_ExLock);
    Stop();
    return CSharedSound::Play(loop, start);
}

bool CSoundEx::Stop() {
    CCriticalLock lock(m_ExLock);
    _StopFadeVolume();
    _StopFadePan();
    _StopRepeat();
    // Without this, a stop during a pause would leave the fades and repeats of the next play
    // frozen.
    m_TimersPaused = false;
    return CSharedSound::Stop();
}

bool CSoundEx::Pause() {
    CCriticalLock lock(m_ExLock);
    // The timer entries stay in place; their callbacks return early without moving the counters,
    // so Replay carries on from the same point.
    m_TimersPaused = true;
    return CSharedSound::Pause();
}

bool CSoundEx::Replay() {
    CCriticalLock lock(m_ExLock);
    m_TimersPaused = false;
    return CSharedSound::Replay();
}

bool CSoundEx::SetVolume(int volume) {
    CCriticalLock lock(m_ExLock);
    // The fade ends first, or its next tick would overwrite the new volume.
    _StopFadeVolume();
    return CSharedSound::SetVolume(volume);
}

bool CSoundEx::SetPan(int pan) {
    CCriticalLock lock(m_ExLock);
    _StopFadePan();
    return CSharedSound::SetPan(pan);
}

bool CSoundEx::SetVolumeEx(int volume) {
    CCriticalLock lock(m_ExLock);
    _StopFadeVolume();
    return _SetVolumeEx(volume);
}

int CSoundEx::GetVolumeEx() {
    CCriticalLock lock(m_ExLock);
    return _GetVolumeEx();
}

bool CSoundEx::SetPanEx(int pan) {
    CCriticalLock lock(m_ExLock);
    _StopFadePan();
    return _SetPanEx(pan);
}

int CSoundEx::GetPanEx() {
    CCriticalLock lock(m_ExLock);
    return _GetPanEx();
}

bool CSoundEx::PlayEx(int count, double start) {
    CCriticalLock lock(m_ExLock);
    Stop();
    if (!_HasSound()) return false;
    // Endless and single plays need no timer. A negative count goes to _StartRepeat, which treats
    // it as 0 and loops.
    if (count == 0 || count == 1) return CSharedSound::Play(count == 0, start);
    _StartRepeat(count, start);
    return true;
}

bool CSoundEx::FadeIn(int count, int ms, double start) {
    CCriticalLock lock(m_ExLock);
    Stop();
    if (!_HasSound()) return false;
    // The target must be read before the volume drops to 0. Stop has already moved an unfinished
    // fade to its end value, so that value is what is read.
    const int target = _GetVolumeEx();
    SetVolumeEx(0);
    PlayEx(count, start);
    // The fade starts after PlayEx, because PlayEx calls Stop, which would end it.
    _StartFadeVolume(target, ms, false);
    return true;
}

bool CSoundEx::FadeOut(int ms) {
    CCriticalLock lock(m_ExLock);
    if (!_HasSound()) return false;
    _StartFadeVolume(0, ms, true);
    return true;
}

void CSoundEx::FadeVolume(int volume, int ms) {
    CCriticalLock lock(m_ExLock);
    if (_HasSound()) _StartFadeVolume(volume, ms, false);
}

void CSoundEx::FadePan(int pan, int ms) {
    CCriticalLock lock(m_ExLock);
    if (_HasSound()) _StartFadePan(pan, ms);
}

bool CSoundEx::_SetVolumeEx(int volume) { return CSharedSound::SetVolume(VolumeExToHundredths(volume)); }

int CSoundEx::_GetVolumeEx() {
    // A closed sound answers volume 0, which in hundredths of a decibel means full, so it is
    // caught here.
    if (!_HasSound()) return 0;
    const int current = CSharedSound::GetVolume();
    return std::max(FirstStep([&](int v) { return VolumeExToHundredths(v) >= current; }), 0);
}

bool CSoundEx::_SetPanEx(int pan) { return CSharedSound::SetPan(PanExToHundredths(pan)); }

int CSoundEx::_GetPanEx() {
    const int current = CSharedSound::GetPan();
    if (current == 0) return 0;
    // To the left the curve falls as the step grows, so the comparison is reversed and the step
    // found is negated.
    if (current < 0) return -std::max(FirstStep([&](int i) { return PanExToHundredths(-i) <= current; }), 0);
    return std::max(FirstStep([&](int i) { return PanExToHundredths(i) >= current; }), 0);
}

void CSoundEx::_RemoveEntry(uint32_t id) {
    if (m_Timer != nullptr && id != 0) m_Timer->Remove(id);
}

void CSoundEx::_StartFade(Fade& fade, int from, int to, int ms, void (CSoundEx::*tick)()) {
    // One step per timer interval: 1000 ms gives 66 steps. A fade under 15 ms would give 0 and is
    // raised to 1.
    const int steps = static_cast<int>(static_cast<uint32_t>(ms) / kFadeStepMs);
    fade.counter.Set(from, to, steps == 0 ? 1 : steps);
    if (m_Timer == nullptr) return;
    fade.id = m_Timer->Add(Template::MakeCallback(this, tick), kFadeFirstMs, kFadeStepMs, 0);
    fade.active = true;
}

void CSoundEx::_StartFadeVolume(int volume, int ms, bool stopAtEnd) {
    _StopFadeVolume();
    // The start value is read after the earlier fade has jumped to its target, so the new fade
    // begins there.
    _StartFade(m_FadeVolume, _GetVolumeEx(), volume, ms, &CSoundEx::_OnFadeVolume);
    m_StopAtEnd = stopAtEnd && m_FadeVolume.active;
}

void CSoundEx::_StartFadePan(int pan, int ms) {
    _StopFadePan();
    _StartFade(m_FadePan, _GetPanEx(), pan, ms, &CSoundEx::_OnFadePan);
}

void CSoundEx::_StopFadeVolume() {
    if (!m_FadeVolume.active) return;
    // Cleared before Stop, which calls this method again; the inner call then returns at once
    // instead of recursing.
    m_FadeVolume.active = false;
    if (m_StopAtEnd) {
        m_StopAtEnd = false;
        Stop();
    }
    _RemoveEntry(m_FadeVolume.id);
    // A fade cut short still lands on its target: one from 1000 to 200 jumps to 200 wherever it
    // stood.
    _SetVolumeEx(m_FadeVolume.counter.GetTo());
}

void CSoundEx::_StopFadePan() {
    if (!m_FadePan.active) return;
    m_FadePan.active = false;
    _RemoveEntry(m_FadePan.id);
    _SetPanEx(m_FadePan.counter.GetTo());
}

void CSoundEx::_OnFadeVolume() {
    CCriticalLock lock(m_ExLock);
    // A tick may have been waiting for the lock while the fade was ended, so the flag is checked
    // again here.
    if (!m_FadeVolume.active || m_TimersPaused) return;
    _SetVolumeEx(m_FadeVolume.counter.GetValue());
    if (m_FadeVolume.counter.IsEnd()) {
        _StopFadeVolume();
    } else {
        m_FadeVolume.counter.Next();
    }
}

void CSoundEx::_OnFadePan() {
    CCriticalLock lock(m_ExLock);
    if (!m_FadePan.active || m_TimersPaused) return;
    _SetPanEx(m_FadePan.counter.GetValue());
    if (m_FadePan.counter.IsEnd()) {
        _StopFadePan();
    } else {
        m_FadePan.counter.Next();
    }
}

// The first check comes slightly before the expected end: a sound of 2.5 s with a lead of 20 gives
// 2480 ms. After that the entry polls every millisecond until playback is over.
uint32_t CSoundEx::_RepeatDelay(int lead) {
    // A sound shorter than the lead repeats at once.
    const int64_t ms = static_cast<int64_t>(CSharedSound::GetLength() * 1000.0) - lead;
    return static_cast<uint32_t>(std::max<int64_t>(ms, 0));
}

void CSoundEx::_StartRepeat(int count, double start) {
    _StopRepeat();
    count = std::max(count, 0);
    if (count == 0) {
        CSharedSound::Play(true, start);
        return;
    }
    if (m_RepeatActive || m_Timer == nullptr) return;
    // The entry may come due before the fields below are set, but the caller holds m_ExLock, so
    // the callback waits until they are.
    m_RepeatId = m_Timer->Add(Template::MakeCallback(this, &CSoundEx::_OnRepeat),
                              _RepeatDelay(kRepeatFirstLeadMs), kRepeatPollMs, 0);
    CSharedSound::Play(false, start);
    m_RepeatActive = true;
    // With count 3 one play starts now and 2 remain; the second repeat brings this to 0 and
    // removes the entry.
    m_RemainingPlays = count - 1;
    if (m_RemainingPlays == 0) _StopRepeat();
}

void CSoundEx::_StopRepeat() {
    if (!m_RepeatActive) return;
    m_RepeatActive = false;
    _RemoveEntry(m_RepeatId);
}

void CSoundEx::_OnRepeat() {
    CCriticalLock lock(m_ExLock);
    if (!m_RepeatActive || m_TimersPaused || CSharedSound::IsPlay()) return;
    // Repeats begin at 0.0; the start offset applies to the first play only.
    CSharedSound::Play(false, 0.0);
    --m_RemainingPlays;
    if (m_RemainingPlays <= 0 || !m_RepeatActive) {
        _StopRepeat();
        return;
    }
    // The polling entry gives way to a new one with a long first delay, so no polling is done
    // through most of the next play.
    _RemoveEntry(m_RepeatId);
    m_RepeatId = m_Timer->Add(Template::MakeCallback(this, &CSoundEx::_OnRepeat),
                              _RepeatDelay(kRepeatNextLeadMs), kRepeatPollMs, 0);
}

}  // namespace TovoGameSDK4th::Base::Sound
