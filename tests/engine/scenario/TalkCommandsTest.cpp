// Every command id from a scenario compiled by the scenario writer, run by
// the talk manager's translators on the real managers: the result each
// returns and what it did to the pictures, the sounds, the message layer,
// the waits and the records.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "TalkStage.h"
#include "engine/base/SinTable.h"
#include "engine/transitions/Trans3DFade.h"
#include "platform/os/ShiftJis.h"

namespace {

using DuruZudo::CTalkMessageManager;
using DuruZudo::CTalkTranslatorCreator;
using DuruZudo::CTalkTranslatorFactory;
using DuruZudo::ScriptCommand;
using DuruZudo::TalkCgRequestKind;

// Runs each scenario command through its translator and checks the result and the state it leaves
// in the managers. A table entry pairs a listing with the expected result of its last command and
// an optional check. RunCases feeds the listings to Run, or to RunDriven where sounds need a
// moving clock, and calls the check straight afterwards. All entries of a table share one fixture,
// so the state a check sees is that of its own listing only because Run resets the talk manager
// first. The tests after the tables cover skipping, replay, values at the ends of the int's range
// and ids without a translator.
class TalkCommandsTest : public talktest::TalkStageTest {
public:
    // The checks of the tables reach these.
    using TalkStageTest::config;
    using TalkStageTest::IsRead;
    using TalkStageTest::Picture;
    using TalkStageTest::talk;

    // Loads "start" and the listing, and runs its commands in file order
    // through the factory of the talk manager, with an update of the message
    // layer after each that ends a frame; the last command's result.
    // Sounds that stop ramp down on the clock: the sound commands run on a
    // thread of their own while the clock moves (pictures are made on the
    // application thread only).
    int RunDriven(const std::string& listing) {
        return rig->Drive([&] { return Run(listing); });
    }
    // Calls the translators directly and not through the interpreter, so the current position
    // moves only when a command itself jumps. The result is -1 when the scenario does not load,
    // when the last id has no translator, or when the listing holds no command.
    int Run(const std::string& listing) {
        // The tables play many listings on the same manager, so each one starts from a reset. The
        // skip mode has to outlive it: the skipping tests set it once before their calls of Run.
        talk->Reset();
        if (!Play("start\n" + listing + "\n")) return -1;
        CTalkTranslatorFactory factory;
        factory.Set(talk.get());
        auto* control = talk->GetCommandControl();
        int result = -1;
        // Index 0 is the "start" line put in front of the listing, so the commands of the listing
        // begin at index 1. Serials count from 1, which gives the first of them serial 2.
        for (int i = 1; i < control->GetCommandCount(); ++i) {
            ScriptCommand* command = control->GetCommandByIndex(i);
            DuruZudo::IScriptTranslator* translator = factory.Create(command->id);
            result = translator != nullptr ? translator->Translate(command) : -1;
            // The last command gets no update, so a check still finds the request it left behind,
            // such as kWindowOpenNow after id 3. Earlier commands need theirs: in "3\n4" the
            // window opens before id 4 is run.
            if (result == DuruZudo::kTranslateDone && i + 1 < control->GetCommandCount()) Message().Update();
        }
        return result;
    }
    // A picture the manager made, or, for a kind whose pictures cannot be
    // made yet, none.
    void ExpectPicture(int id, int kind) {
        // A missing record passes only when Makes finds that the manager gives no picture for this
        // kind. If it does give one, the command has lost its picture and the expectation fails.
        const auto* record = Picture(id);
        if (record == nullptr) {
            EXPECT_FALSE(Makes(kind)) << "no picture " << id;
            return;
        }
        EXPECT_EQ(record->kind, kind) << "picture " << id;
    }
    // Whether the picture manager makes pictures of a request kind.
    bool Makes(int kind) {
        // Finds out by asking the manager for a trial picture of the kind with plain arguments,
        // and looking whether one comes back. ExpectPicture calls this only when a record is
        // missing.
        auto* m = talk->GetImageManager();
        DuruZudo::ITalkCgImageTaskBase* picture = nullptr;
        switch (kind) {
            case DuruZudo::kTalkCgAnime2: picture = m->CreateAnime2("anm\\none.txt", 1, false); break;
            case DuruZudo::kTalkCgNoise: picture = m->CreateNoise(800, 600); break;
            case DuruZudo::kTalkCgNoiseEx: picture = m->CreateNoiseEx("bg\\room.bmp", 800, 600); break;
            case DuruZudo::kTalkCgScrollX: picture = m->CreateScrollX("bg\\room.bmp", 1.5f); break;
            case DuruZudo::kTalkCgScrollY: picture = m->CreateScrollY("bg\\room.bmp", 1.5f); break;
            case DuruZudo::kTalkCgSand: picture = m->CreateSand(1, 2, 3); break;
            case DuruZudo::kTalkCgRain: picture = m->CreateRain(1, 2, 3); break;
            case DuruZudo::kTalkCgRainEx: picture = m->CreateRainEx(1, 2, 3, 4, 5); break;
            case DuruZudo::kTalkCgAura: picture = m->CreateAura("sc\\ch_a.bmp", 1); break;
            case DuruZudo::kTalkCgZangeki: picture = m->CreateZangeki(0, 0, 0); break;
            case DuruZudo::kTalkCgMovie: picture = m->CreateMovie("mov\\none.mpg"); break;
            case DuruZudo::kTalkCgParticle: picture = m->CreateParticle(0, DuruZudo::ParticleInitializeInfo()); break;
            // A kind not listed here counts as one that can be made, so a missing record of an
            // image, colour or text picture is a failure.
            default: return true;
        }
        // The trial picture is never handed on, so it is deleted here; for a null pointer the
        // delete does nothing.
        delete picture;
        return picture != nullptr;
    }
    // Takes a fresh snapshot into the member and returns a reference into it, so the reference
    // stays valid after the return. The next call overwrites the same snapshot, so a reference
    // kept from before then shows the newer values.
    const DuruZudo::TalkSoundManagerData::SOUND_DATA& Sound(int channel, int slot) {
        sounds = talk->GetSoundManager()->GetData();
        return sounds.sounds[channel][slot];
    }
    // Asks the sound manager itself and not the record. The two can differ: a sound with a play
    // count is playing while its record says it is not.
    bool Playing(int channel, int slot) { return talk->GetSoundManager()->IsPlay(channel, slot); }
    // Without a record this gives (-1, -1), a position that no table expects, so a missing picture
    // fails the comparison instead of reading through a null pointer.
    std::pair<int, int> Position(int id) {
        const auto* record = Picture(id);
        return record != nullptr ? std::pair<int, int>{record->position.x, record->position.y}
                                 : std::pair<int, int>{-1, -1};
    }
public:
    CTalkMessageManager& Message() { return *talk->GetMessageManager(); }

