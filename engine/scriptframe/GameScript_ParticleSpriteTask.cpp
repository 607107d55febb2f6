/*
 * Emits particles outside one edge of the window, moves them across it and drops them once they
 * have left the far side. Load takes the images and runs the simulation ahead, so the first Draw
 * already shows a filled window. After that each Update is one step: emit, then move. All emitters
 * draw their random numbers from one shared generator.
 */
#include "engine/scriptframe/GameScript_ParticleSpriteTask.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/base/DataValue.h"
#include "engine/base/Matrix.h"
#include "engine/base/Random.h"
#include "engine/scriptframe/GameScript_SpriteTask.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
namespace DataValue = TovoGameSDK4th::Base::DataValue;

namespace {

// Empty until the first draw of a number or a call of SeedRandom, whichever comes first.
std::unique_ptr<Math::CRandom>& SharedRandom() {
    static std::unique_ptr<Math::CRandom> random;
    return random;
}

// Callers use the result as an index or offset below n.
uint32_t R(uint32_t n) {
    std::unique_ptr<Math::CRandom>& random = SharedRandom();
    if (!random) {
        random = std::make_unique<Math::CRandom>();
        random->Seed(os::TickCount());
    }
    return random->Random(n);
}

// Speed factor by image index; it scales the velocity in _Emit, not the size.
constexpr float kDepth[CGameScript_ParticleSpriteTask::kImageCount] = {1.2f, 1.1f, 1.0f, 0.9f, 0.8f};

}  // namespace

// Replaces the shared generator for every emitter. Load already uses up random numbers in its
// advance steps, so a repeatable run needs the seed set before Load.
void CGameScript_ParticleSpriteTask::SeedRandom(uint32_t seed) {
    SharedRandom() = std::make_unique<Math::CRandom>();
    SharedRandom()->Seed(seed);
}

CGameScript_ParticleSpriteTask::CGameScript_ParticleSpriteTask(CTexturePool* pool, int width, int height)
    : m_Pool(pool), m_Width(width), m_Height(height) {}

bool CGameScript_ParticleSpriteTask::Load(const std::string files[kImageCount], int direction, int speed,
                                          int count) {
    Release();
    m_Direction = direction;
    m_Speed = speed;
    m_Count = DataValue::Cap(count, kMaxCount, SJIS("CGameScript_ParticleSpriteTask::Load() 一度に試すパーティクル"));
    // Must be set before the advance steps, because _Step does nothing while unloaded. The images
    // must be in place too, since _Emit picks among them and reads their sizes.
    m_Loaded = true;
    for (int i = 0; i < kImageCount; ++i) {
        m_Images[i] = m_Pool != nullptr ? m_Pool->GetTexture(files[i], true, kScriptColorKey) : nullptr;
    }
    for (int i = 0; i < kPreSteps; ++i) _Step();
    m_Bright = 255;
    return true;
}

void CGameScript_ParticleSpriteTask::Release() {
    m_Loaded = false;
    m_Direction = m_Speed = m_Count = 0;
    m_Particles.clear();
    for (ITexturePool::ITexture*& image : m_Images) {
        if (image != nullptr && m_Pool != nullptr) m_Pool->ReleaseTexture(image);
        image = nullptr;
    }
}

void CGameScript_ParticleSpriteTask::SetBright(int bright) { m_Bright = std::clamp(bright, 0, 255); }

SIZE CGameScript_ParticleSpriteTask::_ImageSize(int image) const {
    return m_Images[image] != nullptr ? m_Images[image]->GetSize() : SIZE{0, 0};
}

// -1 when every image is missing: such an emitter emits nothing.
int CGameScript_ParticleSpriteTask::_PickImage() {
    // Starts at a random slot and walks on to the next filled one, wrapping round. With only slot
    // 0 filled, a start at 3 goes 4, then 0.
    int i = int(R(kImageCount));
    for (int tries = 0; tries < kImageCount && m_Images[i] == nullptr; ++tries) i = (i + 1) % kImageCount;
    return m_Images[i] != nullptr ? i : -1;
}

