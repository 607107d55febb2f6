#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/graphics/D3DTexture.h"
#include "game/AdvMainScene.h"
#include "game/App.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;

// An inner scene whose picture is red on its left half, blue on its right,
// with a green line along the top row.
class HalvesScene : public DuruZudo::ITask {
public:
    explicit HalvesScene(CD3DDevice* device) : m_Device(device) {}
    void Initialize() override {}
    void Update() override {}
    void Draw() override {}
    void DrawSnapshot() override {
        DrawFillRect(m_Device, 0, 0, 100, 150, 0xffff0000);
        DrawFillRect(m_Device, 100, 0, 200, 150, 0xff0000ff);
        DrawFillRect(m_Device, 0, 0, 200, 2, 0xff00ff00);
    }
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

private:
    CD3DDevice* m_Device;
};

class AdvMainSceneTest : public gloam::testing::TextureFixtureT<200, 150> {
protected:
    // A scene as the factory makes it, linked to the application.
    std::unique_ptr<CAdvMainScene> Make(bool replay = false) {
        auto scene = std::make_unique<CAdvMainScene>(false, false, false, false, 0, replay);
        scene->Set(&app);
        scene->Initialize();
        return scene;
    }
    int V(int slot) { return app.GetGameData()->GetLocalSystemData(slot); }
    void SetV(int slot, int value) { app.GetGameData()->SetLocalSystemData(slot, value); }
    CApp app;
};

TEST_F(AdvMainSceneTest, TheThumbnailIsTheInnerScenePointSampledTo100By75) {
    auto scene = Make();
    scene->GetInnerSceneControl()->GetTaskControl()->AddTask(new HalvesScene(device), 1, true);
    const std::string path = dir.Path() + "/thumb.bmp";
    ASSERT_TRUE(scene->SaveThumbnail(dir.EnginePath() + "\\thumb.bmp"));
    std::ifstream in(path, std::ios::binary);
    const std::string bmp((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bmp.size(), 54u + 100 * 3 * 75);
    const auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bmp.data() + at, 4);
        return v;
    };
    EXPECT_EQ(u32(18), 100u);
    EXPECT_EQ(u32(22), 75u);
    EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 24);
    // Bottom-up rows of B, G, R.
    const auto pixel = [&](int x, int y) {
        const size_t at = 54 + static_cast<size_t>(74 - y) * 300 + x * 3;
        return (static_cast<uint8_t>(bmp[at + 2]) << 16) | (static_cast<uint8_t>(bmp[at + 1]) << 8) |
               static_cast<uint8_t>(bmp[at]);
    };
    EXPECT_EQ(pixel(0, 0), 0x00ff00u);  // the top line, one of two rows kept
    EXPECT_EQ(pixel(10, 40), 0xff0000u);
    EXPECT_EQ(pixel(49, 74), 0xff0000u);
    EXPECT_EQ(pixel(50, 74), 0x0000ffu);
    EXPECT_EQ(pixel(99, 40), 0x0000ffu);
}

TEST_F(AdvMainSceneTest, PlateValuesTakeTheirChangesWithinBounds) {
    auto scene = Make();
    struct Case {
        int value, change, result;
    };
    // Values and changes from a save may be anything.
    const Case cases[] = {{0, 30, 30},
                          {190, 30, 200},
                          {10, -25, 0},
                          {190, 2147483647, 200},
                          {10, -2147483647 - 1, 0},
                          {2147483647, 1, 200},
                          {-2147483647 - 1, -1, 0}};
    for (const Case& c : cases) {
        SetV(120, c.value);
        SetV(125, c.change);
        scene->UpdatePlateValues();
        EXPECT_EQ(V(120), c.result) << c.value << " " << c.change;
        EXPECT_EQ(V(125), 0);
        EXPECT_EQ(scene->GetDataPlate()->GetPendingChange(0), c.change);
        EXPECT_EQ(scene->GetDataPlate()->GetDisplayState(), CDataPlate::kFadingIn);
    }
    // The second group shows on rows 0 and 1.
    SetV(129, 7);
    scene->UpdatePlateValues();
    EXPECT_EQ(V(124), 7);
    EXPECT_EQ(scene->GetDataPlate()->GetPendingChange(1), 7);
}

// The chart's "inc" on a flag a save or a "set" left at the top stays there.
TEST_F(AdvMainSceneTest, AFlagCountsUpToItsLimit) {
    auto scene = Make();
    for (const int start : {0, -1, 2147483646, 2147483647}) {
        scene->SetFlag(7, start);
        scene->IncFlag(7);
        EXPECT_EQ(scene->GetFlag(7), start == 2147483647 ? start : start + 1) << start;
    }
}

