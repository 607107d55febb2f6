/*
 * Checks a named block of memory shared between mappings, threads and processes, where a mapped
 * view comes with a mutex that keeps other holders out. A mapping is created first, then mapped
 * for a pointer, and has to be unmapped before another holder can map the same name. The tests
 * write through one view, let go of it and read through another. Waiting is driven by a virtual
 * clock between threads and by a pipe between processes.
 */
#include "engine/base/FileMapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "engine/base/Mutex.h"
#include "platform/os/Clock.h"
#include "platform/os/LittleEndian.h"

using TovoGameSDK4th::Base::File::CFileMapping;
using TovoGameSDK4th::Base::Thread::CMutex;

namespace {

constexpr DWORD kBlockSize = 544;  // the script tool's block

// The process id keeps test processes running at the same time apart, and the tag does so for
// tests within one process.
std::string UniqueName(const char* tag) {
    return std::string("GloamTest\\Mapping\\") + tag + "\\" + std::to_string(getpid());
}

// Whether another holder has the block's mutex now (probed without waiting).
bool IsMutexHeld(const std::string& name) {
    // The name has to match the one the mapping gives its mutex. The probe is local, so it is gone
    // again when the function returns.
    CMutex probe;
    return probe.Create((name + "MutexName").c_str()) == CMutex::kAlreadyExists;
}

bool IsAllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

TEST(FileMapping, SameNameSharesBytesUntilTheLastHolderCloses) {
    const std::string name = UniqueName("share");
    CFileMapping a, b;
    ASSERT_TRUE(a.Create(name.c_str(), kBlockSize));
    EXPECT_EQ(a.GetName(), name);
    auto* view = static_cast<uint8_t*>(a.Map());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(IsAllZero(view, kBlockSize));
    // Bytes 264 to 267 and the last byte, 543, show that the block is shared through to its end.
    os::le::Write32(view + 264, 0x12345678u);
    view[kBlockSize - 1] = 0x5a;
    a.Unmap();

    ASSERT_TRUE(b.Create(name.c_str(), kBlockSize));  // opens the existing block
    view = static_cast<uint8_t*>(b.Map());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(os::le::Read32(view + 264), 0x12345678u);
    EXPECT_EQ(view[kBlockSize - 1], 0x5a);
    b.Close();
    EXPECT_TRUE(b.GetName().empty());
    EXPECT_EQ(b.Map(), nullptr);

    // a still holds the block; once it closes too, the name starts afresh.
    ASSERT_NE(a.Map(), nullptr);
    a.Close();
    ASSERT_TRUE(b.Create(name.c_str(), kBlockSize));
    view = static_cast<uint8_t*>(b.Map());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(IsAllZero(view, kBlockSize));
}

TEST(FileMapping, OpeningWithALargerSizeGrowsTheBlock) {
    const std::string name = UniqueName("grow");
    CFileMapping small, large;
    ASSERT_TRUE(small.Create(name.c_str(), 16));
    ASSERT_TRUE(large.Create(name.c_str(), kBlockSize));
    auto* view = static_cast<uint8_t*>(large.Map());
    ASSERT_NE(view, nullptr);
    // Byte 15 is the last one inside the 16 bytes the small mapping asked for, so both views reach
    // it.
    view[15] = 7;
    view[kBlockSize - 1] = 9;  // within the block: no fault
    large.Unmap();
    view = static_cast<uint8_t*>(small.Map());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[15], 7);
}

TEST(FileMapping, TheViewHoldsTheMutexUntilUnmapOrClose) {
    const std::string name = UniqueName("mutex");
    CFileMapping mapping;
    EXPECT_EQ(mapping.Map(), nullptr);  // before Create: no view, no mutex
    EXPECT_FALSE(IsMutexHeld(name));
    ASSERT_TRUE(mapping.Create(name.c_str(), kBlockSize));
    EXPECT_FALSE(IsMutexHeld(name));
    ASSERT_NE(mapping.Map(), nullptr);
    EXPECT_TRUE(IsMutexHeld(name));
    ASSERT_NE(mapping.Map(), nullptr);  // mapping again first lets go of the old view
    EXPECT_TRUE(IsMutexHeld(name));
    mapping.Unmap();
    EXPECT_FALSE(IsMutexHeld(name));
    ASSERT_NE(mapping.Map(), nullptr);
    mapping.Close();
    EXPECT_FALSE(IsMutexHeld(name));
}

