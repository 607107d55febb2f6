// The story chart ("cfg\story.ini") and the scene replay list
// ("cfg\play_view2.ini"), two parts of one input: the chart is loaded and
// checked as the adventure scene loads it, the list read as the replay menu
// reads it, and the chart walked a bounded number of calls from its starts
// and from every replay's first step, with answers and flags that change
// between the calls.
#include <string>

#include "engine/base/ScriptReader.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/ScriptReadChecker.h"
#include "fuzz/FuzzSupport.h"
#include "game/PlayViewScene.h"
#include "game/StoryChart.h"

namespace {

constexpr uint32_t kReadToTheEnd = 0xFFFFFFFEu;
// Run calls per start, as many waits the adventure scene comes back from.
constexpr int kCallsPerStart = 12;
// Replays walked per input, at most.
constexpr int kMaxReplays = 40;
constexpr int kStepSlot = 101;
constexpr int kChoiceSlot = 131;

// The adventure scene as the chart sees it, over game and system data.
class Host : public IStoryChartHost {
public:
    Host(DuruZudo::CGameData& data, DuruZudo::CConfigData& config) : m_Data(data), m_Config(config) {}
    int GetStep() override { return m_Data.GetLocalSystemData(kStepSlot); }
    void SetStep(int step) override {
        if (!m_Ended) m_Data.SetLocalSystemData(kStepSlot, step);
    }
    void NextStep() override { SetStep(GetStep() + 1); }
    int GetFlag(int index) override { return m_Data.GetLocalSenarioData(index); }
    void SetFlag(int index, int value) override { m_Data.SetLocalSenarioData(index, value); }
    void IncFlag(int index) override { SetFlag(index, GetFlag(index) + 1); }
    int GetChoice() override { return m_Data.GetLocalSystemData(kChoiceSlot); }
    void _ClearHiddenAnswers() override {
        for (int i = 110; i <= 112; ++i) m_Data.SetLocalSystemData(i, 0);
    }
    void PlayScript(const std::string& file, int, int) override { m_Config.GetReadChecker()->MarkScriptRead(file, true); }
    void ChangeInnerScene(int, int, int) override {}
    void ReturnToTitle() override {}
    void _EndReplay() override { m_Ended = true; }
    bool IsReplayEnded() override { return m_Ended; }
    DuruZudo::CGameData* GetStoryData() override { return &m_Data; }
    DuruZudo::CConfigData* GetStoryConfig() override { return &m_Config; }

    // The calls from one start; the answer and a flag differ on each call.
    void Walk(const CStoryChart& chart, int start, int salt) {
        m_Ended = false;
        m_Data.SetLocalSystemData(kStepSlot, start);
        for (int call = 0; call < kCallsPerStart; ++call) {
            m_Data.SetLocalSystemData(kChoiceSlot, (call + salt) % 5);
            m_Data.SetLocalSenarioData(call % 4 + 50 * (salt & 1), call - 2);
            m_Config.SetGlobalData(1000 + call, (call + salt) & 1);
            chart.Run(*this);
        }
    }

private:
    DuruZudo::CGameData& m_Data;
    DuruZudo::CConfigData& m_Config;
    bool m_Ended = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = gloam::fuzz::SplitParts(data, size, 2);
    gloam::fuzz::WriteFile("cfg/story.ini", parts[0]);
    gloam::fuzz::WriteFile("cfg/play_view2.ini", parts[1]);

    CStoryChart chart;
    chart.Load("cfg\\story.ini");
    CPlayViewScene::Lists lists;
    TovoGameSDK4th::Base::File::CScriptReader reader;
    if (reader.Load("cfg\\play_view2.ini")) CPlayViewScene::ReadList(reader, lists);

    DuruZudo::CGameData game;
    DuruZudo::CConfigData config;
    Host host(game, config);
    host.Walk(chart, 0, 0);
    host.Walk(chart, 1, 1);
    int salt = 2;
    for (const auto& list : lists) {
        for (const PlayViewListLine& line : list) {
            if (salt == kMaxReplays) return 0;
            for (const std::string& name : line.scenarios) config.GetReadChecker()->IsRead(name, kReadToTheEnd);
            host.Walk(chart, line.startStep, salt++);
        }
    }
    return 0;
}
