/*
 * Ignores the kind number: each call allocates a motionless texture.
 */
#include "engine/tasks/MotionTextureFactory.h"

#include <new>

namespace DuruZudo {

CMotionTextureBase* CMotionTextureFactory::CreateMotionTexture(int) { return new (std::nothrow) CNullMotionTexture; }

}  // namespace DuruZudo
