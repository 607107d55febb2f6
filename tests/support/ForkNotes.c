/* A stand-in for fork(2) that notes how many threads the process had when
 * it forked: one line "threads N" a fork, appended to the file that
 * GLOAM_TEST_FORK_NOTES names (a child forked while another thread holds a
 * lock it then takes waits for it for good).  Then it forks.  Without the
 * variable it only forks.  Preloaded (LD_PRELOAD) into the game by the
 * end-to-end tests. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef pid_t (*ForkCall)(void);

/* The process's threads (/proc/self/status), or -1. */
static long Threads(void) {
    char status[8192];
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t n = read(fd, status, sizeof status - 1);
    close(fd);
    if (n <= 0) return -1;
    status[n] = '\0';
    const char* line = strstr(status, "\nThreads:");
    return line != NULL ? strtol(line + strlen("\nThreads:"), NULL, 10) : -1;
}

static void Note(const char* notes) {
    const int fd = open(notes, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[32];
    const int length = snprintf(line, sizeof line, "threads %ld\n", Threads());
    if (length > 0 && write(fd, line, (size_t)length) < 0) {
        /* Nothing noted: the test finds the line missing. */
    }
    close(fd);
}

pid_t fork(void) {
    const char* notes = getenv("GLOAM_TEST_FORK_NOTES");
    if (notes != NULL && notes[0] != '\0') Note(notes);
    static ForkCall next;
    ForkCall call = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (call == NULL) {
        call = (ForkCall)dlsym(RTLD_NEXT, "fork");
        if (call == NULL) {
            errno = ENOSYS;
            return -1;
        }
        __atomic_store_n(&next, call, __ATOMIC_RELEASE);
    }
    return call();
}
