// The window layer's shared state (private to platform/window).
//
// One mutex guards every table here.  Window procedures, hooks and the event
// source are never called with it held.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/Imm.h"
#include "platform/window/Window.h"

namespace window::detail {

// What a native window should look like; the backend makes it so.
struct NativeState {
    std::string titleUtf8;
    int x = 0;  // client origin on the screen
    int y = 0;
    int width = 0;  // client size while windowed
    int height = 0;
    bool visible = false;
    bool minimized = false;
    bool fullScreen = false;
    bool bordered = true;  // has a caption
    RECT dragArea{};       // client area that moves the window (empty: none)
    std::shared_ptr<const Picture> icon;  // the class's named icon, if any
};

// The event source and presenter.
class IBackend {
public:
    virtual ~IBackend() = default;
    // False when it could not start, `failure` saying why.  Its thread may
    // then have been left where it stood (Stop answers false).
    virtual bool Start(std::string& failure) = 0;
    // False when the backend's thread was left running: the object must then
    // live on, as that thread may still use it.
    virtual bool Stop() = 0;
    virtual DisplayMode Desktop() = 0;
    virtual bool CreateNative(HWND window, const NativeState& state) = 0;
    virtual void DestroyNative(HWND window) = 0;
    virtual void UpdateNative(HWND window, const NativeState& state) = 0;
    // Shows `picture` in the window's canvas; the strip (if any) over it.
    virtual void PresentNative(HWND window, std::shared_ptr<const Picture> picture, int canvasW,
                               int canvasH, const CaptionStrip* strip) = 0;
    virtual void WarpMouse(HWND window, int outX, int outY) = 0;
    virtual void SetTextInput(HWND window, bool on, const RECT& area) = 0;
    // Returns the answer (IDOK ...), or 0 when the box could not be shown.
    virtual int ShowMessageBox(const MessageBoxRequest& request) = 0;
};
std::unique_ptr<IBackend> MakeSdlBackend();
// window::PrepareStartup's part in the SDL backend.
void PrepareSdl();

struct ImeState {
    bool open = false;
    bool composing = false;
    std::string composition;  // Shift-JIS
    LONG cursor = 0;          // byte offset into composition
    std::string result;       // Shift-JIS
    COMPOSITIONFORM form{};
};

struct ThreadQueue;

struct QueuedMessage {
    MSG msg{};
    // Input-method state that becomes current when the message is taken.
    std::shared_ptr<const ImeState> ime;
    // WM_KEYDOWN: the character of the key with the keys held when it went
    // down, for TranslateMessage.
    char character = 0;
};

struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
};

struct ThreadQueue {
    std::thread::id thread;
    uint64_t generation = 0;
    std::deque<QueuedMessage> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quit = false;
    int quitCode = 0;
    bool alive = true;
    std::condition_variable cv;
    QueuedMessage lastKey;  // the key message taken last
};

struct WindowClass {
    WNDCLASSEXA wc{};
    std::string name;
    std::string menuName;
    bool system = false;
};

struct WindowRec {
    HWND hwnd = nullptr;
    std::string className;
    UINT classStyle = 0;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr;
    RECT rect{};  // window rectangle, screen coordinates
    std::string title;
    std::shared_ptr<ThreadQueue> queue;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool needsPaint = false;
    bool destroying = false;
    bool fullScreen = false;
    bool hasNative = false;
    int outW = 0;  // drawable size reported by the native window (windowed)
    int outH = 0;
    bool nativeMinimized = false;
    HIMC context = nullptr;   // the window's own input context
    HIMC attached = nullptr;  // the context attached now (null: detached)
    bool textInputOn = false;
    bool imeComposing = false;  // as the event source last reported
    std::vector<std::string> strings;  // list box
    int selection = -1;
    RECT dragArea{};  // window::SetDragArea
    std::shared_ptr<const Picture> lastFrame;
    // A frame nobody holds any more, whose pixels the next one reuses: the
    // one before lastFrame.
    std::shared_ptr<Picture> spareFrame;
    // Where lastFrame differs from the spare one, when both came from
    // `lastSource` and it told (lastChangedKnown).
    const void* lastSource = nullptr;
    bool lastChangedKnown = false;
    RowSpans lastChanged;

    int ClientWidth() const;
    int ClientHeight() const;
    bool TopLevel() const { return parent == nullptr; }
};

struct System {
    std::mutex mu;
    // Read without the lock by every call into the layer (Started); written
    // under the lock, last in Startup and in Shutdown.
    std::atomic<bool> started = false;
    bool headless = true;
    // Why the display asked for could not be used (empty: it could, or none
    // was asked for).  No window can then be made: a program must not run
    // unseen.
    std::string displayFailure;
    uint64_t generation = 1;
    std::unique_ptr<IBackend> backend;

    std::map<std::string, WindowClass> classes;  // key: upper-cased name
    std::map<HWND, std::unique_ptr<WindowRec>> windows;
    std::map<std::thread::id, std::shared_ptr<ThreadQueue>> queues;
    std::map<HIMC, ImeState> contexts;
    uintptr_t nextHandle = 0x10000;

    std::array<BYTE, 256> keys{};
    POINT cursor{};  // screen coordinates
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND mouseOver = nullptr;
    WPARAM stripPressed = 0;  // caption-strip part under the last left press

    DisplayMode desktop{1920, 1080, 32, 60};
    DisplayMode mode{};
    bool modeChanged = false;
    std::vector<IDisplayModeObserver*> observers;

    MessageBoxPolicy messageBoxPolicy;
    ListBoxPainter listBoxPainter;
};

System& Sys();
// Starts the layer with kAuto when nobody did.  Returns the system.
System& Started();

// Under Sys().mu:
WindowRec* Find(HWND window);
std::shared_ptr<ThreadQueue> QueueOfCurrentThread();
NativeState NativeStateOf(const WindowRec& w);
// The canvas viewport of a window in its output.
Viewport ViewportOf(const WindowRec& w, SIZE* output = nullptr);
// Screen position of the client area's top-left corner.
POINT ClientOrigin(const WindowRec& w);
// Re-decides which windows are shown full screen; returns the windows whose
// native state must be pushed to the backend.
std::vector<HWND> ReviewFullScreen();
bool StripOf(const WindowRec& parent, CaptionStrip* strip);

// Posting without the lock held by the caller.
bool PostTo(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
            std::shared_ptr<const ImeState> ime = nullptr, char character = 0);
// Sends when the window belongs to the calling thread, else posts.
LRESULT Deliver(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Makes `next` the active window (null: the program loses activation) and
// delivers the activation messages; returns the window active before.
HWND Activate(HWND next);
// Pushes a window's native state to the backend (lock not held).
void SyncNative(HWND window);
void SyncNative(const std::vector<HWND>& windows);

// Shows `picture` (null: the last one again) with the current caption strip.
void ShowPicture(HWND window, std::shared_ptr<const Picture> picture);
// List-box window procedure (the "LISTBOX" class).
LRESULT ListBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The text layer's list box picture (the painter until another is set).
Picture PaintListBox(const std::vector<std::string>& strings, int selection, int width, int height);
// Tells the text layer the screen's mode (lock not held).
void ReportScreenMode(const DisplayMode& mode);
// Input method: starts or stops the system's text input for the window.
void UpdateTextInput(HWND window);
// Current time for MSG.time.
DWORD MessageTime();
std::string ToUpper(const char* s);
// Named icons: the handle of an added icon (null when none has the name).
HICON NamedIcon(const char* name);
void AddNamedIcon(const std::string& name, const Picture& picture);

}  // namespace window::detail
