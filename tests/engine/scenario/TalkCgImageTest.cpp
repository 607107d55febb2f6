// The plain picture: its show states, what it draws through which
// transform, the wave, the small variant, and on the software device the
// pixels of a transformed small picture.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Matrix.h"
#include "engine/base/SinTable.h"
#include "engine/scenario/TalkCgImage.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "engine/tasks/TexturePool.h"
#include "tests/engine/scenario/PictureDeviceFixture.h"
#include "tests/engine/scenario/PictureFixtures.h"

namespace {

using DuruZudo::CTalkCgImage;
using gloam::testing::LoggedDraw;
using gloam::testing::MapPoint;
using gloam::testing::PictureStage;
using gloam::testing::RecordingTexture;
using gloam::testing::XY;
namespace Math = TovoGameSDK4th::Base::Math;
using Group = RecordingTexture::Group;
using Pixel = std::pair<int, int>;

// The opacity sits in the top byte over white, so 64 gives 0x40ffffff. The tests compare whole
// draw colours with this, which also proves that fading leaves the colour channels alone.
D3DCOLOR WithAlpha(int alpha) { return (static_cast<D3DCOLOR>(alpha) << 24) | 0xffffffu; }

// A 200 x 100 picture "pic" on a stage without a device.
class PlainPictureTest : public ::testing::Test {
protected:
    // The table tests call this again for each case to get a fresh picture; the stage and its
    // settings live on between cases. An ASSERT failing here in such a call leaves only SetUp, not
    // the test.
    void SetUp() override {
        stage.pool.Add("pic", 200, 100);
        picture.reset(stage.manager->CreateImage("pic"));
        ASSERT_NE(picture, nullptr);
    }
    void TearDown() override { picture.reset(); }
    // Clearing the log first means the returned copy holds the calls of this one Draw, however
    // often the picture was drawn before.
    std::vector<LoggedDraw> DrawOnce() {
        stage.pool.log.clear();
        picture->Draw();
        return stage.pool.log;
    }

