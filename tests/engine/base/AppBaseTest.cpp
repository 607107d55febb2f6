/*
 * Runs small applications on threads of their own, with headless windows, and checks their life
 * from Run to the end of the last thread. Hooks on the window write what they receive into one
 * process-wide list, and the test thread waits on a shared signal until enough entries are there.
 * Message boxes are answered by a policy from a prepared list, so closing can be refused first and
 * accepted later. Where time matters a virtual clock is installed, and the test moves it by hand.
 * Further tests cover a window that cannot be made, the frame object bound to the application's
 * thread, and the records kept by the application manager.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/AppBase.h"
#include "engine/base/AppFrame.h"
#include "engine/base/AppManager.h"
#include "engine/base/ThreadManager.h"
#include "engine/sound/DirectSoundFrame.h"
#include "platform/os/Clock.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace TovoGameSDK4th::Base;
using namespace TovoGameSDK4th::Base::AppFrame;

// Waits (a generous real-time guard, never a measured delay) for a condition
// that another thread makes true.
class Signal {
public:
    // The change is made under the mutex that waiters hold while testing their condition, so it
    // cannot slip in between a test and the sleep that follows it.
    void Notify(const std::function<void()>& change) {
        std::lock_guard lock(mutex_);
        change();
        cv_.notify_all();
    }
    // Returns the condition's last value, so false means that 20 seconds passed in vain. The
    // condition runs with the mutex held and must not call Notify or lock Mutex itself.
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(20), done);
    }
    std::mutex& Mutex() { return mutex_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

Signal& Events() {
    static Signal s;
    return s;
}

// Guarded by the mutex of Events: hooks append on the application's thread while the test reads.
// The list outlives each test, which is why SetUp empties it.
std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
}

class NamedHook : public IWinMsgHook {
public:
    explicit NamedHook(std::string name, LRESULT answer = 0) : name_(std::move(name)), answer_(answer) {}
    LRESULT OnMessage(HWND, UINT message, WPARAM, LPARAM) override {
        // Other messages arrive in numbers the test does not control and would make the expected
        // list unpredictable.
        if (message != WM_USER + 1 && message != WM_USER + 2 && message != WM_DESTROY) return 0;
        Events().Notify([&] { Seen().push_back(name_ + ":" + std::to_string(message)); });
        // A non-zero answer ends the chain, so later hooks do not get the message. It is given for
        // WM_USER + 2 alone; the other messages pass on to the next hook.
        return message == WM_USER + 2 ? answer_ : 0;
    }

private:
    std::string name_;
    LRESULT answer_;
};

class TestApp : public CGameAppBase {
public:
    // The thread has to end here and not in the base destructor: it calls the overrides below and
    // uses these members, which are gone by the time the base is destroyed. SlowApp does the same
    // for its promises.
    ~TestApp() override {
        RequestStop();
        Stop();
    }
    std::string className = "Application";
    std::function<void(TestApp&)> insideLoop;
    std::atomic<int> questions{0};

protected:
    void SetupWindowInfo(CWindowInfo& info) override {
        info.m_ClassName = className;
        info.m_Title = "Gloam test";
        info.m_Width = 640;
        info.m_Height = 480;
    }
    bool ConfirmClose() override {
        // Counted before the box is shown, so a test that sees the new number knows that the
        // question was reached, not that it was answered.
        Events().Notify([&] { ++questions; });
        const int answer =
            MessageBoxA(GetHWnd(), SJIS("ゲームを終了します。\nよろしいですか？"), "Gloam", MB_YESNO);
        return answer == IDYES;
    }
    // Runs the test's function on the application's own thread, ahead of the message loop. It must
    // be set before Run, since that thread reads it without a lock.
    void MainLoop() override {
        if (insideLoop) insideLoop(*this);
        CGameAppBase::MainLoop();
    }
};

// A worker that runs until it is asked to stop.
class Worker : public Thread::CThread {
public:
    void ThreadProc() override {
        while (IsRunning()) Sleep(10000);
    }
};

class AppBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        window::Startup(window::Backend::kHeadless);
        Seen().clear();
        // Called on the thread that opens the box, hence the mutex. Answers are used from the
        // front, and once the list is empty each further question gets a yes.
        window::SetMessageBoxPolicy([this](const window::MessageBoxRequest& r) {
            std::lock_guard lock(answersMutex);
            asked.push_back(r.text);
            if (answers.empty()) return IDYES;
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    void TearDown() override {
        // The policy refers to this fixture, so it has to be gone before the fixture is destroyed.
        window::SetMessageBoxPolicy(nullptr);
        window::Shutdown();
    }

    std::mutex answersMutex;
    std::vector<int> answers;
    std::vector<std::string> asked;
    Thread::CThreadManager threads;
};

TEST_F(AppBaseTest, RunsHooksInOrderAsksBeforeClosingAndEndsEveryThread) {
    // The manager belongs to the whole process, so the test compares with the count it found
    // instead of expecting zero.
    const size_t recordsBefore = GetAppManager()->GetRecordCount();
    answers = {IDNO, IDYES};
    Worker worker;
    worker.SetThreadManager(&threads);
    ASSERT_TRUE(worker.Start(0));

    TestApp app;
    app.SetAppThreadManager(&threads);
    ASSERT_TRUE(app.Run());
    const HWND hwnd = app.GetHWnd();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(app.GetWindow()->GetTitle(), "Gloam test");
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(GetCurrentApp(hwnd), &app);

    NamedHook first("first", 1), second("second");
    AddWinMsgHook(&first, hwnd);
    AddWinMsgHook(&second, hwnd);
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    PostMessageA(hwnd, WM_USER + 2, 0, 0);  // the first hook handles it: the second never sees it
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    // Two entries for the first message, one for the second and two for the third. Messages are
    // taken in order, so by the fifth entry a wrongly forwarded second message would already be in
    // the list.
    ASSERT_TRUE(Events().WaitFor([] { return Seen().size() >= 5; }));
    {
        std::lock_guard lock(Events().Mutex());
        const std::string u1 = std::to_string(WM_USER + 1), u2 = std::to_string(WM_USER + 2);
        EXPECT_EQ(Seen(), (std::vector<std::string>{"first:" + u1, "second:" + u1, "first:" + u2,
                                                    "first:" + u1, "second:" + u1}));
        Seen().clear();
    }

    // The close box: the first answer is No and the application goes on.
    window::events::Close(hwnd);
    ASSERT_TRUE(Events().WaitFor([&] { return app.questions.load() == 1; }));
    // Two fresh entries after the refused close show that the loop still takes messages; the list
    // was emptied above so that they can be counted from zero.
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    ASSERT_TRUE(Events().WaitFor([] { return Seen().size() >= 2; }));
    EXPECT_TRUE(app.IsRunning());

    // Asked again; Yes ends the loop, the window goes and every thread ends.
    window::events::Close(hwnd);
    // Nobody asked the worker to stop, so this returns only because the end of the application
    // also stops the other threads of its manager. After it the list of questions can be read
    // without the lock.
    threads.WaitAll();
    EXPECT_EQ(app.questions.load(), 2);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], SJIS("ゲームを終了します。\nよろしいですか？"));
    EXPECT_FALSE(app.IsRunning());
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(threads.GetCount(), 0u);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(GetAppManager()->GetRecordCount(), recordsBefore);
    std::lock_guard lock(Events().Mutex());
    // The hooks must still be attached while the window is being destroyed, and the first one
    // answers 0 here, so the second is reached too.
    EXPECT_NE(std::find(Seen().begin(), Seen().end(), "second:" + std::to_string(WM_DESTROY)),
              Seen().end());
}

TEST_F(AppBaseTest, CloseNoConfirmEndsWithoutAskingAndASecondaryAppStopsOnlyItself) {
    Worker worker;
    worker.SetThreadManager(&threads);
    ASSERT_TRUE(worker.Start(0));
    TestApp app;
    app.SetAppThreadManager(&threads);
    // Without this the end of the application would stop the worker as well, as in the test above.
    app.SetStopAllThreads(false);
    ASSERT_TRUE(app.Run());
    app.CloseNoConfirm();
    app.Stop();
    EXPECT_EQ(app.questions.load(), 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_EQ(threads.GetCount(), 1u);
    // The worker's loop ends only on request, and here no application makes that request for it.
    worker.Stop();
}

TEST_F(AppBaseTest, FailedWindowLeavesNoRegistrationBehind) {
    const size_t recordsBefore = GetAppManager()->GetRecordCount();
    gloam::testing::LogCapture log;
    {
        TestApp app;
        app.SetAppThreadManager(&threads);
        app.className = "";  // no class can be registered under an empty name
        EXPECT_FALSE(app.Run());
        // The application's thread must have ended before the window pointer, the records and the
        // log are looked at.
        threads.WaitAll();
        EXPECT_EQ(app.GetWindow(), nullptr);
        EXPECT_EQ(GetAppManager()->GetRecordCount(), recordsBefore);
    }
    // The engine logs in Shift-JIS, so the expected text is converted before the comparison.
    EXPECT_TRUE(log.Has(SJIS("CAppBase::ThreadProc() ウィンドウ作成に失敗しました")));
}

// An application whose window description waits for the test.
class SlowApp : public CAppBase {
public:
    ~SlowApp() override {
        RequestStop();
        Stop();
    }
    // A handshake with the application's thread: it reports through the first promise and then
    // waits on the second. A promise can be fulfilled once, so such an object is good for a single
    // run.
    std::promise<void> reached;
    std::promise<void> go;

protected:
    void OnPreSetupWindow() override {
        reached.set_value();
        go.get_future().wait();
    }
};

TEST_F(AppBaseTest, RunGivesUpWaitingAfterTenSeconds) {
    gloam::testing::LogCapture log;
    // Declared before the application, so that its destructor, which stops the thread, still finds
    // the clock in place.
    os::VirtualClock clock;
    os::ScopedClock installed(&clock);
    SlowApp app;
    app.SetAppThreadManager(&threads);
    std::atomic<bool> ran{false};
    std::thread entry([&] { ran = app.Run(); });
    app.reached.get_future().wait();  // the window object exists, the window not yet
    // Run waits 10000 ms for the window (the interval timer's thread waits on
    // the clock too, 50 ms at a time).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The clock may not move before Run has begun to wait: a wait that began later would get a
    // later deadline, and the steps of 9999 and 1 would no longer meet it exactly.
    while (!clock.HasWaiterWithDeadline(10000) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(clock.HasWaiterWithDeadline(10000));
    clock.Advance(9999);
    EXPECT_FALSE(log.Has(SJIS("CAppBase::Run() m_CreateWndEventがタイムアウトした")));
    clock.Advance(1);
    entry.join();
    EXPECT_TRUE(log.Has(SJIS("CAppBase::Run() m_CreateWndEventがタイムアウトした")));
    EXPECT_TRUE(ran.load());  // a window object exists
    app.go.set_value();
    app.Quit();
    threads.WaitAll();
    EXPECT_EQ(app.GetHWnd(), nullptr);
}

// The application's thread answers a message another thread sends to its
// window while the clock stands still (the debug window is sent its lines
// before the game's own thread, which moves the automatic player's clock,
// exists).
TEST_F(AppBaseTest, SentMessagesAreAnsweredWhileTheClockStandsStill) {
    os::VirtualClock clock;
    os::ScopedClock installed(&clock);
    TestApp app;
    app.SetAppThreadManager(&threads);
    app.SetStopAllThreads(false);
    ASSERT_TRUE(app.Run());
    const HWND hwnd = app.GetHWnd();
    ASSERT_NE(hwnd, nullptr);
    NamedHook hook("hook", 7);
    AddWinMsgHook(&hook, hwnd);
    std::atomic<LRESULT> answer{0};
    // SendMessageA returns only when the window's thread has answered, so it gets a thread of its
    // own and the test can give up after the signal's time limit.
    std::thread sender([&] { answer = SendMessageA(hwnd, WM_USER + 2, 0, 0); });
    ASSERT_TRUE(Events().WaitFor([] { return !Seen().empty(); }));
    sender.join();
    EXPECT_EQ(answer.load(), 7);
    // Still at its start value, so the answer did not depend on any movement of the clock.
    EXPECT_EQ(clock.Now(), 0u);
    // The application runs on, and the hook must be off its window before the local object goes
    // away.
    RemoveWinMsgHook(&hook, hwnd);
    // The application's end waits for its timer thread, which waits on the
    // clock: the clock moves from here on.
    std::atomic<bool> ended{false};
    std::thread ticker([&] {
        while (!ended) {
            clock.Advance(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    app.CloseNoConfirm();
    app.Stop();
    // Set after Stop has returned: a ticker that ended earlier would leave the timer thread
    // waiting on a clock that stands still.
    ended = true;
    ticker.join();
}

// Keeps the calls in order, '+' for start and '-' for stop, each with its window. There is no
// lock, so the list is read after all threads have ended.
struct SoundCalls {
    static std::vector<std::pair<char, HWND>>& List() {
        static std::vector<std::pair<char, HWND>> list;
        return list;
    }
    static void Start(HWND w) { List().push_back({'+', w}); }
    static void Stop(HWND w) { List().push_back({'-', w}); }
};

TEST_F(AppBaseTest, FrameBindsToTheThreadsApplicationAndWorkersFindItsWindow) {
    SoundCalls::List().clear();
    Sound::SetDirectSoundFrameHandlers(&SoundCalls::Start, &SoundCalls::Stop);
    TestApp app;
    app.SetAppThreadManager(&threads);
    std::atomic<bool> checked{false};
    app.insideLoop = [&](TestApp& self) {
        {
            // Made on the application's thread, which is how it finds its application without
            // being told. The block ends before the close, so the stop call is recorded with the
            // window still there.
            CAppFrame frame;
            EXPECT_EQ(frame.GetApp(), &self);
            EXPECT_EQ(frame.GetHWnd(), self.GetHWnd());
            EXPECT_TRUE(frame.CanFullScreen(0));
            EXPECT_TRUE(frame.CanFullScreen(16));
            EXPECT_TRUE(frame.CanFullScreen(32));
            EXPECT_FALSE(frame.CanFullScreen(24));
            EXPECT_FALSE(frame.IsFullScreen());

            // The start values are the opposite of what is expected, so a call that changed
            // nothing would fail the test.
            HWND fromAttached = nullptr, fromStranger = reinterpret_cast<HWND>(1);
            const DWORD owner = self.GetThreadId();
            std::thread attached([&] {
                AttachCurrentThread(owner);
                fromAttached = GetCurrentHWnd();
            });
            attached.join();
            std::thread stranger([&] { fromStranger = GetCurrentHWnd(); });
            stranger.join();
            EXPECT_EQ(fromAttached, self.GetHWnd());
            EXPECT_EQ(fromStranger, nullptr);
        }
        // Shows that the function ran to its end; otherwise the expectations in it might never
        // have been evaluated.
        checked = true;
        self.CloseNoConfirm();
    };
    ASSERT_TRUE(app.Run());
    const HWND hwnd = app.GetHWnd();
    threads.WaitAll();
    Sound::SetDirectSoundFrameHandlers(nullptr, nullptr);
    EXPECT_TRUE(checked.load());
    EXPECT_EQ(SoundCalls::List(), (std::vector<std::pair<char, HWND>>{{'+', hwnd}, {'-', hwnd}}));
}

TEST(AppManager, RecordsStayWhileAppOrFrameIsSet) {
    CAppManager manager;
    TestApp app;
    CAppFrame frameObject;  // registers with the process manager; this test uses its own
    CAppFrame* frame = &frameObject;
    manager.RegisterApp(&app, nullptr);
    manager.RegisterFrame(frame, nullptr);
    // Application and frame were registered for the same window, here null, and so share one
    // record. It goes when the second of them is unregistered.
    EXPECT_EQ(manager.GetRecordCount(), 1u);
    manager.UnregisterApp(&app);
    EXPECT_EQ(manager.GetRecordCount(), 1u);
    EXPECT_EQ(manager.GetCurrentApp(nullptr), nullptr);
    EXPECT_EQ(manager.GetCurrentFrame(nullptr), frame);
    manager.UnregisterFrame(frame);
    EXPECT_EQ(manager.GetRecordCount(), 0u);
}

}  // namespace
