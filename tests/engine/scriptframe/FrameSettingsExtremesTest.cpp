// The script frame's numbers of "cfg\init.ini" and every number of a
// confirmation box record ("cfg\MessageBox.ini"), one at a time at
// INT_MAX, INT_MIN and -1, the others sound.  Each frame setting runs a
// real frame: the phase windows shown by its talk managers with the window
// open and drawn, the save screen opened (which takes the thumbnail) and
// the thumbnail written.  Each box number runs a real box: opened, drawn as
// it slides, pointed at and clicked, closed.  A value passes when it runs
// through without a sanitizer report; the last tests check that the sweeps
// leave out no number the readers take.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/base/DataValue.h"
#include "engine/scenario/TalkManager.h"
#include "engine/scriptframe/GameScript_MessageBoxTask.h"
#include "tests/engine/scriptframe/MenuFrameFixture.h"
#include "tests/support/IntegerFieldVariants.h"
#include "tests/support/LogCapture.h"

namespace gloam::testing {
namespace {

namespace G = DuruZudo;
namespace DataValue = TovoGameSDK4th::Base::DataValue;

const char* const kValues[] = {"2147483647", "-2147483648", "-1"};
constexpr int kPhaseValue = 6;  // the game state's system value of the phase

constexpr const char* kSoundInit =
    "SaveSmallImageSizeW 100\nSaveSmallImageSizeH 75\nPhaseWinPosX 0\nPhaseWinPosY 100\n"
    "#PhaseWinFilename\nbox.bmp\nyes.bmp\n##\n";

// A box of two buttons on the menu pictures.
constexpr const char* kSoundBox =
    "#msgbox_exit\nbox.bmp\n20 20\n1 1\n0 0\n"
    "yes.bmp\n30 60\n1 3\n0 0\n0 1\n0 2\n0 2\n0 2\n"
    "no.bmp\n80 60\n1 3\n0 0\n0 1\n0 2\n0 2\n0 2\n##\n";

// The text with its `n`-th integer field (in IntegerFieldVariants' sense)
// replaced by `value`.
std::string WithField(const std::string& text, size_t n, const std::string& value) {
    size_t seen = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t start = text.find_first_of("-0123456789", at);
        if (start == std::string::npos) break;
        const bool wordStart = start == 0 || text[start - 1] == '\n' || text[start - 1] == ' ';
        size_t end = start + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        const bool wordEnd = end == text.size() || text[end] == '\n' || text[end] == ' ';
        if (wordStart && wordEnd && seen++ == n) return text.substr(0, start) + value + text.substr(end);
        at = end;
    }
    return text;
}

using FrameSettingsExtremes = MenuFrameFixtureT<200, 150>;

class FrameSettingsSweep : public FrameSettingsExtremes {
protected:
    void SetUp() override {
        FrameSettingsExtremes::SetUp();
        data.emplace("XDG_DATA_HOME", dir.Path() + "/user");
        PutMenuPictures();
        dir.Write("cfg/MessageBox.ini", kSoundBox);
    }
    void TearDown() override {
        game.reset();
        data.reset();
        FrameSettingsExtremes::TearDown();
    }

    // A frame on the settings: both phase windows shown with the window
    // open, the save screen opened and drawn, the thumbnail written.
    void RunFrame() {
        MakeGame();
        G::CTalkManager* talk = game->GetTalkManager();
        ASSERT_NE(talk, nullptr);
        talk->GetMessageManager()->RequestOpenWindowNow();
        for (int phase : {0, 1}) {
            game->GetGameData()->SetLocalSystemData(kPhaseValue, phase);
            game->_UpdatePhaseWindow();
            talk->Update();
            Render(0xff000000, [&] { talk->Draw(); });
        }
        Open(G::kSceneSave);
        DrawFrame();
        EXPECT_TRUE(game->SaveSmallImage("thumbnail.bmp"));
        game.reset();
    }

    // A box of kind 0 opened, drawn as it slides, pointed at its buttons,
    // clicked, and closed.
    void RunBox() {
        G::CTexturePool pool;
        G::CGameScript_MessageBoxTask box(&pool, kScreenW, kScreenH);
        if (!box.Load(0)) return;
        box.Show();
        for (int frame = 0; frame < 20; ++frame) {
            const auto& b = box.GetLayout(0).buttons[size_t(frame) % 2];
            box.SetInput(DataValue::Add(int(b.pos.x), 1), DataValue::Add(int(b.pos.y), 1), frame % 4 == 3);
            box.Update();
            if (frame % 2 == 0) Render(0xff000000, [&] { box.Draw(); });
        }
        box.Hide();
        for (int frame = 0; frame < 17; ++frame) {
            box.Update();
            if (frame % 4 == 0) Render(0xff000000, [&] { box.Draw(); });
        }
    }

