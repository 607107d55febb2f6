// The demo's title and entry scripts, run by the script game frame on the
// headless device in the built game folder.
#include <gtest/gtest.h>

#include <string>

#include "engine/scriptframe/ExecuteScriptScene.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/Squirrel.h"
#include "tests/tools/demo/DemoFrameFixture.h"

namespace {


class DemoScripts : public demo_test::DemoFrameFixture {
protected:
    // Null unless the current scene has id 0 and its first task is a script scene, so callers
    // assert on the result before using it. The tests ask again after running frames instead of
    // keeping the pointer, since the scene may have changed meanwhile.
    DuruZudo::CGameScript* Script() {
        auto* control = game->GetSceneTaskControl();
        if (control->IsEmpty() || control->GetSceneId() != 0) return nullptr;
        auto* scene = dynamic_cast<DuruZudo::CExecuteScriptScene*>(control->GetTaskControl()->GetTask(0));
        return scene != nullptr ? scene->GetScript() : nullptr;
    }
};

TEST(DemoScriptFiles, PreprocessAndIncludeTheirHelpersOnce) {
    ScopedCurrentDirectory here(demo_test::BuiltGame().string());
    for (const char* file : {"pg\\main.txt", "scene\\main.txt", "pg\\entry.txt", "pg\\title.txt"}) {
        std::string text;
        // A fresh list for each file, so that what one script included cannot affect how the next
        // one is preprocessed.
        DuruZudo::CSquirrel::IncludedFileList included;
        EXPECT_TRUE(DuruZudo::CSquirrel::Preprocess(file, &text, &included)) << file;
        EXPECT_EQ(text.find("//"), std::string::npos) << file;
    }
    std::string title;
    DuruZudo::CSquirrel::IncludedFileList included;
    ASSERT_TRUE(DuruZudo::CSquirrel::Preprocess("pg\\title.txt", &title, &included));
    EXPECT_EQ(included.size(), 2u);  // common.txt includes itself: once
    size_t first = title.find("function LoadMenuButton");
    ASSERT_NE(first, std::string::npos);
    // The search resumes one character past the first match, so any hit here would be a second
    // copy of the helper.
    EXPECT_EQ(title.find("function LoadMenuButton", first + 1), std::string::npos);
}

TEST_F(DemoScripts, TheEntryScriptLeadsToTheTitleScript) {
    EXPECT_EQ(game->GetEntryScriptFile(), "pg\\entry.txt");
    EXPECT_EQ(game->GetTitleScriptFile(), "pg\\title.txt");
    game->_JumpSceneKind(DuruZudo::kSceneClearJumpInit, 0, 0);
    int frames = 0;
    // Steps one frame at a time so that the count tells when the entry script took over; the cap
    // of 80 keeps a jump that never lands from looping forever.
    for (; frames < 80 && game->GetSceneScriptFile() != "pg\\entry.txt"; ++frames) Frames(1);
    EXPECT_GE(frames, 69);  // black while the sounds fade
    for (frames = 0; frames < 10 && game->GetSceneScriptFile() != "pg\\title.txt"; ++frames) Frames(1);
    EXPECT_EQ(game->GetSceneScriptFile(), "pg\\title.txt");
    EXPECT_EQ(game->GetSceneScriptFunction(), "scene");
    Frames(35);
    ASSERT_NE(Script(), nullptr);
    EXPECT_NE(Script()->FindSprite(0), nullptr);
}

TEST_F(DemoScripts, TheTitleScriptBuildsItsScene) {
    game->JumpToTitle();
    Frames(72);
    ASSERT_NE(Script(), nullptr);
    Frames(30);
    DuruZudo::CGameScript* title = Script();
    ASSERT_NE(title, nullptr);
    for (int id : {0, 1, 2}) EXPECT_NE(title->FindSprite(id), nullptr) << id;
    for (int id = 10; id < 17; ++id) {
        ASSERT_NE(title->FindButtonSprite(id), nullptr) << id;
        EXPECT_TRUE(title->FindButtonSprite(id)->HasButton()) << id;
        // Ids 10 to 13 are of kind 1, ids 14 to 16 of kind 4.
        EXPECT_EQ(title->FindButtonSprite(id)->GetKind(), id < 14 ? 1 : 4);
    }
    ASSERT_NE(title->FindParticleSprite(5), nullptr);
    EXPECT_FALSE(title->FindParticleSprite(5)->GetParticles().empty());
    // The logo fades in with the counter; the frame count goes on.
    const int shown = game->GetConfigData()->GetGlobalData(100);
    // Past 20 the fade is well under way, so the brightness compared next is not just the starting
    // black.
    EXPECT_GT(shown, 20);
    // Adding 29, half of 59 rounded down, rounds to the nearest step: a count of 30 gives 7679 /
    // 59 = 130, where plain division would give 129. From 60 on the quotient passes 255 and the
    // minimum holds it there.
    EXPECT_EQ(title->FindSprite(1)->GetBright(), std::min(255, (shown * 255 + 29) / 59));
    EXPECT_EQ(game->GetCurrentPhaseWindowPicture(), "obj\\f_000_004.bmp");
    Frames(5);
    EXPECT_EQ(game->GetConfigData()->GetGlobalData(100), shown + 5);
}

}  // namespace
