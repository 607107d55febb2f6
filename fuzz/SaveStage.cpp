#include "fuzz/SaveStage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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
#include "game/App.h"
#include "game/SceneFactory.h"
#include "tests/support/BmpFixture.h"

namespace gloam::fuzz {

namespace {

constexpr int kReplayStepsFrom = 1000;
constexpr std::string_view kDemoTitleStep = "9999";
constexpr std::string_view kTitleStep = "99";

// The demo's chart as above: lines of entries and replay steps left out.
std::string StoryChart() {
    std::istringstream lines(DemoText("cfg/story.ini"));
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

// Stand-ins for the pictures the adventure scenes load by name: the data
// plate's, the choice panel and the story chart's answers, with alpha files
// (but the plate's background, so that both ways are taken), and alpha
// files for the cg pictures the seeds show.  A file that is missing is
// looked for in archives in every folder up to the root, which costs more
// than loading it.  The talk scene's variant buttons stay missing: their
// probe decides the scene's way.
struct ScenePicture {
    const char* name;  // without its extension
    int width, height;
};

constexpr ScenePicture kScenePictures[] = {
    {"obj/g_000_000", 20, 10}, {"obj/g_000_001", 8, 4},  {"obj/g_000_002", 8, 4},  {"obj/g_000_003", 8, 4},
    {"obj/g_000_004", 12, 6},  {"obj/g_000_005", 10, 2}, {"obj/g_000_006", 10, 2}, {"obj/g_000_007", 24, 6},
    {"obj/e_000_000", 20, 10}, {"obj/c_001_002", 12, 6}, {"obj/c_001_003", 12, 6}, {"obj/c_001_004", 12, 6},
    {"obj/c_001_005", 12, 6},  {"obj/c_001_006", 12, 6},
};
constexpr ScenePicture kAlphaOnly[] = {{"bg/bg01", 20, 15}, {"ch/ch01", 6, 10}};

// One byte a pixel, a ramp across the picture.
void WriteAlpha(const ScenePicture& p) {
    std::string bytes(static_cast<size_t>(p.width) * p.height, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 255 / bytes.size());
    WriteFile(std::string(p.name) + ".alp", bytes);
}

void WriteScenePictures() {
    for (const ScenePicture& p : kScenePictures) {
        gloam::testing::BmpSpec spec;
        spec.width = p.width;
        spec.height = p.height;
        WriteFile(std::string(p.name) + ".bmp", gloam::testing::MakeBmp(spec));
        if (&p != &kScenePictures[0]) WriteAlpha(p);
    }
    for (const ScenePicture& p : kAlphaOnly) WriteAlpha(p);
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
            HeadlessGame::Get();
            WriteFile("cfg/story.ini", StoryChart());
            WriteScenePictures();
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

}  // namespace

SaveStage GetSaveStage() {
    Stage& stage = Stage::Get();
    return SaveStage{stage.app, stage.scenes};
}

void BeginSaveInput(CApp& app) {
    std::error_code ignored;
    std::filesystem::remove_all(Workspace() + "/user", ignored);
    TovoGameSDK4th::Base::Auxiliary::CreateDirectoryTree(TovoGameSDK4th::Base::Auxiliary::GetUserDataDirectory() +
                                                         "\\save");
    app.GetConfigData()->Load();
    app.GetConfigData()->SetImageVariant(1);
    app.GetGameData()->Clear();
    app.GetSnapshotGameData()->Clear();
    app.AddGameStartCount(-app.GetGameStartCount());
    app.DeleteReplayTalkManager();
    ResetTalk(*app.GetTalkManager());
    FixSeeds();
}

namespace {

// Runs shorter than this stay as they are.
constexpr size_t kPackedRunFrom = 16;

void AppendLength(std::string& out, uint32_t length) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((length >> (8 * i)) & 0xff);
}

size_t ZerosAt(std::string_view stream, size_t at) {
    const size_t end = stream.find_first_not_of('\0', at);
    return (end == std::string_view::npos ? stream.size() : end) - at;
}

}  // namespace

std::string PackZeroRuns(std::string_view stream) {
    std::string out;
    for (size_t at = 0; at < stream.size();) {
        if (stream.substr(at, kZeroRun.size()) == kZeroRun) {
            out += kZeroRun;
            AppendLength(out, 0);
            at += kZeroRun.size();
            continue;
        }
        const size_t zeros = std::min<size_t>(ZerosAt(stream, at), UINT32_MAX);
        if (zeros < kPackedRunFrom) {
            out += stream[at++];
            continue;
        }
        out += kZeroRun;
        AppendLength(out, static_cast<uint32_t>(zeros));
        at += zeros;
    }
    return out;
}

void UnpackZeroRuns(std::string_view packed, std::vector<uint8_t>& out) {
    out.clear();
    while (!packed.empty() && out.size() < kMaxUnpackedStream) {
        const size_t marker = std::min(packed.find(kZeroRun), packed.size());
        const size_t plain = std::min(marker, kMaxUnpackedStream - out.size());
        out.insert(out.end(), packed.begin(), packed.begin() + plain);
        packed.remove_prefix(marker);
        if (packed.empty()) break;
        packed.remove_prefix(kZeroRun.size());
        uint32_t length = 0;
        const size_t bytes = std::min<size_t>(packed.size(), 4);
        for (size_t i = 0; i < bytes; ++i) length |= uint32_t{static_cast<uint8_t>(packed[i])} << (8 * i);
        packed.remove_prefix(bytes);
        if (length == 0) {
            out.insert(out.end(), kZeroRun.begin(), kZeroRun.end());
            continue;
        }
        out.resize(out.size() + std::min<size_t>(length, kMaxUnpackedStream - out.size()), 0);
    }
    if (out.size() > kMaxUnpackedStream) out.resize(kMaxUnpackedStream);
}

uint64_t SaveStateDigest(CApp& app) {
    TovoGameSDK4th::Base::File::CArchive archive(true);
    app.GetGameData()->Serialize(archive);
    app.GetSnapshotGameData()->Serialize(archive);
    app.GetConfigData()->Serialize(archive);
    DuruZudo::TalkManagerData data = app.GetTalkManager()->GetData();
    // A playing sound's position follows the sound device's mixer, which
    // runs on its own thread in real time: no input's doing.
    for (auto& channel : data.sounds.sounds) {
        for (DuruZudo::TalkSoundManagerData::SOUND_DATA& sound : channel) sound.position = 0;
    }
    data.Serialize(archive);
    const std::vector<uint8_t>& bytes = archive.GetBuffer();
    return Digest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace gloam::fuzz
