// The talk picture manager: request kinds, placement at once or with the
// next transition, the leaving ids, the shake, the save record and its
// rebuild, preloads and the loader thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Archive.h"
#include "engine/base/Random.h"
#include "engine/base/SinTable.h"
#include "engine/scenario/TalkCgImage.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "tests/engine/scenario/PictureDeviceFixture.h"
#include "tests/engine/scenario/PictureFixtures.h"

namespace {

using DuruZudo::CTalkCgImageManager;
using DuruZudo::ITalkCgImageTaskBase;
using DuruZudo::TalkCgImageManagerData;
using gloam::testing::LoggedDraw;
using gloam::testing::PictureStage;
using gloam::testing::XY;
using GraphicsData = TalkCgImageManagerData::GraphicsData;
using TovoGameSDK4th::Base::File::CArchive;
namespace Math = TovoGameSDK4th::Base::Math;
using Files = std::vector<std::string>;

// Takes the record by value because Serialize is one routine for both directions and needs an
// object it may change. The archive decides the direction, here storing.
std::vector<uint8_t> Bytes(TalkCgImageManagerData data) {
    CArchive archive(true);
    data.Serialize(archive);
    return archive.GetBuffer();
}

// The way back from Bytes: the archive starts out storing, gets its buffer replaced and is then
// switched to loading, so that Serialize fills the empty record. A failed read is reported in the
// test that called.
TalkCgImageManagerData FromBytes(const std::vector<uint8_t>& bytes) {
    CArchive archive(true);
    archive.GetBuffer() = bytes;
    archive.SetStoring(false);
    TalkCgImageManagerData data;
    data.Serialize(archive);
    EXPECT_FALSE(archive.IsFailed());
    return data;
}

// A stage without a device: pictures "a", "b", "c" and "d" of 100 x 50.
class ManagerTest : public ::testing::Test {
protected:
    ManagerTest() {
        for (const char* file : {"a", "b", "c", "d"}) stage.pool.Add(file, 100, 50);
    }
    CTalkCgImageManager& M() { return *stage.manager; }
    // The files in the order one Draw of the manager drew them.
    Files DrawOrder() {
        // Entries from earlier draws are dropped first, so the order returned belongs to this Draw
        // alone.
        stage.pool.log.clear();
        M().Draw();
        return stage.pool.TakeDrawOrder();
    }
    // The translation of the last draw of a file.
    std::pair<int, int> PlaceOf(const std::string& file) {
        for (auto it = stage.pool.log.rbegin(); it != stage.pool.log.rend(); ++it) {
            if (it->file == file && it->call.matrix) return gloam::testing::MapPoint(*it->call.matrix, 0, 0);
        }
        ADD_FAILURE() << file << " did not draw";
        return {};
    }
    // Loads at once and then shows. ShowNow runs only after a successful load, and the comma turns
    // its call into true, so the result is that of the load.
    bool Shown(int id, const std::string& file) {
        return M().LoadImage(id, true, file) && (M().ShowNow(id), true);
    }

