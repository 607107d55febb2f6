// Start-up, window classes, windows and their geometry, activation.
#include "platform/window/WindowSystem.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"

namespace window::detail {
namespace {

// Frame metrics of the virtual desktop (the real frames belong to the
// system's window manager; these only shape window versus client rectangles).
constexpr int kCaptionHeight = 23;
constexpr int kMenuHeight = 20;
constexpr int kSizeFrame = 4;
constexpr int kDialogFrame = 3;
constexpr int kBorder = 1;
constexpr int kClientEdge = 2;

struct FrameSize {
    int left, top, right, bottom;
};

// Works out the four frame widths by which a window rectangle exceeds its client area. Only the
// strongest edge style counts, then the client edge is added to it. A captioned window with no
// sizing frame gets 3 at the sides and 3 + 23 = 26 on top; a menu raises the top to 46.
FrameSize FrameOf(DWORD style, bool menu, DWORD exStyle) {
    int side = 0;
    if (style & WS_THICKFRAME) {
        side = kSizeFrame;
    } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        side = kDialogFrame;
    } else if (style & WS_BORDER) {
        side = kBorder;
    }
    if (exStyle & WS_EX_CLIENTEDGE) side += kClientEdge;
    int top = side;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so the whole value is compared.
    // A test for non-zero would give a window with a plain border a caption.
    if ((style & WS_CAPTION) == WS_CAPTION) top += kCaptionHeight;
    if (menu) top += kMenuHeight;
    return {side, top, side, side};
}

FrameSize FrameOf(const WindowRec& w) {
    return FrameOf(w.style, w.menu != nullptr && !(w.style & WS_CHILD), w.exStyle);
}

// Serialises Startup and Shutdown. It is taken before `s.mu` and held for the whole start or stop,
// so the slow backend work can run while `s.mu` stays free. Keep that order.
std::mutex& StartMutex() {
    static std::mutex m;
    return m;
}

// GLOAM_HEADLESS forces headless unless it is unset, empty or exactly "0". Otherwise one non-empty
// DISPLAY or WAYLAND_DISPLAY is enough to try the real display.
bool WantHeadless() {
    const char* flag = std::getenv("GLOAM_HEADLESS");
    if (flag && *flag && std::strcmp(flag, "0") != 0) return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(x11 && *x11) && !(wayland && *wayland);
}

// Fails pending sends to `window` (all when null) of a queue.
void FailSends(ThreadQueue& q, HWND window) {
    // The caller holds `s.mu`. Each matching send is completed with result 0 and its sender's
    // queue is woken, so a thread waiting for the answer does not wait for a window or queue that
    // is gone.
    for (auto it = q.sent.begin(); it != q.sent.end();) {
        if (window && (*it)->hwnd != window) {
            ++it;
            continue;
        }
        (*it)->done = true;
        (*it)->result = 0;
        if ((*it)->sender) (*it)->sender->cv.notify_all();
        it = q.sent.erase(it);
    }
}

// Unlinks a window from every table; returns whether it had a native window.
bool Unlink(System& s, HWND window) {
    // The caller holds `s.mu`. Only the tables are changed: no message is sent and the native
    // window is left alone, so the caller must destroy it when this returns true. The flag is read
    // first because erasing the entry frees the record.
    auto it = s.windows.find(window);
    if (it == s.windows.end()) return false;
    WindowRec& w = *it->second;
    const bool native = w.hasNative;
    if (w.queue) {
        FailSends(*w.queue, window);
        auto& posted = w.queue->posted;
        // Messages still posted to the window are dropped, so the thread does not later fetch one
        // for a handle that no longer exists.
        posted.erase(std::remove_if(posted.begin(), posted.end(),
                                    [&](const QueuedMessage& m) { return m.msg.hwnd == window; }),
                     posted.end());
    }
    s.contexts.erase(w.context);
    if (s.active == window) s.active = nullptr;
    if (s.focus == window) s.focus = nullptr;
    if (s.mouseOver == window) s.mouseOver = nullptr;
    s.windows.erase(it);
    return native;
}

// Ends a thread's queue when the thread ends: its windows go with it.
struct ThreadExit {
    // Set once QueueOfCurrentThread has made a queue for this thread. A thread that only passes
    // through does nothing at its end.
    bool armed = false;
    ~ThreadExit() {
        if (!armed) return;
        System& s = Sys();
        std::vector<HWND> natives;
        std::unique_ptr<IBackend>* backend = nullptr;
        {
            std::lock_guard lock(s.mu);
            auto it = s.queues.find(std::this_thread::get_id());
            // Shutdown may have cleared the queues already; then this thread's windows are gone
            // too and nothing is left to do.
            if (it == s.queues.end()) return;
            auto q = it->second;
            q->alive = false;
            FailSends(*q, nullptr);
            // The handles are gathered first because Unlink erases from `s.windows`, which would
            // break a loop running over it. The windows go without WM_DESTROY, since their thread
            // is ending.
            std::vector<HWND> owned;
            for (auto& [h, w] : s.windows)
                if (w->queue == q) owned.push_back(h);
            for (HWND h : owned)
                if (Unlink(s, h)) natives.push_back(h);
            s.queues.erase(it);
            backend = &s.backend;
            for (HWND h : natives)
                if (*backend) (*backend)->DestroyNative(h);
        }
    }
};

struct ShutdownAtExit {
    ~ShutdownAtExit() { window::Shutdown(); }
};

void RegisterSystemClasses(System& s) {
    WindowClass listBox;
    listBox.name = "LISTBOX";
    listBox.system = true;
    listBox.wc.cbSize = sizeof(WNDCLASSEXA);
    listBox.wc.style = CS_DBLCLKS;
    listBox.wc.lpfnWndProc = ListBoxProc;
    s.classes["LISTBOX"] = std::move(listBox);
    // The name pointer is set only after the move. A short std::string keeps its characters inside
    // the object, so a pointer taken from the local `listBox` would not follow the name into the
    // table.
    s.classes["LISTBOX"].wc.lpszClassName = s.classes["LISTBOX"].name.c_str();
}

}  // namespace

