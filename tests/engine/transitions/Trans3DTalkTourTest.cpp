// The tour of every transition as a talk scene plays it: the talk picture
// manager changes its background to the next of the demo game's four with
// the next transition, id after id (the rule fade by the demo's rules),
// and each change ends on the new background alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pixel/MulTable.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "engine/tasks/TexturePool.h"
#include "tests/engine/transitions/Trans3DFixture.h"

namespace {

namespace Graphics = TovoGameSDK4th::Base::Graphics;

class Trans3DTalkTourTest : public gloam::testing::Trans3DDemoFixture {
protected:
    void SetUp() override {
        Graphics::InitBlendTables();
        Trans3DDemoFixture::SetUp();
        config.SetEffect(true);
        manager = std::make_unique<DuruZudo::CTalkCgImageManager>(&config, &pool);
    }
    void TearDown() override {
        manager.reset();
        Trans3DDemoFixture::TearDown();
    }
    Frame Step() {
        return Shot([&] {
            manager->Update();
            manager->Draw();
        });
    }

    DuruZudo::CConfigData config;
    DuruZudo::CTexturePool pool;
    std::unique_ptr<DuruZudo::CTalkCgImageManager> manager;
};

TEST_F(Trans3DTalkTourTest, EveryIdChangesTheBackgroundInTurn) {
    constexpr int kFrames = 4;
    ASSERT_TRUE(manager->LoadImage(0, true, "bg\\bg_003.bmp"));
    manager->ShowNow(0);
    Frame shown = Step();
    for (int id = -1; id <= 55; ++id) {
        SCOPED_TRACE("id " + std::to_string(id));
        const std::string next = "bg\\bg_00" + std::to_string((id + 1) % 4) + ".bmp";
        if (id == 2) {
            ASSERT_TRUE(Graphics::LoadBitmapFade("rule\\r_001.bmp", 800, 600));
            Graphics::SetBitmapFadeParam(128);
        }
        ASSERT_TRUE(manager->LoadImage(0, false, next));
        manager->ShowNow(0);
        if (id == -1) {
            EXPECT_EQ(Step(), shown) << "the new background waits for the transition";
        }
        ASSERT_TRUE(manager->BeginTransition(id, kFrames));
        std::vector<Frame> frames;
        for (int k = 0; k < kFrames + 2 && manager->IsTransition(); ++k) frames.push_back(Step());
        EXPECT_FALSE(manager->IsTransition()) << "the transition ends within its frames";
        const Frame after = Step();
        EXPECT_NE(after, shown) << next << " is shown after the transition";
        // Between the two backgrounds the effect shows something of its own
        // (the cut and the flash aside).
        if (id > 0) {
            ASSERT_GE(frames.size(), 2u);
            EXPECT_NE(frames[1], shown);
            EXPECT_NE(frames[1], after);
        }
        if (id == 2) Graphics::ReleaseBitmapFade();
        shown = after;
    }
}

}  // namespace