    PictureStage stage;
};

TEST_F(ManagerTest, LeavingPicturesTakeTheOddIdAboveTheirSuccessor) {
    ASSERT_TRUE(Shown(100, "a"));
    ASSERT_TRUE(Shown(101, "c"));
    EXPECT_EQ(DrawOrder(), (Files{"a", "c"}));
    // Picture 100 leaves with the next transition as task 201 ...
    M().RemoveImage(100, false);
    // The id is free as soon as the picture starts to leave, although the picture goes on drawing.
    // That is what lets a successor load under the same id straight away.
    EXPECT_EQ(M().FindImage(100), nullptr);
    EXPECT_EQ(DrawOrder(), (Files{"a", "c"}));
    // ... so its successor, task 200, draws below it and both below 101 (202).
    ASSERT_TRUE(Shown(100, "b"));
    EXPECT_EQ(DrawOrder(), (Files{"b", "a", "c"}));
    // Every current picture leaves the same way.
    M().RemoveAllImages(false);
    EXPECT_EQ(M().FindImage(100), nullptr);
    EXPECT_EQ(M().FindImage(101), nullptr);
    EXPECT_EQ(DrawOrder(), (Files{"b", "a", "c"}));
    // The record forgets leaving pictures when they are removed, not when they stop drawing. A
    // save taken at this moment would hold none of the three still on screen.
    EXPECT_TRUE(M().GetData().pictures.empty());
    // Without a device the transition cuts: everything leaves at once.
    M().BeginTransition(1, 10);
    // BeginTransition alone does not take the pictures away in this test; the check follows the
    // Update, after which the pool's references must be back to 0 as well.
    M().Update();
    EXPECT_EQ(DrawOrder(), Files{});
    EXPECT_EQ(stage.pool.References("a"), 0);
    EXPECT_EQ(stage.pool.References("b"), 0);
}

TEST_F(ManagerTest, TheBlackBasePictureIsFoundAndRemovedLikeAnyOther) {
    ASSERT_TRUE(M().LoadColor(-999999, true, 800, 600, 0xff000000));
    // The id is far below zero, so lookups and removal have to work for negative ids too.
    ASSERT_NE(M().FindImage(-999999), nullptr);
    EXPECT_EQ(M().FindImage(-999999)->GetKind(), 3);
    EXPECT_EQ(M().GetSize(-999999).cx, 800);
    M().RemoveImage(-999999, true);
    EXPECT_EQ(M().FindImage(-999999), nullptr);
    EXPECT_TRUE(M().GetData().pictures.empty());
}

TEST_F(ManagerTest, AFailedCreateLeavesTheIdEmpty) {
    ASSERT_TRUE(Shown(100, "a"));
    // The old picture is given up even though the new one cannot be made, and its record goes with
    // it. Code that wants to keep the old picture must not try a load on its id.
    EXPECT_FALSE(M().LoadImage(100, true, "missing"));
    EXPECT_EQ(M().FindImage(100), nullptr);
    EXPECT_TRUE(M().GetData().pictures.empty());
    M().Update();
    EXPECT_EQ(stage.pool.References("a"), 0) << "the old picture went at once";
}

// ---- shake ----

struct ShakeCase {
    int kind;
    std::function<std::pair<int, int>(int frame, Math::CRandom&)> offset;
    int frames;
};

TEST_F(ManagerTest, ShakeKinds) {
    // The sine is fixed point with 16 fraction bits. The shift rounds down, so a swing of 22.6
    // becomes 22 on one side and -23 on the other; a division would round towards zero and differ.
    const auto sine = [](int angle, int amplitude) { return (Math::FixedSin(angle) * amplitude) >> 16; };
    // Shrinking swings to alternating sides, with a rest at 0 after each. The two kinds that use
    // the table run for 13 frames, which is its length, so a longer run needs a longer table.
    const int decay[] = {29, 0, -24, 0, 18, 0, -12, 0, 6, 0, 0, 0, 0};
    const ShakeCase cases[] = {
        {0, [](int f, Math::CRandom&) { return std::pair{f % 2 == 0 ? 2 : -2, 0}; }, 5},
        {1, [](int f, Math::CRandom&) { return std::pair{0, f % 2 == 0 ? 2 : -2}; }, 5},
        {2, [&](int f, Math::CRandom&) { return std::pair{sine(32 * f, 32), 0}; }, 20},
        {3, [&](int f, Math::CRandom&) { return std::pair{0, sine(32 * f, 32)}; }, 20},
        {4, [&](int f, Math::CRandom&) { return std::pair{decay[f], 0}; }, 13},
        {5, [&](int f, Math::CRandom&) { return std::pair{0, decay[f]}; }, 13},
        {6,
         [](int, Math::CRandom& r) {
             // The horizontal value is drawn before the vertical one. Swapping them would give
             // each axis the other's number. The cast comes before the subtraction so that the
             // result can go below zero.
             const int x = static_cast<int>(r.Random(6)) - 3;
             return std::pair{x, static_cast<int>(r.Random(6)) - 3};
         },
         10},
        {7,
         [](int, Math::CRandom& r) {
             const int x = static_cast<int>(r.Random(60)) - 30;
             return std::pair{x, static_cast<int>(r.Random(60)) - 30};
         },
         10},
        {8,
         [](int f, Math::CRandom& r) {
             // The range shrinks by 4 a frame and its centre by half of that: frame 0 has 60 and
             // 30, frame 5 has 40 and 20. From frame 15 on both are 0 and the picture stands
             // still, though both numbers are still drawn.
             const int c = 4 * f, range = std::max(60 - c, 0), half = std::max(30 - c / 2, 0);
             const int x = static_cast<int>(r.Random(static_cast<uint32_t>(range))) - half;
             return std::pair{x, static_cast<int>(r.Random(static_cast<uint32_t>(range))) - half};
         },
         20},
        {9, [](int, Math::CRandom&) { return std::pair{0, 0}; }, 3},
    };
    for (const ShakeCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh picture for each kind, so its position has to be set again before the shake.
        ASSERT_TRUE(Shown(100, "a"));
        M().SetPosition(100, 40, 30);
        // The manager and the reference start from the same seed, so they produce the same numbers
        // for as long as both draw equally often.
        M().SeedShake(77);
        Math::CRandom reference;
        reference.Seed(77);
        EXPECT_TRUE(M().BeginShake(c.kind));
        for (int f = 0; f < c.frames; ++f) {
            SCOPED_TRACE(f);
            // The offset is worked out in Update. The first update after BeginShake already gives
            // the value for frame 0, which is why f starts at 0 here.
            M().Update();
            const auto want = c.offset(f, reference);
            EXPECT_EQ(XY(M().FindImage(100)->GetOffset()), want);
            M().Draw();
            // The drawn place is the position plus the offset: kind 0 moves (40, 30) to (42, 30)
            // in frame 0 and to (38, 30) in frame 1.
            EXPECT_EQ(PlaceOf("a"), (std::pair{40 + want.first, 30 + want.second}));
        }
        EXPECT_TRUE(M().IsShaking()) << "the decaying kinds stay shaking, standing still";
        // With false the shake does not finish its swing: one more update ends it and puts the
        // offset back to zero. Kind 9, which has no movement, starts and ends the same way.
        M().EndShake(false);
        M().Update();
        EXPECT_FALSE(M().IsShaking());
        EXPECT_EQ(XY(M().FindImage(100)->GetOffset()), (std::pair{0, 0}));
    }
}

TEST_F(ManagerTest, ShakeEndsWithItsSwingAndReachesLeavingPictures) {
    ASSERT_TRUE(Shown(100, "a"));
    ASSERT_TRUE(Shown(200, "b"));
    M().RemoveImage(200, false);  // leaving, still drawn
    M().BeginShake(2);
    for (int i = 0; i < 3; ++i) M().Update();
    M().Draw();
    // The angle grows by 32 an update starting from 0, so the third update uses 64. Picture b was
    // never moved, and its place is therefore the offset itself.
    const int third = (Math::FixedSin(64) * 32) >> 16;
    EXPECT_EQ(PlaceOf("b").first, third) << "the leaving picture shakes too";
    M().EndShake(true);
    // The record drops the shake at once while the picture still swings to its end, so a save in
    // between does not bring the shake back.
    EXPECT_FALSE(M().GetData().shakeOn);
    // The limit of 100 keeps a shake that never ends from hanging the test; it would show up as a
    // wrong count instead.
    int frames = 0;
    while (M().IsShaking() && frames < 100) M().Update(), ++frames;
    // The counter grows by 32 an update: 96 to 480 takes 13 updates, and the fourteenth wraps it
    // to 0, where the swing passes through its rest position and can stop without a jump.
    EXPECT_EQ(frames, 14) << "counters 96 to 480, then back at 0";
    EXPECT_EQ(XY(M().FindImage(100)->GetOffset()), (std::pair{0, 0}));

    // With the effects off the offset is kept but not applied.
    stage.config.SetEffect(false);
    M().BeginShake(0);
    M().Update();
    M().Draw();
    // The shake goes on counting, so the picture carries its offset of 2, but the matrix it draws
    // with leaves that out.
    EXPECT_EQ(M().FindImage(100)->GetOffset().x, 2);
    EXPECT_EQ(PlaceOf("a").first, 0);
}

// ---- records ----

TEST_F(ManagerTest, OperationsWriteTheSavedRecord) {
    ASSERT_TRUE(Shown(100, "a"));
    // Each call asks the manager for its data again, so the values are those after the latest
    // operation. Picture 100 is the only one, hence index 0; at() throws if its record is gone.
    const auto record = [&] {
        TalkCgImageManagerData data = M().GetData();
        return data.pictures.at(0);
    };
    EXPECT_TRUE(record().valid);
    EXPECT_TRUE(record().shown);
    // 256 lies above what SetAlpha can store, since it limits 300 to 255. That keeps an opacity
    // never given apart from one set to full.
    EXPECT_EQ(record().alpha, 256) << "never set";
    M().SetAlpha(100, 300);
    EXPECT_EQ(record().alpha, 255);
    EXPECT_EQ(record().endAlpha, 255);
    EXPECT_EQ(M().GetAlpha(100), 255);
    M().SetBlur(100, -5);
    // Strength is held at 0 from below, and a strength of 0 also means that the blur is off; there
    // is no separate switch to set.
    EXPECT_EQ(record().blurStrength, 0);
    EXPECT_FALSE(record().blurOn);
    M().SetBlur(100, 40);
    EXPECT_TRUE(record().blurOn);
    M().SetShowEffect(100, 1, 30);
    M().SetHideEffect(100, 27, 12);
    EXPECT_EQ(record().showEffectKind, 1);
    EXPECT_EQ(record().hideEffectFrames, 12);
    M().Hide(100);
    // The record turns to hidden with the call, without an update in between and although a hide
    // effect of 12 frames was just set.
    EXPECT_FALSE(record().shown);
    M().SetParam(100, 2);
    EXPECT_EQ(record().param, 2);
    M().SetWave(100, true);
    M().SetWaveAmplitude(100, 9);
    EXPECT_TRUE(record().waveOn);
    EXPECT_EQ(record().waveAmplitude, 9);
    EXPECT_EQ(M().GetWaveAmplitude(100), 9);

    // A running motion runs to its end before a setter moves the picture.
    M().SetPosition(100, 10, 10);
    POINT end{};
    int endAlpha = 0;
    // Setting a motion works out where it will end without starting it. The height is not named in
    // the text and stays 10, so the end is (90, 10). Results that are not wanted are passed as
    // null.
    M().SetMotion(100, "pos_x 90 0 20\nbright 20 0 5", &end, &endAlpha, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
    EXPECT_EQ(XY(end), (std::pair{90, 10}));
    EXPECT_EQ(endAlpha, 20);
    EXPECT_EQ(record().endPosition.x, 90);
    M().StartMotion(100, false);
    M().Update();
    M().Update();
    EXPECT_EQ(M().GetData().pictures.at(0).motionTime, 2) << "GetData takes the running motion's time";
    M().SetPosition(100, 5, 6);
    // The setter first carried the running motion to its end, which set the opacity to 20, and
    // then placed the picture. Without that step the opacity would have stayed at a value
    // somewhere on the way.
    EXPECT_EQ(M().GetAlpha(100), 20) << "the motion ended first";
    EXPECT_FALSE(M().IsMotionRunning(100));
    EXPECT_EQ(record().position.x, 5);
    EXPECT_EQ(record().endPosition.y, 6);
    EXPECT_EQ(record().alpha, 20);
    EXPECT_FALSE(record().motionRunning);

    // Stopping a loop keeps the record's values.
    M().SetMotionText(100, "pos_x 50 0 10");
    M().StartMotion(100, true);
    for (int i = 0; i < 4; ++i) M().Update();
    M().StopMotion(100);
    // The first of the four updates applies time 0, so the last applies time 3 of 10: 5 + 45 * 3 /
    // 10 = 18 in whole numbers.
    EXPECT_EQ(M().GetPosition(100).x, 5 + 45 * 3 / 10);
    // The picture stands at 18, but the record still holds 5, the position given by the setter. A
    // rebuild from this record starts from there.
    EXPECT_EQ(record().position.x, 5);
    EXPECT_FALSE(record().motionLoop);
    M().ClearMotion(100);
    EXPECT_TRUE(record().motionText.empty());
}

// Setters on an unknown id do nothing and, as the last check shows, create no record. Getters
// answer zero, false or the identity matrix.
TEST_F(ManagerTest, AnIdWithoutAPictureAnswersNothing) {
    M().SetPosition(7, 1, 2);
    M().SetAlpha(7, 10);
    M().ShowNow(7);
    EXPECT_EQ(XY(M().GetPosition(7)), (std::pair{0, 0}));
    EXPECT_EQ(M().GetAlpha(7), 0);
    EXPECT_EQ(M().GetSize(7).cx, 0);
    EXPECT_FALSE(M().IsWave(7));
    EXPECT_FALSE(M().IsMotionRunning(7));
    D3DMATRIX identity;
    Math::MatrixIdentity(&identity);
    const D3DMATRIX m = M().GetMatrix(7);
    EXPECT_TRUE(Math::MatrixEqual(&m, &identity));
    // GetScale leaves its outputs untouched when there is no picture, so the caller's own start
    // value remains. Callers should initialise it.
    float sx = -1;
    M().GetScale(7, &sx, nullptr, nullptr);
    EXPECT_EQ(sx, -1.0f);
    EXPECT_TRUE(M().GetData().pictures.empty());
}

// A scene whose every record survives a save and a rebuild unchanged: each
// picture's opacity is set (a record never given one holds 256, which the
// rebuild's SetAlpha stores as 255), and the motions name their targets.
void BuildScene(CTalkCgImageManager& m) {
    // An ASSERT that fails in this function returns from here only. The calling test goes on with
    // a scene that is not complete, so later failures may stem from this one.
    ASSERT_TRUE(m.LoadColor(-999999, true, 800, 600, 0xff000000));
    m.ShowNow(-999999);
    m.SetAlpha(-999999, 255);
    ASSERT_TRUE(m.LoadImage(100, true, "a"));
    m.SetShowEffect(100, 1, 20);
    m.SetHideEffect(100, 26, 15);
    m.ShowNow(100);
    m.SetPosition(100, 10, 20);
    m.SetRotate(100, 32, 50, 25);
    D3DMATRIX shear;
    Math::MatrixIdentity(&shear);
    // With row vectors this moves x by a quarter of y: a point 20 down shifts 5 to the right.
    // Scale and rotation cannot produce it on their own, so it tests that the record keeps the
    // matrix separately.
    shear._21 = 0.25f;
    m.SetMatrix(100, &shear);
    m.SetScale(100, 1.25f, 0.75f, 3, 4);
    m.SetAlpha(100, 200);
    m.SetBlur(100, 30);
    m.SetParam(100, 1);
    m.SetWave(100, true);
    m.SetWaveSpeed(100, 8);
    m.SetWaveFrequency(100, 16);
    m.SetWaveAmplitude(100, 10);
    ASSERT_TRUE(m.LoadImage(300, true, "b"));
    m.ShowNow(300);
    m.SetAlpha(300, 255);
    m.SetPosition(300, 200, 0);
    // The slide of 60 frames is still running after the 12 updates at the end, so the save catches
    // this picture in mid motion.
    m.SetMotionText(300, "pos_x 400 0 60\nbright 40 10 20\nrotate 64 center center 0 30 quadratic");
    m.StartMotion(300, false);
    ASSERT_TRUE(m.LoadImage(301, true, "c"));
    m.SetAlpha(301, 128);
    // The loop lasts 8 frames, so the 12 updates take it past its end and the save holds a loop
    // that has already started over.
    m.SetMotionText(301, "pos_y 100 0 8");
    m.StartMotion(301, true);
    // Kind 2 is one that a rebuild starts again. The decaying kinds 4 and 8 would not come back,
    // and the record would then differ after the round trip.
    m.BeginShake(2);
    m.BeginMotionBlur(64);
    for (int i = 0; i < 12; ++i) m.Update();
}

TEST_F(ManagerTest, TheSaveRecordRoundTripsByteForByte) {
    BuildScene(M());
    const std::vector<uint8_t> saved = Bytes(M().GetData());
    EXPECT_EQ(M().GetData().pictures.size(), 4u);
    // Checks the record's own reading and writing, apart from the manager. The check on the second
    // stage below adds the rebuild of real pictures from it.
    EXPECT_EQ(Bytes(FromBytes(saved)), saved) << "the record reads back as written";

    PictureStage other(true);
    for (const char* file : {"a", "b", "c"}) other.pool.Add(file, 100, 50);
    other.manager->SetData(FromBytes(saved));
    EXPECT_EQ(Bytes(other.manager->GetData()), saved) << "the rebuilt layer saves the same record";

    // And draws the same (the shake starts over, so it is left out).
    for (PictureStage* s : {&stage, &other}) {
        // Switching the effects off keeps the offset out of the matrices. The two shakes are at
        // different points of their swing and would otherwise give different places.
        s->config.SetEffect(false);
        s->manager->Update();
        s->pool.log.clear();
        s->manager->Draw();
    }
    // The sizes are asserted first because the loop uses one index for both logs.
    ASSERT_EQ(stage.pool.log.size(), other.pool.log.size());
    for (size_t i = 0; i < stage.pool.log.size(); ++i) {
        SCOPED_TRACE(stage.pool.log[i].file);
        EXPECT_EQ(stage.pool.log[i].file, other.pool.log[i].file);
        EXPECT_EQ(stage.pool.log[i].call.colour, other.pool.log[i].call.colour);
        // The matrices are compared byte for byte, so the rebuilt picture must repeat the same
        // float operations in the same order; nearly equal is not enough.
        EXPECT_EQ(std::memcmp(&*stage.pool.log[i].call.matrix, &*other.pool.log[i].call.matrix, sizeof(D3DMATRIX)), 0);
    }
}

struct RebuildCase {
    const char* name;
    std::function<void(TalkCgImageManagerData&)> edit;
    std::vector<int> ids;  // the pictures rebuilt
    bool shaking;
};

TEST_F(ManagerTest, SetDataRebuildsTheLayer) {
    BuildScene(M());
    // The scene is built once and stays as it is. Each case edits a copy, so the changes do not
    // add up from case to case.
    const TalkCgImageManagerData base = M().GetData();
    // File d is in the pool of each rebuilt stage, so if the added record is left out, the reason
    // is its kind and not a missing file.
    const auto add = [](TalkCgImageManagerData& d, int id, int kind) {
        GraphicsData g;
        g.valid = true, g.id = id, g.kind = kind, g.fileName = "d";
        d.pictures.push_back(g);
    };
    // The records stand in the order -999999, 100, 300, 301, so the cases that edit pictures[1]
    // affect picture 100.
    const RebuildCase cases[] = {
        {"as saved", [](TalkCgImageManagerData&) {}, {-999999, 100, 300, 301}, true},
        {"layout animations and slashes are not made again",
         [&](TalkCgImageManagerData& d) { add(d, 400, 2), add(d, 401, 12); },
         {-999999, 100, 300, 301},
         true},
        {"an invalid record is skipped", [](TalkCgImageManagerData& d) { d.pictures[1].valid = false; },
         {-999999, 300, 301}, true},
        {"a picture that cannot be made is left out", [](TalkCgImageManagerData& d) { d.pictures[1].fileName = "x"; },
         {-999999, 300, 301}, true},
        {"a decaying shake does not come back", [](TalkCgImageManagerData& d) { d.shakeKind = 8; },
         {-999999, 100, 300, 301}, false},
        {"kind 4 neither", [](TalkCgImageManagerData& d) { d.shakeKind = 4; }, {-999999, 100, 300, 301}, false},
        {"no shake", [](TalkCgImageManagerData& d) { d.shakeOn = false; }, {-999999, 100, 300, 301}, false},
    };
    for (const RebuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        TalkCgImageManagerData data = base;
        c.edit(data);
        PictureStage other;
        for (const char* file : {"a", "b", "c", "d"}) other.pool.Add(file, 100, 50);
        ASSERT_TRUE(other.manager->LoadImage(555, true, "d")) << "cleared by SetData";
        other.manager->SetData(data);
        CTalkCgImageManager& m = *other.manager;
        std::vector<int> ids;
        // The ids come from the record the new manager wrote itself, so a picture that was skipped
        // or could not be made must be absent there too, not just unknown to FindImage.
        for (const GraphicsData& g : m.GetData().pictures) ids.push_back(g.id);
        EXPECT_EQ(ids, c.ids);
        for (int id : c.ids) EXPECT_NE(m.FindImage(id), nullptr) << id;
        EXPECT_EQ(m.FindImage(555), nullptr);
        EXPECT_EQ(m.IsShaking(), c.shaking);
        EXPECT_TRUE(m.GetData().motionBlurOn);
        // Picture 100 is left out on purpose in two of the cases, the invalid record and the
        // missing file.
        if (m.FindImage(100) != nullptr) {
            EXPECT_EQ(XY(m.GetPosition(100)), (std::pair{10, 20}));
            EXPECT_EQ(m.GetAlpha(100), 200);
            EXPECT_TRUE(m.IsWave(100));
            EXPECT_EQ(m.GetParam(100), 1);
            // The cast holds because picture 100 was made by LoadImage, whose pictures are of this
            // class; the common base is not asked for the show state.
            EXPECT_EQ(static_cast<DuruZudo::CTalkCgImage*>(m.FindImage(100))->GetShowState(),
                      DuruZudo::CTalkCgImage::kShown);
        }
        EXPECT_FALSE(static_cast<DuruZudo::CTalkCgImage*>(m.FindImage(301))->GetShowState() ==
                     DuruZudo::CTalkCgImage::kShown)
            << "301 was never shown";
        EXPECT_TRUE(m.IsMotionRunning(300));
        // The motion resumes at the time it was saved with, after the 12 updates of BuildScene,
        // instead of starting from 0.
        EXPECT_EQ(m.GetMotionTime(300), 12);
    }
}

// ---- preloads ----

TEST_F(ManagerTest, PreloadsAreMatchedByKindAndValues) {
    EXPECT_TRUE(M().PreloadImage(1, false, "a"));
    // The first two arguments differ from the call above and the picture still counts as the same:
    // the match looks at the kind and the values behind them.
    EXPECT_TRUE(M().PreloadImage(2, true, "a"));
    EXPECT_EQ(M().GetRequestCount(), 1) << "the same picture is queued once";
    EXPECT_TRUE(M().PreloadImage(1, false, "b"));
    EXPECT_TRUE(M().PreloadAnime(1, false, "a", 4, -3, true));
    EXPECT_TRUE(M().PreloadSand(1, false, 1, 2, 3, 0));
    EXPECT_TRUE(M().PreloadSand(1, false, 1, 2, 3, 1)) << "the trailing flag does not count";
    // Left are the pictures a and b, the animation of a and one sand. The picture and the
    // animation of the same file count separately because their kinds differ.
    EXPECT_EQ(M().GetRequestCount(), 4);
    EXPECT_EQ(M().GetPreparedCount(), 0) << "no loader without a device";

    ASSERT_TRUE(M().LoadImage(100, true, "a"));
    // Loading takes the matching request out of the queue, even though no loader has prepared it.
    EXPECT_EQ(M().GetRequestCount(), 3);
    EXPECT_FALSE(M().LoadAnime(101, true, "a", 4, -3, false)) << "other values: made anew (and the file is no strip)";
    // The last flag of the animation does count: false does not match the queued true, so that
    // request stays in place although the load failed.
    EXPECT_EQ(M().GetRequestCount(), 3);
    EXPECT_TRUE(M().LoadSand(102, true, 1, 2, 3, 7)) << "the trailing flag does not count";
    EXPECT_EQ(M().GetRequestCount(), 2) << "the request was taken";
    EXPECT_EQ(M().FindImage(102)->GetKind(), 11);
    M().ReleasePreloads();
    EXPECT_EQ(M().GetRequestCount(), 0);
}

struct EffectCase {
    const char* name;
    std::function<bool(CTalkCgImageManager&)> load;
    int kind;  // GetKind of the picture made; -1: refused
};

TEST_F(ManagerTest, EffectKindsAreMadeByTheirCreatorsOrRefusedLikeAFailedLoad) {
    stage.pool.Add("sys\\noise2_small.bmp", 64, 64);
    stage.images.Add("a", 100, 50);
    stage.images.Add("spark", 8, 8);
    DuruZudo::ParticleInitializeInfo info;
    info.textures[0] = "spark";
    info.rate = 1000;
    info.speedFactor = 1.0f;
    DuruZudo::ParticleInitializeInfo missing = info;
    // A copy with a second image that is not registered: one missing texture is enough to refuse
    // the whole effect, even though the first is there.
    missing.textures[1] = "none";
    // Missing images and kinds past the known range are refused. The movie is different: if it
    // does not open, the load still succeeds and a picture of kind 13 takes the id.
    const EffectCase cases[] = {
        {"layout without its file", [](CTalkCgImageManager& m) { return m.LoadAnime2(5, true, "a", 1, true); }, -1},
        {"noise", [](CTalkCgImageManager& m) { return m.LoadNoise(5, true, 800, 600); }, 5},
        {"noise without image", [](CTalkCgImageManager& m) { return m.LoadNoiseEx(5, true, "none", 8, 6); }, -1},
        {"noise of an image", [](CTalkCgImageManager& m) { return m.LoadNoiseEx(5, true, "a", 800, 600); }, 6},
        {"scroll x", [](CTalkCgImageManager& m) { return m.LoadScrollX(5, true, "a", 1.5f); }, 9},
        {"scroll y", [](CTalkCgImageManager& m) { return m.LoadScrollY(5, true, "a", 1.5f); }, 10},
        {"scroll without image", [](CTalkCgImageManager& m) { return m.LoadScrollY(5, true, "none", 1.5f); }, -1},
        {"sand", [](CTalkCgImageManager& m) { return m.LoadSand(5, true, 1, 2, 3, 0); }, 11},
        {"rain", [](CTalkCgImageManager& m) { return m.LoadRain(5, true, 1, 2, 3, 0); }, 7},
        {"streaks", [](CTalkCgImageManager& m) { return m.LoadRainEx(5, true, 1, 2, 3, 4, 5, 0); }, 8},
        {"aura", [](CTalkCgImageManager& m) { return m.LoadAura(5, true, "a", 1); }, 4},
        {"aura without image", [](CTalkCgImageManager& m) { return m.LoadAura(5, true, "none", 1); }, -1},
        {"slash", [](CTalkCgImageManager& m) { return m.LoadZangeki(5, true, 4, 1, 2); }, 12},
        {"slash of kind 5", [](CTalkCgImageManager& m) { return m.LoadZangeki(5, true, 5, 1, 2); }, -1},
        {"movie that does not open", [](CTalkCgImageManager& m) { return m.LoadMovie(5, true, "a"); }, 13},
        {"particles", [&](CTalkCgImageManager& m) { return m.LoadParticle(5, true, 4, info, 0); }, 15},
        {"particles of kind 6", [&](CTalkCgImageManager& m) { return m.LoadParticle(5, true, 6, info, 0); }, -1},
        {"particles missing an image", [&](CTalkCgImageManager& m) { return m.LoadParticle(5, true, 0, missing, 0); },
         -1},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a picture on id 5, so a refusal can be seen to clear the id and a
        // success to replace the old picture, leaving one record and not two.
        ASSERT_TRUE(Shown(5, "a"));
        EXPECT_EQ(c.load(M()), c.kind >= 0);
        ITalkCgImageTaskBase* picture = M().FindImage(5);
        if (c.kind < 0) {
            EXPECT_EQ(picture, nullptr);
            EXPECT_TRUE(M().GetData().pictures.empty());
            continue;
        }
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->GetKind(), c.kind);
        EXPECT_EQ(M().GetData().pictures.size(), 1u);
    }
}

TEST_F(ManagerTest, DrawSmallGoesUpTheIdsAndSkipsLeavingPictures) {
    ASSERT_TRUE(Shown(300, "c"));
    ASSERT_TRUE(Shown(100, "a"));
    ASSERT_TRUE(Shown(200, "b"));
    ASSERT_TRUE(Shown(-1, "d"));
    stage.pool.log.clear();
    M().DrawSmall();
    // The order follows the id and not the order of loading, with -1 in front of the positive ids.
    EXPECT_EQ(stage.pool.TakeDrawOrder(), (Files{"d", "a", "b", "c"}));
    M().RemoveImage(200, false);
    M().DrawSmall();
    // Taking the order also empties the log, so it needs no clearing between the two draws. Draw
    // would still show the leaving picture b; the small drawing leaves it out.
    EXPECT_EQ(stage.pool.TakeDrawOrder(), (Files{"d", "a", "c"}));
}

TEST_F(ManagerTest, ClearEndsEverything) {
    ASSERT_TRUE(Shown(100, "a"));
    M().PreloadImage(0, false, "b");
    M().BeginShake(0);
    M().BeginMotionBlur(10);
    // No update is needed afterwards: pictures, queued requests, shake and motion blur are gone
    // from the manager and from the record when the call returns.
    M().Clear();
    EXPECT_EQ(M().FindImage(100), nullptr);
    EXPECT_EQ(M().GetRequestCount(), 0);
    EXPECT_FALSE(M().IsShaking());
    const TalkCgImageManagerData data = M().GetData();
    EXPECT_FALSE(data.shakeOn);
    EXPECT_FALSE(data.motionBlurOn);
    EXPECT_TRUE(data.pictures.empty());
}

// ---- on the software device ----

class ManagerDeviceTest : public gloam::testing::PictureDeviceTest {
protected:
    void SetUp() override {
        PictureDeviceTest::SetUp();
        // The animation reads a real file from the fixture's directory, while a, b and c exist
        // only in the recording pool, which notes their draws.
        dir.Write("anim.bmp", gloam::testing::MakeBmp(gloam::testing::BmpSpec{40, 10}));
        for (const char* file : {"a", "b", "c"}) recordingPool.Add(file, 10, 10);
    }
    // The fixture has two managers. This one draws through the recording pool, and the loader test
    // below uses the other, which loads real files.
    CTalkCgImageManager& M() { return *recording; }
    // One frame of the manager: its update, then its draw in a scene.
    Files Frame() {
        M().Update();
        recordingPool.log.clear();
        Render(0xff000000, [&] { M().Draw(); });
        return recordingPool.TakeDrawOrder();
    }
};

struct KindCase {
    const char* name;
    std::function<bool(CTalkCgImageManager&)> load;
    int kind;
    std::function<void(const GraphicsData&)> check;
};

TEST_F(ManagerDeviceTest, RequestKindsMakeTheirPicturesAndRecords) {
    const KindCase cases[] = {
        {"image", [](CTalkCgImageManager& m) { return m.LoadImage(5, true, "a"); }, 0,
         [](const GraphicsData& g) { EXPECT_EQ(g.fileName, "a"); }},
        {"frame animation", [](CTalkCgImageManager& m) { return m.LoadAnime(5, true, "anim.bmp", 4, -3, true); }, 1,
         [](const GraphicsData& g) {
             EXPECT_EQ(g.fileName, "anim.bmp");
             EXPECT_EQ(g.animValue1, 4);
             EXPECT_EQ(g.animValue2, -3);
             EXPECT_TRUE(g.animFlag);
         }},
        {"colour", [](CTalkCgImageManager& m) { return m.LoadColor(5, true, 64, 48, 0xff102030); }, 3,
         [](const GraphicsData& g) {
             EXPECT_EQ(g.size, (DuruZudo::IntPair{64, 48}));
             EXPECT_EQ(g.color, 0xff102030u);
         }},
        {"text",
         [](CTalkCgImageManager& m) { return m.LoadText(5, true, "Ab", 0xffffffff, 0xff102030, 2, 1, 0, 16); },
         14,
         [](const GraphicsData& g) {
             EXPECT_EQ(g.fileName, "Ab");
             EXPECT_EQ(g.color, 0xffffffffu);
             // The second colour shares an array with plain numbers such as 2 and 1, so it is cast
             // back before it is compared with an unsigned value.
             EXPECT_EQ(static_cast<uint32_t>(g.textValues[0]), 0xff102030u);
             EXPECT_EQ(g.textValues[1], 2);
             EXPECT_EQ(g.textValues[2], 1);
             // For a text the size field does not hold pixels but the last two values of the
             // request, 0 and 16, which a rebuild needs to render the text again.
             EXPECT_EQ(g.size, (DuruZudo::IntPair{0, 16}));
         }},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.load(M()));
        ITalkCgImageTaskBase* picture = M().FindImage(5);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->GetKind(), c.kind);
        const TalkCgImageManagerData data = M().GetData();
        ASSERT_EQ(data.pictures.size(), 1u);
        EXPECT_TRUE(data.pictures[0].valid);
        EXPECT_EQ(data.pictures[0].id, 5);
        EXPECT_EQ(data.pictures[0].kind, c.kind);
        c.check(data.pictures[0]);
        // The rebuilt picture is of the same kind.
        PictureStage other;
        for (const char* file : {"a", "b", "c"}) other.pool.Add(file, 10, 10);
        other.manager->SetData(data);
        ASSERT_NE(other.manager->FindImage(5), nullptr);
        EXPECT_EQ(other.manager->FindImage(5)->GetKind(), c.kind);
    }
}

