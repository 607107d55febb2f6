/*
 * Emits, moves and draws the particles of six kinds, and keeps the results of recent starts for
 * reuse. Initialize fills the image slots, Start empties the list and calls the kind's Emit, and
 * each Update then runs UpdateParticles while the system is running. The list may be borrowed from
 * a Field shared with other systems, so code that edits it goes through _Own. CParticleStarts runs
 * a system ahead and hands the Field it left to later systems with an equal key. That works
 * because a run depends only on the settings, the loaded slots and the order of random draws.
 */
#include "engine/pixel/Pixel.h"
#include "engine/scenario/ParticleBase.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/base/DataValue.h"
#include "engine/base/Matrix.h"
#include "engine/base/SinTable.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
namespace DataValue = TovoGameSDK4th::Base::DataValue;
using Math::CRandom;

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
constexpr int kPoolManaged = 1;
// A full circle in table units: 128 is a quarter turn.
constexpr int kTurn = 512;
constexpr int kPreRunUpdates = 1000;

// An angle of any size (the settings' direction and window are
// anything) in 0..511.
int Wrap(int64_t angle) { return static_cast<int>(((angle % kTurn) + kTurn) % kTurn); }
float Cos(int a) { return Math::FloatCos(a); }
float Sin(int a) { return Math::FloatSin(a); }

// The table angle of a float angle's integer part, modulo a turn; 0 for an
// angle beyond every integer (a wobble phase grown without end).
int TableAngle(float a) {
    if (!std::isfinite(a)) return 0;
    // The float is reduced before the cast, since a large one would not fit the integer. An angle
    // of -1.5 becomes -1, then 511.
    return Wrap(static_cast<int64_t>(std::fmod(std::trunc(a), static_cast<float>(kTurn))));
}

// The integer part of a float that may be far outside the int range, held
// to it (a NaN gives 0).
int Whole(float v) {
    // A NaN passes through clamp unchanged, and casting it to int is undefined, so it is caught
    // first.
    if (std::isnan(v)) return 0;
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

}  // namespace

// m_Random is built from m_Seed, so m_Seed must stay declared before it in the class: members are
// initialised in declaration order.
CParticleBase::CParticleBase(IEffectImageSource* images, CSharedEffectImages* shared)
    : m_Images(images), m_Shared(shared), m_Seed(EffectSeed()), m_Random(m_Seed) {}

CParticleBase::~CParticleBase() { CParticleBase::Release(); }

// ---- set up ----

bool CParticleBase::Initialize(const ParticleInitializeInfo& info) {
    m_Info = info;
    IEffectImageSource& images = m_Images != nullptr ? *m_Images : CDeviceImageSource::Instance();
    bool all = true;
    for (int i = 0; i < kSlots; ++i) {
        m_Slots[i] = nullptr;
        m_SlotSets[i].reset();
        // An empty name leaves the slot null and does not count as a failure.
        if (info.textures[i].empty()) continue;
        m_SlotSets[i] = _LoadSlot(images, info.textures[i]);
        // The raw pointer only looks into the set that m_SlotSets[i] keeps alive, so the two are
        // set and cleared together.
        m_Slots[i] = m_SlotSets[i]->empty() ? nullptr : m_SlotSets[i]->front().get();
        if (m_Slots[i] == nullptr) all = false;
    }
    return all;
}

std::shared_ptr<CSharedEffectImages::Set> CParticleBase::_LoadSlot(IEffectImageSource& images,
                                                                   const std::string& name) {
    const auto make = [&] {
        CSharedEffectImages::Set set;
        set.push_back(images.Load(name, PixelFormat::A8R8G8B8, kPoolManaged, false));
        return set;
    };
    if (m_Shared == nullptr) return std::make_shared<CSharedEffectImages::Set>(make());
    // A name of its own beside the weathers' sets: "particle image", then the file.
    return m_Shared->Get("particle image\n" + name, &images, make);
}

// The particles and m_Running are left as they are; Draw passes over particles whose slot has
// become null.
void CParticleBase::Release() {
    m_Info = ParticleInitializeInfo();
    for (int i = 0; i < kSlots; ++i) {
        m_Slots[i] = nullptr;
        m_SlotSets[i].reset();
    }
}

