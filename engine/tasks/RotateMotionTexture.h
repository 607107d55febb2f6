// The turning kinds 38 to 41: the picture spins two full turns about its
// centre, fast at first and slowing to a stop, while it grows from nothing
// (variant 1) or shrinks from double size (variant 2); each alone or with a
// fade.
#pragma once

#include "engine/tasks/MotionTextureBase.h"

namespace DuruZudo {

class CRotateMotionTexture : public CCountedMotionTexture {
protected:
    // Variant 1 or 2.
    CRotateMotionTexture(int variant, bool fade);
    void _DrawShowing(const D3DMATRIX* matrix) override;

private:
    int m_Variant;
};

template <int Variant, bool Fade>
class CRotateMotionTextureT : public CRotateMotionTexture {
public:
    CRotateMotionTextureT() : CRotateMotionTexture(Variant, Fade) {}
};

class CRotate1MotionTexture : public CRotateMotionTextureT<1, false> {};
class CRotateFade1MotionTexture : public CRotateMotionTextureT<1, true> {};
class CRotate2MotionTexture : public CRotateMotionTextureT<2, false> {};
class CRotateFade2MotionTexture : public CRotateMotionTextureT<2, true> {};

}  // namespace DuruZudo
