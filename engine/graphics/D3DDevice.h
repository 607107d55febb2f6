// The window's Direct3D 8 device: one IDirect3DDevice8 behind a re-entrant
// lock, created windowed at the client size with the device-type fallbacks,
// put into fixed default states and restored after device loss.  Every
// Direct3D call of the engine goes through one of its methods: each takes the
// lock, refuses silently while the device is lost or absent and logs a
// failed call with the result's symbolic name.  The state methods keep a
// record of the last value set.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/graphics/D3DViewport.h"
#include "platform/d3d8/d3d8.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

class CDirect3D8;
class CD3DDeviceCaps;
class CD3DVertexBuffer;
class ID3DTexture;
class CD3DTexture;
class CD3DTexturePool;

// The D3DX error text of a result: its symbolic name ("D3DERR_DEVICELOST") or
// "Unrecognized error: 0x...".
std::string HResultToString(HRESULT hr);

class CD3DDevice {
public:
    explicit CD3DDevice(CDirect3D8* owner);
    virtual ~CD3DDevice();
    CD3DDevice(const CD3DDevice&) = delete;
    CD3DDevice& operator=(const CD3DDevice&) = delete;

    // ---- creation, loss and restore ----
    // Both 0: the owner window's client size.
    bool CreateDevice(int width, int height);
    bool SetDefaultStates();
    bool Restore();
    bool ResetDevice(int width, int height);
    bool IsDeviceLost();
    bool IsDeviceValid() { return !IsDeviceLost(); }
    bool IsVSync();
    bool IsUseZBuffer();
    // Takes effect at the next creation.
    void SetUseZBuffer(bool use);
    SIZE GetScreenSize();
    CDirect3D8* GetDirect3D() const { return m_Owner; }
    CD3DDeviceCaps* GetCaps();
    IDirect3DDevice8* GetD3DDevice();
    D3DFORMAT GetBackBufferFormat();
    // Byte budget of the render textures on loan, from the video memory.
    DWORD GetTexturePoolBudget();
    // A default-pool render-target texture on loan from the device's pool,
    // or null.  With "DebugMode" set the texture never stays pooled.
    CD3DTexture* CreatePoolTexture(int width, int height, D3DFORMAT format, bool keep);
    void ReleasePoolTexture(CD3DTexture* texture);
    CD3DTexturePool* GetTexturePool() { return m_TexturePool.get(); }
    Thread::CCriticalSection& GetLock() { return m_Lock; }

    // ---- recorded states ----
    bool SetVertexShader(DWORD handle);
    bool SetVertexBuffer(CD3DVertexBuffer* buffer);
    bool EnableDither(bool enable);
    bool EnableSpecular(bool enable);
    bool EnableAntialias(bool enable);
    bool SetShadeMode(DWORD shade, DWORD fill);
    // The cull mode (the only state it sets).
    bool SetRenderState(DWORD cullMode);
    bool EnableZBuffer(bool test, bool write);
    bool SetZBufferFunc(DWORD function);
    bool EnableStencil(bool enable);
    bool EnableAlphaBlend(bool enable);
    bool SetAlphaBlendMode(DWORD source, DWORD destination);
    bool EnableAlphaBlendTest(bool enable);
    bool SetAlphaBlendTestFunc(DWORD function, BYTE reference);
    bool EnableLight(bool enable);
    bool SetLightAmbient(D3DCOLOR ambient);
    bool EnableFog(bool enable);
    bool SetFogColor(D3DCOLOR color);
    bool SetFogRange(float start, float end, bool range);
    bool SetPixelShader(DWORD handle);
    bool SetMaterial(const CD3DMaterial* material);
    // A texture class T (an ID3DTexture with GetD3DTexture) or null.
    template <class T>
    bool SetTexture(DWORD stage, T* texture) {
        return _SetTexture(stage, texture, texture != nullptr ? texture->GetD3DTexture() : nullptr);
    }
    bool SetTexture(DWORD stage, std::nullptr_t) { return _SetTexture(stage, nullptr, nullptr); }
    bool SetTextureAddressMode(DWORD stage, DWORD u, DWORD v);
    bool SetTextureFilter(DWORD stage, DWORD minFilter, DWORD magFilter);
    bool SetTextureColorBlendMode(DWORD stage, DWORD op, DWORD arg1, DWORD arg2);
    bool SetTextureAlphaBlendMode(DWORD stage, DWORD op, DWORD arg1, DWORD arg2);
    bool SetLight(DWORD index, const D3DLIGHT8* light);
    bool EnableLightObject(DWORD index, bool enable);

    DWORD GetVertexShader();
    CD3DVertexBuffer* GetVertexBuffer();
    DWORD GetCullMode();
    bool IsZBufferEnabled();
    bool IsZWriteEnabled();
    bool IsAlphaBlendEnabled();
    bool IsLightEnabled();
    DWORD GetPixelShader();
    ID3DTexture* GetTexture(DWORD stage);
    // Stage values as recorded (tests and state savers).
    DWORD GetTextureStageRecord(DWORD stage, D3DTEXTURESTAGESTATETYPE type);

