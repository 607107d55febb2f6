#include "engine/base/FilePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/base/AppFrame.h"
#include "engine/base/AppManager.h"
#include "engine/base/ThreadManager.h"
#include "platform/os/Clock.h"
#include "tests/support/TempDir.h"

using TovoGameSDK4th::Base::File::CFileImpl;
using TovoGameSDK4th::Base::File::CFilePool;
using TovoGameSDK4th::Base::File::PrefetchFile;
namespace Thread = TovoGameSDK4th::Base::Thread;
namespace AppFrame = TovoGameSDK4th::Base::AppFrame;

namespace {

std::string ReadAll(CFileImpl& file) {
    std::string bytes(file.GetSize(), '\0');
    EXPECT_EQ(file.Read(bytes.data(), 1, static_cast<uint32_t>(bytes.size())), bytes.size());
    return bytes;
}

// Waits in real time for something the pool's thread does without the clock
// moving; the bound only turns a hang into a failure.
bool Eventually(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Files in a temporary current folder, a virtual clock and a pool of the test.
class FilePoolTest : public ::testing::Test {
protected:
    FilePoolTest() : cwd_(dir_.Path()), scopedClock_(&clock_) {
        dir_.Write("data/a.txt", "alpha");
        dir_.Write("data/b.txt", "bravo");
        dir_.Write("data/c.txt", "charlie");
        pool_ = std::make_unique<CFilePool>();
    }
    ~FilePoolTest() override { pool_.reset(); }

    // Lets the thread pass its pauses until every request is opened.
    void OpenAll() {
        ASSERT_TRUE(Eventually([this] {
            if (pool_->GetPendingCount() == 0) return true;
            clock_.AdvanceToNextDeadline();
            return false;
        }));
    }

    // Until the thread pauses between two passes on the standing clock.
    // Gives the pause's deadline (the waiter may drop off the clock's list for
    // a moment while it re-checks, so it is caught while listed).
    os::Millis WaitForPause() {
        os::Millis deadline = os::kNever;
        EXPECT_TRUE(Eventually([&] {
            deadline = clock_.NextDeadline();
            return deadline != os::kNever && deadline > clock_.Now();
        }));
        return deadline;
    }

    TempDir dir_;
    ScopedCurrentDirectory cwd_;
    os::VirtualClock clock_;
    os::ScopedClock scopedClock_;
    std::unique_ptr<CFilePool> pool_;
};

TEST_F(FilePoolTest, OpensOneFilePerPassAndPausesBetween) {
    EXPECT_TRUE(pool_->Request("data\\a.txt"));
    EXPECT_TRUE(pool_->Request("data\\b.txt"));
    EXPECT_TRUE(pool_->Request("data\\c.txt"));
    // Woken, the thread pauses before its next open (the first open may have
    // happened already when it was not idle yet).
    EXPECT_EQ(WaitForPause(), clock_.Now() + 5);
    const size_t pending = pool_->GetPendingCount();
    EXPECT_GE(pending, 2u);
    for (size_t left = pending; left-- > 0;) {
        clock_.Advance(5);
        ASSERT_TRUE(Eventually([&] { return pool_->GetPendingCount() == left; }));
        if (left == 0) break;  // all open: the thread idles without a pause
        WaitForPause();        // the clock stands still: nothing more is opened
        EXPECT_EQ(pool_->GetPendingCount(), left);
    }
}

TEST_F(FilePoolTest, HandsOutOpenedFilesOnce) {
    for (const char* path : {"data\\a.txt", "data\\b.txt", "data\\missing.txt"}) EXPECT_TRUE(pool_->Request(path));
    OpenAll();
    std::unique_ptr<CFileImpl> a = pool_->Take("data\\a.txt");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ReadAll(*a), "alpha");
    EXPECT_EQ(pool_->Take("data\\a.txt"), nullptr);  // the request is forgotten
    EXPECT_EQ(pool_->Take("data\\missing.txt"), nullptr);
    EXPECT_EQ(pool_->Take("data\\never.txt"), nullptr);
    std::unique_ptr<CFileImpl> b = pool_->Take("data\\b.txt");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ReadAll(*b), "bravo");
}

TEST_F(FilePoolTest, RequestsAreListedOncePerExactPath) {
    EXPECT_FALSE(pool_->Request(""));
    EXPECT_EQ(pool_->GetPendingCount(), 0u);
    EXPECT_TRUE(pool_->Request("data\\a.txt"));
    EXPECT_TRUE(pool_->Request("data\\a.txt"));
    EXPECT_TRUE(pool_->Request("DATA\\A.TXT"));  // another spelling is another request
    OpenAll();
    EXPECT_NE(pool_->Take("data\\a.txt"), nullptr);
    EXPECT_EQ(pool_->Take("data\\a.txt"), nullptr);  // there was only one
    EXPECT_NE(pool_->Take("DATA\\A.TXT"), nullptr);
}

TEST_F(FilePoolTest, ReleaseAllForgetsAndARequestOpensAgain) {
    EXPECT_TRUE(pool_->Request("data\\a.txt"));
    OpenAll();
    pool_->ReleaseAll();
    EXPECT_EQ(pool_->Take("data\\a.txt"), nullptr);
    // Listed again only after the release: a fresh open, with the new bytes.
    dir_.Write("data/a.txt", "again");
    EXPECT_TRUE(pool_->Request("data\\a.txt"));
    OpenAll();
    std::unique_ptr<CFileImpl> a = pool_->Take("data\\a.txt");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ReadAll(*a), "again");
}

