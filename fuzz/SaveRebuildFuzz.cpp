// The running game rebuilt from a saved slot's records, as the restore
// scene does it: the input is the slot's game record stream and its
// snapshot's ("save001.sav", "save001s.sav" unpacked; two parts), each
// with its runs of zeros packed (fuzz/SaveStage.h).  The records are read
// as the load screen holds them once the slot is read (the slot's files
// and their reading are the save_slot_load target's), the game takes
// them, and the adventure scene restores the talk manager's
// pictures, sounds, messages and choices and its inner scene, then runs on
// the headless device and the virtual clock; once the snapshot is restored
// too (as going back to the last choice does).
//
// The game is kept from input to input and put back before each as a first
// run finds it (fuzz/SaveStage.h); the two records the load screen reads
// into are kept too (each holds thousands of strings) and cleared before
// each input, as the screen clears its own; the scene is made, finished and
// deleted within the input.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Archive.h"
#include "engine/scenario/GameData.h"
#include "engine/scenario/TalkManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/HeadlessGame.h"
#include "fuzz/SaveStage.h"
#include "game/AdvMainScene.h"
#include "game/App.h"
#include "game/SceneFactory.h"

namespace {

// Frames run after each restore: a corpus run through ten reached no more
// than through five, at nearly twice the cost of the frames.
constexpr int kFrames = 5;

// A record read from its stream as a slot's file is once unpacked; a
// stream that does not read whole leaves the record empty, as a failed load
// leaves the screen's cleared record.  A whole stream sets every field, so
// the record needs no clearing before.  The archive is kept, so that its
// storage (a record is some 130 KB) is not taken and given back twice an
// input.
void ReadRecord(DuruZudo::CGameData& record, std::string_view packed) {
    static TovoGameSDK4th::Base::File::CArchive& archive = *new TovoGameSDK4th::Base::File::CArchive(true);
    archive.Clear();
    gloam::fuzz::UnpackZeroRuns(packed, archive.GetBuffer());
    archive.SetStoring(false);
    record.Serialize(archive);
    if (archive.IsFailed()) record.Clear();
}

// The load screen's records, taken by the game.
void TakeRecords(CApp& app, const std::vector<std::string_view>& parts) {
    static DuruZudo::CGameData& game = *new DuruZudo::CGameData;
    static DuruZudo::CGameData& snapshot = *new DuruZudo::CGameData;
    ReadRecord(game, parts[0]);
    ReadRecord(snapshot, parts[1]);
    app.RestoreGame(game, snapshot);
}

// Every frame is updated; the first two are drawn (the restored pictures,
// then the inner scene's first), then the last.  Drawing costs the most,
// and its paths are much the same from one frame to the next.
bool Drawn(int frame) { return frame < 2 || frame == kFrames - 1; }

void RunFrames(CApp& app, DuruZudo::ITask& scene) {
    gloam::fuzz::HeadlessGame& game = gloam::fuzz::HeadlessGame::Get();
    for (int i = 0; i < kFrames; ++i) game.Frame(*app.GetDrawFrame(), scene, Drawn(i));
}

}  // namespace

// A restored game's frames reach thousands of features: libFuzzer's plain
// schedule spares the look-up of every rare one in every run, which took
// more than a quarter of the loop.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    gloam::fuzz::PreferPlainSchedule(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const gloam::fuzz::SaveStage stage = gloam::fuzz::GetSaveStage();
    CApp& app = stage.app;
    gloam::fuzz::BeginSaveInput(app);
    TakeRecords(app, gloam::fuzz::SplitParts(data, size, 2));
    // The restore jump resets the talk manager before the scene comes.
    app.GetTalkManager()->Reset();
    DuruZudo::ITask* scene = stage.scenes.CreateTask(CSceneFactory::kGameRestore);
    if (scene == nullptr) return 0;
    scene->Initialize();
    RunFrames(app, *scene);
    if (app.GetSnapshotGameData()->GetLocalSystemData(CAdvMainScene::kSnapshotSlot) != 0) {
        static_cast<CAdvMainScene*>(scene)->_RestoreSnapshot();
        RunFrames(app, *scene);
    }
    scene->Finalize();
    stage.scenes.ReleaseTask(scene);
    if (gloam::fuzz::StateDigestWanted()) gloam::fuzz::NoteStateDigest(gloam::fuzz::SaveStateDigest(app));
    return 0;
}