    // The picture returns its image to the pool of this stage when it lets go of it, so the stage
    // is declared first and thus destroyed last.
    PictureStage stage;
    std::unique_ptr<CTalkCgImage> picture;
};

TEST_F(PlainPictureTest, LoadTakesThePooledImageWithoutColourKey) {
    EXPECT_TRUE(picture->IsLoaded());
    EXPECT_EQ(picture->GetKind(), 0);
    EXPECT_EQ(picture->GetSize().cx, 200);
    EXPECT_EQ(stage.pool.References("pic"), 1);
    EXPECT_FALSE(stage.pool.lastUseColorKey);
    // The key is handed to the pool even though the flag beside it says not to use it; both
    // arguments are pinned.
    EXPECT_EQ(stage.pool.lastColorKey, 0xff00ff00u);
    EXPECT_EQ(picture->GetShowState(), CTalkCgImage::kHidden);

    // A failed Load does not keep the earlier picture: the object ends up unloaded, with size 0
    // and its pool reference given back.
    EXPECT_FALSE(picture->Load("missing"));
    EXPECT_FALSE(picture->IsLoaded());
    EXPECT_EQ(picture->GetSize().cx, 0);
    EXPECT_EQ(stage.pool.References("pic"), 0) << "the old image went back to the pool";
}

// Empty groups mean that nothing may be drawn, and alpha is then not looked at.
struct DrawCase {
    const char* name;
    std::function<void(CTalkCgImage&)> setup;
    std::vector<Group> groups;  // the calls, in order
    int alpha;                  // of every call
};

// Expected opacities are integers: 128 x 128 / 255 is 64. Both fades are drawn before any Update,
// so they stand at their first frame, which is 0 for showing and the full 70 for hiding.
TEST_F(PlainPictureTest, WhatEachStateAndBlendModeDraws) {
    const DrawCase cases[] = {
        {"a loaded picture is hidden", [](CTalkCgImage&) {}, {}, 0},
        {"shown at once", [](CTalkCgImage& p) { p.ShowNow(); }, {Group::Alpha}, 255},
        {"additive", [](CTalkCgImage& p) { p.ShowNow(), p.SetParam(1); }, {Group::Add}, 255},
        {"subtractive", [](CTalkCgImage& p) { p.ShowNow(), p.SetParam(2); }, {Group::Sub}, 255},
        {"an unknown blend mode draws nothing", [](CTalkCgImage& p) { p.ShowNow(), p.SetParam(3); }, {}, 0},
        {"opacity times the factor",
         [](CTalkCgImage& p) { p.ShowNow(), p.SetAlpha(128), p.SetAlphaFactor(128); },
         {Group::Alpha},
         128 * 128 / 255},
        {"opacity is clamped", [](CTalkCgImage& p) { p.ShowNow(), p.SetAlpha(300); }, {Group::Alpha}, 255},
        {"showing draws the show motion at the opacity",
         [](CTalkCgImage& p) { p.SetShowEffect(0, 10), p.SetAlpha(90), p.Show(); },
         {Group::Alpha},
         90},
        {"a fade at its first frame", [](CTalkCgImage& p) { p.SetShowEffect(1, 10), p.Show(); }, {Group::Alpha}, 0},
        {"hiding draws the hide motion, a fade from the whole opacity",
         [](CTalkCgImage& p) { p.SetHideEffect(1, 4), p.SetAlpha(70), p.Hide(); },
         {Group::Alpha},
         70},
        {"the motionless hide draws nothing while it hides",
         [](CTalkCgImage& p) { p.SetHideEffect(0, 4), p.Hide(); },
         {},
         0},
        {"hidden again", [](CTalkCgImage& p) { p.ShowNow(), p.HideNow(); }, {}, 0},
        {"with the wave on but no device the plain draw stays",
         [](CTalkCgImage& p) { p.ShowNow(), p.SetWave(true), p.SetWaveAmplitude(5); },
         {Group::Alpha},
         255},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new picture the blend mode, opacity and effects of one case would leak into
        // the next.
        SetUp();
        c.setup(*picture);
        const std::vector<LoggedDraw> draws = DrawOnce();
        // This has to stop the test on a mismatch, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(draws.size(), c.groups.size());
        for (size_t i = 0; i < draws.size(); ++i) {
            EXPECT_EQ(draws[i].call.group, c.groups[i]);
            EXPECT_EQ(draws[i].call.colour, WithAlpha(c.alpha));
            // The quad keeps the picture's own size; moving and scaling are left to the matrix
            // that goes with the call.
            EXPECT_EQ(draws[i].call.dst.right, 200.0f);
            EXPECT_EQ(draws[i].call.src.bottom, 100.0f);
        }
    }
}

struct StateCase {
    const char* name;
    std::function<void(CTalkCgImage&)> steps;
    int state;
};

// Only Update moves a motion on. With a length of 3, two updates leave the picture showing and the
// third makes it shown, while ShowNow ends a running hide at once.
TEST_F(PlainPictureTest, ShowAndHideStates) {
    const StateCase cases[] = {
        {"Show without an effect ends on the next update",
         [](CTalkCgImage& p) { p.Show(), p.Update(); },
         CTalkCgImage::kShown},
        {"Show is showing until then", [](CTalkCgImage& p) { p.Show(); }, CTalkCgImage::kShowing},
        {"Hide on a hidden picture runs the hide motion", [](CTalkCgImage& p) { p.Hide(); }, CTalkCgImage::kHiding},
        {"and ends hidden", [](CTalkCgImage& p) { p.Hide(), p.Update(); }, CTalkCgImage::kHidden},
        {"a fade over three frames is still showing after two",
         [](CTalkCgImage& p) { p.SetShowEffect(1, 3), p.Show(), p.Update(), p.Update(); },
         CTalkCgImage::kShowing},
        {"and shown after three",
         [](CTalkCgImage& p) { p.SetShowEffect(1, 3), p.Show(), p.Update(), p.Update(), p.Update(); },
         CTalkCgImage::kShown},
        {"ShowNow from hiding", [](CTalkCgImage& p) { p.SetHideEffect(1, 5), p.Hide(), p.ShowNow(); },
         CTalkCgImage::kShown},
        {"Show from shown first jumps to hidden",
         [](CTalkCgImage& p) { p.ShowNow(), p.SetShowEffect(1, 5), p.Show(); },
         CTalkCgImage::kShowing},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.steps(*picture);
        EXPECT_EQ(picture->GetShowState(), c.state);
    }
}

// Where the transform takes picture points, for a setup.
struct TransformCase {
    const char* name;
    // Goes to the effects setting before the draw; of the steps tested here, the shake offset is
    // the one that depends on it.
    bool effects;
    std::function<void(CTalkCgImage&)> setup;
    std::vector<std::pair<Pixel, Pixel>> points;  // picture point -> screen point
};

// Angles count 512 steps to a turn, so 128 is a quarter. Picture point (110, 50) turned about
// (100, 50) becomes (100, 60), doubled in x it is (200, 60), and the position (5, 5) takes it to
// (205, 65). Scaling before turning would give another point.
TEST_F(PlainPictureTest, TransformOrder) {
    // Flips y, which shows where the extra matrix belongs: (10, 20) doubled is (20, 40), mirrored
    // (20, -40), moved by 100 (120, 60). Were the position applied first, it would be mirrored
    // too.
    const auto mirrorY = [] {
        D3DMATRIX m;
        Math::MatrixScaling(&m, 1.0f, -1.0f, 1.0f);
        return m;
    };
    // INT_MAX is 511 modulo 512, one step back from a whole turn: 1000 x sin(-0.7 degrees) is
    // about -12. At INT_MIN the offsets of -3 and 4 vanish, since neighbouring floats of that size
    // are at least 128 apart.
    const TransformCase cases[] = {
        {"the position", true, [](CTalkCgImage& p) { p.SetPosition(40, 30); },
         {{{0, 0}, {40, 30}}, {{200, 100}, {240, 130}}}},
        {"a quarter turn is clockwise on screen", true, [](CTalkCgImage& p) { p.SetRotate(128, 0, 0); },
         {{{10, 0}, {0, 10}}, {{0, 10}, {-10, 0}}}},
        {"the scenario's last angle is a step short of whole turns", true,
         [](CTalkCgImage& p) { p.SetRotate(INT_MAX, 0, 0); }, {{{1000, 0}, {1000, -12}}}},
        {"the turn comes before the scale, each about its centre", true,
         [](CTalkCgImage& p) { p.SetRotate(128, 100, 50), p.SetScale(2.0f, 1.0f, 0, 0), p.SetPosition(5, 5); },
         {{{100, 50}, {205, 55}}, {{110, 50}, {205, 65}}, {{100, 60}, {185, 55}}}},
        {"the extra matrix after the scale, before the position", true,
         [&](CTalkCgImage& p) {
             const D3DMATRIX m = mirrorY();
             p.SetScale(2.0f, 2.0f, 0, 0), p.SetMatrix(&m), p.SetPosition(100, 100);
         },
         {{{10, 20}, {120, 60}}, {{0, 0}, {100, 100}}}},
        {"the scale centre stays put", true, [](CTalkCgImage& p) { p.SetScale(3.0f, 0.5f, 20, 10); },
         {{{20, 10}, {20, 10}}, {{30, 30}, {50, 20}}}},
        {"the shake offset with the effects on", true,
         [](CTalkCgImage& p) { p.SetPosition(10, 10), p.SetOffset(3, -4); }, {{{0, 0}, {13, 6}}}},
        {"the shake offset at the far end of the field", true,
         [](CTalkCgImage& p) { p.SetPosition(INT_MIN, INT_MIN), p.SetOffset(-3, 4); }, {{{0, 0}, {INT_MIN, INT_MIN}}}},
        {"no shake with the effects off", false,
         [](CTalkCgImage& p) { p.SetPosition(10, 10), p.SetOffset(3, -4); }, {{{0, 0}, {10, 10}}}},
        {"an all-zero extra matrix is the identity", true,
         [](CTalkCgImage& p) {
             const D3DMATRIX zero{};
             p.SetMatrix(&zero), p.SetPosition(7, 8);
         },
         {{{1, 1}, {8, 9}}}},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Set for every case, since the stage keeps the value of the case before.
        stage.config.SetEffect(c.effects);
        c.setup(*picture);
        // Shown after the setup, because a hidden picture would log no call to take the matrix
        // from.
        picture->ShowNow();
        const std::vector<LoggedDraw> draws = DrawOnce();
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_TRUE(draws[0].call.matrix.has_value());
        for (const auto& [from, to] : c.points) {
            EXPECT_EQ(MapPoint(*draws[0].call.matrix, static_cast<float>(from.first), static_cast<float>(from.second)),
                      to)
                << from.first << "," << from.second;
        }
    }
    // The zero matrix was replaced and stays replaced.
    D3DMATRIX identity;
    Math::MatrixIdentity(&identity);
    // Reads the picture left by the last case of the table, so the all-zero matrix case has to
    // stay last.
    const D3DMATRIX kept = picture->GetMatrix();
    EXPECT_TRUE(Math::MatrixEqual(&kept, &identity));
}

TEST_F(PlainPictureTest, CreateMakesABlankImageOfItsOwn) {
    // Without a device the picture cannot be made.
    EXPECT_FALSE(picture->Create(16, 8, 0));
    // The attempt drops the pooled image before it fails, just as a failed Load does.
    EXPECT_FALSE(picture->IsLoaded());
    EXPECT_EQ(stage.pool.References("pic"), 0);
}

// ---- on the software device ----

class PlainPictureDeviceTest : public gloam::testing::PictureDeviceTest {
protected:
    // Called for its side effect: the picture is rendered into capture, which the tests then read
    // at many points. The one pixel returned is thrown away.
    void RenderPicture(CTalkCgImage& p, bool small = false) { DrawnAt(p, 0, 0, small); }
};

// 16 x 8 of 4 x 4 blocks, each block its own colour.
gloam::testing::Bgr BlockColour(int x, int y) {
    // Blocks are numbered 0 to 7 row by row, so pixel (9, 5) is in block 2 + 4 = 6. Up to 7 the
    // channel sums below stay between 10 and 250 and fit a byte.
    const int block = x / 4 + 4 * (y / 4);
    return gloam::testing::Bgr{static_cast<uint8_t>(30 * block + 10), static_cast<uint8_t>(250 - 25 * block),
                               static_cast<uint8_t>(block % 2 == 0 ? 40 : 220)};
}

TEST_F(PlainPictureDeviceTest, TurnScaleMatrixThenPositionInPixels) {
    const std::string file = PutBmp("blocks", gloam::testing::BmpSpec{16, 8, 24, 0, 40, 0, 0, 0, 0, true, BlockColour});
    std::unique_ptr<CTalkCgImage> p(manager->CreateImage(file));
    ASSERT_NE(p, nullptr);
    D3DMATRIX mirror;
    Math::MatrixScaling(&mirror, 1.0f, -1.0f, 1.0f);
    p->SetRotate(128, 8, 4);
    p->SetScale(2.0f, 1.0f, 0, 0);
    p->SetMatrix(&mirror);
    p->SetPosition(20, 30);
    p->ShowNow();
    RenderPicture(*p);
    // Turned about (8, 4): (12 - y, x - 4); scaled (2, 1); mirrored; moved:
    // picture (x, y) lands on (44 - 2y, 34 - x).  Each block's middle lands
    // on the corner of four pixels inside the block's image.
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "block " << i << "," << j);
            // The block's middle on screen: block (0, 0) has its middle at (2, 2), which lands on
            // (40, 32). Probing there keeps clear of the block's edges, where linear filtering
            // mixes in the neighbouring colour.
            const int x = 44 - 2 * (2 + 4 * j), y = 34 - (2 + 4 * i);
            const uint32_t want = gloam::testing::Rgb(BlockColour(4 * i, 4 * j));
            for (const Pixel& at : {Pixel{x - 1, y - 1}, Pixel{x, y - 1}, Pixel{x - 1, y}, Pixel{x, y}}) {
                EXPECT_EQ(capture.At(at.first, at.second), want) << at.first << "," << at.second;
            }
        }
    }
    // Nothing outside the image's place: (28..44) x (18..34).
    EXPECT_EQ(capture.At(26, 25), 0u);
    // Each probe leaves the image along one axis and skips the pixel touching the edge, which
    // filtering may tint.
    EXPECT_EQ(capture.At(45, 25), 0u);
    EXPECT_EQ(capture.At(35, 16), 0u);
    EXPECT_EQ(capture.At(35, 35), 0u);
}