TEST_F(FilePoolTest, TakingAnUnopenedRequestCancelsIt) {
    for (const char* path : {"data\\a.txt", "data\\b.txt", "data\\c.txt"}) EXPECT_TRUE(pool_->Request(path));
    WaitForPause();
    const size_t pending = pool_->GetPendingCount();
    EXPECT_EQ(pool_->Take("data\\c.txt"), nullptr);  // not opened yet
    EXPECT_EQ(pool_->GetPendingCount(), pending - 1);
    OpenAll();
    EXPECT_NE(pool_->Take("data\\b.txt"), nullptr);
    EXPECT_EQ(pool_->Take("data\\c.txt"), nullptr);
}

TEST_F(FilePoolTest, ThreadRunsLowAndStopsWithThePoolWhateverItWaitsFor) {
    EXPECT_EQ(pool_->GetPriority(), Thread::THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(pool_->GetOwnerThreadId(), Thread::GetCurrentThreadId());
    const size_t before = Thread::CThreadManager::GetInstance()->GetCount();
    // Idle: waiting for work without limit.
    pool_.reset();
    EXPECT_EQ(Thread::CThreadManager::GetInstance()->GetCount(), before - 1);
    // Busy: pausing between opens with requests left; the clock never moves.
    pool_ = std::make_unique<CFilePool>();
    for (const char* path : {"data\\a.txt", "data\\b.txt"}) EXPECT_TRUE(pool_->Request(path));
    WaitForPause();
    pool_.reset();
    EXPECT_EQ(Thread::CThreadManager::GetInstance()->GetCount(), before - 1);
}

TEST_F(FilePoolTest, WithItsThreadStoppedTheCallerOpensTheQueue) {
    pool_->Stop();
    for (const char* path : {"data\\a.txt", "data\\missing.txt", "data\\c.txt"}) EXPECT_TRUE(pool_->Request(path));
    EXPECT_EQ(pool_->GetPendingCount(), 3u);
    pool_->OpenQueued();
    EXPECT_EQ(pool_->GetPendingCount(), 0u);
    std::unique_ptr<CFileImpl> c = pool_->Take("data\\c.txt");
    ASSERT_NE(c, nullptr) << "opened, though the clock never moved";
    EXPECT_EQ(ReadAll(*c), "charlie");
    EXPECT_EQ(pool_->Take("data\\missing.txt"), nullptr);
    EXPECT_NE(pool_->Take("data\\a.txt"), nullptr);
}

TEST_F(FilePoolTest, AStopRequestFromOutsideEndsTheIdleThread) {
    // What the thread manager's StopAll does at the end of the game.
    const size_t before = Thread::CThreadManager::GetInstance()->GetCount();
    EXPECT_TRUE(Eventually([this] { return pool_->GetPendingCount() == 0 && clock_.Waiters() > 0; }));
    pool_->RequestStop();
    EXPECT_TRUE(Eventually([&] { return Thread::CThreadManager::GetInstance()->GetCount() == before - 1; }));
    }

// The virtual clock, noting for every thread that waits on it the
// application frame that thread belongs to at its latest wait (an idle pool's
// thread waits on it for work).
class FrameNotingClock final : public os::IClock {
public:
    os::Millis Now() override { return clock_.Now(); }
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, os::Millis deadline) override {
        {
            std::lock_guard<std::mutex> noting(mutex_);
            frames_[Thread::GetCurrentThreadId()] = AppFrame::GetAppManager()->GetCurrentFrame(nullptr);
        }
        return clock_.WaitUntil(lock, cv, deadline);
    }
    size_t Waiters() { return clock_.Waiters(); }
    AppFrame::IAppFrame* FrameOf(DWORD thread) {
        std::lock_guard<std::mutex> noting(mutex_);
        const auto it = frames_.find(thread);
        return it != frames_.end() ? it->second : nullptr;
    }

private:
    os::VirtualClock clock_;
    std::mutex mutex_;
    std::map<DWORD, AppFrame::IAppFrame*> frames_;
};

TEST(FilePoolAttach, ThreadJoinsItsOwnersApplication) {
    // The program's order: the application thread has its frame, then makes
    // the pool (on the scenario's first request).
    FrameNotingClock clock;
    os::ScopedClock scopedClock(&clock);
    AppFrame::CAppFrame frame;
    auto pool = std::make_unique<CFilePool>();
    // Started, the thread runs past its set-up to wait for work.
    ASSERT_TRUE(Eventually([&] { return clock.Waiters() == 1; }));
    EXPECT_EQ(clock.FrameOf(pool->GetThreadId()), &frame);
    pool.reset();
}

// The process-wide pool lives until exit, so it is checked in a process of
// its own, which also shows that exit stops its thread cleanly.
bool UseProcessPool(const std::string& folder) {
    ScopedCurrentDirectory cwd(folder);
    CFilePool* pool = CFilePool::GetInstance();
    bool ok = pool != nullptr && CFilePool::GetInstance() == pool;
    ok = ok && !PrefetchFile("") && PrefetchFile("data\\a.txt") && PrefetchFile("data\\b.txt");
    ok = ok && Eventually([pool] { return pool->GetPendingCount() == 0; });
    std::unique_ptr<CFileImpl> a = ok ? pool->Take("data\\a.txt") : nullptr;
    return ok && a != nullptr && ReadAll(*a) == "alpha";
}

void UseProcessPoolAndExit(const std::string& folder) {
    const bool ok = UseProcessPool(folder);
    std::filesystem::remove_all(folder);  // this process's own fixture
    std::exit(ok ? 0 : 1);
}

TEST(FilePoolProcess, PrefetchQueuesOnTheProcessPool) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    dir.Write("data/a.txt", "alpha");
    dir.Write("data/b.txt", "bravo");
    EXPECT_EXIT(UseProcessPoolAndExit(dir.Path()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