void CGameScript_ParticleSpriteTask::_Emit() {
    const float w = float(m_Width), h = float(m_Height);
    const int d = m_Direction;
    for (int attempt = 0; attempt < m_Count; ++attempt) {
        // Each attempt succeeds once in a thousand, so a count of 100 gives on average one
        // particle every ten steps.
        if (R(1000) != 0) continue;
        // A full list skips the attempt; a count of 100 allows 2000 particles.
        if (m_Particles.size() >= size_t(m_Count) * kListPerAttempt) continue;
        const int image = _PickImage();
        if (image < 0) continue;
        const SIZE size = _ImageSize(image);
        ParticleSpriteInfo p;
        p.image = image;
        // Directions are degrees, 0 to the right and 90 up. The particle starts beyond the edge it
        // moves away from: left, bottom, right, or top for the remaining angles. On a shared limit
        // such as 45 the earlier branch wins.
        if ((d >= 0 && d <= 45) || (d >= 315 && d <= 360)) {
            p.x = float(-size.cx);
            // Spreads the start over twice the height, centred on the window, so slanted paths
            // fill the corners too: a height of 600 gives -300 to 899.
            p.y = float(R(uint32_t(2 * m_Height))) - h * 0.5f;
        } else if (d >= 45 && d <= 135) {
            p.x = float(R(uint32_t(2 * m_Width))) - w * 0.5f;
            p.y = h;
        } else if (d >= 135 && d <= 225) {
            p.x = w;
            p.y = float(R(uint32_t(2 * m_Height))) - h * 0.5f;
        } else {
            p.x = float(R(uint32_t(2 * m_Width))) - w * 0.5f;
            p.y = float(-size.cy);
        }
        const float s = float(m_Speed);
        // Varies the speed a little: for 30 the result lies between 29 and 31.9. The max keeps a
        // negative speed from turning into a huge unsigned range.
        const float v = s + (float(R(uint32_t(std::max(m_Speed, 0)))) - s / 3.0f) / 10.0f;
        // Turns the direction by -0.55 to 1.1 degrees, then converts it to radians.
        const float a = (float(d) + (float(R(100)) - 33.0f) / 60.0f) * 3.1415927f / 180.0f;
        p.vx = std::cos(a) * v * kDepth[image];
        // Negated because y grows downwards on the screen.
        p.vy = -(std::sin(a) * v) * kDepth[image];
        m_Particles.push_back(p);
    }
}

void CGameScript_ParticleSpriteTask::_Move() {
    for (ParticleSpriteInfo& p : m_Particles) {
        if (!p.alive || p.out) continue;
        p.x += p.vx;
        p.y += p.vy;
        const SIZE size = _ImageSize(p.image);
        // Only the side the particle is heading for counts. Testing both sides would remove new
        // particles, which start outside the window.
        if (p.vx >= 0 ? p.x > float(m_Width) : p.x < float(-size.cx)) p.out = true;
        if (p.vy >= 0 ? p.y > float(m_Height) : p.y < float(-size.cy)) p.out = true;
    }
    std::erase_if(m_Particles, [](const ParticleSpriteInfo& p) { return !p.alive || p.out; });
}

void CGameScript_ParticleSpriteTask::_Step() {
    if (!m_Loaded) return;
    _Emit();
    _Move();
}

void CGameScript_ParticleSpriteTask::Draw() {
    if (!m_Loaded) return;
    const D3DCOLOR color = (uint32_t(m_Bright) << 24) | 0xFFFFFFu;
    for (const ParticleSpriteInfo& p : m_Particles) {
        ITexturePool::ITexture* image = m_Images[p.image];
        if (!p.alive || p.out || image == nullptr) continue;
        D3DMATRIX scale;
        Math::MatrixScaling(&scale, p.scale, p.scale, 1.0f);
        image->DrawAddTransformed(&scale, p.x, p.y, color);
    }
}

}  // namespace DuruZudo