// A draw that is only moved keeps its pixels sharp with point filtering; a scaled one is smoothed.
TEST_F(PlainPictureDeviceTest, FilteringIsLinearOnlyForTransformedDraws) {
    recordingPool.Add("pic", 20, 10);
    std::unique_ptr<CTalkCgImage> p(recording->CreateImage("pic"));
    p->ShowNow();
    p->SetPosition(3, 4);
    p->Draw();
    p->SetScale(2.0f, 2.0f, 0, 0);
    p->Draw();
    ASSERT_EQ(recordingPool.log.size(), 2u);
    EXPECT_EQ(recordingPool.log[0].magFilter, static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(recordingPool.log[1].magFilter, static_cast<DWORD>(D3DTEXF_LINEAR));
    // The linear filter is put back after the draw; left on, it would blur whatever is drawn next
    // through this stage.
    EXPECT_EQ(device->GetTextureStageRecord(0, D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
}

// Seven rows make four strips, starting at rows 0, 2, 4 and 6, the last one reaching to 8. The
// strips move sideways only; their rows stay in place.
TEST_F(PlainPictureDeviceTest, TheWaveDrawsShiftedStripsOfTwoRows) {
    recordingPool.Add("pic", 20, 7);
    std::unique_ptr<CTalkCgImage> p(recording->CreateImage("pic"));
    p->SetWave(true);
    p->SetWaveAmplitude(10);
    p->SetWaveFrequency(16);
    p->SetWaveSpeed(8);
    p->SetParam(3);  // the wave ignores the blend mode and the show state
    p->Update();
    p->Update();
    // Each Update adds the speed to the phase: 2 x 8 = 16.
    EXPECT_EQ(p->GetWavePhase(), 16);
    p->Draw();
    const std::vector<LoggedDraw>& draws = recordingPool.log;
    ASSERT_EQ(draws.size(), 4u);
    for (size_t i = 0; i < draws.size(); ++i) {
        const int y = static_cast<int>(2 * i);
        // The angle is frequency x row + phase, and the shift is cut to whole pixels. Row 2 gives
        // 16 x 2 + 16 = 48 steps, a sine of 0.56 and so 5 pixels.
        const float dx = static_cast<float>(static_cast<int>(Math::FloatSin(16 * y + 16) * 10.0f));
        SCOPED_TRACE(y);
        EXPECT_EQ(draws[i].call.group, Group::Alpha);
        EXPECT_EQ(draws[i].call.src.top, static_cast<float>(y));
        EXPECT_EQ(draws[i].call.src.bottom, static_cast<float>(y + 2));
        EXPECT_EQ(draws[i].call.src.right, 20.0f);
        EXPECT_EQ(draws[i].call.dst.left, dx);
        EXPECT_EQ(draws[i].call.dst.right, dx + 20.0f);
        EXPECT_EQ(draws[i].call.dst.top, static_cast<float>(y));
    }
    EXPECT_EQ(draws[3].call.dst.left, 9.0f) << "16 x 6 + 16 = 112 steps: sin is 0.98";

    // With the effects off the wave is not applied.
    recordingPool.log.clear();
    config.SetEffect(false);
    p->SetParam(0);
    // The plain draw does heed the show state and the blend mode, so both must be set before it
    // draws anything.
    p->ShowNow();
    p->Draw();
    ASSERT_EQ(recordingPool.log.size(), 1u);
    EXPECT_EQ(recordingPool.log[0].call.dst.bottom, 7.0f);

    // A negative speed keeps the phase within a turn.
    p->SetWave(true);
    p->SetWaveSpeed(-700);
    p->Update();
    // -700 + 2 x 512 = 324, so the phase counts from 0 again here; from the 16 above it would be
    // 340.
    EXPECT_EQ(p->GetWavePhase(), 324);
}

TEST_F(PlainPictureDeviceTest, TheSmallVariantCoversThePlaceOfTheFullPicture) {
    dir.Write("bg/full.bmp", gloam::testing::MakeBmp(gloam::testing::BmpSpec{
                                  32, 16, 24, 0, 40, 0, 0, 0, 0, true, [](int, int) { return gloam::testing::Bgr{9, 9, 9}; }}));
    const auto smallColour = [](int x, int y) {
        return gloam::testing::Bgr{static_cast<uint8_t>(40 + 50 * x), static_cast<uint8_t>(200 - 60 * y), 77};
    };
    // The small variant is found under obj/small by the same relative path as the full picture.
    // Its 4 x 2 pixels must cover 32 x 16, so each becomes an 8 x 8 square.
    dir.Write("obj/small/bg/full.bmp",
              gloam::testing::MakeBmp(gloam::testing::BmpSpec{4, 2, 24, 0, 40, 0, 0, 0, 0, true, smallColour}));
    std::unique_ptr<CTalkCgImage> p(manager->CreateImage("bg\\full.bmp"));
    ASSERT_NE(p, nullptr);
    p->SetPosition(8, 8);
    RenderPicture(*p, true);
    // The point lies inside the picture's place, so only the hidden state can leave it black.
    EXPECT_EQ(capture.At(12, 12), 0u) << "hidden draws nothing";

    p->ShowNow();
    RenderPicture(*p, true);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            // First, last and an inner pixel of each square. The corners must hold the exact
            // colour, so the enlargement may not blend neighbours. For x = 3, y = 1 the last one
            // is (39, 23), the end of the full picture's place.
            for (const Pixel& inside : {Pixel{0, 0}, Pixel{7, 7}, Pixel{3, 5}}) {
                EXPECT_EQ(capture.At(8 + 8 * x + inside.first, 8 + 8 * y + inside.second),
                          gloam::testing::Rgb(smallColour(x, y)));
            }
        }
    }
    // A picture without a small variant draws itself.
    dir.Write("bg/other.bmp", gloam::testing::MakeBmp(gloam::testing::BmpSpec{
                                   8, 8, 24, 0, 40, 0, 0, 0, 0, true, [](int, int) { return gloam::testing::Bgr{5, 6, 7}; }}));
    std::unique_ptr<CTalkCgImage> q(manager->CreateImage("bg\\other.bmp"));
    q->ShowNow();
    // The small variant is asked for although no such file exists, which makes the picture fall
    // back to its own image.
    RenderPicture(*q, true);
    EXPECT_EQ(capture.At(3, 3), 0x070605u);
}

}  // namespace

// The effect pictures' turn (scrolling and weather pictures) takes any angle
// a scenario gives as that angle modulo a whole turn.
TEST(EffectRotationTest, AnglesAtTheEndsOfTheFieldTurnModuloAWholeTurn) {
    // The ends matter because INT_MIN has no positive counterpart in an int, so an angle cannot
    // simply be negated.
    for (const int angle : {INT_MAX, INT_MIN, INT_MIN + 1, 128, -128}) {
        SCOPED_TRACE(angle);
        D3DMATRIX far, near;
        Math::MatrixIdentity(&far);
        Math::MatrixIdentity(&near);
        DuruZudo::AppendRotation(&far, angle);
        // The mask gives the angle modulo 512 for negative values as well: -128 becomes 384,
        // INT_MIN 0 and INT_MIN + 1 becomes 1.
        DuruZudo::AppendRotation(&near, angle & 511);
        // The sixteen floats lie in a row from _11. They are compared exactly, so both angles must
        // come down to the same step and not merely a close one.
        for (int i = 0; i < 16; ++i) EXPECT_EQ((&far._11)[i], (&near._11)[i]) << i;
    }
}
