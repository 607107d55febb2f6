// The save thumbnail: opening a menu screen from a scene draws that scene
// once more and keeps it shrunk to the thumbnail size.
#include <gtest/gtest.h>

#include "engine/graphics/D3DTexture.h"
#include "tests/engine/scriptframe/MenuFrameFixture.h"
#include "tests/support/LogCapture.h"

namespace gloam::testing {
namespace {

constexpr uint32_t kLeft = 0xffc02010, kRight = 0xff1040e0;

// A scene whose left half is one colour and right half another.
class HalvesScene : public DuruZudo::IExecuteScene {
public:
    void Draw() override {
        auto* device = Get()->GetDrawFrame()->GetDevice();
        TovoGameSDK4th::Base::Graphics::Graphics3D::DrawFillRect(device, 0, 0, 80, 120, kLeft);
        TovoGameSDK4th::Base::Graphics::Graphics3D::DrawFillRect(device, 80, 0, 160, 120, kRight);
    }
};

using SaveThumbnail = MenuFrameFixtureT<160, 120>;

TEST_F(SaveThumbnail, OpeningTheSaveScreenKeepsTheSceneShrunk) {
    factory.make = [this] {
        auto* scene = new HalvesScene;
        scene->Set(game.get());
        return scene;
    };
    MakeGame();
    Open(-1);
    game->_JumpSceneKind(DuruZudo::kSceneSave, 0, 0);
    EXPECT_EQ(game->GetCaptureCount(), 1);
    auto* thumbnail = game->GetThumbnail();
    ASSERT_EQ(thumbnail->GetSize().cx, 100);
    ASSERT_EQ(thumbnail->GetSize().cy, 75);
    // The 160 x 120 scene at 100 x 75: its halves meet at x = 50.
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    for (const Probe& p : {Probe{0, 0, kLeft}, Probe{48, 74, kLeft}, Probe{51, 0, kRight}, Probe{99, 74, kRight}}) {
        EXPECT_EQ(thumbnail->GetPixel(p.x, p.y) & 0xffffff, p.colour & 0xffffff) << p.x << "," << p.y;
    }
}

// A thumbnail never grows past the screen it shrinks: a size beyond it (or
// below one pixel) is held to it, and the settings file's line tells it.
TEST_F(SaveThumbnail, ASizeBeyondTheScreenIsHeldToIt) {
    const struct {
        const char* width;
        const char* height;
        int cx, cy;
        const char* told;
    } cases[] = {
        {"400", "300", 160, 120,
         "cfg\\init.ini: held SaveSmallImageSizeW 400 to 1..160, SaveSmallImageSizeH 300 to 1..120"},
        {"2147483647", "-1", 160, 1,
         "cfg\\init.ini: held SaveSmallImageSizeW 2147483647 to 1..160, SaveSmallImageSizeH -1 to 1..120"},
        {"160", "0", 160, 1, "cfg\\init.ini: held SaveSmallImageSizeH 0 to 1..120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        LogCapture logs;
        ResetSettings();
        dir.Write("cfg/init.ini", std::string("SaveSmallImageSizeW ") + c.width + "\nSaveSmallImageSizeH " + c.height +
                                      "\n");
        MakeGame();
        game->_JumpSceneKind(DuruZudo::kSceneSave, 0, 0);
        auto* thumbnail = game->GetThumbnail();
        EXPECT_EQ(thumbnail->GetSize().cx, c.cx);
        EXPECT_EQ(thumbnail->GetSize().cy, c.cy);
        EXPECT_TRUE(logs.Has(c.told));
        game.reset();
    }
}

}  // namespace
}  // namespace gloam::testing
