/*
 * Exercises the engine's memory layer from its parts up to the global operators. A pool of equal
 * blocks comes first, then an arena whose free areas live in nodes taken from another allocator,
 * so that running out of nodes in a small pool can be provoked. The router tests follow: its
 * manager appears at the first allocation and stays while a sentry is registered, also under
 * several threads. The last tests go through the global new and delete forms, on success and on
 * exhaustion. Expected offsets are written out as numbers, so a change of header size or placement
 * shows up here at once.
 */
#include "engine/base/AllocatorManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/FixedAllocator.h"
#include "engine/base/FixedSizePoolAllocator.h"

namespace Alloc = TovoGameSDK4th::Base::Allocator;
using Alloc::CAllocatorRouter;
using Alloc::CFixedAllocator;
using Alloc::CFixedSizePoolAllocator;

#ifdef GLOAM_SANITIZE
// Exhaustion tests ask for impossible sizes; let the sanitizer's malloc say
// no instead of ending the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using Areas = std::vector<std::pair<size_t, uint32_t>>;

// Copies the four bytes out, so the address may have any alignment. The value read is the block's
// whole length with the header itself: a request for 10 bytes stores 14.
uint32_t HeaderAt(const unsigned char* p) {
    uint32_t n;
    memcpy(&n, p, sizeof(n));
    return n;
}

TEST(FixedSizePool, BlocksAreReusedAndNeverTooSmall) {
    CFixedSizePoolAllocator pool(24, 2);
    void* a = pool.Alloc(24);
    void* b = pool.Alloc(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.Alloc(8), nullptr);  // full
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(max_align_t), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(max_align_t), 0u);
    memset(a, 0xAB, 24);
    memset(b, 0xCD, 24);  // blocks do not overlap each other or the in-use bytes
    EXPECT_TRUE(pool.Free(a));
    EXPECT_EQ(pool.Alloc(25), nullptr);  // larger than a block
    EXPECT_EQ(pool.Alloc(10), a);        // the first block again
    EXPECT_TRUE(pool.Free(nullptr));
    EXPECT_FALSE(pool.Free(static_cast<char*>(b) + 1));  // not a block start
    int outside = 0;
    EXPECT_FALSE(pool.Free(&outside));
    EXPECT_TRUE(pool.Free(a));
    EXPECT_TRUE(pool.Free(b));
    EXPECT_EQ(pool.GetUsedCount(), 0u);
}

// With either number at zero there is no block to hand out, even for a request of 0 bytes. The
// address freed is made up but must not be null, because freeing null returns true.
TEST(FixedSizePool, EmptyPoolRefusesEverything) {
    for (auto [size, count] : {std::pair{0u, 4u}, std::pair{32u, 0u}}) {
        CFixedSizePoolAllocator pool(size, count);
        EXPECT_EQ(pool.Alloc(0), nullptr);
        EXPECT_FALSE(pool.Free(reinterpret_cast<void*>(16)));
    }
}

// Member order matters: the arena is built with the address of the node allocator and base is read
// from the arena, so each must be declared after what it uses. Destruction runs the other way, so
// the arena goes while its node allocator still exists.
class ArenaTest : public ::testing::Test {
protected:
    Alloc::CAllocator nodes;  // nodes from the C heap
    CFixedAllocator arena{&nodes, 1000, 100};
    unsigned char* base = arena.GetArena();
};

TEST_F(ArenaTest, SmallFromTheBottomLargeFromTheTop) {
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(arena.GetFreeAreas(), (Areas{{0, 1000}}));
    auto* small = static_cast<unsigned char*>(arena.Alloc(10));
    // The 4-byte header sits at offset 0, so the block covers [0,14) and the caller's part starts
    // at 4.
    EXPECT_EQ(small, base + 4);
    EXPECT_EQ(HeaderAt(base), 14u);
    auto* large = static_cast<unsigned char*>(arena.Alloc(200));
    // 200 bytes and the header make 204, cut from the end: 1000 - 204 = 796 for the header, 800
    // for the data.
    EXPECT_EQ(large, base + 800);
    EXPECT_EQ(HeaderAt(base + 796), 204u);
    // Areas are pairs of offset and length. What lies between the two blocks starts at 14 and is
    // 796 - 14 = 782 long; the used size is 14 + 204 = 218.
    EXPECT_EQ(arena.GetFreeAreas(), (Areas{{14, 782}}));
    EXPECT_EQ(arena.GetUsedSize(), 218u);
    EXPECT_TRUE(arena.Free(small));
    EXPECT_TRUE(arena.Free(large));
    EXPECT_EQ(arena.GetFreeAreas(), (Areas{{0, 1000}}));
    EXPECT_EQ(arena.GetUsedSize(), 0u);
}

