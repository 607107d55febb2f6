#include "engine/tasks/MoveMotionTexture.h"

#include <cstdint>

#include "engine/base/SinTable.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Math::FixedSin;

namespace {

// The motion counter of each variant (index 1 to 6).
constexpr MotionRange kMoveRanges[7] = {{0, 0}, {0, 1024}, {0, 1024}, {0, 1024}, {0, 1024}, {0, 128}, {0, 128}};

// sine * factor in 16.16 fixed point, the fraction dropped towards minus infinity.
int Scaled(int32_t sine, int factor) { return static_cast<int>((int64_t{sine} * factor) >> 16); }

// How far below its place the picture is drawn.
int DropOf(int variant, int v, int height) {
    const int half = height / 2;
    switch (variant) {
        case 1: return Scaled(FixedSin(v >> 2), -half);
        case 2: return Scaled(FixedSin(v >> 2), half);
        case 3: return Scaled(FixedSin(v >> 1), -half);
        case 4: return Scaled(FixedSin(v >> 1), half);
        case 5: return Scaled(FixedSin(v + 128), half);
        default: return Scaled(FixedSin(v + 384), half);
    }
}

}  // namespace

CMoveMotionTexture::CMoveMotionTexture(int variant, bool fade)
    : CCountedMotionTexture({kMoveRanges[variant]}, fade), m_Variant(variant) {}

void CMoveMotionTexture::_DrawShowing(const D3DMATRIX* matrix) {
    _DrawPicture(nullptr, matrix, DropOf(m_Variant, _Value(0), _SrcHeight()), _FadedAlpha());
}

}  // namespace DuruZudo
