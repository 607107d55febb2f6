// The demo's script-frame gallery, picture viewer and replay page, run by the
// script game frame on the headless device in the built game folder: every
// picture their layouts name is there and lands where the layout puts it.
#include <gtest/gtest.h>

#include <string>

#include "engine/scriptframe/ExecuteCgViewInnerScene.h"
#include "engine/scriptframe/ExecuteCgViewScene.h"
#include "engine/scriptframe/ExecutePlayViewScene.h"
#include "tests/tools/demo/DemoFrameFixture.h"

namespace {

using DuruZudo::StandardButton;

class DemoGalleryScreens : public demo_test::DemoFrameFixture {
protected:
    void SetUp() override {
        DemoFrameFixture::SetUp();
        game->GetConfigData()->SetConfigData(13, 1);
        // The first picture of each album page seen, the second entry not.
        game->GetConfigData()->MarkCgSeen("ev\\ev_001.bmp");
        game->GetConfigData()->MarkCgSeen("bg\\bg_002.bmp");
    }
    // Every menu bar, category and page button of the screen has its picture.
    static void ExpectMenuButtons(DuruZudo::CLayoutMenu& menu) {
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 20, 21, 22}) {
            EXPECT_TRUE(menu.GetButton(i)->HasButton()) << i;
        }
        EXPECT_FALSE(menu.GetButton(12)->HasButton());
        EXPECT_EQ(menu.GetObjects().size(), 1u);
    }
};

TEST_F(DemoGalleryScreens, TheGalleryShowsTheFirstAlbumPage) {
    game->_JumpSceneKind(DuruZudo::kSceneCgView, 0, 0);
    Frames(2);
    auto* gallery = dynamic_cast<DuruZudo::CExecuteCgViewScene*>(Task(DuruZudo::kSceneCgView));
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(gallery->IsLayoutRead());
    ExpectMenuButtons(gallery->GetMenu());
    EXPECT_TRUE(gallery->GetMenu().GetButton(StandardButton::kGotoCgView)->IsDown());
    DuruZudo::CEntryPages& pages = *gallery->GetPages();
    EXPECT_EQ(pages.GetGrid().PerPage(), 6);
    EXPECT_EQ(pages.GetFilledCount(), 2);
    EXPECT_TRUE(pages.GetThumbnail(0)->IsLoaded());
    ASSERT_NE(pages.GetHoverEffect(0), nullptr);
    EXPECT_TRUE(pages.GetFrameButton(1)->IsDisable());
    EXPECT_FALSE(pages.GetThumbnail(1)->IsLoaded());
    ASSERT_NE(gallery->GetMenu().GetPageShowObject(0), nullptr);
    EXPECT_EQ(gallery->GetMenu().GetPageShowObject(0)->GetBright(), 255);
    EXPECT_EQ(gallery->GetMenu().GetPageShowObject(1)->GetBright(), 0);
    EXPECT_NE(gallery->GetMenu().GetPageShowObject(10), nullptr);
    gallery->_SelectCategory(1);
    EXPECT_EQ(pages.GetFilledCount(), 1);
    EXPECT_TRUE(pages.GetThumbnail(0)->IsLoaded());
    Frames(2);
}

TEST_F(DemoGalleryScreens, TheViewerShowsThePictureWithItsPlate) {
    game->_JumpSceneKind(DuruZudo::kSceneCgView, 0, 0);
    Frames(2);
    game->_PushSceneKind(DuruZudo::kSceneCgViewInner, 0, 0);
    Frames(2);
    auto* viewer = dynamic_cast<DuruZudo::CExecuteCgViewInnerScene*>(Task(DuruZudo::kSceneCgViewInner));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->GetPictureName(), "ev\\ev_001.bmp");
    ASSERT_NE(viewer->GetPlate(), nullptr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(viewer->GetButton(i)->HasButton()) << i;
        EXPECT_NE(viewer->GetHoverSet()->GetEffect(i), nullptr) << i;
    }
    EXPECT_EQ(viewer->GetDigitPos(2).x, 50);
    // The picture fills the screen above the plate.
    EXPECT_NE(capture.At(400, 100), 0u);
}

TEST_F(DemoGalleryScreens, TheReplayPageShowsItsLockedEntries) {
    game->_JumpSceneKind(DuruZudo::kScenePlayView, 0, 0);
    Frames(2);
    auto* replay = dynamic_cast<DuruZudo::CExecutePlayViewScene*>(Task(DuruZudo::kScenePlayView));
    ASSERT_NE(replay, nullptr);
    EXPECT_TRUE(replay->IsLayoutRead());
    ExpectMenuButtons(replay->GetMenu());
    DuruZudo::CEntryPages& pages = *replay->GetPages();
    EXPECT_EQ(pages.GetFilledCount(), 2);
    for (int slot = 0; slot < 2; ++slot) EXPECT_TRUE(pages.GetFrameButton(slot)->IsDisable()) << slot;
}

}  // namespace