TEST_F(ArenaTest, MiddleFreeAddsANodeThenEverythingMerges) {
    void* a = arena.Alloc(16);  // [0,20)
    void* b = arena.Alloc(16);  // [20,40)
    void* c = arena.Alloc(16);  // [40,60)
    EXPECT_EQ(arena.Alloc(0), base + 64);  // 0 counts as 1: [60,65)
    EXPECT_TRUE(arena.Free(b));
    // Both neighbours of b are still taken, so its range becomes an entry of its own beside the
    // tail, which starts at 65 and has 1000 - 65 = 935 bytes.
    EXPECT_EQ(arena.GetFreeAreas(), (Areas{{20, 20}, {65, 935}}));
    EXPECT_FALSE(arena.Free(b));  // already free
    EXPECT_TRUE(arena.Free(a));
    EXPECT_TRUE(arena.Free(c));
    // The first area grows downwards by a and upwards by c to [0,60). The block at [60,65) still
    // separates it from the tail; freeing that one joins all three.
    EXPECT_EQ(arena.GetFreeAreas(), (Areas{{0, 60}, {65, 935}}));
    EXPECT_TRUE(arena.Free(base + 64));
    EXPECT_EQ(arena.GetFreeAreas(), (Areas{{0, 1000}}));
}

TEST_F(ArenaTest, RefusesWhatDoesNotFitOrIsNotItsOwn) {
    // 997 + 4 is one byte more than the arena has, while the 996 asked for below fills it exactly.
    EXPECT_EQ(arena.Alloc(997), nullptr);
    // Adding the header to this size would wrap round to 3, so a check made on the sum alone would
    // let it through.
    EXPECT_EQ(arena.Alloc(SIZE_MAX), nullptr);
    void* all = arena.Alloc(996);
    EXPECT_EQ(all, base + 4);
    EXPECT_EQ(arena.Alloc(1), nullptr);
    int outside = 0;
    EXPECT_FALSE(arena.Free(&outside));
    EXPECT_FALSE(arena.Free(base + 1000));
    EXPECT_FALSE(arena.Free(base + 2));  // no room for a header
    EXPECT_TRUE(arena.Free(nullptr));
    // None of the refused frees, nor the free of null, may change the count: the one block still
    // holds all 1000 bytes.
    EXPECT_EQ(arena.GetUsedSize(), 1000u);
    EXPECT_TRUE(arena.Free(all));
}

TEST(Arena, GiveBackWithoutANodeLosesTheArea) {
    CFixedSizePoolAllocator pool(32, 2);  // one node for the arena, one spare
    CFixedAllocator arena(&pool, 1000, 100);
    void* a = arena.Alloc(10);  // [0,14)
    void* b = arena.Alloc(10);  // [14,28)
    void* c = arena.Alloc(10);  // [28,42)
    void* d = arena.Alloc(10);  // [42,56)
    ASSERT_EQ(d, arena.GetArena() + 46);
    EXPECT_TRUE(arena.Free(a));  // isolated: takes the spare node
    EXPECT_EQ(pool.GetUsedCount(), 2u);
    EXPECT_TRUE(arena.Free(c));  // isolated again: no node left, area lost
    // The range [28,42) that c held is in no entry: it is neither allocated nor available again.
    EXPECT_EQ(arena.GetFreeAreas(), (Areas{{0, 14}, {56, 944}}));
    EXPECT_TRUE(arena.Free(b));
    EXPECT_TRUE(arena.Free(d));
    // b joins [0,14) to give [0,28), and d joins the tail to give [42,1000). The 14 bytes between
    // them stay counted as used although every block was given back.
    EXPECT_EQ(arena.GetUsedSize(), 14u);  // what the exit report shows
}

TEST(Arena, SingletonsAreReady) {
    EXPECT_EQ(Alloc::GetSmallBlockAllocator()->GetBlockSize(), 32u);
    EXPECT_EQ(Alloc::GetSmallBlockAllocator()->GetBlockCount(), 8192u);
    EXPECT_NE(Alloc::GetFixedAllocator()->GetArena(), nullptr);
    // Holds only while nothing else in the process keeps a block from this shared arena.
    EXPECT_EQ(Alloc::GetFixedAllocator()->GetUsedSize(), 0u);
}

TEST(AllocatorRouter, SentriesKeepTheManagerAlive) {
    CAllocatorRouter router;
    router.AddSentry();
    EXPECT_EQ(router.GetManager(), nullptr);
    void* p = router.Alloc(100);
    ASSERT_NE(p, nullptr);
    Alloc::CAllocatorManager* manager = router.GetManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsInitialized());
    router.Free(nullptr);  // a sentry is alive: nothing happens
    EXPECT_EQ(router.GetManager(), manager);
    router.ReleaseSentry();  // the last one destroys the manager
    EXPECT_EQ(router.GetManager(), nullptr);
    // p has outlived the manager it was allocated under. Freeing it must work without bringing a
    // new manager to life.
    router.Free(p);  // after the manager: straight to the C heap
    EXPECT_EQ(router.GetManager(), nullptr);
    void* q = router.Alloc(8);  // a new manager
    EXPECT_NE(router.GetManager(), nullptr);
    router.Free(q);  // no sentry: destroyed again
    EXPECT_EQ(router.GetManager(), nullptr);
}