// The activation change and its messages: WM_ACTIVATE to the window losing
// and the window gaining, WM_ACTIVATEAPP when the program as a whole gains or
// loses, WM_IME_SETCONTEXT where an input context is attached.
HWND Activate(HWND next) {
    // The state changes under the lock and the messages go out after it is released, because
    // Deliver takes the lock and window procedures call back into the layer. From A to B, A gets
    // WA_INACTIVE and B gets WA_ACTIVE with no WM_ACTIVATEAPP; that one is sent only when one side
    // is null.
    System& s = Sys();
    HWND previous;
    bool previousMinimized = false;
    bool nextMinimized = false;
    bool previousIme = false;
    bool nextIme = false;
    {
        std::lock_guard lock(s.mu);
        previous = s.active;
        if (previous == next) return previous;
        // An unknown handle changes nothing and sends nothing, so the active window never becomes
        // one that was not in the table at this point.
        if (next && !Find(next)) return previous;
        // Both are set before any message, so a procedure that asks for the active window during
        // WM_ACTIVATE already sees the new one. Focus goes to the window itself; SetFocus moves it
        // to a child afterwards.
        s.active = next;
        s.focus = next;
        if (WindowRec* p = Find(previous)) {
            previousMinimized = p->minimized;
            previousIme = p->attached != nullptr;
        }
        if (WindowRec* n = Find(next)) {
            nextMinimized = n->minimized;
            nextIme = n->attached != nullptr;
        }
    }
    constexpr LPARAM kShowAllUi = static_cast<LPARAM>(0xC000000F);
    if (previous) {
        // WM_ACTIVATE carries the activation kind in the low word and the minimised state in the
        // high word; `lparam` names the other window of the change.
        Deliver(previous, WM_ACTIVATE, MAKELONG(WA_INACTIVE, previousMinimized ? 1 : 0),
                reinterpret_cast<LPARAM>(next));
        if (previousIme) Deliver(previous, WM_IME_SETCONTEXT, FALSE, kShowAllUi);
        if (!next) Deliver(previous, WM_ACTIVATEAPP, FALSE, 0);
        UpdateTextInput(previous);
    }
    if (next) {
        if (!previous) Deliver(next, WM_ACTIVATEAPP, TRUE, 0);
        Deliver(next, WM_ACTIVATE, MAKELONG(WA_ACTIVE, nextMinimized ? 1 : 0),
                reinterpret_cast<LPARAM>(previous));
        if (nextIme) Deliver(next, WM_IME_SETCONTEXT, TRUE, kShowAllUi);
        UpdateTextInput(next);
    }
    return previous;
}

namespace {

// Climbs the parent links and stops at the first window whose parent is null or no longer exists.
// It takes `s.mu` itself, so it is called with the lock free.
HWND TopLevelOf(HWND window) {
    System& s = Sys();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    while (w && w->parent && Find(w->parent)) w = Find(w->parent);
    return w ? w->hwnd : nullptr;
}

bool OwnedByCaller(const WindowRec& w) {
    return w.queue && w.queue->thread == std::this_thread::get_id();
}

}  // namespace

int WindowRec::ClientWidth() const {
    const FrameSize f = FrameOf(*this);
    return std::max(0, static_cast<int>(rect.right - rect.left) - f.left - f.right);
}

int WindowRec::ClientHeight() const {
    const FrameSize f = FrameOf(*this);
    return std::max(0, static_cast<int>(rect.bottom - rect.top) - f.top - f.bottom);
}

System& Sys() {
    static System system;
    // Declared after `system`, so it is destroyed before it: the Shutdown it runs at program exit
    // still finds the tables alive.
    static ShutdownAtExit guard;
    return system;
}

// Entry point for calls that may be the first into the layer. Startup takes `s.mu`, so this is
// called before locking it.
System& Started() {
    System& s = Sys();
    if (!s.started) window::Startup(Backend::kAuto);
    return s;
}

// Takes no lock: the caller holds `s.mu`, and the pointer is good only while it does, since
// another thread may destroy the window once the lock is free. Null handles give null, so parents
// and previous windows can be passed unchecked.
WindowRec* Find(HWND window) {
    if (!window) return nullptr;
    auto& windows = Sys().windows;
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : it->second.get();
}

// One value read from a window under the lock; the type's empty value when
// there is no such window.
template <class Read>
auto ReadWindow(HWND window, Read read) -> decltype(read(std::declval<const WindowRec&>())) {
    // `read` runs with the lock held, so it may use Find and ClientOrigin but not calls that lock
    // for themselves. Where an empty value could be a real answer, callers return a std::optional
    // to tell a missing window apart.
    System& s = Started();
    std::lock_guard lock(s.mu);
    const WindowRec* w = Find(window);
    if (!w) return {};
    return read(*w);
}

std::shared_ptr<ThreadQueue> QueueOfCurrentThread() {
    // Its destructor runs when the thread ends and takes the queue and its windows out of the
    // tables. The caller of this function holds `s.mu`.
    thread_local ThreadExit exitHook;
    System& s = Sys();
    const auto id = std::this_thread::get_id();
    auto it = s.queues.find(id);
    if (it != s.queues.end()) return it->second;
    auto q = std::make_shared<ThreadQueue>();
    q->thread = id;
    // Shutdown raises the count, so a queue from before it carries a lower number than one made
    // after the next start.
    q->generation = s.generation;
    s.queues[id] = q;
    exitHook.armed = true;
    return q;
}

