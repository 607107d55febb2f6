#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "game/StoryChart.h"
#include "tests/support/LogCapture.h"

namespace {

// The adventure scene as the chart sees it: game data, system data, and a
// record of the scene moves.
class RecordingHost : public IStoryChartHost {
public:
    int GetStep() override { return data.GetLocalSystemData(101); }
    void SetStep(int step) override {
        if (!ended) data.SetLocalSystemData(101, step);
    }
    void NextStep() override { SetStep(GetStep() + 1); }
    int GetFlag(int index) override { return data.GetLocalSenarioData(index); }
    void SetFlag(int index, int value) override { data.SetLocalSenarioData(index, value); }
    void IncFlag(int index) override { SetFlag(index, GetFlag(index) + 1); }
    int GetChoice() override { return data.GetLocalSystemData(131); }
    void _ClearHiddenAnswers() override {
        for (int i = 110; i <= 112; ++i) data.SetLocalSystemData(i, 0);
    }
    void PlayScript(const std::string& file, int kind, int frames) override {
        moves.push_back("play " + file + " " + std::to_string(kind) + " " + std::to_string(frames));
    }
    void ChangeInnerScene(int id, int kind, int frames) override {
        moves.push_back("inner " + std::to_string(id) + " " + std::to_string(kind) + " " + std::to_string(frames));
    }
    void ReturnToTitle() override { moves.push_back("title"); }
    void _EndReplay() override {
        moves.push_back("end replay");
        ended = true;
    }
    bool IsReplayEnded() override { return ended; }
    DuruZudo::CGameData* GetStoryData() override { return &data; }
    DuruZudo::CConfigData* GetStoryConfig() override { return &config; }

    // One call of the chart from the step; the moves it made.
    std::vector<std::string> RunFrom(const CStoryChart& chart, int step) {
        data.SetLocalSystemData(101, step);
        moves.clear();
        chart.Run(*this);
        return moves;
    }

    DuruZudo::CGameData data;
    DuruZudo::CConfigData config;
    std::vector<std::string> moves;
    bool ended = false;
};

using Moves = std::vector<std::string>;

constexpr char kStory[] = R"(
entry 1000
entry 1010
entry 1020
0 play scr\S0010.txt 2
1 titleskip
2 play scr\S0020.txt 3 inc 0
3 choice story obj\c_001_002.bmp obj\c_001_003.bmp
4 answer 0 5 set 50 0 seen 1000
4 answer 1 6 set 50 1 seen 1001
5 play scr\S0030a.txt 7 addv 125 30
6 play scr\S0030b.txt 7
7 test 50 eq 0 8
7 test 50 eq 1 10
8 choice story obj\c_001_004.bmp obj\c_001_005.bmp obj\c_001_006.bmp
9 answer 0 10 inc 1
9 answer 1 10
9 answer 2 20 seen 1031
10 test 0 lt 1 20
10 test 0 ge F1 11
10 test 0 lt F1 20
11 staffroll 0 12
12 play scr\S0050.txt 9999
20 play scr\S0050.txt 21
21 jump 9999 set 11 100
9999 title
1000 play scr\S0030a.txt 1001
1001 endreplay
1010 marks 1000 2 1011
1011 choice replay obj\c_001_002.bmp obj\c_001_003.bmp
1012 answer 0 1013
1012 answer 1 1014
1013 play scr\S0030a.txt 1015
1014 play scr\S0030b.txt 1015
1015 endreplay
1020 systest 1031 1021 1000
1021 sysplay 1031 scr\S0030b.txt scr\S0030a.txt 1015
)";

class StoryChartTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(chart.LoadFromText(kStory)); }
    CStoryChart chart;
    RecordingHost host;
};

