// The DirectDraw object: cooperative level, display mode, the video-memory
// query and the creation of clippers and surfaces.
#include <cstring>

#include "platform/ddraw/DirectDrawObjects.h"
#include "platform/os/VideoMemory.h"
#include "platform/window/Window.h"

// Creates the DirectDraw object and carries out its display and clipper calls, leaving surface
// storage to NewSurface. CoCreateInstance matches the two identifiers and returns an object that
// still needs Initialize; until then the calls that change the mode or create things fail with
// DDERR_NOTINITIALIZED. A caller then sets an exclusive cooperative level before it may set a
// display mode. Initialize also registers the object as a display mode observer, through which a
// mode change marks video surfaces lost. The shared settings can make chosen steps fail.
const GUID CLSID_DirectDraw = {0xD7B70EE0, 0x4340, 0x11CF, {0xB0, 0x63, 0x00, 0x20, 0xAF, 0xC2, 0xCD, 0x35}};
const GUID IID_IDirectDraw7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

namespace ddraw {

// Built on first use and returned by reference, so a caller's change is seen by every later call
// in the program.
Settings& CurrentSettings() {
    static Settings settings;
    return settings;
}

void ResetSettings() { CurrentSettings() = Settings{}; }

namespace {

// A byte comparison is exact because the fields, 4 + 2 + 2 + 8 bytes, leave no padding.
bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class Clipper final : public RefCounted<IDirectDrawClipper> {
public:
    HRESULT SetHWnd(DWORD, HWND window) override {
        // Null passes and detaches the clipper from its window; a stale handle is refused and the
        // earlier window stays.
        if (window != nullptr && !IsWindow(window)) return DDERR_INVALIDPARAMS;
        window_ = window;
        return DD_OK;
    }
    HRESULT GetHWnd(HWND* window) override {
        if (window == nullptr) return DDERR_INVALIDPARAMS;
        *window = window_;
        return DD_OK;
    }

private:
    HWND window_ = nullptr;
};

class DirectDraw final : public RefCounted<IDirectDraw7>, public window::IDisplayModeObserver {
public:
    HRESULT Initialize(GUID* driver) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                           DWORD flags) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override;
    HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override;
    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, void* outer) override;
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface,
                          void* outer) override;

    // Reaches every registered surface, including those created through another DirectDraw object.
    void OnDisplayModeChanged(const window::DisplayMode&, bool) override { LoseSurfaces(); }

private:
    ~DirectDraw() override {
        // Unregister first: restoring the mode could otherwise notify this object while it is
        // being destroyed.
        if (observing_) window::RemoveDisplayModeObserver(this);
        if (modeSet_) window::RestoreDisplayMode();
    }

    bool initialized_ = false;
    bool observing_ = false;
    bool modeSet_ = false;
    HWND window_ = nullptr;
    DWORD level_ = 0;
};

HRESULT DirectDraw::Initialize(GUID* driver) {
    if (initialized_) return DDERR_ALREADYINITIALIZED;
    // The emulation constant is a marker compared by address; the pointer is not read through. A
    // failure below leaves initialized_ false, so Initialize can be called again.
    const bool emulation = driver == DDCREATE_EMULATIONONLY;
    if (emulation ? CurrentSettings().failEmulation : CurrentSettings().failHardware)
        return DDERR_GENERIC;
    initialized_ = true;
    window::AddDisplayModeObserver(this);
    observing_ = true;
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    if (!initialized_) return DDERR_NOTINITIALIZED;
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    const bool fullScreen = (flags & DDSCL_FULLSCREEN) != 0;
    const bool normal = (flags & DDSCL_NORMAL) != 0;
    // Two combinations pass: EXCLUSIVE with FULLSCREEN, or NORMAL without either. FULLSCREEN |
    // NORMAL fails the first test, and no flags at all fails the second because both sides are
    // false.
    if (exclusive != fullScreen || normal == exclusive) return DDERR_INVALIDPARAMS;
    if (exclusive && (window == nullptr || !IsWindow(window))) return DDERR_INVALIDPARAMS;
    window_ = window;
    level_ = flags;
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel,
                                   DWORD refreshRate, DWORD) {
    if (!initialized_) return DDERR_NOTINITIALIZED;
    // level_ starts at zero, so this also refuses a mode change made before SetCooperativeLevel.
    if ((level_ & DDSCL_EXCLUSIVE) == 0) return DDERR_NOEXCLUSIVEMODE;
    // Zero accepts whatever rate applies; any other rate must equal the desktop's.
    if (refreshRate != 0 && refreshRate != window::DesktopMode().refreshRate)
        return DDERR_INVALIDMODE;
    if (!window::SetDisplayMode(width, height, bitsPerPixel)) return DDERR_INVALIDMODE;
    modeSet_ = true;
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode() {
    if (!initialized_) return DDERR_NOTINITIALIZED;
    if (!modeSet_) return DD_OK;
    // Cleared before the attempt, so the destructor will not restore a second time even if this
    // call fails.
    modeSet_ = false;
    return window::RestoreDisplayMode() ? DD_OK : DDERR_GENERIC;
}

HRESULT DirectDraw::GetDisplayMode(DDSURFACEDESC2* desc) {
    // The caller's dwSize proves the structure's layout before it is overwritten; the memset then
    // erases it, hence the assignment after it.
    if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
    const window::DisplayMode mode = window::CurrentDisplayMode();
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = sizeof *desc;
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc->dwWidth = mode.width;
    desc->dwHeight = mode.height;
    desc->ddpfPixelFormat = PixelFormatOfDepth(mode.bitsPerPixel);
    return DD_OK;
}

HRESULT DirectDraw::GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) {
    if (!initialized_) return DDERR_NOTINITIALIZED;
    if (caps == nullptr) return DDERR_INVALIDPARAMS;
    // The figures cover video memory as a whole: caps must be given but its contents do not narrow
    // the answer. Either output may be null.
    if (total != nullptr) *total = os::VideoMemoryTotal();
    if (free != nullptr) *free = os::VideoMemoryFree();
    return DD_OK;
}

HRESULT DirectDraw::CreateClipper(DWORD, IDirectDrawClipper** clipper, void* outer) {
    if (clipper == nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
    *clipper = nullptr;
    if (!initialized_) return DDERR_NOTINITIALIZED;
    if (CurrentSettings().failClipper) return DDERR_GENERIC;
    *clipper = new Clipper;
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface,
                                  void* outer) {
    if (surface == nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (!initialized_) return DDERR_NOTINITIALIZED;
    return NewSurface(desc, surface);
}

}  // namespace

HRESULT CreateDirectDrawObject(IDirectDraw7** object) {
    *object = nullptr;
    // The caller must pass a valid pointer, since it is written before this test; on failure it
    // holds null.
    if (CurrentSettings().failCreate) return DDERR_GENERIC;
    *object = new DirectDraw;
    return DD_OK;
}

}  // namespace ddraw

HRESULT CoCreateInstance(const GUID& classId, void* outer, DWORD, const GUID& interfaceId,
                         void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return E_INVALIDARG;
    if (!ddraw::SameGuid(classId, CLSID_DirectDraw) || !ddraw::SameGuid(interfaceId, IID_IDirectDraw7))
        return E_NOINTERFACE;
    // A typed pointer receives the interface and is then stored as void*, so a failed creation
    // leaves null in the caller's variable.
    IDirectDraw7* dd = nullptr;
    const HRESULT hr = ddraw::CreateDirectDrawObject(&dd);
    *object = dd;
    return hr;
}
