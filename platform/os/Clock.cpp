#include "platform/os/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

namespace os {
namespace {

class RealClock final : public IClock {
public:
    Millis Now() override {
        using namespace std::chrono;
        return static_cast<Millis>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis deadline) override {
        if (deadline == kNever) {
            cv.wait(lock);
            return true;
        }
        const Millis now = Now();
        if (now >= deadline) return false;
        cv.wait_for(lock, std::chrono::milliseconds(deadline - now));
        return Now() < deadline;
    }
};

// Never destroyed: a thread still waiting when the program ends (a loader,
// the window's thread) may wake and read the clock after the static objects
// are gone.  Made in static storage, not on the heap: the game's allocator
// waits on its lock through this clock, so an allocation while the clock is
// first made would wait on the clock's own making.
RealClock& TheRealClock() {
    alignas(RealClock) static unsigned char storage[sizeof(RealClock)];
    static RealClock& clock = *::new (static_cast<void*>(storage)) RealClock;
    return clock;
}

std::atomic<IClock*>& Installed() {
    static std::atomic<IClock*> installed{nullptr};
    return installed;
}

// The real-time bound of a thread's next wait on a virtual clock: short at
// first, doubling while the thread goes on waiting on the same condition
// for the same deadline, so that an idle thread costs next to nothing and a
// slipped wake-up is late by at most the last bound.
std::chrono::milliseconds RealTimeBound(const std::condition_variable& cv, Millis deadline) {
    constexpr std::chrono::milliseconds kFirst{2}, kLast{32};
    thread_local const std::condition_variable* lastCv = nullptr;
    thread_local Millis lastDeadline = 0;
    thread_local std::chrono::milliseconds bound{0};
    const bool same = lastCv == &cv && lastDeadline == deadline;
    lastCv = &cv;
    lastDeadline = deadline;
    bound = same ? std::min(bound * 2, kLast) : kFirst;
    return bound;
}

}  // namespace

IClock& Clock() {
    IClock* c = Installed().load(std::memory_order_acquire);
    return c != nullptr ? *c : TheRealClock();
}

void SetClock(IClock* clock) { Installed().store(clock, std::memory_order_release); }

void Sleep(uint32_t ms) {
    if (ms == 0) return;
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    WaitFor(lock, cv, ms, [] { return false; });
}

LockWait::LockWait(const std::atomic<std::thread::id>& owner)
    : clock_(Clock()), waiter_{std::this_thread::get_id(), &owner} {
    clock_.BeginLockWait(waiter_);
}

LockWait::~LockWait() { clock_.EndLockWait(waiter_); }

// ---- VirtualClock ----------------------------------------------------------

Millis VirtualClock::Now() {
    std::lock_guard<std::mutex> g(mutex_);
    return now_;
}

VirtualClock::~VirtualClock() {
    std::unique_lock<std::mutex> g(mutex_);
    closing_ = true;
    while (waiterCount_ > 0) {
        NotifyAll();
        g.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g.lock();
    }
}

bool VirtualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis deadline) {
    Waiter self{&cv, deadline, nullptr, std::this_thread::get_id()};
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (closing_ || now_ >= deadline) return false;
        self.next = waiters_;
        waiters_ = &self;
        ++waiterCount_;
    }
    // Moves of time notify the waiters they make due, without the waiters'
    // locks: a notification may slip in just before the wait below starts.
    // So the wait is bounded in real time, and the caller looks at its
    // condition and the deadline again after each one.
    cv.wait_for(lock, RealTimeBound(cv, deadline));
    std::lock_guard<std::mutex> g(mutex_);
    for (Waiter** p = &waiters_; *p != nullptr; p = &(*p)->next) {
        if (*p == &self) {
            *p = self.next;
            break;
        }
    }
    --waiterCount_;
    return !closing_ && now_ < deadline;
}

void VirtualClock::NotifyAll() {
    for (Waiter* w = waiters_; w != nullptr; w = w->next) w->cv->notify_all();
}

void VirtualClock::NotifyDue() {
    for (Waiter* w = waiters_; w != nullptr; w = w->next) {
        if (w->deadline <= now_) w->cv->notify_all();
    }
}