std::string ToUpper(const char* s) {
    std::string out = s ? s : "";
    // The cast matters for Shift-JIS names: bytes above 0x7F are negative where char is signed,
    // and std::toupper is undefined for negative values other than EOF. The result is the key for
    // classes and icons; null gives an empty key.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

DWORD MessageTime() { return os::TickCount(); }

// Client origin in screen coordinates; the caller holds `s.mu`. A child's rectangle is relative to
// its parent, so the parent's origin is added, level by level. A parent at (100, 50) with sizing
// frame and caption has its origin at (104, 77); a frameless child at (10, 10) in it ends at (114,
// 87).
POINT ClientOrigin(const WindowRec& w) {
    const FrameSize f = FrameOf(w);
    POINT p{w.rect.left + f.left, w.rect.top + f.top};
    if (WindowRec* parent = Find(w.parent); parent && (w.style & WS_CHILD)) {
        const POINT po = ClientOrigin(*parent);
        p.x += po.x;
        p.y += po.y;
    }
    return p;
}

Viewport ViewportOf(const WindowRec& w, SIZE* output) {
    // An output size of 0 means none has been recorded since the last resize, and the client size
    // stands in for it. The caller holds `s.mu`.
    SIZE out{w.outW > 0 ? w.outW : w.ClientWidth(), w.outH > 0 ? w.outH : w.ClientHeight()};
    // Full screen replaces any recorded size by the desktop. A 640x480 client on a 1920x1080
    // desktop scales by 2.25 to 1440x1080, with bars of 240 pixels left and right.
    if (w.fullScreen) {
        out = {static_cast<LONG>(Sys().desktop.width), static_cast<LONG>(Sys().desktop.height)};
    }
    if (output) *output = out;
    return ComputeViewport(w.ClientWidth(), w.ClientHeight(), out.cx, out.cy);
}

namespace {

// Has its own mutex, taken after `s.mu` where both are held, as when NativeStateOf looks up a
// class icon. Code holding this mutex must not go on to take `s.mu`.
struct IconTable {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const Picture>> icons;  // key: upper-cased name
    // A handle is the address of its picture. Replaced pictures are kept here so that their
    // addresses are not given to a later picture, which an old handle would then match.
    std::vector<std::shared_ptr<const Picture>> retired;
};

IconTable& Icons() {
    static IconTable table;
    return table;
}

// The picture behind a handle LoadIconA gave out (null for stock icons).
std::shared_ptr<const Picture> IconOfHandle(HICON icon) {
    // The handle is compared with known addresses and never dereferenced, so a stock icon or an
    // arbitrary value simply finds nothing.
    IconTable& t = Icons();
    std::lock_guard lock(t.mutex);
    for (const auto& [name, picture] : t.icons)
        if (reinterpret_cast<HICON>(const_cast<Picture*>(picture.get())) == icon) return picture;
    return nullptr;
}

std::shared_ptr<const Picture> ClassIconOf(const WindowRec& w) {
    auto cls = Sys().classes.find(ToUpper(w.className.c_str()));
    return cls == Sys().classes.end() ? nullptr : IconOfHandle(cls->second.wc.hIcon);
}

}  // namespace

HICON NamedIcon(const char* name) {
    IconTable& t = Icons();
    std::lock_guard lock(t.mutex);
    auto it = t.icons.find(ToUpper(name));
    return it == t.icons.end() ? nullptr
                               : reinterpret_cast<HICON>(const_cast<Picture*>(it->second.get()));
}

void AddNamedIcon(const std::string& name, const Picture& picture) {
    // A picture with an empty side, or whose pixel count differs from width times height, is
    // ignored without notice; 32x32 needs exactly 1024 pixels. The width is widened first so that
    // the product is not computed in int.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height)
        return;
    IconTable& t = Icons();
    std::lock_guard lock(t.mutex);
    // An icon once handed out stays valid: a new picture takes a new handle.
    auto& slot = t.icons[ToUpper(name.c_str())];
    if (slot) t.retired.push_back(slot);
    slot = std::make_shared<const Picture>(picture);
}

// Copies out what the backend needs, so it can be called after `s.mu` is released; the caller
// holds the lock here. Position and size are those of the client area, because the real frame is
// drawn around it by the system.
NativeState NativeStateOf(const WindowRec& w) {
    NativeState n;
    n.icon = ClassIconOf(w);
    n.titleUtf8 = os::SjisToUtf8(w.title);
    const POINT origin = ClientOrigin(w);
    n.x = origin.x;
    n.y = origin.y;
    n.width = w.ClientWidth();
    n.height = w.ClientHeight();
    n.visible = w.visible;
    n.minimized = w.minimized;
    n.fullScreen = w.fullScreen;
    n.bordered = (w.style & WS_CAPTION) == WS_CAPTION;
    n.dragArea = w.dragArea;
    return n;
}

// A window is shown full screen while a display mode is set and the window,
// visible, without a caption, covers that mode's whole screen.
std::vector<HWND> ReviewFullScreen() {
    // The caller holds `s.mu` and passes the result to SyncNative after releasing it. Only windows
    // whose state flipped are returned, so a second call with nothing altered returns none. In a
    // 640x480 mode a captionless visible window at {0, 0, 640, 480} is full screen; at {1, 0, 641,
    // 480} it is not.
    System& s = Sys();
    std::vector<HWND> changed;
    for (auto& [h, w] : s.windows) {
        if (!w->TopLevel()) continue;
        const bool covers = w->rect.left <= 0 && w->rect.top <= 0 &&
                            w->rect.right >= static_cast<LONG>(s.mode.width) &&
                            w->rect.bottom >= static_cast<LONG>(s.mode.height);
        const bool full = s.modeChanged && w->visible && !w->minimized &&
                          (w->style & WS_CAPTION) != WS_CAPTION && covers;
        if (full == w->fullScreen) continue;
        w->fullScreen = full;
        w->needsPaint = true;
        changed.push_back(h);
    }
    return changed;
}

// The lock covers only the copy of the state; the backend is called without it. Windows without a
// native one, such as children or any window in a headless run, are passed over.
void SyncNative(HWND window) {
    System& s = Sys();
    NativeState state;
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w || !w->hasNative || !s.backend) return;
        state = NativeStateOf(*w);
    }
    s.backend->UpdateNative(window, state);
}

