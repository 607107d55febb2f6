// Shared set-up of the sound tests: a virtual clock, the mixer on that clock
// with its output captured, a sound device for a pretend window, and a small
// interval timer on the clock for fades and repeats.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/sound/DirectSound.h"
#include "engine/sound/SoundHost.h"
#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"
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
    // True while a callback runs.
    bool Busy() {
        std::lock_guard lock(m_Mutex);
        return m_Running != 0;
    }
    // The earliest due entry.
    os::Millis NextDue() {
        std::lock_guard lock(m_Mutex);
        os::Millis next = os::kNever;
        for (auto& [id, e] : m_Entries) next = std::min(next, e.due);
        return next;
    }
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

    // Runs `call` on another thread while moving the clock from deadline to
    // deadline once `waiters` threads (the call's among them) wait on it,
    // until the call returns.
    template <class F>
    auto Drive(F call, size_t waiters = 2) {
        auto done = std::async(std::launch::async, call);
        int misses = 0;
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            // A thread blocked on a lock waits on no clock: after a while the
            // clock moves for those that do.
            if (clock.WaitForWaiters(waiters, 5) || ++misses > 50) {
                clock.AdvanceToNextDeadline();
                misses = 0;
            }
            std::this_thread::yield();
        }
        return done.get();
    }
    // Moves the clock to `ms` from now, stopping at every deadline on the way
    // (each waiting thread runs in turn), then lets the mixer catch up.
    void RunFor(os::Millis ms, size_t waiters = 1) {
        const os::Millis end = clock.Now() + ms;
        for (;;) {
            // A callback that runs is waited for until it sleeps on the clock.
            const bool busy = timer.Busy();
            const os::Millis next =
                std::min(SettledDeadline(waiters + (busy ? 1 : 0)), busy ? os::kNever : timer.NextDue());
            if (next > end) break;
            if (next > clock.Now()) clock.Set(next);
            std::this_thread::yield();
        }
        clock.Set(end);
        dsound::Pump();
    }
    // The earliest deadline of the threads waiting on the clock, read a few
    // times: a waiter leaves the list for a moment at each of its short real
    // waits, and a deadline missed that way would let time run past it.
    os::Millis SettledDeadline(size_t waiters) {
        os::Millis next = os::kNever;
        for (int i = 0; i < 4; ++i) {
            clock.WaitForWaiters(waiters, i == 0 ? 200 : 1);
            next = std::min(next, clock.NextDeadline());
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return next;
    }

    // Stops a sound when the test leaves its scope, moving the clock for the
    // stop's ramp.
    template <class S>
    auto StopAtExit(S& sound, size_t waiters) {
        auto stop = [this, &sound, waiters](void*) { Drive([&] { return sound.Stop(); }, waiters); };
        return std::unique_ptr<void, decltype(stop)>(this, stop);
    }

    std::string Path(const std::string& name) const { return dir.EnginePath() + "\\" + name; }

    os::VirtualClock clock{1000};
    os::ScopedClock scoped{&clock};
    TestTimer timer;
    TempDir dir;
    Sound::SSoundHost previousHost;
    Sound::CDirectSound* device = nullptr;
    static inline TestTimer* s_Timer = nullptr;
};

}  // namespace soundtest
