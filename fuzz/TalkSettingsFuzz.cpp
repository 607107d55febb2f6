// The talk manager's keys of "cfg\init.ini" (the whole input, read as the
// game reads the file): its message layer and its choice layer made on them
// as a talk manager makes them, with the system data the game makes on the
// same file (the window's size and the frame rate, held as the game holds
// them to what the display shows; a file without a size, which the game
// refuses, gets the screen's), drawn on the headless screen at 200 x 150.
// A message with a name, as long as the demo's longest, is laid out,
// revealed and stands whole, the window's buttons and the middle of the
// screen are pointed at and clicked, the backlog is opened and stepped,
// three answers are shown, pointed at and clicked, and the window closes, a
// frame drawn now and then.  An input of odd length is read by a scene
// replay's message layer (its plate keys and button file).  The other
// targets fix these keys.
//
// Kept from input to input: the screen, its pictures (loaded once, lent to
// the layers by a pool that keeps them) and the button files.  The system
// data and the layers are made and gone within the input.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/base/DataValue.h"
#include "engine/base/Window.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/TalkMessageManager.h"
#include "engine/scenario/TalkSelectionManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/HeadlessScreen.h"
#include "fuzz/KeptPictures.h"
#include "platform/os/ShiftJis.h"
#include "tests/support/NotSkipping.h"

namespace {

using DuruZudo::CTalkMessageManager;
using DuruZudo::CTalkSelectionManager;
namespace AppFrame = TovoGameSDK4th::Base::AppFrame;
namespace DataValue = TovoGameSDK4th::Base::DataValue;

constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr char kScreenSize[] = "WindowWidth 200\nWindowHeight 150\n";
constexpr int kFrames = 6;
constexpr int kDrawEvery = 3;
constexpr int kAnswers = 3;

// Two buttons on the 2 x 5 sheet "p1.bmp", one in the window, one on the plate.
std::string ButtonFile() {
    std::string file;
    const struct {
        const char* group;
        const char* function;
        int x, y;
    } buttons[] = {{"#inner", "Skip", 150, 110}, {"#under", "BackText", 10, 135}};
    for (const auto& b : buttons) {
        file += std::string(b.group) + "\n" + b.function + "\np1.bmp\n1\n" + std::to_string(b.x) + " " +
                std::to_string(b.y) + "\n2 5\n0 0\n0 1\n0 2\n0 3\n0 4\n##\n";
    }
    return file;
}


// The workspace's pictures, kept for the process once a layer has asked.
gloam::fuzz::KeptPictures& Pictures() {
    static gloam::fuzz::KeptPictures pictures = [] {
        std::vector<std::string> names;
        for (const auto& p : gloam::fuzz::kPictures) names.emplace_back(p.name);
        return gloam::fuzz::KeptPictures(std::move(names));
    }();
    return pictures;
}

void Frame(CTalkMessageManager& message, CTalkSelectionManager& choices, int frame) {
    message.Update();
    choices.Update();
    if (frame % kDrawEvery != 0) return;
    auto* draw = gloam::fuzz::HeadlessScreen::Get(kWidth, kHeight).Frame();
    if (!draw->BeginScene()) return;
    draw->Clear(0xff000000);
    message.Draw();
    choices.Draw();
    draw->EndScene();
}

void Run(bool playView) {
    gloam::testing::NotSkipping host;
    DuruZudo::CConfigData config;
    config.ResetSystemValues();
    config.SetMessageSpeed(80);
    CTalkMessageManager message(&config, playView, &Pictures());
    CTalkSelectionManager choices(&config, &Pictures());
    AppFrame::GetInitializerScript().ReportHeld();
    message.Set(&host);
    message.Initialize();
    DuruZudo::MSG_INFO info;
    // As long as the demo's longest: three lines of 26 characters, each
    // rendered at the size the input gives.
    const std::string line = SJIS("あいうえおかきくけこさしすせそたちつてとなにぬねのは");
    info.name = SJIS("名前");
    info.text = line + "\n" + line + "\n" + line;
    message.SetMessage(info);
    message.ShowMessage();
    int frame = 0;
    for (; frame < kFrames; ++frame) {
        message.HitTest(frame * 17 % kWidth, frame * 13 % kHeight, frame % 5 == 4);
        Frame(message, choices, frame);
    }
    message.OpenLog();
    message.LogOlder();
    Frame(message, choices, frame++);
    message.CloseLog();
    // One picture for all: the layer's pool loads it once.
    const std::string texts[kAnswers] = {"p0.bmp", "p0.bmp", "p0.bmp"};
    choices.SetChoices(kAnswers, texts);
    choices.Open();
    for (int i = 0; i < kAnswers; ++i) {
        const POINT at = choices.GetAnswerPos(i);
        choices.HitTest(DataValue::Add(int(at.x), 1), DataValue::Add(int(at.y), 1), i == kAnswers - 1);
        Frame(message, choices, frame++);
    }
    choices.GetPressedAnswer();
    choices.Close();
    message.HideWindow();
    for (int i = 0; i < 3; ++i) Frame(message, choices, frame++);
    message.Finalize();
}

}  // namespace

// The message and choice layers reach thousands of features: libFuzzer's plain schedule
// spares the look-up of every rare one in every run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    gloam::fuzz::PreferPlainSchedule(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        const bool screen = gloam::fuzz::HeadlessScreen::Get(kWidth, kHeight).Ready();
        gloam::fuzz::WriteFile("cfg/msg_button.ini", ButtonFile());
        gloam::fuzz::WriteFile("cfg/msg_button_playview.ini", ButtonFile());
        Pictures();
        return screen;
    }();
    if (!ready) return 0;
    auto& init = AppFrame::GetInitializerScript();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    init.Clear();
    gloam::fuzz::WriteFile("cfg/init.ini", input);
    init.Load("cfg\\init.ini");
    const SIZE window = AppFrame::GetWindowSizeSetting();
    if (window.cx <= 0 || window.cy <= 0) {
        // The game refuses a file without a window's size: the target gives
        // it the screen's, ahead of the input's own lines.
        init.Clear();
        gloam::fuzz::WriteFile("cfg/init.ini", kScreenSize + std::string(input));
        init.Load("cfg\\init.ini");
    }
    Run(size % 2 == 1);
    init.Clear();
    gloam::fuzz::RemoveFile("cfg/init.ini");
    return 0;
}