void SyncNative(const std::vector<HWND>& windows) {
    for (HWND h : windows) SyncNative(h);
}

// The caller holds `s.mu`. The first visible captioned window found with this parent becomes the
// strip; any others are ignored. `strip` may be null to ask only whether there is one.
bool StripOf(const WindowRec& parent, CaptionStrip* strip) {
    if (!parent.fullScreen) return false;
    for (auto& [h, w] : Sys().windows) {
        if (w->parent != parent.hwnd || !w->visible || (w->style & WS_CAPTION) != WS_CAPTION)
            continue;
        const POINT origin = ClientOrigin(parent);
        CaptionStrip s;
        s.window = h;
        s.area = {w->rect.left - origin.x, w->rect.top - origin.y, w->rect.right - origin.x,
                  w->rect.bottom - origin.y};
        // The bar is no higher than the window itself. With a full 23 rows the buttons are 19
        // square; for an area ending at x = 640 they span 619 to 638 (close), 598 to 617 (restore)
        // and 577 to 596 (minimise), each 2 pixels from the next.
        const int bar = std::min<int>(kCaptionHeight, s.area.bottom - s.area.top);
        const int size = std::max(1, bar - 4);
        RECT button{s.area.right - 2 - size, s.area.top + 2, s.area.right - 2, s.area.top + 2 + size};
        s.closeButton = button;
        button.left -= size + 2;
        button.right -= size + 2;
        s.restoreButton = button;
        button.left -= size + 2;
        button.right -= size + 2;
        s.minimizeButton = button;
        if (strip) *strip = s;
        return true;
    }
    return false;
}

LRESULT Deliver(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    bool own = false;
    {
        std::lock_guard lock(Sys().mu);
        WindowRec* w = Find(window);
        if (!w) return 0;
        own = OwnedByCaller(*w);
    }
    // A window of the calling thread gets the message at once and its answer is returned. One of
    // another thread gets it posted, so the caller neither waits for that thread nor learns the
    // answer, and sees 0. The lock is released first because the procedure may call the layer.
    if (own) return SendMessageA(window, message, wparam, lparam);
    PostTo(window, message, wparam, lparam);
    return 0;
}

}  // namespace window::detail

using namespace window::detail;

namespace window {

void PrepareStartup() { PrepareSdl(); }

bool Startup(Backend backend) {
    std::lock_guard start(StartMutex());
    System& s = Sys();
    // Later calls get the outcome of the first start, whatever backend they name.
    if (s.started) return s.displayFailure.empty();
    std::string failure;
    std::unique_ptr<IBackend> sdl;
    const bool headless =
        backend == Backend::kHeadless || (backend == Backend::kAuto && WantHeadless());
    if (!headless) {
        sdl = MakeSdlBackend();
        if (!sdl->Start(failure)) {
            // Its thread may still come back to it.
            if (!sdl->Stop()) static_cast<void>(sdl.release());
            sdl.reset();
            // An empty failure text is what marks success, here and in CreateWindowExA, so a
            // failed start must leave some text.
            if (failure.empty()) failure = "the display could not be used";
        }
    }
    std::lock_guard lock(s.mu);
    // Read before `sdl` is moved into `s.backend`, which leaves it null; the desktop size is taken
    // first for the same reason.
    s.headless = sdl == nullptr;
    s.displayFailure = failure;
    if (sdl) s.desktop = sdl->Desktop();
    s.backend = std::move(sdl);
    s.mode = s.desktop;
    s.modeChanged = false;
    RegisterSystemClasses(s);
    s.listBoxPainter = PaintListBox;
    s.started = true;
    ReportScreenMode(s.mode);
    return failure.empty();
}

std::string StartupFailure() {
    System& s = Sys();
    std::lock_guard lock(s.mu);
    return s.displayFailure;
}

void Shutdown() {
    std::lock_guard start(StartMutex());
    System& s = Sys();
    std::unique_ptr<IBackend> backend;
    {
        std::lock_guard lock(s.mu);
        if (!s.started) return;
        // Threads may still hold their queue through a shared pointer after the table is cleared.
        // Marking it dead and waking it lets them notice; pending sends are answered with 0.
        for (auto& [id, q] : s.queues) {
            q->alive = false;
            FailSends(*q, nullptr);
            q->cv.notify_all();
        }
        s.queues.clear();
        // The records go without WM_DESTROY, so no window procedure runs during the stop.
        s.windows.clear();
        s.classes.clear();
        s.contexts.clear();
        s.keys.fill(0);
        s.cursor = {};
        s.active = s.focus = s.mouseOver = nullptr;
        s.stripPressed = 0;
        // Back to the headless default, which also undoes SetHeadlessDesktop. A start on a display
        // replaces it with the real size.
        s.desktop = DisplayMode{1920, 1080, 32, 60};
        s.mode = s.desktop;
        s.modeChanged = false;
        s.observers.clear();
        s.messageBoxPolicy = nullptr;
        s.listBoxPainter = nullptr;
        s.displayFailure.clear();
        ++s.generation;
        s.started = false;
        // Taken out so that Stop runs with `s.mu` free and cannot hold up a thread that wants the
        // lock.
        backend = std::move(s.backend);
    }
    // When Stop reports that the thread did not end, the object is deliberately left allocated,
    // because that thread may still use it.
    if (backend && !backend->Stop()) static_cast<void>(backend.release());
}

bool IsHeadless() {
    System& s = Started();
    std::lock_guard lock(s.mu);
    return s.headless;
}

bool IsFullScreen(HWND window) {
    return ReadWindow(window, [](const WindowRec& w) { return w.fullScreen; });
}

SIZE OutputSize(HWND window) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    SIZE out{};
    if (w) ViewportOf(*w, &out);
    return out;
}

