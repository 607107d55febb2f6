// The one clock of the program.
//
// Everything that waits or measures time reads this clock: timers, frame
// pacing, thread sleeps, event and mutex time-outs, the sound mixer and the
// movie player.  The real clock is monotonic milliseconds.  Tests install a
// VirtualClock, which only moves when the test advances it; waits with a
// time-out then end when virtual time passes their deadline.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace os {

using Millis = uint64_t;
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr Millis kNever = ~Millis{0};

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds on this clock.
    virtual Millis Now() = 0;
    // Blocks on `cv` (with `lock` held by the caller) until it is notified or
    // the clock reaches `deadline`.  Returns false once the deadline passed.
    // May return early (spuriously); callers re-check their condition.
    virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis deadline) = 0;

    // A thread blocked on a lock, while it waits (see LockWait).
    struct LockWaiter {
        std::thread::id thread;
        const std::atomic<std::thread::id>* owner;  // the lock's holder, kept current by the lock
        LockWaiter* next = nullptr;
    };
    virtual void BeginLockWait(LockWaiter& waiter) { (void)waiter; }
    virtual void EndLockWait(LockWaiter& waiter) { (void)waiter; }
};

// The installed clock; the real one unless a test installed another.
IClock& Clock();
// Installs a clock (nullptr restores the real one).  The caller keeps it alive
// while it is installed and while anything may still wait on it.
void SetClock(IClock* clock);

inline Millis Now() { return Clock().Now(); }
// The 32-bit millisecond counter that wraps, as the design's multimedia timer.
inline uint32_t TickCount() { return static_cast<uint32_t>(Now()); }
// Sleeps on the clock.  0 returns at once.
void Sleep(uint32_t ms);

// Waits until `pred()` holds or `timeoutMs` passes on the clock (kInfinite:
// no limit).  Returns the last value of `pred()`.
template <class Pred>
bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t timeoutMs, Pred pred) {
    IClock* clock = &Clock();
    const Millis deadline = timeoutMs == kInfinite ? kNever : clock->Now() + timeoutMs;
    while (!pred()) {
        if (clock->WaitUntil(lock, cv, deadline)) continue;
        // A test's clock that ends hands an endless wait on to the clock
        // installed after it.
        if (timeoutMs != kInfinite || &Clock() == clock) return pred();
        clock = &Clock();
    }
    return true;
}

// Marks the calling thread, for the scope's lifetime, as blocked on a lock
// whose holder `owner` names.  A virtual clock counts such a thread as
// settled while the holder waits on the clock: then only time frees the lock.
class LockWait {
public:
    explicit LockWait(const std::atomic<std::thread::id>& owner);
    ~LockWait();
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

private:
    IClock& clock_;
    IClock::LockWaiter waiter_;
};

// A clock that only moves when told to.
class VirtualClock final : public IClock {
public:
    explicit VirtualClock(Millis start = 0) : now_(start) {}
    // Sends the threads still waiting on it away (their waits end as if
    // timed out; an endless one goes on on the clock installed then) and
    // waits, in real time, until they have left.
    ~VirtualClock() override;

    Millis Now() override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis deadline) override;

    void Advance(Millis ms);
    void Set(Millis t);
    // Number of threads blocked in a wait on this clock now.
    size_t Waiters();
    // Blocks (in real time, up to `realTimeoutMs`) until at least `n` threads
    // wait on this clock.  Lets a test advance time only once a thread sleeps.
    bool WaitForWaiters(size_t n, uint32_t realTimeoutMs = 10000);
    // Earliest deadline among the waiting threads (kNever when none waits or
    // every waiter waits without limit).
    Millis NextDeadline();
    // True when some thread waits with exactly this deadline.
    bool HasWaiterWithDeadline(Millis deadline);
    // Moves time to the earliest deadline of the waiting threads (never
    // backwards).  Returns false when no thread waits with a deadline.
    bool AdvanceToNextDeadline();
    // Blocks (in real time, up to `realTimeoutMs`) until the clock is
    // settled: at least `n` threads wait on it and none of them waits for a
    // deadline already reached, so every thread the last move of time woke
    // has done its work and waits again.  False on time-out.
    bool WaitUntilSettled(size_t n, uint32_t realTimeoutMs = 10000);
    // What a settled clock means to a test, besides no thread waiting for a
    // deadline already reached: at least `waiters` threads wait on it, the
    // thread `waiting` (when set) among them, and `ready` holds (checked under
    // the clock's lock, so it must not block: a test's view of a thread that
    // also waits for other reasons).
    struct Settled {
        size_t waiters = 0;
        std::thread::id waiting{};
        std::function<bool()> ready;
    };
    // Once settled, moves time to the earliest deadline in the same step, so
    // no thread can wake in between; only up to `limit`.
    enum class Step { kMoved, kIdle, kTimedOut };
    Step AdvanceWhenSettled(const Settled& settled, Millis limit = kNever, uint32_t realTimeoutMs = 10000);

    void BeginLockWait(LockWaiter& waiter) override;
    void EndLockWait(LockWaiter& waiter) override;

private:
    struct Waiter {
        std::condition_variable* cv;
        Millis deadline;
        Waiter* next;
        std::thread::id thread;
    };
    void NotifyAll();
    // Wakes the waiters whose deadline the clock has reached.
    void NotifyDue();
    Millis EarliestDeadlineLocked() const;
    bool SettledLocked(size_t n, std::thread::id waiting = {}) const;
    // Whether `thread` waits on the clock, or on a lock held by a thread that does.
    bool WaitsLocked(std::thread::id thread) const;
    bool WaitsForWaiterLocked(std::thread::id thread) const;
    // Polls (in real time) until `check` succeeds under the lock.
    template <class Check>
    bool PollLocked(uint32_t realTimeoutMs, Check check);

    std::mutex mutex_;
    Millis now_;
    Waiter* waiters_ = nullptr;
    size_t waiterCount_ = 0;
    bool closing_ = false;
    LockWaiter* lockWaiters_ = nullptr;
};

// Installs a clock for the lifetime of a scope (tests).
class ScopedClock {
public:
    explicit ScopedClock(IClock* clock) { SetClock(clock); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace os
