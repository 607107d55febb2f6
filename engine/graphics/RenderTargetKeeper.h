// The device's render target, depth surface and viewport as they were when
// the keeper was made, bound again by Restore: for draws that render into a
// texture of their own for a while.
#pragma once

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/D3DViewport.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

class CRenderTargetKeeper {
public:
    explicit CRenderTargetKeeper(CD3DDevice* device) : m_Device(device), m_Viewport(device->GetViewport()) {
        m_Target.Attach(device->GetRenderTargetSurface());
        m_Depth.Attach(device->GetRenderZBufferSurface());
    }
    CRenderTargetKeeper(const CRenderTargetKeeper&) = delete;
    CRenderTargetKeeper& operator=(const CRenderTargetKeeper&) = delete;

    // A depth surface is bound again with its target when there was one.
    void Restore() {
        if (m_Depth.IsCreated())
            m_Device->SetRenderTargetAndZBuffer(&m_Target, &m_Depth);
        else
            m_Device->SetRenderTarget(&m_Target);
        m_Device->SetViewport(&m_Viewport);
    }

private:
    CD3DDevice* m_Device;
    CD3DViewport m_Viewport;
    CD3DSurface m_Target;
    CD3DSurface m_Depth;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