    // Holds the snapshot that Sound returns references into.
    DuruZudo::TalkSoundManagerData sounds;
};

using Check = std::function<void(TalkCommandsTest&)>;
// One table entry. The lines before the last set up what the command under test needs, and their
// results are not checked. A null check leaves only the result to compare.
struct Case {
    const char* listing;  // the last line is the command under test
    int result;
    Check check;
};

// The runner is a parameter so that the same loop serves both Run and RunDriven.
void RunCases(TalkCommandsTest& test, const std::vector<Case>& cases, std::function<int(const std::string&)> run) {
    for (const Case& c : cases) {
        // Puts the listing into every failure message of this round, as the expectations inside
        // the checks do not say which entry they belong to.
        SCOPED_TRACE(c.listing);
        EXPECT_EQ(run(c.listing), c.result);
        // An ASSERT in a check leaves only that check's lambda, so the entries after it still run.
        if (c.check) c.check(test);
    }
}

// The results tell how the scenario goes on: 1 for commands that end the frame, such as a wait or
// a shown message, and 2 for those that let the next command follow at once.
TEST_F(TalkCommandsTest, MessageAndFlowCommands) {
    const std::vector<Case> cases = {
        {"0", 2, [](TalkCommandsTest& t) { EXPECT_TRUE(t.IsRead(2)) << "the prelude marks it read"; }},
        {"1", 2, nullptr},
        {"2 p0=500", 1, [](TalkCommandsTest& t) { EXPECT_EQ(t.talk->GetWaitFrames(), 32); }},
        {"2 p0=1000 p1=1 p2=1 p3=1 p4=1", 1,
         [](TalkCommandsTest& t) {
             const auto data = t.talk->GetData();
             // 1000 ms at 60 frames a second make 60 frames, and a wait adds two, so 62. The 500
             // ms entry above comes to 30 + 2 = 32 the same way.
             EXPECT_EQ(data.waitFrames, 62);
             EXPECT_TRUE(data.waitFixed && data.waitHold && data.waitClickEnds && data.waitRightClickEnds);
         }},
        {"3", 1,
         [](TalkCommandsTest& t) {
             // The request is still pending here because Run makes no update after the last
             // command.
             EXPECT_EQ(t.Message().GetWindowRequest(), CTalkMessageManager::kWindowOpenNow);
             EXPECT_TRUE(t.talk->IsMsgLayerShown());
         }},
        {"3\n4", 1,
         [](TalkCommandsTest& t) {
             // Id 4 is the last command and has had no update yet; this one carries out its
             // request, and only then is the window no longer active.
             t.Message().Update();
             EXPECT_FALSE(t.Message().IsWindowActive());
         }},
        {"5 s0=\"名前\" s1=\"本文です\" s2=\"kon_01\" p0=80 p1=-50", 1,
         [](TalkCommandsTest& t) {
             const auto data = t.Message().GetData();
             // The records hold Shift-JIS text, so the expected literal is converted before the
             // comparison.
             EXPECT_EQ(data.current.name, SJIS("名前"));
             EXPECT_EQ(data.current.text, SJIS("本文です"));
             // The bare name gets the voice folder and the .ogg extension. The entries below show
             // that a part already there is not added twice, and that a name with nothing between
             // folder and extension counts as no voice at all. Four backslashes in these literals
             // are two in the listing and one in the loaded string.
             EXPECT_EQ(data.current.voiceFile, "voice\\kon_01.ogg");
             EXPECT_EQ(data.current.voiceType, 1);
             EXPECT_EQ(data.current.param[0], 80);
             EXPECT_EQ(data.current.param[1], -50);
             // Showing a message also puts it into the backlog. The reset before each listing
             // keeps the count at one.
             ASSERT_EQ(data.backlog.size(), 1u);
             EXPECT_EQ(t.Message().GetMessageRequest(), CTalkMessageManager::kMessageReveal);
             EXPECT_EQ(t.Message().GetWindowRequest(), CTalkMessageManager::kWindowOpenNow);
             // 50 * 8 / 16 is 25, and 25 more make 50. The text is four characters of two bytes
             // each in Shift-JIS, so 8 bytes long.
             EXPECT_EQ(t.talk->GetAutoWait(), 50 * 8 / 16 + 25);
         }},
        {"5 s1=\"a\" s2=\"voice\\\\mio_01.ogg\"", 1,
         [](TalkCommandsTest& t) { EXPECT_EQ(t.Message().GetData().current.voiceFile, "voice\\mio_01.ogg"); }},
        {"5 s1=\"a\" s2=\"voice\\\\.ogg\"", 1,
         [](TalkCommandsTest& t) { EXPECT_EQ(t.Message().GetData().current.voiceFile, ""); }},
        {"5 s1=\"a\" s2=\"voice\\\\kon_02\"", 1,
         [](TalkCommandsTest& t) { EXPECT_EQ(t.Message().GetData().current.voiceFile, "voice\\kon_02.ogg"); }},
        {"6", 1, nullptr},
        {"7", 2, nullptr},
        {"8", 2, nullptr},
        {"60 b0=there\n0\nthere: 0\n60 b0=there", 2,
         [](TalkCommandsTest& t) { EXPECT_EQ(t.talk->GetCommandControl()->GetCurrentSerial(), 1u); }},
        {"73", 1, [](TalkCommandsTest& t) { EXPECT_TRUE(t.talk->IsZangekiWait()); }},
        {"89 s0=\"名\" s1=\"記録\" s2=\"kon_01\" p0=70", 2,
         [](TalkCommandsTest& t) {
             const auto data = t.Message().GetData();
             // The size is asserted first because the next lines index the entry, which would be
             // out of range in an empty backlog.
             ASSERT_EQ(data.backlog.size(), 1u);
             EXPECT_EQ(data.backlog[0].text, SJIS("記録"));
             EXPECT_EQ(data.backlog[0].voiceFile, "kon_01") << "no folder or extension added";
             // Id 89 writes to the backlog only, where id 5 both records the message and shows it.
             EXPECT_FALSE(t.Message().IsMessageActive()) << "not shown";
         }},
        {"89 s1=\"x\" s2=\"voice\\\\.ogg\"", 2,
         [](TalkCommandsTest& t) { EXPECT_EQ(t.Message().GetData().backlog[0].voiceFile, ""); }},
    };
    RunCases(*this, cases, [this](const std::string& l) { return Run(l); });
}

// The counterpart of the id 5 entry in the table above: outside skip mode the same command leaves
// kMessageReveal, while skipping it asks for the whole text at once.
TEST_F(TalkCommandsTest, ShowMsgWhileSkippingShowsTheWholeText) {
    talk->SetSkipMode(true);
    EXPECT_EQ(Run("5 s1=\"全部\""), 1);
    EXPECT_EQ(Message().GetMessageRequest(), CTalkMessageManager::kMessageWhole);
}

// The table above runs id 60 on an ordinary talk manager, where it returns 2 and the position
// stays at serial 1. Here the manager is made for a replay, and the same command jumps to its
// label.
TEST_F(TalkCommandsTest, IsPlayViewJumpsOnlyInAReplay) {
    MakeTalk(true);
    const std::string listing = "60 b0=there\n0\nthere: 0";
    talk->Reset();
    ASSERT_TRUE(Play("start\n" + listing + "\n"));
    CTalkTranslatorFactory factory;
    factory.Set(talk.get());
    // "start" is serial 1, id 60 is serial 2, the 0 to be jumped over is 3 and the line labelled
    // "there" is 4.
    ScriptCommand* command = talk->GetCommandControl()->FindBySerial(2);
    // 4 is the result of a jump taken. The translator has already moved the position to the label
    // when it returns, as the next line checks.
    EXPECT_EQ(factory.Create(60)->Translate(command), 4);
    EXPECT_EQ(talk->GetCommandControl()->GetCurrentSerial(), 4u);
    // Through the interpreter it goes on at the target in the same frame.
    ASSERT_TRUE(Play("start\n" + listing + "\n"));
    talk->Update();
    EXPECT_FALSE(IsRead(3)) << "jumped over";
    EXPECT_TRUE(IsRead(4));
}

// Id 10 puts the background at picture 100. Id 13 uses pictures 200, 400 and 300 for p0 = 0, 1 and
// 2, each with a companion at the next id. The two of a pair share their position, and the picture
// set decides which of them is shown.
TEST_F(TalkCommandsTest, PictureCommands) {
    using namespace DuruZudo;
    const std::vector<Case> cases = {
        {"10 s0=\"bg\\\\room.bmp\"\n9 p0=1 p1=500", 1,
         [](TalkCommandsTest& t) { EXPECT_TRUE(t.talk->GetImageManager()->IsTransition()); }},
        {"10 s0=\"bg\\\\room.bmp\"", 2,
         [](TalkCommandsTest& t) {
             const auto* r = t.Picture(100);
             // ASSERT and not EXPECT, because the lines below read through the record.
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->kind, kTalkCgImage);
             EXPECT_EQ(r->fileName, "bg\\room.bmp");
             EXPECT_EQ(t.Position(100), std::make_pair(0, 0));
             EXPECT_EQ(r->alpha, 255);
             EXPECT_TRUE(r->shown);
         }},
        {"11 s0=\"bg\\\\room.bmp\"", 2, [](TalkCommandsTest& t) { t.ExpectPicture(100, kTalkCgImage); }},
        {"12 p0=1 p1=2 p2=3", 2,
         [](TalkCommandsTest& t) {
             ASSERT_NE(t.Picture(100), nullptr);
             EXPECT_EQ(t.Picture(100)->kind, kTalkCgColor);
             // The three parameters become the red, green and blue bytes under a full alpha byte:
             // 1, 2, 3 give 0xff010203.
             EXPECT_EQ(t.Picture(100)->color, 0xff010203u);
         }},
        {"13 p0=1 p2=10 p3=20 s0=\"sc\\\\sc9_001_002.bmp\"", 2,
         [](TalkCommandsTest& t) {
             // (800 - 300) / 2 + 10 - 170
             EXPECT_EQ(t.Position(400), std::make_pair(90, 20));
             EXPECT_EQ(t.Position(401), std::make_pair(90, 20));
             // The companion's file comes from the name of the main one: the folder sc becomes
             // sc_h and the first number becomes 000, while the second number stays 002.
             EXPECT_EQ(t.Picture(401)->fileName, "sc_h\\sc9_000_002.bmp");
             EXPECT_TRUE(t.Picture(401)->shown) << "the companion with picture set 0";
             EXPECT_FALSE(t.Picture(400)->shown);
         }},
        {"13 p0=2 s0=\"sc\\\\ch_a.bmp\"", 2,
         [](TalkCommandsTest& t) {
             // A picture 200 wide is centred at (800 - 200) / 2 = 300, and p0 = 2 moves it 170 to
             // the right: 470. The id 15 entries below start from the same 300, giving 300 + 10 =
             // 310, 300 - 170 = 130 and 300 + 170 = 470. They stand the picture, 400 high, on the
             // bottom edge at 600 - 400 = 200, and p2 = -5 lifts it to 195.
             EXPECT_EQ(t.Position(300), std::make_pair(470, 0));
             EXPECT_EQ(t.Picture(301)->fileName, "sc\\ch_a.bmp") << "no sc9: the same file";
         }},
        {"13 p0=0 s0=\"sc\\\\ch_a.bmp\"\n14 p0=0", 2,
         [](TalkCommandsTest& t) {
             // One id 14 takes away both pictures of the pair, so no companion is left behind.
             EXPECT_EQ(t.Picture(200), nullptr);
             EXPECT_EQ(t.Picture(201), nullptr);
         }},
        {"15 p0=1 p1=10 p3=500 s0=\"sc\\\\ch_a.bmp\"", 2,
         [](TalkCommandsTest& t) { EXPECT_EQ(t.Position(500), std::make_pair(310, 200)); }},
        {"15 p0=2 p3=500 s0=\"sc\\\\ch_a.bmp\"", 2,
         [](TalkCommandsTest& t) { EXPECT_EQ(t.Position(500), std::make_pair(130, 200)); }},
        {"15 p0=3 p2=-5 p3=500 s0=\"sc\\\\ch_a.bmp\"", 2,
         [](TalkCommandsTest& t) { EXPECT_EQ(t.Position(500), std::make_pair(470, 195)); }},
        {"15 p0=0 p1=7 p2=8 p3=160 p4=1 p5=1 p6=500 s0=\"sc\\\\sc9_001_002.bmp\"", 2,
         [](TalkCommandsTest& t) {
             // With p0 = 0 the parameters p1 and p2 are the position itself, without centring, and
             // the companion at 161 gets the same one.
             EXPECT_EQ(t.Position(160), std::make_pair(7, 8));
             EXPECT_EQ(t.Position(161), std::make_pair(7, 8));
             EXPECT_EQ(t.Picture(161)->fileName, "sc_h\\sc9_000_002.bmp");
             EXPECT_EQ(t.Picture(160)->showEffectKind, 1);
             // 500 ms at 60 frames a second are 30 frames.
             EXPECT_EQ(t.Picture(160)->showEffectFrames, 30);
         }},
        {"15 p0=9 p3=500 p4=7 s0=\"sc\\\\ch_a.bmp\"", 2,
         [](TalkCommandsTest& t) { EXPECT_EQ(t.Picture(500), nullptr) << "no picture for flag 7"; }},
        {"16 p0=0 p3=510 p7=4 p8=-8 p9=1 s0=\"sc\\\\anim.bmp\"", 2,
         [](TalkCommandsTest& t) {
             const auto* r = t.Picture(510);
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->kind, kTalkCgAnime);
             EXPECT_EQ(r->animValue1, 4);
             EXPECT_EQ(r->animValue2, -8);
             EXPECT_TRUE(r->animFlag);
         }},
        {"15 p3=160 s0=\"sc\\\\ch_a.bmp\"\n17 p0=160 p1=0", 2,
         [](TalkCommandsTest& t) {
             // With p1 = 0 the picture and its companion are removed. With p1 = 1, in the next
             // entry, the record remains and only its shown flag goes off.
             EXPECT_EQ(t.Picture(160), nullptr);
             EXPECT_EQ(t.Picture(161), nullptr);
         }},
        {"15 p3=160 s0=\"sc\\\\ch_a.bmp\"\n17 p0=160 p1=1 p2=1 p3=250", 2,
         [](TalkCommandsTest& t) {
             ASSERT_NE(t.Picture(160), nullptr);
             EXPECT_EQ(t.Picture(160)->hideEffectKind, 1);
             // 250 ms at 60 frames a second are 15 frames.
             EXPECT_EQ(t.Picture(160)->hideEffectFrames, 15);
             EXPECT_FALSE(t.Picture(160)->shown) << "hidden (at once with the effects off)";
             EXPECT_TRUE(t.Picture(161)->shown) << "161 stays";
         }},
        {"15 p3=500 s0=\"sc\\\\ch_a.bmp\"\n"
         "18 p3=500 p0=0 p1=5 p2=6 p16=1 p4=1500 p5=500 p8=1 p9=1 p17=1 p10=32 p13=1 p14=1 p18=1 p15=128 p19=1 "
         "p20=64 p21=1",
         2,
         [](TalkCommandsTest& t) {
             const auto* r = t.Picture(500);
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(t.Position(500), std::make_pair(5, 6));
             // The scales are given in thousandths: 1500 becomes 1.5 and 500 becomes 0.5.
             EXPECT_FLOAT_EQ(r->scaleX, 1.5f);
             EXPECT_FLOAT_EQ(r->scaleY, 0.5f);
             // p8 and p9 put the centre in the middle of the picture, half of 200 by 400. The next
             // entry leaves them out, and p6 = 3 and p7 = 4 become the centre instead.
             EXPECT_EQ(r->scaleCenter, (IntPair{100, 200}));
             EXPECT_EQ(r->rotation, 32);
             EXPECT_EQ(r->rotationCenter, (IntPair{100, 200}));
             EXPECT_EQ(r->alpha, 128);
             EXPECT_EQ(r->blurStrength, 64);
             EXPECT_FLOAT_EQ(r->matrix[0], 1.0f) << "no tilt";
         }},
        {"15 p3=500 s0=\"sc\\\\ch_a.bmp\"\n18 p3=500 p6=3 p7=4 p17=1 p4=1000 p5=1000 p22=128", 2,
         [](TalkCommandsTest& t) {
             // The scale factors are 1 here, so only the centre and the matrix can show what the
             // command did.
             EXPECT_EQ(t.Picture(500)->scaleCenter, (IntPair{3, 4}));
             EXPECT_FLOAT_EQ(t.Picture(500)->matrix[5], 1.0f) << "no rotation flag: no matrix";
         }},
        {"15 p3=500 s0=\"sc\\\\ch_a.bmp\"\n18 p3=500 p18=1 p22=128", 2,
         [](TalkCommandsTest& t) {
             // A quarter turn about the x axis.
             EXPECT_NEAR(t.Picture(500)->matrix[5], 0.0f, 1e-5);
             // A turn has 512 steps, so 128 of them are a quarter: the cosine in element 5 goes to
             // 0 and the sine in element 6 to 1. The comparison allows a small error because both
             // are floats.
             EXPECT_NEAR(t.Picture(500)->matrix[6], 1.0f, 1e-5);
         }},
        {"15 p3=500 s0=\"sc\\\\ch_a.bmp\"\n19 p0=500 p1=1 s0=\"#motion\"", 2,
         [](TalkCommandsTest& t) { EXPECT_EQ(t.Picture(500)->motionText, "#motion"); }},
        {"15 p3=500 s0=\"sc\\\\ch_a.bmp\"\n20 p0=500", 2,
         [](TalkCommandsTest& t) { EXPECT_FALSE(t.Picture(500)->motionRunning); }},
        {"13 p0=0 s0=\"sc\\\\ch_a.bmp\"\n13 p0=1 s0=\"sc\\\\ch_a.bmp\"\n21", 2,
         [](TalkCommandsTest& t) {
             // Id 21 clears all three positions with their companions, including 300 and 301,
             // which this listing never filled.
             for (int id : {200, 201, 400, 401, 300, 301}) EXPECT_EQ(t.Picture(id), nullptr) << id;
         }},
        {"10 s0=\"bg\\\\room.bmp\"\n15 p3=500 s0=\"sc\\\\ch_a.bmp\"\n22", 2,
         [](TalkCommandsTest& t) {
             EXPECT_EQ(t.Picture(500), nullptr);
             // The background is not left empty: picture 100 turns from an image into plain black,
             // while other pictures such as 500 are removed. The base colour picture is there
             // afterwards too.
             EXPECT_EQ(t.Picture(100)->kind, kTalkCgColor);
             EXPECT_EQ(t.Picture(100)->color, 0xff000000u);
             EXPECT_NE(t.Picture(CTalkManager::kBaseColorId), nullptr);
         }},
        {"50 p0=300 p1=255 p2=128 p3=0", 1,
         [](TalkCommandsTest& t) {
             // p1 to p3 are the colour of the flash: 255, 128 and 0 give 0xffff8000. It is kept in
             // a global of the transition code, not in a record of the manager.
             EXPECT_EQ(DuruZudo::Trans3DFlushColor, 0xffff8000u);
             EXPECT_TRUE(t.talk->GetImageManager()->IsTransition());
             // 420 ms at 60 frames a second are 25.2 frames, cut to 25. The two extra frames of a
             // plain wait are not added here.
             EXPECT_EQ(t.talk->GetWaitFrames(), 25) << "(300 + 120) ms";
         }},
        {"51", 2, [](TalkCommandsTest& t) { t.ExpectPicture(10000, kTalkCgNoise); }},
        {"51\n52", 2, [](TalkCommandsTest& t) { EXPECT_EQ(t.Picture(10000), nullptr); }},
        {"53 p0=2", 2, [](TalkCommandsTest& t) { EXPECT_TRUE(t.talk->GetImageManager()->IsShaking()); }},
        {"53 p0=2\n54", 2, [](TalkCommandsTest& t) { EXPECT_TRUE(t.talk->GetImageManager()->IsShaking()) << "finishes its swing"; }},
        {"71 p0=1 p1=2 p4=8", 2,
         [](TalkCommandsTest& t) {
             // The slash has a picture and a transition of its own, so the transition is expected
             // even where no picture of this kind can be made.
             t.ExpectPicture(CTalkManager::kSlashId, kTalkCgZangeki);
             EXPECT_TRUE(t.talk->GetImageManager()->IsTransition());
         }},
        {"71\n72", 2, [](TalkCommandsTest& t) { EXPECT_EQ(t.Picture(CTalkManager::kSlashId), nullptr); }},
        {"74 p0=128", 2,
         [](TalkCommandsTest& t) {
             const auto data = t.talk->GetImageManager()->GetData();
             // The blur belongs to the image manager as a whole and not to one picture. The next
             // entry turns it off again with id 75.
             EXPECT_TRUE(data.motionBlurOn);
             EXPECT_EQ(data.motionBlurValue, 128);
         }},
        {"74 p0=128\n75 p0=0", 2,
         [](TalkCommandsTest& t) { EXPECT_FALSE(t.talk->GetImageManager()->GetData().motionBlurOn); }},
        {"80", 2, nullptr},
        {"81", 2, nullptr},
        {"82 p0=64 p1=3 p2=50", 2, [](TalkCommandsTest& t) { t.ExpectPicture(9998, kTalkCgSand); }},
        {"82\n83", 2, [](TalkCommandsTest& t) { EXPECT_EQ(t.Picture(9998), nullptr); }},
        {"84 p0=64 p1=3 p2=50", 2, [](TalkCommandsTest& t) { t.ExpectPicture(9997, kTalkCgRain); }},
        {"84\n85", 2, [](TalkCommandsTest& t) { EXPECT_EQ(t.Picture(9997), nullptr); }},
        {"86 p0=1 p1=200 p2=50 p3=400 p4=300", 2, [](TalkCommandsTest& t) { t.ExpectPicture(9996, kTalkCgRainEx); }},
        {"86\n87", 2, [](TalkCommandsTest& t) { EXPECT_EQ(t.Picture(9996), nullptr); }},
        {"88 p3=520 p7=1 s0=\"sc\\\\ch_a.bmp\"", 2, [](TalkCommandsTest& t) { t.ExpectPicture(520, kTalkCgAura); }},
        {"90 p0=150 p2=20 p3=1500 p4=1 s0=\"bg\\\\room.bmp\"", 2,
         [](TalkCommandsTest& t) {
             t.ExpectPicture(150, kTalkCgScrollX);
             // ExpectPicture accepts a missing picture for a kind that cannot be made, so the
             // position is compared only when there is one.
             if (t.Picture(150) != nullptr) {
                 EXPECT_EQ(t.Position(150), std::make_pair(0, 20));
             }
         }},
        {"91 p0=151 p1=30 p3=500 s0=\"bg\\\\room.bmp\"", 2,
         [](TalkCommandsTest& t) { t.ExpectPicture(151, kTalkCgScrollY); }},
        {"92 p0=0 p1=5 p2=6 p3=600 p4=1 s0=\"sc\\\\ch_a.bmp\"", 2,
         [](TalkCommandsTest& t) {
             ASSERT_NE(t.Picture(600), nullptr);
             EXPECT_EQ(t.Picture(600)->param, 1);
             EXPECT_EQ(t.Position(600), std::make_pair(5, 6));
             EXPECT_TRUE(t.Picture(600)->shown);
         }},
        {"93 p0=1 p3=800 p7=255 p8=200 p9=100 p10=1 p11=2 p12=3 p13=0 p14=2 p15=32 s0=\"テスト\"", 2,
         [](TalkCommandsTest& t) {
             const auto* r = t.Picture(800);
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->kind, kTalkCgText);
             EXPECT_EQ(r->fileName, SJIS("テスト"));
             // The size of a text depends on the font, so it is measured and not written as a
             // number. Text is centred in both directions, unlike the pictures of id 15, which
             // stand on the bottom edge.
             const SIZE size = t.talk->GetImageSize(800);
             EXPECT_EQ(t.Position(800),
                       std::make_pair(static_cast<int>((800 - size.cx) / 2), static_cast<int>((600 - size.cy) / 2)))
                 << "centred vertically";
         }},
        {"94 s0=\"bg\\\\room.bmp\"", 2, [](TalkCommandsTest& t) { t.ExpectPicture(10000, kTalkCgNoiseEx); }},
        {"95 p0=900 p1=4 p2=1500 p3=40 p4=400 p5=300 s0=\"sc\\\\ch_a.bmp\"", 2,
         [](TalkCommandsTest& t) { t.ExpectPicture(900, kTalkCgParticle); }},
        {"95 p0=900\n96 p0=900", 2, [](TalkCommandsTest& t) { EXPECT_EQ(t.Picture(900), nullptr); }},
        {"97 p3=700 p8=2 p11=1 s0=\"anm\\\\sparkle.txt\"", 2,
         [](TalkCommandsTest& t) { t.ExpectPicture(700, kTalkCgAnime2); }},
        {"15 p3=500 s0=\"sc\\\\ch_a.bmp\"\n98 p0=500 p1=2 p2=3 p3=4", 2,
         [](TalkCommandsTest& t) {
             const auto* r = t.Picture(500);
             // Picture 500 waves itself. In the next entry, where 160 has a companion and the
             // picture set is 0, the wave goes to 161 instead.
             EXPECT_TRUE(r->waveOn);
             EXPECT_EQ(r->waveSpeed, 2);
             EXPECT_EQ(r->waveFrequency, 3);
             EXPECT_EQ(r->waveAmplitude, 4);
         }},
        {"15 p3=160 s0=\"sc\\\\ch_a.bmp\"\n98 p0=160 p1=2 p2=3 p3=4", 2,
         [](TalkCommandsTest& t) {
             // Picture set 0: the companion waves, 160 goes.
             EXPECT_TRUE(t.Picture(161)->waveOn);
             EXPECT_EQ(t.Picture(161)->waveAmplitude, 4);
             EXPECT_FALSE(t.Picture(160)->waveOn);
             EXPECT_FALSE(t.Picture(160)->shown);
         }},
        {"15 p3=160 s0=\"sc\\\\ch_a.bmp\"\n98 p0=160 p1=2\n99 p0=160", 2,
         [](TalkCommandsTest& t) {
             // The wave was started on 161, so ending it by the id 160 has to reach the companion
             // as well.
             EXPECT_FALSE(t.Picture(160)->waveOn);
             EXPECT_FALSE(t.Picture(161)->waveOn);
         }},
        {"100 p3=950 s0=\"mov\\\\none.mpg\"", 2, [](TalkCommandsTest& t) { t.ExpectPicture(950, kTalkCgMovie); }},
        {"100 p3=950\n101 p0=950", 2, [](TalkCommandsTest& t) { EXPECT_EQ(t.Picture(950), nullptr); }},
    };
    RunCases(*this, cases, [this](const std::string& l) { return Run(l); });
}

