// The script frame's settings in "cfg\init.ini" (the whole input), read as
// the frame's construction reads them, then given to one frame kept from
// input to input (fuzz/ScreenFrame.h): the phase windows of the first
// phases and one past the table shown by the talk managers, the save
// thumbnail taken at the size read and written out, and the entry and
// title scripts the file names jumped to.
//
// The kept frame was made with an empty "cfg\init.ini" (the defaults).  Each
// input begins on it put back as a first run finds it (fuzz/FrameReset.h)
// and ends with the default settings given back, the phase window of the
// defaults shown again, every scene it opened finished and the file gone.
#include <string_view>

#include "engine/scriptframe/GameFrameWithScript.h"
#include "fuzz/FrameReset.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ScreenFrame.h"

namespace {

namespace G = DuruZudo;

// Small: the thumbnail is taken from the screen, which costs its size.
constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr int kPhaseValue = 6;  // the game state's system value of the phase
constexpr int kPhases[] = {0, 1, G::CGameFrameWithScript::kPhaseWindowCount - 1,
                           G::CGameFrameWithScript::kPhaseWindowCount};

void ShowPhases(G::CGameFrameWithScript& game) {
    for (int phase : kPhases) {
        game.GetGameData()->SetLocalSystemData(kPhaseValue, phase);
        game._UpdatePhaseWindow();
    }
    game.GetGameData()->SetLocalSystemData(kPhaseValue, 0);
}

void JumpTo(G::CGameFrameWithScript& game, const std::string& file, const std::string& function) {
    if (file.empty()) return;
    game._JumpScriptScene(file, function, 0, 0);
    game.Update();
}

void Run(G::CGameFrameWithScript& game) {
    ShowPhases(game);
    game._CaptureSaveImage();
    game.SaveSmallImage("thumbnail.bmp");
    JumpTo(game, game.GetEntryScriptFile(), game.GetEntryScriptFunction());
    JumpTo(game, game.GetTitleScriptFile(), game.GetTitleScriptFunction());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        // The kept frame is made on an empty file: the defaults.
        gloam::fuzz::WriteFile("cfg/init.ini", "");
        return gloam::fuzz::HeadlessScreen::Get(kWidth, kHeight).Ready();
    }();
    if (!ready) return 0;
    G::CGameFrameWithScript& game = gloam::fuzz::ScreenFrame::Get(kWidth, kHeight).Game();
    static const G::CGameFrameSettings defaults = game.GetSettings();
    gloam::fuzz::BeginFrameInput(game);
    gloam::fuzz::WriteFile("cfg/init.ini", std::string_view(reinterpret_cast<const char*>(data), size));
    G::CGameFrameSettings settings;
    if (settings.Read("cfg\\init.ini", SIZE{kWidth, kHeight})) {
        game.SetSettings(settings);
        Run(game);
    }
    if (gloam::fuzz::StateDigestWanted()) gloam::fuzz::NoteStateDigest(gloam::fuzz::FrameDigest(game));
    game.SetSettings(defaults);
    game._UpdatePhaseWindow();
    gloam::fuzz::EndFrameInput(game);
    gloam::fuzz::RemoveFile("cfg/init.ini");
    gloam::fuzz::RemoveFile("thumbnail.bmp");
    return 0;
}
