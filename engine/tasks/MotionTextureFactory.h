// Motion textures made by kind number.
//
// Interim form: every kind gives a motionless texture until the motion kinds
// exist.
#pragma once

#include "engine/tasks/MotionTextureBase.h"

namespace DuruZudo {

class IMotionTextureFactory {
public:
    // A new motion texture of the kind, owned by the caller; null when memory
    // runs out.
    virtual CMotionTextureBase* CreateMotionTexture(int kind) = 0;
    // Deletes a texture this factory made; null is ignored.
    virtual void ReleaseMotionTexture(CMotionTextureBase* texture) = 0;
    virtual ~IMotionTextureFactory() = default;
};

class CMotionTextureFactory : public IMotionTextureFactory {
public:
    CMotionTextureBase* CreateMotionTexture(int kind) override;
    void ReleaseMotionTexture(CMotionTextureBase* texture) override { delete texture; }
};

}  // namespace DuruZudo
