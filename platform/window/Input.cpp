// Keyboard and mouse: the key table, the cursor, and the events of the window
// system turned into messages.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/window/WindowSystem.h"

namespace window::detail {
namespace {

// Turns key, mouse and window events into posted messages, and answers Win32-style queries about
// keys and cursor. The handlers and queries share one System record, guarded by s.mu: the key
// table (0x80 held, 0x01 toggled), the cursor, the window under it and the strip button being
// pressed. A handler that both changes state and posts does its work under the lock, copies what
// it needs into locals and posts once the lock is released. Mouse moves and buttons first pass
// through Locate, which picks the target window and moves the cursor.
bool IsToggleKey(BYTE vk) { return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL; }

// The generic Shift, Ctrl and Alt entries follow either side.
void UpdateGenericKeys(std::array<BYTE, 256>& keys) {
    // Rebuilds the held bit from both sides and keeps the toggle bit: with the left key released
    // and the right still down, the generic entry stays 0x80. A held bit written straight to a
    // generic entry is lost here, so Key needs the sided codes.
    const auto either = [&](BYTE generic, BYTE left, BYTE right) {
        const bool held = ((keys[left] | keys[right]) & 0x80) != 0;
        keys[generic] = static_cast<BYTE>((keys[generic] & 0x01) | (held ? 0x80 : 0));
    };
    either(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    either(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    either(VK_MENU, VK_LMENU, VK_RMENU);
}

BYTE GenericOf(BYTE vk) {
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

// Reads the generic Shift and Ctrl entries, so UpdateGenericKeys must have run since the last key
// change. Call it under the lock.
WPARAM MouseKeyFlags(const std::array<BYTE, 256>& keys) {
    WPARAM f = 0;
    if (keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

// Right and bottom edges are outside: a rectangle from 0 to 10 holds 9 but not 10.
bool Inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

struct ButtonInfo {
    BYTE vk;
    UINT down, up, doubleClick, ncDown, ncUp;
};

ButtonInfo InfoOf(events::Button b) {
    switch (b) {
    case events::Button::kRight:
        return {VK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_NCRBUTTONDOWN,
                WM_NCRBUTTONUP};
    case events::Button::kMiddle:
        return {VK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_NCMBUTTONDOWN,
                WM_NCMBUTTONUP};
    default:
        return {VK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_NCLBUTTONDOWN,
                WM_NCLBUTTONUP};
    }
}

// Where a mouse event lands: the window (the game window, or the caption strip
// over it), the point in that window's client coordinates, and whether it is
// inside the client area (the letterbox bars are not).
struct MouseTarget {
    HWND window = nullptr;
    POINT client{};
    POINT screen{};
    bool inClient = false;
    bool onStrip = false;
    // Read only when onStrip is set.
    CaptionStrip strip;
};

// Under the lock: maps an output point and moves the cursor there.
bool Locate(HWND window, POINT output, MouseTarget* t) {
    System& s = Sys();
    WindowRec* w = Find(window);
    if (!w) return false;
    const int cw = w->ClientWidth();
    const int ch = w->ClientHeight();
    const Viewport vp = ViewportOf(*w);
    POINT c = OutputToCanvas(vp, cw, ch, output);
    // In full screen the top edge of the desktop is the canvas's top row, also
    // above a letterbox bar, so the caption strip can be reached.
    if (w->fullScreen && output.y <= 0 && c.x >= 0 && c.x < cw) c.y = 0;
    const POINT origin = ClientOrigin(*w);
    t->window = window;
    t->client = c;
    t->screen = {origin.x + c.x, origin.y + c.y};
    t->inClient = c.x >= 0 && c.y >= 0 && c.x < cw && c.y < ch;
    s.cursor = t->screen;
    s.mouseOver = window;
    // The strip's rectangles are in the same coordinates as c. Only the target handle changes
    // here: client stays as it was, and inClient may be true as well, so callers test onStrip
    // first.
    if (StripOf(*w, &t->strip) && Inside(t->strip.area, c)) {
        t->onStrip = true;
        t->window = t->strip.window;
    }
    return true;
}

WPARAM StripHit(const CaptionStrip& strip, POINT p) {
    constexpr WPARAM kMinButton = 8, kMaxButton = 9, kClose = 20;
    if (Inside(strip.minimizeButton, p)) return kMinButton;
    if (Inside(strip.restoreButton, p)) return kMaxButton;
    if (Inside(strip.closeButton, p)) return kClose;
    return HTCAPTION;
}

// The cases repeat the codes of StripHit, so change both together. Zero, as for HTCAPTION, means
// no command.
WPARAM CommandOfHit(WPARAM hit) {
    switch (hit) {
    case 8: return SC_MINIMIZE;
    case 9: return SC_RESTORE;
    case 20: return SC_CLOSE;
    default: return 0;
    }
}

}  // namespace
}  // namespace window::detail

using namespace window::detail;

namespace window::events {

void Key(HWND window, BYTE vk, bool down, bool repeat) {
    // Zero is what VirtualKeyFromScancode gives for a key without a mapping.
    if (vk == 0) return;
    System& s = Sys();
    UINT message;
    LPARAM lparam;
    char character = 0;
    {
        std::lock_guard lock(s.mu);
        BYTE& k = s.keys[vk];
        // Must be read before k changes: the toggle and bit 30 both depend on the earlier state.
        const bool wasDown = (k & 0x80) != 0;
        // Only the first press flips the toggle, so auto-repeat can't. Caps Lock goes 0x00, 0x81
        // while held, 0x01 after release, then 0x80 and 0x00 on the next press and release.
        if (down && !wasDown && IsToggleKey(vk)) k ^= 0x01;
        k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
        UpdateGenericKeys(s.keys);
        // When Alt itself is released the table already shows it up; the second test still makes
        // that release a WM_SYSKEYUP.
        const bool alt = (s.keys[VK_MENU] & 0x80) || (!down && GenericOf(vk) == VK_MENU);
        const bool control = (s.keys[VK_CONTROL] & 0x80) != 0;
        // Ctrl+Alt together give ordinary key messages, so such a press can still carry a
        // character. F10 is a system key even without Alt, but then bit 29 stays clear.
        const bool system = (alt && !control) || vk == VK_F10;
        message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        // The low bits hold a repeat count of 1. Without Alt, a first press gives 1, a repeat
        // 0x40000001 and a release 0xC0000001.
        lparam = 1;
        if (alt && !control) lparam |= LPARAM{1} << 29;
        if (wasDown || repeat || !down) lparam |= LPARAM{1} << 30;
        if (!down) lparam |= LPARAM{1} << 31;
        // Worked out now, with the modifiers of this very press, and sent along with the message;
        // a later change of Shift can't alter it.
        if (message == WM_KEYDOWN) character = CharFromVirtualKey(vk, s.keys.data());
    }
    PostTo(window, message, GenericOf(vk), lparam, nullptr, character);
}

void MouseMove(HWND window, int x, int y) {
    System& s = Sys();
    MouseTarget t;
    WPARAM flags;
    {
        std::lock_guard lock(s.mu);
        if (!Locate(window, {x, y}, &t)) return;
        flags = MouseKeyFlags(s.keys);
    }
    if (t.onStrip) {
        // Non-client messages carry screen coordinates, WM_MOUSEMOVE client ones.
        PostTo(t.window, WM_NCMOUSEMOVE, StripHit(t.strip, t.client), MAKELPARAM(t.screen.x, t.screen.y));
    } else if (t.inClient) {
        PostTo(t.window, WM_MOUSEMOVE, flags, MAKELPARAM(t.client.x, t.client.y));
    } else {
        PostTo(t.window, WM_NCMOUSEMOVE, HTNOWHERE, MAKELPARAM(t.screen.x, t.screen.y));
    }
}

void MouseButton(HWND window, Button button, bool down, int x, int y, int clicks) {
    System& s = Sys();
    const ButtonInfo info = InfoOf(button);
    MouseTarget t;
    WPARAM flags;
    WPARAM hit = 0;
    WPARAM command = 0;  // of a strip button pressed and released
    bool doubleClicks = false;
    {
        std::lock_guard lock(s.mu);
        BYTE& k = s.keys[info.vk];
        // Done before Locate can fail, so the table follows the button even when the window is
        // gone.
        k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
        if (!Locate(window, {x, y}, &t)) return;
        // Taken after the change: a left press includes MK_LBUTTON, its release does not.
        flags = MouseKeyFlags(s.keys);
        if (WindowRec* w = Find(t.window)) doubleClicks = (w->classStyle & CS_DBLCLKS) != 0;
        if (t.onStrip) hit = StripHit(t.strip, t.client);
        if (button == Button::kLeft) {
            // A strip button acts only if the left button went down and came up on the same one.
            // Press and release on 20 gives SC_CLOSE; press on 20 and release on 8 gives nothing.
            // The next line then forgets the press, wherever the release fell.
            if (!down && t.onStrip && s.stripPressed == hit) command = CommandOfHit(hit);
            s.stripPressed = down && t.onStrip ? hit : 0;
        }
    }
    const LPARAM screen = MAKELPARAM(t.screen.x, t.screen.y);
    if (t.onStrip) {
        PostTo(t.window, down ? info.ncDown : info.ncUp, hit, screen);
        if (command) PostTo(t.window, WM_SYSCOMMAND, command, screen);
        return;
    }
    if (!t.inClient) {
        PostTo(t.window, down ? info.ncDown : info.ncUp, HTNOWHERE, screen);
        return;
    }
    // A second or later click becomes a double-click message in place of the down message, but
    // only if the target's class has CS_DBLCLKS.
    const UINT message = !down ? info.up : (clicks >= 2 && doubleClicks) ? info.doubleClick : info.down;
    PostTo(t.window, message, flags, MAKELPARAM(t.client.x, t.client.y));
}

void MouseWheel(HWND window, int notches) {
    System& s = Sys();
    WPARAM flags;
    POINT screen;
    {
        std::lock_guard lock(s.mu);
        if (!Find(window)) return;
        flags = MouseKeyFlags(s.keys);
        // The event brings no position, so the last known cursor is used.
        screen = s.cursor;
    }
    const int step = notches > 0 ? WHEEL_DELTA : -WHEEL_DELTA;
    // The casts keep a negative step as 16 bits in the high word: -120 becomes 0xFF88. Three
    // notches post three messages of one step each, and zero posts none.
    const WPARAM wparam = MAKELONG(static_cast<WORD>(flags), static_cast<WORD>(static_cast<SHORT>(step)));
    for (int i = 0; i < std::abs(notches); ++i)
        PostTo(window, WM_MOUSEWHEEL, wparam, MAKELPARAM(screen.x, screen.y));
}

void MouseLeave(HWND window) {
    System& s = Sys();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    if (!w) return;
    // The cursor is somewhere off the client area now.
    const POINT origin = ClientOrigin(*w);
    s.cursor = {origin.x - 1, origin.y - 1};
    // Another window may have taken the mouse already; its entry must stay.
    if (s.mouseOver == window) s.mouseOver = nullptr;
}

void Close(HWND window) { PostTo(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

void Focus(HWND window, bool gained) {
    System& s = Sys();
    {
        std::lock_guard lock(s.mu);
        if (!Find(window)) return;
        // A loss reported for a window that is no longer active must not clear the keys or
        // deactivate the current one. For a real loss, the mask below drops the held bits but
        // keeps the toggles: 0x81 becomes 0x01.
        if (!gained && s.active != window) return;
        // Keys released elsewhere never come back up here: nothing stays held.
        if (!gained)
            for (BYTE& k : s.keys) k &= 0x01;
    }
    Activate(gained ? window : nullptr);
}

void Minimized(HWND window) {
    System& s = Sys();
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return;
        // Recorded even for an echo: nativeMinimized follows the window system, while minimized is
        // the engine's own state. A command is posted only where the two differ.
        w->nativeMinimized = true;
        if (w->minimized) return;  // the echo of our own minimise
    }
    PostTo(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void Restored(HWND window) {
    System& s = Sys();
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return;
        w->nativeMinimized = false;
        if (!w->minimized) return;  // the echo of our own restore
    }
    PostTo(window, WM_SYSCOMMAND, SC_RESTORE, 0);
}

void Maximized(HWND window) { PostTo(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0); }

void Exposed(HWND window) {
    System& s = Sys();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    if (!w) return;
    // No message is posted: the flag is set and the queue's waiters are woken, so several
    // exposures before a paint merge into one.
    w->needsPaint = true;
    if (w->queue) w->queue->cv.notify_all();
}

void Resized(HWND window, int width, int height) {
    System& s = Sys();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    // In full screen the stored output size is left alone.
    if (!w || w->fullScreen) return;
    w->outW = std::max(0, width);
    w->outH = std::max(0, height);
}

}  // namespace window::events

// The buffer must have room for 256 bytes.
BOOL GetKeyboardState(BYTE* keyState) {
    if (!keyState) return FALSE;
    System& s = Started();
    std::lock_guard lock(s.mu);
    std::copy(s.keys.begin(), s.keys.end(), keyState);
    return TRUE;
}

SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    System& s = Started();
    std::lock_guard lock(s.mu);
    return (s.keys[static_cast<size_t>(virtualKey)] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

// Reads the same live table as GetAsyncKeyState, so it tells the state now, not that at the time
// of the message being handled. Unlike that function it also returns the toggle in bit 0.
SHORT GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    System& s = Started();
    std::lock_guard lock(s.mu);
    const BYTE k = s.keys[static_cast<size_t>(virtualKey)];
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    System& s = Started();
    std::lock_guard lock(s.mu);
    *point = s.cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    System& s = Started();
    HWND target = nullptr;
    POINT output{};
    {
        std::lock_guard lock(s.mu);
        // Stored before any warp, so GetCursorPos agrees at once, even if there is no native
        // window to warp in.
        s.cursor = {x, y};
        // Prefers the window under the mouse, then the active one; Find drops handles that no
        // longer exist.
        target = Find(s.mouseOver) ? s.mouseOver : Find(s.active) ? s.active : nullptr;
        WindowRec* w = Find(target);
        if (!w || !w->hasNative || !s.backend) return TRUE;
        const POINT origin = ClientOrigin(*w);
        // The reverse of Locate: screen to canvas by subtracting the client origin, then canvas to
        // output through the viewport.
        output = CanvasToOutput(ViewportOf(*w), w->ClientWidth(), w->ClientHeight(),
                                {x - origin.x, y - origin.y});
    }
    s.backend->WarpMouse(target, output.x, output.y);
    return TRUE;
}

int ShowCursor(BOOL show) {
    static std::atomic<int> count{0};
    // Returns the new count: from 0, a first hide gives -1 and the next show 0.
    return count += show ? 1 : -1;
}
