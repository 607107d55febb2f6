// Particles drifting over the window in one direction, drawn additively from
// up to five images; the first image moves fastest, the fifth slowest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scenario/ParticleBase.h"
#include "engine/tasks/Task.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

struct ParticleSpriteInfo {
    bool alive = true;
    bool out = false;
    int image = 0;
    float x = 0.0f, y = 0.0f;
    float vx = 0.0f, vy = 0.0f;
    float scale = 1.0f;
};

class CGameScript_ParticleSpriteTask : public ITask {
public:
    static constexpr int kImageCount = 5;
    static constexpr int kPreSteps = 1000;
    // The list holds at most count x kListPerAttempt particles, and a count
    // is held to what fills the most particles a screen shows (the
    // scenario's particle systems' limit).
    static constexpr int kListPerAttempt = 20;
    static constexpr int kMaxCount = CParticleBase::kMaxParticles / kListPerAttempt;

    CGameScript_ParticleSpriteTask(CTexturePool* pool, int width, int height);
    ~CGameScript_ParticleSpriteTask() override { Release(); }

    // A missing file leaves its image slot empty; the load still succeeds.
    // A count above kMaxCount is held there with a log line, one below 0
    // is 0.
    bool Load(const std::string files[kImageCount], int direction, int speed, int count);
    void Release();
    void SetBright(int bright);
    int GetBright() const { return m_Bright; }
    bool IsLoaded() const { return m_Loaded; }
    const std::vector<ParticleSpriteInfo>& GetParticles() const { return m_Particles; }
    // The generator every emitter shares; seeded from the clock on first use.
    static void SeedRandom(uint32_t seed);

    void Initialize() override {}
    void Update() override { _Step(); }
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

private:
    void _Step();
    void _Emit();
    void _Move();
    int _PickImage();
    SIZE _ImageSize(int image) const;

    CTexturePool* m_Pool;
    int m_Width, m_Height;
    bool m_Loaded = false;
    std::array<ITexturePool::ITexture*, kImageCount> m_Images{};
    int m_Direction = 0;
    int m_Speed = 0;
    int m_Count = 0;
    std::vector<ParticleSpriteInfo> m_Particles;
    int m_Bright = 0;
};

}  // namespace DuruZudo
