#include "engine/base/Mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "engine/base/DebugLog.h"
#include "engine/base/Utility.h"
#include "platform/os/Clock.h"
#include "platform/os/PathMap.h"

namespace TovoGameSDK4th::Base::Thread {
namespace {

// How often a waiter retries a mutex held by someone else.
constexpr uint32_t kPollMs = 10;
// Longer names are hashed so the file name stays within the system's limit.
constexpr size_t kMaxHexName = 96;

// A folder that may hold this user's lock files.
struct Place {
    std::string folder;  // "" when the place is not there
    // Made here for the locks alone: never a link, closed to everyone else.
    // Otherwise (the session's runtime folder) no one else may write to it.
    bool own = false;
    // In the user data folder, which goes wherever the player copies it: a
    // copy from a disk without Unix modes (a FAT stick, a Windows share, a
    // zip) leaves the folder open to others, and it is closed again.
    bool travels = false;
};

Place RuntimePlace() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return {};
    return {runtime, false};
}

// `folder`, made (0700) when missing.  Whatever stands there is checked
// when it is opened.
Place OwnPlace(const std::string& folder, bool travels = false) {
    mkdir(folder.c_str(), 0700);
    return {folder, true, travels};
}

// The user's own folder in the shared temporary folder.
Place TempPlace() {
    const char* tmp = getenv("TMPDIR");
    const std::string shared = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    return OwnPlace(shared + "/gloam-" + std::to_string(getuid()));
}

// A folder in the user data folder, which every process that writes that
// folder reaches whatever its environment.
Place UserDataPlace() {
    const std::string data = Auxiliary::GetUserDataDirectory();
    if (data.empty()) return {};
    Auxiliary::CreateDirectoryTree(data);
    return OwnPlace(os::MapPath(data) + "/lock", true);
}

// A folder in the user data folder's save folder, which every process that
// writes those saves reaches whatever its environment, and by whatever path:
// a save folder that is a link (from another user data folder, or to a
// shared place) is followed to the one folder it is.
Place SaveFolderPlace() {
    const std::string data = Auxiliary::GetUserDataDirectory();
    if (data.empty()) return {};
    const std::string saves = data + "\\save";
    Auxiliary::CreateDirectoryTree(saves);
    return OwnPlace(os::MapPath(saves) + "/lock", true);
}

// The place's folder, opened; -1 (and why in `why`) when it is missing or
// not this user's as the place asks: then another user could make or
// replace the lock files in it.
int OpenPlace(const Place& place, std::string& why) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (place.own ? O_NOFOLLOW : 0);
    const int dir = open(place.folder.c_str(), flags);
    if (dir < 0) {
        why = place.folder + " cannot hold lock files: " + strerror(errno);
        return -1;
    }
    const mode_t closed = place.own ? 077 : 022;
    struct stat info {};
    if (fstat(dir, &info) == 0 && info.st_uid == getuid()) {
        if ((info.st_mode & closed) == 0) return dir;
        if (place.travels && fchmod(dir, 0700) == 0) {
            DebugLog("CMutex::Create() %s was open to others: closed again", place.folder.c_str());
            return dir;
        }
    }
    close(dir);
    why = place.folder + " is not a private folder of this user";
    return -1;
}

// This user's lock file `file` in the place, opened (made when missing): a
// plain file of this user's, never a link; -1 (and why in `why`) otherwise.
int OpenLockFile(const Place& place, const std::string& file, std::string& why) {
    const int dir = OpenPlace(place, why);
    if (dir < 0) return -1;
    const std::string path = place.folder + "/" + file;
    const int fd = openat(dir, file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    const int error = errno;
    close(dir);
    if (fd < 0) {
        why = "open(" + path + ") failed: " + strerror(error);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid()) return fd;
    close(fd);
    why = path + " is not a lock file of this user";
    return -1;
}

// What one try for a lock found.
enum class Try { kOwned, kHeld, kFailed };

// One try for the lock of `fd`, without waiting.  Only EWOULDBLOCK means that
// another holder has it; any other failure (a file system without locks
// answers ENOLCK, ENOSYS or EINVAL) leaves errno for the reason.
Try TryLock(int fd) {
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return Try::kOwned;
    return errno == EWOULDBLOCK ? Try::kHeld : Try::kFailed;
}

// Why the lock of `path` failed, from errno.
std::string LockFailure(const std::string& path) { return "flock(" + path + ") failed: " + strerror(errno); }

struct LockFile {
    int fd = -1;
    std::string path;
    bool owned = false;
};

using FindPlace = Place (*)();

// Each user's mutexes live in that user's own folder: the session's runtime
// folder, else a private folder in the temporary one, else one in the user
// data folder.  A place whose folder or lock file another user holds, that
// cannot hold files, or whose file system grants no locks, is passed over
// for the next.  The same environment gives every instance the same file.
constexpr FindPlace kSessionPlaces[] = {&RuntimePlace, &TempPlace, &UserDataPlace};
// The save folder alone: every process that writes those saves meets the
// lock there, whatever its environment.
constexpr FindPlace kUserDataPlaces[] = {&SaveFolderPlace};

// The lock file `file` in the first place of `places` that holds one and,
// when `take`, whose lock this process now owns or another holder has; fd -1
// when none does, with each place's reason in `failure` (and in the log).
LockFile FindLockFile(std::span<const FindPlace> places, const std::string& file, bool take, std::string& failure) {
    failure.clear();
    for (FindPlace find : places) {
        const Place place = find();
        if (place.folder.empty()) continue;
        std::string why;
        const int fd = OpenLockFile(place, file, why);
        if (fd >= 0) {
            const std::string path = place.folder + "/" + file;
            if (!take) return {fd, path};
            const Try got = TryLock(fd);
            if (got != Try::kFailed) return {fd, path, got == Try::kOwned};
            why = LockFailure(path);
            close(fd);
        }
        DebugLog("CMutex::Create() %s", why.c_str());
        failure += (failure.empty() ? "" : "; ") + why;
    }
    if (failure.empty()) failure = "no folder for the lock file " + file;
    return {};
}

void AppendHex(std::string& out, const unsigned char* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
}

uint64_t Fnv1a(const char* s, size_t n, uint64_t basis) {
    uint64_t h = basis;
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(s[i]);
        h *= 0x100000001b3ull;
    }
    return h;
}

