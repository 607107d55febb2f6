// The message window and what belongs to it: the frame (800 x 168 at
// (0, 432), the speaker's name at (40, 440) and the text from (56, 476)
// inside its body),
// its recoloured twin for the script frame's phase 1, the wait mark (8
// cells of a turning triangle), the two button plates (800 x 40 at
// (0, 560)), the sheet of the 16 message buttons (16 x 5 cells of 48 x 24:
// column k is function k, rows normal, over, down, down and over, locked)
// with their tips (16 x 1 cells of 96 x 20), and the plate of the choice
// layer (576 x 420 at (112, 72), answers from (272, 140) down).  The button
// sheet and the tips are keyed on pure green; the others carry .alp planes.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tools/demo/Screens.h"
#include "tools/demo/Widgets.h"

namespace demo {

namespace {

constexpr int kScreenWidth = 800;
constexpr int kFrameHeight = 168;
constexpr int kPlateHeight = 40;
constexpr uint32_t kKeyGreen = 0xff00ff00;
constexpr int kButtonWidth = 48, kButtonHeight = 24;
constexpr int kTipWidth = 96, kTipHeight = 20;

struct Function {
    const char* label;
    const char* tip;
};

// In the order of the function ids.
const std::vector<Function>& Functions() {
    static const std::vector<Function> functions = {
        {"SAVE", "セーブ"},     {"LOAD", "ロード"},       {"QSAVE", "Qセーブ"},   {"QLOAD", "Qロード"},
        {"BACK", "選択肢へ"},   {"SKIP", "スキップ"},     {"AUTO", "オート"},     {"HIDE", "ウィンドウ消去"},
        {"CONFIG", "設定"},     {"TITLE", "タイトルへ"},  {"EXIT", "終了"},       {"PREV", "前の文"},
        {"NEXT", "次の文"},     {"VOICE", "声をもう一度"}, {"SYS", "システム"},   {"RET", "戻る"},
    };
    return functions;
}

// A window frame in one hue: a translucent body with a lighter rim.  The
// speaker's name stands in the body above the text, on nothing of its own:
// a narration line, which has no name, leaves no empty plate.
Canvas Frame(uint32_t dark, uint32_t light, uint32_t rim) {
    Canvas c(kScreenWidth, kFrameHeight);
    const Rect body{8, 4, kScreenWidth - 16, kFrameHeight - 10};
    c.RoundBox(body, 10, WithAlpha(light, 0xc0), WithAlpha(dark, 0xc0));
    c.RoundFrame(body, 10, 2, WithAlpha(rim, 0xf0));
    c.RoundFrame(body.Inset(5), 7, 1, WithAlpha(rim, 0x50));
    return c;
}

// A triangle pointing down, turned about the cell's centre by `turn` of a
// full turn, with a soft glow behind it.
void Triangle(Canvas& c, const Rect& cell, double turn) {
    const double cx = cell.x + cell.w / 2.0, cy = cell.y + cell.h / 2.0;
    c.Glow(cx, cy, 11, WithAlpha(0xfff0c0, 0x70));
    const double a = turn * 2 * std::numbers::pi;
    double px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        const double angle = a + std::numbers::pi / 2 + i * 2 * std::numbers::pi / 3;
        px[i] = cx + 8 * std::cos(angle) * (0.55 + 0.45 * std::abs(std::cos(a)));
        py[i] = cy + 8 * std::sin(angle);
    }
    // Coverage by 4 x 4 samples a pixel.
    auto inside = [&](double x, double y) {
        bool sign[3];
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            sign[i] = (px[j] - px[i]) * (y - py[i]) - (py[j] - py[i]) * (x - px[i]) >= 0;
        }
        return sign[0] == sign[1] && sign[1] == sign[2];
    };
    for (int y = cell.y; y < cell.Bottom(); ++y) {
        for (int x = cell.x; x < cell.Right(); ++x) {
            int hits = 0;
            for (int s = 0; s < 16; ++s) hits += inside(x + (s % 4 + 0.5) / 4, y + (s / 4 + 0.5) / 4) ? 1 : 0;
            if (hits > 0) c.Blend(x, y, Rgb(0xffe9a0), hits / 16.0);
        }
    }
}

Canvas WaitMark() {
    Canvas c(8 * 24, 24);
    for (int i = 0; i < 8; ++i) Triangle(c, Rect{i * 24, 0, 24, 24}, i / 8.0);
    return c;
}

