/*
 * Holds one picture, borrowed from the texture pool or created blank, and draws it with placement,
 * opacity, blend mode, blur, wave and show or hide motions. Load or Create supplies the image and
 * starts the transform over; effects are set after that, because the motions receive the image
 * only in _SetEffect. Update moves the wave phase, the motions and the show state, and Draw then
 * chooses between wave strips, a running motion and the still picture.
 */
#include "engine/pixel/Pixel.h"
#include "engine/scenario/TalkCgImage.h"

#include <algorithm>
#include <cstdint>

#include "engine/base/Matrix.h"
#include "engine/base/SinTable.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/GaussianBlur.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceCaps;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;
using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
constexpr int kPoolManaged = 1;
constexpr uint32_t kPoolColorKey = 0xff00ff00;
// Angles and phases wrap at this value: a stored phase stays within 0 to 511.
constexpr int kWaveTurn = 512;
// A 600-row picture takes 300 draws; a smaller value bends it more finely but costs more of them.
constexpr int kWaveStripRows = 2;

// Two blurred copies of a picture at half its size, on loan from the
// device's pool while the scope lives.
class BlurredCopy {
public:
    // Works at half size, so a picture under 2 pixels wide or high gives no copy, and neither does
    // a device with fewer than four blend stages or without pixel shader 1.0. _DrawImage then
    // draws the sharp picture.
    BlurredCopy(CD3DDevice* device, CTalkCgImage::ITexture* image, int strength) : m_Device(device) {
        const SIZE size = image->GetSize();
        const int w = size.cx / 2, h = size.cy / 2;
        CD3DDeviceCaps* caps = device->GetCaps();
        if (w <= 0 || h <= 0 || caps == nullptr || caps->GetMaxTextureBlendStages() < 4 ||
            !caps->IsPixelShaderVersion(1, 0)) {
            return;
        }
        m_First = device->CreatePoolTexture(w, h, D3DFMT_A8R8G8B8, true);
        m_Second = device->CreatePoolTexture(w, h, D3DFMT_A8R8G8B8, true);
        if (m_First == nullptr || m_Second == nullptr) return;
        // Strength 128 gives a sigma of 24, and the top strength of 255 about 47.8.
        const float sigma = static_cast<float>(strength) * 48.0f / 256.0f;
        // The second pass reads what the first one wrote, so their order is fixed and two textures
        // are needed.
        TovoGameSDK4th::Base::Graphics::Graphics3D::GaussianBlur(device, m_First, image, sigma);
        TovoGameSDK4th::Base::Graphics::Graphics3D::GaussianBlurVertical(device, m_Second, m_First, sigma);
        m_Ready = true;
    }
    ~BlurredCopy() {
        // One loan may have failed without the other, so each is tested by itself.
        if (m_First != nullptr) m_Device->ReleasePoolTexture(m_First);
        if (m_Second != nullptr) m_Device->ReleasePoolTexture(m_Second);
    }
    BlurredCopy(const BlurredCopy&) = delete;
    BlurredCopy& operator=(const BlurredCopy&) = delete;

    // The picture to draw, scaled by (2, 2) before the transform; null when
    // the blur could not be made.
    CD3DTexture* Get() const { return m_Ready ? m_Second : nullptr; }

private:
    CD3DDevice* m_Device;
    CD3DTexture* m_First = nullptr;
    CD3DTexture* m_Second = nullptr;
    bool m_Ready = false;
};

// A float truncated toward zero, held inside 32 bits.
int TruncateToInt(float value) {
    // The cast below is undefined for NaN and for values beyond int, hence this test and the clamp
    // after it.
    if (!(value == value)) return 0;
    return static_cast<int>(std::clamp(value, -1.0e9f, 1.0e9f));
}

// Scales ahead of the placement in m and overwrites m with the product: a half-size copy scaled by
// 2 covers the area of the full picture.
D3DMATRIX* PrependScaling(D3DMATRIX* m, float sx, float sy) {
    D3DMATRIX scaling;
    Math::MatrixScaling(&scaling, sx, sy, 1.0f);
    return Math::MatrixMultiply(&scaling, m, m);
}

}  // namespace

CTalkCgImage::CTalkCgImage() {
    m_ShowMotion = m_MotionFactory.CreateMotionTexture(0);
    m_HideMotion = m_MotionFactory.CreateMotionTexture(0);
}

CTalkCgImage::~CTalkCgImage() {
    // The image goes first, while both motions still exist to be detached from it.
    CTalkCgImage::Release();
    ClearMotion();
    m_MotionFactory.ReleaseMotionTexture(m_ShowMotion);
    m_MotionFactory.ReleaseMotionTexture(m_HideMotion);
}

// ---- image ----

void CTalkCgImage::_ResetTransform() {
    m_Position = POINT{0, 0};
    m_Placement = TalkCgPlacement();
    // SetAlpha clamps this to 255, full opacity.
    SetAlpha(256);
}

