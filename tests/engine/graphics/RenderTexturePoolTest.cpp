// The device's pool of render-target textures: reuse of returned textures,
// the byte budget from the video memory, loan counts and their log lines,
// device loss and "DebugMode".
#include <gtest/gtest.h>

#include <string>

#include "engine/base/AppInitializer.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/D3DTexturePool.h"
#include "engine/graphics/Direct3D8.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/graphics/D3DFixture.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;

constexpr uint32_t kMiB = 1024 * 1024;

// Drives the pool through a real device on the fixture's window and judges it by three things: the
// pointers it hands out, its own counters, and the lines the fixture's log captured.
class RenderTexturePoolTest : public gloam::testing::D3DFixture {
protected:
    // A device on the fixture's window with `videoMemory` bytes of video
    // memory (32 MiB gives the smallest budget, 8 MiB).
    CD3DDevice* Device(uint32_t videoMemory = os::kDefaultVideoMemoryBytes) {
        // The total is set before the device is made, because the pool's budget follows from it.
        os::SetVideoMemoryTotal(videoMemory);
        EXPECT_TRUE(CDirect3DManager::Initialize(hwnd));
        return CD3DDeviceReference::GetDevice();
    }
    static CD3DTexturePool* Pool(CD3DDevice* device) { return device->GetTexturePool(); }
    // An unchecked downcast, valid for pointers handed out by CreatePoolTexture, since the pool's
    // entries are CD3DPoolTexture objects.
    static CD3DPoolTexture* AsEntry(CD3DTexture* texture) { return static_cast<CD3DPoolTexture*>(texture); }
    int Count(const char* line) {
        int n = 0;
        // The expected text is UTF-8 in this source while the log holds Shift-JIS, so it is
        // converted first. Whole lines must match, and the comparison adds 0 or 1.
        for (const std::string& l : log.Lines()) n += l == os::Utf8ToSjis(line);
        return n;
    }
};

TEST_F(RenderTexturePoolTest, ReturnedTexturesServeEqualRequestsAgain) {
    CD3DDevice* device = Device();
    CD3DTexture* a = device->CreatePoolTexture(300, 200, D3DFMT_A8R8G8B8, true);
    CD3DTexture* b = device->CreatePoolTexture(300, 200, D3DFMT_A8R8G8B8, true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);  // the first is still on loan
    EXPECT_TRUE(a->IsRenderTarget());
    EXPECT_EQ(a->GetPool(), D3DPOOL_DEFAULT);
    EXPECT_EQ(a->GetSize().cx, 300);
    // The byte count follows the allocation, not the request: 300 x 200 rounds up to 512 x 256,
    // which at 4 bytes a texel is 524,288 bytes, so the two loans together use 1 MiB.
    EXPECT_EQ(AsEntry(a)->GetBytes(), 512u * 256u * 4u);
    EXPECT_EQ(Pool(device)->GetUsed(), 2u * 512u * 256u * 4u);

    device->ReleasePoolTexture(a);
    device->ReleasePoolTexture(b);
    EXPECT_EQ(Pool(device)->GetCount(), 2u);  // kept
    EXPECT_EQ(AsEntry(a)->GetReferences(), 0);
    // Both entries are free and equal, and the one made first is lent.
    EXPECT_EQ(device->CreatePoolTexture(300, 200, D3DFMT_A8R8G8B8, true), a);
    // Another format, size or a request the free entry does not match: new.
    CD3DTexture* other = device->CreatePoolTexture(300, 200, D3DFMT_X8R8G8B8, true);
    EXPECT_NE(other, b);
    // Heights 200 and 201 both round up to 256, yet they do not match: entries are compared by
    // requested size, not by allocated size.
    EXPECT_NE(device->CreatePoolTexture(300, 201, D3DFMT_A8R8G8B8, true), b);
    EXPECT_EQ(Pool(device)->GetCount(), 4u);
    // The mismatched requests left b free, so it is still there to be lent.
    EXPECT_EQ(device->CreatePoolTexture(300, 200, D3DFMT_A8R8G8B8, true), b);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RenderTexturePoolTest, TheBudgetGatesNewTexturesOnly) {
    CD3DDevice* device = Device(32 * kMiB);
    ASSERT_EQ(device->GetTexturePoolBudget(), 8 * kMiB);
    // 800 x 600 counts its allocation, 1024 x 1024 x 4 bytes.
    CD3DTexture* first = device->CreatePoolTexture(800, 600, D3DFMT_A8R8G8B8, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Pool(device)->GetUsed(), 4 * kMiB);
    ASSERT_NE(device->CreatePoolTexture(1024, 1024, D3DFMT_A8R8G8B8, true), nullptr);
    EXPECT_EQ(Pool(device)->GetUsed(), 8 * kMiB);
    // Usage has reached the budget exactly, 8 of 8 MiB, so even a tiny new texture is refused, and
    // the refusal adds no entry.
    EXPECT_EQ(device->CreatePoolTexture(16, 16, D3DFMT_A8R8G8B8, true), nullptr);
    EXPECT_EQ(Count("CD3DTexturePool::CreateTexture() プールサイズオーバー"), 1);
    EXPECT_EQ(Pool(device)->GetCount(), 2u);

    // A free entry is lent again at the budget; another size is not made.
    device->ReleasePoolTexture(first);
    EXPECT_EQ(device->CreatePoolTexture(800, 600, D3DFMT_A8R8G8B8, true), first);
    device->ReleasePoolTexture(first);
    // 601 would round up to the same 1024 rows, but it needs a new texture. The returned entry
    // still counts towards usage, so there is no room for one.
    EXPECT_EQ(device->CreatePoolTexture(800, 601, D3DFMT_A8R8G8B8, true), nullptr);
}