// The skip mode stays on through all the calls of Run below, so each command here takes its
// skipping path.
TEST_F(TalkCommandsTest, PictureCommandsWhileSkipping) {
    talk->SetSkipMode(true);
    // Outside skip mode the same listing returns 1 and leaves a transition running, as the first
    // entry of the table above shows.
    EXPECT_EQ(Run("10 s0=\"bg\\\\room.bmp\"\n9 p0=1 p1=500"), 2) << "UpdateCg goes on while skipping";
    // One update is enough to finish the change of picture; a transition of 500 ms would still be
    // running after it.
    talk->GetImageManager()->Update();
    EXPECT_FALSE(talk->GetImageManager()->IsTransition()) << "a cut";
    // Id 15 first puts a picture at 700, so that the missing record afterwards proves a removal
    // and not just that nothing was made.
    EXPECT_EQ(Run("15 p3=700 s0=\"sc\\\\ch_a.bmp\"\n97 p3=700 s0=\"anm\\\\sparkle.txt\""), 2);
    EXPECT_EQ(Picture(700), nullptr) << "LoadAnime2 removes the picture instead";
    EXPECT_EQ(Run("53 p0=5"), 2);
    EXPECT_FALSE(talk->GetImageManager()->IsShaking()) << "kinds 4 to 6 do not start";
    // Kind 3 still starts while skipping, which shows that the refusal above depends on the kind
    // and not on the skip mode alone.
    EXPECT_EQ(Run("53 p0=3"), 2);
    EXPECT_TRUE(talk->GetImageManager()->IsShaking());
}

