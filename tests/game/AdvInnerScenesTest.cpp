#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "engine/scenario/TalkManager.h"
#include "game/AdvMainScene.h"
#include "game/AdvSelectionScene.h"
#include "game/AdvTalkScene.h"
#include "game/App.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

// A talk scene made on memory that held something else: its flags start
// from their own values, not from what was there.
TEST(AdvTalkSceneTest, ItsSoundsAreNotPausedAtFirst) {
    alignas(CAdvTalkScene) unsigned char memory[sizeof(CAdvTalkScene)];
    std::memset(memory, 0xff, sizeof memory);
    auto* scene = new (memory) CAdvTalkScene(false);
    EXPECT_FALSE(scene->IsSoundsPaused());
    EXPECT_FALSE(scene->IsChartCalled());
    scene->~CAdvTalkScene();
}

// The choice scene under a main scene on the application of the test thread.
class AdvSelectionSceneTest : public gloam::testing::TextureFixtureT<800, 600> {
protected:
    void SetUp() override {
        TextureFixtureT::SetUp();
        main = std::make_unique<CAdvMainScene>(false, false, false, false, 0, false);
        main->Set(&app);
        main->Initialize();
    }
    void TearDown() override {
        main.reset();
        TextureFixtureT::TearDown();
    }
    std::unique_ptr<CAdvSelectionScene> Choice(int answers, bool replay = false) {
        app.GetGameData()->SetLocalSystemData(130, answers);
        auto scene = std::make_unique<CAdvSelectionScene>(replay);
        scene->Set(main.get());
        scene->Initialize();
        return scene;
    }
    CApp app;
    std::unique_ptr<CAdvMainScene> main;
};

// The number of answers comes from the game data, and so from save files.
TEST_F(AdvSelectionSceneTest, AnAnswerCountOutsideOneToFourMakesNoButtons) {
    for (int answers : {0, -3, 5, 7, 1 << 30}) {
        log.Clear();
        auto scene = Choice(answers);
        EXPECT_EQ(scene->GetAnswerCount(), 0) << answers;
        EXPECT_TRUE(log.Has(SJIS("CAdvSelectionScene::Initialize() 選択肢の数が範囲外 : ") + std::to_string(answers)))
            << answers;
    }
}

TEST_F(AdvSelectionSceneTest, AnswersStandInTheirRowsAndAReplayHidesTheUnseen) {
    struct Case {
        int answers;
        std::vector<int> rows;
    };
    const Case cases[] = {{1, {270}}, {2, {262, 324}}, {3, {208, 270, 332}}, {4, {208, 258, 308, 358}}};
    for (const Case& c : cases) {
        auto scene = Choice(c.answers);
        ASSERT_EQ(scene->GetAnswerCount(), c.answers);
        for (int i = 0; i < c.answers; ++i) {
            EXPECT_EQ(scene->GetButton(i)->GetPos().x, 272);
            EXPECT_EQ(scene->GetButton(i)->GetPos().y, c.rows[i]) << c.answers << " " << i;
        }
    }
    app.GetGameData()->SetLocalSystemData(111, 1);
    auto replay = Choice(3, true);
    EXPECT_EQ(replay->GetButton(0)->GetPos().y, 208);
    EXPECT_EQ(replay->GetButton(1)->GetPos().x, 9999);
    EXPECT_EQ(replay->GetButton(2)->GetPos().y, 332);
}

}  // namespace
