#include "platform/os/StopSignal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace os {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_Pending{0};
// The first request's signal, and the number of requests so far.
std::atomic<int> g_First{0};
std::atomic<int> g_Requests{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free notes");

// Everything below runs in a signal handler: lock-free atomics and
// async-signal-safe calls only.

// The system's own action for `signal`, taken now: the program ends by it.
void EndBy(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Delivered once the handler returns (the handled signals are blocked
    // while it runs).
    raise(signal);
}

void OnStopSignal(int signal) {
    const int requests = g_Requests.fetch_add(1, std::memory_order_relaxed) + 1;
    if (requests == 1) {
        g_First.store(signal, std::memory_order_relaxed);
        g_Pending.store(signal, std::memory_order_relaxed);
    } else if (requests == 2) {
        // The ending under way may finish, but not take forever.
        alarm(kStopGraceSeconds);
    } else {
        EndBy(signal);
    }
}

void OnGraceOver(int) { EndBy(g_First.load(std::memory_order_relaxed)); }

void Install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    // One handler at a time: the requests are counted in their order.
    sigemptyset(&action.sa_mask);
    for (int stop : kStopSignals) sigaddset(&action.sa_mask, stop);
    sigaddset(&action.sa_mask, SIGALRM);
    sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchStopSignals() {
    for (int signal : kStopSignals) Install(signal, &OnStopSignal);
    Install(SIGALRM, &OnGraceOver);
}

int TakeStopSignal() { return g_Pending.exchange(0, std::memory_order_relaxed); }

}  // namespace os
