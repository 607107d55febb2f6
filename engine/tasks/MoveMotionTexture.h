// The moving kinds 26 to 37: six ways for the picture to rise or sink along
// a sine before it settles in place, each alone (even kinds) or with a fade
// (odd kinds).  Only the position moves, by up to half the picture's height.
#pragma once

#include "engine/tasks/MotionTextureBase.h"

namespace DuruZudo {

class CMoveMotionTexture : public CCountedMotionTexture {
protected:
    template <class, int, bool>
    friend class CMotionVariant;
    // Variant 1 to 6.
    CMoveMotionTexture(int variant, bool fade);
    void _DrawShowing(const D3DMATRIX* matrix) override;

private:
    int m_Variant;
};

// Hops up and comes back.
class CMove1MotionTexture : public CMotionVariant<CMoveMotionTexture, 1, false> {};
class CMoveFade1MotionTexture : public CMotionVariant<CMoveMotionTexture, 1, true> {};
// Dips down and comes back.
class CMove2MotionTexture : public CMotionVariant<CMoveMotionTexture, 2, false> {};
class CMoveFade2MotionTexture : public CMotionVariant<CMoveMotionTexture, 2, true> {};
// Up, down below its place, back.
class CMove3MotionTexture : public CMotionVariant<CMoveMotionTexture, 3, false> {};
class CMoveFade3MotionTexture : public CMotionVariant<CMoveMotionTexture, 3, true> {};
// Down, up above its place, back.
class CMove4MotionTexture : public CMotionVariant<CMoveMotionTexture, 4, false> {};
class CMoveFade4MotionTexture : public CMotionVariant<CMoveMotionTexture, 4, true> {};
// Rises from half its height below.
class CMove5MotionTexture : public CMotionVariant<CMoveMotionTexture, 5, false> {};
class CMoveFade5MotionTexture : public CMotionVariant<CMoveMotionTexture, 5, true> {};
// Sinks from half its height above.
class CMove6MotionTexture : public CMotionVariant<CMoveMotionTexture, 6, false> {};
class CMoveFade6MotionTexture : public CMotionVariant<CMoveMotionTexture, 6, true> {};

}  // namespace DuruZudo
