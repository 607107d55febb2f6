// What the DirectDraw object and its surfaces share inside the layer.
#pragma once

#include "platform/ddraw/ddraw.h"
#include "platform/os/RefCounted.h"

namespace ddraw {

using os::RefCounted;

HRESULT CreateDirectDrawObject(IDirectDraw7** object);
// RGB pixel format of a display depth (15 and 16 are both 16-bit formats).
DDPIXELFORMAT PixelFormatOfDepth(DWORD bitsPerPixel);
// A surface as CreateSurface describes it.
HRESULT NewSurface(const DDSURFACEDESC2* desc, IDirectDrawSurface7** surface);

}  // namespace ddraw
