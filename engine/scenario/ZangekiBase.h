// The scripted full-screen sword-slash effects: fixed sequences of image
// reveals, white flashes, screen shakes, sound effects and (for the first)
// sparks, which end by themselves.  One update runs the parts, counts down
// a wait or runs one step of the sequence, counts down a flash and moves
// the shake; a draw paints the flash or the parts.
//   CZangeki1 three slashes with sparks, a wipe and a picture bursting out
//   CZangeki2 one slash wiped in on black
//   CZangeki3 three slashes, the last bursting out on white
//   CZangeki4 a slash, a blow in three pictures and two zooms
//   CZangeki5 a slash and a clash bursting out on white
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/Counter.h"
#include "engine/scenario/SparkTexture.h"
#include "engine/sound/SoundEx.h"
#include "engine/tasks/SpriteTexture.h"
#include "engine/tasks/Task.h"

namespace DuruZudo {

class CConfigData;

class CZangekiBase : public ITask {
public:
    static constexpr int kSounds = 10;
    enum ShakeMode : int32_t { kShakeNone = 0, kShakeDecaying = 1, kShakeSteady = 2 };

    explicit CZangekiBase(CConfigData* config) : m_Config(config) {}
    ~CZangekiBase() override = default;

    // ---- ITask ----
    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    virtual void Begin(int valueA, int valueB) = 0;
    virtual void End() { m_State = 0; }
    virtual bool IsEnd() { return m_State == 0; }
    virtual void UpdateParts() = 0;
    // One step of the sequence (nothing once ended).
    virtual void Advance();
    virtual void DrawParts() = 0;
    virtual void RestoreParts() {}
    virtual void SleepParts() {}
    virtual void WakeupParts() {}

    void LoadSe(int slot, const std::string& fileName);
    // Volume (percent x A[9] / 100) x 10 of 1000, centred, once from the start.
    void PlaySe(int slot, int percent);
    void SetShake(int mode);
    void FillScreen(D3DCOLOR colour);

    int GetState() const { return m_State; }
    int GetFlash() const { return m_Flash; }
    int GetWait() const { return m_Wait; }
    POINT GetShakeOffset() const { return m_ShakeOffset; }
    int GetShakeMode() const { return m_ShakeMode; }
    TovoGameSDK4th::Base::Sound::CSoundEx& GetSound(int slot) { return m_Sounds[slot]; }

protected:
    // What a state's action leads to.
    struct Step {
        enum Kind { kNext, kThenOn, kStay, kGoto, kEnd } kind = kNext;
        int target = 0;
    };
    static Step Next() { return Step{Step::kNext, 0}; }
    static Step ThenOn() { return Step{Step::kThenOn, 0}; }
    static Step Goto(int state) { return Step{Step::kGoto, state}; }
    static Step Finish() { return Step{Step::kEnd, 0}; }
    // The action of a state.
    virtual Step _Act(int state) = 0;
    // A counter state: every counter steps; on to the next state when A ends.
    Step _CountOn();
    // The values of the sprite that grows out of the canvas: destination
    // (-A, -B, 800 + A, 600 + B), or with the bottom edge kept.
    void _Grow(CSpriteTexture& sprite, bool keepBottom);
    void _SetWait(int n) { m_Wait = n; }
    void _SetFlash(int n) { m_Flash = n; }
    // Runs every sprite's (and the spark layer's) offset and update.
    void _UpdateSprites(std::initializer_list<ITask*> parts);
    // A, B and F over the same number of steps.
    void _SetCounters(int a0, int a1, int b0, int b1, int f0, int f1, int steps);

    TovoGameSDK4th::Base::Math::CLinearCounter m_A, m_B, m_F;
    int32_t m_State = 0;

private:
    void _StepShake();

    int32_t m_ShakeMode = kShakeNone;
    POINT m_ShakeOffset{0, 0};
    int32_t m_ShakeCounter = 0;
    int32_t m_Flash = 0;
    int32_t m_Wait = 0;
    CConfigData* m_Config;
    TovoGameSDK4th::Base::Sound::CSoundEx m_Sounds[kSounds];
};

// The slash images and their wipe directions (0 top down, 1 bottom up,
// 2 left to right, 3 right to left).
class CZangekiWipe : public CZangekiBase {
public:
    using CZangekiBase::CZangekiBase;
    // Loads the variant's image (another variant loads nothing and keeps the
    // direction), arms counter A for the wipe, the sprite at (0, 0) opaque.
    void SetSlash(int variant);
    int GetDirection() const { return m_Direction; }
    CSpriteTexture& GetSprite() { return m_Sprite; }

protected:
    void UpdateParts() override { _UpdateSprites({&m_Sprite}); }
    // One step of the wipe: A moves on and the revealed part grows.
    Step _Wipe();

    CSpriteTexture m_Sprite;
    int32_t m_Direction = 0;
};

class CZangeki1 : public CZangekiBase {
public:
    using CZangekiBase::CZangekiBase;
    void Begin(int valueA, int valueB) override;
    void UpdateParts() override;
    void DrawParts() override;
    CSpriteTexture& GetSprite(int i) { return m_Sprites[i]; }
    CSparkTexture& GetSparks() { return m_Sparks; }

protected:
    Step _Act(int state) override;

private:
    Step _Strike(int shown, int hidden, int sparkX, int sparkY, int wait, int phase);
    CSparkTexture m_Sparks;
    CSpriteTexture m_Sprites[5];
};

class CZangeki2 : public CZangekiWipe {
public:
    using CZangekiWipe::CZangekiWipe;
    void Begin(int valueA, int valueB) override;
    void DrawParts() override;

protected:
    Step _Act(int state) override;
};

class CZangeki3 : public CZangekiWipe {
public:
    using CZangekiWipe::CZangekiWipe;
    void Begin(int valueA, int valueB) override;
    void DrawParts() override;

protected:
    Step _Act(int state) override;
};

class CZangeki4 : public CZangekiBase {
public:
    using CZangekiBase::CZangekiBase;
    void Begin(int valueA, int valueB) override;
    void UpdateParts() override { _UpdateSprites({&m_P, &m_Q}); }
    void DrawParts() override;
    CSpriteTexture& GetSpriteP() { return m_P; }
    CSpriteTexture& GetSpriteQ() { return m_Q; }

protected:
    Step _Act(int state) override;

private:
    Step _Blow(const char* image);
    CSpriteTexture m_P, m_Q;
};

class CZangeki5 : public CZangekiWipe {
public:
    using CZangekiWipe::CZangekiWipe;
    void Begin(int valueA, int valueB) override;
    void DrawParts() override;

protected:
    Step _Act(int state) override;

private:
    int32_t m_Variant = 0;
};

// The effect of a kind 0..4, or null.
std::unique_ptr<CZangekiBase> MakeZangeki(int kind, CConfigData* config);

}  // namespace DuruZudo
