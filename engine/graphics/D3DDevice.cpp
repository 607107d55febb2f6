/*
 * Owns the Direct3D 8 device through its life: creating it with fallbacks, resetting it after a
 * loss and putting its states back to a known start. Creation and reset share
 * _FillPresentParameters and both end in SetDefaultStates, since a new or reset device has none of
 * the engine's states. Restore wraps a reset in the lost and restored notices to resource holders.
 * The methods nest while holding m_Lock, so the lock has to be re-entrant for its thread.
 * CD3DDeviceLock lets other code hold that same lock over several calls.
 */
#include "engine/graphics/D3DDevice.h"

#include "engine/base/AppBase.h"
#include "engine/base/AppInitializer.h"
#include "engine/base/AppManager.h"
#include "engine/base/DebugLog.h"
#include "engine/base/Utility.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/D3DTexturePool.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/Restore3DResource.h"
#include "platform/d3d8/D3DXErrors.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/WinUser.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

namespace {

constexpr uint32_t kVSyncVideoMemory = 0x5000000;
constexpr int kVistaOrLater = 11;

struct DeviceTry {
    D3DDEVTYPE type;
    DWORD behavior;
    const char* failure;
};

// Gives the texture pool a budget by steps of video memory. The top step starts above 0x4000000,
// so a card reporting exactly that gets 0x1000000, not 0x1800000. An unknown amount is passed as 0
// and gets the smallest budget.
DWORD PoolBudget(uint32_t videoMemory) {
    if (videoMemory >= 0x4100000) return 0x1800000;
    if (videoMemory >= 0x2800000) return 0x1000000;
    return 0x800000;
}

}  // namespace

std::string HResultToString(HRESULT hr) {
    char buffer[2048];
    D3DXGetErrorStringA(hr, buffer, sizeof buffer);
    return buffer;
}

// The steps after CreateDevice run even when it failed, so the methods called here must cope with
// a null m_Device. The default viewport is read only once the device exists, because it comes from
// the device's own state.
CD3DDevice::CD3DDevice(CDirect3D8* owner) : m_Owner(owner), m_TexturePool(std::make_unique<CD3DTexturePool>()) {
    CreateDevice(0, 0);
    SetDefaultStates();
    ResourceManagerDiscardBytes(0);
    _SaveRenderTargets();
    m_DefaultViewport = GetViewport();
    CD3DDeviceCaps* caps = GetCaps();
    m_TexturePool->SetBudget(PoolBudget(caps != nullptr ? caps->GetTotalVideoMemory() : 0));
}

CD3DDevice::~CD3DDevice() {
    Thread::CCriticalLock lock(m_Lock);
    // Resource holders are told first, while the device still exists. The saved surfaces and the
    // bound textures and buffers are then let go before the device's own reference is released.
    NotifyDestroy3DResource(AppFrame::GetCurrentHWnd());
    _ReleaseRenderTargets();
    SetDefaultStates();
    ResourceManagerDiscardBytes(0);
    _ReleaseDevice(false);
    // The pool's textures go while every other member still stands: their
    // release asks the device to unbind them.
    m_TexturePool.reset();
}

void CD3DDevice::_ReleaseDevice(bool keepRecord) {
    if (m_Device != nullptr) m_Device->Release();
    m_Device = nullptr;
    // A rebuild during a reset keeps the recorded size, so a failed attempt can be repeated with
    // the same numbers. Otherwise the size drops to 0 until a creation succeeds.
    if (keepRecord) return;
    m_Width = m_Height = 0;
    m_InScene = false;
}

