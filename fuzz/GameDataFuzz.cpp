// The stream of a save slot ("save\*.sav" unpacked) loaded into the game
// data record.  The first byte chooses the record: the whole game data, or
// one of the talk records inside it (a whole slot is mostly its fixed
// tables, which leave the records behind them little of the fuzzer's time).
#include "engine/scenario/GameData.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordStream.h"

namespace {

using namespace DuruZudo;

template <class Record>
void Check(const uint8_t* data, size_t size) {
    Record first, second;
    gloam::fuzz::CheckRecordStream(first, second, data, size);
}

// The scene stack as the script frame walks it.
template <>
void Check<CGameData>(const uint8_t* data, size_t size) {
    CGameData first, second;
    gloam::fuzz::CheckRecordStream(first, second, data, size);
    while (const CGameData::SceneStackEntry* top = first.GetSceneStackTop()) {
        first.JumpScene(top->kind, top->label, top->name);
        first.PopScene();
    }
}

using Checker = void (*)(const uint8_t*, size_t);
constexpr Checker kRecords[] = {
    Check<CGameData>,          Check<TalkManagerData>,        Check<TalkCgImageManagerData>,
    Check<TalkMessageManagerData>, Check<TalkSoundManagerData>, Check<TalkSelectionManagerData>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;  // the first byte picks the record
    kRecords[data[0] % std::size(kRecords)](data + 1, size - 1);
    return 0;
}
