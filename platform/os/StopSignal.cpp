#include "platform/os/StopSignal.h"

#include <signal.h>

#include <atomic>

namespace os {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_Pending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free note");

// Async-signal-safe: one lock-free store.  SA_RESETHAND puts the system's
// own action back, so a second signal ends the program.
void OnStopSignal(int signal) { g_Pending.store(signal, std::memory_order_relaxed); }

}  // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

int TakeStopSignal() { return g_Pending.exchange(0, std::memory_order_relaxed); }

}  // namespace os
