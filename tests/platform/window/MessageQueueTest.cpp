/*
 * Checks how messages are queued, filtered, sent between threads and turned into closing,
 * characters and painting. Posted messages wait in a queue until their thread pumps, whereas a
 * sent one runs on the thread that owns the window while the sender waits for the answer. The
 * cross-thread tests therefore create windows on worker threads and pass the handles back through
 * promises before sending. Tests with a recorded window usually pump and empty the recorder first,
 * so that they see just their own messages.
 */
#include <atomic>
#include <future>
#include <thread>

#include "WindowFixture.h"
#include "platform/os/Clock.h"

namespace window::testing {
namespace {

using MessageQueueTest = WindowTest;

TEST_F(MessageQueueTest, PeekHonoursRemoveFlagAndFilters) {
    HWND h = MakeWindow();
    PumpAll();
    Recorder::Get().Take();
    ASSERT_TRUE(PostMessageA(h, WM_USER + 1, 11, 22));
    ASSERT_TRUE(PostMessageA(h, WM_USER + 2, 0, 0));
    MSG msg;
    // Looking without removing leaves the first message in place, so it is still there for the
    // unfiltered peek further down.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    // The filter lets this peek pass over the older WM_USER + 1 and take the second message out of
    // order.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_EQ(msg.hwnd, h);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 22);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, QuitComesAfterPostedMessages) {
    // With no window given, the message goes to the calling thread's own queue.
    PostMessageA(nullptr, WM_USER, 0, 0);
    PostQuitMessage(7);
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    // GetMessageA answers FALSE for WM_QUIT, which is what ends a message loop. The exit code 7
    // arrives in wParam, and the quit is reported once: the peek afterwards finds nothing.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

void RegisterTestClass(const char* name, WNDPROC proc) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassExA(&wc);
}

// A window owned by a worker thread that pumps until it is told to quit.
class Worker {
public:
    // Blocks until the thread has created its window and handed over the handle, so window() can
    // be used as soon as the object exists. The window has to be created on the new thread, since
    // that makes the thread its owner and the place where its procedure runs.
    explicit Worker(WNDPROC proc) {
        RegisterTestClass("WorkerClass", proc);
        std::promise<HWND> made;
        auto f = made.get_future();
        thread_ = std::thread([&made] {
            HWND h = CreateWindowExA(0, "WorkerClass", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                                     nullptr, nullptr);
            made.set_value(h);
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        });
        window_ = f.get();
    }
    ~Worker() { Stop(); }
    // Posts WM_USER + 99 and waits for the thread. The procedure given to the constructor must
    // answer that message with PostQuitMessage, or the loop goes on and the join never returns. A
    // second call, such as the one from the destructor, finds nothing to join and returns.
    void Stop() {
        if (!thread_.joinable()) return;
        PostMessageA(window_, WM_USER + 99, 0, 0);
        thread_.join();
    }
    HWND window() const { return window_; }

private:
    std::thread thread_;
    HWND window_ = nullptr;
};

// Written on the worker's thread and read on the test's, hence atomic.
std::atomic<std::thread::id> g_procThread;

// Answers WM_USER with twice its wParam, so a caller can tell a real answer from the 0 of a failed
// send. It also notes which thread it ran on.
LRESULT AnsweringProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) {
        g_procThread = std::this_thread::get_id();
        return static_cast<LRESULT>(w * 2);
    }
    if (m == WM_USER + 99) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

TEST_F(MessageQueueTest, SendAcrossThreadsRunsOnTheOwnerAndReturnsItsAnswer) {
    Worker worker(AnsweringProc);
    ASSERT_NE(worker.window(), nullptr);
    EXPECT_EQ(SendMessageA(worker.window(), WM_USER, 21, 0), 42);
    EXPECT_NE(g_procThread.load(), std::this_thread::get_id());
}

HWND g_mainWindow = nullptr;

// The worker's procedure sends back to the main thread's window while the
// main thread is still waiting in its own send.
LRESULT SendBackProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // MainProc answers 100 and this adds 1, so the outer send gives 101 only if both calls ran.
    if (m == WM_USER) return SendMessageA(g_mainWindow, WM_USER + 5, 0, 0) + 1;
    if (m == WM_USER + 99) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

LRESULT MainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 5) return 100;
    return DefWindowProcA(h, m, w, l);
}

