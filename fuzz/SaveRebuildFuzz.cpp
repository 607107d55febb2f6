// The running game rebuilt from a loaded save slot, as the load screen and
// the restore scene do it: the input is the slot's game record stream and
// its snapshot's ("save001.sav", "save001s.sav" unpacked; two parts), both
// packed into the slot's files.  The slot is read as the load screen reads
// it, the game takes it, and the adventure scene restores the talk
// manager's pictures, sounds, messages and choices and its inner scene,
// then runs on the headless device and the virtual clock; once the
// snapshot is restored too (as going back to the last choice does).
//
// The game (its settings, talk manager, texture pool and sounds) is made
// once and kept: making it costs more than most inputs.  Each input begins
// with it as a first run finds it: no user data folder (so the settings
// are read anew: those of a first run), the running game and its snapshot
// empty, the talk manager reset with skip and auto mode off and its sound
// slots' volumes and pans as a new one's, the start
// count back to nought, no replay talk manager, and the random numbers of
// the picture effects started alike; each input's scene is finished and
// deleted within the input.
//
// The story chart is the demo's story without its replays, its title step
// numbered 99 instead of 9999: the game reads the chart twice for every
// restore, and a chart's steps are a table as long as its highest number.
// The replays' steps are never a saved game's; the chart's own reading is
// the story_chart target's.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Archive.h"
#include "engine/base/Utility.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/TalkManager.h"
#include "fuzz/FrameReset.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/HeadlessGame.h"
#include "game/AdvMainScene.h"
#include "game/App.h"
#include "game/SceneFactory.h"

namespace {

constexpr int kSlot = 1;
constexpr int kFrames = 20;

// The stream packed as the game's saves are.
void WriteSave(const char* suffix, std::string_view stream) {
    TovoGameSDK4th::Base::File::CArchive archive(true);
    archive.GetBuffer().assign(stream.begin(), stream.end());
    archive.Save(CApp::SavePath(kSlot, suffix, "sav"));
}

void RunFrames(gloam::fuzz::HeadlessGame& game, CApp& app, DuruZudo::ITask& scene) {
    for (int i = 0; i < kFrames; ++i) game.Frame(*app.GetDrawFrame(), scene);
}

// The load screen's part: the slot read from its files as the load screen
// reads one, and taken by the game.  The two records are kept from input to
// input (each holds thousands of strings) and cleared before each read, as
// the screen clears its own.
void LoadSlot(CApp& app) {
    static DuruZudo::CGameData& game = *new DuruZudo::CGameData;
    static DuruZudo::CGameData& snapshot = *new DuruZudo::CGameData;
    game.Clear();
    snapshot.Clear();
    // Files not of one save leave the records empty, as the screen shows them.
    if (CApp::Slot(kSlot).Settle()) {
        game.Load(CApp::SavePath(kSlot, "", "sav"));
        snapshot.Load(CApp::SavePath(kSlot, "s", "sav"));
    }
    app.RestoreGame(game, snapshot);
}

constexpr int kReplayStepsFrom = 1000;
constexpr std::string_view kDemoTitleStep = "9999";
constexpr std::string_view kTitleStep = "99";

// The demo's chart as above: lines of entries and replay steps left out.
std::string StoryChart() {
    std::istringstream lines(gloam::fuzz::DemoText("cfg/story.ini"));
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        const bool replay = first == "entry" || (first != kDemoTitleStep && std::atoi(first.c_str()) >= kReplayStepsFrom);
        if (replay) continue;
        std::string kept;
        for (std::istringstream again(line); again >> first;) {
            if (!kept.empty()) kept += ' ';
            kept += first == kDemoTitleStep ? std::string(kTitleStep) : first;
        }
        out += kept + "\n";
    }
    return out;
}

// The game, made once and ended when the process ends, before the sound
// device it made (whose mixer came after the game began, and so would go
// first).
struct Stage {
    CApp app;
    CSceneFactory scenes;
    Stage() { scenes.Set(&app); }
    static Stage& Get() {
        static Stage* stage = [] {
            gloam::fuzz::WriteFile("cfg/story.ini", StoryChart());
            auto* made = new Stage;
            std::atexit([] { delete stage; });
            return made;
        }();
        return *stage;
    }
};

// The talk manager as made: a sound slot keeps its volume and pan when its
// sound ends and through the manager's reset (a sound loaded into it later
// takes them), so they are put back to those of a new manager.
void ResetTalk(DuruZudo::CTalkManager& talk) {
    talk.Reset();
    talk.SetSkipMode(false);
    talk.SetAutoMode(false);
    for (int channel = 0; channel < DuruZudo::TalkSoundManagerData::kChannels; ++channel) {
        for (int slot = 0; slot < DuruZudo::TalkSoundManagerData::kSlots; ++slot) {
            talk.SetSoundVolume(channel, slot, 0);
            talk.SetSoundPan(channel, slot, 0);
        }
    }
}

// The game put back as a first run finds it.
void BeginInput(CApp& app) {
    std::error_code ignored;
    std::filesystem::remove_all(gloam::fuzz::Workspace() + "/user", ignored);
    TovoGameSDK4th::Base::Auxiliary::CreateDirectoryTree(TovoGameSDK4th::Base::Auxiliary::GetUserDataDirectory() +
                                                         "\\save");
    app.GetConfigData()->Load();
    app.GetConfigData()->SetImageVariant(1);
    app.GetGameData()->Clear();
    app.GetSnapshotGameData()->Clear();
    app.AddGameStartCount(-app.GetGameStartCount());
    app.DeleteReplayTalkManager();
    ResetTalk(*app.GetTalkManager());
    gloam::fuzz::FixSeeds();
}

// What an input left of the game: its running game, snapshot, settings and
// talk data (the isolation check).
uint64_t StateDigest(CApp& app) {
    TovoGameSDK4th::Base::File::CArchive archive(true);
    app.GetGameData()->Serialize(archive);
    app.GetSnapshotGameData()->Serialize(archive);
    app.GetConfigData()->Serialize(archive);
    DuruZudo::TalkManagerData data = app.GetTalkManager()->GetData();
    data.Serialize(archive);
    const std::vector<uint8_t>& bytes = archive.GetBuffer();
    return gloam::fuzz::Digest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gloam::fuzz::HeadlessGame& game = gloam::fuzz::HeadlessGame::Get();
    Stage& stage = Stage::Get();
    CApp& app = stage.app;
    BeginInput(app);
    const std::vector<std::string_view> parts = gloam::fuzz::SplitParts(data, size, 2);
    WriteSave("", parts[0]);
    WriteSave("s", parts[1]);
    LoadSlot(app);
    // The restore jump resets the talk manager before the scene comes.
    app.GetTalkManager()->Reset();
    DuruZudo::ITask* scene = stage.scenes.CreateTask(CSceneFactory::kGameRestore);
    if (scene == nullptr) return 0;
    scene->Initialize();
    RunFrames(game, app, *scene);
    if (app.GetSnapshotGameData()->GetLocalSystemData(CAdvMainScene::kSnapshotSlot) != 0) {
        static_cast<CAdvMainScene*>(scene)->_RestoreSnapshot();
        RunFrames(game, app, *scene);
    }
    scene->Finalize();
    stage.scenes.ReleaseTask(scene);
    if (gloam::fuzz::StateDigestWanted()) gloam::fuzz::NoteStateDigest(StateDigest(app));
    return 0;
}