TEST_F(AdvMainSceneTest, RestoringTheSnapshotKeepsItsMarksInTheGameAndClearsTheSnapshot) {
    auto scene = Make();
    DuruZudo::CGameData* snapshot = app.GetSnapshotGameData();
    snapshot->status = true;
    snapshot->SetLocalSystemData(90, 1);
    snapshot->SetLocalSystemData(101, 42);
    snapshot->SetLocalSenarioData(50, 1);
    scene->_RestoreSnapshot();
    EXPECT_TRUE(app.GetGameData()->status);
    EXPECT_EQ(V(90), 1);
    EXPECT_EQ(V(101), 42);
    EXPECT_EQ(app.GetGameData()->GetLocalSenarioData(50), 1);
    EXPECT_FALSE(snapshot->status);
    EXPECT_EQ(snapshot->GetLocalSystemData(90), 0);
}

TEST_F(AdvMainSceneTest, AReplaySceneClearsTheReplayMarkWhenItGoes) {
    app.GetConfigData()->SetGlobalData(201, 1);
    app.GetConfigData()->SetGlobalData(202, 1010);
    auto game = Make();
    EXPECT_EQ(app.GetAdvMainScene(), game.get());
    auto replay = Make(true);
    EXPECT_EQ(V(101), 1010);
    EXPECT_EQ(app.GetReplayCount(), 1);
    EXPECT_EQ(app.GetAdvMainScene(), game.get());  // a replay does not register
    replay.reset();
    EXPECT_EQ(app.GetConfigData()->GetGlobalData(201), 0);
    EXPECT_EQ(app.GetReplayCount(), 0);
    app.GetConfigData()->SetGlobalData(201, 1);
    game.reset();
    EXPECT_EQ(app.GetConfigData()->GetGlobalData(201), 1);
    EXPECT_EQ(app.GetAdvMainScene(), nullptr);
    EXPECT_EQ(app.GetGameStartCount(), 0);
}

TEST_F(AdvMainSceneTest, AnEndedReplayRefusesStepsAndTheChart) {
    auto replay = Make(true);
    SetV(101, 1000);
    app.GetConfigData()->SetGlobalData(201, 1);
    replay->_EndReplay();
    replay->SetStep(5);
    replay->NextStep();
    EXPECT_TRUE(replay->IsReplayEnded());
    EXPECT_EQ(V(101), 0);  // the game it went back to (none here: cleared)
    SetV(125, 10);
    replay->UpdatePlateValues();
    EXPECT_EQ(V(125), 10);
}


// A rebuilt adventure (after a load) shows the game's values on its plate
// and counts a change onto them.
TEST_F(AdvMainSceneTest, ARestoredGameSeedsThePlateFromItsValues) {
    struct Case {
        int saved, shown;
    };
    const Case cases[] = {{30, 30}, {0, 0}, {200, 200}, {250, 200}, {-5, 0}, {-2147483647 - 1, 0}};
    for (const Case& c : cases) {
        for (int row = 0; row < 3; ++row) SetV(120 + row, row == 0 ? c.saved : c.saved / 2);
        CAdvMainScene scene(true, false, false, false, 0, false);
        scene.Set(&app);
        scene.Initialize();
        EXPECT_EQ(scene.GetDataPlate()->GetValue(0), c.shown) << c.saved;
        EXPECT_EQ(scene.GetDataPlate()->GetValue(1), std::clamp(c.saved / 2, 0, 200)) << c.saved;
    }
    SetV(120, 30);
    CAdvMainScene scene(true, false, false, false, 0, false);
    scene.Set(&app);
    scene.Initialize();
    SetV(125, 5);
    scene.UpdatePlateValues();
    CDataPlate::ResetDivider();
    for (int i = 0; i < 200; ++i) scene.GetDataPlate()->Update();
    EXPECT_EQ(scene.GetDataPlate()->GetValue(0), 35);
    EXPECT_EQ(V(120), 35);
}

// A loaded game whose step the chart does not hold, with no inner scene to
// rebuild: one line, then the game leaves for the title (no line a frame).
TEST_F(AdvMainSceneTest, AStepTheChartDoesNotHoldLeavesForTheTitleOnce) {
    dir.Write("cfg/story.ini", "0 play scr\\S0010.txt 9999\n9999 title\n");
    ScopedCurrentDirectory cwd(dir.Path());
    SetV(100, 0);
    SetV(101, 13);
    CAdvMainScene scene(true, false, false, false, 0, false);
    scene.Set(&app);
    scene.Initialize();
    ASSERT_FALSE(scene.GetStoryChart().IsEmpty());
    log.Clear();
    for (int frame = 0; frame < 5; ++frame) scene.Update();
    EXPECT_EQ(log.Lines(), std::vector<std::string>{SJIS("CStoryChart::Run() ステップがチャートにありません : 13 タイトルへ戻ります")});
    EXPECT_EQ(V(101), 13);
    // A replay at such a step goes back to its menu.
    app.GetConfigData()->SetGlobalData(202, 13);
    auto replay = Make(true);
    replay->Update();
    EXPECT_TRUE(replay->IsReplayEnded());
}

}  // namespace