struct PlacementStep {
    const char* name;
    std::function<void(CTalkCgImageManager&)> act;
    Files drawn;  // in the frame after the step
};

// The steps run on one manager, and each starts from what the one before left, so they cannot be
// reordered or run singly. A transition of 3 frames shows both pictures twice, and the third frame
// shows the new one alone.
TEST_F(ManagerDeviceTest, PicturesJoinAtOnceOrWithTheNextTransition) {
    const PlacementStep steps[] = {
        {"at once", [](CTalkCgImageManager& m) { m.LoadImage(100, true, "a"), m.ShowNow(100); }, {"a"}},
        {"the next one waits for the transition; the old one stays",
         [](CTalkCgImageManager& m) { m.LoadImage(100, false, "b"), m.ShowNow(100); },
         {"a"}},
        {"the new one answers its id already",
         [](CTalkCgImageManager& m) { EXPECT_EQ(m.GetSize(100).cx, 10); }, {"a"}},
        {"during the transition both draw, old then new",
         [](CTalkCgImageManager& m) { EXPECT_TRUE(m.BeginTransition(1, 3)); },
         {"a", "b"}},
        {"still", [](CTalkCgImageManager&) {}, {"a", "b"}},
        {"then the new one alone", [](CTalkCgImageManager&) {}, {"b"}},
        {"an immediate replacement goes at once", [](CTalkCgImageManager& m) { m.LoadImage(100, true, "c"), m.ShowNow(100); },
         {"c"}},
        {"a load that is not immediate ends a running transition first",
         [](CTalkCgImageManager& m) {
             // Picture 101 waits and the transition starts to bring it in. The load of 102
             // finishes that transition early, so 101 is in place at once while 102 waits for the
             // next one. The frame therefore shows c and a, without b.
             m.LoadImage(101, false, "a"), m.ShowNow(101);
             m.BeginTransition(1, 30);
             m.LoadImage(102, false, "b"), m.ShowNow(102);
             EXPECT_FALSE(m.IsTransition());
         },
         {"c", "a"}},
    };
    for (const PlacementStep& s : steps) {
        SCOPED_TRACE(s.name);
        s.act(M());
        EXPECT_EQ(Frame(), s.drawn);
    }
    M().Update();
    // An earlier b was replaced by c on id 100. Had it kept its reference, the count would be 2.
    EXPECT_EQ(recordingPool.References("b"), 1) << "only the waiting picture 102 holds it";
}