// Windowed at the client area (the sizes stay 0), the desktop's format, and
// vertical sync only on a 60 Hz desktop with plenty of video memory.
void CD3DDevice::_FillPresentParameters(D3DPRESENT_PARAMETERS* params) {
    *params = D3DPRESENT_PARAMETERS{};
    D3DDISPLAYMODE mode{};
    m_Owner->GetAdapterDisplayMode(&mode, D3DADAPTER_DEFAULT);
    // A windowed Direct3D 8 device needs the desktop's format for its back buffer, and the copy
    // swap effects allow just one back buffer.
    params->BackBufferFormat = mode.Format;
    params->BackBufferCount = 1;
    params->SwapEffect = D3DSWAPEFFECT_COPY;
    params->Windowed = TRUE;
    // This is where m_UseZBuffer takes effect, so a change to it waits for the next creation or
    // reset.
    params->EnableAutoDepthStencil = m_UseZBuffer ? TRUE : FALSE;
    params->AutoDepthStencilFormat = D3DFMT_D16;
    CD3DDeviceCaps* caps = m_Owner->GetCaps();
    // The refresh rate must be exactly 60: a desktop at 59 or 144 runs without the sync. Without
    // caps the memory is unknown and the sync stays off too.
    m_VSync = mode.RefreshRate == 60 && caps != nullptr && caps->GetTotalVideoMemory() >= kVSyncVideoMemory &&
              Auxiliary::GetWindowsVersionEx(nullptr) >= kVistaOrLater;
    // Windowed Direct3D 8 has no presentation interval to set, so waiting for the retrace is asked
    // for through the swap effect.
    if (m_VSync) params->SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
    m_BackBufferFormat = mode.Format;
}

bool CD3DDevice::CreateDevice(int width, int height) { return _CreateDevice(width, height, false); }

