/*
 * Answers an application's queries about the display adapter and creates devices on it. The
 * replies come from CurrentSettings(), so what the adapter supports is configuration, not probed
 * hardware. Adapter 0 is the sole one accepted. Device creation checks the arguments against that
 * configuration first, then constructs the object and lets its initialisation accept or refuse the
 * presentation parameters.
 */
#include "platform/d3d8/Device.h"

namespace d3d8 {

bool FormatSupported(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type) {
    // Checked ahead of the type rules, so a refused format fails for textures, surfaces and vertex
    // buffers alike.
    if (CurrentSettings().refusedFormats.count(format) != 0) return false;
    if (type == D3DRTYPE_VERTEXBUFFER) return format == D3DFMT_VERTEXDATA;
    if (type != D3DRTYPE_TEXTURE && type != D3DRTYPE_SURFACE) return false;
    // The usage bit picks the family: D3DFMT_D16, unless refused above, passes with
    // D3DUSAGE_DEPTHSTENCIL and fails without it.
    if (usage & D3DUSAGE_DEPTHSTENCIL) return IsDepthFormat(format);
    return IsColorFormat(format);
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter != 0 || mode == nullptr) return D3DERR_INVALIDCALL;
    *mode = CurrentSettings().desktop;
    return D3D_OK;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter) {
    // A plain count has no room for an error code, so a wrong adapter reads as having no modes.
    return adapter == 0 ? static_cast<UINT>(CurrentSettings().modes.size()) : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) {
    const auto& modes = CurrentSettings().modes;
    if (adapter != 0 || out == nullptr || mode >= modes.size()) return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    return FormatSupported(checkFormat, usage, resourceType) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    if (adapter != 0 || caps == nullptr) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF && type != D3DDEVTYPE_SW) return D3DERR_INVALIDCALL;
    *caps = CurrentSettings().caps;
    // The configured caps are shared by the three device types; only this field reflects the one
    // asked about.
    caps->DeviceType = type;
    return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
    // Cleared before the remaining checks, so a later failure leaves the caller with null, not a
    // stale pointer.
    if (device == nullptr) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || params == nullptr) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF && type != D3DDEVTYPE_SW) return D3DERR_INVALIDCALL;
    const Settings& s = CurrentSettings();
    if (s.failingDeviceTypes.count(type) != 0) return D3DERR_NOTAVAILABLE;
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    // Equality demands exactly one of the three bits: none set, or software and hardware together,
    // matches no case and is refused.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !(s.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
        return D3DERR_INVALIDCALL;
    }
    auto* created = new Device(this, type, focusWindow, behaviorFlags);
    const HRESULT hr = created->Initialise(*params);
    if (FAILED(hr)) {
        // The destructor is private, so a refused device is given up through its reference count,
        // not deleted.
        created->Release();
        return hr;
    }
    *device = created;
    return D3D_OK;
}

}  // namespace d3d8

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION || d3d8::CurrentSettings().failDirect3DCreate) return nullptr;
    d3d8::FollowDisplayModes();
    return new d3d8::Direct3D();
}
