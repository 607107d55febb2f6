// Shared set-up of the sound tests: a virtual clock, the mixer on that clock
// with its output captured, a sound device for a pretend window, and a small
// interval timer on the clock for fades and repeats.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/base/FilePool.h"
#include "engine/sound/DirectSound.h"
#include "engine/sound/SoundHost.h"
#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"
#include "tests/engine/sound/FilePoolClock.h"
#include "support/TempDir.h"

namespace soundtest {

using namespace TovoGameSDK4th::Base;

// Interval timer on the program's clock: one thread runs the entries.
class TestTimer : public Sound::ISoundTimer {
public:
    TestTimer() : m_Thread([this] { Run(); }) {}
    ~TestTimer() override {
        {
            std::lock_guard lock(m_Mutex);
            m_Quit = true;
        }
        m_Cv.notify_all();
        m_Thread.join();
    }
    uint32_t Add(Template::function_callback* callback, uint32_t firstMs, uint32_t repeatMs,
                 uint32_t count) override {
        std::lock_guard lock(m_Mutex);
        const uint32_t id = ++m_NextId;
        m_Entries[id] = Entry{std::unique_ptr<Template::function_callback>(callback), os::Now() + firstMs,
                              repeatMs, count};
        // The timer's own callbacks add before it looks again anyway.
        if (std::this_thread::get_id() != m_Thread.get_id()) m_Added = true;
        m_Cv.notify_all();
        return id;
    }
    void Remove(uint32_t id) override {
        std::lock_guard lock(m_Mutex);
        if (id == m_Running) {
            m_RemoveRunning = true;
        } else {
            m_Entries.erase(id);
        }
        m_Cv.notify_all();
    }
    void WaitUntilGone(uint32_t id) override {
        if (id == 0) return;
        std::unique_lock lock(m_Mutex);
        m_Cv.wait(lock, [&] { return m_Running != id && m_Entries.count(id) == 0; });
    }
    // False from an Add by another thread until the timer thread has looked
    // at its entries again: until then it may sleep towards a later deadline
    // than the new entry's.  Lock-free, for the clock's settle check.
    bool WaitsForItsNextEntry() const { return !m_Added.load(); }
    size_t Count() {
        std::lock_guard lock(m_Mutex);
        return m_Entries.size();
    }

private:
    struct Entry {
        std::unique_ptr<Template::function_callback> callback;
        os::Millis due;
        uint32_t repeat;
        uint32_t count;
    };
    void Run() {
        std::unique_lock lock(m_Mutex);
        while (!m_Quit) {
            auto next = std::min_element(m_Entries.begin(), m_Entries.end(),
                                         [](auto& a, auto& b) { return a.second.due < b.second.due; });
            const os::Millis deadline = next == m_Entries.end() ? os::kNever : next->second.due;
            if (os::Now() < deadline) {
                m_Added = false;
                os::Clock().WaitUntil(lock, m_Cv, deadline);
                continue;
            }
            const uint32_t id = next->first;
            Template::function_callback* callback = next->second.callback.get();
            m_Running = id;
            m_RemoveRunning = false;
            lock.unlock();
            callback->Invoke();
            lock.lock();
            m_Running = 0;
            auto it = m_Entries.find(id);
            if (it != m_Entries.end()) {
                Entry& e = it->second;
                const bool last = e.count != 0 && --e.count == 0;
                if (m_RemoveRunning || last) {
                    m_Entries.erase(it);
                } else {
                    e.due += std::max<uint32_t>(e.repeat, 1);
                }
            }
            m_Cv.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    std::map<uint32_t, Entry> m_Entries;
    uint32_t m_NextId = 0;
    uint32_t m_Running = 0;
    bool m_RemoveRunning = false;
    bool m_Quit = false;
    std::atomic<bool> m_Added{false};
    std::thread m_Thread;
};

inline HWND TestWindow() { return reinterpret_cast<HWND>(uintptr_t{0x5000}); }

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        dsound::SetOutputMode(dsound::Output::Clock);
        dsound::ResetSettings();
        s_Timer = &timer;
        previousHost = Sound::SetSoundHost(Sound::SSoundHost{[] { return TestWindow(); },
                                                             [] { return static_cast<Sound::ISoundTimer*>(s_Timer); },
                                                             nullptr, nullptr});
        ASSERT_TRUE(Sound::CDirectSoundManager::GetInstance()->Initialize(TestWindow(), nullptr));
        device = Sound::CDirectSoundManager::GetInstance()->Find(TestWindow());
        dsound::StartCapture();
    }
    void TearDown() override {
        dsound::StopCapture();
        Sound::CDirectSoundManager::GetInstance()->Release(TestWindow());
        Sound::SetSoundHost(previousHost);
        s_Timer = nullptr;
        dsound::ResetSettings();
    }

