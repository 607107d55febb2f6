// Per-thread message queues: posting, sending across threads, retrieval,
// translation, dispatch and the default window procedure.
#include <algorithm>

#include "platform/os/Clock.h"
#include "platform/window/WindowSystem.h"

namespace window::detail {
namespace {

// The filter window has three meanings: null accepts every message, -1 only messages without a
// window, and any other handle only its own messages.
bool Matches(const MSG& m, HWND window, UINT low, UINT high) {
    if (window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        if (m.hwnd) return false;
    } else if (window && m.hwnd != window) {
        return false;
    }
    // Zero for both bounds means no range. Otherwise both ends are included: 0x100 to 0x102
    // accepts WM_KEYDOWN and WM_CHAR, but not WM_QUIT (0x12).
    if (low == 0 && high == 0) return true;
    return m.message >= low && m.message <= high;
}

// The composition state travels with its message and reaches the input context only when that
// message is taken, so a procedure sees the state belonging to the message it handles, not a later
// one. Needs the lock held.
void ApplyIme(const QueuedMessage& q) {
    if (!q.ime) return;
    WindowRec* w = Find(q.msg.hwnd);
    if (!w) return;
    auto it = Sys().contexts.find(w->context);
    if (it == Sys().contexts.end()) return;
    ImeState& st = it->second;
    st.composing = q.ime->composing;
    st.composition = q.ime->composition;
    st.cursor = q.ime->cursor;
    st.result = q.ime->result;
}

// Runs one message sent to this thread by another (lock held on entry and exit).
void RunOneSent(std::unique_lock<std::mutex>& lock, ThreadQueue& q) {
    // Popped before the lock is released, so a nested run of the queue cannot execute it twice.
    // The shared pointer keeps it alive meanwhile.
    auto sent = q.sent.front();
    q.sent.pop_front();
    WindowRec* w = Find(sent->hwnd);
    // The window may have been destroyed since the send. The message then yields 0 but is still
    // marked done, or its sender would wait for ever.
    WNDPROC proc = w ? w->proc : nullptr;
    // The procedure may call functions that take this mutex, so it must run unlocked.
    lock.unlock();
    const LRESULT result = proc ? proc(sent->hwnd, sent->message, sent->wparam, sent->lparam) : 0;
    lock.lock();
    sent->result = result;
    sent->done = true;
    if (sent->sender) sent->sender->cv.notify_all();
}

// The queue is tested anew after each message, because more can arrive while a procedure runs
// unlocked.
void RunSent(std::unique_lock<std::mutex>& lock, ThreadQueue& q) {
    while (!q.sent.empty()) RunOneSent(lock, q);
}

// Takes the next message for the filter: posted ones first, then the quit
// message, then a paint request of one of the thread's windows.
bool Take(ThreadQueue& q, MSG* out, HWND window, UINT low, UINT high, bool remove) {
    // The oldest match wins; messages passed over keep their place in the queue.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(it->msg, window, low, high)) continue;
        *out = it->msg;
        if (remove) {
            ApplyIme(*it);
            // TranslateMessage compares its message with this copy to find the character posted
            // with the key. The copy must be made before the erase, which invalidates the
            // iterator.
            if (it->msg.message == WM_KEYDOWN) q.lastKey = *it;
            q.posted.erase(it);
        }
        return true;
    }
    // Quit is a flag rather than a queued message, so matching posted messages are delivered
    // before it, even those posted after PostQuitMessage.
    if (q.quit && Matches(MSG{nullptr, WM_QUIT, 0, 0, 0, {}}, window, low, high)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, MessageTime(),
                   Sys().cursor};
        if (remove) q.quit = false;
        return true;
    }
    // Paint messages are made up here from a flag on the window, so several invalidations before
    // the next retrieval give a single WM_PAINT.
    for (auto& [h, w] : Sys().windows) {
        if (w->queue.get() != &q || !w->needsPaint || !w->visible) continue;
        const MSG paint{h, WM_PAINT, 0, 0, MessageTime(), Sys().cursor};
        if (!Matches(paint, window, low, high)) continue;
        *out = paint;
        // Taken once: a procedure that answers without painting is not asked
        // again until something else invalidates the window.
        if (remove) w->needsPaint = false;
        return true;
    }
    return false;
}

}  // namespace

// A null window posts to the calling thread's own queue. Fails when the window is unknown or its
// queue is no longer alive.
bool PostTo(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
            std::shared_ptr<const ImeState> ime, char character) {
    System& s = Sys();
    std::lock_guard lock(s.mu);
    std::shared_ptr<ThreadQueue> q;
    if (!window) {
        q = QueueOfCurrentThread();
    } else if (WindowRec* w = Find(window)) {
        q = w->queue;
    }
    if (!q || !q->alive) return false;
    // Time and cursor position are those of the posting, not of the retrieval.
    q->posted.push_back(
        {MSG{window, message, wparam, lparam, MessageTime(), s.cursor}, std::move(ime), character});
    q->cv.notify_all();
    return true;
}

}  // namespace window::detail

using namespace window::detail;

BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return PostTo(window, message, wparam, lparam) ? TRUE : FALSE;
}

