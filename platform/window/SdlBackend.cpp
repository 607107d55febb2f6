// The SDL2 backend: one thread owns SDL's video and events.  Other threads
// hand it work as tasks; it turns SDL's events into the layer's events.
//
// No other thread calls SDL's video or event functions, not even to wake the
// display thread (SDL_PushEvent writes to the display's connection where
// that thread waits in SDL_WaitEventTimeout): work handed over is told by a
// counter of our own, and the display thread waits on it and on the
// display's connection itself.  So only the display thread can ever meet a
// broken connection, and Xlib's handler of that, which cannot return, holds
// no thread the program waits for.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"
#include "platform/os/StopSignal.h"
#include "platform/window/WindowSystem.h"

namespace window::detail {
namespace {

// How pictures reach a window.  A picture shown at its own size needs no
// GPU: SDL's software renderer copies it into the window's surface, and no GL
// stack is loaded (loading one costs hundreds of milliseconds at start-up,
// more where GL itself runs in software).  The first picture that must be
// scaled (full screen, a resized window) moves the window to an accelerated
// renderer for good.  GLOAM_RENDERER=software or accelerated fixes the kind.
enum class RendererKind { kAuto, kSoftware, kAccelerated };

RendererKind RendererSetting() {
    const char* setting = std::getenv("GLOAM_RENDERER");
    if (setting == nullptr) return RendererKind::kAuto;
    if (std::strcmp(setting, "software") == 0) return RendererKind::kSoftware;
    if (std::strcmp(setting, "accelerated") == 0) return RendererKind::kAccelerated;
    return RendererKind::kAuto;
}

// An accelerated renderer where one can be made, else the software one.
SDL_Renderer* MakeRenderer(SDL_Window* window, bool accelerated) {
    SDL_Renderer* renderer = accelerated ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) std::fprintf(stderr, "window: SDL_CreateRenderer failed: %s\n", SDL_GetError());
    return renderer;
}

// Set once the display's connection is gone: nothing may touch it again.
std::atomic<bool> g_DisplayLost{false};
// The process whose display thread set the handler below.
std::atomic<pid_t> g_DisplayProcess{0};

// Xlib calls this on the display thread when its connection to the X server
// breaks (the desktop session ended, the server died), and ends the process
// with exit() if it returns, running the program's destructors under threads
// that still use them.  Instead the loss is noted, the program is asked to
// end as at the end of a session, and the display thread stays here for
// good; the backend then neither waits for it nor posts it work.
//
// A child that SDL forked to show a message box has this handler too (and a
// connection of its own): it ends at once, and the box's caller on the
// display thread hears that the box failed.
int OnDisplayLost(void* /*display*/) {
    if (getpid() != g_DisplayProcess.load()) _exit(1);
    g_DisplayLost.store(true);
    static const char kSaid[] = "window: the connection to the display was lost\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
    kill(getpid(), SIGHUP);
    for (;;) pause();
}

// Xlib's handler of a lost connection replaced, where SDL runs on X11 (SDL
// loads Xlib itself, so it is looked up rather than linked).
void CatchDisplayLoss() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    g_DisplayProcess.store(getpid());
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(OnDisplayLost);
    dlclose(xlib);  // SDL keeps it loaded
}

// The file descriptor of the display's connection (X11), or -1.
int ConnectionOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return -1;
    using Number = int (*)(Display*);
    const auto number = reinterpret_cast<Number>(dlsym(xlib, "XConnectionNumber"));
    const int fd = number != nullptr ? number(info.info.x11.display) : -1;
    dlclose(xlib);
    return fd;
}

// How long the display thread may take to end when the layer stops.
constexpr auto kStopBound = std::chrono::seconds(3);

// How long a step of the layer's start may take: the search for the session
// bus, the display's start (its connection, its input method, the desktop's
// mode).  A step that takes longer is given up, its display taken for one
// that does not answer (a server that stopped, a helper that hangs); the
// engine allows as long for its window.
constexpr auto kStartBound = std::chrono::seconds(10);

