// The picture that shows one particle system (request kind 15), made by a
// particle kind 0..5 from the settings the scenario command fills.  Its
// position and offset are kept but not used: the emitter point comes from
// the settings.  With the effects off the particles run on unseen.
#pragma once

#include <memory>

#include "engine/scenario/ParticleBase.h"
#include "engine/scenario/TalkCgImageEffect.h"

namespace DuruZudo {

class CTalkCgImageParticle1 : public CTalkCgImageStoring {
public:
    CTalkCgImageParticle1() = default;
    ~CTalkCgImageParticle1() override;

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override;

    int GetKind() override { return 15; }
    void SetAlpha(int alpha) override;

    // A new system of the kind, initialised and started; false for a kind
    // outside 0..5 or an image that does not load.
    bool Create(int particleKind, const ParticleInitializeInfo& info);
    // The same, the system left for the caller to start.
    bool Make(int particleKind, const ParticleInitializeInfo& info);
    void ReleaseSystem();

    CParticleBase* GetSystem() const { return m_System.get(); }
    int GetParticleKind() const { return m_ParticleKind; }

private:
    int32_t m_ParticleKind = 0;
    std::unique_ptr<CParticleBase> m_System;
};

}  // namespace DuruZudo
