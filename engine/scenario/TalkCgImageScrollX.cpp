/*
 * Scrolls an image endlessly along one axis and draws it as a strip of four copies. Update moves
 * the position along the axis that _Axis names and wraps it by the image length, and Draw places
 * the copies one length apart around that position. Load resets the position, rotation and opacity
 * but keeps the offset and the parameter.
 */
#include "engine/pixel/Pixel.h"
#include "engine/scenario/TalkCgImageScrollX.h"

#include "engine/base/Matrix.h"
#include "engine/scenario/TalkCgImage.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
constexpr int kPoolManaged = 1;

// The integer part, truncated toward zero.
int Whole(float v) { return static_cast<int>(v); }

// One axis of the scroll: moves by speed and wraps by the image length.
void Scroll(float* v, float speed, int length) {
    *v += speed;
    // Only one length is taken off per update, so the speed has to stay below the image length.
    // For length 640 and speed 8, 632 becomes 640 and wraps to 0.
    if (speed > 0.0f && Whole(*v) >= length) *v -= static_cast<float>(length);
    // Going backwards the position stays above 0 up to the length: at speed -8, 8 becomes 0 and
    // wraps to 640.
    if (speed <= 0.0f && Whole(*v) <= 0) *v += static_cast<float>(length);
}

}  // namespace

CTalkCgImageScrollX::~CTalkCgImageScrollX() { m_Texture.reset(); }

void CTalkCgImageScrollX::SetPosition(int x, int y) {
    m_X = static_cast<float>(x);
    m_Y = static_cast<float>(y);
}

POINT CTalkCgImageScrollX::GetPosition() { return POINT{Whole(m_X), Whole(m_Y)}; }

void CTalkCgImageScrollX::SetRotate(int angle, int cx, int cy) {
    m_Angle = angle;
    m_RotateCenter = POINT{cx, cy};
}

void CTalkCgImageScrollX::GetRotate(int* angle, POINT* center) {
    if (angle != nullptr) *angle = m_Angle;
    if (center != nullptr) *center = m_RotateCenter;
}

SIZE CTalkCgImageScrollX::GetSize() { return m_Texture != nullptr ? m_Texture->GetSize() : SIZE{0, 0}; }

bool CTalkCgImageScrollX::Load(const std::string& fileName, float speed) {
    m_Texture.reset();
    m_X = m_Y = 0.0f;
    m_Angle = 0;
    m_RotateCenter = POINT{0, 0};
    m_Alpha = 255;
    m_Speed = speed;
    m_Texture = _Images().Load(fileName, PixelFormat::A8R8G8B8, kPoolManaged, false);
    return m_Texture != nullptr;
}

void CTalkCgImageScrollX::Sleep() {
    if (m_Texture != nullptr) m_Texture->SaveAndRelease();
}

void CTalkCgImageScrollX::Wakeup() {
    if (m_Texture != nullptr) m_Texture->Restore();
}

void CTalkCgImageScrollX::Update() {
    const SIZE size = GetSize();
    if (_Axis() == 0) {
        Scroll(&m_X, m_Speed, size.cx);
    } else {
        Scroll(&m_Y, m_Speed, size.cy);
    }
}

void CTalkCgImageScrollX::Draw() {
    if (m_Texture == nullptr) return;
    const SIZE size = GetSize();
    D3DMATRIX base;
    // The scroll position goes in before the rotation, so the strip moves along its turned axis
    // while the rotation centre stays fixed on the canvas.
    Math::MatrixTranslation(&base, m_X, m_Y, 0.0f);
    AppendTranslation(&base, -static_cast<float>(m_RotateCenter.x), -static_cast<float>(m_RotateCenter.y));
    AppendRotation(&base, m_Angle);
    AppendTranslation(&base, static_cast<float>(m_RotateCenter.x), static_cast<float>(m_RotateCenter.y));
    if (_IsEffectOn()) AppendTranslation(&base, static_cast<float>(m_Offset.x), static_cast<float>(m_Offset.y));
    const float step = static_cast<float>(_Axis() == 0 ? size.cx : size.cy);
    // Only the low eight bits of the opacity count: 128 gives 0x80ffffff, and 256 would give 0.
    const D3DCOLOR colour = (static_cast<D3DCOLOR>(m_Alpha & 0xff) << 24) | 0xffffffu;
    const ScopedLinearFilter filter;
    // With a length of 640 and a position of 100 the copies start at 740, 100, -540 and -1180.
    for (const float copy : {step, 0.0f, -step, -2.0f * step}) {
        D3DMATRIX m;
        Math::MatrixTranslation(&m, _Axis() == 0 ? copy : 0.0f, _Axis() == 0 ? 0.0f : copy, 0.0f);
        // The copy's shift is multiplied in ahead of the base, so the copies stay in line when the
        // strip is rotated.
        Math::MatrixMultiply(&m, &m, &base);
        DrawTransformedInBlend(m_Texture.get(), m_Param, &m, colour);
    }
}

}  // namespace DuruZudo