// The file that stands for a named mutex in a place of the session, and the
// one in the user data folder: named apart, so that one process may hold
// both for one name where the session's place is that folder too.
std::string LockFileName(const char* name) { return "gloam-mutex-" + EncodeObjectName(name) + ".lock"; }
std::string UserDataLockFileName(const char* name) { return "gloam-data-" + EncodeObjectName(name) + ".lock"; }

}  // namespace

std::string EncodeObjectName(const char* name) {
    std::string out;
    const size_t n = strlen(name);
    if (n * 2 <= kMaxHexName) {
        AppendHex(out, reinterpret_cast<const unsigned char*>(name), n);
    } else {
        // Two independent 64-bit hashes: 128 bits leave no practical clash.
        const uint64_t h[2] = {Fnv1a(name, n, 0xcbf29ce484222325ull), Fnv1a(name, n, 0x84222325cbf29ce4ull)};
        out += "h";
        AppendHex(out, reinterpret_cast<const unsigned char*>(h), sizeof(h));
    }
    return out;
}

std::string CMutex::GetLockPath(const char* name) {
    std::string failure;
    const LockFile lock = FindLockFile(kSessionPlaces, LockFileName(name), false, failure);
    if (lock.fd < 0) return "";
    close(lock.fd);
    return lock.path;
}

CMutex::~CMutex() { CMutex::Close(); }

int CMutex::Create(const char* name) { return CreateIn(kSession, name); }

int CMutex::CreateInUserData(const char* name) { return CreateIn(kUserData, name); }

int CMutex::CreateIn(Where where, const char* name) {
    Close();
    m_Failure.clear();
    if (name == nullptr || name[0] == '\0') {
        m_Handle = new MutexObject;
        m_Handle->owned = true;
        return kCreated;
    }
    const LockFile lock = where == kSession
                              ? FindLockFile(kSessionPlaces, LockFileName(name), true, m_Failure)
                              : FindLockFile(kUserDataPlaces, UserDataLockFileName(name), true, m_Failure);
    if (lock.fd < 0) return kFailed;
    m_Failure.clear();
    m_Handle = new MutexObject{lock.fd, lock.owned, lock.path};
    return lock.owned ? kCreated : kAlreadyExists;
}

void CMutex::Wait(DWORD milliseconds) {
    if (m_Handle == nullptr || m_Handle->owned) return;
    m_Failure.clear();
    const os::Millis start = os::Now();
    for (;;) {
        const Try got = TryLock(m_Handle->fd);
        if (got == Try::kOwned) {
            m_Handle->owned = true;
            return;
        }
        if (got == Try::kFailed) {
            // The lock can never be granted here: waiting on would never end.
            m_Failure = LockFailure(m_Handle->path);
            DebugLog("CMutex::Wait() %s", m_Failure.c_str());
            return;
        }
        const os::Millis waited = os::Now() - start;
        if (milliseconds != INFINITE && waited >= milliseconds) return;
        uint32_t step = kPollMs;
        if (milliseconds != INFINITE && milliseconds - waited < step) step = static_cast<uint32_t>(milliseconds - waited);
        os::Sleep(step);
    }
}

void CMutex::Close() {
    if (m_Handle == nullptr) return;
    if (m_Handle->fd >= 0) {
        if (m_Handle->owned) flock(m_Handle->fd, LOCK_UN);
        close(m_Handle->fd);
    }
    delete m_Handle;
    m_Handle = nullptr;
}

bool CMutexSection::Enter(const char* name) {
    switch (m_Mutex.Create(name)) {
        case CMutex::kCreated:
            return true;
        case CMutex::kAlreadyExists:
            m_Mutex.Wait(INFINITE);
            return m_Mutex.IsOwner();
        default:
            return false;
    }
}

void CMutexSection::Leave() { m_Mutex.Close(); }

}  // namespace TovoGameSDK4th::Base::Thread