TEST(AllocatorRouter, ManyThreadsShareOneManager) {
    CAllocatorRouter router;
    router.AddSentry();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&router, t] {
            std::vector<unsigned char*> blocks;
            for (int i = 0; i < 2000; ++i) {
                // Sizes run from 1 to 512 and differ between threads: for i = 14 and t = 0, 518 %
                // 512 = 6 gives 7 bytes.
                const size_t size = 1 + (i * 37 + t) % 512;
                auto* p = static_cast<unsigned char*>(router.Alloc(size));
                ASSERT_NE(p, nullptr);
                memset(p, t, size);
                blocks.push_back(p);
                // Every third round frees the thread's oldest block, 667 of the 2000, so
                // allocations and frees interleave while the set of live blocks grows. The
                // remaining 1333 are freed after the loop.
                if (i % 3 == 0) {
                    router.Free(blocks.front());
                    blocks.erase(blocks.begin());
                }
            }
            for (auto* p : blocks) router.Free(p);
        });
    }
    for (auto& t : threads) t.join();
    // Released after the join, because without a sentry a free in one thread could destroy the
    // manager while the others still allocate.
    router.ReleaseSentry();
    EXPECT_EQ(router.GetManager(), nullptr);
}

// Cleared memory is zero wherever it comes from: a block written and freed
// before, small or large, through the router and through a pool that only
// knows how to allocate; a size nothing can hold is refused.
TEST(AllocatorRouter, ClearedMemoryIsZeroEvenWhereOldDataLay) {
    const auto zero = [](const void* p, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < size; ++i) {
            if (bytes[i] != 0) return false;
        }
        return true;
    };
    CAllocatorRouter router;
    router.AddSentry();
    for (const size_t size : {size_t{24}, size_t{4096}, size_t{8} << 20}) {
        SCOPED_TRACE(size);
        for (int round = 0; round < 3; ++round) {
            void* old = router.Alloc(size);
            ASSERT_NE(old, nullptr);
            // Leaves a pattern behind, so that recycled memory handed out without clearing would
            // be noticed.
            memset(old, 0xAB, size);
            router.Free(old);
            void* cleared = router.AllocCleared(size);
            ASSERT_NE(cleared, nullptr);
            EXPECT_TRUE(zero(cleared, size));
            router.Free(cleared);
        }
    }
    EXPECT_EQ(router.AllocCleared(SIZE_MAX), nullptr);
    router.ReleaseSentry();

    // With a single block the second allocation must return the same dirty memory. Once that block
    // is out, a cleared request has to give null instead of writing zeros through it.
    CFixedSizePoolAllocator pool(32, 1);
    void* block = pool.Alloc(32);
    ASSERT_NE(block, nullptr);
    memset(block, 0xCD, 32);
    ASSERT_TRUE(pool.Free(block));
    void* again = pool.AllocCleared(32);
    EXPECT_EQ(again, block);
    EXPECT_TRUE(zero(again, 32));
    EXPECT_EQ(pool.AllocCleared(32), nullptr);
    EXPECT_TRUE(pool.Free(again));
}

TEST(GlobalNew, ExhaustionThrowsOrReturnsNull) {
    // Volatile keeps the compiler from seeing a constant size, which it could warn about or use to
    // drop the allocation.
    volatile size_t huge = SIZE_MAX / 2;
    EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
    EXPECT_THROW(::operator delete[](::operator new[](huge)), std::bad_alloc);
    EXPECT_THROW(::operator delete(::operator new(huge, std::align_val_t{64})), std::bad_alloc);
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(huge, std::align_val_t{64}, std::nothrow), nullptr);
    EXPECT_EQ(Alloc::AllocMemory(huge), nullptr);
}

int g_HandlerCalls = 0;
void GiveUp() {
    ++g_HandlerCalls;
    // Operator new calls the handler again after each failed attempt for as long as one is
    // installed. Removing it here ends that loop: the next failure throws, and the count stays at
    // 1.
    std::set_new_handler(nullptr);
}

TEST(GlobalNew, NewHandlerIsAskedBeforeGivingUp) {
    volatile size_t huge = SIZE_MAX / 2;
    g_HandlerCalls = 0;
    std::set_new_handler(&GiveUp);
    EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
    EXPECT_EQ(g_HandlerCalls, 1);
}

TEST(GlobalNew, EveryFormRoundTrips) {
    // An alignment above the default makes the new and delete expressions below choose the
    // overloads that take an alignment.
    struct alignas(64) Wide {
        unsigned char bytes[64];
    };
    auto* wide = new Wide[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    delete[] wide;
    auto* one = new (std::nothrow) Wide;
    ASSERT_NE(one, nullptr);
    delete one;
    // A request for no bytes must still yield a pointer that is not null and can be deleted.
    void* zero = ::operator new(0);
    EXPECT_NE(zero, nullptr);
    ::operator delete(zero, size_t{0});
    void* aligned = ::operator new(10, std::align_val_t{256});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
    ::operator delete(aligned, 10, std::align_val_t{256});
    void* raw = Alloc::AllocMemory(1 << 20);  // large requests too
    ASSERT_NE(raw, nullptr);
    memset(raw, 1, 1 << 20);
    Alloc::FreeMemory(raw);
    Alloc::FreeMemory(nullptr);
}

}  // namespace