// Three values are told apart here: the record keeps the volume and pan of the script, the
// effective volume has the setting for its channel worked in, and the sound object holds both in
// tenths of a percent.
TEST_F(TalkCommandsTest, SoundCommands) {
    using Channel = DuruZudo::CTalkSoundManager::Channel;
    constexpr int kMusic = Channel::kMusic, kEffects = Channel::kEffects, kVoice = Channel::kVoice;
    const std::vector<Case> cases = {
        {"30 p0=2 p1=80 p2=-50 s0=\"bgm\\\\theme.ogg\"", 2,
         [=](TalkCommandsTest& t) {
             const auto& s = t.Sound(kMusic, 2);
             EXPECT_EQ(s.fileName, "bgm\\theme.ogg");
             EXPECT_EQ(s.volume, 80);
             EXPECT_EQ(s.pan, -50);
             EXPECT_TRUE(s.playing) << "music loops";
             EXPECT_TRUE(t.Playing(kMusic, 2));
             EXPECT_EQ(t.talk->GetSoundManager()->GetEffectiveVolume(kMusic, 2), 64) << "80 % of the music volume 80";
             // The pan of the script is multiplied by ten for the sound object: -50 becomes -500.
             EXPECT_EQ(t.talk->GetSoundManager()->GetSound(kMusic, 2)->GetPanEx(), -500);
         }},
        {"30 p0=2 s0=\"bgm\\\\theme.ogg\"\n31 p0=2", 2, [=](TalkCommandsTest& t) { EXPECT_FALSE(t.Playing(kMusic, 2)); }},
        {"30 p0=2 s0=\"bgm\\\\theme.ogg\"\n30 p0=3 s0=\"bgm\\\\theme.ogg\"\n32", 2,
         [=](TalkCommandsTest& t) {
             EXPECT_FALSE(t.Playing(kMusic, 2));
             EXPECT_FALSE(t.Playing(kMusic, 3));
         }},
        {"30 p0=2 p1=80 s0=\"bgm\\\\theme.ogg\"\n33 p0=2 p1=50", 2,
         [=](TalkCommandsTest& t) { EXPECT_EQ(t.Sound(kMusic, 2).volume, 50); }},
        {"30 p0=2 s0=\"bgm\\\\theme.ogg\"\n34 p0=2 p1=30", 2,
         [=](TalkCommandsTest& t) { EXPECT_EQ(t.Sound(kMusic, 2).pan, 30); }},
        {"35 p0=1 p1=70 p2=20 p4=2 s0=\"se\\\\chime.ogg\"", 2,
         [=](TalkCommandsTest& t) {
             const auto& s = t.Sound(kEffects, 1);
             EXPECT_EQ(s.volume, 70);
             EXPECT_EQ(s.pan, 20);
             EXPECT_FALSE(s.playing) << "a counted sound is not recorded as playing";
             EXPECT_TRUE(t.Playing(kEffects, 1));
             // The effects setting leaves the 70 as it is, where the music setting of 80 turned 80
             // into 64.
             EXPECT_EQ(t.talk->GetSoundManager()->GetEffectiveVolume(kEffects, 1), 70);
         }},
        {"35 p0=1 s0=\"se\\\\chime.ogg\"\n36 p0=1", 2, [=](TalkCommandsTest& t) { EXPECT_FALSE(t.Playing(kEffects, 1)); }},
        {"35 p0=1 s0=\"se\\\\chime.ogg\"\n37", 2, [=](TalkCommandsTest& t) { EXPECT_FALSE(t.Playing(kEffects, 1)); }},
        {"35 p0=1 s0=\"se\\\\chime.ogg\"\n38 p0=1 p1=40", 2, [=](TalkCommandsTest& t) { EXPECT_EQ(t.Sound(kEffects, 1).volume, 40); }},
        {"35 p0=1 s0=\"se\\\\chime.ogg\"\n39 p0=1 p1=-20", 2, [=](TalkCommandsTest& t) { EXPECT_EQ(t.Sound(kEffects, 1).pan, -20); }},
        {"30 p0=0 s0=\"bgm\\\\theme.ogg\"\n35 p0=0 s0=\"se\\\\chime.ogg\"\n41 p0=0 s0=\"voice\\\\kon_01.ogg\"\n40", 2,
         [=](TalkCommandsTest& t) {
             EXPECT_FALSE(t.Playing(kMusic, 0));
             EXPECT_FALSE(t.Playing(kEffects, 0));
             // The listing started the voice in scenario slot 0, which is slot 1 of the voice
             // channel, so that is the one to look at.
             EXPECT_FALSE(t.Playing(kVoice, 1));
         }},
        {"41 p0=0 p1=90 p2=100 p4=1 s0=\"voice\\\\kon_01.ogg\"", 2,
         [=](TalkCommandsTest& t) {
             EXPECT_EQ(t.Sound(kVoice, 1).fileName, "voice\\kon_01.ogg") << "scenario slot 0 is slot 1";
             EXPECT_TRUE(t.Playing(kVoice, 1));
             EXPECT_EQ(t.talk->GetSoundManager()->GetEffectiveVolume(kVoice, 1), 90);
             EXPECT_EQ(t.talk->GetSoundManager()->GetSound(kVoice, 1)->GetPanEx(), 1000) << "pan 100: fully right";
         }},
        {"41 p0=0 s0=\"voice\\\\kon_01.ogg\"\n42 p0=0", 2, [=](TalkCommandsTest& t) { EXPECT_FALSE(t.Playing(kVoice, 1)); }},
        {"41 p0=3 s0=\"voice\\\\kon_01.ogg\"\n43", 2, [=](TalkCommandsTest& t) { EXPECT_FALSE(t.Playing(kVoice, 4)); }},
        {"41 p0=0 s0=\"voice\\\\kon_01.ogg\"\n44 p0=0 p1=30", 2, [=](TalkCommandsTest& t) { EXPECT_EQ(t.Sound(kVoice, 1).volume, 30); }},
        {"41 p0=0 s0=\"voice\\\\kon_01.ogg\"\n45 p0=0 p1=-40", 2, [=](TalkCommandsTest& t) { EXPECT_EQ(t.Sound(kVoice, 1).pan, -40); }},
        {"46", 2, nullptr},
        {"47", 2, nullptr},
        {"48 p0=3 p1=80 p2=100 s0=\"kon_01\\nvoice\\\\.ogg\\n// none\\n\\nmio_01 extra\\n\"", 2,
         [=](TalkCommandsTest& t) {
             // Of the five lines in s0 two remain. A name without a stem, a comment line and an
             // empty line are dropped, and of "mio_01 extra" only the first word counts. The names
             // kept are completed with folder and extension.
             EXPECT_EQ(t.talk->GetMultiVoiceNames(), (std::vector<std::string>{"voice\\kon_01.ogg", "voice\\mio_01.ogg"}));
             EXPECT_TRUE(t.talk->IsMultiVoicePlaying());
             auto& voice = t.talk->GetMultiVoiceSound();
             // 80 percent is 800 in the units of the sound object, ten times the value in the
             // script.
             EXPECT_EQ(voice.GetVolumeEx(), 800);
             EXPECT_EQ(voice.GetPanEx(), 100) << "the pan as it stands";
             EXPECT_EQ(t.Sound(kEffects, 3).volume, 80) << "the effects slot takes the volume";
         }},
        {"48 p1=2147483647 s0=\"kon_01\\n\"", 2,
         [=](TalkCommandsTest& t) { EXPECT_TRUE(t.talk->IsMultiVoicePlaying()) << "a huge volume saturates"; }},
    };
    // Several entries stop a sound, and a stop ends only while the clock moves, so these run
    // through RunDriven.
    RunCases(*this, cases, [this](const std::string& l) { return RunDriven(l); });
    // Passes when sound is heard; when it is not, the sound view list has to be empty.
    EXPECT_TRUE(config->IsNoSoundHeard() == false || config->GetSoundViewList().empty());
}

