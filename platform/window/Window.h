// The window layer's own interface: what has no Win32 counterpart.
//
// Start-up picks the event source: SDL2 (a real display) or headless (no
// display; tests inject the events).  Both run the same queues, procedures
// and hooks; they differ only in where events come from and where pictures
// go.  Everything here is in namespace `window`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/RowSpans.h"
#include "platform/window/WinUser.h"

namespace window {

// ---- start-up ---------------------------------------------------------------
enum class Backend {
    kAuto,      // SDL when a display is reachable (and GLOAM_HEADLESS is not set), else headless
    kHeadless,  // no display: events are injected, presented frames are kept
    kSdl,       // SDL2 video and events on the layer's own thread
};
// The part of the start that is sound only while no other thread runs: a
// program's entry calls it before it starts any thread.  On an X display
// with no session bus named (DBUS_SESSION_BUS_ADDRESS unset, no bus in the
// runtime folder), SDL's start has libdbus search for one by forking a
// helper program (dbus-launch); a child forked while another thread holds a
// lock the child then takes (the address sanitizer's allocator's, taken on
// every allocation) waits for it for good, and the start with it.  That
// search is made here.  Elsewhere nothing is done.
void PrepareStartup();
// Starts the layer (idempotent; the first call wins).  Every Win32-shaped
// call starts it with kAuto when nobody did.  A step of the start on a
// display (the search above, SDL's video start) is waited for at most 10
// seconds, and no longer once a stop signal came (os::StopRequested); its
// thread is then left where it is.  Returns false when SDL was asked for and
// did not start: the layer then runs headless, but makes no window (a
// program must not run unseen), and StartupFailure says why.
bool Startup(Backend backend = Backend::kAuto);
// Why the display asked for could not be used; empty when it could (or none
// was asked for, or the layer has not started).
std::string StartupFailure();
// Destroys every window, forgets classes, queues, key states and display
// changes, and stops the SDL thread.  The next call starts afresh.
void Shutdown();
bool IsHeadless();

// ---- canvas -----------------------------------------------------------------
// Where a canvas of canvasW x canvasH appears in an output of outW x outH:
// scaled as large as fits, aspect kept, centred (letterboxed).
struct Viewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
Viewport ComputeViewport(int canvasW, int canvasH, int outW, int outH);
// Output pixel -> canvas pixel (floor); points on the bars land outside the canvas.
POINT OutputToCanvas(const Viewport& vp, int canvasW, int canvasH, POINT output);
// Canvas pixel -> the output pixel at its centre.
POINT CanvasToOutput(const Viewport& vp, int canvasW, int canvasH, POINT canvas);

// ---- display modes ----------------------------------------------------------
struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t refreshRate = 60;
};
// 640x480, 800x600 and the desktop size, each at 16 and 32 bits.
std::vector<DisplayMode> DisplayModes();
DisplayMode DesktopMode();
// The mode the game set, or the desktop mode.
DisplayMode CurrentDisplayMode();
bool IsDisplayModeChanged();
bool IsDisplayModeAvailable(uint32_t width, uint32_t height, uint32_t bitsPerPixel);
// Sets a mode of the list.  The real desktop never changes: a window that
// covers the screen of the set mode is shown desktop-full-screen, scaled.
bool SetDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel);
bool RestoreDisplayMode();
// Headless desktop size (default 1920x1080, 32 bits).
void SetHeadlessDesktop(uint32_t width, uint32_t height, uint32_t bitsPerPixel = 32);

class IDisplayModeObserver {
public:
    virtual ~IDisplayModeObserver() = default;
    // Called on the thread that changed the mode, after the change.
    virtual void OnDisplayModeChanged(const DisplayMode& mode, bool changed) = 0;
};
void AddDisplayModeObserver(IDisplayModeObserver* observer);
void RemoveDisplayModeObserver(IDisplayModeObserver* observer);

// True while the window is shown full screen.
bool IsFullScreen(HWND window);
// The size the window's canvas is shown at (window pixels or the desktop).
SIZE OutputSize(HWND window);

// ---- pictures ---------------------------------------------------------------
enum class FrameFormat : uint32_t { kX8R8G8B8 = 22, kR5G6B5 = 23 };
struct Frame {
    const void* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes per row
    FrameFormat format = FrameFormat::kX8R8G8B8;
    // Where the frame may differ from the one `source` presented before it
    // (null: anywhere).  When that frame was the window's last, the window
    // converts only these pixels into a picture it kept of the frame before.
    const void* source = nullptr;
    const RowSpans* changed = nullptr;
};
// A picture as the layer keeps it: 0x00RRGGBB pixels, rows top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
// Shows the frame in the window's client area, scaled to the window.
// The frame is copied; returns false for a bad window or frame.
bool Present(HWND window, const Frame& frame);
// The last frame presented to the window (empty when none).
Picture LastFrame(HWND window);

