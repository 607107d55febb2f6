/*
 * Keeps one Direct3D 8 object per window and finds it again by window handle. Initialize builds a
 * CDirect3D8, which makes the interface, the capabilities and the device wrapper together, and
 * lists it only if the interface came into being. CD3DDeviceReference reaches the device or
 * capabilities through the same list, using the current application window. The manager's
 * Initialize, Get and Release share m_List under m_Lock, and the list owns its objects until
 * Release or the manager's destructor deletes them.
 */
#include "engine/graphics/Direct3D8.h"

#include <algorithm>

#include "engine/base/AppManager.h"
#include "engine/base/DebugLog.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/WinUser.h"
#include "platform/window/Window.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

CDirect3D8::CDirect3D8(HWND window) : m_HWnd(window) {
    m_D3D = Direct3DCreate8(D3D_SDK_VERSION);
    // The capabilities come before the device, so GetCaps already answers while the device wrapper
    // is being constructed. Both are made even when m_D3D is null.
    m_Caps = new CD3DDeviceCaps(this, D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL);
    m_Device = new CD3DDevice(this);
    if (m_D3D != nullptr) return;
    DebugLog("%s", SJIS("CDirect3D8::CDirect3D8() Direct3D作成に失敗しました"));
    // Shown before the game knows of a face for Japanese: in English too.
    const std::string text = window::BoxText(
        SJIS("CDirect3D8::CDirect3D8() Direct3D作成に失敗しました\nDirectX8に対応したデバイスドライバが必要です。"),
        "The game's drawing device could not be made.\n"
        "A display driver that supports DirectX 8 drawing is needed: check that the display and its graphics "
        "driver work.");
    MessageBoxA(nullptr, text.c_str(), "error", MB_ICONERROR);
}

CDirect3D8::~CDirect3D8() {
    // Teardown runs in reverse: the device can still reach the capabilities as it goes, and the
    // interface is released last.
    delete m_Device;
    m_Device = nullptr;
    delete m_Caps;
    m_Caps = nullptr;
    if (m_D3D != nullptr) m_D3D->Release();
    m_D3D = nullptr;
}

IDirect3DDevice8* CDirect3D8::CreateDevice(D3DPRESENT_PARAMETERS* params, UINT adapter, D3DDEVTYPE type,
                                           DWORD behavior) {
    if (m_D3D == nullptr) return nullptr;
    IDirect3DDevice8* device = nullptr;
    const HRESULT hr = m_D3D->CreateDevice(adapter, type, m_HWnd, behavior, params, &device);
    if (FAILED(hr)) {
        DebugLog(SJIS("CDirect3D8::CreateDevice() CreateDevice()に失敗[APIReturnValue:%s]"),
                 HResultToString(hr).c_str());
        return nullptr;
    }
    return device;
}

// The mode must not be null, as it is written before any check; on an early failure the caller
// finds it zeroed.
bool CDirect3D8::GetAdapterDisplayMode(D3DDISPLAYMODE* mode, UINT adapter) {
    *mode = D3DDISPLAYMODE{};
    if (m_D3D == nullptr) return false;
    const HRESULT hr = m_D3D->GetAdapterDisplayMode(adapter, mode);
    if (FAILED(hr)) {
        DebugLog(SJIS("CDirect3D8::GetAdapterDisplayMode() GetAdapterDisplayMode()に失敗[APIReturnValue:%s]"),
                 HResultToString(hr).c_str());
        return false;
    }
    return true;
}

CDirect3D8Manager::~CDirect3D8Manager() {
    if (m_List.empty()) return;
    DebugLog("%s", SJIS("CDirect3D8Manager::~CDirect3D8Manager() Direct3Dが解放されずにいるものがあります"));
    for (CDirect3D8* d3d : m_List) delete d3d;
    m_List.clear();
}

bool CDirect3D8Manager::Initialize(HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    // Get takes m_Lock a second time on this thread, so the lock has to be re-entrant.
    if (Get(window) != nullptr) {
        DebugLog("%s", SJIS("CDirect3DManager::Initialize() hWndにDirect3Dが複数作成されようとしました"));
        return false;
    }
    auto* d3d = new CDirect3D8(window);
    // The constructor cannot return a failure, so a null interface stands for one; such an object
    // never enters the list.
    if (d3d->GetD3D() == nullptr) {
        delete d3d;
        return false;
    }
    m_List.push_back(d3d);
    return true;
}

CDirect3D8* CDirect3D8Manager::Get(HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    auto it = std::find_if(m_List.begin(), m_List.end(), [&](CDirect3D8* d) { return d->GetHWnd() == window; });
    return it == m_List.end() ? nullptr : *it;
}

void CDirect3D8Manager::Release(HWND window) {
    Thread::CCriticalLock lock(m_Lock);
    auto it = std::find_if(m_List.begin(), m_List.end(), [&](CDirect3D8* d) { return d->GetHWnd() == window; });
    if (it == m_List.end()) return;
    CDirect3D8* d3d = *it;
    delete d3d;  // still listed while it goes, so a lookup from its destructor finds it
    // The position is looked up afresh because the destructor may have reached the registry; the
    // search compares pointer values and does not touch the deleted object.
    m_List.erase(std::find(m_List.begin(), m_List.end(), d3d));
}

namespace CDirect3DManager {
bool Initialize(HWND window) { return CDirect3D8Manager::GetInstance()->Initialize(window); }
CDirect3D8* Get(HWND window) { return CDirect3D8Manager::GetInstance()->Get(window); }
void Release(HWND window) { CDirect3D8Manager::GetInstance()->Release(window); }
}  // namespace CDirect3DManager

CD3DDevice* CD3DDeviceReference::GetDevice() {
    // The lookup is repeated on each call, so the result follows the current window and is null
    // once its object has left the list.
    CDirect3D8* d3d = CDirect3DManager::Get(AppFrame::GetCurrentHWnd());
    return d3d != nullptr ? d3d->GetDevice() : nullptr;
}

CD3DDeviceCaps* CD3DDeviceReference::GetDeviceCaps() {
    CDirect3D8* d3d = CDirect3DManager::Get(AppFrame::GetCurrentHWnd());
    return d3d != nullptr ? d3d->GetCaps() : nullptr;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
