// The running game rebuilt from a loaded save slot, as the load screen and
// the restore scene do it: the input is the slot's game record stream and
// its snapshot's ("save001.sav", "save001s.sav" unpacked; two parts), both
// packed into the slot's files.  The slot is read as the load screen reads
// it, the game takes it, and the adventure scene restores the talk
// manager's pictures, sounds, messages and choices and its inner scene,
// then runs on the headless device and the virtual clock; once the
// snapshot is restored too (as going back to the last choice does).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Archive.h"
#include "engine/base/Utility.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/TalkManager.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gloam::fuzz::HeadlessGame& game = gloam::fuzz::HeadlessGame::Get();
    std::error_code ignored;
    std::filesystem::remove_all(gloam::fuzz::Workspace() + "/user", ignored);
    TovoGameSDK4th::Base::Auxiliary::CreateDirectoryTree(TovoGameSDK4th::Base::Auxiliary::GetUserDataDirectory() +
                                                         "\\save");
    const std::vector<std::string_view> parts = gloam::fuzz::SplitParts(data, size, 2);
    WriteSave("", parts[0]);
    WriteSave("s", parts[1]);
    CApp app;
    LoadSlot(app);
    // The restore jump resets the talk manager before the scene comes.
    app.GetTalkManager()->Reset();
    CSceneFactory scenes;
    scenes.Set(&app);
    DuruZudo::ITask* scene = scenes.CreateTask(CSceneFactory::kGameRestore);
    if (scene == nullptr) return 0;
    scene->Initialize();
    RunFrames(game, app, *scene);
    if (app.GetSnapshotGameData()->GetLocalSystemData(CAdvMainScene::kSnapshotSlot) != 0) {
        static_cast<CAdvMainScene*>(scene)->_RestoreSnapshot();
        RunFrames(game, app, *scene);
    }
    scene->Finalize();
    scenes.ReleaseTask(scene);
    return 0;
}