TEST(FileMapping, FailuresGiveNoBlockAndKeepNoMutex) {
    const std::string name = UniqueName("fail");
    CFileMapping mapping;
    EXPECT_FALSE(mapping.Create(name.c_str(), 0));
    EXPECT_EQ(mapping.Map(), nullptr);
    EXPECT_FALSE(IsMutexHeld(name));

    // A block cut short behind our back cannot be mapped; the mutex is let go.
    ASSERT_TRUE(mapping.Create(name.c_str(), kBlockSize));
    // The object is opened under the name the mapping itself uses, and cutting it to zero leaves
    // the mapping expecting 544 bytes that are no longer there.
    const int fd = shm_open(CFileMapping::GetSharedObjectName(name.c_str()).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    close(fd);
    EXPECT_EQ(mapping.Map(), nullptr);
    EXPECT_FALSE(IsMutexHeld(name));
}

TEST(FileMapping, PrivateBlocksAreNotShared) {
    CFileMapping a, b;
    // An empty name and a null one both ask for a private block.
    ASSERT_TRUE(a.Create("", 64));
    ASSERT_TRUE(b.Create(nullptr, 64));
    auto* viewA = static_cast<uint8_t*>(a.Map());
    auto* viewB = static_cast<uint8_t*>(b.Map());  // its own mutex: no wait
    ASSERT_NE(viewA, nullptr);
    ASSERT_NE(viewB, nullptr);
    viewA[0] = 1;
    EXPECT_EQ(viewB[0], 0);
}

TEST(FileMapping, ObjectNameCannotReachAnotherPath) {
    for (const char* name : {"ScriptToolInterfaceShareMapping", "../../dev/x", "a/b", "\n*?"}) {
        const std::string object = CFileMapping::GetSharedObjectName(name);
        EXPECT_EQ(object.rfind("/gloam-shm-", 0), 0u) << name;
        // The search starts at 1 to skip the leading slash, so the whole name has to be a single
        // path component.
        EXPECT_EQ(object.find('/', 1), std::string::npos) << name;
        EXPECT_EQ(object.find(".."), std::string::npos) << name;
    }
    EXPECT_NE(CFileMapping::GetSharedObjectName("a"), CFileMapping::GetSharedObjectName("A"));
    // Even a name of 1000 characters has to give an object name short enough for a file name,
    // which Linux limits to 255 bytes.
    EXPECT_LT(CFileMapping::GetSharedObjectName(std::string(1000, 'x').c_str()).size(), 255u);
}

TEST(FileMapping, MapWaitsWhileAnotherHolderHasTheView) {
    os::VirtualClock clock;
    os::ScopedClock scoped(&clock);
    const std::string name = UniqueName("wait");
    CFileMapping holder, waiter;
    ASSERT_TRUE(holder.Create(name.c_str(), kBlockSize));
    ASSERT_TRUE(waiter.Create(name.c_str(), kBlockSize));
    auto* view = static_cast<uint8_t*>(holder.Map());
    ASSERT_NE(view, nullptr);
    view[0] = 1;

    // -1 means the thread has not got through Map yet and -2 that Map failed; other values are the
    // first byte it saw.
    std::atomic<int> seen{-1};
    std::thread other([&] {
        auto* v = static_cast<uint8_t*>(waiter.Map());
        seen = v != nullptr ? v[0] : -2;
        waiter.Unmap();
    });
    // The other side polls on the clock, which has not moved: it still waits.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_EQ(seen.load(), -1);
    // Written while the other thread is still shut out, so reading 2 and not 1 proves that it got
    // its view only after the unmap.
    view[0] = 2;
    // Letting go is not enough to wake the other thread, which sleeps until a deadline on the
    // clock, so time is moved on until it reports.
    holder.Unmap();
    while (seen.load() == -1) clock.AdvanceToNextDeadline();
    other.join();
    EXPECT_EQ(seen.load(), 2);
}

// The child side of the two-process test: plain system calls and exit codes.
int ChildSide(const std::string& name, int readyFd) {
    // This must come before the ready byte, because the parent keeps its view only until it has
    // read that byte. Each failure has its own exit code, so the parent's check shows which step
    // went wrong.
    if (!IsMutexHeld(name)) return 10;
    CFileMapping mapping;
    if (!mapping.Create(name.c_str(), kBlockSize)) return 11;
    const char ready = 'r';
    if (write(readyFd, &ready, 1) != 1) return 12;
    auto* view = static_cast<uint8_t*>(mapping.Map());  // waits for the parent
    if (view == nullptr) return 13;
    // The parent writes 1 before the fork and 2 just before it unmaps, so finding 1 here would
    // mean the view was given too early.
    if (os::le::Read32(view + 264) != 2u) return 14;
    if (std::strcmp(reinterpret_cast<const char*>(view + 4), "first.txt") != 0) return 15;
    // The first byte after the four at 264, so the counter stays intact.
    view[268] = 1;
    mapping.Unmap();
    return 0;
}

TEST(FileMapping, TwoProcessesShareTheBlockOneAtATime) {
    const std::string name = UniqueName("process");
    CFileMapping mapping;
    ASSERT_TRUE(mapping.Create(name.c_str(), kBlockSize));
    // Mapped before the fork, so the child finds the mutex held from its first step.
    auto* view = static_cast<uint8_t*>(mapping.Map());
    ASSERT_NE(view, nullptr);
    std::strcpy(reinterpret_cast<char*>(view + 4), "first.txt");
    os::le::Write32(view + 264, 1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // _exit skips destructors and exit handlers, so the child does not tear down the test
        // state it inherited from the parent.
        _exit(ChildSide(name, fds[1]));
    }
    // With the parent's own write end closed, a child that dies early makes the read return 0
    // instead of blocking for good.
    close(fds[1]);
    char ready = 0;
    EXPECT_EQ(read(fds[0], &ready, 1), 1);
    close(fds[0]);
    // The child now maps; it may only see the block after this last write.
    os::le::Write32(view + 264, 2);
    // Has to come before waitpid: the child is waiting for this view to go, and both would
    // otherwise wait for each other.
    mapping.Unmap();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    view = static_cast<uint8_t*>(mapping.Map());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[268], 1);
}

}  // namespace