// Starting or stopping a voice, or stopping all sounds with id 40, ends the sequence that id 48
// started. Commands for music or effects leave it playing.
TEST_F(TalkCommandsTest, VoiceCommandsStopTheVoiceSequenceAndOthersDoNot) {
    // Ends with a line break so that the line under test can be appended as the next command of
    // the same listing.
    const std::string sequence = "48 p1=100 s0=\"kon_01\\nkon_02\\n\"\n";
    const struct {
        const char* line;
        bool stops;
    } cases[] = {
        {"41 p0=0 s0=\"voice\\\\mio_01.ogg\"", true}, {"42 p0=0", true}, {"43", true}, {"40", true},
        {"30 p0=0 s0=\"bgm\\\\theme.ogg\"", false}, {"35 p0=0 s0=\"se\\\\chime.ogg\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The sequence and the line under test run in one listing, because a second Run would
        // reset the manager between them.
        RunDriven(sequence + c.line);
        EXPECT_EQ(talk->IsMultiVoicePlaying(), !c.stops);
    }
}

// Values at the ends of their fields: sums saturate (a far picture stays
// far, the longest wait long) and turns wrap as the sine table does.
TEST_F(TalkCommandsTest, PictureValuesAtTheEndsOfTheirFields) {
    // The returned check runs long after this helper has returned, so it holds copies of the three
    // numbers.
    const auto at = [](int id, int x, int y) {
        return [=](TalkCommandsTest& t) { EXPECT_EQ(t.Position(id), std::make_pair(x, y)); };
    };
    // The clamp has to come after the whole sum. In the entry with p0 = 2 the sum is 300 +
    // 2147483647 - 170, still beyond the range, so INT_MAX; clamping before the 170 is taken off
    // would end 170 short of it.
    const std::vector<Case> cases = {
        {"50 p0=2147483647", 1,
         [](TalkCommandsTest& t) { EXPECT_GT(t.talk->GetWaitFrames(), 100000000) << "the longest wait"; }},
        {"15 p0=1 p1=2147483647 p2=2147483647 p3=500 s0=\"sc\\\\ch_a.bmp\"", 2, at(500, INT_MAX, INT_MAX)},
        {"15 p0=2 p1=2147483647 p3=500 s0=\"sc\\\\ch_a.bmp\"", 2, at(500, INT_MAX, 200)},
        {"15 p0=3 p1=2147483647 p3=500 s0=\"sc\\\\ch_a.bmp\"", 2, at(500, INT_MAX, 200)},
        {"93 p0=1 p2=2147483647 p3=800 s0=\"x\"", 2, [](TalkCommandsTest& t) { EXPECT_EQ(t.Position(800).second, INT_MAX); }},
        {"13 p0=1 p2=2147483647 p3=7 s0=\"sc\\\\ch_a.bmp\"", 2, at(400, INT_MAX, 7)},
        {"15 p3=500 s0=\"sc\\\\ch_a.bmp\"\n18 p3=500 p18=1 p22=2147483647 p23=-2147483648", 2,
         [](TalkCommandsTest& t) {
             // 2147483647 is a whole number of turns and 511 steps; -2147483648
             // whole turns.
             EXPECT_FLOAT_EQ(t.Picture(500)->matrix[5], TovoGameSDK4th::Base::Math::FloatSin(127));
             // -2147483648 is a multiple of 512, so the second angle is no turn at all and its
             // cosine is 1.
             EXPECT_FLOAT_EQ(t.Picture(500)->matrix[0], 1.0f);
         }},
    };
    RunCases(*this, cases, [this](const std::string& l) { return Run(l); });
}

// Sound values at the ends of their fields: products saturate (a loud sound
// stays loud, a far pan far) and a slot beyond the last is no slot.
TEST_F(TalkCommandsTest, SoundValuesAtTheEndsOfTheirFields) {
    using Channel = DuruZudo::CTalkSoundManager::Channel;
    // Builds a check that reads the sound object and not the record, as the limits of 1000 and
    // -1000 show only there.
    const auto soundIs = [](int channel, int slot, int volume, int pan) {
        return [=](TalkCommandsTest& t) {
            auto* sound = t.talk->GetSoundManager()->GetSound(channel, slot);
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->GetVolumeEx(), volume);
            EXPECT_EQ(sound->GetPanEx(), pan);
        };
    };
    // Scenario voice slot n is slot n + 1 of the channel, so 2147483647 would leave the int's
    // range when one is added. The first four entries have no check: it is enough that the
    // commands return 2 and the scenario goes on.
    const std::vector<Case> cases = {
        {"41 p0=2147483647 s0=\"voice\\\\kon_01.ogg\"", 2, nullptr},
        {"42 p0=2147483647", 2, nullptr},
        {"44 p0=2147483647 p1=30", 2, nullptr},
        {"45 p0=2147483647 p1=30", 2, nullptr},
        {"30 p0=2 p1=2147483647 p2=2147483647 s0=\"bgm\\\\theme.ogg\"", 2, soundIs(Channel::kMusic, 2, 1000, 1000)},
        {"30 p0=2 p1=-2147483648 p2=-2147483648 s0=\"bgm\\\\theme.ogg\"", 2,
         soundIs(Channel::kMusic, 2, 1000, -1000)},
        {"35 p0=1 s0=\"se\\\\chime.ogg\"\n38 p0=1 p1=2147483647\n39 p0=1 p1=-2147483648", 2,
         [](TalkCommandsTest& t) {
             // The record keeps the script's number unchanged; only the value handed to the sound
             // object is held to its limits.
             EXPECT_EQ(t.Sound(Channel::kEffects, 1).volume, INT_MAX);
             EXPECT_EQ(t.Sound(Channel::kEffects, 1).pan, INT_MIN);
         }},
        {"48 p0=3 p1=2147483647 p2=-2147483648 s0=\"kon_01\"", 2,
         [](TalkCommandsTest& t) {
             // The sequence has a sound object of its own, outside the channels, and its volume
             // and pan have to be held to the same limits.
             EXPECT_EQ(t.talk->GetMultiVoiceSound().GetVolumeEx(), 1000);
             EXPECT_EQ(t.talk->GetMultiVoiceSound().GetPanEx(), -1000);
         }},
    };
    RunCases(*this, cases, [this](const std::string& l) { return RunDriven(l); });
}

