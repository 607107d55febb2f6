/*
 * These tests check that a pool hands out one shared texture per combination of file name, key
 * flag and key colour, and counts the references to it. Each successful get needs a matching
 * release, and the last release drops the entry. Releasing or restoring all textures changes only
 * whether they are created, leaving entries and counts alone. The last test runs gets and releases
 * from two threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/AppManager.h"
#include "engine/base/Thread.h"
#include "engine/tasks/TexturePool.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using DuruZudo::CTexturePool;
using gloam::testing::BmpSpec;

class TexturePoolTest : public gloam::testing::TextureFixtureT<64, 48> {
protected:
    void SetUp() override {
        TextureFixtureT::SetUp();
        BmpSpec spec;
        // The widths differ, 8 for a and 5 for b, so a texture's size tells which file it was
        // loaded from.
        spec.width = 8, spec.height = 4;
        a = PutBmp("a", spec);
        spec.width = 5;
        b = PutBmp("b", spec);
    }
    std::string a, b;
    CTexturePool pool;
};

TEST_F(TexturePoolTest, SharesByNameKeyFlagAndKey) {
    auto* first = pool.GetTexture(a, false, 0xFF00FF00);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSize().cx, 8);
    EXPECT_EQ(pool.GetTexture(a, false, 0xFF00FF00), first);
    EXPECT_EQ(pool.GetReferenceCount(first), 2);
    // Any difference in the three makes another texture.
    std::string upper = a;
    // The extension ".bmp" takes the last four characters, so the fifth from the end is the file's
    // one-letter name.
    upper.replace(upper.size() - 5, 1, "A");  // "...\A.bmp": the same file on a folder that ignores case
    for (auto* other : {pool.GetTexture(a, true, 0xFF00FF00), pool.GetTexture(a, false, 0xFF0000FF),
                        pool.GetTexture(upper, false, 0xFF00FF00)}) {
        EXPECT_NE(other, first);
    }
    EXPECT_EQ(pool.GetCount(), 4u);
    // The count goes from 2 to 1 here, so the texture stays created; the second release takes it
    // to 0 and removes the entry, leaving the three variants.
    pool.ReleaseTexture(first);
    EXPECT_TRUE(first->IsCreated());
    EXPECT_EQ(pool.GetCount(), 4u);
    pool.ReleaseTexture(first);
    EXPECT_EQ(pool.GetCount(), 3u);
}

TEST_F(TexturePoolTest, AMissingFileLeavesNoEntryAndAForeignReleaseIsIgnored) {
    EXPECT_EQ(pool.GetTexture(dir.EnginePath() + "\\missing.bmp", false, 0), nullptr);
    EXPECT_EQ(pool.GetCount(), 0u);
    auto* texture = pool.GetTexture(a, false, 0);
    // Never handed out by the pool, so releasing it must not touch the count of the pooled
    // texture.
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti foreign;
    pool.ReleaseTexture(&foreign);
    pool.ReleaseTexture(nullptr);
    EXPECT_EQ(pool.GetReferenceCount(texture), 1);
}

TEST_F(TexturePoolTest, ReleaseAllAndRestoreAllKeepTheEntries) {
    // The key is the fixture's colour at pixel (0, 0) with full alpha, so that pixel must turn
    // transparent while its neighbour (1, 0) stays opaque.
    auto* keyed = pool.GetTexture(a, true, 0xFF000000 | gloam::testing::Rgb(gloam::testing::FixtureColour(0, 0)));
    auto* plain = pool.GetTexture(b, false, 0);
    pool.GetTexture(b, false, 0);
    ASSERT_TRUE(keyed && plain);
    EXPECT_EQ(keyed->GetPixel(0, 0) >> 24, 0u);  // the key colour is transparent
    pool.ReleaseAllTexture();
    EXPECT_FALSE(keyed->IsCreated());
    EXPECT_FALSE(plain->IsCreated());
    EXPECT_EQ(pool.GetCount(), 2u);
    pool.RestoreAllTexture();
    ASSERT_TRUE(keyed->IsCreated() && plain->IsCreated());
    // Restoring applies the colour key again, and the pointers obtained before the release still
    // serve.
    EXPECT_EQ(keyed->GetPixel(0, 0) >> 24, 0u);
    EXPECT_EQ(keyed->GetPixel(1, 0) >> 24, 0xFFu);
    EXPECT_EQ(plain->GetSize().cx, 5);
    EXPECT_EQ(pool.GetReferenceCount(plain), 2);
}

// The application thread and a loader thread get and release textures of
// one pool at the same time (the sanitizers watch the pool's lock).
TEST_F(TexturePoolTest, TwoThreadsShareThePool) {
    // Taken on the main thread, since the same call inside the loader would return the loader's
    // own id.
    const DWORD appThread = TovoGameSDK4th::Base::Thread::GetCurrentThreadId();
    std::atomic<int> failures{0};
    auto work = [&](bool attach) {
        if (attach) TovoGameSDK4th::Base::AppFrame::AttachCurrentThread(appThread);
        for (int i = 0; i < 40; ++i) {
            auto* texture = pool.GetTexture(i % 2 ? a : b, false, 0);
            if (texture == nullptr) ++failures;
            else pool.ReleaseTexture(texture);
        }
    };
    std::thread loader(work, true);
    work(false);
    // Joined before the checks, so that every get has been paired with its release and the count
    // can be back at 0.
    loader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(pool.GetCount(), 0u);
}

}  // namespace
