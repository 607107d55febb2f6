// The per-window Direct3D object (the Direct3D 8 interface with the adapter's
// capabilities and the window's device) and the process-wide registry that
// holds one per window.
#pragma once

#include <vector>

#include "engine/base/CriticalSection.h"
#include "engine/base/Singleton.h"
#include "platform/d3d8/d3d8.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

class CD3DDevice;
class CD3DDeviceCaps;

class CDirect3D8 {
public:
    explicit CDirect3D8(HWND window);
    virtual ~CDirect3D8();
    CDirect3D8(const CDirect3D8&) = delete;
    CDirect3D8& operator=(const CDirect3D8&) = delete;

    IDirect3DDevice8* CreateDevice(D3DPRESENT_PARAMETERS* params, UINT adapter, D3DDEVTYPE type, DWORD behavior);
    bool GetAdapterDisplayMode(D3DDISPLAYMODE* mode, UINT adapter);

    CD3DDevice* GetDevice() const { return m_Device; }
    CD3DDeviceCaps* GetCaps() const { return m_Caps; }
    HWND GetHWnd() const { return m_HWnd; }
    IDirect3D8* GetD3D() const { return m_D3D; }

private:
    HWND m_HWnd;
    IDirect3D8* m_D3D = nullptr;
    CD3DDevice* m_Device = nullptr;
    CD3DDeviceCaps* m_Caps = nullptr;
};

class CDirect3D8Manager {
public:
    static CDirect3D8Manager* GetInstance() { return Thread::LazySingleton<CDirect3D8Manager>::GetInstance(); }

    CDirect3D8Manager() = default;
    virtual ~CDirect3D8Manager();
    CDirect3D8Manager(const CDirect3D8Manager&) = delete;
    CDirect3D8Manager& operator=(const CDirect3D8Manager&) = delete;

    bool Initialize(HWND window);
    CDirect3D8* Get(HWND window);
    void Release(HWND window);

private:
    std::vector<CDirect3D8*> m_List;
    Thread::CCriticalSection m_Lock;
};

// The three operations on the registry.
namespace CDirect3DManager {
// Makes the window's Direct3D object, capabilities and device; false when the
// window has one already or Direct3D cannot be made.
bool Initialize(HWND window);
CDirect3D8* Get(HWND window);
void Release(HWND window);
}  // namespace CDirect3DManager

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
