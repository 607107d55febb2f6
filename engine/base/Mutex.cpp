#include "engine/base/Mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// A folder of this user's own, closed to everyone else, made (0700) when
// missing.  What stands there and is not such a folder (a link, another
// user's folder, one open to others) gives "" and one log line.
std::string PrivateFolder(const std::string& folder) {
    const uid_t user = getuid();
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        DebugLog("CMutex::Create() mkdir(%s) failed: %s", folder.c_str(), strerror(errno));
        return "";
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user ||
        (info.st_mode & 077) != 0) {
        DebugLog("CMutex::Create() %s is not a private folder of this user", folder.c_str());
        return "";
    }
    return folder;
}

// The session's runtime folder, when it is set and is a folder this user
// can make files in.
std::string RuntimeFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return "";
    struct stat info {};
    if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && access(runtime, W_OK | X_OK) == 0) return runtime;
    DebugLog("CMutex::Create() the runtime folder %s cannot be used", runtime);
    return "";
}

// The user's own folder in the shared temporary folder.
std::string PrivateTempFolder() {
    const char* tmp = getenv("TMPDIR");
    const std::string shared = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    return PrivateFolder(shared + "/gloam-" + std::to_string(getuid()));
}

// A folder in the user data folder, which no other user reaches.
std::string UserDataLockFolder() {
    const std::string data = Auxiliary::GetUserDataDirectory();
    if (data.empty() || !Auxiliary::CreateDirectoryTree(data)) return "";
    return PrivateFolder(os::MapPath(data) + "/lock");
}

// Each user's mutexes live in that user's own folder: the runtime folder,
// else a private folder in the temporary one, else one in the user data
// folder (when the shared temporary folder holds a stranger's entry where
// this user's folder would be).  The same environment gives every instance
// the same folder.  "" when there is none.
std::string LockFolder() {
    for (std::string (*place)() : {&RuntimeFolder, &PrivateTempFolder, &UserDataLockFolder}) {
        std::string folder = place();
        if (!folder.empty()) return folder;
    }
    return "";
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
    const std::string folder = LockFolder();
    if (folder.empty()) return "";
    return folder + "/gloam-mutex-" + EncodeObjectName(name) + ".lock";
}

CMutex::~CMutex() { CMutex::Close(); }

int CMutex::Create(const char* name) {
    Close();
    if (name == nullptr || name[0] == '\0') {
        m_Handle = new MutexObject;
        m_Handle->owned = true;
        return kCreated;
    }
    const std::string path = GetLockPath(name);
    if (path.empty()) return kFailed;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        DebugLog("CMutex::Create() open(%s) failed: %s", path.c_str(), strerror(errno));
        return kFailed;
    }
    m_Handle = new MutexObject;
    m_Handle->fd = fd;
    return TryOwn() ? kCreated : kAlreadyExists;
}

bool CMutex::TryOwn() {
    if (m_Handle->owned) return true;
    if (flock(m_Handle->fd, LOCK_EX | LOCK_NB) != 0) return false;
    m_Handle->owned = true;
    return true;
}

void CMutex::Wait(DWORD milliseconds) {
    if (m_Handle == nullptr) return;
    const os::Millis start = os::Now();
    while (!TryOwn()) {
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
            return true;
        default:
            return false;
    }
}

void CMutexSection::Leave() { m_Mutex.Close(); }

}  // namespace TovoGameSDK4th::Base::Thread