// Calls the procedure directly for a window of this thread; otherwise queues the message for the
// owning thread and blocks until it has run there. A result of 0 can also mean that the window
// does not exist.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    System& s = Started();
    std::unique_lock lock(s.mu);
    WindowRec* w = Find(window);
    if (!w) return 0;
    auto target = w->queue;
    auto self = QueueOfCurrentThread();
    // A thread waiting on its own queue would have nobody else to run the message, so the call is
    // made here, ahead of anything posted.
    if (target == self) {
        WNDPROC proc = w->proc;
        lock.unlock();
        return proc ? proc(window, message, wparam, lparam) : 0;
    }
    if (!target || !target->alive) return 0;
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = window;
    sent->message = message;
    sent->wparam = wparam;
    sent->lparam = lparam;
    // RunOneSent wakes the sender through this queue's condition variable.
    sent->sender = self;
    target->sent.push_back(sent);
    target->cv.notify_all();
    // While waiting, answer what other threads send to this one, so two
    // threads sending to each other do not lock up.
    while (!sent->done) {
        if (!self->sent.empty()) {
            RunOneSent(lock, *self);
            continue;
        }
        // The same variable also signals posted messages, so a wake-up proves nothing and `done`
        // is tested again.
        self->cv.wait(lock);
    }
    return sent->result;
}

// Messages sent by other threads run first, even if nothing is then returned. Without PM_REMOVE
// the message stays queued, and neither the composition state nor the last key is updated.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) return FALSE;
    System& s = Started();
    std::unique_lock lock(s.mu);
    auto q = QueueOfCurrentThread();
    RunSent(lock, *q);
    return Take(*q, msg, window, filterMin, filterMax, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Blocks until a message matches. The result is FALSE for WM_QUIT and -1 for a null `msg` or a
// dead queue; -1 counts as true, so a loop must test for it separately.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    System& s = Started();
    std::unique_lock lock(s.mu);
    auto q = QueueOfCurrentThread();
    for (;;) {
        RunSent(lock, *q);
        if (Take(*q, msg, window, filterMin, filterMax, true)) {
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        // Tested only after Take, so a dead queue still gives out its remaining matching messages.
        if (!q->alive) return -1;
        q->cv.wait(lock);
    }
}

// Waits on the thread's message queue only: any handle count but 0 fails. Nothing is taken from
// the queue, so the caller still has to fetch the message.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    (void)handles, (void)waitAll, (void)wakeMask;
    if (count != 0) return WAIT_FAILED;
    System& s = Started();
    std::unique_lock lock(s.mu);
    auto q = QueueOfCurrentThread();
    const bool input = os::WaitFor(lock, q->cv, milliseconds, [&] {
        return !q->posted.empty() || !q->sent.empty() || q->quit || !q->alive;
    });
    return input ? WAIT_OBJECT_0 + count : WAIT_TIMEOUT;
}

// Calling this again before WM_QUIT is taken replaces the exit code; only one WM_QUIT results.
void PostQuitMessage(int exitCode) {
    System& s = Started();
    std::lock_guard lock(s.mu);
    auto q = QueueOfCurrentThread();
    q->quit = true;
    q->quitCode = exitCode;
    q->cv.notify_all();
}

// TRUE means that the message was a key message, not that a character was made: only WM_KEYDOWN
// can produce a WM_CHAR.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    const UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP) return FALSE;
    // The key code is narrowed to a byte further down, so larger values must stop here.
    if (m != WM_KEYDOWN || msg->wParam > 0xFF) return TRUE;
    System& s = Started();
    std::lock_guard lock(s.mu);
    auto q = QueueOfCurrentThread();
    // If this is the key last taken from the queue, the character recorded when it was posted is
    // used. Any other message is translated with the current key state, which may have changed
    // since the key was pressed.
    const MSG& last = q->lastKey.msg;
    const bool taken = last.hwnd == msg->hwnd && last.wParam == msg->wParam &&
                       last.lParam == msg->lParam && last.time == msg->time;
    const char ch = taken ? q->lastKey.character
                          : window::CharFromVirtualKey(static_cast<BYTE>(msg->wParam), s.keys.data());
    if (!ch) return TRUE;
    // The character comes next, before anything posted after the key.
    q->posted.push_front({MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(static_cast<BYTE>(ch)),
                              msg->lParam, msg->time, msg->pt},
                          nullptr});
    return TRUE;
}

// A message without a window has no procedure to go to and yields 0.
LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    WNDPROC proc;
    {
        System& s = Started();
        std::lock_guard lock(s.mu);
        // Looked up again, since the window may have been destroyed after the message was
        // retrieved. The lock ends with this block, before the procedure runs.
        WindowRec* w = Find(msg->hwnd);
        if (!w) return 0;
        proc = w->proc;
    }
    if (!proc) return 0;
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return proc ? proc(window, message, wparam, lparam) : 0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        // Nonzero tells the sender that the background needs no further erasing.
        return 1;
    case WM_SETTEXT:
        return SetWindowTextA(window, reinterpret_cast<LPCSTR>(lparam));
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command internally, so they are masked off: 0xF063
        // becomes 0xF060, SC_CLOSE.
        switch (wparam & 0xFFF0) {
        // Sent through the window's own procedure, which can handle WM_CLOSE itself and so keep
        // the window from being destroyed by the default case.
        case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        default: break;
        }
        return 0;
    // Bit 29 of lParam says that Alt is held, so F4 without it does nothing here.
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window.
        if (wparam == VK_F4 && (lparam & (LPARAM{1} << 29)))
            PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel climbs from child to parent until a procedure handles it. The style is checked
        // because in Win32 GetParent also returns a popup's owner.
        if (HWND parent = GetParent(window); parent && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD))
            return SendMessageA(parent, message, wparam, lparam);
        return 0;
    default:
        return 0;
    }
}
