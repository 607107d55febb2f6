// What the software adapter reports, and the seams the rest of the program
// (the window layer, tests) uses to drive it.
//
// The settings are one process-wide record read when Direct3D objects and
// devices are created; tests change them to reach fallbacks (no pixel
// shaders, square-only textures, little video memory, a refused format, a
// failing creation) and put them back with ResetSettings().
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "platform/d3d8/d3d8.h"

namespace d3d8 {

struct Settings {
    D3DCAPS8 caps;
    // Video memory shared by default- and managed-pool resources, in bytes.
    uint32_t videoMemoryBytes;
    // The desktop and the list EnumAdapterModes walks.
    D3DDISPLAYMODE desktop;
    std::vector<D3DDISPLAYMODE> modes;
    // Formats CheckDeviceFormat and resource creation refuse.
    std::set<D3DFORMAT> refusedFormats;
    bool failDirect3DCreate;
    // Device types whose CreateDevice fails (D3DDEVTYPE_HAL, _REF, _SW).
    std::set<D3DDEVTYPE> failingDeviceTypes;
    // The client size of a window, used when the back-buffer size is 0.
    std::function<SIZE(HWND)> clientSize;
};

// The defaults: every engine path enabled (pixel shader 1.4, vertex shader
// 1.1, eight blend stages, 2048-texel textures, hardware T&L, 256 MiB, a
// 1024x768 60 Hz X8R8G8B8 desktop; modes 640x480, 800x600 and the desktop at
// 16 and 32 bits; every client area 800x600).
Settings DefaultSettings();
// The live record.  Change it between device creations; not thread-safe.
Settings& CurrentSettings();
void ResetSettings();
// The mode list for a desktop: 640x480, 800x600 and the desktop size (when
// different), each in R5G6B5 and X8R8G8B8 at the desktop's refresh rate.
std::vector<D3DDISPLAYMODE> StandardModes(const D3DDISPLAYMODE& desktop);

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
};

// The window layer registers one presenter; without one the device keeps its
// frames in memory only (headless), readable with GetFrontBuffer.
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
IPresenter* Presenter();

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