void AddIconResource(const std::string& name, const Picture& picture) {
    AddNamedIcon(name, picture);
}

Picture WindowIcon(HWND window) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    const WindowRec* w = Find(window);
    const NativeState state = w ? NativeStateOf(*w) : NativeState{};
    return state.icon ? *state.icon : Picture{};
}

bool GetCaptionStrip(HWND parent, CaptionStrip* strip) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(parent);
    return w && StripOf(*w, strip);
}

bool SetDragArea(HWND window, const RECT& area) {
    {
        System& s = Started();
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return false;
        w->dragArea = area;
    }
    SyncNative(window);
    return true;
}

RECT DragArea(HWND window) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    const WindowRec* w = Find(window);
    return w ? w->dragArea : RECT{};
}

}  // namespace window

// ---- Win32-shaped calls --------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    // A class needs a non-empty name and a procedure. A name already taken in any letter case,
    // "LISTBOX" included, also gives 0 and leaves the first class as it was.
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) return 0;
    System& s = Started();
    std::lock_guard lock(s.mu);
    const std::string key = ToUpper(wc->lpszClassName);
    if (s.classes.count(key)) return 0;
    WindowClass& c = s.classes[key];
    c.wc = *wc;
    c.name = wc->lpszClassName;
    // Values up to 0xFFFF are resource numbers packed into the pointer, not addresses, and must
    // not be read as text. They are stored as no menu name.
    c.menuName = wc->lpszMenuName && reinterpret_cast<uintptr_t>(wc->lpszMenuName) > 0xFFFF
                     ? wc->lpszMenuName
                     : "";
    // The structure is pointed at the table's own copies, so the caller may free its strings after
    // registering. GetClassInfoExA hands out these same pointers, which hold until the class is
    // removed.
    c.wc.lpszClassName = c.name.c_str();
    c.wc.lpszMenuName = c.menuName.empty() ? nullptr : c.menuName.c_str();
    return static_cast<ATOM>(0xC000 + s.classes.size());
}

BOOL GetClassInfoExA(HINSTANCE, LPCSTR className, WNDCLASSEXA* out) {
    if (!className || !out) return FALSE;
    System& s = Started();
    std::lock_guard lock(s.mu);
    auto it = s.classes.find(ToUpper(className));
    if (it == s.classes.end()) return FALSE;
    *out = it->second.wc;
    return TRUE;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    if (!className) return FALSE;
    System& s = Started();
    std::lock_guard lock(s.mu);
    auto it = s.classes.find(ToUpper(className));
    // The layer's own classes cannot be removed, nor can one that a window still uses, since the
    // window's icon is looked up through its class.
    if (it == s.classes.end() || it->second.system) return FALSE;
    for (auto& [h, w] : s.windows)
        if (ToUpper(w->className.c_str()) == it->first) return FALSE;  // still in use
    s.classes.erase(it);
    return TRUE;
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    if (reinterpret_cast<uintptr_t>(name) > 0xFFFF) return window::detail::NamedIcon(name);
    // Numeric names become opaque handles: 32512 gives 32513, and even 0 gives a non-null value.
    // The set low bit keeps them apart from picture addresses, which are aligned.
    return reinterpret_cast<HICON>(reinterpret_cast<uintptr_t>(name) | 0x1);
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    return reinterpret_cast<HCURSOR>(reinterpret_cast<uintptr_t>(name) | 0x1);
}

HMENU LoadMenuA(HINSTANCE, LPCSTR) { return nullptr; }

BOOL SetMenu(HWND window, HMENU menu) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    // A child has no menu bar; its menu argument was its id. For other windows the rectangle stays
    // as it is, so a first menu takes 20 rows from the client height.
    if (!w || (w->style & WS_CHILD)) return FALSE;
    w->menu = menu;
    return TRUE;
}

HMENU GetMenu(HWND window) {
    return ReadWindow(window, [](const WindowRec& w) { return w.menu; });
}

BOOL DestroyMenu(HMENU menu) { return menu ? TRUE : FALSE; }

HMENU GetSystemMenu(HWND window, BOOL) {
    // The window's own handle serves as its system menu. It is only a non-null token, which is all
    // DeleteMenu looks at.
    return IsWindow(window) ? reinterpret_cast<HMENU>(window) : nullptr;
}

