/*
 * Gives the effect pictures their common services: images, random seeds, texture filtering and
 * matrix steps. Image requests go through ImageSourceOf, which picks the manager's source or falls
 * back to the device. New generators take their seed from EffectSeed, which reads a process-wide
 * override that ScopedEffectSeed sets and puts back.
 */
#include "engine/scenario/TalkCgImageEffect.h"

#include <atomic>

#include "engine/base/DataValue.h"
#include "engine/base/Matrix.h"
#include "engine/base/SinTable.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/graphics/TextureSingle.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "platform/os/Clock.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureSingle;
using TovoGameSDK4th::Base::Graphics::Graphics3D::IImageTexture;

namespace {

std::atomic<bool> g_HasSeed{false};
std::atomic<uint32_t> g_Seed{0};

std::unique_ptr<IImageTexture> MakeImage(bool single) {
    if (single) return std::make_unique<CTextureSingle>();
    return std::make_unique<CTextureMulti>();
}

}  // namespace

// ---- images ----

std::unique_ptr<IEffectImageSource::ITexture> CDeviceImageSource::Load(const std::string& fileName, int format,
                                                                        int pool, bool single) {
    std::unique_ptr<IImageTexture> image = MakeImage(single);
    // A failed load destroys the half-made image here, so callers test only for null.
    if (!image->Load(fileName, format, pool, false)) return nullptr;
    return image;
}

std::unique_ptr<IEffectImageSource::ITexture> CDeviceImageSource::Create(int width, int height, int format, int pool,
                                                                          bool single) {
    std::unique_ptr<IImageTexture> image = MakeImage(single);
    if (!image->Create(width, height, format, pool, false)) return nullptr;
    return image;
}

CDeviceImageSource& CDeviceImageSource::Instance() {
    // Built at the first call and kept until the program ends, so the references handed out stay
    // valid.
    static CDeviceImageSource source;
    return source;
}

IEffectImageSource& CTalkCgImageEffect::_Images() const { return ImageSourceOf(*this); }

std::shared_ptr<CTalkCgImageEffect::ImageSet> CTalkCgImageEffect::_SharedImages(
    const std::string& name, const CSharedEffectImages::Make& make) const {
    CTalkCgImageManager* manager = GetManager();
    // Without a manager `make` runs at every call, so two pictures asking for the same name get
    // separate sets.
    if (manager == nullptr) return std::make_shared<ImageSet>(make());
    return manager->GetSharedImages().Get(name, &_Images(), make);
}

IEffectImageSource& ImageSourceOf(const ITalkCgImageTaskBase& picture) {
    CTalkCgImageManager* manager = picture.GetManager();
    // Both a missing manager and a manager without a source lead to the device's source.
    IEffectImageSource* source = manager != nullptr ? manager->GetImageSource() : nullptr;
    return source != nullptr ? *source : CDeviceImageSource::Instance();
}

D3DMATRIX CTalkCgImageEffect::GetMatrix() {
    D3DMATRIX m;
    Math::MatrixIdentity(&m);
    return m;
}

// ---- seeds ----

uint32_t EffectSeed() { return g_HasSeed ? g_Seed.load() : os::TickCount(); }

Math::CRandom MakeEffectRandom() {
    return Math::CRandom(EffectSeed());
}

// The test comes before the cast because -1 would turn into 4294967295; a count of 0 or less also
// leaves the generator's sequence where it was.
uint32_t RandomBelow(Math::CRandom& random, int n) { return n <= 0 ? 0 : random.Random(static_cast<uint32_t>(n)); }

ScopedEffectSeed::ScopedEffectSeed(uint32_t seed) : m_HadSeed(g_HasSeed), m_Previous(g_Seed) {
    // The seed is stored before the flag, so a thread that sees the flag newly set also reads this
    // seed.
    g_Seed = seed;
    g_HasSeed = true;
}

// Puts back what the constructor found, so nested scopes work as long as they end in reverse
// order.
ScopedEffectSeed::~ScopedEffectSeed() {
    g_Seed = m_Previous;
    g_HasSeed = m_HadSeed;
}

// ---- drawing helpers ----

ScopedLinearFilter::ScopedLinearFilter() {
    if (CD3DDevice* device = CD3DDeviceReference::GetDevice()) device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
}

// Sets point filtering rather than the filter found at the start, so an inner scope's end also
// ends linear filtering for an outer one.
ScopedLinearFilter::~ScopedLinearFilter() {
    if (CD3DDevice* device = CD3DDeviceReference::GetDevice()) device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

// The step is multiplied on the right, so it acts after everything already in m; scaling and then
// translating leaves the translation unscaled. Here and in the two helpers below, m is both input
// and output of the multiplication.
D3DMATRIX* AppendTranslation(D3DMATRIX* m, float x, float y) {
    D3DMATRIX step;
    Math::MatrixTranslation(&step, x, y, 0.0f);
    return Math::MatrixMultiply(m, m, &step);
}

D3DMATRIX* AppendScaling(D3DMATRIX* m, float sx, float sy) {
    D3DMATRIX step;
    Math::MatrixScaling(&step, sx, sy, 1.0f);
    return Math::MatrixMultiply(m, m, &step);
}

D3DMATRIX* AppendRotation(D3DMATRIX* m, int angle) {
    const float co = Math::FloatCos(angle), si = Math::FloatSin(angle);
    D3DMATRIX step;
    // A quarter turn, angle 128, has cosine 0 and sine 1, so the row vector (1, 0) becomes (0, 1).
    Math::MatrixSet(&step, co, si, 0, 0, -si, co, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return Math::MatrixMultiply(m, m, &step);
}

POINT Shaken(POINT position, POINT offset) {
    using TovoGameSDK4th::Base::DataValue::Add;
    return POINT{Add(position.x, offset.x), Add(position.y, offset.y)};
}

}  // namespace DuruZudo
