// The engine's one lock: a re-entrant critical section with an enter count,
// and its scoped holder.  Misuse is logged, never fatal.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace TovoGameSDK4th::Base::Thread {

class ICriticalSection {
public:
    virtual void Enter() = 0;
    virtual void Leave() = 0;
    virtual ~ICriticalSection() = default;
};

class CCriticalSection final : public ICriticalSection {
public:
    CCriticalSection();
    ~CCriticalSection() override;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    // The mutex is held once, by the outermost Enter: a nested one (every
    // state call of a draw within the device's lock) only counts.  The owner
    // is read without ordering: only this thread writes its own id, and it
    // clears it before the mutex goes.
    void Enter() override {
        if (m_Owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
            ++m_EnterCount;
            return;
        }
        _EnterFirst();
    }
    void Leave() override {
        if (m_EnterCount > 1) {
            --m_EnterCount;
            return;
        }
        _LeaveLast();
    }
    // Number of Enter calls not yet matched by Leave (owner's recursion depth).
    int GetEnterCount() const { return m_EnterCount; }

private:
    void _EnterFirst();
    void _LeaveLast();

    // Locked by the outermost Enter only.
    std::mutex m_Section;
    int m_EnterCount = 0;
    // The holder, for a virtual clock to see what a blocked thread waits for.
    std::atomic<std::thread::id> m_Owner{};
};

class CCriticalLock final {
public:
    explicit CCriticalLock(CCriticalSection* section) : m_Section(section) {
        if (m_Section == nullptr) _NoSection();
        CCriticalLock::Enter();
    }
    explicit CCriticalLock(CCriticalSection& section) : CCriticalLock(&section) {}
    virtual ~CCriticalLock() {
        while (m_EnterCount > 0) CCriticalLock::Leave();
    }
    CCriticalLock(const CCriticalLock&) = delete;
    CCriticalLock& operator=(const CCriticalLock&) = delete;

    virtual void Enter() {
        if (m_Section != nullptr) m_Section->Enter();
        ++m_EnterCount;
    }
    virtual void Leave() {
        if (m_EnterCount == 0) {
            _Unbalanced();
            return;
        }
        --m_EnterCount;
        if (m_Section != nullptr) m_Section->Leave();
    }

private:
    static void _NoSection();
    static void _Unbalanced();

    CCriticalSection* m_Section;
    int m_EnterCount = 0;
};

}  // namespace TovoGameSDK4th::Base::Thread
