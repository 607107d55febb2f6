// Seeds of the save rebuild and the slot's reading (fuzz/SaveRebuildFuzz.cpp,
// fuzz/SaveSlotLoadFuzz.cpp): slots saved by the
// game's own save code on the headless game, unpacked into the game's and
// the snapshot's record streams.  One at the start of the story, one in the
// middle of a talk with pictures, sounds, a message and a snapshot held.
#include <filesystem>
#include <functional>
#include <string>

#include "engine/base/Archive.h"
#include "engine/base/Utility.h"
#include "engine/scenario/TalkManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/HeadlessGame.h"
#include "fuzz/SeedRegistry.h"
#include "game/AdvMainScene.h"
#include "game/App.h"
#include "game/SceneFactory.h"
#include "platform/os/ShiftJis.h"

namespace {

constexpr int kSlot = 1;

// The record stream inside a save file.
std::string Unpacked(const std::string& path) {
    TovoGameSDK4th::Base::File::CArchive archive(false);
    if (!archive.Load(path)) return {};
    const std::vector<uint8_t>& bytes = archive.GetBuffer();
    return std::string(bytes.begin(), bytes.end());
}

void MidTalk(CApp& app, CAdvMainScene& scene) {
    DuruZudo::CTalkManager* talk = app.GetTalkManager();
    talk->LoadImage(100, true, "bg\\bg01.bmp");
    talk->ShowImageNow(100);
    talk->LoadImage(200, true, "ch\\ch01.bmp");
    talk->SetImagePosition(200, 20, 10);
    talk->SetImageAlpha(200, 128);
    talk->SetImageScale(200, 1.5f, 0.5f, 3, 5);
    talk->ShowImage(200);
    talk->LoadColor(300, true, 40, 30, 0x80ff0000);
    talk->ShowImageNow(300);
    talk->LoadSound(0, 0, "bgm\\bgm01.ogg");
    talk->PlaySound(0, 0, 0, 0, 0.0);
    talk->LoadSound(1, 2, "se\\se01.wav");
    talk->SetSoundVolume(1, 2, 80);
    talk->SetSoundPan(1, 2, -30);
    talk->PlaySound(1, 2, 1, 0, 0.0);
    DuruZudo::MSG_INFO message;
    message.name = SJIS("夕");
    message.text = SJIS("こんにちは、また明日。");
    message.voiceFile = "voice\\v001.ogg";
    talk->PushMessageLog(message);
    talk->SetMessage(message);
    talk->ShowMsgWindow();
    talk->ShowMessageNow();
    app.GetGameData()->SetLocalSystemData(CAdvMainScene::kInnerSceneSlot, CInnerSceneFactory::kTalk);
    scene.TakeSnapshot();
}

// A slot saved as the save screen saves it, after `play` on a new game.
std::string SavedSlot(const std::function<void(CApp&, CAdvMainScene&)>& play) {
    gloam::fuzz::HeadlessGame& game = gloam::fuzz::HeadlessGame::Get();
    std::error_code ignored;
    std::filesystem::remove_all(gloam::fuzz::Workspace() + "/user", ignored);
    CApp app;
    CSceneFactory scenes;
    scenes.Set(&app);
    DuruZudo::ITask* scene = scenes.CreateTask(CSceneFactory::kGameBegin);
    scene->Initialize();
    for (int i = 0; i < 3; ++i, game.Tick()) scene->Update();
    play(app, *static_cast<CAdvMainScene*>(scene));
    app.SaveRunningGame(kSlot, SJIS("第一章"));
    app.GetSnapshotGameData()->Save(CApp::SavePath(kSlot, "s", "sav"));
    scene->Finalize();
    scenes.ReleaseTask(scene);
    return gloam::fuzz::JoinParts({Unpacked(CApp::SavePath(kSlot, "", "sav")), Unpacked(CApp::SavePath(kSlot, "s", "sav"))});
}

gloam::fuzz::Seeds SavedSlots() {
    return gloam::fuzz::Seeds{
        {"story_start.saves", SavedSlot([](CApp&, CAdvMainScene&) {})},
        {"mid_talk.saves", SavedSlot(MidTalk)},
    };
}

// The slot's reading and the scene's rebuild take the same inputs.
const gloam::fuzz::SeedGroup kRebuildSeeds{"save_rebuild", SavedSlots};
const gloam::fuzz::SeedGroup kSlotLoadSeeds{"save_slot_load", SavedSlots};

}  // namespace
