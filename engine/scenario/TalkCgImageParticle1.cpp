/*
 * Shows one particle system as a scenario picture by passing the picture's task calls on to it.
 * Make replaces the system and initialises it, Create also starts it, and ReleaseSystem takes it
 * down. Until a system exists the forwarded calls do nothing.
 */
#include "engine/scenario/TalkCgImageParticle1.h"

#include "engine/scenario/TalkCgImageManager.h"

namespace DuruZudo {

CTalkCgImageParticle1::~CTalkCgImageParticle1() { ReleaseSystem(); }

void CTalkCgImageParticle1::Initialize() {
    if (m_System != nullptr) m_System->Initialize();
}
void CTalkCgImageParticle1::Update() {
    if (m_System != nullptr) m_System->Update();
}
void CTalkCgImageParticle1::Draw() {
    if (m_System != nullptr && _IsEffectOn()) m_System->Draw();
}
void CTalkCgImageParticle1::Restore() {
    if (m_System != nullptr) m_System->Restore();
}
void CTalkCgImageParticle1::Sleep() {
    if (m_System != nullptr) m_System->Sleep();
}
void CTalkCgImageParticle1::Wakeup() {
    if (m_System != nullptr) m_System->Wakeup();
}
void CTalkCgImageParticle1::Finalize() {
    if (m_System != nullptr) m_System->Finalize();
}

void CTalkCgImageParticle1::SetAlpha(int alpha) {
    m_Alpha = alpha;
    if (m_System != nullptr) m_System->SetAlpha(alpha);
}

bool CTalkCgImageParticle1::Create(int particleKind, const ParticleInitializeInfo& info) {
    // A true result from Make means m_System is set, so it can be used here without a check.
    if (!Make(particleKind, info)) return false;
    m_System->Start();
    return true;
}

bool CTalkCgImageParticle1::Make(int particleKind, const ParticleInitializeInfo& info) {
    ReleaseSystem();
    CTalkCgImageManager* manager = GetManager();
    m_System = MakeParticleSystem(particleKind, &ImageSourceOf(*this),
                                  manager != nullptr ? &manager->GetSharedImages() : nullptr);
    if (m_System == nullptr) return false;
    m_ParticleKind = particleKind;
    // On a failed Initialize the system stays held until the next Make or ReleaseSystem.
    return m_System->Initialize(info);
}

void CTalkCgImageParticle1::ReleaseSystem() {
    if (m_System == nullptr) return;
    // The system is stopped and released while the object still exists; reset then destroys it.
    m_System->Stop();
    m_System->Release();
    m_System.reset();
}

}  // namespace DuruZudo
