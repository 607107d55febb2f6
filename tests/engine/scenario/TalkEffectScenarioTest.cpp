// A scenario that uses every effect picture through its scenario commands,
// played by the talk manager: each effect appears at its id as its kind
// after the picture update, the end commands take them away again, and the
// slash wait holds the scenario until the slash effect has run its course.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TalkStage.h"
#include "engine/scenario/TalkCgImageZangeki.h"
#include "engine/scenario/TalkManager.h"

namespace {

// SetUp writes the bitmaps and text files that the effects load. The test then plays one listing
// and asks KindOf which picture stands at an id.
class TalkEffectScenarioTest : public talktest::TalkStageTest {
protected:
    // The base set-up runs first, because the lines below already use its folder and its
    // configuration.
    void SetUp() override {
        TalkStageTest::SetUp();
        PutBmp("sys/noise2_small", msgtest::Flat(400, 300, 128, 128, 128));
        PutBmp("bg/grain", msgtest::Flat(400, 300, 90, 90, 90));
        PutBmp("bg/cloud_x", msgtest::Flat(800, 200, 220, 220, 240));
        PutBmp("bg/cloud_y", msgtest::Flat(200, 600, 220, 220, 240));
        for (const char* grain : {"parts/0_000_000", "parts/0_000_001", "parts/0_000_002"}) {
            PutBmp(grain, msgtest::Flat(8, 8, 200, 160, 90));
        }
        PutBmp("sys/rain", msgtest::Flat(404, 6, 200, 200, 200));
        PutBmp("ev/aura", msgtest::Flat(300, 400, 60, 40, 80));
        PutBmp("ev/aura_ol", msgtest::Flat(300, 400, 120, 80, 20));
        dir.Write("ev/aura.txt", "aura\n#aura_pos\n120 20 100\n##\n");
        PutBmp("ptc/star", msgtest::Flat(16, 16, 255, 220, 120));
        PutBmp("anm/sparkle", msgtest::Flat(256, 64, 255, 200, 80));
        dir.Write("anm/sparkle.txt", "#anime_text\n#init anm\\sparkle.bmp 4 1\n#frame 0 0 0 0 0 255 4\n"
                                     "#frame 0 1 0 0 0 255 4\n");
        config->SetEffect(true);
    }
    // The kind number of the picture of an id, or -1.
    int KindOf(int id) {
        // An id without a picture gives -1, so the same call also proves that an effect has been
        // taken away.
        DuruZudo::ITalkCgImageTaskBase* p = talk->GetImageManager()->FindImage(id);
        return p != nullptr ? p->GetKind() : -1;
    }
};

TEST_F(TalkEffectScenarioTest, EveryEffectCommandMakesItsPictureAndTheEndCommandsRemoveThem) {
    const std::vector<std::string> lines = {
        "start",
        // serial 2..: the effects begin
        "51",
        "82 p0=0 p1=160 p2=300",
        "84 p0=32 p1=400 p2=500",
        "86 p1=300 p2=400 p3=400 p4=300",
        "88 p0=0 p1=100 p2=50 p3=500 p4=0 p7=1 s0=\"ev\\\\aura.bmp\"",
        "90 p0=150 p3=1500 s0=\"bg\\\\cloud_x.bmp\"",
        "91 p0=151 p3=-1000 s0=\"bg\\\\cloud_y.bmp\"",
        "95 p0=900 p1=4 p2=1000 p3=1500 p7=300 s0=\"ptc\\\\star.bmp\"",
        "97 p0=0 p1=10 p2=10 p3=50 p8=1000 p11=1 s0=\"anm\\\\sparkle.txt\"",
        "100 p3=950 s0=\"mov\\\\none.avi\"",
        "9",
        "2 p0=300",
        // the grain changes its image, the others end
        "94 s0=\"bg\\\\grain.bmp\"",
        "83",
        "85",
        "87",
        "96 p0=900",
        "101 p0=950",
        "9",
        "2 p0=300",
        // a slash, held until it ends
        "71 p0=1 p1=0 p4=3",
        "9",
        "73",
        "72",
        "9",
        "2 p0=300",
    };
    std::string listing;
    for (const std::string& line : lines) listing += line + "\n";
    // Serials count lines from 1, so "start" is 1 and "51" is 2. The first equal line wins, so the
    // repeated "9" and "2 p0=300" have to be reached by an offset from a line that occurs once.
    const auto serial = [&](const std::string& line) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == line) return static_cast<uint32_t>(i + 1);
        }
        // The u suffix is needed: both returns of the lambda must deduce the same type. No line
        // has serial 0.
        return 0u;
    };
    ASSERT_TRUE(Play(listing));
    // The 300 ms wait at serial 13 holds the scenario here, so the kinds are read before the end
    // commands run.
    Frames(3);
    struct Expected {
        int id, kind;
    };
    // Where a command carries the id, it is the one expected: p3=500 of command 88, p0=150 of 90,
    // p0=900 of 95. The ids from 9996 up do not occur in the listing.
    for (const Expected e : {Expected{10000, 5}, Expected{9998, 11}, Expected{9997, 7}, Expected{9996, 8},
                             Expected{500, 4}, Expected{150, 9}, Expected{151, 10}, Expected{900, 15},
                             Expected{50, 2}, Expected{950, 13}}) {
        EXPECT_EQ(KindOf(e.id), e.kind) << e.id;
    }
    // Command 94 has serial 14, and six lines on is the "9" at serial 20, behind all the end
    // commands. The limit of 60 frames lets a stuck scenario fail below instead of hanging.
    for (int i = 0; i < 60 && !Passed(serial("94 s0=\"bg\\\\grain.bmp\"") + 6); ++i) Frames(1);
    Frames(2);
    EXPECT_EQ(KindOf(10000), 6) << "the grain of a given image";
    for (int id : {9998, 9997, 9996, 900, 950}) EXPECT_EQ(KindOf(id), -1) << id;
    EXPECT_EQ(KindOf(500), 4) << "the aura stays";

    const uint32_t wait = serial("73");
    for (int i = 0; i < 60 && !Passed(wait); ++i) Frames(1);
    ASSERT_EQ(KindOf(DuruZudo::CTalkManager::kSlashId), 12);
    // This pointer is used only until command 72 has run, since that command takes the slash away.
    auto* slash = dynamic_cast<DuruZudo::CTalkCgImageZangeki*>(
        talk->GetImageManager()->FindImage(DuruZudo::CTalkManager::kSlashId));
    int held = 0;
    while (held < 100 && !Passed(wait + 1)) {
        // Checked before the frame runs, while command 72 is still to come. The scenario may stand
        // still only because it waits or because the slash has just finished.
        EXPECT_TRUE(talk->IsWaiting() || slash->IsFinished());
        Frames(1);
        ++held;
    }
    // The count starts once command 73 has run and ends when 72 has, so 15 to 29 frames are
    // accepted.
    EXPECT_GE(held, 15) << "held while the slash runs";
    EXPECT_LT(held, 30) << "and no longer";
    Frames(3);
    EXPECT_EQ(KindOf(DuruZudo::CTalkManager::kSlashId), -1) << "removed by its command";
}

}  // namespace
