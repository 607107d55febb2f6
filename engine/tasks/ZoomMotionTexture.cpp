/*
 * Draws a picture scaled by a pair of factors that follow a counter. The variant picks the
 * counter's range at construction, and at each draw the formula that turns the count into factors
 * and a fixed point. Range and formula belong together: at the range's second number both factors
 * are 1, the picture's own size, so change one only with the other.
 */
#include "engine/tasks/ZoomMotionTexture.h"

#include "engine/base/Matrix.h"
#include "engine/base/SinTable.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
using Math::FloatSin;

namespace {

// 1 / 1024: the counters' unit of full size.
constexpr float kUnit = 0.0009765625f;

// The motion counter of each variant (index 1 to 12).
constexpr MotionRange kZoomRanges[13] = {{0, 0},   {0, 1024}, {0, 1024}, {0, 384}, {256, 640}, {0, 512}, {0, 512},
                                         {0, 128}, {0, 128},  {0, 128},  {0, 128}, {0, 128},   {0, 128}};

// Horizontal and vertical factors and the point they scale about.
struct ZoomScale {
    float sx, sy, px, py;
};

ZoomScale ZoomOf(int variant, int v, float w, float h) {
    const float cx = w * 0.5f, cy = h * 0.5f;
    switch (variant) {
        case 1: return {v * kUnit, v * kUnit, cx, cy};
        case 2: {
            const float s = static_cast<float>(1024 - v) * kUnit + 1.0f;
            return {s, s, cx, cy};
        }
        case 3:
        case 4: {
            // FloatSin takes 512 steps a turn: variant 3 starts at sin(128) = 1, giving 1.7,
            // passes 0.3 at v = 256 and ends at sin(512) = 0, giving 1.0.
            const float s = 1.0f + 0.7f * FloatSin(v + 128);
            return {s, s, cx, cy};
        }
        case 5: return {1.0f + 0.6f * FloatSin(v), 1.0f + 0.6f * FloatSin(v + 256), cx, cy};
        case 6: return {1.0f + 0.6f * FloatSin(v + 256), 1.0f + 0.6f * FloatSin(v), cx, cy};
        case 7: return {1.0f + FloatSin(v + 128), 1.0f + FloatSin(v + 384), cx, cy};
        case 8: return {1.0f + FloatSin(v + 384), 1.0f + FloatSin(v + 128), cx, cy};
        // The top edge, y = 0, stays fixed; with a horizontal factor of 1 the point's x has no
        // effect.
        case 9: return {1.0f, FloatSin(v), cx, 0.0f};
        case 10: return {1.0f, FloatSin(v), cx, h};
        case 11: return {FloatSin(v), 1.0f, 0.0f, cy};
        default: return {FloatSin(v), 1.0f, w, cy};
    }
}

}  // namespace

CZoomMotionTexture::CZoomMotionTexture(int variant, bool fade)
    : CCountedMotionTexture({kZoomRanges[variant]}, fade), m_Variant(variant) {}

void CZoomMotionTexture::_DrawShowing(const D3DMATRIX* matrix) {
    if (GetTexture() == nullptr) return;
    const ZoomScale zoom =
        ZoomOf(m_Variant, _Value(0), static_cast<float>(_SrcWidth()), static_cast<float>(_SrcHeight()));
    D3DMATRIX scaling, local;
    Math::MatrixScaling(&scaling, zoom.sx, zoom.sy, 1.0f);
    MatrixAboutPoint(&local, &scaling, zoom.px, zoom.py);
    // Lives to the end of the method, so that it covers the draw below.
    CLinearFilterScope filter;
    _DrawPicture(&local, matrix, 0, _FadedAlpha());
}

}  // namespace DuruZudo
