// The stream of the system data ("save\cfg.sav" unpacked) loaded into the
// record every save slot shares.
#include "engine/scenario/ConfigData.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gloam::fuzz::Workspace();  // no list files here: the lists stay empty
    static DuruZudo::CConfigData first, second;
    gloam::fuzz::CheckRecordStream(first, second, data, size);
    for (int type = -1; type <= DuruZudo::CConfigData::kVoiceTypeCount; ++type) {
        first.SetCharacterVoiceVolume(type, first.GetCharacterVoiceVolume(type) + 1);
    }
    first.IsNoSoundHeard();
    return 0;
}
