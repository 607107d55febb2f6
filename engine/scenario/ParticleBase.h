// A small particle engine: up to five particle images and a list of
// particles that move in straight lines, wobble across their direction and
// fade.  Six kinds decide how particles are born and when they die:
//   CParticle1 (kind 0) a burst flying out from the emitter, fading out
//   CParticle2 (kind 1) a burst converging on the emitter, fading in
//   CParticle3 (kind 2) a fountain flying out
//   CParticle4 (kind 3) a fountain converging
//   CParticle5 (kind 4) a stream crossing the whole screen in one direction
//   CParticle6 (kind 5) the same, the screen already full when it starts
// Particles add their light (brighter = more opaque) and are culled against
// the 800 x 600 canvas.  Every system draws from a generator of its own,
// seeded when it is made: the picture loader's thread pre-runs new systems
// while the application thread updates those on stage.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/Random.h"
#include "engine/graphics/Texture.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/SharedEffectImages.h"
#include "engine/tasks/Task.h"

namespace DuruZudo {

class IEffectImageSource;

class CParticleBase : public ITask {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;
    static constexpr int kSlots = 5;
    static constexpr int kKinds = 6;
    // The most particles a system holds, and makes or tries in one step.
    // A particle is an additive dot of 16 to 32 pixels: 8 192 of the
    // smallest cover the 800 x 600 canvas four times over, where more only
    // adds up to white; the demo's densest stream holds about 2 000.  Kinds
    // whose particles never die (a speed factor of 0) stop growing there.
    static constexpr int32_t kMaxParticles = 8192;

    struct Particle {
        bool alive = true;
        int32_t texture = 0;
        float x = 0, y = 0;
        float alpha = 0;
        float vx = 0, vy = 0;
        float alphaStep = 0;
        float wobble = 0;
        float phase = 0;
        float phaseStep = 0;
    };

    // Images come from the source (the device's without one).  With
    // `shared`, systems alive at once, or made in one frame, share each
    // image of one name.
    explicit CParticleBase(IEffectImageSource* images = nullptr, CSharedEffectImages* shared = nullptr);
    ~CParticleBase() override;

    // ---- ITask: only Update and Draw act ----
    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    // Copies the settings and loads every named image; false when any of
    // them fails (the others are still loaded).
    virtual bool Initialize(const ParticleInitializeInfo& info);
    virtual void Release();
    virtual bool IsLoaded();
    virtual void SetAlpha(int alpha);
    virtual int GetAlpha() { return m_Alpha; }
    // Every particle goes, then the kind's first emission.
    virtual void Start();
    // Frozen and invisible; the particles stay.
    virtual void Stop() { m_Running = false; }
    virtual bool IsRunning() { return m_Running; }
    virtual void Emit() = 0;
    virtual void UpdateParticles() = 0;
    // The particle kind 0..5.
    virtual int Kind() const = 0;

    const std::vector<Particle>& GetParticles() const { return m_Borrowed ? *m_Borrowed : m_Particles; }
    const ParticleInitializeInfo& GetInfo() const { return m_Info; }
    ITexture* GetSlot(int i) const { return m_Slots[i]; }
    IEffectImageSource* GetImageSource() const { return m_Images; }
    // The slots that hold an image, a bit each.
    unsigned GetLoadedSlots() const;
    // The seed of the system's random sequence.
    uint32_t GetSeed() const { return m_Seed; }
    // Restarts the system's random sequence (tests).
    void Seed(uint32_t seed) {
        m_Seed = seed;
        m_Random.Seed(seed);
    }

    // What a system's run has left: its particles and its random sequence.
    // Put into a system of the same kind, settings, images and seed, it
    // goes on as the system it was taken from.  The particles are shared
    // until a system moves them (a field loaded again and again in a frame
    // is copied by none of its loads).
    struct Field {
        std::shared_ptr<const std::vector<Particle>> particles;
        TovoGameSDK4th::Base::Math::CRandom random;
        bool running = false;
        bool capLogged = false;
    };
    Field TakeField() const;
    void PutField(const Field& field);