TEST_F(RenderTexturePoolTest, TheLastTextureAdmittedMayPassTheBudget) {
    CD3DDevice* device = Device(32 * kMiB);
    ASSERT_NE(device->CreatePoolTexture(1024, 1024, D3DFMT_A8R8G8B8, true), nullptr);
    ASSERT_NE(device->CreatePoolTexture(1024, 512, D3DFMT_A8R8G8B8, true), nullptr);
    // Usage is 4 + 2 = 6 MiB before this request, below the 8 MiB budget, so it is admitted and
    // ends at 10. The test is on the bytes already used, without the size of the newcomer.
    ASSERT_NE(device->CreatePoolTexture(1000, 1000, D3DFMT_A8R8G8B8, true), nullptr);
    EXPECT_EQ(Pool(device)->GetUsed(), 10 * kMiB);
    EXPECT_EQ(device->CreatePoolTexture(1, 1, D3DFMT_A8R8G8B8, true), nullptr);
}

TEST_F(RenderTexturePoolTest, FailedCreationIsTheOverSizeLine) {
    CD3DDevice* device = Device();
    // A zero width fails in creation, not on the budget, yet it logs the same line and must leave
    // neither an entry nor bytes behind.
    EXPECT_EQ(device->CreatePoolTexture(0, 16, D3DFMT_A8R8G8B8, true), nullptr);
    EXPECT_EQ(Count("CD3DTexturePool::CreateTexture() プールサイズオーバー"), 1);
    EXPECT_EQ(Pool(device)->GetCount(), 0u);
    EXPECT_EQ(Pool(device)->GetUsed(), 0u);
}

TEST_F(RenderTexturePoolTest, ReleasesBeyondTheLoansAreLogged) {
    CD3DDevice* device = Device();
    // Kept: the second release logs and leaves the entry at -1, never lent again.
    CD3DTexture* kept = device->CreatePoolTexture(64, 64, D3DFMT_A8R8G8B8, true);
    device->ReleasePoolTexture(kept);
    // The loan count goes 1, 0, -1. An entry is free at 0, so at -1 the next equal request has to
    // make a second texture.
    device->ReleasePoolTexture(kept);
    EXPECT_EQ(Count("CD3DTexturePool::CreateTexture() 2重解放された"), 1);
    EXPECT_EQ(AsEntry(kept)->GetReferences(), -1);
    EXPECT_EQ(Pool(device)->GetCount(), 1u);
    EXPECT_NE(device->CreatePoolTexture(64, 64, D3DFMT_A8R8G8B8, true), kept);

    // Not kept: destroyed at its last release; the pool no longer knows it.
    log.Clear();
    CD3DTexture* loose = device->CreatePoolTexture(32, 32, D3DFMT_A8R8G8B8, false);
    // Read while the loose texture is still counted, so its 4096 bytes are subtracted in the
    // checks below.
    const uint32_t used = Pool(device)->GetUsed();
    device->ReleasePoolTexture(loose);
    EXPECT_EQ(Pool(device)->GetUsed(), used - 32 * 32 * 4);
    // The texture is gone by now; its old address can be looked up among the entries but not read
    // through. This call and the null one give the two log lines.
    device->ReleasePoolTexture(loose);
    device->ReleasePoolTexture(nullptr);
    EXPECT_EQ(Count("CD3DTexturePool::ReleaseTexture() 2重解放されようとしている"), 2);
    EXPECT_EQ(Pool(device)->GetCount(), 2u);
    EXPECT_EQ(Pool(device)->GetUsed(), used - 32 * 32 * 4);
}