// Waits for a step of the start that runs on a thread of its own: true once
// it is done; false when the program is asked to end meanwhile or the step
// outlasts kStartBound, `failure` saying which.
template <class T>
bool AwaitStart(std::future<T>& step, const char* what, std::string& failure) {
    const auto until = std::chrono::steady_clock::now() + kStartBound;
    while (step.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (os::StopRequested()) {
            failure = std::string("the program was asked to end during ") + what;
        } else if (std::chrono::steady_clock::now() >= until) {
            failure = std::string(what) + " did not end within " + std::to_string(kStartBound.count()) + " seconds";
        } else {
            continue;
        }
        return false;
    }
    return true;
}

// The line that says a step of the start was given up, its thread left where it is.
void SayLeft(const std::string& failure) {
    std::fprintf(stderr, "window: %s; it is left where it is\n", failure.c_str());
}

// Set while a search for the session bus made by PrepareSdl has not ended.
std::atomic<bool> g_SearchingSessionBus{false};

// Whether SDL's start would have libdbus search for the session bus by
// starting a helper program (dbus-launch): no address in the environment,
// no bus in the runtime folder (where libdbus looks next), and an X display
// to ask.
bool SessionBusUnknown() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return false;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return true;
    struct stat bus {};
    const std::string path = std::string(runtime) + "/bus";
    return stat(path.c_str(), &bus) != 0 || !S_ISSOCK(bus.st_mode) || bus.st_uid != getuid();
}

// The answer of work done on the display thread, or `lost` once the display
// is gone (the thread may never come back from the work it was doing).
template <class T>
T AwaitAnswer(std::future<T>& result, T lost) {
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (g_DisplayLost.load()) return lost;
    }
    return result.get();
}

struct Native {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool accelerated = false;  // the renderer was asked to be (it may have fallen back)
    SDL_Texture* texture = nullptr;
    int textureW = 0;
    int textureH = 0;
    NativeState applied;
    std::shared_ptr<const Picture> picture;
    int canvasW = 0;
    int canvasH = 0;
    bool hasStrip = false;
    CaptionStrip strip;
};

class SdlBackend final : public IBackend {
public:
    ~SdlBackend() override {
        if (Stop() && wake_ >= 0) close(wake_);
    }

    bool Start(std::string& failure) override {
        // SDL's start would wait behind that search (and could start one of
        // its own beside it).
        if (g_SearchingSessionBus.load()) {
            failure = "the search for the session bus did not end";
            return false;
        }
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        auto started = std::make_shared<std::promise<bool>>();
        std::future<bool> result = started->get_future();
        std::promise<void> ended;
        ended_ = ended.get_future();
        thread_ = std::thread([this, started, ended = std::move(ended)]() mutable {
            Run(*started);
            ended.set_value();
        });
        if (!AwaitStart(result, "the display's start", failure)) {
            if (Settle(kAbandoned)) {
                SayLeft(failure);
                thread_.detach();
                return false;
            }
            failure.clear();  // it started meanwhile
        }
        if (result.get()) return true;
        failure = failure_;
        thread_.join();
        return false;
    }

    bool Stop() override {
        if (start_.load() == kAbandoned) return false;
        if (!thread_.joinable()) return true;
        Post([this] { quit_ = true; });
        if (!AwaitEnd()) {
            thread_.detach();
            return false;
        }
        thread_.join();
        return true;
    }

    DisplayMode Desktop() override { return desktop_; }

    bool CreateNative(HWND window, const NativeState& state) override {
        auto made = std::make_shared<std::promise<bool>>();
        std::future<bool> result = made->get_future();
        Post([this, window, state, made] { made->set_value(Create(window, state)); });
        return AwaitAnswer(result, false);
    }

    void DestroyNative(HWND window) override {
        Post([this, window] { Destroy(window); });
    }

    void UpdateNative(HWND window, const NativeState& state) override {
        Post([this, window, state] { Apply(window, state); });
    }

    void PresentNative(HWND window, std::shared_ptr<const Picture> picture, int canvasW, int canvasH,
                       const CaptionStrip* strip) override {
        // Only the newest picture of a window waits; a busy display thread
        // skips pictures instead of queueing them.
        {
            std::lock_guard lock(tasksMutex_);
            Pending& p = pending_[window];
            p.picture = std::move(picture);
            p.canvasW = canvasW;
            p.canvasH = canvasH;
            p.hasStrip = strip != nullptr;
            p.strip = strip ? *strip : CaptionStrip{};
            if (p.queued) return;
            p.queued = true;
        }
        Post([this, window] { TakePending(window); });
    }

