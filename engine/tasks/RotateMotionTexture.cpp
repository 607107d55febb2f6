/*
 * Draws the showing picture turning about its centre while it scales, the angle and the scale each
 * driven by its own counter.
 */
#include "engine/tasks/RotateMotionTexture.h"

#include "engine/base/Matrix.h"
#include "engine/base/SinTable.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;

namespace {

constexpr float kUnit = 0.0009765625f;  // 1 / 1024
constexpr MotionRange kAngleRange{0, 1024};
constexpr MotionRange kScaleRange{0, 1024};

}  // namespace

CRotateMotionTexture::CRotateMotionTexture(int variant, bool fade)
    : CCountedMotionTexture({kAngleRange, kScaleRange}, fade), m_Variant(variant) {}

// Halfway, 512 / 8 = 64 is an eighth of a turn, so theta is already about 724 of 1024: the spin
// slows towards the end.
void CRotateMotionTexture::_DrawShowing(const D3DMATRIX* matrix) {
    if (GetTexture() == nullptr) return;
    // The angle in 512ths of a turn: a quarter sine up to 1024, two turns.
    const int theta = (Math::FixedSin(_Value(0) / 8) << 10) >> 16;
    // Adding 128, a quarter turn, makes the sine a cosine.
    const float c = Math::FloatSin(theta + 128), s = Math::FloatSin(theta);
    const int u = _Value(1);
    // At u = 512 the scale is 0.5 or 1.5; both variants reach 1 at 1024.
    const float scale = m_Variant == 1 ? u * kUnit : static_cast<float>(1024 - u) * kUnit + 1.0f;
    D3DMATRIX rotation, scaling, local;
    Math::MatrixSet(&rotation, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Math::MatrixScaling(&scaling, scale, scale, 1.0f);
    Math::MatrixMultiply(&rotation, &rotation, &scaling);
    MatrixAboutPoint(&local, &rotation, static_cast<float>(_SrcWidth()) * 0.5f,
                     static_cast<float>(_SrcHeight()) * 0.5f);
    CLinearFilterScope filter;
    _DrawPicture(&local, matrix, 0, _FadedAlpha());
}

}  // namespace DuruZudo