void VirtualClock::Advance(Millis ms) {
    std::lock_guard<std::mutex> g(mutex_);
    now_ += ms;
    NotifyDue();
}

void VirtualClock::Set(Millis t) {
    std::lock_guard<std::mutex> g(mutex_);
    now_ = t;
    NotifyAll();
}

size_t VirtualClock::Waiters() {
    std::lock_guard<std::mutex> g(mutex_);
    return waiterCount_;
}

template <class Check>
bool VirtualClock::PollLocked(uint32_t realTimeoutMs, Check check) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (check()) return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool VirtualClock::WaitForWaiters(size_t n, uint32_t realTimeoutMs) {
    return PollLocked(realTimeoutMs, [&] { return waiterCount_ >= n; });
}

bool VirtualClock::SettledLocked(size_t n, std::thread::id waiting) const {
    if (waiterCount_ < n) return false;
    for (const Waiter* w = waiters_; w != nullptr; w = w->next) {
        if (w->deadline <= now_) return false;  // woken, not yet running
    }
    return waiting == std::thread::id{} || WaitsLocked(waiting) || WaitsForWaiterLocked(waiting);
}

bool VirtualClock::WaitsLocked(std::thread::id thread) const {
    for (const Waiter* w = waiters_; w != nullptr; w = w->next) {
        if (w->thread == thread) return true;
    }
    return false;
}

// A thread blocked on a lock whose holder sleeps on the clock (a sound's stop
// ramp, say) waits for time as surely as a sleeping one.
bool VirtualClock::WaitsForWaiterLocked(std::thread::id thread) const {
    for (const LockWaiter* l = lockWaiters_; l != nullptr; l = l->next) {
        if (l->thread != thread) continue;
        const std::thread::id owner = l->owner->load(std::memory_order_acquire);
        return owner != std::thread::id{} && WaitsLocked(owner);
    }
    return false;
}

void VirtualClock::BeginLockWait(LockWaiter& waiter) {
    std::lock_guard<std::mutex> g(mutex_);
    waiter.next = lockWaiters_;
    lockWaiters_ = &waiter;
}

void VirtualClock::EndLockWait(LockWaiter& waiter) {
    std::lock_guard<std::mutex> g(mutex_);
    for (LockWaiter** p = &lockWaiters_; *p != nullptr; p = &(*p)->next) {
        if (*p == &waiter) {
            *p = waiter.next;
            return;
        }
    }
}

bool VirtualClock::WaitUntilSettled(size_t n, uint32_t realTimeoutMs) {
    return PollLocked(realTimeoutMs, [&] { return SettledLocked(n); });
}

VirtualClock::Step VirtualClock::AdvanceWhenSettled(const Settled& settled, Millis limit, uint32_t realTimeoutMs) {
    Step step = Step::kTimedOut;
    PollLocked(realTimeoutMs, [&] {
        if (!SettledLocked(settled.waiters, settled.waiting) || (settled.ready && !settled.ready())) return false;
        const Millis next = EarliestDeadlineLocked();
        step = Step::kIdle;
        if (next == kNever || next > limit) return true;
        now_ = next;  // settled: every deadline lies ahead
        NotifyDue();
        step = Step::kMoved;
        return true;
    });
    return step;
}

Millis VirtualClock::EarliestDeadlineLocked() const {
    Millis next = kNever;
    for (const Waiter* w = waiters_; w != nullptr; w = w->next) {
        if (w->deadline < next) next = w->deadline;
    }
    return next;
}

Millis VirtualClock::NextDeadline() {
    std::lock_guard<std::mutex> g(mutex_);
    return EarliestDeadlineLocked();
}

bool VirtualClock::HasWaiterWithDeadline(Millis deadline) {
    std::lock_guard<std::mutex> g(mutex_);
    for (const Waiter* w = waiters_; w != nullptr; w = w->next) {
        if (w->deadline == deadline) return true;
    }
    return false;
}

bool VirtualClock::AdvanceToNextDeadline() {
    std::lock_guard<std::mutex> g(mutex_);
    const Millis next = EarliestDeadlineLocked();
    if (next == kNever) return false;
    if (next > now_) now_ = next;
    NotifyDue();
    return true;
}

}  // namespace os