    std::optional<ScopedEnv> data;
};

TEST_F(FrameSettingsSweep, EveryFrameNumberAtTheEndsOfInt) {
    for (const char* key : G::CGameFrameSettings::kNumberKeys) {
        for (const char* value : kValues) {
            SCOPED_TRACE(std::string(key) + " " + value);
            // The file's last line of a key wins.
            dir.Write("cfg/init.ini", std::string(kSoundInit) + key + " " + value + "\n");
            RunFrame();
        }
    }
}

TEST_F(FrameSettingsSweep, EveryBoxNumberAtTheEndsOfInt) {
    const size_t fields = IntegerFieldVariants(kSoundBox).FieldCount();
    ASSERT_GT(fields, 0u);
    for (size_t n = 0; n < fields; ++n) {
        for (const char* value : kValues) {
            SCOPED_TRACE("field " + std::to_string(n) + " " + value);
            dir.Write("cfg/MessageBox.ini", WithField(kSoundBox, n, value));
            RunBox();
        }
    }
}

// Each number of the frame's table is read, and every other number the frame
// asks of the settings is the system data's window size and rate or a talk
// manager's (swept with the talk manager).
TEST_F(FrameSettingsSweep, TheSweepNamesEveryNumberTheFrameReads) {
    std::string ini;
    int marker = 10;
    for (const char* key : G::CGameFrameSettings::kNumberKeys) ini += std::string(key) + " " + std::to_string(++marker) + "\n";
    dir.Write("cfg/init.ini", ini);
    auto& init = TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
    init.Clear();
    init.Add("WindowWidth", "200");
    init.Add("WindowHeight", "150");
    MakeGame();
    const G::CGameFrameSettings& s = game->GetSettings();
    EXPECT_EQ(std::set<int>({s.thumbnailWidth, s.thumbnailHeight, int(s.phaseWindowPos.x), int(s.phaseWindowPos.y)}),
              std::set<int>({11, 12, 13, 14}));
    for (const std::string& key : init.GetIntKeysAsked()) {
        const bool talk = key.starts_with("Msg") || key.starts_with("Select");
        const bool system = key == "WindowWidth" || key == "WindowHeight" || key == "FPS";
        EXPECT_TRUE(talk || system) << key << " is not swept";
    }
}

// The frame reads a few keys of the settings itself, its talk managers the
// rest: what both held of one file is told in one line, each key once, and
// not again by the next frame made on it.
TEST_F(FrameSettingsSweep, TheFramesAndItsTalkManagersHeldValuesAreToldOnce) {
    LogCapture logs;
    dir.Write("cfg/init.ini", std::string(kSoundInit) + "SaveSmallImageSizeW 100000\nPhaseWinPosX -99999\n");
    TovoGameSDK4th::Base::AppFrame::GetInitializerScript().Add("MsgFontSize", "99999");
    MakeGame();
    game.reset();
    MakeGame();
    std::vector<std::string> held;
    for (const std::string& line : logs.Lines())
        if (line.find(": held ") != std::string::npos) held.push_back(line);
    EXPECT_EQ(held, std::vector<std::string>{"cfg\\init.ini: held SaveSmallImageSizeW 100000 to 1..200, PhaseWinPosX "
                                             "-99999 to -16384..16384, MsgFontSize 99999 to -150..150"});
}

// Every number the box keeps of a record comes from a field the sweep sets:
// with each field of the sweep's box at a value of its own, none of the
// box's and its buttons' numbers is left at its default.
TEST_F(FrameSettingsSweep, TheSweepNamesEveryNumberOfABoxRecord) {
    std::string text = kSoundBox;
    const size_t fields = IntegerFieldVariants(text).FieldCount();
    for (size_t n = 0; n < fields; ++n) text = WithField(text, n, std::to_string(1000 + n));
    dir.Write("cfg/MessageBox.ini", text);
    G::CTexturePool pool;
    G::CGameScript_MessageBoxTask box(&pool, kScreenW, kScreenH);
    const auto& layout = box.GetLayout(0);
    std::vector<int> numbers = {int(layout.pos.x), int(layout.pos.y),   int(layout.grid.cx),
                                int(layout.grid.cy), int(layout.cell.x), int(layout.cell.y)};
    for (int b = 0; b < 2; ++b) {
        const auto& button = layout.buttons[size_t(b)];
        for (int v : {int(button.pos.x), int(button.pos.y), int(button.grid.cx), int(button.grid.cy)}) numbers.push_back(v);
        for (const POINT& cell : button.cells) numbers.push_back(int(cell.x)), numbers.push_back(int(cell.y));
    }
    EXPECT_EQ(numbers.size(), fields);
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_GE(numbers[i], 1000) << "number " << i << " is not swept";
}

}  // namespace
}  // namespace gloam::testing
