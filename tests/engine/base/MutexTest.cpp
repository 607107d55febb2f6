#include "engine/base/Mutex.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os/Clock.h"
#include "tests/support/FlockFails.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using TovoGameSDK4th::Base::Thread::CMutex;
using TovoGameSDK4th::Base::Thread::CMutexSection;
using gloam::testing::ScopedFlockFails;

namespace {

std::string UniqueName(const char* tag) {
    return std::string("GloamTest\\") + tag + "\\" + std::to_string(getpid());
}

// Whether another holder has the lock of the file at `path` now.
bool HeldAt(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

bool AnyLineHas(gloam::testing::LogCapture& log, const std::string& text) {
    for (const std::string& line : log.Lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Advances the clock while the waiting thread polls, until it is done, or
// until the clock reaches `limit`; whether it is done.  Time moves only once
// the thread the last step woke has polled and waits again: on a busy
// machine the steps would otherwise run past the limit before it polls.
bool DriveUntil(os::VirtualClock& clock, const std::atomic<bool>& done, os::Millis limit = UINT64_MAX) {
    while (!done.load() && clock.Now() < limit) {
        if (clock.WaitUntilSettled(1, 50)) {
            clock.Advance(10);
        } else {
            std::this_thread::yield();
        }
    }
    return done.load();
}

TEST(Mutex, SecondOpenerInProcessSeesExistingAndDoesNotOwn) {
    const std::string name = UniqueName("same");
    CMutex first, second;
    EXPECT_EQ(first.Create(name.c_str()), 1);
    EXPECT_TRUE(first.IsOwner());
    EXPECT_EQ(second.Create(name.c_str()), 2);
    EXPECT_FALSE(second.IsOwner());
    second.Wait(0);
    EXPECT_FALSE(second.IsOwner());
    first.Close();
    second.Wait(0);
    EXPECT_TRUE(second.IsOwner());
    // Re-creating closes the old one first.
    EXPECT_EQ(second.Create(name.c_str()), 1);
}

TEST(Mutex, UnnamedNeverAlreadyExists) {
    CMutex a, b;
    EXPECT_EQ(a.Create(""), 1);
    EXPECT_EQ(b.Create(""), 1);
    EXPECT_EQ(b.Create(nullptr), 1);
    EXPECT_TRUE(b.IsOwner());
}

TEST(Mutex, NameCannotChangeThePath) {
    const std::string base = CMutex::GetLockPath("x");
    const std::string folder = base.substr(0, base.rfind('/') + 1);
    for (const char* name : {"../../etc/passwd", "a/b", "C:\\GAME\\GLOAMER.EXE", "\n*?"}) {
        const std::string path = CMutex::GetLockPath(name);
        EXPECT_EQ(path.substr(0, folder.size()), folder) << name;
        EXPECT_EQ(path.find('/', folder.size()), std::string::npos) << name;
    }
    const std::string longName(1000, 'A');
    EXPECT_LT(CMutex::GetLockPath(longName.c_str()).size() - folder.size(), 255u);
    EXPECT_NE(CMutex::GetLockPath(longName.c_str()), CMutex::GetLockPath((longName + "B").c_str()));
}

// Without a runtime folder each user's mutexes live in a private folder of
// that user in the shared temporary folder: whatever other users left in the
// shared folder (here an entry where this user cannot make a lock file) does
// not stop this user.  Where that private folder is not private (open to
// others, a link to elsewhere, a file), and where the runtime folder cannot
// be used, the locks go to a private folder in the user data folder: a
// second holder of a name is still refused.
TEST(Mutex, LocksLiveInAPrivateFolderOfTheUserWhereverTheyCan) {
    TempDir shared, userData;
    ASSERT_EQ(chmod(shared.Path().c_str(), 01777), 0);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", "");
    const ScopedEnv tmp("TMPDIR", shared.Path());
    const ScopedEnv data("XDG_DATA_HOME", userData.Path());
    const std::string own = shared.Native("gloam-" + std::to_string(getuid()));
    const std::string fallback = userData.Native("Pellow/lock");
    const std::string name = UniqueName("user");
    const std::string hex = TovoGameSDK4th::Base::Thread::EncodeObjectName(name.c_str());
    std::filesystem::create_directories(shared.Native("gloam-mutex-" + hex + ".lock"));
    std::filesystem::create_directories(shared.Native("elsewhere"));

    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string folder;
    };
    const Case cases[] = {
        {"made on first use", [] {}, own},
        {"already there", [] {}, own},
        {"open to others", [&] { chmod(own.c_str(), 0755); }, fallback},
        {"a link", [&] {
             std::filesystem::remove_all(own);
             std::filesystem::create_directory_symlink(shared.Native("elsewhere"), own);
         }, fallback},
        {"a file", [&] {
             std::filesystem::remove_all(own);
             shared.Write("gloam-" + std::to_string(getuid()), "");
         }, fallback},
        {"a runtime folder that is missing", [&] { setenv("XDG_RUNTIME_DIR", shared.Native("gone").c_str(), 1); },
         fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        EXPECT_EQ(CMutex::GetLockPath(name.c_str()), c.folder + "/gloam-mutex-" + hex + ".lock");
        CMutex first, second;
        EXPECT_EQ(first.Create(name.c_str()), 1);
        EXPECT_EQ(second.Create(name.c_str()), 2);
        struct stat info {};
        ASSERT_EQ(lstat(c.folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // Nowhere to go: the mutex is not made.
    const ScopedEnv nowhere("XDG_DATA_HOME", shared.Native("gloam-" + std::to_string(getuid())));
    CMutex mutex;
    CMutexSection section;
    EXPECT_EQ(mutex.Create(name.c_str()), 0);
    EXPECT_FALSE(mutex.IsOwner());
    EXPECT_FALSE(section.Enter(name.c_str()));
    section.Leave();
}

// Where the lock file cannot be used (another user made it first, or made
// it a link, in a shared folder given as the runtime folder; it cannot be
// opened; the folder cannot hold files at all) the mutex goes to the next
// place, and a second holder is still refused there.  What another user
// left is never touched.
TEST(Mutex, ALockFileThatCannotBeUsedSendsTheMutexToTheNextPlace) {
    constexpr uid_t kNobody = 65534;
    TempDir shared, runtime, tmp, userData, elsewhere;
    ASSERT_EQ(chmod(shared.Path().c_str(), 01777), 0);
    const ScopedEnv tmpEnv("TMPDIR", tmp.Path());
    const ScopedEnv data("XDG_DATA_HOME", userData.Path());
    const std::string name = UniqueName("next");
    const std::string file = "gloam-mutex-" + TovoGameSDK4th::Base::Thread::EncodeObjectName(name.c_str()) + ".lock";
    const std::string own = tmp.Native("gloam-" + std::to_string(getuid()));
    const std::string fallback = userData.Native("Pellow/lock");
    elsewhere.Write("target", "theirs");
    const std::string target = elsewhere.Native("target");
    const auto strangers = [&](const std::string& folder) {
        const std::string path = folder + "/" + file;
        std::filesystem::remove_all(path);
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    };
    const auto link = [&](const std::string& folder) {
        std::filesystem::remove_all(folder + "/" + file);
        std::filesystem::create_symlink(target, folder + "/" + file);
    };

    struct Case {
        const char* what;
        bool root;  // makes files of another user
        std::string runtime;
        std::function<void()> prepare;
        std::string folder;
    };
    const Case cases[] = {
        {"another user's file in a shared folder", true, shared.Path(), [&] { strangers(shared.Path()); }, own},
        {"a link in a shared folder", false, shared.Path(), [&] { link(shared.Path()); }, own},
        {"another user's file in the user's folder", true, runtime.Path(), [&] { strangers(runtime.Path()); }, own},
        {"a link in the user's folder", false, runtime.Path(), [&] { link(runtime.Path()); }, own},
        {"a folder where the file would be", false, runtime.Path(),
         [&] {
             std::filesystem::remove_all(runtime.Native(file));
             std::filesystem::create_directory(runtime.Native(file));
         },
         own},
        {"a folder that cannot hold files", false, "/sys/kernel", [] {}, own},
        {"then a link in the temporary folder's place too", false, "", [&] { link(own); }, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.root && getuid() != 0) continue;
        if (!c.runtime.empty() && !std::filesystem::is_directory(c.runtime)) continue;
        const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", c.runtime);
        c.prepare();
        EXPECT_EQ(CMutex::GetLockPath(name.c_str()), c.folder + "/" + file);
        CMutex first, second;
        EXPECT_EQ(first.Create(name.c_str()), 1);
        EXPECT_EQ(second.Create(name.c_str()), 2);
    }
    EXPECT_EQ(elsewhere.ReadAll("target"), "theirs");
}

// Two instances that write one user data folder meet at its lock whatever
// their environments: one with a runtime folder, one without (its temporary
// folder elsewhere too).  Another user data folder is another lock; the
// session's mutex of the same name is another lock too, even where it also
// lives in the user data folder.
TEST(Mutex, TheUserDataLockIsMetFromEveryEnvironment) {
    TempDir userData, otherData, runtime, tmp;
    const ScopedEnv data("XDG_DATA_HOME", userData.Path());
    const std::string name = UniqueName("data");
    CMutex first, second, other, session;
    {
        const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path());
        ASSERT_EQ(first.CreateInUserData(name.c_str()), 1);
    }
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", "");
    const ScopedEnv tmpEnv("TMPDIR", tmp.Path());
    EXPECT_EQ(second.CreateInUserData(name.c_str()), 2);
    EXPECT_FALSE(second.IsOwner());
    {
        const ScopedEnv otherEnv("XDG_DATA_HOME", otherData.Path());
        EXPECT_EQ(other.CreateInUserData(name.c_str()), 1);
    }
    tmp.Write("gloam-" + std::to_string(getuid()), "");  // the session's mutexes go to the user data folder
    EXPECT_EQ(CMutex::GetLockPath(name.c_str()).rfind(userData.Native("Pellow/lock/"), 0), 0u);
    EXPECT_EQ(session.Create(name.c_str()), 1);
    EXPECT_EQ(session.GetFailure(), "");  // the places passed over on the way are forgotten
    first.Close();
    second.Wait(0);
    EXPECT_TRUE(second.IsOwner());
}

// The user data folder's lock has no other place: where its folder is not
// the user's own, or its file not a plain file of the user's, it is not made
// (however usable the session's places), and the failure names the place.
TEST(Mutex, TheUserDataLockHasNoOtherPlace) {
    TempDir userData, runtime, elsewhere;
    const ScopedEnv data("XDG_DATA_HOME", userData.Path());
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path());
    const std::string name = UniqueName("only");
    const std::string folder = userData.Native("Pellow/save/lock");
    const std::string file = folder + "/gloam-data-" +
                             TovoGameSDK4th::Base::Thread::EncodeObjectName(name.c_str()) + ".lock";
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string named;
    };
    const Case cases[] = {
        {"a link to another folder", [&] {
             std::filesystem::create_directories(userData.Native("Pellow/save"));
             std::filesystem::create_directory_symlink(elsewhere.Path(), folder);
         }, folder},
        {"its file a link", [&] {
             std::filesystem::remove_all(folder);
             std::filesystem::create_directory(folder);
             chmod(folder.c_str(), 0700);
             std::filesystem::create_symlink(elsewhere.Native("x"), file);
         }, file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        CMutex mutex, session;
        EXPECT_EQ(mutex.CreateInUserData(name.c_str()), 0);
        EXPECT_FALSE(mutex.IsOwner());
        EXPECT_NE(mutex.GetFailure().find(c.named), std::string::npos) << mutex.GetFailure();
        EXPECT_EQ(session.Create(name.c_str()), 1);
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
}

// The lock folders in the user data folder go wherever the player copies
// it: copied back from a disk without Unix modes (a FAT stick, a Windows
// share) they are open to others, to read or to write too.  Such a folder of
// the user's own is closed again (told in the log) and holds the locks, for
// the game and for the session: a copy of the saves never stops the game.
TEST(Mutex, ALockFolderOfTheUserDataFoundOpenIsClosedAgain) {
    TempDir userData, tmp;
    const ScopedEnv data("XDG_DATA_HOME", userData.Path());
    const ScopedEnv runtime("XDG_RUNTIME_DIR", "");
    const ScopedEnv tmpEnv("TMPDIR", tmp.Path());
    tmp.Write("gloam-" + std::to_string(getuid()), "");  // the session's mutexes go to the user data folder
    const std::string folders[] = {userData.Native("Pellow/save/lock"), userData.Native("Pellow/lock")};
    for (const mode_t mode : {0755, 0777}) {
        SCOPED_TRACE(mode);
        for (const std::string& folder : folders) {
            std::filesystem::create_directories(folder);
            ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        }
        const std::string name = UniqueName("copied");
        gloam::testing::LogCapture log;
        CMutex game, session, second;
        EXPECT_EQ(game.CreateInUserData(name.c_str()), 1) << game.GetFailure();
        EXPECT_EQ(session.Create(name.c_str()), 1) << session.GetFailure();
        EXPECT_EQ(second.CreateInUserData(name.c_str()), 2);
        for (const std::string& folder : folders) {
            struct stat info {};
            ASSERT_EQ(stat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
            EXPECT_TRUE(AnyLineHas(log, folder + " was open to others")) << folder;
        }
    }
}

// Two user data folders whose save folders are one (a link from one to the
// other, or both to a third place): the games that write those saves meet
// at one lock.  A user data folder with saves of its own has its own.
TEST(Mutex, TheUserDataLockIsMetThroughASaveFolderThatIsALink) {
    TempDir first, linked, shared, own;
    const std::string name = UniqueName("saves");
    std::filesystem::create_directories(first.Native("Pellow/save"));
    std::filesystem::create_directories(linked.Native("Pellow"));
    std::filesystem::create_directory_symlink(first.Native("Pellow/save"), linked.Native("Pellow/save"));
    std::filesystem::create_directories(shared.Native("Pellow"));
    std::filesystem::create_directory_symlink(first.Native("Pellow/save"), shared.Native("Pellow/save"));
    CMutex holder;
    {
        const ScopedEnv data("XDG_DATA_HOME", first.Path());
        ASSERT_EQ(holder.CreateInUserData(name.c_str()), 1);
    }
    for (const TempDir* other : {&linked, &shared}) {
        const ScopedEnv data("XDG_DATA_HOME", other->Path());
        CMutex mutex;
        EXPECT_EQ(mutex.CreateInUserData(name.c_str()), 2) << other->Path();
    }
    const ScopedEnv data("XDG_DATA_HOME", own.Path());
    CMutex mutex;
    EXPECT_EQ(mutex.CreateInUserData(name.c_str()), 1);
}

// A file system whose flock fails (no locks there: ENOLCK, ENOSYS, EINVAL)
// holds no other holder: the session's mutex goes to its next place, told
// with the file and the reason; where every place fails the mutex is not
// made, and a section on it is not entered (instead of waiting for ever).
TEST(Mutex, ALockThatCannotBeTakenSendsTheSessionMutexToTheNextPlace) {
    TempDir runtime, tmp, userData;
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path());
    const ScopedEnv tmpEnv("TMPDIR", tmp.Path());
    const ScopedEnv data("XDG_DATA_HOME", userData.Path());
    const std::string name = UniqueName("nolocks");
    const std::string file = "/gloam-mutex-" + TovoGameSDK4th::Base::Thread::EncodeObjectName(name.c_str()) + ".lock";
    const std::string inTmp = tmp.Native("gloam-" + std::to_string(getuid())) + file;
    const std::string inData = userData.Native("Pellow/lock") + file;
    for (const int error : {ENOLCK, ENOSYS, EINVAL}) {
        SCOPED_TRACE(strerror(error));
        gloam::testing::LogCapture log;
        const std::string told = "flock(" + runtime.Path() + file + ") failed: " + strerror(error);
        {
            const ScopedFlockFails fails(error, {runtime.Path()});
            CMutex first, second;
            EXPECT_EQ(first.Create(name.c_str()), 1);
            EXPECT_TRUE(first.IsOwner());
            EXPECT_TRUE(HeldAt(inTmp));
            EXPECT_TRUE(AnyLineHas(log, told));
            EXPECT_EQ(second.Create(name.c_str()), 2);
        }
        {
            const ScopedFlockFails fails(error, {runtime.Path(), tmp.Path()});
            CMutex first;
            EXPECT_EQ(first.Create(name.c_str()), 1);
            EXPECT_TRUE(HeldAt(inData));
        }
        const ScopedFlockFails fails(error, {runtime.Path(), tmp.Path(), userData.Path()});
        CMutex mutex;
        ASSERT_EQ(mutex.Create(name.c_str()), 0);
        EXPECT_FALSE(mutex.IsOwner());
        EXPECT_NE(mutex.GetFailure().find(told), std::string::npos) << mutex.GetFailure();
        EXPECT_NE(mutex.GetFailure().find(inData), std::string::npos) << mutex.GetFailure();
        CMutexSection section;
        EXPECT_FALSE(section.Enter(name.c_str()));
        section.Leave();
    }
}

// The user data folder's lock on such a file system is a failure that names
// the file and the reason, never another game holding it.
TEST(Mutex, AUserDataLockThatCannotBeTakenIsNoOtherHolder) {
    TempDir userData, runtime;
    const ScopedEnv data("XDG_DATA_HOME", userData.Path());
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path());
    const std::string name = UniqueName("datanolocks");
    const ScopedFlockFails fails(ENOLCK, {userData.Path()});
    CMutex mutex, session;
    EXPECT_EQ(mutex.CreateInUserData(name.c_str()), 0);
    EXPECT_FALSE(mutex.IsOwner());
    EXPECT_NE(mutex.GetFailure().find("flock(" + userData.Native("Pellow/")), std::string::npos) << mutex.GetFailure();
    EXPECT_NE(mutex.GetFailure().find(strerror(ENOLCK)), std::string::npos) << mutex.GetFailure();
    EXPECT_EQ(session.Create(name.c_str()), 1);
}

// A lock whose file system stops granting locks while a section waits for
// its holder: the wait ends, told, and the section is not entered.  (Bounded
// here on the clock, so that a wait that did not end fails the test instead
// of hanging it.)
TEST(Mutex, AWaitForALockThatCanNeverBeGrantedEnds) {
    TempDir runtime;
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.Path());
    const std::string name = UniqueName("never");
    CMutex holder;
    ASSERT_EQ(holder.Create(name.c_str()), 1);
    os::VirtualClock clock;
    os::ScopedClock scoped(&clock);
    gloam::testing::LogCapture log;
    CMutexSection section;
    std::atomic<bool> done{false};
    bool entered = true;
    std::thread t([&] {
        entered = section.Enter(name.c_str());
        done = true;
    });
    EXPECT_TRUE(clock.WaitForWaiters(1));  // waiting for the holder
    std::optional<ScopedFlockFails> fails(std::in_place, ENOLCK, std::vector<std::string>{runtime.Path()});
    const bool ended = DriveUntil(clock, done, 60000);
    fails.reset();
    holder.Close();
    DriveUntil(clock, done);
    t.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(entered && ended);
    EXPECT_TRUE(AnyLineHas(log, "CMutex::Wait() flock(" + CMutex::GetLockPath(name.c_str()) + ") failed: " +
                                    strerror(ENOLCK)));
    section.Leave();
}

// Two users of one machine, each holding the same name at once: another
// user's lock file in the shared folder (closed to this user) is never met.
TEST(Mutex, AnotherUserHoldingTheNameDoesNotStopThisUser) {
    if (getuid() != 0) GTEST_SKIP() << "needs to become another user";
    TempDir shared;
    ASSERT_EQ(chmod(shared.Path().c_str(), 01777), 0);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", "");
    const ScopedEnv tmp("TMPDIR", shared.Path());
    const std::string name = UniqueName("users");
    CMutex mine;
    ASSERT_EQ(mine.Create(name.c_str()), 1);
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        char c = 'u';
        if (setgid(kNobody) == 0 && setuid(kNobody) == 0) {
            CMutex theirs;
            c = static_cast<char>('0' + theirs.Create(name.c_str()));
        }
        _exit(write(toParent[1], &c, 1) == 1 ? 0 : 2);
    }
    char created = 0;
    ASSERT_EQ(read(toParent[0], &created, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(created, '1');
    for (int fd : toParent) close(fd);
}

TEST(Mutex, WaitTimesOutOnTheClock) {
    os::VirtualClock clock;
    os::ScopedClock scoped(&clock);
    const std::string name = UniqueName("timeout");
    CMutex holder, waiter;
    ASSERT_EQ(holder.Create(name.c_str()), 1);
    ASSERT_EQ(waiter.Create(name.c_str()), 2);
    std::atomic<bool> done{false};
    std::thread t([&] {
        waiter.Wait(50);
        done = true;
    });
    DriveUntil(clock, done);
    t.join();
    EXPECT_GE(clock.Now(), 50u);
    EXPECT_FALSE(waiter.IsOwner());
}

// A child process creates and holds the mutex; this process sees it as
// existing, and CMutexSection::Enter waits until the child lets go.
TEST(Mutex, HeldByAnotherProcess) {
    const std::string name = UniqueName("process");
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CMutex mutex;
        char c = mutex.Create(name.c_str()) == 1 ? 'y' : 'n';
        if (write(toParent[1], &c, 1) != 1 || read(toChild[0], &c, 1) != 1) _exit(2);
        mutex.Close();
        _exit(0);
    }
    char created = 0;
    ASSERT_EQ(read(toParent[0], &created, 1), 1);
    EXPECT_EQ(created, 'y');

    CMutex probe;
    EXPECT_EQ(probe.Create(name.c_str()), 2);
    EXPECT_FALSE(probe.IsOwner());
    probe.Close();

    os::VirtualClock clock;
    os::ScopedClock scoped(&clock);
    CMutexSection section;
    std::atomic<bool> done{false};
    bool entered = false;
    std::thread t([&] {
        entered = section.Enter(name.c_str());
        done = true;
    });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(1000);  // many polls while the child still holds it
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_FALSE(done.load());

    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    DriveUntil(clock, done);
    t.join();
    EXPECT_TRUE(entered);
    CMutex after;
    EXPECT_EQ(after.Create(name.c_str()), 2);  // the section holds it now
    section.Leave();
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

}  // namespace
