#include "platform/os/StopSignal.h"

#include <signal.h>

#include <atomic>

namespace os {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The request that ends the program at once.
constexpr int kEndingAtOnce = 3;

std::atomic<int> g_Pending{0};
std::atomic<int> g_Requests{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free notes");

// Async-signal-safe: lock-free atomics, sigaction and raise.
void OnStopSignal(int signal) {
    const int requests = g_Requests.fetch_add(1, std::memory_order_relaxed) + 1;
    if (requests == 1) g_Pending.store(signal, std::memory_order_relaxed);
    if (requests < kEndingAtOnce) return;
    // The system's own action, delivered once the handler returns (the
    // stop signals are blocked while it runs).
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// Nothing: a write to a pipe or socket whose reader is gone (the display's
// connection once its server ended) then fails with EPIPE for its writer to
// handle, where the signal's own action would end the program at once, with
// nothing written.  A handler rather than ignoring the signal: a program
// this one starts gets the signal's own action back.
void OnBrokenPipe(int) {}

}  // namespace

void CatchStopSignals() {
    struct sigaction broken {};
    broken.sa_handler = OnBrokenPipe;
    broken.sa_flags = SA_RESTART;
    sigemptyset(&broken.sa_mask);
    sigaction(SIGPIPE, &broken, nullptr);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    // One handler at a time: the requests are counted in their order.
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

int TakeStopSignal() { return g_Pending.exchange(0, std::memory_order_relaxed); }

bool StopRequested() { return g_Requests.load(std::memory_order_relaxed) > 0; }

}  // namespace os
