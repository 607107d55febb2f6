// A text file read by the text record reader, raw and as every settings and
// list file of "cfg": the same bytes stand for "init.ini", the four list
// files and the replay menu's list, each reader taking the records of its
// own keys.
#include <unistd.h>

#include <string>

#include "engine/base/AppInitializer.h"
#include "engine/base/ScriptReader.h"
#include "engine/scenario/ConfigData.h"
#include "fuzz/FuzzSupport.h"
#include "game/PlayViewScene.h"

namespace {

using TovoGameSDK4th::Base::File::CScriptReader;

constexpr const char* kListFiles[] = {"cg_view.ini", "play_view.ini", "sound_view.ini", "voice_type.ini"};

// The raw reader: records of every width (one width after another), a seek
// to the middle with the raw lines from there, a seek past the end, and the
// replay menu's list.
void ReadRaw(const uint8_t* data, size_t size) {
    CScriptReader reader;
    reader.LoadFromMemory(data, static_cast<uint32_t>(size));
    std::string fields[16];
    for (int width = 0; reader.Read(width, fields); width = (width + 3) % 18) {
    }
    const int records = reader.GetRecordCount();
    reader.SeekLine(records / 2);
    std::string line;
    while (reader.ReadLine(&line)) {
    }
    reader.SeekLine(records + 1);
    reader.SeekLine(0);
    CPlayViewScene::Lists lists;
    CPlayViewScene::ReadList(reader, lists);
}

// Each list query below walks the whole list, so asking it of every entry
// would be quadratic in a list near its bound: it is asked of the first few
// entries, which take its paths as well as all would.
constexpr size_t kAsked = 16;

// The lists as the gallery, replay, music and voice menus ask them.
void AskLists(DuruZudo::CConfigData& config) {
    size_t entries = 0;
    size_t pictures = 0;
    for (const DuruZudo::CgViewEntry& entry : config.GetCgViewList()) {
        if (entries++ < kAsked) {
            const int count = config.CountCgViewEntries(entry.category);
            config.GetCgViewEntry(entry.category, count - 1);
            config.GetCgViewEntry(entry.category, count);
        }
        for (const DuruZudo::CgViewImage& image : entry.images) {
            if (pictures++ < kAsked) {
                config.MarkCgSeen(image.name);
                config.MarkCgSeen(image.alternateName);
            }
            config.IsCgSeen(image.seenIndex);
        }
    }
    const auto& replays = config.GetPlayViewList();
    for (size_t i = 0; i < replays.size(); ++i) {
        if (i < kAsked) config.CountPlayViewEntries(replays[i].id);
        config.IsCgSeen(replays[i].firstValue);
    }
    const int sounds = static_cast<int>(config.GetSoundViewList().size());
    for (int i = -1; i <= sounds; ++i) {
        if (i < static_cast<int>(kAsked) || i == sounds) config.MarkSoundHeard(config.GetSoundViewFileName(i));
        config.GetSoundViewTitle(i);
        config.IsSoundHeard(i);
    }
    config.IsNoSoundHeard();
    size_t prefixes = 0;
    for (const DuruZudo::VoiceType& type : config.GetVoiceTypeList()) {
        for (const std::string& prefix : type.prefixes) {
            if (prefixes++ == kAsked) return;
            config.GetCharacterVoiceVolume(config.GetVoiceType("voice\\" + prefix + "001"));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool linked = [] {
        gloam::fuzz::WriteFile("cfg/init.ini", "");
        for (const char* name : kListFiles) {
            if (symlink("init.ini", (gloam::fuzz::Workspace() + "/cfg/" + name).c_str()) != 0) return false;
        }
        return true;
    }();
    if (!linked) return 0;
    ReadRaw(data, size);
    gloam::fuzz::WriteFile("cfg/init.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    TovoGameSDK4th::Base::AppFrame::CInitializerScript init;
    init.Load("cfg\\init.ini");
    for (const char* key : {"WindowWidth", "WindowHeight", "FPS", "UserDataDirectory", "DebugMode"}) {
        init.GetInt(key);
        init.GetFloat(key);
    }
    DuruZudo::CConfigData config;
    AskLists(config);
    return 0;
}
