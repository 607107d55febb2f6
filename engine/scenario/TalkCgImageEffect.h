// What the effect pictures share: a base whose picture operations mean
// nothing unless a kind gives them a meaning (setters do nothing, getters
// answer 0 or the identity, the scale and rotation getters leave their
// outputs untouched, the small variant draws as the picture), the source of
// the images they own, and the seeds of their random sequences.
//
// Images: the kinds load and create their own images through the image
// source of their manager (tests hand the manager one of recording
// textures); without one, tiled or single textures are made on the device.
//
// Seeds: every generator an effect makes is seeded from the clock's
// milliseconds, the same for every generator made in one millisecond; a
// test installs a fixed seed instead (ScopedEffectSeed).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Random.h"
#include "engine/graphics/Texture.h"
#include "engine/scenario/SharedEffectImages.h"
#include "engine/scenario/TalkCgImageTaskBase.h"

namespace DuruZudo {

// Makes the images an effect picture owns.
class IEffectImageSource {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;
    // The file's image without colour key in the format and pool; null when
    // it does not load.  `single`: one texture, not tiles.
    virtual std::unique_ptr<ITexture> Load(const std::string& fileName, int format, int pool, bool single) = 0;
    // An empty image (not a render target); null when it cannot be made.
    virtual std::unique_ptr<ITexture> Create(int width, int height, int format, int pool, bool single) = 0;
    virtual ~IEffectImageSource() = default;
};

// Images on the device: CTextureMulti, or CTextureSingle when single.
class CDeviceImageSource : public IEffectImageSource {
public:
    std::unique_ptr<ITexture> Load(const std::string& fileName, int format, int pool, bool single) override;
    std::unique_ptr<ITexture> Create(int width, int height, int format, int pool, bool single) override;
    static CDeviceImageSource& Instance();
};

// The image source of the picture's manager, or the device's.
IEffectImageSource& ImageSourceOf(const ITalkCgImageTaskBase& picture);

// The seed of a new effect generator: the installed test seed, else the
// clock's milliseconds.
uint32_t EffectSeed();
// A generator seeded with EffectSeed().
TovoGameSDK4th::Base::Math::CRandom MakeEffectRandom();
// Random(n) for a count that may be negative (0 then).
uint32_t RandomBelow(TovoGameSDK4th::Base::Math::CRandom& random, int n);

// Fixes EffectSeed() while it lives (tests).
class ScopedEffectSeed {
public:
    explicit ScopedEffectSeed(uint32_t seed);
    ~ScopedEffectSeed();
    ScopedEffectSeed(const ScopedEffectSeed&) = delete;
    ScopedEffectSeed& operator=(const ScopedEffectSeed&) = delete;

private:
    bool m_HadSeed;
    uint32_t m_Previous;
};

// The base of the effect kinds.
class CTalkCgImageEffect : public CTalkCgImageWithoutWave {
public:
    using ITexture = IEffectImageSource::ITexture;

    // ---- ITask: nothing unless a kind acts ----
    void Initialize() override {}
    void Update() override {}
    void Draw() override {}
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    // ---- ITalkCgImageTaskBase: inert ----
    void SetPosition(int, int) override {}
    void SetScale(float, float, int, int) override {}
    void SetRotate(int, int, int) override {}
    void SetMatrix(const D3DMATRIX*) override {}
    void SetAlpha(int) override {}
    void SetBlur(int) override {}
    void SetParam(int) override {}
    POINT GetPosition() override { return POINT{0, 0}; }
    void GetScale(float*, float*, POINT*) override {}
    void GetRotate(int*, POINT*) override {}
    D3DMATRIX GetMatrix() override;
    int GetAlpha() override { return 0; }
    int GetBlur() override { return 0; }
    int GetParam() override { return 0; }
    SIZE GetSize() override { return SIZE{0, 0}; }
    void SetOffset(int, int) override {}
    POINT GetOffset() override { return POINT{0, 0}; }
    void SetShowEffect(int, int) override {}
    void SetHideEffect(int, int) override {}
    void Show() override {}
    void ShowNow() override {}
    void Hide() override {}
    void HideNow() override {}
    bool DrawSmall() override {
        Draw();
        return true;
    }

protected:
    using ImageSet = CSharedEffectImages::Set;
    // The image source of the manager, or the device's.
    IEffectImageSource& _Images() const;
    // The manager's shared set of the name from its image source, made by
    // `make` when none is alive; without a manager, a set of its own.
    std::shared_ptr<ImageSet> _SharedImages(const std::string& name, const CSharedEffectImages::Make& make) const;
    bool _IsEffectOn() const { return ITalkCgImageTaskBase::_IsEffectOn(); }
};

// The kinds that keep their position, shake offset and opacity without
// using them.
class CTalkCgImageStoring : public CTalkCgImageEffect {
public:
    void SetPosition(int x, int y) override { m_Position = POINT{x, y}; }
    POINT GetPosition() override { return m_Position; }
    void SetOffset(int x, int y) override { m_Offset = POINT{x, y}; }
    POINT GetOffset() override { return m_Offset; }
    void SetAlpha(int alpha) override { m_Alpha = alpha; }
    int GetAlpha() override { return m_Alpha; }

protected:
    POINT m_Position{0, 0};
    POINT m_Offset{0, 0};
    int32_t m_Alpha = 255;
};

// Stage 0's texture filter linear while the scope lives, point after it
// (nothing without a device).
class ScopedLinearFilter {
public:
    ScopedLinearFilter();
    ~ScopedLinearFilter();
    ScopedLinearFilter(const ScopedLinearFilter&) = delete;
    ScopedLinearFilter& operator=(const ScopedLinearFilter&) = delete;
};

// Row-vector matrix helpers of the effects: m = m x step.
D3DMATRIX* AppendTranslation(D3DMATRIX* m, float x, float y);
D3DMATRIX* AppendScaling(D3DMATRIX* m, float sx, float sy);
// Rotation by a sine-table angle (512 a turn): rows (cos, sin) and (-sin, cos).
D3DMATRIX* AppendRotation(D3DMATRIX* m, int angle);

// A position moved by the shake offset; the scenario may place a picture
// anywhere, so the sums saturate.
POINT Shaken(POINT position, POINT offset);

}  // namespace DuruZudo
