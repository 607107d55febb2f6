// The story's own screens: the choice answers (1 x 3 cells of 256 x 44:
// normal, over, down) and the panel behind them, the value plate at the
// right edge (background, three row labels, the row frame, the value bar
// and its glow, a 12 x 3 grid of digits), and the staff roll: background,
// a frame with two windows, the flicker overlay, eight credit cards and the
// seven pictures of the first ending.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/demo/Screens.h"
#include "tools/demo/Widgets.h"

namespace demo {

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// ---- choices ----

struct AnswerText {
    const char* base;
    const char* english;
    const char* japanese;
};

const std::vector<AnswerText>& Answers() {
    static const std::vector<AnswerText> answers = {
        {"obj\\c_001_002", "Go left", "左の道を行く"},  {"obj\\c_001_003", "Go right", "右の道を行く"},
        {"obj\\c_001_004", "Ask", "たずねる"},          {"obj\\c_001_005", "Wait", "待つ"},
        {"obj\\c_001_006", "Leave", "立ち去る"},
    };
    return answers;
}

Canvas AnswerSheet(const AnswerText& a) {
    const std::vector<ButtonState> rows = {ButtonState::Normal, ButtonState::Over, ButtonState::Down};
    ButtonLook look;
    look.label = TextStyle{Face::PGothic, 18, true};
    look.radius = 8;
    look.inset = 2;
    look.fillAlpha = 0xf0;
    return ButtonSheet(256, 44, {std::string(a.japanese) + "  " + a.english}, rows, look);
}

// The panel's picture covers (112, 72) to (688, 492); its body keeps below
// the value plate (up to y 190) and above the message window's buttons and
// their tips (from y 414), around the answers at x 272 to 528, y 208 to 402.
// The caption stands in the column left of the answers.
Canvas ChoicePanel() {
    Canvas c(576, 420, 0x00000000);
    const Rect body{0, 124, 576, 212};
    c.RoundBox(body, 16, WithAlpha(0x182240, 0xd8), WithAlpha(0x080c1c, 0xd8));
    c.RoundFrame(body, 16, 2, WithAlpha(0xb0c4f0, 0xe8));
    c.TextCentred(Rect{0, 190, 152, 32}, "選択", TextStyle{Face::PGothic, 26, true, Rgb(0xe8eeff)});
    c.TextCentred(Rect{0, 224, 152, 24}, "CHOICE", TextStyle{Face::PGothic, 16, true, Rgb(0xb0c4f0)});
    c.Fill(Rect{152, 140, 1, 180}, WithAlpha(0xb0c4f0, 0x90));
    return c;
}

// ---- the value plate (drawn at x 488; rows every 61 pixels) ----

constexpr int kPlateWidth = 312;
constexpr int kPlateHeight = 190;
constexpr int kRowWidth = 272;
constexpr int kRowHeight = 58;
constexpr int kBarWidth = 110;
constexpr int kBarHeight = 8;
constexpr int kDigitCell = 24;

Canvas PlateBackground() {
    Canvas c(kPlateWidth, kPlateHeight);
    c.RoundBox(Rect{0, -12, kPlateWidth + 12, kPlateHeight + 12}, 12, WithAlpha(0x101828, 0xc8),
               WithAlpha(0x202c48, 0xc8));
    c.RoundFrame(Rect{0, -12, kPlateWidth + 12, kPlateHeight + 12}, 12, 1, WithAlpha(0x90a8d8, 0xc0));
    return c;
}

Canvas RowFrame() {
    Canvas c(kRowWidth, kRowHeight);
    c.RoundBox(Rect{2, 4, kRowWidth - 8, kRowHeight - 8}, 6, WithAlpha(0x2a3658, 0xb0));
    // The bar's trough.
    c.Fill(Rect{47, 16, kBarWidth, kBarHeight}, Rgb(0x0a0e18));
    return c;
}

Canvas RowLabel(const char* text, uint32_t rgb) {
    Canvas c(44, kRowHeight);
    c.RoundBox(Rect{4, 8, 36, 42}, 5, Rgb(rgb));
    c.TextCentred(Rect{4, 17, 36, 24}, text, TextStyle{Face::Gothic, 18, true, Rgb(0xffffff)});
    return c;
}

Canvas Bar(uint32_t left, uint32_t right) {
    Canvas c(kBarWidth, kBarHeight);
    c.HorizontalGradient(c.Bounds(), Rgb(left), Rgb(right));
    return c;
}

// Row 0 the digits of a value, row 1 a negative change (11: minus), row 2
// a positive change (10: plus).
Canvas Digits() {
    Canvas c(kDigitCell * 12, kDigitCell * 3);
    const uint32_t colours[3] = {0xf0f4ff, 0xff7a6a, 0x7affa0};
    for (int row = 0; row < 3; ++row) {
        const TextStyle style{Face::Gothic, 20, true, Rgb(colours[row]), 1, Rgb(0x000000)};
        for (int d = 0; d < 10; ++d) {
            c.TextCentred(Rect{d * kDigitCell, row * kDigitCell, kDigitCell, kDigitCell}, std::to_string(d), style);
        }
        if (row == 2) c.TextCentred(Rect{10 * kDigitCell, row * kDigitCell, kDigitCell, kDigitCell}, "+", style);
        if (row == 1) c.TextCentred(Rect{11 * kDigitCell, row * kDigitCell, kDigitCell, kDigitCell}, "-", style);
    }
    return c;
}

// ---- the staff roll ----

constexpr Rect kPictureWindow{6, 8, 300, 432};  // the ending pictures, at (72, 84)
// The credit cards are drawn at (380, 78), 6 pixels higher than the
// pictures; clear around their text, they show through a window level with
// the pictures' one.
constexpr Rect kCreditWindow{314, 8, 340, 432};

Canvas RollBackground() {
    Canvas c(kScreenWidth, kScreenHeight);
    c.VerticalGradient(c.Bounds(), Rgb(0x06080f), Rgb(0x1a1228));
    for (int i = 0; i < 60; ++i) {
        const double x = (i * 137) % kScreenWidth, y = (i * 59) % kScreenHeight;
        c.Disc(x, y, 1.0 + i % 3 * 0.5, WithAlpha(0xd8e0ff, 0x60 + i % 4 * 0x20));
    }
    return c;
}

Canvas RollFrame() {
    Canvas c(668, 448);
    c.RoundBox(c.Bounds(), 10, Rgb(0x2a2036), Rgb(0x120c1c));
    for (const Rect& window : {kPictureWindow, kCreditWindow}) {
        c.Fill(window, 0x00000000);
        c.Frame(Rect{window.x - 2, window.y - 2, window.w + 4, window.h + 4}, 2, Rgb(0xc8b490));
    }
    return c;
}

Canvas Flicker() {
    Canvas c(kPictureWindow.w, kPictureWindow.h);
    for (int y = 0; y < c.Height(); y += 3) c.Fill(Rect{0, y, c.Width(), 1}, WithAlpha(0xfff0d0, 0x30));
    c.Glow(150, 216, 200, WithAlpha(0xfff0d0, 0x40));
    return c;
}

struct Credit {
    const char* role;
    const char* roleJapanese;
    std::vector<const char*> names;
};

const std::vector<Credit>& Credits() {
    static const std::vector<Credit> credits = {
        {"SCENARIO", "シナリオ", {"Demo Writer", "デモ作家"}},
        {"PROGRAM", "プログラム", {"Engine Team", "エンジン班"}},
        {"GRAPHICS", "グラフィック", {"Canvas Code", "キャンバス"}},
        {"MUSIC", "音楽", {"Synth Score", "シンセ譜"}},
        {"VOICE", "声", {"Formant Pair", "フォルマント"}},
        {"TEST", "テスト", {"Auto Player", "自動プレイヤー"}},
        {"SPECIAL THANKS", "協力", {"Everyone", "みなさん"}},
        {"THE END", "おわり", {"Thank you for playing", "遊んでくれてありがとう"}},
    };
    return credits;
}

Canvas CreditCard(const Credit& credit) {
    Canvas c(kCreditWindow.w, kCreditWindow.h);
    const TextStyle role{Face::PGothic, 26, true, Rgb(0xf0d8a8), 0, 0, 2};
    const TextStyle japanese{Face::PMincho, 20, false, Rgb(0xd8c8b0)};
    const TextStyle name{Face::PGothic, 22, false, Rgb(0xffffff)};
    c.TextCentred(Rect{0, 130, c.Width(), 34}, credit.role, Canvas::Fit(credit.role, role, c.Width() - 20));
    c.TextCentred(Rect{0, 170, c.Width(), 26}, credit.roleJapanese, japanese);
    int y = 230;
    for (const char* n : credit.names) {
        c.TextCentred(Rect{0, y, c.Width(), 28}, n, Canvas::Fit(n, name, c.Width() - 20));
        y += 36;
    }
    return c;
}

// A landscape in the colours of the time of day: sky, sun or moon, hills.
Canvas EndingPicture(int index) {
    struct Look {
        uint32_t skyTop, skyBottom, light, hillNear, hillFar;
    };
    static const Look looks[7] = {
        {0x20305c, 0xf0a070, 0xfff0c0, 0x2a3a24, 0x4a5a48}, {0x3a78c8, 0xa8d8f8, 0xffffe0, 0x3a7a34, 0x6a9a70},
        {0x4a88d8, 0xd0e8ff, 0xffffff, 0x4a8a3a, 0x7aa880}, {0x6a5aa8, 0xf8a860, 0xffd080, 0x3a3a2a, 0x5a4a48},
        {0x2a1a48, 0xc86070, 0xffb080, 0x221a24, 0x3a2a3a}, {0x080c20, 0x22305a, 0xf0f0ff, 0x0a0e14, 0x1a2030},
        {0x101830, 0x405880, 0xfff8e0, 0x141c24, 0x28344a},
    };
    const Look& l = looks[index % 7];
    Canvas c(kPictureWindow.w, kPictureWindow.h);
    c.VerticalGradient(Rect{0, 0, c.Width(), 300}, Rgb(l.skyTop), Rgb(l.skyBottom));
    c.Fill(Rect{0, 300, c.Width(), c.Height() - 300}, Rgb(l.hillNear));
    c.Glow(80 + index * 24, 110 + (index % 3) * 30, 70, WithAlpha(l.light, 0x90));
    c.Disc(80 + index * 24, 110 + (index % 3) * 30, 22, Rgb(l.light));
    c.Disc(60, 420, 190, Rgb(l.hillFar));
    c.Disc(260, 460, 200, Rgb(l.hillNear));
    char caption[16];
    std::snprintf(caption, sizeof caption, "%d / 7", index + 1);
    c.Text(12, c.Height() - 26, caption, TextStyle{Face::Gothic, 16, true, Rgb(0xffffff)});
    return c;
}

}  // namespace