TEST_F(RenderTexturePoolTest, LoansOutstandingAtDestructionAreReported) {
    // The pool below stands alone, but its textures still need an existing device.
    Device();
    {
        CD3DTexturePool pool;
        EXPECT_EQ(pool.GetBudget(), 16 * kMiB);
        CD3DPoolTexture* lent = pool.CreateTexture(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true, true);
        // The result is dropped on purpose: this loan is still out when the pool is destroyed at
        // the end of the block, as is the first one. That makes two report lines, while the
        // returned texture adds none.
        pool.CreateTexture(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true, true);
        CD3DPoolTexture* back = pool.CreateTexture(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false, true);
        ASSERT_NE(lent, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(back->IsRenderTarget());
        pool.ReleaseTexture(back);
    }
    EXPECT_EQ(Count("CD3DTexturePool::_ReleaseAllTexture() まだ解放されていないテクスチャが存在する"), 2);
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(RenderTexturePoolTest, DebugModeDestroysEveryTextureAtItsRelease) {
    CD3DDevice* device = Device();
    auto& script = TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
    script.Add("DebugMode", "1");
    CD3DTexture* texture = device->CreatePoolTexture(64, 64, D3DFMT_A8R8G8B8, true);
    // Cleared before the release, which shows that the setting is read when the texture is
    // created. It also comes before the assertion, so a failure cannot leave the setting behind
    // for other tests.
    script.Clear();
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(AsEntry(texture)->IsKeep());
    device->ReleasePoolTexture(texture);
    EXPECT_EQ(Pool(device)->GetCount(), 0u);
    EXPECT_EQ(Pool(device)->GetUsed(), 0u);
}

TEST_F(RenderTexturePoolTest, LentTexturesComeBackAfterDeviceLoss) {
    CD3DDevice* device = Device();
    CD3DTexture* texture = device->CreatePoolTexture(100, 50, D3DFMT_A8R8G8B8, true);
    ASSERT_NE(texture, nullptr);
    d3d8::LoseDevices();
    ASSERT_TRUE(device->Restore());
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_TRUE(texture->IsRenderTarget());
    EXPECT_EQ(texture->GetTextureSize().cx, 128);
    // Restoring rebuilds the texture inside the same object, so the borrower's pointer stays valid
    // and its loan is still counted once.
    EXPECT_EQ(AsEntry(texture)->GetReferences(), 1);
    EXPECT_EQ(Pool(device)->GetCount(), 1u);
    EXPECT_TRUE(device->SetRenderTargetTexture(texture));
}

TEST_F(RenderTexturePoolTest, TheDeviceTakesItsPoolAlong) {
    CD3DDevice* device = Device();
    ASSERT_NE(device->CreatePoolTexture(64, 64, D3DFMT_A8R8G8B8, true), nullptr);
    // Lent and returned at once, so of the two entries just the 64 x 64 one is reported when the
    // device goes.
    device->ReleasePoolTexture(device->CreatePoolTexture(32, 32, D3DFMT_A8R8G8B8, true));
    CDirect3DManager::Release(hwnd);
    EXPECT_EQ(Count("CD3DTexturePool::_ReleaseAllTexture() まだ解放されていないテクスチャが存在する"), 1);
}

}  // namespace
