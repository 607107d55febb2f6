// Display modes.  The desktop's real mode never changes: a set mode is
// remembered, windows covering its screen are shown desktop-full-screen and
// scaled, and the observers (the 3D device) hear of every change.
#include <algorithm>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/window/WindowSystem.h"

using namespace window::detail;

namespace window::detail {

// Runs with s.mu held when SetHeadlessDesktop calls it and without it when Notify does, so it has
// to work in both situations.
void ReportScreenMode(const DisplayMode& mode) {
    gdi::SetScreenMode({mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate});
}

}  // namespace window::detail

namespace window {
namespace {

// Takes a copy of the observer list and is called after s.mu is released, so an observer may ask
// for the current mode or remove itself from inside its callback. The text layer gets the mode
// first, so observers find it already updated.
void Notify(const std::vector<IDisplayModeObserver*>& observers, const DisplayMode& mode,
            bool changed) {
    ReportScreenMode(mode);
    for (IDisplayModeObserver* o : observers) o->OnDisplayModeChanged(mode, changed);
}

}  // namespace

std::vector<DisplayMode> DisplayModes() {
    const DisplayMode desktop = DesktopMode();
    std::vector<std::pair<uint32_t, uint32_t>> sizes = {{640, 480}, {800, 600}};
    // The desktop size joins the list only when it is not one of the two fixed sizes, so no mode
    // appears twice: an 800x600 desktop gives four modes, a 1920x1080 one gives six.
    if (std::find(sizes.begin(), sizes.end(), std::make_pair(desktop.width, desktop.height)) ==
        sizes.end())
        sizes.emplace_back(desktop.width, desktop.height);
    std::vector<DisplayMode> modes;
    // EnumDisplaySettingsA hands out positions in this list, so the order matters: all 16-bit
    // modes come first. On a 1920x1080 desktop index 2 is 1920x1080 at 16 bits and index 5 the
    // same size at 32.
    for (uint32_t bpp : {16u, 32u})
        for (auto [w, h] : sizes) modes.push_back({w, h, bpp, desktop.refreshRate});
    return modes;
}

DisplayMode DesktopMode() {
    System& s = Started();
    std::lock_guard lock(s.mu);
    return s.desktop;
}

DisplayMode CurrentDisplayMode() {
    System& s = Started();
    std::lock_guard lock(s.mu);
    return s.modeChanged ? s.mode : s.desktop;
}

bool IsDisplayModeChanged() {
    System& s = Started();
    std::lock_guard lock(s.mu);
    return s.modeChanged;
}

bool IsDisplayModeAvailable(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    for (const DisplayMode& m : DisplayModes())
        if (m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel) return true;
    return false;
}

bool SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    // This check locks s.mu itself, through DesktopMode, so it comes before the block that takes
    // the lock.
    if (!IsDisplayModeAvailable(width, height, bitsPerPixel)) return false;
    System& s = Started();
    std::vector<HWND> changed;
    std::vector<IDisplayModeObserver*> observers;
    DisplayMode mode;
    {
        std::lock_guard lock(s.mu);
        s.mode = {width, height, bitsPerPixel, s.desktop.refreshRate};
        s.modeChanged = true;
        mode = s.mode;
        // The affected windows and the observers are collected in the same locked step that stores
        // the mode, then used once the lock is released.
        changed = ReviewFullScreen();
        observers = s.observers;
    }
    SyncNative(changed);
    Notify(observers, mode, true);
    return true;
}

bool RestoreDisplayMode() {
    System& s = Started();
    std::vector<HWND> changed;
    std::vector<IDisplayModeObserver*> observers;
    DisplayMode mode;
    {
        std::lock_guard lock(s.mu);
        // Nothing was set, so this counts as success and no observer is called.
        if (!s.modeChanged) return true;
        s.modeChanged = false;
        s.mode = s.desktop;
        mode = s.desktop;
        changed = ReviewFullScreen();
        observers = s.observers;
    }
    SyncNative(changed);
    Notify(observers, mode, false);
    return true;
}

void SetHeadlessDesktop(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    if (!s.headless) return;
    s.desktop = {width, height, bitsPerPixel, 60};
    // While a mode is set, only the desktop figure changes; the new desktop size takes effect when
    // RestoreDisplayMode copies it into the mode.
    if (s.modeChanged) return;
    s.mode = s.desktop;
    ReportScreenMode(s.mode);
}

void AddDisplayModeObserver(IDisplayModeObserver* observer) {
    if (!observer) return;
    System& s = Started();
    std::lock_guard lock(s.mu);
    s.observers.push_back(observer);
}

void RemoveDisplayModeObserver(IDisplayModeObserver* observer) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    // Removes every entry equal to the observer, so one that was added twice is gone after a
    // single call.
    s.observers.erase(std::remove(s.observers.begin(), s.observers.end(), observer),
                      s.observers.end());
}

}  // namespace window

namespace {

void FillDevMode(const window::DisplayMode& m, DEVMODEA* out) {
    std::memset(out, 0, sizeof *out);
    // Eight bytes are the seven letters and the terminating zero.
    std::memcpy(out->dmDeviceName, "DISPLAY", 8);
    out->dmSize = sizeof(DEVMODEA);
    out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    out->dmBitsPerPel = m.bitsPerPixel;
    out->dmPelsWidth = m.width;
    out->dmPelsHeight = m.height;
    out->dmDisplayFrequency = m.refreshRate;
}

}  // namespace

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    // A null mode asks for the desktop's mode back; the flags are not looked at in this case.
    if (!mode) return window::RestoreDisplayMode() ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    const window::DisplayMode current = window::CurrentDisplayMode();
    // A field not flagged in dmFields keeps its current value: with only DM_BITSPERPEL set to 16
    // while 800x600 at 32 bits is current, the request becomes 800x600 at 16.
    const DWORD f = mode->dmFields;
    const uint32_t width = (f & DM_PELSWIDTH) ? mode->dmPelsWidth : current.width;
    const uint32_t height = (f & DM_PELSHEIGHT) ? mode->dmPelsHeight : current.height;
    const uint32_t bpp = (f & DM_BITSPERPEL) ? mode->dmBitsPerPel : current.bitsPerPixel;
    // Only the desktop's own refresh rate can be asked for; 0 passes as no preference.
    if ((f & DM_DISPLAYFREQUENCY) && mode->dmDisplayFrequency != 0 &&
        mode->dmDisplayFrequency != window::DesktopMode().refreshRate)
        return DISP_CHANGE_BADMODE;
    if (!window::IsDisplayModeAvailable(width, height, bpp)) return DISP_CHANGE_BADMODE;
    // A test request gets the full validation above but leaves the mode alone.
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    return window::SetDisplayMode(width, height, bpp) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
}

BOOL EnumDisplaySettingsA(LPCSTR, DWORD modeNumber, DEVMODEA* mode) {
    if (!mode) return FALSE;
    // Both special numbers lie far above any list index, so they must be handled before the range
    // check, which would refuse them.
    if (modeNumber == ENUM_CURRENT_SETTINGS) {
        FillDevMode(window::CurrentDisplayMode(), mode);
        return TRUE;
    }
    if (modeNumber == ENUM_REGISTRY_SETTINGS) {
        FillDevMode(window::DesktopMode(), mode);
        return TRUE;
    }
    const auto modes = window::DisplayModes();
    if (modeNumber >= modes.size()) return FALSE;
    FillDevMode(modes[modeNumber], mode);
    return TRUE;
}
