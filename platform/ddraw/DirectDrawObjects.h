// What the DirectDraw object and its surfaces share inside the layer.
#pragma once

#include <atomic>

#include "platform/ddraw/ddraw.h"

namespace ddraw {

// The reference count every object of the layer keeps.
template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> refs_{1};
};

HRESULT CreateDirectDrawObject(IDirectDraw7** object);
// RGB pixel format of a display depth (15 and 16 are both 16-bit formats).
DDPIXELFORMAT PixelFormatOfDepth(DWORD bitsPerPixel);
// A surface as CreateSurface describes it.
HRESULT NewSurface(const DDSURFACEDESC2* desc, IDirectDrawSurface7** surface);

}  // namespace ddraw
