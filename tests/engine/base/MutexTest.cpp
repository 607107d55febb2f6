#include "engine/base/Mutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os/Clock.h"
#include "tests/support/TempDir.h"

using TovoGameSDK4th::Base::Thread::CMutex;
using TovoGameSDK4th::Base::Thread::CMutexSection;

namespace {

std::string UniqueName(const char* tag) {
    return std::string("GloamTest\\") + tag + "\\" + std::to_string(getpid());
}

// Advances the clock while the waiting thread polls, until it is done.
void DriveUntil(os::VirtualClock& clock, const std::atomic<bool>& done) {
    while (!done.load()) {
        if (clock.Waiters() > 0) {
            clock.Advance(10);
        } else {
            std::this_thread::yield();
        }
    }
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
