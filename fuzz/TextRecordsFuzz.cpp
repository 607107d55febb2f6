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

// The raw reader: records of every width, lines, rewinds.
void ReadRaw(const uint8_t* data, size_t size) {
    CScriptReader reader;
    reader.LoadFromMemory(data, static_cast<uint32_t>(size));
    std::string fields[16];
    for (int count = 0; count <= 16; count += 3) {
        reader.SeekLine(0);
        while (reader.Read(count, fields)) {
        }
    }
    const int records = reader.GetRecordCount();
    reader.SeekLine(records / 2);
    reader.SeekLine(records + 1);
    reader.SeekLine(0);
    std::string line;
    while (reader.ReadLine(&line)) {
    }
    reader.SeekLine(0);
    CPlayViewScene::Lists lists;
    CPlayViewScene::ReadList(reader, lists);
}

// The lists as the gallery, replay, music and voice menus ask them.
void AskLists(DuruZudo::CConfigData& config) {
    for (const DuruZudo::CgViewEntry& entry : config.GetCgViewList()) {
        const int count = config.CountCgViewEntries(entry.category);
        config.GetCgViewEntry(entry.category, count - 1);
        config.GetCgViewEntry(entry.category, count);
        for (const DuruZudo::CgViewImage& image : entry.images) {
            config.MarkCgSeen(image.name);
            config.MarkCgSeen(image.alternateName);
            config.IsCgSeen(image.seenIndex);
        }
    }
    for (const DuruZudo::PlayViewEntry& entry : config.GetPlayViewList()) {
        config.CountPlayViewEntries(entry.id);
        config.IsCgSeen(entry.firstValue);
    }
    const int sounds = static_cast<int>(config.GetSoundViewList().size());
    for (int i = -1; i <= sounds; ++i) {
        config.MarkSoundHeard(config.GetSoundViewFileName(i));
        config.GetSoundViewTitle(i);
        config.IsSoundHeard(i);
    }
    config.IsNoSoundHeard();
    for (const DuruZudo::VoiceType& type : config.GetVoiceTypeList()) {
        for (const std::string& prefix : type.prefixes) {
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
