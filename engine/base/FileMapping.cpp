/*
 * Gives processes a block of shared memory and lets one holder at a time work on it. Create opens
 * a named object, or an anonymous one when there is no name, and keeps its descriptor. Map takes
 * the block's mutex and returns a view; the mutex stays held until Unmap, so a caller should keep
 * the view only as long as it needs it. Close undoes both and, for a named block, removes the name
 * when no other holder is left.
 */
#include "engine/base/FileMapping.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/DebugLog.h"

namespace TovoGameSDK4th::Base::File {
namespace {

// A block removed by its last holder between our open and our lock is
// dropped and opened afresh; this bounds the retries.
constexpr int kOpenAttempts = 8;
// ftruncate takes a signed size, so a larger value would turn negative in the cast.
constexpr uint64_t kMaxSize = static_cast<uint64_t>(INT64_MAX);

// Whether `fd` is still the object the name stands for.
bool IsCurrentObject(int fd, const std::string& objectName) {
    // Opened without O_CREAT, so a name that is already gone fails here and is not made anew.
    const int check = shm_open(objectName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (check < 0) return false;
    struct stat a;
    struct stat b;
    const bool same = fstat(fd, &a) == 0 && fstat(check, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    // A flock lock belongs to the open file description, so closing this second descriptor leaves
    // the lock on fd in place.
    close(check);
    return same;
}

// Blocks only grow: a view then always covers what either side asked for.
bool GrowTo(int fd, uint64_t size) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (static_cast<uint64_t>(st.st_size) >= size) return true;
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// Every holder keeps a shared lock on the object; whoever gets it exclusively
// on the way out is the last holder and removes the name.
void ReleaseNamed(int fd, const std::string& objectName) {
    // LOCK_NB makes this fail at once while another holder has its shared lock. The name goes
    // before the close: a newcomer waiting for the lock gets it only afterwards, sees that the
    // name no longer leads to its object, and opens again.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) shm_unlink(objectName.c_str());
    close(fd);
}

}  // namespace

// The user id keeps blocks of the same name apart between users; for id 1000 the result starts
// with "/gloam-shm-1000-".
std::string CFileMapping::GetSharedObjectName(const char* name) {
    return "/gloam-shm-" + std::to_string(getuid()) + "-" + Thread::EncodeObjectName(name);
}

CFileMapping::~CFileMapping() { Close(); }

bool CFileMapping::Create(const char* name, DWORD sizeLow, DWORD sizeHigh) {
    Close();
    // A sizeHigh of 1 with a sizeLow of 0 asks for 4294967296 bytes.
    const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    if (size == 0 || size > kMaxSize) {
        DebugLog("CFileMapping::Create() invalid size %llu", static_cast<unsigned long long>(size));
        return false;
    }
    const bool named = name != nullptr && name[0] != '\0';
    if (!(named ? OpenNamed(GetSharedObjectName(name), size) : OpenPrivate(size))) return false;
    // Set only after success; a failed Create leaves the object closed, as Close left it above.
    m_Name = named ? name : "";
    m_Size = size;
    return true;
}

bool CFileMapping::OpenNamed(const std::string& objectName, uint64_t size) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            DebugLog("CFileMapping::Create() shm_open(%s) failed: %s", objectName.c_str(), strerror(errno));
            return false;
        }
        // Waits while a leaving holder has the exclusive lock. The name is checked only once the
        // lock is held, because from then on no other holder can get the exclusive lock and remove
        // it.
        if (flock(fd, LOCK_SH) != 0 || !IsCurrentObject(fd, objectName)) {
            close(fd);
            continue;
        }
        if (!GrowTo(fd, size)) {
            // Logged before the release, whose system calls could change errno.
            DebugLog("CFileMapping::Create() cannot size %s: %s", objectName.c_str(), strerror(errno));
            // Also removes an object that this call has just created, if nobody else holds it.
            ReleaseNamed(fd, objectName);
            return false;
        }
        m_Handle = fd;
        m_ObjectName = objectName;
        return true;
    }
    DebugLog("CFileMapping::Create() %s keeps vanishing", objectName.c_str());
    return false;
}

bool CFileMapping::OpenPrivate(uint64_t size) {
    const int fd = memfd_create("gloam-shm", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        DebugLog("CFileMapping::Create() private block failed: %s", strerror(errno));
        if (fd >= 0) close(fd);
        return false;
    }
    m_Handle = fd;
    return true;
}

void* CFileMapping::Map() {
    // Mapping again first gives up the old view and the mutex, so earlier pointers become invalid.
    Unmap();
    if (m_Handle < 0) return nullptr;
    if (!EnterMutex()) return nullptr;
    m_View = MapView();
    // Without a view the caller has no reason to call Unmap, so the mutex is given back here.
    if (m_View == nullptr) m_MutexSection.Leave();
    return m_View;
}

// The mutex name comes from the caller's name, not the object name: a block called "Save" uses
// "SaveMutexName".
bool CFileMapping::EnterMutex() {
    // A private block has a private mutex: nobody else can reach it.
    const std::string mutexName = m_ObjectName.empty() ? std::string() : m_Name + "MutexName";
    if (m_MutexSection.Enter(mutexName.c_str())) return true;
    DebugLog("CFileMapping::Map() cannot take the mutex of %s", m_Name.c_str());
    return false;
}

void* CFileMapping::MapView() {
    struct stat st;
    // Touching a mapped page beyond the end of the object raises SIGBUS, so a block that is too
    // small is refused.
    if (fstat(m_Handle, &st) != 0 || static_cast<uint64_t>(st.st_size) < m_Size) {
        DebugLog("CFileMapping::Map() %s is smaller than its %llu bytes", m_Name.c_str(),
                 static_cast<unsigned long long>(m_Size));
        return nullptr;
    }
    // The whole block is mapped, which is more than m_Size if another holder asked for a larger
    // one.
    const size_t size = static_cast<size_t>(st.st_size);
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_Handle, 0);
    if (view == MAP_FAILED) {
        DebugLog("CFileMapping::Map() mmap of %s failed: %s", m_Name.c_str(), strerror(errno));
        return nullptr;
    }
    // Kept for munmap, since the block may have grown by then.
    m_ViewSize = size;
    return view;
}

void CFileMapping::Unmap() {
    // The view goes before the mutex, so this object has no access left when the next holder
    // enters.
    if (m_View != nullptr) munmap(m_View, m_ViewSize);
    m_View = nullptr;
    m_ViewSize = 0;
    // Runs even when nothing is mapped, as on the first Map or a second Close, so Leave has to
    // accept a mutex that is not held.
    m_MutexSection.Leave();
}

void CFileMapping::Close() {
    Unmap();
    if (m_Handle >= 0) {
        // An empty m_ObjectName marks a private block, which has no name to remove.
        if (m_ObjectName.empty()) {
            close(m_Handle);
        } else {
            ReleaseNamed(m_Handle, m_ObjectName);
        }
    }
    // -1 marks the closed state, because 0 is a valid descriptor.
    m_Handle = -1;
    m_Name.clear();
    m_ObjectName.clear();
    m_Size = 0;
}

}  // namespace TovoGameSDK4th::Base::File