bool CTalkCgImage::Create(int width, int height, int) {
    Release();
    _ResetTransform();
    if (!m_OwnImage.Create(width, height, PixelFormat::A8R8G8B8, kPoolManaged, false)) {
        Release();
        return false;
    }
    m_Texture = &m_OwnImage;
    m_OwnTexture = true;
    return true;
}

// The blend mode, wave settings, shake offset and show state carry over from the previous picture.
bool CTalkCgImage::Load(const std::string& fileName) {
    Release();
    m_FileName = fileName;
    _ResetTransform();
    SetAlphaFactor(255);
    m_Blur = 0;
    ITexturePool* pool = GetTexturePool();
    m_Texture = pool != nullptr ? pool->GetTexture(fileName, false, kPoolColorKey) : nullptr;
    if (m_Texture != nullptr) return true;
    Release();
    return false;
}

void CTalkCgImage::Release() {
    // The motions show this picture's image: they let go of it too.
    for (CMotionTextureBase* motion : {m_ShowMotion, m_HideMotion}) {
        if (motion != nullptr) motion->SetTexture(nullptr);
    }
    ITexturePool* pool = GetTexturePool();
    // Only a pooled image is handed back; m_OwnTexture marks m_Texture as pointing at m_OwnImage,
    // which is freed below.
    if (m_Texture != nullptr && !m_OwnTexture && pool != nullptr) pool->ReleaseTexture(m_Texture);
    m_OwnImage.Release();
    m_Texture = nullptr;
    m_OwnTexture = false;
    m_FileName.clear();
}

bool CTalkCgImage::IsLoaded() { return m_Texture != nullptr && m_Texture->IsCreated(); }

SIZE CTalkCgImage::GetSize() { return IsLoaded() ? m_Texture->GetSize() : SIZE{0, 0}; }

// ---- values ----

void CTalkCgImage::SetAlpha(int alpha) { m_Alpha = std::clamp(alpha, 0, 255); }
void CTalkCgImage::SetBlur(int strength) { m_Blur = std::clamp(strength, 0, 255); }

// Switching on a wave that is already running also restarts it from phase 0.
void CTalkCgImage::SetWave(bool on) {
    m_Wave = on;
    m_WavePhase = 0;
}

// ---- show and hide ----

void CTalkCgImage::_SetEffect(CMotionTextureBase** motion, int kind, int frames) {
    m_MotionFactory.ReleaseMotionTexture(*motion);
    *motion = m_MotionFactory.CreateMotionTexture(kind);
    // With no motion, Show or Hide simply completes at the next Update.
    if (*motion == nullptr) return;
    (*motion)->SetTexture(m_Texture);
    (*motion)->SetFrame(frames);
}

void CTalkCgImage::Show() {
    // HideNow brings both motions to their hidden start and sets kHidden, so the new state must be
    // written after it.
    HideNow();
    m_ShowState = kShowing;
    if (m_ShowMotion != nullptr) m_ShowMotion->Show();
}

void CTalkCgImage::ShowNow() {
    m_ShowState = kShown;
    for (CMotionTextureBase* motion : {m_ShowMotion, m_HideMotion}) {
        if (motion != nullptr) motion->ShowNow();
    }
}

void CTalkCgImage::Hide() {
    // Starts from fully shown even if a show motion was still running, which cuts that motion
    // short.
    ShowNow();
    m_ShowState = kHiding;
    if (m_HideMotion != nullptr) m_HideMotion->Hide();
}

void CTalkCgImage::HideNow() {
    m_ShowState = kHidden;
    for (CMotionTextureBase* motion : {m_ShowMotion, m_HideMotion}) {
        if (motion != nullptr) motion->HideNow();
    }
}

// ---- frame ----

void CTalkCgImage::Update() {
    if (m_Wave) {
        // The 64-bit sum keeps a large speed from overflowing. Phase 500 at speed 20 becomes 8;
        // phase 10 at speed -20 leaves -10, which the next line turns into 502.
        m_WavePhase = static_cast<int32_t>((static_cast<int64_t>(m_WavePhase) + m_WaveSpeed) % kWaveTurn);
        if (m_WavePhase < 0) m_WavePhase += kWaveTurn;
    }
    for (CMotionTextureBase* motion : {m_ShowMotion, m_HideMotion}) {
        if (motion != nullptr) motion->Update();
    }
    // Checked after the motions have stepped, so one that ends in this update settles the state at
    // once.
    if (m_ShowState == kShowing && (m_ShowMotion == nullptr || !m_ShowMotion->IsShowing())) ShowNow();
    if (m_ShowState == kHiding && (m_HideMotion == nullptr || !m_HideMotion->IsHiding())) HideNow();
    _StepMotion();
}

D3DCOLOR CTalkCgImage::GetDrawColor() {
    // Alpha 128 with a factor of 128 gives 64, so the colour is 0x40FFFFFF.
    const int alpha = GetAlpha() * GetAlphaFactor() / 255;
    return (static_cast<D3DCOLOR>(alpha) << 24) | 0xffffffu;
}