    void WarpMouse(HWND window, int outX, int outY) override {
        Post([this, window, outX, outY] {
            auto it = natives_.find(window);
            if (it == natives_.end()) return;
            float sx = 1, sy = 1;
            Scale(it->second, &sx, &sy);
            SDL_WarpMouseInWindow(it->second.window, static_cast<int>(outX / sx),
                                  static_cast<int>(outY / sy));
        });
    }

    void SetTextInput(HWND window, bool on, const RECT& area) override {
        Post([this, window, on, area] {
            if (!on) {
                if (textWindow_ == window) {
                    SDL_StopTextInput();
                    textWindow_ = nullptr;
                }
                return;
            }
            auto it = natives_.find(window);
            if (it == natives_.end()) return;
            float sx = 1, sy = 1;
            Scale(it->second, &sx, &sy);
            SDL_Rect r{static_cast<int>(area.left / sx), static_cast<int>(area.top / sy), 1, 1};
            SDL_SetTextInputRect(&r);
            if (textWindow_ != window || !SDL_IsTextInputActive()) SDL_StartTextInput();
            textWindow_ = window;
        });
    }

    int ShowMessageBox(const MessageBoxRequest& request) override {
        auto answered = std::make_shared<std::promise<int>>();
        std::future<int> result = answered->get_future();
        Post([this, request, answered] { answered->set_value(Box(request)); });
        return AwaitAnswer(result, 0);
    }

private:
    // The start's outcome, settled once: by the display thread when SDL's
    // video has started, or by Start when it gave up waiting.
    enum StartState { kStarting, kStarted, kAbandoned };

    // True when this call settled the start as `state`.
    bool Settle(StartState state) {
        StartState expected = kStarting;
        return start_.compare_exchange_strong(expected, state);
    }

    struct Pending {
        std::shared_ptr<const Picture> picture;
        int canvasW = 0;
        int canvasH = 0;
        bool hasStrip = false;
        CaptionStrip strip;
        bool queued = false;
    };

    void TakePending(HWND window) {
        Pending p;
        {
            std::lock_guard lock(tasksMutex_);
            auto it = pending_.find(window);
            if (it == pending_.end()) return;
            p = std::move(it->second);
            pending_.erase(it);
        }
        auto it = natives_.find(window);
        if (it == natives_.end()) return;
        Native& n = it->second;
        n.picture = std::move(p.picture);
        n.canvasW = p.canvasW;
        n.canvasH = p.canvasH;
        n.hasStrip = p.hasStrip;
        n.strip = p.strip;
        dirty_[window] = true;
    }

    // True once the display thread has ended; false when the display's
    // connection broke (the thread stays in the handler for good) or the
    // bound passed (a display that no longer answers): it is left as it is.
    bool AwaitEnd() {
        const auto until = std::chrono::steady_clock::now() + kStopBound;
        while (ended_.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            if (g_DisplayLost.load()) return false;
            if (std::chrono::steady_clock::now() < until) continue;
            std::fprintf(stderr, "window: the display thread did not end; it is left running\n");
            return false;
        }
        return true;
    }

