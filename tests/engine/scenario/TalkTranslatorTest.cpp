// The parts every translator shares: the companion name of a picture, the
// voice names, the preload walk of the prelude and the voice sequence's
// limit.
#include "engine/scenario/TalkTranslator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "TalkStage.h"

namespace {

using DuruZudo::CompanionName;
using DuruZudo::NormaliseVoiceName;

// Characters are counted from 0. In "ab\sc9_012" the 7th to 9th are "012" and become "000", while
// "_h" goes in after the two-letter folder. A name without "sc9" after the folder comes back
// unchanged, however long it is.
TEST(TalkTranslator, CompanionNameOnlyForLongNamesWithSc9) {
    const std::pair<const char*, const char*> cases[] = {
        {"sc\\sc9_001_002.bmp", "sc_h\\sc9_000_002.bmp"},
        {"ab\\sc9_012", "ab_h\\sc9_000"},  // ten characters: the shortest that changes
        {"ab\\sc9_01", "ab\\sc9_01"},      // nine: characters 7 to 9 are not all there
        {"ab\\sc9", "ab\\sc9"},
        {"sc\\ch_a.bmp", "sc\\ch_a.bmp"},
        {"sc9", "sc9"},
        {"", ""},
        {"xx\\sc8_001_002.bmp", "xx\\sc8_001_002.bmp"},
    };
    for (const auto& [name, companion] : cases) EXPECT_EQ(CompanionName(name), companion) << name;
}

// With the flag set, the folder and the extension are added only where they are missing, so a
// finished name passes through unchanged. A name with nothing between folder and extension becomes
// empty whatever the flag, so it cannot pass for a voice file.
TEST(TalkTranslator, VoiceNames) {
    const struct {
        const char* given;
        bool complete;
        const char* voice;
    } cases[] = {
        {"kon_01", true, "voice\\kon_01.ogg"},     {"voice\\kon_01", true, "voice\\kon_01.ogg"},
        {"kon_01.ogg", true, "voice\\kon_01.ogg"}, {"voice\\kon_01.ogg", true, "voice\\kon_01.ogg"},
        {"voice\\.ogg", true, ""},                 {"", true, ""},
        {"kon_01", false, "kon_01"},               {"voice\\.ogg", false, ""},
        {"og", true, "voice\\og.ogg"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormaliseVoiceName(c.given, c.complete), c.voice) << c.given;
}

class TalkPreloadTest : public talktest::TalkStageTest {};

TEST_F(TalkPreloadTest, WalkQueuesThePicturesAndSoundsOfTheNextPage) {
    ASSERT_TRUE(Play("start\n"
                     "2 p0=10\n"
                     "10 s0=\"bg\\\\room.bmp\"\n"
                     "15 p3=500 p4=1 s0=\"sc\\\\ch_a.bmp\"\n"
                     "15 p3=501 p4=2 s0=\"sc\\\\ch_a.bmp\"\n"  // no picture: not queued
                     "35 p0=1 s0=\"se\\\\chime.ogg\"\n"
                     "5 s1=\"page\"\n"
                     "11 s0=\"sc\\\\anim.bmp\"\n"));  // the next page: not queued
    auto* control = talk->GetCommandControl();
    // The count is of records walked, not of files queued: 10, both 15s, 35 and the message 5 make
    // five. The second 15 counts although it queues nothing, and the 11 behind the message is
    // never reached.
    EXPECT_EQ(DuruZudo::PreloadNextPage(*control->FindBySerial(2), *talk), 5) << "up to the message";
    EXPECT_EQ(talk->GetImageManager()->GetRequestCount(), 2);
    EXPECT_EQ(talk->GetSoundManager()->GetPreloadCount(), 1u);
}

// The number here is INT_MAX, and a voice's p0 reaches the sound manager one higher, a sum an int
// cannot hold. The refused record still counts as walked: two 41s and the message give 3.
TEST_F(TalkPreloadTest, AVoiceSlotBeyondTheLastIsNotQueued) {
    ASSERT_TRUE(Play("start\n"
                     "2 p0=10\n"
                     "41 p0=2147483647 s0=\"voice\\\\kon_01.ogg\"\n"
                     "41 p0=0 s0=\"voice\\\\kon_01.ogg\"\n"
                     "5 s1=\"page\"\n"));
    EXPECT_EQ(DuruZudo::PreloadNextPage(*talk->GetCommandControl()->FindBySerial(2), *talk), 3);
    EXPECT_EQ(talk->GetSoundManager()->GetPreloadCount(), 1u) << "only slot 0";
}

TEST_F(TalkPreloadTest, AWaitStartsTheWalk) {
    DuruZudo::ForgetPreludeDebugMode();
    // One Update runs the wait, and the single request comes from its look ahead at the picture
    // command behind it.
    ASSERT_TRUE(Play("start\n2 p0=10\n10 s0=\"bg\\\\room.bmp\"\n"));
    talk->Update();
    EXPECT_EQ(talk->GetImageManager()->GetRequestCount(), 1);
}

TEST_F(TalkPreloadTest, DebugModeStopsTheWalkButNotTheReadMarks) {
    Keys({{"DebugMode", "1"}});
    // The setting has to be changed first and the remembered mode dropped after it, or the wait
    // would go by the earlier value.
    DuruZudo::ForgetPreludeDebugMode();
    ASSERT_TRUE(Play("start\n2 p0=10\n10 s0=\"bg\\\\room.bmp\"\n"));
    talk->Update();
    EXPECT_EQ(talk->GetImageManager()->GetRequestCount(), 0);
    // The read mark proves that the wait did run, so the zero requests above are not just a script
    // that never started.
    EXPECT_TRUE(IsRead(2));
    DuruZudo::ForgetPreludeDebugMode();
}

TEST_F(TalkPreloadTest, ALoopOfLinksEndsTheWalkAfterEveryRecord) {
    // a -> b -> a: no Wait or message ever ends this page.
    ASSERT_TRUE(Play("start\n"
                     "2 p0=10\n"
                     "a: 10 s0=\"bg\\\\room.bmp\"\n"
                     "0 next=a\n"));
    const DuruZudo::ScriptCommand& wait = *talk->GetCommandControl()->FindBySerial(2);
    // The walk gets its own thread so that the test can give up on it after 20 s of real time. The
    // destructor of a future from std::async waits for its task, so a plain return would hang on
    // an endless walk; _Exit skips destructors, and as it need not flush streams, that is done
    // first.
    auto walk = std::async(std::launch::async, [&] { return DuruZudo::PreloadNextPage(wait, *talk); });
    if (walk.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the walk went round the loop for ever";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // The loop has only two records, so reaching the script's full command count means going round
    // it again: the limit is on steps, not on records already seen.
    EXPECT_EQ(walk.get(), talk->GetCommandControl()->GetCommandCount());
}

TEST_F(TalkPreloadTest, TheVoiceSequenceHoldsTwentyNames) {
    std::string list;
    for (int i = 0; i < 25; ++i) list += "v" + std::to_string(i) + "\\n";
    rig->Drive([&] { return Play("start\n48 p1=100 s0=\"" + list + "\"\n"); });
    rig->Drive([&] {
        talk->Update();
        return true;
    });
    const auto& names = talk->GetMultiVoiceNames();
    ASSERT_EQ(names.size(), 20u);
    // Of v0 to v24 the first twenty are kept, in order, and the rest dropped. None of these files
    // exists, so the limit applies to the names and not to sounds opened.
    EXPECT_EQ(names.back(), "voice\\v19.ogg");
    // And the same limit when a sequence is started from elsewhere.
    std::vector<std::string> many(30, "voice\\kon_01.ogg");
    rig->Drive([&] {
        talk->StartMultiVoice(many, 100, 0);
        return true;
    });
    EXPECT_EQ(talk->GetMultiVoiceNames().size(), 20u);
}

TEST_F(TalkPreloadTest, TheVoiceSequencePlaysOneAfterAnother) {
    rig->Drive([&] {
        talk->StartMultiVoice({"voice\\kon_01.ogg", "voice\\mio_01.ogg"}, 100, 0);
        return true;
    });
    EXPECT_EQ(talk->GetMultiVoiceIndex(), 0u);
    // Update moves the sequence on and RunFor lets the voice sound in between. Sixty frames of 20
    // ms are 1200 ms, ample for two voices of 200 ms; the check after the loop tells a finished
    // sequence from one that ran out of frames.
    for (int frame = 0; frame < 60 && talk->IsMultiVoicePlaying(); ++frame) {
        rig->Drive([&] {
            talk->Update();
            return true;
        });
        rig->RunFor(20);
        if (talk->GetMultiVoiceIndex() == 1u) {
            EXPECT_EQ(talk->GetMultiVoiceSound().GetFileName(), "voice\\mio_01.ogg");
        }
    }
    EXPECT_FALSE(talk->IsMultiVoicePlaying()) << "both 0.2 s voices played";
}

}  // namespace
