// Named mutexes shared between processes, and a scoped section over one.
//
// A named mutex is an advisory lock (flock) on a file whose name is the hex
// of the mutex name, so a name can never reach another path.  The file lives
// in the user's own folder for the session: $XDG_RUNTIME_DIR, else a private
// "gloam-<uid>" folder in $TMPDIR or /tmp, else a private "lock" folder in
// the user data folder.  A place that another user could reach (a folder
// open to others or not the user's, a link, a lock file that is not the
// user's own plain file), that cannot hold files, or whose file system grants
// no locks (flock failing for another reason than another holder: some
// network and FUSE file systems) is passed over for the next, told in the
// log with the reason, so another user's mutexes never meet this user's and
// a lock that cannot be had is never taken for another holder's.  The
// "lock" folders in the user data folder go wherever the player copies that
// folder: one of the user's own found open to others (copied from a disk
// without Unix modes) is closed to them again and used.  A mutex made in the
// user data folder (`CMutex::CreateInUserData`) lives in the "lock" folder
// of its save folder alone: every process that writes those saves meets it,
// whatever its environment and whichever user data folder leads it there (a
// save folder may be a link).  Whoever holds the lock owns the mutex; the
// creator owns it from Create until Close.  An unnamed mutex is private to
// its object and never already exists.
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
    // As Create, with the lock file in the user data folder's save folder
    // whatever the environment; 0 when that folder cannot hold it or grants
    // no lock there (no other place is tried).
    int CreateInUserData(const char* name);
    // Waits (on the program's clock) until this object owns the mutex or the
    // time-out passes; INFINITE waits without limit for another holder, but
    // a lock that the file system refuses ends the wait at once (told in the
    // log and by GetFailure), since it can never be granted.
    virtual void Wait(DWORD milliseconds);
    // Releases ownership and closes the mutex.
    virtual void Close();
    virtual ~CMutex();

    bool IsOwner() const { return m_Handle != nullptr && m_Handle->owned; }
    // Why the last Create failed (each place passed over and what stood in
    // its way), or why the last Wait ended without the lock for good.  Empty
    // after a Create or Wait that did not fail.
    const std::string& GetFailure() const { return m_Failure; }
    // The lock file that stands for a named mutex (made when missing); ""
    // when the user has no place for it.
    static std::string GetLockPath(const char* name);

private:
    struct MutexObject {
        int fd = -1;  // -1 for an unnamed mutex
        bool owned = false;
        std::string path;  // the lock file
    };
    enum Where { kSession, kUserData };
    int CreateIn(Where where, const char* name);

    MutexObject* m_Handle = nullptr;
    std::string m_Failure;
};

// Holds a named mutex for the length of a section of work.
class CMutexSection {
public:
    // Creates the mutex; when it already existed, waits without limit until
    // it is free.  false when the mutex cannot be made, or its lock can never
    // be granted.
    bool Enter(const char* name);
    void Leave();

private:
    CMutex m_Mutex;
};

}  // namespace TovoGameSDK4th::Base::Thread