    // Whether a direction (0..511) lies in the emission window about the
    // centre direction.
    static bool InWindow(int angle, int direction, int width);
    // Where a particle is drawn: its translation, and whether any of it
    // falls on the canvas.
    static bool Place(const Particle& p, SIZE image, D3DMATRIX* translation);

protected:
    // A slot that holds an image, drawn until one does.
    int32_t _DrawSlot();
    // One particle of an outward (inward) emission at the angle.
    void _AddRadial(int32_t slot, int angle, bool inward, float alphaStep);
    // The burst of kinds 0 and 1 and the fountain step of kinds 2 and 3.
    void _Burst(bool inward, float alphaStep);
    void _Fountain(bool inward, float alphaStep);
    // A particle of the stream kinds, when the try hits.
    void _TryStream();
    // A count of particles (or tries) of one step from the settings,
    // `rate` x `perMille` / 1000, held to kMaxParticles.
    int32_t _StepCount(int32_t rate, int32_t perMille);
    // Whether one more particle fits.
    bool _HasRoom();
    // How a particle dies: fading dark, brightening to full, or moving
    // beyond the far bound along every axis it moves on.
    enum class Death { kDark, kFull, kBeyond };
    // Moves every particle and drops those that die, keeping the order of
    // the rest.
    template <Death kDeath>
    void _MoveAll();

    // The image of a slot, loaded (or taken from the shared ones) as the
    // one image of a set.
    std::shared_ptr<CSharedEffectImages::Set> _LoadSlot(IEffectImageSource& images, const std::string& name);

    ParticleInitializeInfo m_Info;
    // Each slot's image (null without one) and the set that holds it.
    ITexture* m_Slots[kSlots] = {};
    std::shared_ptr<CSharedEffectImages::Set> m_SlotSets[kSlots];
    // The particles: the list of a field put in until the system changes
    // it (_Own), its own after that.
    std::vector<Particle>& _Own();
    std::vector<Particle> m_Particles;
    std::shared_ptr<const std::vector<Particle>> m_Borrowed;
    int32_t m_Alpha = 255;
    bool m_Running = false;
    IEffectImageSource* m_Images;
    CSharedEffectImages* m_Shared;
    uint32_t m_Seed;
    TovoGameSDK4th::Base::Math::CRandom m_Random;
    bool m_CapLogged = false;  // a system logs its first cap only
};

// kind 0: a burst outward; dies dark.
class CParticle1 : public CParticleBase {
public:
    using CParticleBase::CParticleBase;
    int Kind() const override { return 0; }
    void Emit() override;
    void UpdateParticles() override;
};

// kind 1: a burst inward; dies at full light.
class CParticle2 : public CParticleBase {
public:
    using CParticleBase::CParticleBase;
    int Kind() const override { return 1; }
    void Emit() override;
    void UpdateParticles() override;
};

// kind 2: a fountain outward.
class CParticle3 : public CParticleBase {
public:
    using CParticleBase::CParticleBase;
    int Kind() const override { return 2; }
    void Emit() override {}
    void UpdateParticles() override;
};

// kind 3: a fountain inward.
class CParticle4 : public CParticleBase {
public:
    using CParticleBase::CParticleBase;
    int Kind() const override { return 3; }
    void Emit() override {}
    void UpdateParticles() override;
};

// kind 4: a stream across the screen.
class CParticle5 : public CParticleBase {
public:
    using CParticleBase::CParticleBase;
    void Emit() override {}
    void UpdateParticles() override;
    int Kind() const override { return 4; }
};

// kind 5: the stream, pre-run 1000 updates at its start.
class CParticle6 : public CParticle5 {
public:
    using CParticle5::CParticle5;
    int Kind() const override { return 5; }
    void Emit() override;
};

// A new particle system of the kind (0..5), or null.
std::unique_ptr<CParticleBase> MakeParticleSystem(int kind, IEffectImageSource* images,
                                                  CSharedEffectImages* shared = nullptr);

// Starts particle systems with a number of updates run ahead, keeping the
// fields the last few starts left: a system of the same kind, settings,
// images and seed (made in the same millisecond, or under a fixed seed)
// takes that field instead of running every update again.  A scenario
// that loads one field many times in a frame runs it once.
class CParticleStarts {
public:
    // The fields kept, the most recently used first to stay.
    static constexpr size_t kKept = 4;

    void Start(CParticleBase& system, int updates);
    // Forgets the kept fields.
    void Clear();
    // Starts that ran their updates (tests).
    size_t GetRunCount() const { return m_Runs; }

private:
    struct Key {
        int kind = 0;
        ParticleInitializeInfo info;
        const IEffectImageSource* images = nullptr;
        unsigned slots = 0;
        uint32_t seed = 0;
        int updates = 0;
    };
    struct Kept {
        Key key;
        CParticleBase::Field field;
    };
    static Key _KeyOf(const CParticleBase& system, int updates);
    static bool _Same(const Key& a, const Key& b);

    TovoGameSDK4th::Base::Thread::CCriticalSection m_Lock;
    std::vector<Kept> m_Kept;  // the most recently used last
    size_t m_Runs = 0;
};

}  // namespace DuruZudo