bool AddChoices(GameFolder& folder) {
    for (const AnswerText& a : Answers()) {
        if (!AddPicture(folder, a.base, AnswerSheet(a), Depth::True24, Plane::Alpha)) return false;
    }
    return AddPicture(folder, "obj\\e_000_000", ChoicePanel(), Depth::True24, Plane::Alpha);
}

bool AddValuePlate(GameFolder& folder) {
    return AddPicture(folder, "obj\\g_000_000", PlateBackground(), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\g_000_001", RowLabel("心", 0xb84a6a), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\g_000_002", RowLabel("技", 0x4a7ab8), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\g_000_003", RowLabel("体", 0x4a9a5a), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\g_000_004", RowFrame(), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\g_000_005", Bar(0x3a8ad8, 0x9ad8ff), Depth::True24, Plane::None) &&
           AddPicture(folder, "obj\\g_000_006", Bar(0xfff0a0, 0xffffff), Depth::True24, Plane::None) &&
           AddPicture(folder, "obj\\g_000_007", Digits(), Depth::True24, Plane::Alpha);
}

bool AddStaffrollPictures(GameFolder& folder) {
    if (!AddPicture(folder, "obj\\i_000_000", RollBackground(), Depth::True24, Plane::None) ||
        !AddPicture(folder, "obj\\i_000_001", RollFrame(), Depth::True24, Plane::Alpha) ||
        !AddPicture(folder, "obj\\i_000_002", Flicker(), Depth::True24, Plane::Alpha)) {
        return false;
    }
    char base[32];
    for (size_t i = 0; i < Credits().size(); ++i) {
        std::snprintf(base, sizeof base, "obj\\i_000_%03zu", i + 3);
        if (!AddPicture(folder, base, CreditCard(Credits()[i]), Depth::True24, Plane::Alpha)) return false;
    }
    for (int i = 0; i < 7; ++i) {
        std::snprintf(base, sizeof base, "obj\\i_001_%03d", i);
        if (!AddPicture(folder, base, EndingPicture(i), Depth::True24, Plane::None)) return false;
    }
    return true;
}

}  // namespace demo