TEST_F(ManagerDeviceTest, TheEffectsSettingCutsTransitionsAndHoldsTheMotionBlur) {
    config.SetEffect(false);
    EXPECT_TRUE(M().BeginTransition(1, 30));
    M().Update();
    EXPECT_FALSE(M().IsTransition()) << "a cut: kind 0 over 0 frames";
    // The call succeeds with the effects off because the wish is recorded. The record and the
    // running blur are therefore separate states, and a save keeps the first.
    EXPECT_TRUE(M().BeginMotionBlur(128));
    EXPECT_FALSE(M().IsMotionBlur());
    EXPECT_TRUE(M().GetData().motionBlurOn);
    config.SetEffect(true);
    config.NotifyUpdate();
    // No second BeginMotionBlur is made: the notification after the setting changed is enough to
    // start the blur from its record.
    EXPECT_TRUE(M().IsMotionBlur()) << "the recorded blur starts with the effects";
    M().BeginTransition(1, 30);
    M().Update();
    EXPECT_TRUE(M().IsTransition());
    config.SetEffect(false);
    config.NotifyUpdate();
    EXPECT_FALSE(M().IsMotionBlur());
    EXPECT_TRUE(M().GetData().motionBlurOn) << "still recorded";
    M().EndMotionBlurNow();
    // Ending the blur clears the record even though the blur was not running at that moment;
    // switching the effects off did not.
    EXPECT_FALSE(M().GetData().motionBlurOn);
}

