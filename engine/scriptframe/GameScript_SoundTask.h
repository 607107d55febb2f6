// One sound of a scene script: its own volume and the volume of its category
// (0 music, 1 sound effects, 2 voice) multiply into the volume played.
#pragma once

#include <string>

#include "engine/sound/SoundEx.h"
#include "engine/tasks/Task.h"

namespace DuruZudo {

// Wraps one CSoundEx. Volume changes go through _Applied so the category is included; playback,
// pan, frequency and position calls pass straight to the sound.
class CGameScript_SoundTask : public ITask {
public:
    static constexpr int kNoCategory = -1;
    static constexpr int kCategoryCount = 3;

    CGameScript_SoundTask() = default;
    ~CGameScript_SoundTask() override { m_Sound.Close(); }

    // A category outside 0..2 leaves the sound without one: no category
    // volume ever applies to it.
    void SetCategory(int category);
    int GetCategory() const { return m_Category; }
    bool Load(const std::string& fileName);
    // Takes the script's own volume, before the category is applied.
    bool SetVolume(int volume);
    // The own volume becomes the target at once, so GetOwnVolume returns the end value while the
    // fade is still running.
    void FadeVolume(int volume, int ms);
    // The value is stored even when the sound has no category, and takes effect only once it has
    // one.
    void SetCategoryVolume(int volume);
    int GetOwnVolume() const { return m_OwnVolume; }
    int GetCategoryVolume() const { return m_CategoryVolume; }

    bool PlayEx(int count, double start) { return m_Sound.PlayEx(count, start); }
    bool Stop() { return m_Sound.Stop(); }
    bool Pause() { return m_Sound.Pause(); }
    bool Replay() { return m_Sound.Replay(); }
    bool FadeIn(int count, int ms, double start) { return m_Sound.FadeIn(count, ms, start); }
    bool FadeOut(int ms) { return m_Sound.FadeOut(ms); }
    void FadePan(int pan, int ms) { m_Sound.FadePan(pan, ms); }
    bool SetCurrentPos(double seconds) { return m_Sound.SetCurrentPos(seconds); }
    double GetCurrentPos() { return m_Sound.GetCurrentPos(); }
    // Asks the sound itself, which was given the volume with the category multiplied in;
    // GetOwnVolume returns the script's value.
    int GetVolume() { return m_Sound.GetVolumeEx(); }
    bool SetPan(int pan) { return m_Sound.SetPanEx(pan); }
    int GetPan() { return m_Sound.GetPanEx(); }
    bool SetFrequency(int hz) { return m_Sound.SetFrequency(hz); }
    int GetFrequency() { return m_Sound.GetFrequency(); }
    bool IsPlay() { return m_Sound.IsPlay(); }
    bool IsPause() { return m_Sound.IsPause(); }
    bool IsLoop() { return m_Sound.IsLoop(); }

    void Initialize() override {}
    void Update() override {}
    void Draw() override {}
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

private:
    int _Applied(int own) const;

    TovoGameSDK4th::Base::Sound::CSoundEx m_Sound;
    // 1000 is full volume, so with both defaults the product is 1000 * 1000 / 1000 = 1000.
    int m_CategoryVolume = 1000;
    int m_OwnVolume = 1000;
    int m_Category = kNoCategory;
};

}  // namespace DuruZudo