bool CParticleBase::IsLoaded() {
    return std::any_of(std::begin(m_Slots), std::end(m_Slots), [](const auto& slot) { return slot != nullptr; });
}

unsigned CParticleBase::GetLoadedSlots() const {
    unsigned slots = 0;
    for (int i = 0; i < kSlots; ++i) {
        if (m_Slots[i] != nullptr) slots |= 1u << i;
    }
    return slots;
}

CParticleBase::Field CParticleBase::TakeField() const {
    // A borrowed list is passed on as it is. The system's own list is copied, so the Field does
    // not change when the system moves on.
    auto particles = m_Borrowed ? m_Borrowed : std::make_shared<const std::vector<Particle>>(m_Particles);
    return Field{std::move(particles), m_Random, m_Running, m_CapLogged};
}

// The seed is not part of a Field: m_Seed stays, and the caller must have matched it, as
// CParticleStarts does through its key.
void CParticleBase::PutField(const Field& field) {
    m_Particles.clear();
    m_Borrowed = field.particles;
    m_Random = field.random;
    m_Running = field.running;
    m_CapLogged = field.capLogged;
}

// Copies a borrowed list on the first change and lets go of the shared one. A reference taken from
// GetParticles before this call may no longer be valid afterwards.
std::vector<CParticleBase::Particle>& CParticleBase::_Own() {
    if (m_Borrowed) {
        m_Particles = *m_Borrowed;
        m_Borrowed.reset();
    }
    return m_Particles;
}

void CParticleBase::SetAlpha(int alpha) { m_Alpha = std::clamp(alpha, 0, 255); }

// m_CapLogged is not reset, so a system started again does not log its cap a second time.
void CParticleBase::Start() {
    m_Borrowed.reset();
    m_Particles.clear();
    m_Running = true;
    Emit();
}

void CParticleBase::Update() {
    if (m_Running) UpdateParticles();
}

// ---- emission ----

bool CParticleBase::InWindow(int angle, int direction, int width) {
    // The sums are made in 64 bits, so a direction near the int limits cannot overflow. Direction
    // 0 with width 100 gives lo 462 and hi 50: the window runs through 0, and 500 and 20 are
    // inside while 100 is not.
    const int lo = Wrap(int64_t{direction} - width / 2), hi = Wrap(int64_t{direction} + width / 2);
    // Equal ends let every angle through. A width of 512 leads here, and so do 0 and 1.
    if (lo == hi) return true;
    if (lo < hi) return lo <= angle && angle <= hi;
    return angle >= lo || angle <= hi;
}

// Never returns when no slot holds an image, so callers test IsLoaded first. Empty slots cost
// extra random draws, which is why the loaded slots belong to the key of a kept start.
int32_t CParticleBase::_DrawSlot() {
    int32_t slot = 0;
    do {
        slot = static_cast<int32_t>(m_Random.Random(kSlots));
    } while (m_Slots[slot] == nullptr);
    return slot;
}

int32_t CParticleBase::_StepCount(int32_t rate, int32_t perMille) {
    // A rate of 1000 at 30 per mille gives 30. The division drops the remainder, so a rate of 33
    // gives 0.
    const int32_t count = DataValue::Mul(rate, perMille) / 1000;
    if (count <= kMaxParticles || m_CapLogged) return std::clamp(count, 0, kMaxParticles);
    m_CapLogged = true;
    return DataValue::Cap(count, kMaxParticles, SJIS("CParticleBase::_StepCount() 一度に作るパーティクル"));
}

bool CParticleBase::_HasRoom() {
    // Counts through GetParticles rather than _Own, so asking for room does not copy a borrowed
    // list.
    const int64_t count = static_cast<int64_t>(GetParticles().size());
    if (count < kMaxParticles) return true;
    if (!m_CapLogged) DataValue::Cap(count + 1, kMaxParticles, SJIS("CParticleBase::_HasRoom() パーティクル"));
    m_CapLogged = true;
    return false;
}

