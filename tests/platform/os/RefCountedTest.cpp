/*
 * Checks the reference count that os::RefCounted adds to an interface: it starts at one, AddRef
 * and Release return the new count, and reaching zero runs a step a class can override. Thing
 * shows the default step, deletion, and Kept an override.
 */
#include "platform/os/RefCounted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class IThing {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so users of the interface cannot delete the object and must call Release.
    virtual ~IThing() = default;
};

// Counts its destructions.
class Thing : public os::RefCounted<IThing> {
public:
    explicit Thing(std::atomic<int>* gone) : gone_(gone) {}
    ~Thing() override { ++*gone_; }

private:
    std::atomic<int>* gone_;
};

// Keeps itself alive past the last release, as an object with a container does.
class Kept final : public os::RefCounted<IThing> {
public:
    int lastReleases = 0;

private:
    // Replaces the deletion, which lets the test keep a Kept on the stack.
    void LastReleased() override { ++lastReleases; }
};

TEST(RefCounted, StartsWithTheCreatorsReferenceAndTheLastReleaseDeletes) {
    std::atomic<int> gone{0};
    IThing* thing = new Thing(&gone);
    EXPECT_EQ(thing->AddRef(), 2u);
    EXPECT_EQ(thing->AddRef(), 3u);
    EXPECT_EQ(thing->Release(), 2u);
    EXPECT_EQ(thing->Release(), 1u);
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(thing->Release(), 0u);
    EXPECT_EQ(gone, 1);
}

TEST(RefCounted, ClassesChooseWhatTheLastReleaseDoes) {
    Kept kept;
    kept.AddRef();
    kept.Release();
    EXPECT_EQ(kept.lastReleases, 0);
    EXPECT_EQ(kept.Release(), 0u);
    EXPECT_EQ(kept.lastReleases, 1);
}

TEST(RefCounted, ThreadsSharingAnObjectDeleteItOnce) {
    std::atomic<int> gone{0};
    IThing* thing = new Thing(&gone);
    constexpr int kThreads = 8;
    constexpr int kRounds = 10000;
    std::vector<std::thread> threads;
    // One reference for each thread, taken before any starts: the count begins at 9, so no
    // thread's closing Release can reach zero.
    for (int t = 0; t < kThreads; ++t) thing->AddRef();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([thing] {
            for (int i = 0; i < kRounds; ++i) {
                thing->AddRef();
                thing->Release();
            }
            thing->Release();
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(thing->Release(), 0u);
    EXPECT_EQ(gone, 1);
}

}  // namespace
