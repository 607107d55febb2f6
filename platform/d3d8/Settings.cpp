/*
 * Keeps the process-wide state behind the software adapter: its settings record, the presenter
 * that receives frames and the flag for an active application. The defaults combine fixed
 * capabilities with the modes and client sizes of the window layer. The record is changed without
 * a lock, whereas the presenter slot and the flag are atomic. A mode change in the window layer
 * arrives through the follower, replaces the desktop mode and then marks the live devices lost.
 */
#include "platform/d3d8/Settings.h"

#include <algorithm>
#include <atomic>

#include "platform/d3d8/Device.h"
#include "platform/d3d8/Registered.h"
#include "platform/os/VideoMemory.h"
#include "platform/window/Window.h"

namespace d3d8 {
namespace {

D3DCAPS8 DefaultCaps() {
    // Zeroed first, so a capability not set below reads as absent.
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

// Starts out true: the application counts as active until told otherwise.
std::atomic<bool>& ActiveFlag() {
    static std::atomic<bool> active{true};
    return active;
}

// A depth other than 16 bits is reported as X8R8G8B8.
D3DDISPLAYMODE FromWindowMode(const window::DisplayMode& m) {
    return {m.width, m.height, m.refreshRate, m.bitsPerPixel == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8};
}

// The window layer's modes, smallest first, each size in R5G6B5 then X8R8G8B8.
std::vector<D3DDISPLAYMODE> WindowModes() {
    std::vector<D3DDISPLAYMODE> modes;
    for (const window::DisplayMode& m : window::DisplayModes()) modes.push_back(FromWindowMode(m));
    // Sizes compare by area alone. The sort is stable, so the order of formats within one size is
    // the one the window layer lists them in.
    std::stable_sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        return a.Width * a.Height < b.Width * b.Height;
    });
    return modes;
}

SIZE WindowClientSize(HWND hwnd) {
    RECT r{};
    // The fallback also covers a window whose client rectangle cannot be read.
    if (hwnd == nullptr || !IsWindow(hwnd) || !GetClientRect(hwnd, &r)) return SIZE{800, 600};
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// A change of display mode through the window layer loses every device and
// makes the new mode the display format.
class DisplayModeFollower : public window::IDisplayModeObserver {
public:
    void OnDisplayModeChanged(const window::DisplayMode& mode, bool) override { ChangeDisplayMode(FromWindowMode(mode)); }
};

// A single object, so that removing and adding the observer refer to the same address.
DisplayModeFollower& Follower() {
    static DisplayModeFollower follower;
    return follower;
}

}  // namespace

Settings DefaultSettings() {
    Settings s;
    s.caps = DefaultCaps();
    s.desktop = FromWindowMode(window::CurrentDisplayMode());
    s.modes = WindowModes();
    s.failDirect3DCreate = false;
    s.clientSize = WindowClientSize;
    return s;
}

// Built at the first call, so it holds the display mode of that moment until the mode changes or
// the settings are reset.
Settings& CurrentSettings() {
    static Settings settings = DefaultSettings();
    return settings;
}

// Assigns into the same record, so references from CurrentSettings stay valid. The presenter and
// the active flag keep their values.
void ResetSettings() {
    CurrentSettings() = DefaultSettings();
    os::SetVideoMemoryTotal(os::kDefaultVideoMemoryBytes);
}

// The slot stores a bare pointer and owns nothing, so the presenter must outlive its registration.
// Null brings back the window presenter.
void SetPresenter(IPresenter* presenter) { Registered<IPresenter>().store(presenter); }
IPresenter* Presenter() {
    // Loaded once, so the pointer tested is the pointer returned even if another thread changes
    // the slot.
    IPresenter* registered = Registered<IPresenter>().load();
    return registered != nullptr ? registered : &WindowPresenter();
}

// Removing first also keeps repeated calls from entering the follower twice.
void FollowDisplayModes() {
    // Registered afresh each time: the window layer forgets observers when it shuts down.
    window::RemoveDisplayModeObserver(&Follower());
    window::AddDisplayModeObserver(&Follower());
}

void SetApplicationActive(bool active) { ActiveFlag().store(active); }
bool IsApplicationActive() { return ActiveFlag().load(); }

void LoseDevices() {
    ForEachDevice([](Device& d) { d.MarkLost(); });
}

void ChangeDisplayMode(const D3DDISPLAYMODE& mode) {
    // Stored before the loss, so that whoever reacts to a lost device already finds the new mode.
    CurrentSettings().desktop = mode;
    LoseDevices();
}

}  // namespace d3d8