D3DMATRIX CTalkCgImage::MakeTransform(float firstScaleX, float firstScaleY) {
    const POINT p = _IsEffectOn() ? Shaken(m_Position, m_Offset) : m_Position;
    D3DMATRIX m = m_Placement.Transform(p);
    // The first scale acts before the placement, so centre points given in full-size pixels still
    // hold for a reduced image.
    if (firstScaleX != 1.0f || firstScaleY != 1.0f) PrependScaling(&m, firstScaleX, firstScaleY);
    return m;
}

void CTalkCgImage::_DrawWave(const D3DMATRIX& transform, D3DCOLOR colour) {
    const SIZE size = GetSize();
    const float w = static_cast<float>(size.cx);
    for (int y = 0; y < size.cy; y += kWaveStripRows) {
        // With frequency 4 and phase 0, row 64 gets angle 256, half of kWaveTurn. A changing phase
        // moves the pattern along the rows.
        const int angle = static_cast<int>((static_cast<int64_t>(m_WaveFrequency) * y + m_WavePhase) % kWaveTurn);
        // The shift is in whole pixels of the untransformed picture, so scaling the picture scales
        // its wave too.
        const float dx = static_cast<float>(TruncateToInt(Math::FloatSin(angle) * static_cast<float>(m_WaveAmplitude)));
        const float top = static_cast<float>(y), bottom = static_cast<float>(y + kWaveStripRows);
        m_Texture->DrawTransformed(&transform, FloatRect{dx, top, dx + w, bottom}, FloatRect{0.0f, top, w, bottom},
                                   colour);
    }
}

void CTalkCgImage::_DrawImage(const D3DMATRIX& transform, D3DCOLOR colour) {
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    if (m_Blur != 0 && device != nullptr) {
        // The copies go back to the pool when this scope ends, so the draw has to happen inside
        // it.
        const BlurredCopy blurred(device, m_Texture, m_Blur);
        if (CD3DTexture* picture = blurred.Get()) {
            D3DMATRIX doubled = transform;
            PrependScaling(&doubled, 2.0f, 2.0f);
            DrawTransformedInBlend(picture, m_Param, &doubled, colour);
            return;
        }
    }
    DrawTransformedInBlend(m_Texture, m_Param, &transform, colour);
}

void CTalkCgImage::Draw() {
    if (!IsLoaded()) return;
    const D3DCOLOR colour = GetDrawColor();
    const D3DMATRIX transform = MakeTransform(1.0f, 1.0f);
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    // The wave strips take the place of the motions, blur and blend mode.
    if (m_Wave && device != nullptr && _IsEffectOn()) {
        _DrawWave(transform, colour);
        return;
    }
    D3DMATRIX placed;
    const POINT p = _IsEffectOn() ? Shaken(m_Position, m_Offset) : m_Position;
    Math::MatrixTranslation(&placed, static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
    // A transform equal to a bare move to the picture's position keeps the current filter. Any
    // other one, such as a scaling or rotation, gets linear filtering for this draw, and the point
    // filter is set afterwards.
    const bool filtered = device != nullptr && !Math::MatrixEqual(&transform, &placed);
    if (filtered) device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    switch (m_ShowState) {
        case kShowing:
        case kHiding: {
            CMotionTextureBase* motion = m_ShowState == kShowing ? m_ShowMotion : m_HideMotion;
            if (motion == nullptr) break;
            // The motion draws with its own alpha, so the combined opacity is handed over just
            // before.
            motion->SetAlpha(static_cast<int>(colour >> 24));
            motion->DrawWithMatrix(&transform);
            break;
        }
        case kShown: _DrawImage(transform, colour); break;
        default: break;
    }
    if (filtered) device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

// Draws a reduced image enlarged to the full picture's size: 200 pixels standing for 800 give a
// first scale of 4. If the reduced image cannot be loaded, the normal draw is used. The small
// image is loaded anew on each call.
bool CTalkCgImage::DrawSmall() {
    CTextureMulti small;
    const SIZE full = GetSize();
    if (!small.Load("obj\\small\\" + m_FileName, PixelFormat::A8R8G8B8, kPoolManaged, false) || full.cx <= 0) {
        Draw();
        return true;
    }
    // From here on a picture still showing or hiding is drawn as if fully shown; its motion takes
    // no part.
    if (m_ShowState == kHidden) return true;
    const SIZE reduced = small.GetSize();
    const D3DMATRIX transform = MakeTransform(static_cast<float>(full.cx) / static_cast<float>(reduced.cx),
                                           static_cast<float>(full.cy) / static_cast<float>(reduced.cy));
    if (CD3DDevice* device = CD3DDeviceReference::GetDevice()) device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    DrawTransformedInBlend(&small, m_Param, &transform, GetDrawColor());
    return true;
}

}  // namespace DuruZudo