BOOL DeleteMenu(HMENU menu, UINT, UINT) { return menu ? TRUE : FALSE; }

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    if (!className) return nullptr;
    System& s = Started();
    HWND hwnd;
    NativeState native;
    bool wantNative;
    {
        std::lock_guard lock(s.mu);
        auto cls = s.classes.find(ToUpper(className));
        if (cls == s.classes.end()) return nullptr;
        if (parent && !Find(parent)) return nullptr;
        if (!s.displayFailure.empty()) return nullptr;
        auto rec = std::make_unique<WindowRec>();
        // Windows and input contexts draw from one counter, so their handles never coincide.
        // Shutdown does not reset it, so a handle from before a restart does not name a new
        // window.
        s.nextHandle += 4;
        hwnd = reinterpret_cast<HWND>(s.nextHandle);
        rec->hwnd = hwnd;
        rec->className = cls->second.name;
        rec->classStyle = cls->second.wc.style;
        rec->proc = cls->second.wc.lpfnWndProc;
        rec->instance = instance;
        // Visible, minimised and maximised live in their own fields, not in `style`. The window
        // starts hidden; ShowWindow below applies the requested state, and GetWindowLongPtrA puts
        // the bits back together.
        rec->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        rec->exStyle = exStyle;
        rec->parent = parent;
        // For a child the menu argument is its control id, as in Win32.
        if (style & WS_CHILD) {
            rec->id = reinterpret_cast<LONG_PTR>(menu);
        } else {
            rec->menu = menu;
        }
        // A default `x` overrides `y` as well, and a default width sets the height too, so the
        // other value of each pair is ignored.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) {
            width = 640;
            height = 480;
        }
        rec->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
        rec->title = windowName ? windowName : "";
        // The window belongs to the calling thread: its messages go to this queue, and only this
        // thread can destroy it.
        rec->queue = QueueOfCurrentThread();
        s.nextHandle += 4;
        rec->context = reinterpret_cast<HIMC>(s.nextHandle);
        rec->attached = rec->context;
        s.contexts[rec->context] = ImeState{};
        wantNative = rec->TopLevel() && s.backend != nullptr;
        // Taken before the record is moved into the table, which leaves `rec` null.
        native = NativeStateOf(*rec);
        s.windows[hwnd] = std::move(rec);
    }
    if (wantNative) {
        const bool made = s.backend->CreateNative(hwnd, native);
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(hwnd);
        // The lock was free while the native window was made, so the record is looked up again
        // rather than kept from before. On failure the entry is taken out and no message has been
        // sent.
        if (!made || !w) {
            Unlink(s, hwnd);
            return nullptr;
        }
        w->hasNative = true;
    }
    // CREATESTRUCTA lists height before width and `y` before `x`. The values are those after the
    // defaults were filled in, while `style` is still the caller's, with its show bits.
    CREATESTRUCTA create{param,     instance, menu,       parent,    height, width,
                         y,         x,        static_cast<LONG>(style), windowName, className,
                         exStyle};
    // WM_CREATE comes before the window is shown, and an answer of -1 cancels the creation.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The WM_CREATE handler may have destroyed the window, and so may the messages sent by
    // ShowWindow; hence the check here and again at the return.
    if ((style & WS_VISIBLE) && IsWindow(hwnd)) {
        ShowWindow(hwnd, (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                         : (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                 : SW_SHOW);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND window) {
    System& s = Started();
    std::vector<HWND> children;
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        // Only the owning thread may destroy a window. The mark makes a second call from inside
        // the WM_DESTROY handler return FALSE instead of recursing.
        if (!w || w->destroying || !OwnedByCaller(*w)) return FALSE;
        w->destroying = true;
        // Children are copied out because each nested call erases from `s.windows`. They are gone
        // before this window gets its own WM_DESTROY.
        for (auto& [h, c] : s.windows)
            if (c->parent == window) children.push_back(h);
    }
    for (HWND child : children) DestroyWindow(child);
    bool wasActive;
    {
        std::lock_guard lock(s.mu);
        wasActive = s.active == window;
    }
    // Done while the window still exists, so it receives its WM_ACTIVATE and WM_ACTIVATEAPP before
    // WM_DESTROY.
    if (wasActive) Activate(nullptr);
    SendMessageA(window, WM_DESTROY, 0, 0);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    bool native;
    std::vector<HWND> changed;
    bool textInput = false;
    HWND parent = nullptr;
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        // Looked up again because handlers ran since the last lock. Both values must be read
        // before Unlink frees the record; the backend calls that use them follow after the lock.
        textInput = w && w->textInputOn;
        parent = w ? w->parent : nullptr;
        native = Unlink(s, window);
        changed = ReviewFullScreen();
    }
    if (textInput && s.backend) s.backend->SetTextInput(window, false, RECT{});
    if (native && s.backend) s.backend->DestroyNative(window);
    SyncNative(changed);
    // The window may have been the caption strip over its parent, so the parent's picture is shown
    // again.
    if (parent && window::IsFullScreen(parent)) ShowPicture(parent, nullptr);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    return Find(window) ? TRUE : FALSE;
}

HWND GetParent(HWND window) {
    return ReadWindow(window, [](const WindowRec& w) { return w.parent; });
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    if (!w) return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWLP_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    case GWL_STYLE:
        // The state bits are merged back in, so a program that tests WS_VISIBLE or WS_MINIMIZE
        // sees the current state, not the style given at creation.
        return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0) |
                                     (w->minimized ? WS_MINIMIZE : 0) |
                                     (w->maximized ? WS_MAXIMIZE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    default: return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    const LONG_PTR previous = GetWindowLongPtrA(window, index);
    System& s = Sys();
    std::vector<HWND> changed;
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return 0;
        switch (index) {
        case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
        case GWLP_ID: w->id = value; break;
        case GWLP_USERDATA: w->userData = value; break;
        case GWL_STYLE: {
            const DWORD style = static_cast<DWORD>(value);
            // Of the state bits only WS_VISIBLE is taken over; the minimised and maximised states
            // change through ShowWindow.
            w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
            w->visible = (style & WS_VISIBLE) != 0;
            break;
        }
        case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
        // An index with no case here, the parent among them, changes nothing and returns 0.
        default: return 0;
        }
        // A new style can start or end full screen, for example when a covering window loses its
        // caption while a mode is set.
        changed = ReviewFullScreen();
    }
    SyncNative(changed);
    return previous;
}

LONG GetWindowLongA(HWND window, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    // Styles are bit sets, so they are widened without a sign: 0x80000000 arrives as a negative
    // LONG and would otherwise fill the upper 32 bits. Other values keep their sign, so -1 stays
    // -1.
    const LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE)
                           ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                           : static_cast<LONG_PTR>(value);
    return static_cast<LONG>(SetWindowLongPtrA(window, index, v));
}