void CParticleBase::_AddRadial(int32_t slot, int angle, bool inward, float alphaStep) {
    const float f = m_Info.speedFactor;
    // The sign turns the velocity round: an inward particle is placed at the angle and flies back
    // along it to the emitter.
    const float s = inward ? -8.0f * f : 8.0f * f;
    Particle p;
    p.texture = slot;
    if (inward) {
        // With a speed factor of 1 the particle starts 504 away and moves 8 an update, so it
        // reaches the emitter after about 63 updates. At an alpha step of 4 it passes 255 on the
        // 64th and dies there.
        const float r = s + 512.0f;
        p.x = std::trunc(Cos(angle) * r) + m_Info.emitterX;
        p.y = std::trunc(Sin(angle) * r) + m_Info.emitterY;
        p.alpha = 0.0f;
    } else {
        p.x = m_Info.emitterX, p.y = m_Info.emitterY;
        p.alpha = 255.0f;
    }
    p.vx = Cos(angle) * s, p.vy = Sin(angle) * s;
    p.alphaStep = alphaStep;
    p.wobble = m_Info.wobbleFactor * 30.0f;
    p.phase = 0.0f;
    // At a speed of 8 the phase grows by 4.8 an update, so one full wobble takes about 107
    // updates. Inward particles run through it backwards.
    p.phaseStep = s * 0.6f;
    _Own().push_back(p);
}

void CParticleBase::_TryStream() {
    CRandom& random = m_Random;
    // One try in ten makes a particle.
    if (random.Random(10) != 0) return;
    const float f = m_Info.speedFactor;
    const int spread = static_cast<int>(random.Random(200)) - 100;
    // The speed varies about 8 * f by up to a quarter: with f at 1 it lies between 6 and just
    // under 10.
    const float speed = static_cast<float>(spread) * 2.0f * f / 100.0f + 8.0f * f;
    Particle p;
    p.texture = _DrawSlot();
    const int t = static_cast<int>(random.Random(1024));
    // Born on a circle of radius 512 about the canvas centre (400, 300). The corners are 500 from
    // the centre, so the birth point itself lies outside the canvas.
    p.x = Cos(t) * 512.0f + 400.0f, p.y = Sin(t) * 512.0f + 300.0f;
    p.alpha = 255.0f;
    p.vx = Cos(m_Info.direction) * speed, p.vy = Sin(m_Info.direction) * speed;
    p.alphaStep = 0.0f;
    p.phase = static_cast<float>(random.Random(1024));
    p.wobble = m_Info.wobbleFactor * 30.0f;
    p.phaseStep = speed * 0.6f;
    _Own().push_back(p);
}

// One loop with its tests of death written in: the fuzz tree runs it
// without coverage (starting a field runs it 1 000 or, for a stream, 2 000
// times over up to 8 192 particles), which a call to a test or to the
// library's sweep would lose.
template <CParticleBase::Death kDeath>
void CParticleBase::_MoveAll() {
    std::vector<Particle>& particles = _Own();
    Particle* const all = particles.data();
    const size_t count = particles.size();
    // Survivors are packed to the front of the same array. kept never passes i, so no particle is
    // overwritten before it has been read.
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        Particle p = all[i];
        p.x += p.vx, p.y += p.vy;
        p.alpha += p.alphaStep;
        p.phase += p.phaseStep;
        bool dies = false;
        if constexpr (kDeath == Death::kDark) {
            dies = p.alpha <= 0.0f;
        } else if constexpr (kDeath == Death::kFull) {
            dies = p.alpha >= 255.0f;
        } else {
            // The bounds are 400 and 300 plus or minus 512, matching the circle of _TryStream. An
            // axis without movement counts as passed, and both must be passed: a particle flying
            // right and down lives on beyond x = 912 until y exceeds 812.
            const bool x = (p.vx < 0 && p.x < -112.0f) || p.vx == 0 || (p.vx > 0 && p.x > 912.0f);
            const bool y = (p.vy < 0 && p.y < -212.0f) || p.vy == 0 || (p.vy > 0 && p.y > 812.0f);
            dies = x && y;
        }
        if (!dies) all[kept++] = p;
    }
    particles.resize(kept);
}

