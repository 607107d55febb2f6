// The zooming kinds 2 to 25: twelve ways to scale the picture about one of
// its points, each alone (even kinds) or with a fade (odd kinds).
#pragma once

#include "engine/tasks/MotionTextureBase.h"

namespace DuruZudo {

class CZoomMotionTexture : public CCountedMotionTexture {
protected:
    template <class, int, bool>
    friend class CMotionVariant;
    // Variant 1 to 12.
    CZoomMotionTexture(int variant, bool fade);
    void _DrawShowing(const D3DMATRIX* matrix) override;

private:
    int m_Variant;
};

// Grows from nothing.
class CZoom1MotionTexture : public CMotionVariant<CZoomMotionTexture, 1, false> {};
class CZoomFade1MotionTexture : public CMotionVariant<CZoomMotionTexture, 1, true> {};
// Shrinks from double size.
class CZoom2MotionTexture : public CMotionVariant<CZoomMotionTexture, 2, false> {};
class CZoomFade2MotionTexture : public CMotionVariant<CZoomMotionTexture, 2, true> {};
// 1.7, through 1.0 to 0.3, back to 1.0.
class CZoom3MotionTexture : public CMotionVariant<CZoomMotionTexture, 3, false> {};
class CZoomFade3MotionTexture : public CMotionVariant<CZoomMotionTexture, 3, true> {};
// 0.3, through 1.0 to 1.7, back to 1.0.
class CZoom4MotionTexture : public CMotionVariant<CZoomMotionTexture, 4, false> {};
class CZoomFade4MotionTexture : public CMotionVariant<CZoomMotionTexture, 4, true> {};
// One wave, wide and flat first.
class CZoom5MotionTexture : public CMotionVariant<CZoomMotionTexture, 5, false> {};
class CZoomFade5MotionTexture : public CMotionVariant<CZoomMotionTexture, 5, true> {};
// One wave, narrow and tall first.
class CZoom6MotionTexture : public CMotionVariant<CZoomMotionTexture, 6, false> {};
class CZoomFade6MotionTexture : public CMotionVariant<CZoomMotionTexture, 6, true> {};
// From double width and no height.
class CZoom7MotionTexture : public CMotionVariant<CZoomMotionTexture, 7, false> {};
class CZoomFade7MotionTexture : public CMotionVariant<CZoomMotionTexture, 7, true> {};
// From no width and double height.
class CZoom8MotionTexture : public CMotionVariant<CZoomMotionTexture, 8, false> {};
class CZoomFade8MotionTexture : public CMotionVariant<CZoomMotionTexture, 8, true> {};
// Unrolls down from the top edge.
class CZoom9MotionTexture : public CMotionVariant<CZoomMotionTexture, 9, false> {};
class CZoomFade9MotionTexture : public CMotionVariant<CZoomMotionTexture, 9, true> {};
// Unrolls up from the bottom edge.
class CZoom10MotionTexture : public CMotionVariant<CZoomMotionTexture, 10, false> {};
class CZoomFade10MotionTexture : public CMotionVariant<CZoomMotionTexture, 10, true> {};
// Unrolls right from the left edge.
class CZoom11MotionTexture : public CMotionVariant<CZoomMotionTexture, 11, false> {};
class CZoomFade11MotionTexture : public CMotionVariant<CZoomMotionTexture, 11, true> {};
// Unrolls left from the right edge.
class CZoom12MotionTexture : public CMotionVariant<CZoomMotionTexture, 12, false> {};
class CZoomFade12MotionTexture : public CMotionVariant<CZoomMotionTexture, 12, true> {};

}  // namespace DuruZudo
