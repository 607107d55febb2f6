/*
 * Checks that thread-local values and COM start counts belong to the calling thread, and that the
 * manager's list follows the ThreadLocal objects alive. Worker threads are joined before the main
 * thread looks at what they left, so the results do not depend on timing.
 */
#include "engine/base/ThreadLocal.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/base/InitializerRegistry.h"

namespace Thread = TovoGameSDK4th::Base::Thread;
using Thread::ThreadLocal;
using Thread::ThreadLocalManager;

namespace {

TEST(ThreadLocal, OneValuePerThread) {
    ThreadLocal<int> local;
    EXPECT_EQ(local.Get(), nullptr);
    local.Set(5);
    local.Set(6);  // overwrites
    // A non-null marker that is never dereferenced: finding nullptr after the join proves that the
    // worker ran and saw no value of its own.
    int* other = reinterpret_cast<int*>(1);
    std::thread t([&] {
        other = local.Get();
        local.Set(7);
        EXPECT_EQ(*local.Get(), 7);
        local.Erase();
        EXPECT_EQ(local.Get(), nullptr);
        local.Set(8);  // left for Clear
    });
    t.join();
    EXPECT_EQ(other, nullptr);
    ASSERT_NE(local.Get(), nullptr);
    EXPECT_EQ(*local.Get(), 6);
    local.Clear();
    EXPECT_EQ(local.Get(), nullptr);
}

TEST(ThreadLocal, StartupDetachesEarlierValues) {
    ThreadLocalManager* manager = ThreadLocalManager::GetInstance();
    const size_t before = manager->GetCount();
    {
        ThreadLocal<int> transient;
        EXPECT_EQ(manager->GetCount(), before + 1);
    }
    EXPECT_EQ(manager->GetCount(), before);  // unregistered when destroyed

    auto* early = new ThreadLocal<int>;
    EXPECT_FALSE(early->IsDetached());
    // The manager registered its detaching callback when it was created; run
    // it again here as the initializer would.
    manager->DetachAll();
    EXPECT_TRUE(early->IsDetached());
    delete early;  // detached: leaves the manager's list alone
    EXPECT_EQ(manager->GetCount(), before + 1);
    // Deleting a detached object leaves its entry behind, so it is removed by hand. This restores
    // the count and keeps a later walk of the list from meeting a deleted object.
    manager->Unregister(early);
}

TEST(ComInitialize, CountsPerThread) {
    EXPECT_EQ(Thread::GetComInitializeCount(), 0);
    EXPECT_TRUE(Thread::ComInitializeThread());
    EXPECT_TRUE(Thread::ComInitializeThread());
    EXPECT_EQ(Thread::GetComInitializeCount(), 2);
    std::thread t([] {
        EXPECT_EQ(Thread::GetComInitializeCount(), 0);
        EXPECT_TRUE(Thread::ComInitializeThread());
        Thread::ComUninitializeThread();
        EXPECT_EQ(Thread::GetComInitializeCount(), 0);
    });
    t.join();
    Thread::ComUninitializeThread();
    EXPECT_EQ(Thread::GetComInitializeCount(), 1);  // still started
    Thread::ComUninitializeThread();
    EXPECT_EQ(Thread::GetComInitializeCount(), 0);
    // The count stops at zero; going to -1 would make the next start look like none.
    Thread::ComUninitializeThread();  // without a count: nothing
    EXPECT_EQ(Thread::GetComInitializeCount(), 0);
}

}  // namespace