TEST_F(MessageQueueTest, NestedSendsBetweenTwoThreadsDoNotLockUp) {
    RegisterTestClass("MainClass", MainProc);
    // Set before the worker is sent anything, as its procedure reads this handle.
    g_mainWindow = CreateWindowExA(0, "MainClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                   nullptr);
    Worker worker(SendBackProc);
    // While this thread waits for the worker, the worker sends to a window of this thread. The
    // waiting send has to run MainProc in the meantime, or each thread would wait for the other
    // for good.
    EXPECT_EQ(SendMessageA(worker.window(), WM_USER, 0, 0), 101);
}

// A thread that waits for messages on a clock nobody moves still answers
// a message sent to its window at once; without one, the wait ends when the
// clock passes its limit.
TEST_F(MessageQueueTest, MessageWaitEndsOnASentMessageOrOnTheClock) {
    os::VirtualClock clock;
    os::ScopedClock installed(&clock);
    RegisterTestClass("WaitingClass", AnsweringProc);
    std::promise<HWND> made;
    std::atomic<bool> stop{false};
    std::atomic<int> timeouts{0};
    std::thread owner([&] {
        made.set_value(CreateWindowExA(0, "WaitingClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
        MSG msg;
        while (!stop) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            // Waits on no handles, just for messages, for at most 16 ms of the virtual clock.
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 16, QS_ALLINPUT) == WAIT_TIMEOUT) ++timeouts;
        }
    });
    const HWND h = made.get_future().get();
    // Makes sure the owner is already inside its wait, so that the send below has to wake it.
    ASSERT_TRUE(clock.WaitForWaiters(1, 20000));
    EXPECT_EQ(SendMessageA(h, WM_USER, 4, 0), 8);
    // The clock still stands at 0 and no timeout was counted, so the message ended the wait and
    // not the time limit.
    EXPECT_EQ(clock.Now(), 0u);
    EXPECT_EQ(timeouts.load(), 0);
    // The owner must be waiting again before the clock moves; a wait begun after the move would
    // count its 16 ms from there and not end.
    ASSERT_TRUE(clock.WaitForWaiters(1, 20000));
    // Set before the clock moves, so the owner sees it right after its one timeout. The other way
    // round it could start another wait on a clock that no longer moves, and the join would hang.
    stop = true;
    clock.Advance(16);
    owner.join();
    EXPECT_EQ(timeouts.load(), 1);
    const HANDLE none = nullptr;
    // A null handle among those to wait for makes the call fail, even with a limit of 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &none, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
}

TEST_F(MessageQueueTest, SendToAWindowWhoseThreadEndedAnswersZero) {
    HWND h;
    {
        // The worker's destructor joins its thread at the end of this block, so the handle
        // outlives both the thread and the window.
        Worker worker(AnsweringProc);
        h = worker.window();
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessageA(h, WM_USER, 21, 0), 0);
}

TEST_F(MessageQueueTest, ShutdownReleasesAThreadWaitingForMessages) {
    RegisterTestClass("WaitingClass", AnsweringProc);
    std::promise<HWND> made;
    auto window = made.get_future();
    std::thread worker([&made] {
        made.set_value(CreateWindowExA(0, "WaitingClass", "", 0, 0, 0, 1, 1, nullptr, nullptr,
                                       nullptr, nullptr));
        MSG msg;
        // Shutdown ends the wait with -1, which differs from the 0 of a quit message. A loop that
        // tests for "> 0" stops on both.
        EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), -1);
    });
    // Answered inside the worker's GetMessageA, which it has not left after.
    EXPECT_EQ(SendMessageA(window.get(), WM_USER, 1, 0), 2);
    window::Shutdown();
    worker.join();
}

