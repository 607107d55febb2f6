// The scene in which the game is played (scene ids 14 to 19).  Its own
// scene control holds the adventure's inner scenes (talk, choice, staff
// roll), made by the inner factory from inner ids 1 to 13; the story chart
// decides what comes next each time an inner scene has finished.  It owns
// the value plate and offers the save screens and the quick save the talk
// state, the snapshot before each choice and the save thumbnail.
#pragma once

#include <memory>
#include <string>

#include "engine/base/Mediator.h"
#include "engine/tasks/SceneTaskControl.h"
#include "engine/transitions/Trans3DFactory.h"
#include "game/DataPlate.h"
#include "game/GameTask.h"
#include "game/StoryChart.h"

class CAdvMainScene;
namespace DuruZudo {
class CTalkManager;
}

// The base of the adventure's inner scenes: a task linked to the main scene.
class IInnerGameTask : public DuruZudo::ITask, public TovoGameSDK4th::Base::Template::mediator<CAdvMainScene> {};

class CInnerSceneFactory : public DuruZudo::ITaskFactory, public TovoGameSDK4th::Base::Template::mediator<CAdvMainScene> {
public:
    // Inner scene ids.
    enum {
        kTalk = 1,
        kReplayTalk = 2,
        kChoice = 3,
        kReplayChoice = 4,
        kFirstStaffroll = 5,
        kLastStaffroll = 13,
    };
    DuruZudo::ITask* CreateTask(int id) override;
    void ReleaseTask(DuruZudo::ITask* task) override { delete task; }
};

class CAdvMainScene : public IGameTask, public IStoryChartHost {
public:
    // The story chart's file.
    static constexpr const char* kChartFile = "cfg\\story.ini";
    // Game data slots of the adventure.
    enum {
        kVariantSlot = 60,
        kSnapshotSlot = 90,
        kInnerSceneSlot = 100,
        kStepSlot = 101,
        kHiddenAnswerSlot = 110,
        kPlateValueSlot = 120,
        kPlateChangeSlot = 125,
        kChoiceSlot = 131,
    };

    CAdvMainScene(bool restore, bool restoreSnapshot, bool titleSkip, bool loadStart, int startNumber, bool replay);
    ~CAdvMainScene() override;

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    CApp* GetApp() const { return IGameTask::Get(); }
    bool IsReplay() const { return m_Replay; }
    void ChangeInnerScene(int id, int kind, int frames) override;
    void PlayScript(const std::string& file, int kind, int frames) override;
    bool IsBusy();
    void RunStoryChart();
    void NextStep() override;
    void SetStep(int step) override;
    int GetStep() override;
    void SetFlag(int index, int value) override;
    void IncFlag(int index) override;
    int GetFlag(int index) override;
    int GetChoice() override;
    void _ClearHiddenAnswers() override;
    void UpdatePlateValues();
    CDataPlate* GetDataPlate() { return m_DataPlate.get(); }
    void ReturnToTitle() override;
    void _EndReplay() override;
    bool IsReplayEnded() override { return m_ReplayEnded; }
    DuruZudo::CGameData* GetStoryData() override;
    DuruZudo::CConfigData* GetStoryConfig() override;
    const CStoryChart& GetStoryChart() const { return m_Chart; }
    DuruZudo::CSceneTaskControl* GetInnerSceneControl() { return m_InnerControl.get(); }

    // The talk state into the running game data (before a save).
    void StoreTalkData();
    // The game as it stands, with the talk state, as the snapshot.
    void TakeSnapshot();
    // A 100 x 75 picture of the current inner scene as a 24-bit BMP file;
    // false when it could not be made.
    bool SaveThumbnail(const std::string& path);

    void _RestoreGame();
    void _RestoreSnapshot();
    void _LoadStartData(int number);

private:
    DuruZudo::CTalkManager* _Talk();
    void _StartNewGame();
    void _StartReplay();
    void _SeedPlate();
    // "<user data>\save" without doubled separators.
    static std::string _SaveFolder();

    bool m_RestoreGame;
    bool m_RestoreSnapshot;
    bool m_TitleSkip;
    bool m_LoadStart;
    int m_StartNumber;
    bool m_Replay;
    bool m_ReplayEnded = false;
    // The chart has sent the game back to the title.
    bool m_Leaving = false;
    DuruZudo::CTrans3DFactory m_Transitions;
    std::unique_ptr<CDataPlate> m_DataPlate;
    std::unique_ptr<CInnerSceneFactory> m_InnerFactory;
    std::unique_ptr<DuruZudo::CSceneTaskControl> m_InnerControl;
    CStoryChart m_Chart;
};
