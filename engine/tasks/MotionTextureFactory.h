// Makes motion textures from their kind numbers, the numbers the string
// texture, the message window, the talk pictures and the scenario's show
// and hide effects share: 1 fade; 2 to 25 zoom n (even) and zoom with fade n
// (odd); 26 to 37 move n (even) and move with fade n (odd); 38 to 41 the two
// rotations, each alone and with fade; 42 and 43 the row and column
// distortions.  Any other number gives a picture without motion.
#pragma once

#include "engine/tasks/MotionTextureBase.h"

namespace DuruZudo {

class IMotionTextureFactory {
public:
    // A new motion texture of the kind, the caller's; null when memory runs out.
    virtual CMotionTextureBase* CreateMotionTexture(int kind) = 0;
    // Deletes one made here; null is ignored.
    virtual void ReleaseMotionTexture(CMotionTextureBase* texture) = 0;
    virtual ~IMotionTextureFactory() = default;
};

class CMotionTextureFactory : public IMotionTextureFactory {
public:
    // The highest kind with a motion of its own.
    static constexpr int kLastKind = 43;

    CMotionTextureBase* CreateMotionTexture(int kind) override;
    void ReleaseMotionTexture(CMotionTextureBase* texture) override { delete texture; }
};

}  // namespace DuruZudo