bool CD3DDevice::_CreateDevice(int width, int height, bool keepRecord) {
    Thread::CCriticalLock lock(m_Lock);
    _ReleaseDevice(keepRecord);
    // Without Direct3D there is nothing to try (its constructor said so).
    if (m_Owner == nullptr || m_Owner->GetD3D() == nullptr) return false;
    // Only 0 by 0 means "measure the client area". The size is just recorded in m_Width and
    // m_Height; the back buffer gets its own from the window, as the parameters leave it at 0.
    if (width == 0 && height == 0) {
        RECT client{};
        GetClientRect(m_Owner->GetHWnd(), &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
    }
    D3DPRESENT_PARAMETERS params;
    _FillPresentParameters(&params);
    // Tried from top to bottom, from hardware vertex processing down to the reference rasterizer;
    // the first that works is kept. All ask for a multithreaded device.
    static const DeviceTry kTries[] = {
        {D3DDEVTYPE_HAL, D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING,
         SJIS("CD3DDevice::CreateDevice() D3D_HAL/HardwareVertex での作成に失敗")},
        {D3DDEVTYPE_HAL, D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         SJIS("CD3DDevice::CreateDevice() D3D_HAL/SoftwareVertex での作成に失敗")},
        {D3DDEVTYPE_SW, D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         SJIS("CD3DDevice::CreateDevice() D3D_SW/SoftwareVertex での作成に失敗")},
        {D3DDEVTYPE_REF, D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         SJIS("CD3DDevice::CreateDevice() D3D_REF/SoftwareVertex での作成に失敗")},
    };
    for (const DeviceTry& attempt : kTries) {
        // Each attempt gets a fresh copy, because creation may write into the parameters it is
        // handed.
        D3DPRESENT_PARAMETERS tried = params;
        m_Device = m_Owner->CreateDevice(&tried, D3DADAPTER_DEFAULT, attempt.type, attempt.behavior);
        if (m_Device != nullptr) break;
        DebugLog("%s", attempt.failure);
    }
    if (m_Device == nullptr) {
        DebugLog("%s", SJIS("CD3DDevice::CreateDevice() 以降Direct3Dを使用することができません"));
        return false;
    }
    m_Width = width;
    m_Height = height;
    SetDefaultStates();
    return true;
}

bool CD3DDevice::_CanReset() {
    AppFrame::IAppBase* app = AppFrame::GetCurrentApp();
    AppFrame::IWindow* window = app != nullptr ? app->GetWindow() : nullptr;
    if (window == nullptr || !window->IsActive() || IsIconic(window->GetHWnd())) return false;
    // D3DERR_DEVICELOST means the device cannot be reset yet. D3DERR_DEVICENOTRESET means it is
    // ready for a reset, so it passes, and so does a missing device, which ResetDevice creates
    // anew.
    return m_Device == nullptr || m_Device->TestCooperativeLevel() != D3DERR_DEVICELOST;
}

bool CD3DDevice::ResetDevice(int width, int height) {
    Thread::CCriticalLock lock(m_Lock);
    if (!_CanReset()) return false;
    if (m_Owner == nullptr || m_Owner->GetD3D() == nullptr) return false;
    if (m_Device == nullptr) return _CreateDevice(width, height, true);
    D3DPRESENT_PARAMETERS params;
    _FillPresentParameters(&params);
    // Reset fails while resources in the default pool or extra references to the render targets
    // are still held, which is why Restore releases them beforehand. On failure the device is
    // rebuilt from nothing.
    const HRESULT hr = m_Device->Reset(&params);
    if (FAILED(hr)) {
        DebugLog(SJIS("CD3DDevice::ResetDevice() Reset()に失敗[APIReturnValue:%s]"), HResultToString(hr).c_str());
        return _CreateDevice(width, height, true);
    }
    m_Width = width;
    m_Height = height;
    SetDefaultStates();
    return true;
}

bool CD3DDevice::Restore() {
    Thread::CCriticalLock lock(m_Lock);
    // Holders get one lost notice per loss. If the first try fails, m_Lost is set and later tries
    // skip the notice; the try that succeeds clears it and sends the restored notice.
    if (!m_Lost) NotifyLost3DResource(AppFrame::GetCurrentHWnd());
    _ReleaseRenderTargets();
    if (!ResetDevice(m_Width, m_Height)) {
        m_Lost = true;
        return false;
    }
    m_Lost = false;
    // The new surfaces are saved before the holders are told, so they rebuild on a device that is
    // complete again.
    _SaveRenderTargets();
    NotifyRestore3DResource(AppFrame::GetCurrentHWnd());
    return true;
}

void CD3DDevice::_SaveRenderTargets() {
    // Overwrites the pointers without releasing them, so the old ones must already be gone, as in
    // Restore. The references taken here are given back by _ReleaseRenderTargets.
    m_SavedRenderTarget = GetRenderTargetSurface();
    m_SavedDepthSurface = GetRenderZBufferSurface();
}

void CD3DDevice::_ReleaseRenderTargets() {
    if (m_SavedRenderTarget != nullptr) m_SavedRenderTarget->Release();
    if (m_SavedDepthSurface != nullptr) m_SavedDepthSurface->Release();
    m_SavedRenderTarget = m_SavedDepthSurface = nullptr;
}

bool CD3DDevice::SetDefaultStates() {
    Thread::CCriticalLock lock(m_Lock);
    EnableZBuffer(false, false);
    EnableStencil(false);
    ClearTarget(0xff000000);
    ClearZBuffer(1.0f);
    SetVertexShader(0);
    SetVertexBuffer(nullptr);
    EnableDither(false);
    EnableSpecular(false);
    EnableAntialias(false);
    SetShadeMode(D3DSHADE_GOURAUD, D3DFILL_SOLID);
    SetRenderState(D3DCULL_CCW);
    const D3DVECTOR eye{0, 0, 0}, at{0, 0, 1}, up{0, 1, 0};
    SetViewLookAt(&eye, &at, &up);
    // 0.7853982 is pi / 4, an angle of 45 degrees.
    SetPerspective(100.0f, 1000.0f, 0.7853982f);
    SetZBufferFunc(D3DCMP_LESSEQUAL);
    EnableAlphaBlend(false);
    // One and zero make the source replace the target, so switching blending on alone changes
    // nothing until a mode is set.
    SetAlphaBlendMode(D3DBLEND_ONE, D3DBLEND_ZERO);
    EnableAlphaBlendTest(false);
    SetAlphaBlendTestFunc(D3DCMP_ALWAYS, 0);
    SetPixelShader(0);
    EnableLight(false);
    SetLightAmbient(0);
    // SetLight(index, none) drops the record: walk a copy of the indices.
    std::vector<DWORD> lights;
    for (const LightRecord& light : m_Lights) lights.push_back(light.index);
    for (DWORD index : lights) SetLight(index, nullptr);
    SetMaterial(nullptr);
    for (DWORD stage = 0; stage < kD3DTextureStages; ++stage) {
        SetTexture(stage, nullptr);
        SetTextureAddressMode(stage, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
        SetTextureFilter(stage, D3DTEXF_POINT, D3DTEXF_POINT);
        // With stage 0 disabled no texture reaches the pixel, so drawing code must set the stage
        // operations itself after binding a texture.
        SetTextureColorBlendMode(stage, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
        SetTextureAlphaBlendMode(stage, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
    }
    EnableFog(false);
    SetFogColor(0xff000000);
    SetFogRange(0.0f, 1.0f, false);
    return true;
}

bool CD3DDevice::IsDeviceLost() {
    Thread::CCriticalLock lock(m_Lock);
    // Stays true until Restore succeeds, even if the device itself already answers well. Unlike
    // _CanReset, it also counts a device that is ready for a reset as lost.
    return m_Device == nullptr || m_Lost || FAILED(m_Device->TestCooperativeLevel());
}

bool CD3DDevice::IsVSync() {
    Thread::CCriticalLock lock(m_Lock);
    return m_VSync;
}

bool CD3DDevice::IsUseZBuffer() {
    Thread::CCriticalLock lock(m_Lock);
    return m_UseZBuffer;
}

void CD3DDevice::SetUseZBuffer(bool use) {
    Thread::CCriticalLock lock(m_Lock);
    m_UseZBuffer = use;
}

SIZE CD3DDevice::GetScreenSize() {
    Thread::CCriticalLock lock(m_Lock);
    return SIZE{m_Width, m_Height};
}

CD3DDeviceCaps* CD3DDevice::GetCaps() {
    Thread::CCriticalLock lock(m_Lock);
    return m_Owner != nullptr ? m_Owner->GetCaps() : nullptr;
}

IDirect3DDevice8* CD3DDevice::GetD3DDevice() {
    Thread::CCriticalLock lock(m_Lock);
    // No reference is added: the pointer holds only until the device is next released, so callers
    // should keep the lock while using it.
    return m_Device;
}

D3DFORMAT CD3DDevice::GetBackBufferFormat() {
    Thread::CCriticalLock lock(m_Lock);
    // GetBackBuffer hands over a reference, which must be released here or the next Reset would
    // fail.
    IDirect3DSurface8* back = GetBackBuffer();
    if (back == nullptr) return D3DFMT_UNKNOWN;
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    back->Release();
    return desc.Format;
}

DWORD CD3DDevice::GetTexturePoolBudget() {
    Thread::CCriticalLock lock(m_Lock);
    return m_TexturePool->GetBudget();
}

CD3DTexture* CD3DDevice::CreatePoolTexture(int width, int height, D3DFORMAT format, bool keep) {
    // A nonzero DebugMode setting overrides the caller's `keep`.
    if (AppFrame::GetInitializerScript().GetInt("DebugMode") != 0) keep = false;
    Thread::CCriticalLock lock(m_Lock);
    return m_TexturePool->CreateTexture(width, height, format, D3DPOOL_DEFAULT, true, keep);
}

void CD3DDevice::ReleasePoolTexture(CD3DTexture* texture) {
    Thread::CCriticalLock lock(m_Lock);
    m_TexturePool->ReleaseTexture(texture);
}

// Remembers the device it locked, so the destructor leaves that same lock even if the current
// device changes in between. With no device nothing is locked, and the device must outlive this
// object.
CD3DDeviceLock::CD3DDeviceLock() : m_Device(CD3DDeviceReference::GetDevice()) {
    if (m_Device != nullptr) m_Device->GetLock().Enter();
}

CD3DDeviceLock::~CD3DDeviceLock() {
    if (m_Device != nullptr) m_Device->GetLock().Leave();
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