TEST_F(StoryChartTest, WaitingStepsEndTheCallImmediateOnesRunOn) {
    // A new game: the prologue, then step 2 on the next call.
    EXPECT_EQ(host.RunFrom(chart, 0), (Moves{"play scr\\S0010.txt 0 0"}));
    EXPECT_EQ(host.GetStep(), 2);
    // The title skip runs on into step 2 in the same call.
    EXPECT_EQ(host.RunFrom(chart, 1), (Moves{"play scr\\S0020.txt 0 0"}));
    EXPECT_EQ(host.GetStep(), 3);
    EXPECT_EQ(host.GetFlag(0), 1);
    // A choice writes the answers for the choice scene and leaves the step on its branch.
    EXPECT_EQ(host.RunFrom(chart, 3), (Moves{"inner 3 0 0"}));
    EXPECT_EQ(host.GetStep(), 4);
    EXPECT_EQ(host.data.GetLocalSystemData(130), 2);
    EXPECT_EQ(host.data.GetLocalSystemString(100), "obj\\c_001_002.bmp");
    EXPECT_EQ(host.data.GetLocalSystemString(101), "obj\\c_001_003.bmp");
    // The chosen answer branches, its effects apply, and the next play waits.
    host.data.SetLocalSystemData(131, 1);
    EXPECT_EQ(host.RunFrom(chart, 4), (Moves{"play scr\\S0030b.txt 0 0"}));
    EXPECT_EQ(host.GetFlag(50), 1);
    EXPECT_EQ(host.config.GetGlobalData(1001), 1);
    EXPECT_EQ(host.config.GetGlobalData(1000), 0);
    // Both ways meet: the flag test on F[50] skips the second choice.
    EXPECT_EQ(host.RunFrom(chart, 7), (Moves{"inner 5 1 60"}));
    EXPECT_EQ(host.GetStep(), 12);
    EXPECT_EQ(host.RunFrom(chart, 9999), (Moves{"title"}));
    EXPECT_EQ(host.GetStep(), 10000);
    EXPECT_EQ(host.RunFrom(chart, 10000), Moves{});
    EXPECT_EQ(host.GetStep(), 10000);
}

TEST_F(StoryChartTest, FlagTestsTakeTheFirstConditionThatHolds) {
    struct Case {
        int f0, f1;
        int step;  // where the call stops
    };
    const Case cases[] = {{0, 0, 21}, {1, 1, 12}, {2, 1, 12}, {1, 2, 21}};
    for (const Case& c : cases) {
        host.SetFlag(0, c.f0);
        host.SetFlag(1, c.f1);
        host.SetFlag(11, 0);
        host.RunFrom(chart, 10);
        EXPECT_EQ(host.GetStep(), c.step) << c.f0 << " " << c.f1;
        if (c.step == 21) {
            // The bad end plays, and its jump raises the route flag on the next call.
            host.RunFrom(chart, 21);
            EXPECT_EQ(host.GetStep(), 10000);
            EXPECT_EQ(host.GetFlag(11), 100);
        }
    }
}

TEST_F(StoryChartTest, ReplayStepsMarkHiddenAnswersAndEndTheReplay) {
    host.config.SetGlobalData(1000, 1);  // answer 0 seen in the story
    EXPECT_EQ(host.RunFrom(chart, 1010), (Moves{"inner 4 0 0"}));
    EXPECT_EQ(host.data.GetLocalSystemData(110), 0);
    EXPECT_EQ(host.data.GetLocalSystemData(111), 1);  // answer 1 not seen: hidden
    EXPECT_EQ(host.RunFrom(chart, 1020), (Moves{"play scr\\S0030a.txt 0 0"}));  // B[1031] = 0
    host.config.SetGlobalData(1031, 1);
    EXPECT_EQ(host.RunFrom(chart, 1020), (Moves{"play scr\\S0030b.txt 0 0"}));
    EXPECT_EQ(host.RunFrom(chart, 1015), (Moves{"end replay"}));
    // An ended replay runs no step at all.
    EXPECT_EQ(host.RunFrom(chart, 1000), Moves{});
}

// The step and the answer come from the game data, and so from save files.
// A step the story cannot go on from goes back to the title with one line;
// the step after a back-to-title step waits quietly for the title.
TEST_F(StoryChartTest, DeadEndsFromASaveGoBackToTheTitle) {
    gloam::testing::LogCapture log;
    struct Case {
        int step, answer, f50;
        Moves moves;
    };
    const Case cases[] = {
        {-1, 0, 0, {"title"}},
        {-2147483647 - 1, 0, 0, {"title"}},
        {2147483647, 0, 0, {"title"}},
        {100000, 0, 0, {"title"}},
        {13, 0, 0, {"title"}},
        {50000, 0, 0, {"title"}},
        {10000, 0, 0, {}},
        // Answers the branch does not list.
        {4, -1, 0, {"title"}},
        {4, 2, 0, {"title"}},
        {4, 1 << 30, 0, {"title"}},
        // F[50] = 2: none of step 7's conditions holds.
        {7, 0, 2, {"title"}},
    };
    for (const Case& c : cases) {
        log.Clear();
        host.data.SetLocalSystemData(131, c.answer);
        host.SetFlag(50, c.f50);
        EXPECT_EQ(host.RunFrom(chart, c.step), c.moves) << c.step << " " << c.answer;
        EXPECT_EQ(host.GetStep(), c.step);
        EXPECT_EQ(log.Lines().size(), c.moves.size()) << c.step << " " << c.answer;
    }
}