Canvas Plate(uint32_t top, uint32_t bottom, const char* caption) {
    Canvas c(kScreenWidth, kPlateHeight);
    const Rect bar{0, 4, kScreenWidth, kPlateHeight - 4};
    c.VerticalGradient(bar, WithAlpha(top, 0xd0), WithAlpha(bottom, 0xe8));
    c.Fill(Rect{0, 4, kScreenWidth, 1}, WithAlpha(0xc8d4f0, 0xc0));
    c.Text(kScreenWidth - 120, 14, caption, TextStyle{Face::PGothic, 14, true, WithAlpha(0xc8d4f0, 0xa0)});
    return c;
}

// Pixels at least half covered become opaque, the rest the key colour: the
// game cuts keyed pictures by exact colour, so no edge may blend into it.
Canvas Keyed(const Canvas& drawn) {
    Canvas keyed(drawn.Width(), drawn.Height());
    for (int y = 0; y < drawn.Height(); ++y) {
        for (int x = 0; x < drawn.Width(); ++x) {
            const uint32_t p = drawn.Get(x, y);
            keyed.Set(x, y, (p >> 24) >= 0x80 ? (p | 0xff000000u) : kKeyGreen);
        }
    }
    return keyed;
}

Canvas MessageButtonSheet() {
    std::vector<std::string> labels;
    for (const Function& f : Functions()) labels.push_back(f.label);
    ButtonLook look;
    look.label = TextStyle{Face::PGothic, 12, true};
    look.radius = 4;
    look.fillAlpha = 0xff;
    look.labelMargin = 6;
    // One letter size for every label: the size the longest one fits in.
    for (const std::string& label : labels) {
        look.label = Canvas::Fit(label, look.label, kButtonWidth - 2 * look.inset - look.labelMargin);
    }
    const std::vector<ButtonState> rows = {ButtonState::Normal, ButtonState::Over, ButtonState::Down,
                                           ButtonState::DownOver, ButtonState::Locked};
    return Keyed(demo::ButtonSheet(kButtonWidth, kButtonHeight, labels, rows, look));
}

Canvas Tips() {
    Canvas c(kTipWidth * static_cast<int>(Functions().size()), kTipHeight);
    for (size_t i = 0; i < Functions().size(); ++i) {
        const Rect cell{static_cast<int>(i) * kTipWidth, 0, kTipWidth, kTipHeight};
        c.RoundBox(cell.Inset(1), 5, Rgb(0x202838));
        c.RoundFrame(cell.Inset(1), 5, 1, Rgb(0xb0c4e8));
        const char* tip = Functions()[i].tip;
        c.TextCentred(cell, tip, Canvas::Fit(tip, TextStyle{Face::PGothic, 13, false, Rgb(0xf0f4ff)}, kTipWidth - 8));
    }
    return Keyed(c);
}

Canvas ChoicePlate() {
    Canvas c(576, 420);
    c.RoundBox(c.Bounds(), 14, WithAlpha(0x1a2444, 0xcc), WithAlpha(0x0a1024, 0xcc));
    c.RoundFrame(c.Bounds(), 14, 2, WithAlpha(0x9fb4e0, 0xe0));
    c.TextCentred(Rect{0, 18, 576, 30}, "どうする？", TextStyle{Face::PGothic, 22, true, Rgb(0xe8eeff)});
    c.Fill(Rect{40, 56, 496, 1}, WithAlpha(0x9fb4e0, 0x80));
    return c;
}

}  // namespace

bool AddMessageWindow(GameFolder& folder) {
    return AddPicture(folder, "obj\\f_000_000", Frame(0x0c1430, 0x22305c, 0xa8bce8), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\f_000_004", Frame(0x2c0c1c, 0x5a2240, 0xf0b0c8), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\f_000_001", WaitMark(), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\f_000_002", Plate(0x1c2a50, 0x0c1224, "GAME"), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\f_000_003", Plate(0x3a2450, 0x180c24, "REPLAY"), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\f_001_000", MessageButtonSheet(), Depth::True24, Plane::None) &&
           AddPicture(folder, "obj\\f_001_001", Tips(), Depth::True24, Plane::None) &&
           AddPicture(folder, "obj\\e_000_001", ChoicePlate(), Depth::True24, Plane::Alpha);
}

}  // namespace demo