BOOL ShowWindow(HWND window, int command) {
    System& s = Started();
    bool wasVisible;
    bool activate = false;
    bool deactivate = false;
    bool sizeMessage = false;
    WPARAM sizeKind = SIZE_RESTORED;
    LPARAM sizeValue = 0;
    std::vector<HWND> changed;
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return FALSE;
        wasVisible = w->visible;
        const bool wasMinimized = w->minimized;
        const bool wasMaximized = w->maximized;
        switch (command) {
        case SW_HIDE:
            w->visible = false;
            deactivate = s.active == window;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            w->visible = true;
            w->minimized = w->maximized = false;
            activate = true;
            break;
        case SW_SHOWMAXIMIZED:
            w->visible = true;
            w->minimized = false;
            w->maximized = true;
            activate = true;
            break;
        // Leaves a minimised window minimised; the test after the switch then keeps it from being
        // activated.
        case SW_SHOW:
            w->visible = true;
            activate = true;
            break;
        case SW_SHOWNOACTIVATE:
            w->visible = true;
            w->minimized = false;
            break;
        case SW_SHOWNA:
            w->visible = true;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            // A minimised window still counts as visible; code that needs it on screen tests both
            // fields.
            w->visible = true;
            w->minimized = true;
            deactivate = s.active == window;
            break;
        default: return wasVisible ? TRUE : FALSE;
        }
        activate = activate && w->TopLevel() && !w->minimized;
        // WM_SIZE reports a change of state, so plain showing or hiding sends none. Maximising
        // does not alter the stored rectangle: the size sent is the client size it already had, or
        // 0 when minimised.
        if (w->minimized != wasMinimized || w->maximized != wasMaximized) {
            sizeMessage = true;
            sizeKind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
            sizeValue = w->minimized ? 0 : MAKELPARAM(w->ClientWidth(), w->ClientHeight());
        }
        if (w->visible && (!wasVisible || wasMinimized != w->minimized)) w->needsPaint = true;
        changed = ReviewFullScreen();
    }
    // The order is fixed: the real window is brought up to date first, then WM_SIZE goes out, then
    // the activation messages, all with the lock free.
    SyncNative(window);
    SyncNative(changed);
    // A captioned window over a full-screen parent is drawn in the parent's picture, so showing or
    // hiding it needs that picture shown again.
    if (HWND parent = GetParent(window); parent && window::IsFullScreen(parent)) ShowPicture(parent, nullptr);
    if (sizeMessage) Deliver(window, WM_SIZE, sizeKind, sizeValue);
    if (deactivate) Activate(nullptr);
    if (activate) Activate(window);
    return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
    bool paint;
    {
        System& s = Started();
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return FALSE;
        paint = w->needsPaint && w->visible && OwnedByCaller(*w);
        // Cleared before WM_PAINT is sent, so an InvalidateRect made while painting asks for
        // another one. A window of another thread is not painted here, though the call still
        // returns TRUE.
        if (paint) w->needsPaint = false;
    }
    if (paint) SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL AnimateWindow(HWND window, DWORD, DWORD flags) {
    if (!IsWindow(window)) return FALSE;
    // There is no animation: the change is immediate and the duration is ignored.
    ShowWindow(window, (flags & AW_HIDE) ? SW_HIDE : SW_SHOW);
    return TRUE;
}

BOOL IsIconic(HWND window) {
    return ReadWindow(window, [](const WindowRec& w) { return w.minimized; });
}

BOOL IsZoomed(HWND window) {
    return ReadWindow(window, [](const WindowRec& w) { return w.maximized; });
}