TEST(StoryChartLoadTest, RefusesTablesThatCouldStallLoopOrOverrun) {
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"unknown kind", "0 dance 2\n"},
        {"next step missing", "0 play a.txt 5\n"},
        {"unreachable step", "0 play a.txt 9999\n5 play b.txt 9999\n9999 title\n"},
        {"entry without step", "entry 1000\n0 title\n"},
        {"cycle of immediate steps", "0 jump 2\n2 jump 3\n3 test 0 eq 0 2\n3 test 0 ge 1 4\n4 title\n"},
        {"self jump", "0 jump 0\n"},
        {"choice without branch", "0 choice story a.bmp b.bmp\n1 title\n"},
        {"answer not covered", "0 choice story a.bmp b.bmp c.bmp\n1 answer 0 9\n1 answer 1 9\n9 title\n"},
        {"duplicate answer", "0 jump 5\n5 answer 0 9\n5 answer 0 9\n9 title\n"},
        {"five answers", "0 choice story a b c d e\n1 answer 0 9\n9 title\n"},
        {"one answer", "0 choice story a\n1 answer 0 9\n9 title\n"},
        {"flag out of range", "0 play a.txt 9999 set 10000 1\n9999 title\n"},
        {"seen flag out of range", "0 play a.txt 9999 seen -1\n9999 title\n"},
        {"staff roll variant", "0 staffroll 9 9999\n9999 title\n"},
        {"step out of range", "0 jump 100000\n"},
        {"two kinds on a step", "0 title\n0 endreplay\n"},
        {"bad number", "0 play a.txt 2x\n"},
        {"extra fields", "0 title now\n"},
        {"empty", "// nothing\n"},
    };
    for (const Case& c : cases) {
        CStoryChart chart;
        EXPECT_FALSE(chart.LoadFromText(c.text)) << c.what;
        EXPECT_TRUE(chart.IsEmpty()) << c.what;
    }
    // A wait breaks a loop: a play inside a cycle is fine.
    CStoryChart chart;
    EXPECT_TRUE(chart.LoadFromText("0 play a.txt 2\n2 jump 0\n")) << "loop through a play";
}

// A table built so that immediate steps go on for ever still ends the call.
TEST(StoryChartRunTest, ACallRunsAtMostTheCapOfImmediateSteps) {
    std::string text = "0 play a.txt 1\n";
    const int chain = CStoryChart::kMaxImmediateSteps + 10;
    for (int i = 1; i < chain; ++i) text += std::to_string(i) + " jump " + std::to_string(i + 1) + "\n";
    text += std::to_string(chain) + " title\n";
    CStoryChart chart;
    ASSERT_TRUE(chart.LoadFromText(text));
    RecordingHost host;
    EXPECT_EQ(host.RunFrom(chart, 1), Moves{});
    EXPECT_EQ(host.GetStep(), CStoryChart::kMaxImmediateSteps + 2);
    EXPECT_EQ(host.RunFrom(chart, host.GetStep()), Moves{"title"});
}

// A long chain of immediate steps is checked without running out of stack
// (the check once went down one call a step).
TEST(StoryChartLoadTest, ALongChainOfImmediateStepsLoads) {
    const int last = 30000;
    std::string text;
    for (int i = 0; i < last; ++i) text += std::to_string(i) + " jump " + std::to_string(i + 1) + "\n";
    CStoryChart chart;
    EXPECT_TRUE(chart.LoadFromText(text + std::to_string(last) + " title\n"));
    EXPECT_FALSE(chart.LoadFromText(text + std::to_string(last) + " jump 0\n"));
}

// Values added to by the chart stay at their limits, whatever the save held.
TEST(StoryChartRunTest, AddedValuesStopAtTheirLimits) {
    CStoryChart chart;
    ASSERT_TRUE(chart.LoadFromText("0 jump 1 addv 125 1000000 addv 126 -1000000 addv 127 -3\n1 title\n"));
    RecordingHost host;
    host.data.SetLocalSystemData(125, 2147483647 - 5);
    host.data.SetLocalSystemData(126, -2147483647 - 1 + 5);
    host.data.SetLocalSystemData(127, 2);
    EXPECT_EQ(host.RunFrom(chart, 0), Moves{"title"});
    EXPECT_EQ(host.data.GetLocalSystemData(125), 2147483647);
    EXPECT_EQ(host.data.GetLocalSystemData(126), -2147483647 - 1);
    EXPECT_EQ(host.data.GetLocalSystemData(127), -1);
}

// The demo's own chart loads.
TEST(StoryChartLoadTest, TheDemoChartIsValid) {
    CStoryChart chart;
    EXPECT_TRUE(chart.Load(GLOAM_SOURCE_DIR "/demo/cfg/story.ini"));
    EXPECT_FALSE(chart.IsEmpty());
}

}  // namespace