// Fails the test and ends the program when the loader and the application
// thread are stuck on each other; nothing here measures speed.
class HangGuard {
public:
    explicit HangGuard(std::chrono::seconds allowance)
        : m_Thread([this, allowance] {
              std::unique_lock<std::mutex> lock(m_Mutex);
              // The wait checks m_Over before it sleeps and after each wake, so a guard that ends
              // before its thread gets here does not wait out the allowance.
              if (m_Done.wait_for(lock, allowance, [this] { return m_Over; })) return;
              ADD_FAILURE() << "the loader and the application thread are stuck";
              // _Exit runs no destructors and flushes no streams, so the message is pushed out by
              // hand. A normal exit could block on the threads that are stuck.
              std::fflush(stdout);
              std::_Exit(1);
          }) {}
    // The flag is set under the lock, so the waiting thread cannot miss it between its check and
    // its sleep. The thread uses the members, so it is joined before they are destroyed.
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Over = true;
        }
        m_Done.notify_all();
        m_Thread.join();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Over = false;
    // Declared last on purpose: members are built in this order, and the thread uses the mutex,
    // the condition and the flag as soon as it starts.
    std::thread m_Thread;
};

TEST_F(ManagerDeviceTest, TheLoaderPreparesPicturesWhileTheApplicationDraws) {
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back("bg\\p" + std::to_string(i) + ".bmp");
        // The names use a backslash in requests and a slash on disk, so the test also covers that
        // both lead to the same file. The heights run from 20 to 25.
        dir.Write("bg/p" + std::to_string(i) + ".bmp", gloam::testing::MakeBmp(gloam::testing::BmpSpec{48, 20 + i}));
    }
    ASSERT_TRUE(manager->IsRunning()) << "the device has the texture memory for a loader";
    ASSERT_TRUE(manager->LoadImage(1, true, files[0]));
    manager->ShowNow(1);
    // Created before the queue is filled and alive until the test ends, so it also covers the
    // destruction of the manager while requests are waiting.
    HangGuard guard(std::chrono::seconds(120));
    for (const std::string& file : files) manager->PreloadImage(0, false, file);
    manager->PreloadImage(0, false, "bg\\missing.bmp");
    manager->PreloadAnime(0, false, "anim.bmp", 4, 2, true);
    manager->PreloadNoise(0, false, 64, 48);
    int frames = 0;
    // Nine requests go in and two fail, the missing picture and the noise, which leaves six
    // pictures and the animation. Both conditions are needed, because the seventh picture may be
    // ready before the last failure has been dropped.
    while (manager->GetPreparedCount() < 7 || manager->GetRequestCount() > 7) {
        manager->Update();
        Render(0xff000000, [&] { manager->Draw(); });
        // Restoring and moving pictures in each frame makes this thread touch the manager's state
        // while the loader is working on the queue.
        manager->Restore();
        manager->SetPosition(1, frames % 9, 0);
        ++frames;
        std::this_thread::yield();
    }
    EXPECT_EQ(manager->GetRequestCount(), 7) << "the failed requests were dropped";
    // Picture 1 already held files[0], so its preload shares the entry, and six files give six
    // entries. The animation adds none here.
    EXPECT_EQ(pool.GetCount(), 6u);
    for (size_t i = 0; i < files.size(); ++i) {
        ASSERT_TRUE(manager->LoadImage(static_cast<int>(10 + i), true, files[i]));
        manager->ShowNow(static_cast<int>(10 + i));
    }
    // The values have to equal those of the preload, 4, 2 and true, or the animation would be made
    // anew and its request would stay.
    ASSERT_TRUE(manager->LoadAnime(30, true, "anim.bmp", 4, 2, true));
    EXPECT_EQ(manager->GetRequestCount(), 0);
    EXPECT_EQ(pool.GetCount(), 6u) << "the prepared pictures were taken, nothing loaded twice";
    Render(0xff000000, [&] { manager->Draw(); });
    // Requests still queued when the manager goes are deleted with it.
    manager->PreloadImage(0, false, files[1]);
    manager->PreloadImage(0, false, files[2]);
    manager.reset();
    EXPECT_EQ(pool.GetCount(), 0u);
}