BOOL IsWindowVisible(HWND window) {
    return ReadWindow(window, [](const WindowRec& w) { return w.visible; });
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    System& s = Started();
    bool resized = false;
    LPARAM size = 0;
    bool activate = false;
    std::vector<HWND> changed;
    {
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return FALSE;
        const int oldW = w->ClientWidth();
        const int oldH = w->ClientHeight();
        if (!(flags & SWP_NOMOVE)) {
            const LONG width = w->rect.right - w->rect.left;
            const LONG height = w->rect.bottom - w->rect.top;
            w->rect = {x, y, x + width, y + height};
        }
        if (!(flags & SWP_NOSIZE)) {
            // Sizes count from the corner just moved to. {10, 10, 110, 60} with position (20, 20)
            // and size 200x80 becomes {20, 20, 220, 100}; with SWP_NOSIZE it would be {20, 20,
            // 120, 70}.
            w->rect.right = w->rect.left + std::max(0, cx);
            w->rect.bottom = w->rect.top + std::max(0, cy);
        }
        if (!(flags & SWP_NOZORDER)) {
            // The topmost bit is all that is kept of the z-order; other `insertAfter` values have
            // no effect.
            if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
        }
        if (flags & SWP_SHOWWINDOW) w->visible = true;
        if (flags & SWP_HIDEWINDOW) w->visible = false;
        // Client sizes are compared, so a pure move sends no WM_SIZE. The recorded output size
        // belongs to the old client area and is cleared, which makes ViewportOf fall back to the
        // new client size.
        if (w->ClientWidth() != oldW || w->ClientHeight() != oldH) {
            resized = true;
            w->outW = w->outH = 0;
            w->needsPaint = true;
            size = MAKELPARAM(w->ClientWidth(), w->ClientHeight());
        }
        // Only a visible, unminimised top-level window of the calling thread is activated, and a
        // call that hides never activates.
        activate = !(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && w->visible && w->TopLevel() &&
                   !w->minimized && OwnedByCaller(*w);
        changed = ReviewFullScreen();
    }
    SyncNative(window);
    SyncNative(changed);
    if (resized) Deliver(window, WM_SIZE, SIZE_RESTORED, size);
    if (activate) Activate(window);
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    // Adds the same frame that ClientWidth and ClientHeight subtract, so a window made with the
    // result gets the client size asked for. {0, 0, 640, 480} with a caption, no sizing frame and
    // a menu becomes {-3, -46, 643, 483}.
    const FrameSize f = FrameOf(style, menu != FALSE, exStyle);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    const auto client = ReadWindow(window, [](const WindowRec& w) {
        // The optional separates a missing window from one whose client area is really 0x0.
        return std::optional<RECT>(RECT{0, 0, w.ClientWidth(), w.ClientHeight()});
    });
    if (!client) return FALSE;
    *rect = *client;
    return TRUE;
}

// A child's rectangle is kept relative to its parent's client area.
BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    const auto screen = ReadWindow(window, [](const WindowRec& w) {
        RECT r = w.rect;
        if (const WindowRec* parent = Find(w.parent); parent && (w.style & WS_CHILD)) {
            const POINT o = ClientOrigin(*parent);
            r = {r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
        }
        return std::optional<RECT>(r);
    });
    if (!screen) return FALSE;
    *rect = *screen;
    return TRUE;
}

// Moves a point by the window's client origin: +1 to the screen, -1 back.
static BOOL OffsetByClientOrigin(HWND window, POINT* point, int sign) {
    if (!point) return FALSE;
    const auto origin =
        ReadWindow(window, [](const WindowRec& w) { return std::optional<POINT>(ClientOrigin(w)); });
    if (!origin) return FALSE;
    point->x += sign * origin->x;
    point->y += sign * origin->y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) { return OffsetByClientOrigin(window, point, -1); }

BOOL ClientToScreen(HWND window, POINT* point) { return OffsetByClientOrigin(window, point, +1); }

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    {
        System& s = Started();
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return FALSE;
        w->title = text ? text : "";
    }
    SyncNative(window);
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    if (!w) return 0;
    // One byte is kept for the terminator: a 10-byte title in a buffer of 8 gives 7 bytes and
    // returns 7.
    const int n = std::min<int>(size - 1, static_cast<int>(w->title.size()));
    std::memcpy(buffer, w->title.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}

BOOL BringWindowToTop(HWND window) {
    HWND top = TopLevelOf(window);
    if (!top) return FALSE;
    bool visible;
    {
        std::lock_guard lock(Sys().mu);
        WindowRec* w = Find(top);
        visible = w && w->visible && !w->minimized;
    }
    // A hidden or minimised window is left as it is, yet the call still succeeds because the
    // window exists.
    if (visible) Activate(top);
    return TRUE;
}

HWND GetActiveWindow() {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(s.active);
    // The active window is reported only to the thread that owns it; GetForegroundWindow reports
    // it to any thread.
    return w && OwnedByCaller(*w) ? s.active : nullptr;
}

HWND SetActiveWindow(HWND window) {
    HWND top = TopLevelOf(window);
    if (!top) return nullptr;
    // Returns the window active before, which is null when there was none. A null result is
    // therefore no proof of failure, and SetForegroundWindow also asks IsWindow.
    return Activate(top);
}

HWND GetForegroundWindow() {
    System& s = Started();
    std::lock_guard lock(s.mu);
    return s.active;
}

BOOL SetForegroundWindow(HWND window) { return SetActiveWindow(window) != nullptr || IsWindow(window); }

HWND GetFocus() {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(s.focus);
    return w && OwnedByCaller(*w) ? s.focus : nullptr;
}

HWND SetFocus(HWND window) {
    HWND previous = GetFocus();
    if (!window) return previous;
    HWND top = TopLevelOf(window);
    if (!top) return nullptr;
    // Comes before the focus is set, because Activate gives the focus to the top-level window when
    // it changes the active one and would overwrite the child's.
    Activate(top);
    {
        std::lock_guard lock(Sys().mu);
        Sys().focus = window;
    }
    return previous;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    if (!w) return FALSE;
    w->needsPaint = true;
    // The owning thread may be asleep in its queue; it is woken so that it can notice the paint
    // flag. The rectangle is not used: the window is marked as a whole.
    if (w->queue) w->queue->cv.notify_all();
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    WindowRec* w = Find(window);
    if (!w) return FALSE;
    w->needsPaint = false;
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!paint) return nullptr;
    *paint = PAINTSTRUCT{};
    {
        System& s = Started();
        std::lock_guard lock(s.mu);
        WindowRec* w = Find(window);
        if (!w) return nullptr;
        // Cleared at the start of painting, so an invalidation made before EndPaint stays pending.
        // The paint rectangle is always the full client area.
        w->needsPaint = false;
        paint->rcPaint = {0, 0, w->ClientWidth(), w->ClientHeight()};
    }
    // The device context stands for the window until the text layer gives
    // windows real ones.
    paint->hdc = reinterpret_cast<HDC>(window);
    // Sent after the lock is released. As in Win32, an answer of 0 means the background was not
    // erased, and `fErase` passes that on to the painter.
    paint->fErase = SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0;
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

int GetSystemMetrics(int index) {
    switch (index) {
    // The set mode counts, not the real desktop: after a change to 640x480 this is 640, the width
    // a window must cover to be shown full screen.
    case SM_CXSCREEN: return static_cast<int>(window::CurrentDisplayMode().width);
    case SM_CYSCREEN: return static_cast<int>(window::CurrentDisplayMode().height);
    case SM_CXBORDER:
    // The frame metrics are the constants FrameOf uses, so sizes a program adds up from them agree
    // with AdjustWindowRectEx.
    case SM_CYBORDER: return kBorder;
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CYMENU: return kMenuHeight;
    case SM_SWAPBUTTON: return 0;  // buttons arrive as the user's logical buttons
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizeFrame;
    default: return 0;
    }
}
