#include "platform/os/StopSignal.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

struct Ending {
    bool exited = false;    // by itself, status 0
    int signal = 0;         // else the signal that ended it
    int taken[2] = {};      // what TakeStopSignal gave, twice
    int requested = -1;     // what StopRequested answered after
};

// A process that catches the stop signals is sent `signals`, one after
// another, while it waits; then it takes the note twice, asks whether it
// was asked to end, reports the three answers and ends.
Ending SendTo(const std::vector<int>& signals) {
    int ready[2], report[2];
    if (pipe(ready) != 0 || pipe(report) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(report[1]);
        os::CatchStopSignals();
        char c = 'r';
        if (write(ready[1], &c, 1) != 1 || read(report[0], &c, 1) != 1) _exit(2);
        const int answers[3] = {os::TakeStopSignal(), os::TakeStopSignal(), os::StopRequested() ? 1 : 0};
        _exit(write(ready[1], answers, sizeof answers) == sizeof answers ? 0 : 2);
    }
    // Its end closes the pipe: a process ended early is not waited for.
    close(ready[1]);
    close(report[0]);
    Ending ending;
    char c = 0;
    const bool started = pid > 0 && read(ready[0], &c, 1) == 1;
    for (int signal : started ? signals : std::vector<int>{}) {
        kill(pid, signal);
        // Delivered before the next one is sent: two alike would merge.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    c = 'g';
    // The process may have ended by now: no SIGPIPE for the write.
    void (*const previous)(int) = signal(SIGPIPE, SIG_IGN);
    const bool told = started && write(report[1], &c, 1) == 1;
    signal(SIGPIPE, previous);
    int answers[3] = {-1, -1, -1};
    if (told && read(ready[0], answers, sizeof answers) == sizeof answers) {
        ending.taken[0] = answers[0];
        ending.taken[1] = answers[1];
        ending.requested = answers[2];
    }
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    ending.exited = started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    close(ready[0]);
    close(report[1]);
    return ending;
}

// The first request is noted once; a second, of any kind, lets the ending
// finish; a third ends the program at once by that signal.  That the
// program was asked to end is known still after the note was taken.
TEST(StopSignal, TheFirstRequestIsTakenOnceAndASecondLetsTheEndingFinish) {
    struct Case {
        std::vector<int> signals;
        bool exited;
        int endedBy;
    };
    const Case cases[] = {
        {{}, true, 0},
        {{SIGTERM}, true, 0},
        {{SIGTERM, SIGTERM}, true, 0},
        {{SIGTERM, SIGINT}, true, 0},
        {{SIGHUP, SIGTERM}, true, 0},
        {{SIGHUP, SIGTERM, SIGINT}, false, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.signals));
        const Ending ending = SendTo(c.signals);
        EXPECT_EQ(ending.exited, c.exited);
        EXPECT_EQ(ending.signal, c.endedBy);
        if (!c.exited) continue;
        EXPECT_EQ(ending.taken[0], c.signals.empty() ? 0 : c.signals[0]);
        EXPECT_EQ(ending.taken[1], 0);
        EXPECT_EQ(ending.requested, c.signals.empty() ? 0 : 1);
    }
}

// A write whose reader is gone (as to the display's connection once its
// server ended) fails with EPIPE; the program lives on, and nobody asked it
// to end.
TEST(StopSignal, AWriteWhoseReaderIsGoneFailsInsteadOfEndingTheProgram) {
    const pid_t pid = fork();
    if (pid == 0) {
        os::CatchStopSignals();
        int ends[2];
        if (pipe(ends) != 0) _exit(2);
        close(ends[0]);
        const char c = 'w';
        const bool failed = write(ends[1], &c, 1) == -1 && errno == EPIPE;
        _exit(failed && os::TakeStopSignal() == 0 ? 0 : 3);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
