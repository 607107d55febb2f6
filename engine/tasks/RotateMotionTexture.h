// The turning kinds 38 to 41: the picture spins two full turns about its
// centre, fast at first and slowing to a stop, while it grows from nothing
// (variant 1) or shrinks from double size (variant 2); each alone or with a
// fade.
#pragma once

#include "engine/tasks/MotionTextureBase.h"

namespace DuruZudo {

class CRotateMotionTexture : public CCountedMotionTexture {
protected:
    template <class, int, bool>
    friend class CMotionVariant;
    // Variant 1 or 2.
    CRotateMotionTexture(int variant, bool fade);
    void _DrawShowing(const D3DMATRIX* matrix) override;

private:
    int m_Variant;
};

class CRotate1MotionTexture : public CMotionVariant<CRotateMotionTexture, 1, false> {};
class CRotateFade1MotionTexture : public CMotionVariant<CRotateMotionTexture, 1, true> {};
class CRotate2MotionTexture : public CMotionVariant<CRotateMotionTexture, 2, false> {};
class CRotateFade2MotionTexture : public CMotionVariant<CRotateMotionTexture, 2, true> {};

}  // namespace DuruZudo
