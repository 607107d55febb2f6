// Seeds of the save rebuild and the slot's reading (fuzz/SaveRebuildFuzz.cpp,
// fuzz/SaveSlotLoadFuzz.cpp): slots saved by the
// game's own save code on the headless game, unpacked into the game's and
// the snapshot's record streams.  One at the start of the story, one in the
// middle of a talk with pictures, sounds, a message and a snapshot held.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Archive.h"
#include "engine/base/Utility.h"
#include "engine/scenario/TalkManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/HeadlessGame.h"
#include "fuzz/SaveStage.h"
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

// A slot saved as the save screen saves it, after `play` on a new game:
// its two record streams.
std::vector<std::string> SavedSlot(const std::function<void(CApp&, CAdvMainScene&)>& play) {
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
    return {Unpacked(CApp::SavePath(kSlot, "", "sav")), Unpacked(CApp::SavePath(kSlot, "s", "sav"))};
}

bool Unpacks(std::string_view stream) {
    std::vector<uint8_t> unpacked;
    gloam::fuzz::UnpackZeroRuns(gloam::fuzz::PackZeroRuns(stream), unpacked);
    return std::string_view(reinterpret_cast<const char*>(unpacked.data()), unpacked.size()) == stream;
}

// The slots, each stream made by `write`.
gloam::fuzz::Seeds SavedSlots(std::string (*write)(std::string_view)) {
    gloam::fuzz::Seeds seeds{
        {"story_start.saves", ""},
        {"mid_talk.saves", ""},
    };
    const std::function<void(CApp&, CAdvMainScene&)> plays[] = {[](CApp&, CAdvMainScene&) {}, MidTalk};
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::vector<std::string> parts = SavedSlot(plays[i]);
        for (std::string& part : parts) part = write(part);
        seeds[i].second = gloam::fuzz::JoinParts(parts);
    }
    return seeds;
}

std::string AsSaved(std::string_view stream) { return std::string(stream); }

// The streams packed, each checked to unpack to itself: a seed the target
// would read otherwise than it was saved stops the writer.  Besides the
// saved streams, the marker's own bytes where a stream could hold them.
std::string Packed(std::string_view stream) {
    static const bool packs = [] {
        const std::string marker(gloam::fuzz::kZeroRun);
        const std::string zeros(40, '\0');
        const std::string cases[] = {marker, "a" + marker + zeros, zeros + marker, marker.substr(0, 3) + zeros + "~",
                                     "\x7f" + zeros, zeros};
        return std::all_of(std::begin(cases), std::end(cases), Unpacks);
    }();
    if (!packs || !Unpacks(stream)) {
        std::fprintf(stderr, "fuzz_seeds: a packed record stream does not unpack as it was\n");
        std::abort();
    }
    return gloam::fuzz::PackZeroRuns(stream);
}

// The slot's reading takes the streams as the files hold them; the scene's
// rebuild with their runs of zeros packed.
const gloam::fuzz::SeedGroup kRebuildSeeds{"save_rebuild", [] { return SavedSlots(Packed); }};
const gloam::fuzz::SeedGroup kSlotLoadSeeds{"save_slot_load", [] { return SavedSlots(AsSaved); }};

}  // namespace