    // ---- other calls ----
    bool ClearTarget(D3DCOLOR color);
    bool ClearZBuffer(float depth);
    bool SetVertexShaderConstant(DWORD reg, const void* data, DWORD count);
    bool SetPixelShaderConstant(DWORD reg, const void* data, DWORD count);
    bool SetViewTransform(const D3DMATRIX* matrix);
    bool SetProjectionTransform(const D3DMATRIX* matrix);
    bool SetViewLookAt(const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up);
    bool SetPerspective(float zNear, float zFar, float fov);
    bool CopyRects(IDirect3DSurface8* destination, IDirect3DSurface8* source, const POINT* point,
                   const RECT* sourceRect);
    IDirect3DSurface8* GetBackBuffer();
    IDirect3DSurface8* GetRenderTargetSurface();
    IDirect3DSurface8* GetRenderZBufferSurface();
    bool DrawPrimitive(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT startVertex);
    bool DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
    // A surface class S (a CD3DSurface with GetSurface) or null.
    template <class S>
    bool SetRenderTarget(S* surface) {
        return surface != nullptr && _SetRenderTarget("CD3DDevice::SetRenderTarget", surface->GetSurface(), nullptr);
    }
    template <class S>
    bool SetRenderTargetAndZBuffer(S* color, S* depth) {
        if (!IsUseZBuffer()) return SetRenderTarget(color);
        if (color == nullptr || depth == nullptr) return false;
        return _SetRenderTarget("CD3DDevice::SetRenderTargetAndZBuffer", color->GetSurface(), depth->GetSurface());
    }
    // A texture class T with AcquireSurface, GetSurfaceObject and ReleaseSurface.
    template <class T>
    bool SetRenderTargetTexture(T* texture) {
        if (texture == nullptr || !texture->AcquireSurface()) return false;
        const bool result = texture->GetSurfaceObject() != nullptr && SetRenderTarget(texture->GetSurfaceObject());
        texture->ReleaseSurface();
        return result;
    }
    bool DefaultRenderTargetAndZBuffer();
    bool SetViewport(const CD3DViewport* viewport);
    CD3DViewport GetViewport();
    bool SetDefaultViewport();
    bool BeginScene();
    bool EndScene();
    bool Present();
    bool Present(const RECT& rect);
    bool IsInScene();
    bool ResourceManagerDiscardBytes(DWORD bytes);
    IDirect3DSurface8* CreateSurface(UINT width, UINT height, D3DFORMAT format);
    IDirect3DSurface8* CreateStencilSurface(UINT width, UINT height, D3DFORMAT format);
    IDirect3DTexture8* CreateTexture(UINT width, UINT height, UINT levels, D3DFORMAT format, D3DPOOL pool,
                                     bool renderTarget, bool depthStencil);
    IDirect3DVertexBuffer8* CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    DWORD CreateVertexShader(const DWORD* declaration, const DWORD* function);
    bool DeleteVertexShader(DWORD handle);
    DWORD CreatePixelShader(const DWORD* function);
    bool DeletePixelShader(DWORD handle);

private:
    struct StateValue {
        D3DRENDERSTATETYPE state;
        DWORD value;
        DWORD* record;
    };
    struct StageValue {
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    };
    struct LightRecord {
        DWORD index;
        bool enabled;
        D3DLIGHT8 light;
    };
    struct StateRecord {
        DWORD vertexShader;
        CD3DVertexBuffer* vertexBuffer;
        DWORD dither, specular, antialias;
        DWORD shadeMode, fillMode, cullMode;
        DWORD zEnable, zWrite, zFunc, stencil;
        DWORD alphaBlend, srcBlend, destBlend;
        DWORD alphaTest, alphaFunc, alphaRef;
        DWORD lighting, ambient;
        ID3DTexture* texture[kD3DTextureStages];
        DWORD stage[kD3DTextureStages][kD3DTextureStageStateCount];
        DWORD fog, fogColor, fogStart, fogEnd, rangeFog;
        DWORD pixelShader;
    };

    bool _CreateDevice(int width, int height, bool keepRecord);
    void _ReleaseDevice(bool keepRecord);
    void _FillPresentParameters(D3DPRESENT_PARAMETERS* params);
    bool _CanReset();
    void _SaveRenderTargets();
    void _ReleaseRenderTargets();
    bool _SetRenderStates(const char* method, std::initializer_list<StateValue> values);
    bool _SetStageStates(const char* method, DWORD stage, std::initializer_list<StageValue> values);
    bool _SetTexture(DWORD stage, ID3DTexture* record, IDirect3DBaseTexture8* texture);
    bool _SetRenderTarget(const char* method, IDirect3DSurface8* target, IDirect3DSurface8* depth);
    bool _Check(const char* method, const char* call, HRESULT hr);
    template <class R>
    R* _Create(const char* method, const char* call, HRESULT hr, R** created);

    Thread::CCriticalSection m_Lock;
    CDirect3D8* m_Owner;
    IDirect3DDevice8* m_Device = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    D3DFORMAT m_BackBufferFormat = D3DFMT_UNKNOWN;
    bool m_InScene = false;
    bool m_VSync = false;
    std::unique_ptr<CD3DTexturePool> m_TexturePool;
    StateRecord m_State{};
    std::vector<LightRecord> m_Lights;
    CD3DMaterial m_Material;
    IDirect3DSurface8* m_SavedRenderTarget = nullptr;
    IDirect3DSurface8* m_SavedDepthSurface = nullptr;
    CD3DViewport m_DefaultViewport;
    bool m_UseZBuffer = false;
    bool m_Lost = false;
};

// The lock of the current window's device, held for the holder's lifetime
// (nothing when there is no device).  A resource takes it before its own
// lock in every operation that may reach the device or the restore
// manager: the device's restore holds it, and the manager's lock, while it
// calls the resources back, so the one order is device, manager, resource.
class CD3DDeviceLock {
public:
    CD3DDeviceLock();
    ~CD3DDeviceLock();
    CD3DDeviceLock(const CD3DDeviceLock&) = delete;
    CD3DDeviceLock& operator=(const CD3DDeviceLock&) = delete;

private:
    CD3DDevice* m_Device;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
