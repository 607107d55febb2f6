// Pictures loaded on a loader thread while the application thread draws and
// restores the device after losses: both threads must keep going.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/base/AppManager.h"
#include "engine/base/Thread.h"
#include "engine/graphics/ImageFile.h"
#include "engine/graphics/Restore3DResource.h"
#include "engine/graphics/TextureMulti.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;
namespace Graphics2D = TovoGameSDK4th::Base::Graphics::Graphics2D;
using gloam::testing::BmpSpec;

// Fails the test and ends the program when the scenario has not finished
// within a generous real-time allowance: two threads stuck on each other's
// locks would otherwise hang the suite.  Nothing here measures speed.
class HangGuard {
public:
    explicit HangGuard(std::chrono::seconds allowance)
        : thread_([this, allowance] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (cv_.wait_for(lock, allowance, [this] { return done_; })) return;
              ADD_FAILURE() << "the loader and the application thread are stuck on each other (deadlock)";
              std::fflush(stdout);
              std::_Exit(1);
          }) {}
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

class LoaderThreadTest : public gloam::testing::TextureFixtureT<64, 48> {
protected:
    const DWORD appThread = TovoGameSDK4th::Base::Thread::GetCurrentThreadId();
};

// A picture whose first IsCreated (asked by the texture operation copying
// from it) waits there until it is let go.
class ParkingSurface : public CD3DSurface {
public:
    bool IsCreated() override {
        if (first.exchange(false)) {
            parked.count_down();
            letGo.wait();
        }
        return CD3DSurface::IsCreated();
    }
    std::atomic<bool> first{true};
    std::latch parked{1}, letGo{1};
};

// Registered for its lifetime (before the texture): lets the parked surface
// go from inside the restore, while the restore holds the device's and the
// manager's locks.
class LetGoOnLoss : public IRestore3DResource {
public:
    LetGoOnLoss(ParkingSurface* surface, HWND window) : surface_(surface) {
        RegisterRestore3DResource(this, window);
    }
    ~LetGoOnLoss() override { UnregisterRestore3DResource(this); }
    void OnLostDevice() override { surface_->letGo.count_down(); }
    void OnResetDevice() override {}
    void OnDestroyDevice() override {}

private:
    ParkingSurface* surface_;
};

// A loader thread is inside a copy into a registered texture when the
// application thread's restore begins and reaches that texture: the copy
// must wait for the restore (which takes the texture back and gives it
// again), not the restore for the copy.
TEST_F(LoaderThreadTest, ACopyOnTheLoaderDuringARestoreWaitsForTheRestore) {
    BmpSpec spec;
    spec.width = 16, spec.height = 16;
    Graphics2D::CImageFile image;
    ASSERT_TRUE(image.Open(PutBmp("copy", spec)));
    ParkingSurface source;
    ASSERT_TRUE(source.CreateFromImage(&image, D3DFMT_A8R8G8B8, false));
    LetGoOnLoss gate(&source, hwnd);
    CD3DTexture texture;
    ASSERT_TRUE(texture.Create(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    std::atomic<bool> copied{false};
    {
        HangGuard guard(std::chrono::seconds(60));
        std::thread loader([&] {
            TovoGameSDK4th::Base::AppFrame::AttachCurrentThread(appThread);
            copied = texture.CopyFromImage(&source, 0, 0, 0, 0, 16, 16);
        });
        source.parked.wait();
        d3d8::LoseDevices();
        EXPECT_TRUE(frame->Restore());
        loader.join();
    }
    EXPECT_TRUE(copied);
    ASSERT_TRUE(texture.IsCreated());
    ASSERT_TRUE(texture.Lock());
    const uint32_t texel = *reinterpret_cast<const uint32_t*>(texture.GetBits() + 3 * texture.GetPitch() + 5 * 4);
    texture.Unlock();
    EXPECT_EQ(texel & 0xffffff, gloam::testing::Rgb(spec.colour(5, 3)));
}

// A picture the loader made, with whether its load succeeded.
struct Loaded {
    std::unique_ptr<CD3DTexture> texture = std::make_unique<CD3DTexture>();
    bool ok = false;
};

// The loader keeps a few registered textures alive and replaces them one by
// one (so the restore calls back textures this thread is creating and
// destroying), and loads a tiled picture each round; the application
// thread draws its own picture, loses the device and restores it.
TEST_F(LoaderThreadTest, LoadingWhileTheApplicationRestoresAfterLossesFinishes) {
    BmpSpec single, wide;
    single.width = 16, single.height = 16;
    wide.width = 140, wide.height = 8;  // two tiles
    const std::string singlePath = PutBmp("single", single), widePath = PutBmp("wide", wide);
    CTextureMulti drawn;
    ASSERT_TRUE(drawn.Load(widePath, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));

    constexpr int kRounds = 40;
    constexpr size_t kKept = 4;
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::deque<Loaded> kept;
    HangGuard guard(std::chrono::seconds(120));
    std::thread loader([&] {
        TovoGameSDK4th::Base::AppFrame::AttachCurrentThread(appThread);
        while (!stop) {
            Loaded next;
            next.ok = next.texture->Load(singlePath, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
            kept.push_back(std::move(next));
            if (kept.size() > kKept) kept.pop_front();
            CTextureMulti tiled;
            tiled.Load(widePath, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false);
            ++loads;
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        // Each round overlaps the loader's next load.
        for (const int seen = loads; loads == seen;) std::this_thread::yield();
        Render(0xff000000, [&] { drawn.Draw(0, 0, 0xffffffff); });
        d3d8::LoseDevices();
        EXPECT_TRUE(frame->Restore()) << round;
    }
    stop = true;
    loader.join();

    // Every picture that loaded came back from the losses, registered once.
    for (const Loaded& l : kept) {
        if (!l.ok) continue;
        EXPECT_TRUE(l.texture->IsCreated());
        EXPECT_EQ(l.texture->GetSize().cx, single.width);
        EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(l.texture.get()), 1u);
    }
    // No default-pool tile was left half made across a restore: every reset
    // succeeded without re-creating the device.
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("CD3DDevice::ResetDevice()"), std::string::npos) << line;
    EXPECT_TRUE(drawn.IsCreated());
    EXPECT_EQ(CRestore3DResourceManager::GetInstance()->CountRegistered(&drawn), 1u);
}

}  // namespace
