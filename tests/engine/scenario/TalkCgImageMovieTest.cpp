// The movie picture: played from its creation, drawn over the canvas
// (scaled by 1.25 unless it is 800 x 600), paused while the window is
// minimised or inactive and played again when it is active.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "engine/scenario/TalkCgImageMovie.h"
#include "platform/dsound/DSoundControl.h"
#include "platform/os/Clock.h"
#include "platform/window/WinUser.h"
#include "tests/engine/scenario/PictureDeviceFixture.h"
#include "tests/support/MovieFixture.h"

namespace {

using DuruZudo::CTalkCgImageMovie;

class MoviePictureTest : public gloam::testing::PictureDeviceTest {
protected:
    void SetUp() override {
        PictureDeviceTest::SetUp();
        scoped = std::make_unique<os::ScopedClock>(&clock);
        dsound::SetOutputMode(dsound::Output::Clock);
        gloam::testing::MovieSpec spec;
        spec.width = 8;
        spec.height = 6;
        ASSERT_TRUE(gloam::testing::WriteMovie(dir.Native("m.avi"), spec,
                                               [](int, int, int) { return 0x00ff00u; }));
    }
    void TearDown() override {
        manager.reset();
        recording.reset();
        scoped.reset();
        PictureDeviceTest::TearDown();
    }
    os::VirtualClock clock{0};
    std::unique_ptr<os::ScopedClock> scoped;
};

TEST_F(MoviePictureTest, PausesWhileMinimisedOrInactiveAndPlaysWhenActiveAgain) {
    ASSERT_TRUE(manager->LoadMovie(30, true, "m.avi"));
    auto* movie = dynamic_cast<CTalkCgImageMovie*>(manager->FindImage(30));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetKind(), 13);
    auto& m = movie->GetMovie();
    ASSERT_NE(m.GetGraph(), nullptr);
    EXPECT_FALSE(m.IsPause());
    struct Step {
        UINT message;
        WPARAM wparam;
        bool paused;
    };
    const Step steps[] = {
        {WM_SIZE, SIZE_MINIMIZED, true}, {WM_ACTIVATE, 1, false}, {WM_ACTIVATE, 0, true},
        {WM_SIZE, 0, true},              {WM_ACTIVATE, 2, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.message * 10 + s.wparam);
        EXPECT_EQ(movie->OnMessage(nullptr, s.message, s.wparam, 0), 0) << "never consumed";
        EXPECT_EQ(m.IsPause(), s.paused);
    }
}

// The effects volume A[9] is a setting a script may write anything into: the
// movie plays at either end of its field.
TEST_F(MoviePictureTest, EffectsVolumesAtTheEndsOfTheirField) {
    for (int volume : {INT_MAX, INT_MIN}) {
        config.SetConfigData(9, volume);
        ASSERT_TRUE(manager->LoadMovie(30, true, "m.avi"));
        auto* movie = dynamic_cast<CTalkCgImageMovie*>(manager->FindImage(30));
        ASSERT_NE(movie, nullptr);
        EXPECT_NE(movie->GetMovie().GetGraph(), nullptr) << volume << ": plays";
    }
}

TEST_F(MoviePictureTest, AMovieThatDoesNotOpenStillMakesAPictureThatDrawsNothing) {
    ASSERT_TRUE(manager->LoadMovie(30, true, "none.avi"));
    auto* movie = dynamic_cast<CTalkCgImageMovie*>(manager->FindImage(30));
    EXPECT_EQ(movie->OnMessage(nullptr, WM_ACTIVATE, 0, 0), 0);
    EXPECT_EQ(movie->GetMovie().GetTexture(), nullptr);
    // The frame paces itself on the real clock.
    scoped.reset();
    EXPECT_EQ(DrawnAt(*movie, 1, 1) & 0xffffffu, 0u);
}

TEST_F(MoviePictureTest, AnotherSizeIsScaledByOneAndAQuarter) {
    ASSERT_TRUE(manager->LoadMovie(30, true, "m.avi"));
    auto* movie = dynamic_cast<CTalkCgImageMovie*>(manager->FindImage(30));
    clock.Set(200);
    ASSERT_TRUE(movie->GetMovie().GetGraph()->WaitUntilCaughtUp());
    // Paused, the movie delivers nothing while the frame paces itself on the
    // real clock.
    ASSERT_TRUE(movie->GetMovie().Pause());
    scoped.reset();
    Render(0xff000000, [&] { movie->Draw(); });
    scoped = std::make_unique<os::ScopedClock>(&clock);
    ASSERT_NE(movie->GetMovie().GetTexture(), nullptr);
    EXPECT_EQ(movie->GetMovie().GetTexture()->GetSize().cx, 8);
    EXPECT_EQ(capture.At(1, 1) & 0xffffff, 0x00ff00u);
    EXPECT_EQ(capture.At(9, 6) & 0xffffff, 0x00ff00u) << "8 x 6 drawn as 10 x 7.5";
    EXPECT_EQ(capture.At(11, 1) & 0xffffff, 0u);
}

}  // namespace
