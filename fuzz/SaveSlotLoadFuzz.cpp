// A saved slot read as the load screen reads it and taken by the game: the
// input is the slot's game record stream and its snapshot's ("save001.sav",
// "save001s.sav" unpacked; two parts, the seeds of save_rebuild), both
// packed into the slot's files.  The slot is settled, its two files loaded
// into the screen's records, and the game takes them (the story chart must
// hold the saved step; the paired picture layers are mended).  The restore
// scene that follows in the game is the save_rebuild target's.
//
// The game is kept from input to input and put back before each as a first
// run finds it (fuzz/SaveStage.h), its user data folder removed with the
// slot's files; the two records the load screen reads into are kept too
// (each holds thousands of strings) and cleared before each read, as the
// screen clears its own.
#include <cstdint>
#include <fstream>
#include <string_view>
#include <vector>

#include "engine/base/Zip.h"
#include "engine/scenario/GameData.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SaveStage.h"
#include "game/App.h"
#include "platform/os/PathMap.h"

namespace {

constexpr int kSlot = 1;

// The stream packed as the game's saves are, at zlib's fastest level (the
// reader unpacks every level alike) and written plainly: the game's own
// writer packs at the slowest level and waits for the disk, which cost more
// than reading the slot.  An empty stream leaves no file, as the game's
// writer does.
constexpr int kPackLevel = 1;

void WriteSave(const char* suffix, std::string_view stream) {
    TovoGameSDK4th::Base::File::CZip zip;
    zip.SetSource(stream.data(), static_cast<uint32_t>(stream.size()));
    if (!zip.Compress(kPackLevel)) return;
    std::ofstream out(os::MapPath(CApp::SavePath(kSlot, suffix, "sav")), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(zip.GetPackedData()), zip.GetPackedSize());
}

// The load screen's part: files not of one save leave the records empty, as
// the screen shows them.
void LoadSlot(CApp& app) {
    static DuruZudo::CGameData& game = *new DuruZudo::CGameData;
    static DuruZudo::CGameData& snapshot = *new DuruZudo::CGameData;
    game.Clear();
    snapshot.Clear();
    if (CApp::Slot(kSlot).Settle()) {
        game.Load(CApp::SavePath(kSlot, "", "sav"));
        snapshot.Load(CApp::SavePath(kSlot, "s", "sav"));
    }
    app.RestoreGame(game, snapshot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CApp& app = gloam::fuzz::GetSaveStage().app;
    gloam::fuzz::BeginSaveInput(app);
    const std::vector<std::string_view> parts = gloam::fuzz::SplitParts(data, size, 2);
    WriteSave("", parts[0]);
    WriteSave("s", parts[1]);
    LoadSlot(app);
    if (gloam::fuzz::StateDigestWanted()) gloam::fuzz::NoteStateDigest(gloam::fuzz::SaveStateDigest(app));
    return 0;
}
