// What the engine knows about the graphics adapter: the capability record of
// adapter 0, the video memory figures and the bytes textures occupy.  Built
// once per Direct3D object, it also writes "info.txt", the system report.
#pragma once

#include "engine/base/CriticalSection.h"
#include "platform/d3d8/d3d8.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

class CDirect3D8;

class CD3DDeviceCaps {
public:
    CD3DDeviceCaps(CDirect3D8* owner, UINT adapter, D3DDEVTYPE type);
    virtual ~CD3DDeviceCaps() = default;
    CD3DDeviceCaps(const CD3DDeviceCaps&) = delete;
    CD3DDeviceCaps& operator=(const CD3DDeviceCaps&) = delete;

    uint32_t GetTotalVideoMemory() const { return m_TotalVideoMemory; }
    uint32_t GetFreeVideoMemory() const { return m_FreeVideoMemory; }
    DWORD GetMaxTextureWidth() const;
    DWORD GetMaxTextureHeight() const;
    SIZE GetMaxTextureSize() const;
    DWORD GetMaxTextureBlendStages() const { return m_Caps.MaxTextureBlendStages; }
    bool IsSquareOnly() const { return (m_Caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0; }
    bool IsHardwareTnL() const { return (m_Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0; }
    // At least major.minor, the versions ordered by major, then minor.
    bool IsPixelShaderVersion(DWORD major, DWORD minor) const;
    const D3DCAPS8& GetCaps() const { return m_Caps; }

    void AddTextureMemory(int width, int height);
    void SubTextureMemory(int width, int height);
    int32_t GetUsedTextureMemory();

    bool IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil, D3DFORMAT adapterFormat);
    // Against the adapter's current display format.
    bool IsTextureFormat(D3DFORMAT format, bool renderTarget, bool depthStencil);

private:
    void _WriteSystemInfo();

    UINT m_Adapter;
    D3DDEVTYPE m_DeviceType;
    CDirect3D8* m_Owner;
    D3DCAPS8 m_Caps{};
    uint32_t m_TotalVideoMemory = 0;
    uint32_t m_FreeVideoMemory = 0;
    int32_t m_UsedTextureMemory = 0;
    Thread::CCriticalSection m_Lock;
};

// Bits a pixel of a Direct3D format; 0 for compressed and unknown formats.
int GetFormatBitCount(D3DFORMAT format);
// The display format's short name ("X8R8G8B8"), or null outside the ten
// pixel formats 20 to 30.
const char* GetFormatName(D3DFORMAT format);

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