void CParticleBase::_Burst(bool inward, float alphaStep) {
    if (!IsLoaded()) return;
    // Start has emptied the list: the burst fits.
    const int n = _StepCount(m_Info.rate, 30);
    for (int k = 0; k < n; ++k) {
        // Spaces the burst evenly over the circle: n = 4 gives 0, 128, 256 and 384. Angles outside
        // the window are skipped and not made up for, so a narrow window gives fewer particles.
        // With n at 0 the loop, and so the division, is not reached.
        const int a = kTurn * k / n;
        if (InWindow(a, m_Info.direction, m_Info.windowWidth)) _AddRadial(_DrawSlot(), a, inward, alphaStep);
    }
}

void CParticleBase::_Fountain(bool inward, float alphaStep) {
    if (!IsLoaded()) return;
    const int n = static_cast<int>(RandomBelow(m_Random, _StepCount(m_Info.rate, 6)));
    for (int i = 0; i < n && _HasRoom(); ++i) {
        // The slot is drawn before the window test, so a try that misses uses up random numbers
        // too. Moving it would change every later particle of a seed.
        const int32_t slot = _DrawSlot();
        const int a = static_cast<int>(m_Random.Random(kTurn));
        if (InWindow(a, m_Info.direction, m_Info.windowWidth)) _AddRadial(slot, a, inward, alphaStep);
    }
}

void CParticle1::Emit() { _Burst(false, -3.0f * m_Info.speedFactor); }

void CParticle1::UpdateParticles() {
    if (IsLoaded()) _MoveAll<Death::kDark>();
}

void CParticle2::Emit() { _Burst(true, 4.0f * m_Info.speedFactor); }

void CParticle2::UpdateParticles() {
    if (IsLoaded()) _MoveAll<Death::kFull>();
}

void CParticle3::UpdateParticles() {
    // Emission comes before the move, so a new particle takes its first step in the same update.
    _Fountain(false, -4.0f * m_Info.speedFactor);
    _MoveAll<Death::kDark>();
}

void CParticle4::UpdateParticles() {
    _Fountain(true, 4.0f * m_Info.speedFactor);
    _MoveAll<Death::kFull>();
}

void CParticle5::UpdateParticles() {
    if (IsLoaded()) {
        const int tries = static_cast<int>(RandomBelow(m_Random, _StepCount(m_Info.rate, 60)));
        for (int i = 0; i < tries && _HasRoom(); ++i) _TryStream();
    }
    _MoveAll<Death::kBeyond>();
}

void CParticle6::Emit() {
    // Calls UpdateParticles directly, so the run ahead does not depend on m_Running.
    for (int i = 0; i < kPreRunUpdates; ++i) UpdateParticles();
}

// ---- drawing ----

bool CParticleBase::Place(const Particle& p, SIZE image, D3DMATRIX* translation) {
    // The wobble is pushed along theta plus a quarter turn, across the flight: a particle flying
    // straight right sways in y only. One that stands still is treated as flying right.
    const double theta = (p.vx == 0 && p.vy == 0) ? 0.0 : std::atan2(p.vy, p.vx);
    const float d = Math::FloatSin(TableAngle(p.phase)) * p.wobble;
    const float wx = d * static_cast<float>(std::cos(theta + M_PI / 2));
    const float wy = d * static_cast<float>(std::sin(theta + M_PI / 2));
    const float tw = static_cast<float>(image.cx), th = static_cast<float>(image.cy);
    const float left = p.x - tw / 2 + wx, top = p.y - th / 2 + wy;
    // The translation is written even when the result is false.
    Math::MatrixTranslation(translation, left, top, 0.0f);
    if (!std::isfinite(left) || !std::isfinite(top)) return false;
    // The box is widened by one pixel on each side, so dropping the fractions cannot cull a
    // particle that still touches the canvas.
    const int l = Whole(std::min(left, left + tw)) - 1, r = Whole(std::max(left, left + tw)) + 1;
    const int t = Whole(std::min(top, top + th)) - 1, b = Whole(std::max(top, top + th)) + 1;
    return l < 800 && r > 0 && t < 600 && b > 0;
}

