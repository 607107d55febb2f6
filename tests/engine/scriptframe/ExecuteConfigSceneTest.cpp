// The settings screen of the script frame on a real frame: every layout key
// on its button index and kind, damaged layouts, the option buttons and
// sliders writing the system data and the controls following it, the
// default, cancel and OK buttons, the voice toggles and the numbers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/scriptframe/ExecuteConfigScene.h"
#include "tests/engine/scriptframe/MenuFrameFixture.h"

namespace gloam::testing {
namespace {

using DuruZudo::CExecuteConfigScene;

// A button record on "btn.bmp" (1 x 5 cells of 16 x 8) at (x, y).
std::string Button(const std::string& key, int x, int y, const std::string& hover = "hov.bmp") {
    return key + "\nbtn.bmp\n" + std::to_string(x) + " " + std::to_string(y) +
           "\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n" + hover + "\n100 100\n0 0\n0 0\n1\n##\n";
}

// A slider record: frame and fill 50 x 4 at (x, y), knob 2 x 6; `maximum`
// is the text of its maximum line ("" leaves the record short).
std::string Slider(const std::string& key, int x, int y, const std::string& maximum = "100") {
    // Frame, fill and knob all take this one position line, so an x offset into the slider is
    // simply the pointer's x less the record's x.
    const std::string at = std::to_string(x) + " " + std::to_string(y) + "\n";
    std::string record = key + "\nframe.bmp\nfill.bmp\nknob.bmp\n" + at + at + at;
    // With no maximum the record ends right after its three positions, so the hover lines are
    // missing as well.
    if (maximum.empty()) return record + "##\n";
    // Hover pictures at different places: none is shared.
    return record + maximum + "\nhov.bmp\n0 " + std::to_string(y + 100) + "\n0 0\n0 0\n1\n##\n";
}

// A number record: the 12 cells of "dig.bmp" and four positions.
std::string Number(const std::string& key, int x, int y) {
    std::string record = key + "\n";
    for (int d = 0; d < 12; ++d) record += "dig.bmp 12 1 " + std::to_string(d) + " 0\n";
    // Position 0 is the rightmost, for the last digit, and each further one lies 3 pixels to the
    // left: x = 90 gives 90, 87, 84 and 81. A cell is 2 pixels wide (24 / 12), which leaves a gap
    // of one.
    for (int p = 0; p < 4; ++p) record += std::to_string(x - 3 * p) + " " + std::to_string(y) + "\n";
    return record + "##\n";
}

class ConfigSceneTest : public MenuFrameFixture {
protected:
    void SetUp() override {
        MenuFrameFixture::SetUp();
        // The picture sizes carry the numbers of the tests: 16 x 40 makes five button cells 8
        // high, and the 50 pixel fill is the scale for every expected fill length and drag value.
        PutPicture("btn.bmp", 16, 40, Bgr{200, 100, 50});
        PutPicture("hov.bmp", 16, 8, Bgr{10, 200, 10});
        PutPicture("frame.bmp", 50, 4, Bgr{200, 200, 200});
        PutPicture("fill.bmp", 50, 4, Bgr{50, 50, 250});
        PutPicture("knob.bmp", 2, 6, Bgr{250, 250, 250});
        PutPicture("dig.bmp", 24, 4, Bgr{250, 250, 0});
    }
    // The frame with the layout (none for an empty text) and the system
    // values given, the settings opened from a script scene.
    void OpenSettings(const std::string& layout, const std::vector<std::pair<int, int>>& values = {}) {
        // An empty text writes nothing but does not remove a layout already there either; a test
        // that opens the screen several times has to delete the file itself.
        if (!layout.empty()) dir.Write("cfg/ConfigScene.ini", layout);
        MakeGame();
        game->GetConfigData()->ResetSystemValues();
        // Set after the reset, which would otherwise overwrite them, and before the screen opens,
        // so that its buttons and sliders start from these values.
        for (const auto& [index, value] : values) game->GetConfigData()->SetConfigData(index, value);
        Open(DuruZudo::kSceneConfig);
        ASSERT_NE(Settings(), nullptr);
    }
    // Null while another kind of scene is on top. ButtonAt goes through this pointer unchecked, so
    // it needs the settings screen open.
    CExecuteConfigScene* Settings() { return dynamic_cast<CExecuteConfigScene*>(Scene()); }
    DuruZudo::CGameScript_ButtonSpriteTask* ButtonAt(int index) { return Settings()->GetMenu().GetButton(index); }
    // Named after the A[n] notation of the failure messages: the system value with that index.
    int A(int index) { return game->GetConfigData()->GetConfigData(index); }
    // Down (true) or up (false) for each index.
    void ExpectDown(const std::vector<std::pair<int, bool>>& states) {
        for (const auto& [index, down] : states) EXPECT_EQ(ButtonAt(index)->IsDown(), down) << "button " << index;
    }
};

struct KeyRow {
    const char* key;
    int index;
    int kind;
};

// The kinds fall into groups: 3 for the buttons that go to another screen, 4 for default, cancel
// and OK, 0 for the options, 2 for previews and voices. Voice NN lands on 39 + NN, so 01 is 40 and
// 20 is 59.
const KeyRow kKeys[] = {
    {"#button_gotosave", 0, 3},
    {"#button_gotoload", 1, 3},
    {"#button_gotocgview", 2, 3},
    {"#button_gotoplayview", 3, 3},
    {"#button_gotosoundview", 4, 3},
    {"#button_gotoconfig", 5, 3},
    {"#button_gototitle", 6, 3},
    {"#button_gotoexit", 7, 3},
    {"#button_init", 8, 4},
    {"#button_cancel", 9, 4},
    {"#button_ok", 10, 4},
    {"#cfg_button_window", 11, 0},
    {"#cfg_button_full", 12, 0},
    {"#cfg_button_16bit", 13, 0},
    {"#cfg_button_24bit", 14, 0},
    {"#cfg_button_32bit", 15, 0},
    {"#cfg_button_effect_on", 16, 0},
    {"#cfg_button_effect_off", 17, 0},
    {"#cfg_button_wait_on", 18, 0},
    {"#cfg_button_wait_off", 19, 0},
    {"#cfg_button_tutorial_on", 20, 0},
    {"#cfg_button_tutorial_off", 21, 0},
    {"#cfg_button_confirm_win_on", 22, 0},
    {"#cfg_button_confirm_win_off", 23, 0},
    {"#cfg_button_skip_part", 24, 0},
    {"#cfg_button_skip_all", 25, 0},
    {"#cfg_button_rclick_win", 26, 0},
    {"#cfg_button_rclick_skip", 27, 0},
    {"#cfg_button_rclick_save", 28, 0},
    {"#cfg_button_rclick_load", 29, 0},
    {"#cfg_button_rclick_config", 30, 0},
    {"#button_bgm_preview", 31, 2},
    {"#button_se_preview", 32, 2},
    {"#button_voice_preview", 33, 2},
    {"#cfg_button_voice01", 40, 2},
    {"#cfg_button_voice02", 41, 2},
    {"#cfg_button_voice10", 49, 2},
    {"#cfg_button_voice20", 59, 2},
};

TEST_F(ConfigSceneTest, EveryKeyLandsOnItsIndexWithItsKind) {
    std::string layout;
    for (const KeyRow& row : kKeys) layout += Button(row.key, 0, 0);
    // Keys of the other screens and numbers outside the voices are no buttons here.
    for (const char* other : {"#button_return", "#button_sub_page01", "#cfg_button_voice00", "#cfg_button_voice21",
                              "#cfg_button_voice1"}) {
        // Counted like the real voices, 00 would land on 39 and 21 on 60, just outside their
        // range; the sweep over all 100 indexes below would find a button there.
        layout += Button(other, 0, 0);
    }
    OpenSettings(layout);
    std::vector<bool> made(100, false);
    for (const KeyRow& row : kKeys) {
        ASSERT_TRUE(ButtonAt(row.index)->HasButton()) << row.key;
        EXPECT_EQ(ButtonAt(row.index)->GetKind(), row.kind) << row.key;
        made[size_t(row.index)] = true;
    }
    for (int index : {3, 4, 42, 45, 50, 58}) made[size_t(index)] = true;  // voices between the rows above
    for (int i = 0; i < 100; ++i) {
        if (made[size_t(i)]) continue;
        EXPECT_FALSE(ButtonAt(i)->HasButton()) << i;
    }
}

// A layout and what must hold once the screen is open.
struct DamageRow {
    const char* name;
    std::string layout;
    // Receives the open screen and makes its own expectations. A fatal assertion inside leaves
    // only this function, so the remaining rows still run.
    std::function<void(CExecuteConfigScene&)> check;
};

TEST_F(ConfigSceneTest, DamagedLayoutsKeepWhatTheyCan) {
    // Button numbers are those of kKeys. The short button has no grid line, so its one cell is the
    // whole picture, 40 high instead of 8. For the huge maximum, half of 2147483647 rounds down to
    // 1073741823, and 50 times that over the maximum is just under 25, hence 24; the product does
    // not fit in 32 bits.
    const DamageRow rows[] = {
        {"a button cut short after its position loads one whole cell",
         "#cfg_button_effect_on\nbtn.bmp\n30 40\n##\n" + Button("#cfg_button_effect_off", 0, 0),
         [](CExecuteConfigScene& s) {
             auto* on = s.GetMenu().GetButton(16);
             ASSERT_TRUE(on->HasButton());
             EXPECT_EQ(on->GetPos().x, 30);
             EXPECT_EQ(on->GetSize().cy, 40);
             EXPECT_TRUE(s.GetMenu().GetButton(17)->HasButton());
         }},
        {"value lines past a record's end and unknown records are passed over",
         "#cfg_button_wait_on\nbtn.bmp\n1 2\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\nhov.bmp\n0 0\n0 0\n0 0\n1\n"
         "9 9\nextra line\n##\n#unknown\n1 2\nbtn.bmp\n##\n#page_show_object\n0 0\nbtn.bmp\n0 0\n1 1\n0 0\n##\n" +
             Button("#cfg_button_skip_all", 5, 6),
         [](CExecuteConfigScene& s) {
             EXPECT_EQ(s.GetMenu().GetButton(18)->GetPos().x, 1);
             EXPECT_EQ(s.GetMenu().GetButton(25)->GetPos().y, 6);
             EXPECT_EQ(s.GetMenu().GetPageShowObject(0), nullptr);
         }},
        {"slider maximums: missing, zero, negative, huge",
         Slider("#mater_win_bright", 0, 0, "") + Slider("#mater_msg_speed", 0, 10, "0") +
             Slider("#mater_auto_speed", 0, 20, "-4") + Slider("#mater_wait_speed", 0, 30, "2147483647"),
         [](CExecuteConfigScene& s) {
             EXPECT_EQ(s.GetSlider(0)->GetMaximum(), 100);
             EXPECT_EQ(s.GetSlider(1)->GetMaximum(), 100);
             EXPECT_EQ(s.GetSlider(2)->GetMaximum(), 100);
             EXPECT_EQ(s.GetSlider(3)->GetMaximum(), 2147483647);
             EXPECT_EQ(s.GetSlider(3)->GetFillLength(), 24) << "1073741823 of 2147483647";
             EXPECT_EQ(s.GetSlider(4)->GetMaximum(), 100) << "a slider without a record";
             EXPECT_EQ(s.GetSlider(1)->GetFillLength(), 25) << "A[4] = 50 of 100 on a 50 pixel fill";
         }},
        {"a number record cut short keeps its first entries",
         "#number_bgm_volume\ndig.bmp 12 1 0 0\ndig.bmp 12 1 1 0\n##\n" + Number("#number_se_volume", 90, 5),
         [](CExecuteConfigScene& s) {
             EXPECT_TRUE(s.GetNumber(4)->IsLoaded(1));
             EXPECT_FALSE(s.GetNumber(4)->IsLoaded(2));
             EXPECT_EQ(s.GetDigitPos(4, 0).x, 0);
             EXPECT_EQ(s.GetDigitPos(5, 0).x, 90);
             EXPECT_EQ(s.GetDigitPos(5, 3).x, 81);
             EXPECT_TRUE(s.GetNumber(5)->IsLoaded(11));
         }},
        {"a missing layout leaves the screen empty", "",
         [](CExecuteConfigScene& s) {
             for (int i = 0; i < 100; ++i) EXPECT_FALSE(s.GetMenu().GetButton(i)->HasButton()) << i;
             EXPECT_EQ(s.GetSlider(0)->GetFillLength(), 0);
         }},
    };
    for (const DamageRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Needed for the last row: its layout is empty, so OpenSettings writes no file and the
        // screen would read the one left by the row before.
        std::remove((dir.Path() + "/cfg/ConfigScene.ini").c_str());
        OpenSettings(row.layout);
        row.check(*Settings());
        // Ends this row's game before the next layout is written, so no row sees the screen or the
        // values of another.
        game.reset();
    }
}

TEST_F(ConfigSceneTest, AMissingLayoutStillAnswersTheCancelKey) {
    OpenSettings("");
    Cancel();
    Steps(2);
    EXPECT_EQ(SceneId(), 0);
}

// The option buttons of one row each.
std::string OptionLayout() {
    // Columns are 20 apart and rows 10, with buttons of 16 x 8, so none overlap. The tests click 4
    // right of and 2 below a corner: Click(24, 12) hits the button at (20, 10), effects off.
    return Button("#cfg_button_window", 0, 0) + Button("#cfg_button_full", 20, 0) +
           Button("#cfg_button_16bit", 40, 0) + Button("#cfg_button_24bit", 60, 0) +
           Button("#cfg_button_32bit", 80, 0) + Button("#cfg_button_effect_on", 0, 10) +
           Button("#cfg_button_effect_off", 20, 10) + Button("#cfg_button_rclick_win", 0, 20) +
           Button("#cfg_button_rclick_skip", 20, 20) + Button("#cfg_button_rclick_save", 40, 20) +
           Button("#cfg_button_rclick_load", 60, 20) + Button("#cfg_button_rclick_config", 80, 20) +
           Button("#cfg_button_skip_part", 0, 30) + Button("#cfg_button_skip_all", 20, 30) +
           Button("#cfg_button_voice01", 0, 40) + Button("#cfg_button_voice02", 20, 40) +
           Button("#button_init", 0, 60) + Button("#button_cancel", 20, 60) + Button("#button_ok", 40, 60);
}

TEST_F(ConfigSceneTest, OptionButtonsShowTheValuesAndWriteThem) {
    OpenSettings(OptionLayout(), {{1, 1}, {11, 7}, {7, 5}, {101, 0}});
    // Effects on; the right-click value 7 has no button; skip 5 is "part".
    ExpectDown({{16, true}, {17, false}, {26, false}, {27, false}, {30, false}, {24, true}, {25, false},
                {40, true}, {41, false}, {11, true}, {12, false}});
    Click(24, 12);  // effects off
    EXPECT_EQ(A(1), 0);
    ExpectDown({{16, false}, {17, true}});
    // The written value does not follow the order of the buttons: skip, the second in the row,
    // writes 2, while the settings button, the last, writes 1.
    Click(24, 22);  // right click: skip
    EXPECT_EQ(A(11), 2);
    ExpectDown({{26, false}, {27, true}, {28, false}});
    Click(84, 22);  // right click: the settings
    EXPECT_EQ(A(11), 1);
    ExpectDown({{27, false}, {30, true}});
    // A voice has a single button that flips its value between 0 and 100, unlike the on and off
    // pairs above. Voice n is kept in A[99 + n].
    Click(4, 42);  // voice 1 toggles off and on again
    EXPECT_EQ(A(100), 0);
    ExpectDown({{40, false}});
    Click(4, 42);
    EXPECT_EQ(A(100), 100);
    Click(24, 42);  // voice 2 on
    EXPECT_EQ(A(101), 100);
}

// A window that takes every screen mode it is given.
class ModeWindow : public TovoGameSDK4th::Base::AppFrame::CWindow {
public:
    bool SetFullScreen(int bpp) override {
        modes.push_back(bpp);
        return true;
    }
    // The last mode asked for is the current one, and 0 stands for the window. Before the first
    // request the list is empty, which also counts as windowed.
    bool IsFullScreen() override { return !modes.empty() && modes.back() != 0; }
    int GetFullScreenBpp() override { return modes.empty() ? 0 : modes.back(); }
    std::vector<int> modes;
};

TEST_F(ConfigSceneTest, ScreenModeButtonsGoFullScreenAndBack) {
    ModeWindow window;
    ClosingApp modeApp{&window};
    OpenSettings(OptionLayout());
    // Set only after the screen is open, so the list of modes holds nothing but what the clicks
    // ask for.
    game->SetApp(&modeApp);
    Click(84, 2);  // 32 bits
    EXPECT_EQ(A(0), 32);
    EXPECT_EQ(window.GetFullScreenBpp(), 32);
    // Two buttons are down in full screen: the full screen button for any depth other than 0, and
    // the one of the depth itself.
    ExpectDown({{11, false}, {12, true}, {13, false}, {14, false}, {15, true}});
    Click(44, 2);  // 16 bits
    EXPECT_EQ(A(0), 16);
    ExpectDown({{12, true}, {13, true}, {15, false}});
    Click(4, 2);  // the window
    EXPECT_EQ(A(0), 0);
    EXPECT_EQ(window.modes, (std::vector<int>{32, 16, 0}));
    ExpectDown({{11, true}, {12, false}, {13, false}});
    // game belongs to the fixture and outlives modeApp and window, which are locals of this test,
    // so it must not keep pointing at them.
    game->SetApp(&app);
}

TEST_F(ConfigSceneTest, DefaultCancelAndOkButtons) {
    OpenSettings(OptionLayout(), {{1, 1}, {4, 33}});
    Click(24, 12);  // effects off
    Click(4, 62);   // default values
    EXPECT_EQ(A(1), 1);
    EXPECT_EQ(A(4), 50);
    ExpectDown({{16, true}, {17, false}});
    Click(24, 12);
    EXPECT_EQ(A(1), 0);
    // The values restored are those from when the screen opened, not the defaults set in between:
    // A[4] goes back to 33, not 50. They are back at once, before the scene has changed.
    Click(24, 62);  // cancel: everything as it was on entry, and back
    EXPECT_EQ(A(1), 1);
    EXPECT_EQ(A(4), 33);
    Steps(25);
    EXPECT_EQ(SceneId(), 0);

    // Opened directly, not through OpenSettings, which would make a new game and reset the values.
    // A[1] is 1 here from the cancel, so the 0 at the end can only come from the click that OK
    // kept.
    Open(DuruZudo::kSceneConfig);
    Click(24, 12);
    Click(44, 62);  // OK keeps the change
    Steps(25);
    EXPECT_EQ(SceneId(), 0);
    EXPECT_EQ(A(1), 0);
}

TEST_F(ConfigSceneTest, DraggingASliderWritesItsValueAndTheHoverFollows) {
    OpenSettings(Slider("#mater_bgm_volume", 10, 50) + Slider("#mater_wait_speed", 10, 80, "50"), {{8, 80}, {13, 1}});
    EXPECT_EQ(Settings()->GetSlider(4)->GetValue(), 80);
    // The value is scaled from the 0 to 200 of A[12] to the slider's own maximum: 100 x 50 / 200 =
    // 25.
    EXPECT_EQ(Settings()->GetSlider(3)->GetValue(), 25) << "A[12] = 100 of 200 on a maximum of 50";
    // A slider's hover effect has the number 100 + its index: 104 for the volume slider, 103 for
    // the wait slider.
    auto* hover = Settings()->GetMenu().GetHoverSet();
    pointer->pos = POINT{35, 51};
    Step({0});  // held over the fill: 25 x 101 / 50
    EXPECT_EQ(Settings()->GetSlider(4)->GetValue(), 50);
    EXPECT_EQ(A(8), 50);
    ASSERT_NE(hover->GetEffect(104), nullptr);
    EXPECT_TRUE(hover->GetEffect(104)->IsShow());
    pointer->pos = POINT{0, 51};
    Step({0});  // the left margin reaches 0
    EXPECT_EQ(A(8), 0);
    // The margin is what makes the maximum reachable: the last pixel of the fill, offset 49, gives
    // only 49 x 101 / 50 = 98. Offset 59 lies past the fill and is held at 100.
    pointer->pos = POINT{69, 51};
    Step({0});  // the right margin reaches the maximum
    EXPECT_EQ(A(8), 100);
    // With 50 steps for a range of 200 each step is worth 4, so 49 writes 49 x 4 = 196.
    pointer->pos = POINT{59, 81};
    Step({0});  // the wait slider: 49 x 51 / 50 = 49 of 50, 196 of 200
    EXPECT_EQ(A(12), 196);
    EXPECT_TRUE(hover->GetEffect(103)->IsShow() && !hover->GetEffect(103)->IsHiding());
    // The volume slider's effect may still be fading out in this frame, so shown but hiding is
    // accepted too. Only after the 30 frames below must an effect be gone completely.
    EXPECT_FALSE(hover->GetEffect(104)->IsShow() && !hover->GetEffect(104)->IsHiding());
    pointer->pos = POINT{150, 110};
    Steps(30);
    EXPECT_FALSE(hover->GetEffect(103)->IsShow());
    EXPECT_EQ(A(12), 196) << "released, the value stays";
}

// DigitsOf is static and works from its two arguments alone, so this test needs neither a frame
// nor a layout.
TEST(ConfigSceneDigits, NumbersShowTheirValueAndTheWaitFactor) {
    struct Row {
        int number, value;
        std::vector<std::pair<int, int>> digits;  // (entry, position)
    };
    // Digits come last one first, from position 0 leftwards: 10 is entry 0 at 0, then entry 1 at
    // 1. Number 3 shows (200 - value) / 100 cut to one decimal, with entries 10 and 11 fixed at
    // positions 3 and 1: 55 leaves 145, shown as 1.4. Below zero it is held at 0. INT_MIN is held
    // at 2147483647; without its last digit that is 214748364, whose last two digits give 6 and 4.
    const Row rows[] = {
        {0, 0, {{0, 0}}},
        {4, 9, {{9, 0}}},
        {4, 10, {{0, 0}, {1, 1}}},
        {6, 100, {{0, 0}, {0, 1}, {1, 2}}},
        {3, 100, {{10, 3}, {1, 2}, {11, 1}, {0, 0}}},  // 1.0
        {3, 0, {{10, 3}, {2, 2}, {11, 1}, {0, 0}}},    // 2.0
        {3, 55, {{10, 3}, {1, 2}, {11, 1}, {4, 0}}},   // 1.4
        {3, 250, {{10, 3}, {0, 2}, {11, 1}, {0, 0}}},  // past the scale: 0.0
        {3, INT_MIN, {{10, 3}, {6, 2}, {11, 1}, {4, 0}}},  // a script's value: 200 - INT_MIN held at INT_MAX
    };
    for (const Row& row : rows) {
        const auto d = CExecuteConfigScene::DigitsOf(row.number, row.value);
        std::vector<std::pair<int, int>> got;
        // Only the first count entries are read. They are compared as a sequence, so their order
        // matters as well as their places.
        for (int i = 0; i < d.count; ++i) got.emplace_back(d.digit[i].entry, d.digit[i].position);
        EXPECT_EQ(got, row.digits) << row.number << " " << row.value;
    }
}

}  // namespace
}  // namespace gloam::testing
