#include "platform/d3d8/Settings.h"

#include <atomic>

#include "platform/d3d8/Device.h"
#include "platform/d3d8/Registered.h"

namespace d3d8 {
namespace {

D3DCAPS8 DefaultCaps() {
    D3DCAPS8 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = 0x00020000;                  // D3DCAPS2_CANRENDERWINDOWED
    c.PresentationIntervals = 0x80000001;  // immediate, one
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | 0x00000010 | 0x00000080;  // + execute, draw primitives
    c.PrimitiveMiscCaps = 0x10 | 0x20 | 0x40 | 0x80 | 0x800;  // cull none/CW/CCW, colour write, blend op
    c.RasterCaps = 0;
    c.ZCmpCaps = 0xFF;
    c.SrcBlendCaps = 0x7FF;
    c.DestBlendCaps = 0x7FF;
    c.AlphaCmpCaps = 0xFF;
    c.ShadeCaps = 0x00000008 | 0x00000200;  // Gouraud colour and alpha
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps = 0x1 | 0x2 | 0x4 | 0x8;  // wrap, mirror, clamp, border
    c.MaxTextureWidth = 2048;
    c.MaxTextureHeight = 2048;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 2048;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1.0e10f;
    c.GuardBandLeft = -8388608.0f;
    c.GuardBandTop = -8388608.0f;
    c.GuardBandRight = 8388608.0f;
    c.GuardBandBottom = 8388608.0f;
    c.FVFCaps = 8;
    // Disable, select 1/2, modulate 1x/2x/4x, add, add signed, subtract.
    c.TextureOpCaps = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x200;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.MaxActiveLights = 8;
    c.MaxVertexBlendMatrices = 1;
    c.MaxPointSize = 1.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 1;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(1, 1);
    c.MaxVertexShaderConst = Device::kVertexShaderConstants;
    c.PixelShaderVersion = D3DPS_VERSION(1, 4);
    c.MaxPixelShaderValue = 8.0f;
    return c;
}

std::atomic<bool>& ActiveFlag() {
    static std::atomic<bool> active{true};
    return active;
}

}  // namespace

std::vector<D3DDISPLAYMODE> StandardModes(const D3DDISPLAYMODE& desktop) {
    std::vector<D3DDISPLAYMODE> modes;
    const SIZE sizes[3] = {{640, 480}, {800, 600}, {static_cast<LONG>(desktop.Width), static_cast<LONG>(desktop.Height)}};
    for (int i = 0; i < 3; ++i) {
        if (i == 2 && ((sizes[2].cx == 640 && sizes[2].cy == 480) || (sizes[2].cx == 800 && sizes[2].cy == 600))) break;
        for (D3DFORMAT f : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8}) {
            modes.push_back({static_cast<UINT>(sizes[i].cx), static_cast<UINT>(sizes[i].cy), desktop.RefreshRate, f});
        }
    }
    return modes;
}

Settings DefaultSettings() {
    Settings s;
    s.caps = DefaultCaps();
    s.videoMemoryBytes = 256u << 20;
    s.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    s.modes = StandardModes(s.desktop);
    s.failDirect3DCreate = false;
    s.clientSize = [](HWND) { return SIZE{800, 600}; };
    return s;
}

Settings& CurrentSettings() {
    static Settings settings = DefaultSettings();
    return settings;
}

void ResetSettings() { CurrentSettings() = DefaultSettings(); }

void SetPresenter(IPresenter* presenter) { Registered<IPresenter>().store(presenter); }
IPresenter* Presenter() { return Registered<IPresenter>().load(); }

void SetApplicationActive(bool active) { ActiveFlag().store(active); }
bool IsApplicationActive() { return ActiveFlag().load(); }

void LoseDevices() {
    ForEachDevice([](Device& d) { d.MarkLost(); });
}

void ChangeDisplayMode(const D3DDISPLAYMODE& mode) {
    CurrentSettings().desktop = mode;
    LoseDevices();
}

}  // namespace d3d8