TEST_F(ManagerDeviceTest, WithoutALoaderThreadTheOwnerPreparesTheQueue) {
    dir.Write("bg/p.bmp", gloam::testing::MakeBmp(gloam::testing::BmpSpec{48, 20}));
    // The switch is shared by the class and read when a manager is built. It is therefore off just
    // around this one constructor and on again before another manager is made.
    CTalkCgImageManager::SetLoaderThreads(false);
    CTalkCgImageManager owned(&config, &pool);
    CTalkCgImageManager::SetLoaderThreads(true);
    ASSERT_FALSE(owned.IsRunning()) << "the device has the memory, but no thread was asked for";
    // Counts are taken relative to this, so the checks do not depend on what the fixture's pool
    // already holds.
    const size_t loaded = pool.GetCount();
    owned.PreloadImage(0, false, "bg\\p.bmp");
    owned.PreloadImage(0, false, "bg\\missing.bmp");
    owned.PreloadAnime(0, false, "anim.bmp", 4, 2, true);
    for (int frame = 0; frame < 3; ++frame) {
        owned.Update();
        Render(0xff000000, [&] { owned.Draw(); });
    }
    EXPECT_EQ(owned.GetPreparedCount(), 0) << "nothing is made behind the owner's back";
    // Runs on the calling thread and works through the whole queue: of three requests, one fails
    // and is dropped, and two are prepared when it returns.
    owned.PrepareQueued();
    EXPECT_EQ(owned.GetRequestCount(), 2) << "the failed request was dropped";
    EXPECT_EQ(owned.GetPreparedCount(), 2);
    // One entry more for the picture p.bmp; neither the animation nor the failed file adds one.
    EXPECT_EQ(pool.GetCount(), loaded + 1);
    ASSERT_TRUE(owned.LoadImage(1, true, "bg\\p.bmp"));
    // The request left over is the animation, prepared but never loaded; it goes when the manager
    // is destroyed.
    EXPECT_EQ(owned.GetRequestCount(), 1) << "the prepared picture was taken";
    EXPECT_EQ(pool.GetCount(), loaded + 1) << "and not loaded again";
    CTalkCgImageManager after(&config, &pool);
    EXPECT_TRUE(after.IsRunning()) << "managers made afterwards have their thread again";
}

}  // namespace
