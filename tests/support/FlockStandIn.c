/* A stand-in for flock(2) as a file system without locks answers it (some
 * network and FUSE file systems): every call on a file under the folders
 * that GLOAM_TEST_FLOCK_FAILS names fails with its error number.  The value
 * is "<errno>:<folder>[:<folder>...]"; a folder is matched by the path it
 * resolves to.  Without the variable every call goes to the system's flock.
 *
 * Linked into the engine's base tests, which set the variable around the
 * calls they spoil; preloaded (LD_PRELOAD) into the game by the end-to-end
 * tests. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

typedef int (*FlockCall)(int, int);

/* Whether `path` lies in `folder` (`length` bytes of it), the folder taken
 * as it resolves where it exists. */
static int LiesIn(const char* path, const char* folder, size_t length) {
    char given[PATH_MAX];
    char resolved[PATH_MAX];
    if (length == 0 || length >= sizeof given) return 0;
    memcpy(given, folder, length);
    given[length] = '\0';
    const char* root = realpath(given, resolved) != NULL ? resolved : given;
    const size_t n = strlen(root);
    return strncmp(path, root, n) == 0 && path[n] == '/';
}

/* The error that the variable sets for `fd`, or 0 when the call is the
 * system's. */
static int SpoiledError(int fd) {
    const char* spec = getenv("GLOAM_TEST_FLOCK_FAILS");
    if (spec == NULL || spec[0] == '\0') return 0;
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    char* end = NULL;
    const long error = strtol(spec, &end, 10);
    if (error <= 0 || *end != ':') return 0;
    for (const char* folder = end + 1; *folder != '\0';) {
        const char* stop = strchr(folder, ':');
        const size_t length = stop != NULL ? (size_t)(stop - folder) : strlen(folder);
        if (LiesIn(path, folder, length)) return (int)error;
        folder += length + (stop != NULL ? 1 : 0);
    }
    return 0;
}

int flock(int fd, int operation) {
    const int error = SpoiledError(fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    static FlockCall next;
    FlockCall call = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (call == NULL) {
        call = (FlockCall)dlsym(RTLD_NEXT, "flock");
        if (call == NULL) {
            errno = ENOSYS;
            return -1;
        }
        __atomic_store_n(&next, call, __ATOMIC_RELEASE);
    }
    return call(fd, operation);
}
