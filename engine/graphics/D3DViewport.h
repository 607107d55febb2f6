// The Direct3D viewport and material records with a few setters.
#pragma once

#include "platform/d3d8/d3d8.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

// Starts with an empty area and the full depth range 0 to 1, so SetSize is needed before drawing.
// The virtual destructor makes the object larger than D3DVIEWPORT8, so don't copy it as raw bytes.
class CD3DViewport : public D3DVIEWPORT8 {
public:
    CD3DViewport() : D3DVIEWPORT8{0, 0, 0, 0, 0.0f, 1.0f} {}
    CD3DViewport(const CD3DViewport&) = default;
    CD3DViewport& operator=(const CD3DViewport&) = default;
    virtual ~CD3DViewport() = default;

    void SetPosition(DWORD x, DWORD y) {
        X = x;
        Y = y;
    }
    void SetSize(DWORD width, DWORD height) {
        Width = width;
        Height = height;
    }
    void SetDepthRange(float minZ, float maxZ) {
        MinZ = minZ;
        MaxZ = maxZ;
    }
};

class CD3DMaterial : public D3DMATERIAL8 {
public:
    // Zeroes every field, so colours start black with alpha 0 until set.
    CD3DMaterial() : D3DMATERIAL8{} {}
    CD3DMaterial(const CD3DMaterial&) = default;
    CD3DMaterial& operator=(const CD3DMaterial&) = default;
    virtual ~CD3DMaterial() = default;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
