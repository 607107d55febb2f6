// The choice layer of the scenario player: reopened from a save, drawn over
// a darkened screen, answers placed and cut into cells, the pointer, and the
// answer count of a damaged save.
#include "engine/scenario/TalkSelectionManager.h"

#include <gtest/gtest.h>

#include "MessageLayerFixture.h"

namespace {

using DuruZudo::CTalkSelectionManager;
using DuruZudo::TalkSelectionManagerData;

class TalkSelectionTest : public msgtest::MessageLayerTest {
protected:
    void SetUp() override {
        MessageLayerTest::SetUp();
        // Answers 100 x 30 in 3 rows of 10.
        answerFile = PutBmp("answer", msgtest::Flat(100, 30, 250, 250, 250));
        Keys({{"SelectPlateFilename", plateFile}, {"SelectPlatePosX", "100"}, {"SelectPlatePosY", "50"}});
        for (int i = 1; i <= 9; ++i) {
            Keys({{"SelectButton" + std::to_string(i) + "PosX", "300"},
                  {"SelectButton" + std::to_string(i) + "PosY", std::to_string(100 + 40 * i)}});
        }
        config = MakeConfig();
        manager = std::make_unique<CTalkSelectionManager>(config.get());
    }
    void TearDown() override {
        manager.reset();
        config.reset();
        MessageLayerTest::TearDown();
    }
    TalkSelectionManagerData Saved(int count) {
        TalkSelectionManagerData data;
        data.shown = true;
        data.count = count;
        for (int i = 0; i < 20; ++i) data.texts[i] = answerFile;
        return data;
    }

    std::string answerFile;
    std::unique_ptr<DuruZudo::CConfigData> config;
    std::unique_ptr<CTalkSelectionManager> manager;
};

TEST_F(TalkSelectionTest, ASavedChoiceReopensWithItsAnswers) {
    manager->SetData(Saved(3));
    EXPECT_EQ(manager->GetState(), CTalkSelectionManager::kOpen);
    EXPECT_TRUE(manager->GetData().shown);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(manager->GetButton(i)->IsValid(), i < 3) << i;
    }
    // Cut into 3 rows without "SelectPlateDivideNum".
    EXPECT_EQ(manager->GetButton(0)->GetSize().cy, 10);
    EXPECT_EQ(manager->GetButton(2)->GetPos().y, 220);
    Render(0xff000000 | 0x808080, [&] { manager->Draw(); });
    // The screen darkened (0xa0 of black over grey), the plate, an answer.
    EXPECT_EQ(capture.At(10, 10), 0x303030u);
    EXPECT_EQ(capture.At(150, 60), 0x00c800u);
    EXPECT_EQ(capture.At(310, 145), 0xfafafau);
    // The pointer over an answer is used without pressing it.
    EXPECT_TRUE(manager->HitTest(310, 145, false));
    EXPECT_EQ(manager->GetPressedAnswer(), -1);
    EXPECT_FALSE(manager->HitTest(10, 10, false));
    EXPECT_TRUE(manager->HitTest(310, 185, true));
    EXPECT_EQ(manager->GetPressedAnswer(), 1);
    manager->Close();
    EXPECT_FALSE(manager->GetData().shown);
    Render(0xff808080, [&] { manager->Draw(); });
    EXPECT_EQ(capture.At(10, 10), 0x808080u);
    // A record that says not shown leaves the layer closed.
    TalkSelectionManagerData hidden = Saved(2);
    hidden.shown = false;
    manager->SetData(hidden);
    EXPECT_EQ(manager->GetState(), CTalkSelectionManager::kClosed);
}

// A damaged save's answer count is held to 0..20; nothing past the 20
// answers is read or made.
TEST_F(TalkSelectionTest, AnswerCountOfADamagedSaveIsHeldToTwenty) {
    const std::pair<int, int> counts[] = {{25, 20}, {20, 20}, {1000000, 20}, {-3, 0}, {0, 0}};
    for (auto [saved, held] : counts) {
        manager->SetData(Saved(saved));
        EXPECT_EQ(manager->GetCount(), held) << saved;
        EXPECT_EQ(manager->GetData().count, held) << saved;
        int valid = 0;
        for (int i = 0; i < 20; ++i) valid += manager->GetButton(i)->IsValid() ? 1 : 0;
        EXPECT_EQ(valid, held) << saved;
    }
    EXPECT_EQ(manager->GetButton(20), nullptr);
    EXPECT_EQ(manager->GetButton(-1), nullptr);
}

TEST_F(TalkSelectionTest, AnswersPastTheNinthContinueTheColumn) {
    EXPECT_EQ(manager->GetAnswerPos(8).y, 460);
    EXPECT_EQ(manager->GetAnswerPos(9).y, 500);
    EXPECT_EQ(manager->GetAnswerPos(19).y, 900);
    EXPECT_EQ(manager->GetAnswerPos(19).x, 300);
    EXPECT_EQ(manager->GetAnswerPos(20).y, 0);
}

// A manager given a pool borrows the plate and the answers from it (one
// picture for three answers), draws them as its own and gives them back
// when it closes.
TEST_F(TalkSelectionTest, PicturesFromAGivenPool) {
    DuruZudo::CTexturePool pool;
    CTalkSelectionManager pooled(config.get(), &pool);
    pooled.SetData(Saved(3));
    EXPECT_EQ(pool.GetCount(), 2u);
    auto* answer = pool.GetTexture(answerFile, true, CTalkSelectionManager::kColorKey);
    EXPECT_EQ(pool.GetReferenceCount(answer), 4);
    pool.ReleaseTexture(answer);
    Render(0xff000000 | 0x808080, [&] { pooled.Draw(); });
    EXPECT_EQ(capture.At(150, 60), 0x00c800u);
    EXPECT_EQ(capture.At(310, 225), 0xfafafau);
    pooled.Close();
    EXPECT_EQ(pool.GetCount(), 0u);
}

}  // namespace
