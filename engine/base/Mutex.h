// Named mutexes shared between processes, and a scoped section over one.
//
// A named mutex is an advisory lock (flock) on a file in the user's runtime
// folder ($XDG_RUNTIME_DIR, else a private "gloam-<uid>" folder in $TMPDIR or
// /tmp, else, when a stranger's entry stands there, a private "lock" folder
// in the user data folder) whose name is the hex of the mutex name, so a
// name can never reach another path, and another user's mutexes never meet
// this user's.  Whoever holds the lock
// owns the mutex; the creator owns it from Create until Close.  An unnamed
// mutex is private to its object and never already exists.
#pragma once

#include <string>

#include "platform/os/WinTypes.h"

namespace TovoGameSDK4th::Base::Thread {

// The form of a kernel object's name used in file and object names: the hex
// of its bytes, or a 128-bit hash of a long name.  Never holds a '/' or '.',
// so a name cannot reach another path.
std::string EncodeObjectName(const char* name);

class CMutex {
public:
    enum : int { kFailed = 0, kCreated = 1, kAlreadyExists = 2 };

    CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // 1: created and owned; 2: another holder has it (this one does not own
    // it until Wait succeeds); 0: failed.
    virtual int Create(const char* name);
    // Waits (on the program's clock) until this object owns the mutex or the
    // time-out passes; INFINITE waits without limit.
    virtual void Wait(DWORD milliseconds);
    // Releases ownership and closes the mutex.
    virtual void Close();
    virtual ~CMutex();

    bool IsOwner() const { return m_Handle != nullptr && m_Handle->owned; }
    // The lock file that stands for a named mutex; "" when the user has no
    // usable folder for it.
    static std::string GetLockPath(const char* name);

private:
    struct MutexObject {
        int fd = -1;  // -1 for an unnamed mutex
        bool owned = false;
    };
    bool TryOwn();

    MutexObject* m_Handle = nullptr;
};

// Holds a named mutex for the length of a section of work.
class CMutexSection {
public:
    // Creates the mutex; when it already existed, waits without limit until
    // it is free.  false only when the mutex cannot be made.
    bool Enter(const char* name);
    void Leave();

private:
    CMutex m_Mutex;
};

}  // namespace TovoGameSDK4th::Base::Thread