void CParticleBase::Draw() {
    if (!m_Running) return;
    for (const Particle& p : GetParticles()) {
        if (!p.alive || p.texture < 0 || p.texture >= kSlots || m_Slots[p.texture] == nullptr) continue;
        ITexture* image = m_Slots[p.texture];
        D3DMATRIX translation;
        if (!Place(p, image->GetSize(), &translation)) continue;
        // Particles add light, so the grey level does the work of opacity. A system alpha of 128
        // and a particle alpha of 100 give 50, and the multiplication copies it into the three
        // colour bytes: 0xff323232.
        const int b = std::clamp(Whole(static_cast<float>(m_Alpha) * p.alpha / 255.0f), 0, 255);
        image->DrawAddTransformed(&translation, 0.0f, 0.0f, 0xff000000u | (static_cast<uint32_t>(b) * 0x010101u));
    }
}

std::unique_ptr<CParticleBase> MakeParticleSystem(int kind, IEffectImageSource* images, CSharedEffectImages* shared) {
    // Each number must equal what the class's Kind() returns. Any other kind gives null, which the
    // caller has to expect.
    switch (kind) {
        case 0: return std::make_unique<CParticle1>(images, shared);
        case 1: return std::make_unique<CParticle2>(images, shared);
        case 2: return std::make_unique<CParticle3>(images, shared);
        case 3: return std::make_unique<CParticle4>(images, shared);
        case 4: return std::make_unique<CParticle5>(images, shared);
        case 5: return std::make_unique<CParticle6>(images, shared);
        default: return nullptr;
    }
}

// ---- starts ----

CParticleStarts::Key CParticleStarts::_KeyOf(const CParticleBase& system, int updates) {
    return Key{system.Kind(), system.GetInfo(), system.GetImageSource(), system.GetLoadedSlots(), system.GetSeed(),
               updates};
}

// Floats compare by their bits: a zero and a negative zero, or two NaNs,
// may run differently.
bool CParticleStarts::_Same(const Key& a, const Key& b) {
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    // A setting added to ParticleInitializeInfo that affects a run must be compared here as well,
    // or a system would take over a field run under other settings.
    const ParticleInitializeInfo &i = a.info, &j = b.info;
    return a.kind == b.kind && a.images == b.images && a.slots == b.slots && a.seed == b.seed &&
           a.updates == b.updates && std::equal(std::begin(i.textures), std::end(i.textures), std::begin(j.textures)) &&
           bits(i.speedFactor) == bits(j.speedFactor) && bits(i.wobbleFactor) == bits(j.wobbleFactor) &&
           i.direction == j.direction && i.windowWidth == j.windowWidth && i.rate == j.rate &&
           bits(i.emitterX) == bits(j.emitterX) && bits(i.emitterY) == bits(j.emitterY);
}

void CParticleStarts::Start(CParticleBase& system, int updates) {
    const Key key = _KeyOf(system, updates);
    {
        TovoGameSDK4th::Base::Thread::CCriticalLock lock(m_Lock);
        const auto same = std::find_if(m_Kept.begin(), m_Kept.end(), [&](const Kept& k) { return _Same(k.key, key); });
        if (same != m_Kept.end()) {
            system.PutField(same->field);
            // Moves the hit to the end as the most recently used: A B C D with a hit on B becomes
            // A C D B.
            std::rotate(same, same + 1, m_Kept.end());
            return;
        }
    }
    // Run outside the lock: the loader thread starts fields while the
    // application thread clears the manager.
    system.Start();
    for (int i = 0; i < updates; ++i) system.Update();
    // Two threads may have run the same key at the same time. Both results are then kept, and a
    // lookup finds the earlier entry first.
    TovoGameSDK4th::Base::Thread::CCriticalLock lock(m_Lock);
    ++m_Runs;
    // The front is the entry unused for longest.
    if (m_Kept.size() >= kKept) m_Kept.erase(m_Kept.begin());
    m_Kept.push_back(Kept{key, system.TakeField()});
}

void CParticleStarts::Clear() {
    // Declared before the lock and so destroyed after it: the old fields are freed once the lock
    // has been given back.
    std::vector<Kept> kept;
    TovoGameSDK4th::Base::Thread::CCriticalLock lock(m_Lock);
    kept.swap(m_Kept);
}

}  // namespace DuruZudo