    void Post(std::function<void()> task) {
        if (g_DisplayLost.load()) return;
        {
            std::lock_guard lock(tasksMutex_);
            tasks_.push_back(std::move(task));
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
    }

    // Waits until work is handed over or the display has something to say,
    // at most a moment: SDL keeps some of its state in its event pump (and
    // the display is not watched where its connection is not known).
    void WaitForWork() {
        SDL_PumpEvents();  // what drawing read from the connection in the meantime
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
        pollfd watched[2] = {{wake_, POLLIN, 0}, {connection_, POLLIN, 0}};
        poll(watched, 2, connection_ >= 0 ? 100 : 10);
        uint64_t handed = 0;
        [[maybe_unused]] const ssize_t taken = read(wake_, &handed, sizeof handed);
    }

    void Run(std::promise<bool>& started) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        // Window surfaces are the system's own framebuffers, never textures
        // of a GL renderer SDL would start for them.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        rendererKind_ = RendererSetting();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            failure_ = std::string("SDL video failed: ") + SDL_GetError();
            std::fprintf(stderr, "window: %s\n", failure_.c_str());
            started.set_value(false);
            return;
        }
        // A start given up meanwhile: nothing waits for this thread.
        if (!Settle(kStarted)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        SDL_DisplayMode dm{};
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0) {
            desktop_.width = static_cast<uint32_t>(dm.w);
            desktop_.height = static_cast<uint32_t>(dm.h);
            desktop_.bitsPerPixel = SDL_BITSPERPIXEL(dm.format) <= 16 ? 16 : 32;
            desktop_.refreshRate = dm.refresh_rate > 0 ? static_cast<uint32_t>(dm.refresh_rate) : 60;
        }
        CatchDisplayLoss();
        SDL_StopTextInput();
        started.set_value(true);
        while (!quit_) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) Handle(e);
            RunTasks();
            Redraw();
            if (!quit_) WaitForWork();
        }
        for (auto& [h, n] : natives_) Release(n);
        natives_.clear();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void RunTasks() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(tasksMutex_);
            tasks.swap(tasks_);
        }
        for (auto& t : tasks) t();
    }

    HWND WindowOf(Uint32 id) {
        auto it = ids_.find(id);
        return it == ids_.end() ? nullptr : it->second;
    }

    // Window coordinates to drawable pixels (high-density displays differ).
    void Scale(Native& n, float* sx, float* sy) {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(n.window, &ww, &wh);
        SDL_GetRendererOutputSize(n.renderer, &dw, &dh);
        *sx = ww > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
        *sy = wh > 0 && dh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
    }

    POINT ToOutput(HWND window, int x, int y) {
        auto it = natives_.find(window);
        if (it == natives_.end()) return {x, y};
        float sx = 1, sy = 1;
        Scale(it->second, &sx, &sy);
        return {static_cast<LONG>(static_cast<float>(x) * sx), static_cast<LONG>(static_cast<float>(y) * sy)};
    }

    void Handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_WINDOWEVENT: HandleWindow(e.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (HWND h = WindowOf(e.key.windowID))
                events::Key(h, VirtualKeyFromScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN,
                            e.key.repeat != 0);
            break;
        case SDL_MOUSEMOTION:
            if (HWND h = WindowOf(e.motion.windowID)) {
                const POINT p = ToOutput(h, e.motion.x, e.motion.y);
                events::MouseMove(h, p.x, p.y);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: HandleButton(e.button); break;
        case SDL_MOUSEWHEEL:
            if (HWND h = WindowOf(e.wheel.windowID)) {
                const int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                if (y) events::MouseWheel(h, y);
            }
            break;
        case SDL_TEXTEDITING:
            if (HWND h = WindowOf(e.edit.windowID)) events::TextEditing(h, e.edit.text, e.edit.start);
            break;
        case SDL_TEXTEDITING_EXT:
            // Long compositions come in a buffer the receiver frees.
            if (HWND h = WindowOf(e.editExt.windowID))
                events::TextEditing(h, e.editExt.text ? e.editExt.text : "", e.editExt.start);
            SDL_free(e.editExt.text);
            break;
        case SDL_TEXTINPUT:
            if (HWND h = WindowOf(e.text.windowID)) events::TextInput(h, e.text.text);
            break;
        default: break;
        }
    }

    void HandleButton(const SDL_MouseButtonEvent& b) {
        HWND h = WindowOf(b.windowID);
        if (!h) return;
        events::Button button;
        switch (b.button) {
        case SDL_BUTTON_LEFT: button = events::Button::kLeft; break;
        case SDL_BUTTON_RIGHT: button = events::Button::kRight; break;
        case SDL_BUTTON_MIDDLE: button = events::Button::kMiddle; break;
        default: return;
        }
        const POINT p = ToOutput(h, b.x, b.y);
        events::MouseButton(h, button, b.type == SDL_MOUSEBUTTONDOWN, p.x, p.y, b.clicks);
    }

    void HandleWindow(const SDL_WindowEvent& w) {
        HWND h = WindowOf(w.windowID);
        if (!h) return;
        switch (w.event) {
        case SDL_WINDOWEVENT_CLOSE: events::Close(h); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: events::Focus(h, true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: events::Focus(h, false); break;
        case SDL_WINDOWEVENT_MINIMIZED: events::Minimized(h); break;
        case SDL_WINDOWEVENT_RESTORED: events::Restored(h); break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // The canvas has its own size: the window is never maximised by
            // the system; the program hears of the request.
            SDL_RestoreWindow(natives_[h].window);
            events::Maximized(h);
            break;
        case SDL_WINDOWEVENT_LEAVE: events::MouseLeave(h); break;
        case SDL_WINDOWEVENT_EXPOSED:
            dirty_[h] = true;
            events::Exposed(h);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            int dw = 0, dh = 0;
            SDL_GetRendererOutputSize(natives_[h].renderer, &dw, &dh);
            events::Resized(h, dw, dh);
            dirty_[h] = true;
            break;
        }
        default: break;
        }
    }

    bool Create(HWND window, const NativeState& state) {
        Native n;
        n.window = SDL_CreateWindow(state.titleUtf8.c_str(), state.x, state.y,
                                    std::max(1, state.width), std::max(1, state.height),
                                    SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!n.window) {
            std::fprintf(stderr, "window: SDL_CreateWindow failed: %s\n", SDL_GetError());
            return false;
        }
        n.accelerated = rendererKind_ == RendererKind::kAccelerated;
        n.renderer = MakeRenderer(n.window, n.accelerated);
        if (!n.renderer) {
            SDL_DestroyWindow(n.window);
            return false;
        }
        n.applied = state;
        n.applied.bordered = true;
        n.applied.icon = nullptr;
        n.applied.visible = false;
        n.applied.minimized = false;
        n.applied.fullScreen = false;
        n.canvasW = state.width;
        n.canvasH = state.height;
        ids_[SDL_GetWindowID(n.window)] = window;
        natives_[window] = n;
        if (connection_ < 0) connection_ = ConnectionOf(n.window);
        Apply(window, state);
        return true;
    }

    void Release(Native& n) {
        if (n.texture) SDL_DestroyTexture(n.texture);
        if (n.renderer) SDL_DestroyRenderer(n.renderer);
        if (n.window) SDL_DestroyWindow(n.window);
        n = Native{};
    }

    void Destroy(HWND window) {
        auto it = natives_.find(window);
        if (it == natives_.end()) return;
        ids_.erase(SDL_GetWindowID(it->second.window));
        if (textWindow_ == window) {
            SDL_StopTextInput();
            textWindow_ = nullptr;
        }
        Release(it->second);
        natives_.erase(it);
        dirty_.erase(window);
    }

    void Apply(HWND window, const NativeState& s) {
        auto it = natives_.find(window);
        if (it == natives_.end()) return;
        Native& n = it->second;
        NativeState& a = n.applied;
        if (s.titleUtf8 != a.titleUtf8) SDL_SetWindowTitle(n.window, s.titleUtf8.c_str());
        if (s.icon != a.icon) SetIcon(n.window, s.icon);
        if (!EqualRect(s.dragArea, a.dragArea)) SetDragArea(n, s.dragArea);
        if (s.bordered != a.bordered && !s.fullScreen)
            SDL_SetWindowBordered(n.window, s.bordered ? SDL_TRUE : SDL_FALSE);
        if (s.fullScreen != a.fullScreen) {
            s.fullScreen ? EnterFullScreen(n) : LeaveFullScreen(n, s);
        } else if (!s.fullScreen) {
            if (s.width != a.width || s.height != a.height)
                SDL_SetWindowSize(n.window, std::max(1, s.width), std::max(1, s.height));
            if (s.x != a.x || s.y != a.y) SDL_SetWindowPosition(n.window, s.x, s.y);
        }
        if (s.visible != a.visible) s.visible ? SDL_ShowWindow(n.window) : SDL_HideWindow(n.window);
        if (s.visible && s.minimized != a.minimized)
            s.minimized ? SDL_MinimizeWindow(n.window) : SDL_RestoreWindow(n.window);
        a = s;
        n.canvasW = s.width;
        n.canvasH = s.height;
        dirty_[window] = true;
    }

    static bool EqualRect(const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    // The system moves the window when it is dragged by its drag area.
    static SDL_HitTestResult HitTest(SDL_Window*, const SDL_Point* point, void* data) {
        const RECT& r = static_cast<const Native*>(data)->applied.dragArea;
        const bool inside = point->x >= r.left && point->x < r.right && point->y >= r.top && point->y < r.bottom;
        return inside ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
    }

    static void SetDragArea(Native& n, const RECT& area) {
        const bool none = area.right <= area.left || area.bottom <= area.top;
        SDL_SetWindowHitTest(n.window, none ? nullptr : &SdlBackend::HitTest, &n);
    }

    static void SetIcon(SDL_Window* window, const std::shared_ptr<const Picture>& icon) {
        if (!icon || icon->width <= 0 || icon->height <= 0) return;
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(icon->pixels.data()), icon->width, icon->height, 32,
            icon->width * 4, SDL_PIXELFORMAT_RGB888);
        if (!surface) return;
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }

    // Desktop full screen.  Window managers honour the full-screen state;
    // without one the window is made a borderless desktop-sized window.
    // (SDL ignores size changes of a full-screen window, so the window is
    // sized first.)  The canvas is scaled there: the accelerated renderer is
    // taken first, while the window is still in its windowed place.
    void EnterFullScreen(Native& n) {
        Accelerate(n);
        SDL_SetWindowBordered(n.window, SDL_FALSE);
        SDL_SetWindowPosition(n.window, 0, 0);
        SDL_SetWindowSize(n.window, static_cast<int>(desktop_.width), static_cast<int>(desktop_.height));
        SDL_SetWindowFullscreen(n.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_RaiseWindow(n.window);
    }

    void LeaveFullScreen(Native& n, const NativeState& s) {
        SDL_SetWindowFullscreen(n.window, 0);
        SDL_SetWindowBordered(n.window, s.bordered ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowSize(n.window, std::max(1, s.width), std::max(1, s.height));
        SDL_SetWindowPosition(n.window, s.x, s.y);
    }

    void Redraw() {
        for (auto& [h, dirty] : dirty_) {
            if (!dirty) continue;
            dirty = false;
            auto it = natives_.find(h);
            if (it != natives_.end()) Draw(it->second);
        }
    }

    Viewport ViewportIn(Native& n) {
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(n.renderer, &ow, &oh);
        return ComputeViewport(n.canvasW, n.canvasH, ow, oh);
    }

    // Moves a window from the software renderer to an accelerated one.  SDL
    // makes the native window anew for GL at its windowed place and size,
    // keeping its id, title, icon and state.
    void Accelerate(Native& n) {
        if (n.accelerated || rendererKind_ != RendererKind::kAuto) return;
        if (n.texture) SDL_DestroyTexture(n.texture);
        n.texture = nullptr;
        SDL_DestroyRenderer(n.renderer);
        n.accelerated = true;
        n.renderer = MakeRenderer(n.window, true);
    }

    // The first picture that is not shown at its own size (a resized window)
    // needs the accelerated renderer.
    void ChooseRenderer(Native& n) {
        if (n.accelerated || !n.picture || n.picture->pixels.empty()) return;
        const Viewport vp = ViewportIn(n);
        if (vp.width != n.picture->width || vp.height != n.picture->height) Accelerate(n);
    }

    void Draw(Native& n) {
        ChooseRenderer(n);
        if (!n.renderer) return;
        SDL_SetRenderDrawColor(n.renderer, 0, 0, 0, 255);
        SDL_RenderClear(n.renderer);
        const Viewport vp = ViewportIn(n);
        if (n.picture && !n.picture->pixels.empty()) {
            const Picture& p = *n.picture;
            if (!n.texture || n.textureW != p.width || n.textureH != p.height) {
                if (n.texture) SDL_DestroyTexture(n.texture);
                n.texture = SDL_CreateTexture(n.renderer, SDL_PIXELFORMAT_RGB888,
                                              SDL_TEXTUREACCESS_STREAMING, p.width, p.height);
                n.textureW = p.width;
                n.textureH = p.height;
            }
            if (n.texture) {
                SDL_UpdateTexture(n.texture, nullptr, p.pixels.data(), p.width * 4);
                const SDL_Rect dst{vp.x, vp.y, vp.width, vp.height};
                SDL_RenderCopy(n.renderer, n.texture, nullptr, &dst);
            }
        }
        if (n.hasStrip) DrawStrip(n, vp);
        SDL_RenderPresent(n.renderer);
    }

    SDL_Rect ToRect(const Viewport& vp, const Native& n, const RECT& r) {
        const POINT a = CanvasToOutput(vp, n.canvasW, n.canvasH, {r.left, r.top});
        const POINT b = CanvasToOutput(vp, n.canvasW, n.canvasH, {r.right, r.bottom});
        return {a.x, a.y, std::max(1, static_cast<int>(b.x - a.x)), std::max(1, static_cast<int>(b.y - a.y))};
    }

    // The caption strip: a bar with minimise, restore and close boxes.  Its
    // title waits for the text layer.
    void DrawStrip(Native& n, const Viewport& vp) {
        const SDL_Rect bar = ToRect(vp, n, n.strip.area);
        SDL_SetRenderDrawColor(n.renderer, 48, 48, 56, 255);
        SDL_RenderFillRect(n.renderer, &bar);
        SDL_SetRenderDrawColor(n.renderer, 200, 200, 200, 255);
        for (const RECT* r : {&n.strip.minimizeButton, &n.strip.restoreButton, &n.strip.closeButton}) {
            const SDL_Rect box = ToRect(vp, n, *r);
            SDL_RenderDrawRect(n.renderer, &box);
        }
        const SDL_Rect m = ToRect(vp, n, n.strip.minimizeButton);
        SDL_RenderDrawLine(n.renderer, m.x + m.w / 4, m.y + 3 * m.h / 4, m.x + 3 * m.w / 4, m.y + 3 * m.h / 4);
        const SDL_Rect r = ToRect(vp, n, n.strip.restoreButton);
        const SDL_Rect inner{r.x + r.w / 4, r.y + r.h / 4, r.w / 2, r.h / 2};
        SDL_RenderDrawRect(n.renderer, &inner);
        const SDL_Rect c = ToRect(vp, n, n.strip.closeButton);
        SDL_RenderDrawLine(n.renderer, c.x + c.w / 4, c.y + c.h / 4, c.x + 3 * c.w / 4, c.y + 3 * c.h / 4);
        SDL_RenderDrawLine(n.renderer, c.x + 3 * c.w / 4, c.y + c.h / 4, c.x + c.w / 4, c.y + 3 * c.h / 4);
    }

    int Box(const MessageBoxRequest& request) {
        // The labels in the language the installed fonts draw.
        const std::vector<BoxButton> choices = BoxButtons(request.type, gdi::HasJapaneseFace());
        std::vector<SDL_MessageBoxButtonData> buttons;
        for (size_t i = 0; i < choices.size(); ++i) {
            Uint32 flags = 0;
            if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (i + 1 == choices.size()) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            buttons.push_back({flags, choices[i].answer, choices[i].label});
        }
        Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
        switch (request.type & MB_ICONMASK) {
        case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
        case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
        default: break;
        }
        const std::string title = os::SjisToUtf8(request.caption);
        const std::string text = os::SjisToUtf8(request.text);
        const SDL_MessageBoxData data{flags, nullptr, title.c_str(), text.c_str(),
                                      static_cast<int>(buttons.size()), buttons.data(), nullptr};
        int answer = 0;
        if (SDL_ShowMessageBox(&data, &answer) != 0) return 0;
        // Closing the box without a button counts as its escape answer.
        return answer > 0 ? answer : choices.back().answer;
    }

    std::thread thread_;
    std::atomic<StartState> start_{kStarting};
    std::string failure_;  // why SDL's video did not start
    std::mutex tasksMutex_;
    std::deque<std::function<void()>> tasks_;
    std::map<HWND, Pending> pending_;
    bool quit_ = false;
    int wake_ = -1;        // counts the work handed over (eventfd)
    int connection_ = -1;  // the display's connection, once a window shows it
    std::future<void> ended_;
    DisplayMode desktop_{1920, 1080, 32, 60};
    std::map<HWND, Native> natives_;
    std::map<Uint32, HWND> ids_;
    std::map<HWND, bool> dirty_;
    HWND textWindow_ = nullptr;
    RendererKind rendererKind_ = RendererKind::kAuto;
};

}  // namespace

std::unique_ptr<IBackend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

void PrepareSdl() {
    if (!SessionBusUnknown()) return;
    auto searched = std::make_shared<std::promise<void>>();
    std::future<void> done = searched->get_future();
    g_SearchingSessionBus.store(true);
    std::thread([searched] {
        // SDL's core start (no subsystem) makes its D-Bus start, the search
        // among it; the later starts (the video's, the sound's) keep what it
        // found, or that nothing was found.
        SDL_InitSubSystem(0);
        g_SearchingSessionBus.store(false);
        searched->set_value();
    }).detach();
    std::string failure;
    if (!AwaitStart(done, "the search for the session bus", failure)) SayLeft(failure);
}

}  // namespace window::detail