TEST_F(MessageQueueTest, MessagesForADestroyedWindowGoNowhere) {
    HWND h = MakeWindow();
    // Built by hand to stand for a message that was fetched before its window went away and is
    // dispatched after.
    MSG stale{h, WM_USER, 0, 0, 0, {}};
    PostMessageA(h, WM_USER, 0, 0);
    DestroyWindow(h);
    // Drops what creation and destruction recorded. Anything seen after this would be a message
    // that reached the dead window, including the one posted before it was destroyed.
    Recorder::Get().Take();
    EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
    EXPECT_EQ(DispatchMessageA(&stale), 0);
    PumpAll();
    EXPECT_TRUE(Recorder::Get().Take().empty());
}

TEST_F(MessageQueueTest, DestroyWindowFromAnotherThreadIsRefused) {
    Worker worker(AnsweringProc);
    // A window can be destroyed only by the thread that created it.
    EXPECT_FALSE(DestroyWindow(worker.window()));
    EXPECT_TRUE(IsWindow(worker.window()));
}

TEST_F(MessageQueueTest, DefaultCloseDestroysTheWindow) {
    HWND h = MakeWindow();
    PumpAll();
    Recorder::Get().Take();
    PostMessageA(h, WM_CLOSE, 0, 0);
    PumpAll();
    const auto seen = Recorder::Get().Take();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().message, WM_CLOSE);
    bool destroyed = false;
    // Searches the whole list, as other messages may come between the close and the destruction.
    for (const Seen& s : seen) destroyed |= s.message == WM_DESTROY;
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(MessageQueueTest, SystemCloseBecomesCloseThroughTheDefaultProcedure) {
    HWND h = MakeWindow();
    PumpAll();
    Recorder::Get().Take();
    events::Close(h);
    PumpAll();
    const auto seen = Recorder::Get().Take();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_SYSCOMMAND);
    // The system uses the low four bits of wParam for itself, so they are masked off before the
    // command is compared.
    EXPECT_EQ(seen[0].wparam & 0xFFF0, SC_CLOSE);
    EXPECT_EQ(seen[1].message, WM_CLOSE);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(MessageQueueTest, TranslateMakesCharactersFromKeys) {
    HWND h = MakeWindow();
    PumpAll();
    Recorder::Get().Take();
    events::Key(h, 'A', true);
    events::Key(h, 'A', false);
    // Shift is not released again, so it applies to both keys after it: the same 'A' key now gives
    // a capital and '1' gives '!'. Key releases and Shift itself make no character.
    events::Key(h, VK_LSHIFT, true);
    events::Key(h, 'A', true);
    events::Key(h, '1', true);
    PumpAll();
    const auto chars = Recorder::Get().Only(WM_CHAR);
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].wparam, static_cast<WPARAM>('a'));
    EXPECT_EQ(chars[1].wparam, static_cast<WPARAM>('A'));
    EXPECT_EQ(chars[2].wparam, static_cast<WPARAM>('!'));
}

TEST_F(MessageQueueTest, ShownWindowIsPaintedOnceAndErasedThroughBeginPaint) {
    HWND h = MakeWindow();
    PumpAll();
    auto seen = Recorder::Get().Take();
    int paints = 0;
    int erases = 0;
    for (const Seen& s : seen) {
        // Each comparison adds 1 when it holds, so these are counts of the two messages.
        paints += s.message == WM_PAINT;
        erases += s.message == WM_ERASEBKGND;
    }
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(erases, 1);
    // Marking the client area as changed asks for exactly one more paint.
    InvalidateRect(h, nullptr, FALSE);
    PumpAll();
    EXPECT_EQ(Recorder::Get().Only(WM_PAINT).size(), 1u);
}

}  // namespace
}  // namespace window::testing