    // Runs `call` on another thread until it returns, moving the clock to the
    // next deadline whenever it is settled: the call's thread waits on it,
    // no thread has a step to finish and the timer sleeps towards its next
    // entry.  A call blocked elsewhere (joining a thread) is waited for
    // without moving time.
    template <class F>
    auto Drive(F call) {
        std::promise<std::thread::id> callThread;
        auto done = std::async(std::launch::async, [&] {
            callThread.set_value(std::this_thread::get_id());
            return call();
        });
        const std::thread::id caller = callThread.get_future().get();
        const auto giveUp = std::chrono::steady_clock::now() + kGuard;
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            // The call waits on the clock, and every other thread either waits
            // too or is held by a lock the call keeps meanwhile (a stop ramp
            // holds the sound's lock): time moves on without those, as it
            // would in the program.
            clock.AdvanceWhenSettled({1, caller, TimerReady()}, os::kNever, 1);
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the driven call never returned";
                break;
            }
        }
        return done.get();
    }
    // Moves the clock to `ms` from now, stopping at every deadline on the way
    // (the timer's entries among them); at each stop the threads it wakes run
    // until they wait again (`waiters` threads, the timer's included), so each
    // takes its turn exactly when it is due.  Then the mixer catches up.
    void RunFor(os::Millis ms, size_t waiters = 1) {
        const os::Millis end = clock.Now() + ms;
        for (;;) {
            const auto step = clock.AdvanceWhenSettled({waiters, {}, TimerReady()}, end, kGuardMs);
            if (step == os::VirtualClock::Step::kMoved) continue;
            if (step == os::VirtualClock::Step::kTimedOut)
                ADD_FAILURE() << "fewer than " << waiters << " threads came back to wait on the clock";
            break;
        }
        clock.Set(end);
        dsound::Pump();
    }
    std::function<bool()> TimerReady() {
        return [this] { return timer.WaitsForItsNextEntry(); };
    }

    // Stops a sound when the test leaves its scope, moving the clock for the
    // stop's ramp.
    template <class S>
    auto StopAtExit(S& sound) {
        auto stop = [this, &sound](void*) { Drive([&] { return sound.Stop(); }); };
        return std::unique_ptr<void, decltype(stop)>(this, stop);
    }

    std::string Path(const std::string& name) const { return dir.EnginePath() + "\\" + name; }

    // A hang guard only: a settled clock is reached in microseconds.
    static constexpr uint32_t kGuardMs = 20000;
    static constexpr std::chrono::milliseconds kGuard{kGuardMs};

    os::VirtualClock clock{1000};
    os::ScopedClock scoped{&clock};
    TestTimer timer;
    TempDir dir;
    Sound::SSoundHost previousHost;
    Sound::CDirectSound* device = nullptr;
    static inline TestTimer* s_Timer = nullptr;
};

// The sound layer of the sound tests, set up inside another fixture (after
// its device: making the virtual clock measures time).
class SoundRig : public SoundTest {
public:
    void TestBody() override {}
    void Start() { SetUp(); }
    void Finish() { TearDown(); }
    using SoundTest::clock;
    using SoundTest::Drive;
    using SoundTest::RunFor;
};

}  // namespace soundtest