// ---- named icons ---------------------------------------------------------------
// The program's icon resources: LoadIconA(instance, name) finds an icon added
// here under that name (any letter case), and a window whose class has it
// shows it.  Kept across Shutdown, like the program's own resources.
void AddIconResource(const std::string& name, const Picture& picture);
// The named icon the window's class carries (empty when it has none).
Picture WindowIcon(HWND window);

// ---- the full-screen caption strip -------------------------------------------
// A captioned window whose parent is full screen is not a window of its own:
// it is a strip drawn over the top of its parent's picture, with minimise,
// restore and close buttons that send it WM_SYSCOMMAND.
struct CaptionStrip {
    HWND window = nullptr;
    RECT area{};  // in the parent's client coordinates
    RECT minimizeButton{};
    RECT restoreButton{};
    RECT closeButton{};
};
// The strip shown over `parent`, if any.
bool GetCaptionStrip(HWND parent, CaptionStrip* strip);

// ---- windows that draw their own caption ---------------------------------------
// Dragging the window by this part of its client area (client pixels of a
// window shown at its own size) moves it, as the system moves a window by
// its caption.  An empty rectangle ends it.  False for a bad window.
bool SetDragArea(HWND window, const RECT& area);
RECT DragArea(HWND window);

// ---- message boxes ----------------------------------------------------------
struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;     // Shift-JIS, as passed
    std::string caption;  // Shift-JIS, as passed
    UINT type = 0;
};
// Shows a message box (or asks the policy below) and returns the answer;
// 0 when no box could be shown (headless without a policy, or the system
// refused it), where MessageBoxA would answer unattended.
int TryMessageBox(const MessageBoxRequest& request);
// The parts of a message in the languages the installed fonts can draw: the
// Japanese (Shift-JIS), then the English; the English alone where no
// installed face covers Japanese (it would be drawn as empty boxes).
std::vector<std::string_view> BoxTextParts(std::string_view sjisJapanese, std::string_view english);
// Those parts as one text for a box, `between` between them.
std::string BoxText(std::string_view sjisJapanese, std::string_view english, std::string_view between = "\n\n");
// The buttons of a box of `type` (MB_OK ... MB_RETRYCANCEL) in the order
// shown: the answer each gives and its label (UTF-8), in Japanese or in
// English.
struct BoxButton {
    int answer;
    const char* label;
};
std::vector<BoxButton> BoxButtons(UINT type, bool japanese);
// Answers message boxes without showing them (headless runs and tests).
// Null restores the default: headless answers the first button (IDOK, IDYES,
// IDRETRY) and logs the text to standard error; SDL shows the box.
using MessageBoxPolicy = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxPolicy(MessageBoxPolicy policy);

// ---- list boxes ---------------------------------------------------------------
std::vector<std::string> ListBoxStrings(HWND listBox);
int ListBoxSelection(HWND listBox);
// What draws list boxes: given the strings, the selection and the client size
// it returns the picture to show.  By default the text layer's list picture
// (gdi::PaintList); null restores that default.
using ListBoxPainter =
    std::function<Picture(const std::vector<std::string>& strings, int selection, int width,
                          int height)>;
void SetListBoxPainter(ListBoxPainter painter);

// ---- keys -------------------------------------------------------------------
// The virtual-key code of an SDL scancode (0 when the key has none).
BYTE VirtualKeyFromScancode(int scancode);
// The character TranslateMessage makes of a key (0 when none), given the
// keyboard state.
char CharFromVirtualKey(BYTE vk, const BYTE* keyState);

// ---- events -----------------------------------------------------------------
// The event source of the layer.  The SDL thread calls these for SDL's events;
// headless tests call them directly.  Positions are output pixels (the real
// window's drawable, or the desktop in full screen).  Each becomes messages in
// the queue of the window's thread, with the key and cursor state updated at
// once.
namespace events {
enum class Button { kLeft, kRight, kMiddle };
void Key(HWND window, BYTE vk, bool down, bool repeat = false);
void MouseMove(HWND window, int x, int y);
void MouseButton(HWND window, Button button, bool down, int x, int y, int clicks = 1);
// `notches` > 0: away from the user.  One WM_MOUSEWHEEL of +-120 per notch.
void MouseWheel(HWND window, int notches);
void MouseLeave(HWND window);
// Text from the input method, UTF-8.  `cursor` counts characters.
void TextEditing(HWND window, const std::string& utf8, int cursor);
void TextInput(HWND window, const std::string& utf8);
void Close(HWND window);
void Focus(HWND window, bool gained);
void Minimized(HWND window);
void Restored(HWND window);
void Maximized(HWND window);
void Exposed(HWND window);
void Resized(HWND window, int width, int height);
}  // namespace events

}  // namespace window
