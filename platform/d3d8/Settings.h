// What the software adapter reports, and the seams the rest of the program
// (the window layer, tests) uses to drive it.
//
// The settings are one process-wide record read when Direct3D objects and
// devices are created; tests change them to reach fallbacks (no pixel
// shaders, square-only textures, a refused format, a failing creation) and
// put them back with ResetSettings().  Video memory is not among them: default-
// and managed-pool textures draw on the adapter's one pool (os::VideoMemory),
// shared with DirectDraw; ResetSettings() puts its total back to 256 MiB.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/window/RowSpans.h"

namespace d3d8 {

struct Settings {
    D3DCAPS8 caps;
    // The desktop and the list EnumAdapterModes walks.
    D3DDISPLAYMODE desktop;
    std::vector<D3DDISPLAYMODE> modes;
    // Formats CheckDeviceFormat and resource creation refuse.
    std::set<D3DFORMAT> refusedFormats;
    bool failDirect3DCreate;
    // Device types whose CreateDevice fails (D3DDEVTYPE_HAL, _REF, _SW).
    std::set<D3DDEVTYPE> failingDeviceTypes;
    // Render states whose SetRenderState fails with D3DERR_INVALIDCALL.
    std::set<D3DRENDERSTATETYPE> failingRenderStates;
    // The client size of a window, used when the back-buffer size is 0.
    std::function<SIZE(HWND)> clientSize;
    // Instructions (lower-case mnemonics) the shader assembler refuses as
    // if it did not know them: programs that use them cannot be made.
    std::set<std::string> refusedShaderInstructions;
};

// The defaults: every engine path enabled (pixel shader 1.4, vertex shader
// 1.1, eight blend stages, 2048-texel textures, hardware T&L); the
// display from the window layer: its current mode as the desktop (16 bits:
// R5G6B5, else X8R8G8B8), its mode list (640x480, 800x600 and the desktop at
// 16 and 32 bits, smallest first, R5G6B5 before X8R8G8B8) and the client
// areas of its windows (800x600 for anything that is not a window).
Settings DefaultSettings();
// The live record.  Change it between device creations; not thread-safe.
Settings& CurrentSettings();
void ResetSettings();
// Makes display-mode changes of the window layer (window::SetDisplayMode,
// ChangeDisplaySettingsA) reach the devices through ChangeDisplayMode.
// Direct3DCreate8 calls it.
void FollowDisplayModes();

// ---- Presentation ----------------------------------------------------------

// One presented frame: the back buffer's pixels in its own format.
struct PresentedFrame {
    HWND window;
    UINT width;
    UINT height;
    D3DFORMAT format;
    INT pitch;
    const void* bits;
    // The part of the frame that changed (the source rectangle of Present).
    RECT dirty;
    // The presenting device, and where the frame may differ from the one it
    // presented before, to the same window (null: anywhere).
    const void* source = nullptr;
    const window::RowSpans* changed = nullptr;
};

// Without a registered presenter frames go to the window layer
// (WindowPresenter: window::Present to the Present call's window, else the
// device window, else the focus window; a headless window layer keeps them as
// the window's last frame).  Tests register their own.
class IPresenter {
public:
    virtual ~IPresenter() = default;
    // Called on the presenting thread, with the device locked; the pixels are
    // valid for the duration of the call.  Loss triggers and activity changes
    // never take a device lock, so the presenter may wait for the thread that
    // sends them.
    virtual void PresentFrame(const PresentedFrame& frame) = 0;
};
void SetPresenter(IPresenter* presenter);
// The registered presenter, else WindowPresenter().
IPresenter* Presenter();
IPresenter& WindowPresenter();

// ---- Device loss -----------------------------------------------------------

// Whether the application owns the screen.  While it does not, a lost device
// answers D3DERR_DEVICELOST; once it does, D3DERR_DEVICENOTRESET.
void SetApplicationActive(bool active);
bool IsApplicationActive();
// Makes every live device lost.
void LoseDevices();
// A display-mode change: the desktop becomes `mode` (the mode list is kept)
// and every live device is lost.  It writes the settings record, so call it
// on the application thread (the one that creates and resets devices).
void ChangeDisplayMode(const D3DDISPLAYMODE& mode);

}  // namespace d3d8