// The wait speed is a setting a script may write any value into: the
// scaled frames of a wait stay at the ends of the int's range.
TEST_F(TalkCommandsTest, WaitSpeedsAtTheEndsOfTheirField) {
    // A speed of 100 leaves the wait as it is: 60 + 2 = 62 frames. The extremes scale the longest
    // wait past either end of the range, where it has to stop at INT_MAX or INT_MIN. The last
    // entry shows that the wait of a flash is scaled too.
    const struct {
        int waitSpeed;
        const char* wait;
        int frames;
    } cases[] = {
        {100, "2 p0=1000", 62},
        {INT_MIN, "2 p0=2147483647", INT_MAX},
        {INT_MAX, "2 p0=2147483647", INT_MIN},
        {INT_MIN, "50 p0=2147483647", INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        // Has to be set before Run, since the command works out its frames when it is run. It is a
        // setting of the config, so the reset in Run does not undo it.
        config->SetWaitSpeed(c.waitSpeed);
        Run(c.wait);
        EXPECT_EQ(talk->GetData().waitFrames, c.frames);
    }
}

// The frame rate comes from the settings file, held to what displays show:
// milliseconds of any int turn into frames inside the int's range, a Wait's
// two frames more with them.
TEST_F(TalkCommandsTest, FramesOfMillisecondsStayInTheIntsRange) {
    // The talk manager is released before the config is replaced, and made again only once the
    // config with the new frame rate exists.
    Release(talk);
    Init().Clear();
    // 100000 is far beyond any display and is held to 240, as the first entry below shows: 1000 ms
    // give 240 frames.
    Keys({{"FPS", "100000"}});
    config = MakeConfig();
    MakeTalk(false);
    const struct {
        // Fractions are cut toward zero: -3 * 240 / 1000 is -0.72 and gives 0, -5 gives -1.2 and
        // so -1. 2147483647 * 240 does not fit an int of 32 bits, so the product needs a wider
        // type before the division brings it back to 515396075.
        int ms, frames;
    } cases[] = {{1000, 240}, {-3, 0}, {-5, -1}, {INT_MAX, 515396075}, {INT_MIN, -515396075}};
    for (const auto& c : cases) EXPECT_EQ(talk->MsToFrames(c.ms), c.frames) << c.ms;
    EXPECT_EQ(Run("2 p0=2147483647 p1=1"), 1);
    // The 515396075 frames from the table above and the two that a wait adds.
    EXPECT_EQ(talk->GetData().waitFrames, 515396077);
}

// Two kinds of unknown id behave differently. An id outside the table gets the translator of id 0,
// while a gap inside the table has none.
TEST_F(TalkCommandsTest, IdsWithoutAClassAndOutsideTheTable) {
    auto* creator = CTalkTranslatorCreator::GetInstance();
    EXPECT_EQ(creator->Get(250), creator->Get(0));
    EXPECT_EQ(creator->Get(-1), creator->Get(0));
    // These lie inside the table but have no class, so the creator returns null and its callers
    // have to check for that.
    for (int id : {23, 29, 49, 55, 61, 70, 76, 102, 199}) EXPECT_EQ(creator->Get(id), nullptr) << id;
    // Run gives -1 for an id without a translator, so the 2 proves that one was found and run,
    // with the same result as id 0.
    EXPECT_EQ(Run("250"), 2);
    EXPECT_EQ(Run("-1"), 2);
    // The interpreter skips an id without a translator and goes on.
    talk->Reset();
    ASSERT_TRUE(Play("start\n23\n0\n"));
    talk->Update();
    // "start" is serial 1, id 23 is 2 and the 0 after it is 3. Passing 3 in a single update shows
    // that the gap neither stops the scenario nor costs a frame.
    EXPECT_TRUE(Passed(3));
}

}  // namespace
