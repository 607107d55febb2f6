// The message window's button files, "cfg\msg_button.ini" and the replay's
// "cfg\msg_button_playview.ini", two parts of one input: each message
// manager reads its file and makes the window's buttons on the headless
// device; the window is opened, pointed at and clicked where the records
// put the buttons, every button asked and set by function, and a few
// frames updated and drawn.
#include <string>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/base/DataValue.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/MsgButtonFile.h"
#include "engine/scenario/TalkMessageManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/HeadlessScreen.h"
#include "tests/support/NotSkipping.h"

namespace {

using DuruZudo::CTalkMessageManager;
using DuruZudo::MsgButtonRecord;
namespace DataValue = TovoGameSDK4th::Base::DataValue;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 2;
// Buttons pointed at per manager, at most.
constexpr size_t kMaxPointed = 24;

void SetKeys() {
    auto& init = TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
    const std::pair<const char*, const char*> keys[] = {
        {"WindowWidth", "320"},      {"WindowHeight", "240"},         {"MsgWinFilename", "p2.bmp"},
        {"MsgWinPosX", "0"},         {"MsgWinPosY", "160"},           {"MsgWinShowType", "2"},
        {"MsgWinButtonShowType", "1"}, {"MsgWinButtonPlateFilename", "p3.bmp"}, {"MsgWinButtonPlatePosY", "220"},
        {"MsgWinButtonPlatePlayViewFilename", "p3.bmp"}, {"MsgFontSize", "12"}, {"MsgMaxCharNum", "20"},
        {"MsgMaxLineNum", "2"}};
    for (const auto& [key, value] : keys) init.Add(key, value);
}

void Frame(CTalkMessageManager& manager) {
    manager.Update();
    auto* frame = gloam::fuzz::HeadlessScreen::Get(kWidth, kHeight).Frame();
    if (!frame->BeginScene()) return;
    manager.Draw();
    frame->EndScene();
}

void Exercise(DuruZudo::CConfigData& config, bool playView, const std::string& path) {
    gloam::testing::NotSkipping host;
    CTalkMessageManager manager(&config, playView);
    manager.Set(&host);
    manager.Initialize();
    manager.RequestOpenWindowNow();
    Frame(manager);
    // The records again, for where to point.
    const std::vector<MsgButtonRecord> records = DuruZudo::ReadMsgButtonFile(path);
    for (size_t i = 0; i < records.size() && i < kMaxPointed; ++i) {
        const POINT at = records[i].pos;
        manager.HitTest(DataValue::Add(at.x, 1), DataValue::Add(at.y, 1), i % 3 == 0);
        manager.HitTest(records[i].hoverPos.x, records[i].hoverPos.y, false);
    }
    for (int function = -1; function <= DuruZudo::kMsgButtonFunctionCount; ++function) {
        manager.GetButtonNumber(function);
        manager.IsButtonHover(function);
        manager.IsButtonPressed(function);
        if (function % 3 == 0) manager.SetButtonTurnedOn(function);
        if (function % 5 == 1) manager.SetButtonDisabled(function);
        manager.IsButtonTurnedOn(function);
        manager.IsButtonTurnedOff(function);
        manager.IsButtonDisabled(function);
    }
    for (int mode = 0; mode < kFrames; ++mode) {
        manager.SetButtonMode(mode);
        Frame(manager);
    }
    manager.HideWindow();
    Frame(manager);
    manager.Finalize();
}

}  // namespace

// A window's buttons reach thousands of features: libFuzzer's plain schedule
// spares the look-up of every rare one in every run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    gloam::fuzz::PreferPlainSchedule(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        SetKeys();
        return gloam::fuzz::HeadlessScreen::Get(kWidth, kHeight).Ready();
    }();
    if (!ready) return 0;
    const auto parts = gloam::fuzz::SplitParts(data, size, 2);
    gloam::fuzz::WriteFile("cfg/msg_button.ini", parts[0]);
    gloam::fuzz::WriteFile("cfg/msg_button_playview.ini", parts[1]);
    DuruZudo::CConfigData config;
    config.ResetSystemValues();
    Exercise(config, false, "cfg\\msg_button.ini");
    Exercise(config, true, "cfg\\msg_button_playview.ini");
    return 0;
}
