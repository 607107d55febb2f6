// Logo, title and main menu pictures.  The scenes draw them at fixed places
// on the 800 x 600 screen: the logo parts over the first logo, the title
// parts over the night-sky background, the menu buttons at (24, 270 + 30 i).
#include <cmath>
#include <cstdint>

#include "tools/demo/Screens.h"
#include "tools/demo/Widgets.h"

namespace demo {

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr uint32_t kGold = 0xe8d8b0;
constexpr uint32_t kMoon = 0xf4ecd0;

// A crescent moon lit from the lower left.
void Crescent(Canvas& c, double cx, double cy, double radius, uint32_t rgb) {
    // The second circle, which leaves the light on the lower left, sits half a radius away: for
    // radius 30 it is 12 right and 9 up, with radius 27.
    c.Crescent(cx, cy, radius, cx + radius * 0.4, cy - radius * 0.3, radius * 0.9, Rgb(rgb));
}

// Stars from a fixed seed, so every build draws the same sky.
void Stars(Canvas& c, const Rect& area, int count, uint32_t seed) {
    auto next = [&seed]() {
        // The unsigned product wraps modulo 2^32, so the sequence is the same on every platform.
        // Bits 8 to 23 become a fraction from 0 up to but not including 1; the lowest bits of such
        // a generator repeat too soon to use.
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xffff) / 0x10000;
    };
    for (int i = 0; i < count; ++i) {
        // Each star takes six numbers in turn: x, y, two for size, one for alpha, one for colour.
        // Adding or dropping a draw moves all later stars.
        const double x = area.x + next() * area.w, y = area.y + next() * area.h;
        // Multiplying two fractions favours small stars: sizes run from 0.5 to just under 1.8 but
        // average about 0.83. C++ may make the two calls in either order, which leaves the product
        // unchanged.
        const double size = 0.5 + next() * next() * 1.3;
        const auto alpha = static_cast<uint32_t>(0x50 + next() * 0xaf);
        c.Disc(x, y, size, WithAlpha(next() < 0.3 ? 0xd8e4ff : 0xffffff, alpha));
    }
}

// A range of hills: everything below a wavy line, the line anti-aliased.
void Hills(Canvas& c, double base, double amplitude, double phase, uint32_t rgb) {
    for (int x = 0; x < c.Width(); ++x) {
        // The weights 0.6 and 0.4 add up to 1, so the line stays within amplitude of base: 470 and
        // 26 keep it between 444 and 496.
        const double top =
            base - amplitude * (0.6 * std::sin(x * 0.011 + phase) + 0.4 * std::sin(x * 0.027 + 2 * phase));
        const int first = static_cast<int>(std::floor(top));
        // The edge pixel is covered by the part of it below the line: a top of 450.3 blends row
        // 450 at 0.7, and the solid column starts at row 451.
        c.Blend(x, first, Rgb(rgb), 1.0 - (top - first));
        c.BlendRect(Rect{x, first + 1, 1, c.Height() - first - 1}, Rgb(rgb));
    }
}

// A caption centred on a transparent picture of its own size.
Canvas Caption(int width, int height, const char* utf8, const TextStyle& style) {
    // Clear pixels carry the text's own colour at alpha zero.
    Canvas c(width, height, style.color & 0x00ffffffu);
    // Fitting to 8 pixels less than the picture leaves 4 on either side once centred.
    c.TextCentred(c.Bounds(), utf8, Canvas::Fit(utf8, style, width - 8));
    return c;
}

Canvas FirstLogo() {
    Canvas c(kScreenWidth, kScreenHeight);
    c.VerticalGradient(c.Bounds(), Rgb(0x05060c), Rgb(0x0b0e1c));
    c.Glow(400, 290, 400, WithAlpha(0x1c2450, 0xc0));
    // The emblem above the name (logo part 2 sits at (296, 256)).
    c.Ring(400, 160, 54, 60, Rgb(kGold));
    c.Ring(400, 160, 45, 47, WithAlpha(kGold, 0x80));
    Crescent(c, 400, 160, 34, kGold);
    // The two rules flank the name: they end at x 280 and start again at 520, 16 pixels clear of
    // the 208 wide part at 296. Rows 299 and 300 straddle its middle, 256 + 88 / 2.
    c.BlendRect(Rect{120, 299, 160, 2}, WithAlpha(kGold, 0x90));
    c.BlendRect(Rect{520, 299, 160, 2}, WithAlpha(kGold, 0x90));
    return c;
}

// Stored as Palette8, so all its shades together have to share 256 palette entries.
Canvas SecondLogo() {
    Canvas c(kScreenWidth, kScreenHeight);
    c.VerticalGradient(c.Bounds(), Rgb(0x0e1420), Rgb(0x020306), 24);
    c.Fill(Rect{0, 262, kScreenWidth, 96}, Rgb(0x182234));
    c.Fill(Rect{0, 262, kScreenWidth, 1}, Rgb(0x44587a));
    c.Fill(Rect{0, 357, kScreenWidth, 1}, Rgb(0x44587a));
    Crescent(c, 400, 180, 30, 0xc8d4ec);
    c.TextCentred(Rect{0, 226, kScreenWidth, 28}, "Powered by", TextStyle{Face::PGothic, 20, false, Rgb(0x90a0b8)});
    TextStyle name{Face::PMincho, 72, true, Rgb(0xf0f0f0)};
    name.shadow = 3;
    c.TextCentred(Rect{0, 262, kScreenWidth, 96}, "Gloamer", name);
    c.TextCentred(Rect{0, 372, kScreenWidth, 30}, "ゲームエンジン", TextStyle{Face::PGothic, 22, false, Rgb(0xb0c0d8)});
    return c;
}

Canvas NightSky() {
    Canvas c(kScreenWidth, kScreenHeight);
    // Three bands stacked without a gap (320 + 170 + 110 = 600), each starting in the colour the
    // last one ended with; change a shared colour in both places or a seam shows.
    c.VerticalGradient(Rect{0, 0, kScreenWidth, 320}, Rgb(0x060919), Rgb(0x1d1f4e));
    c.VerticalGradient(Rect{0, 320, kScreenWidth, 170}, Rgb(0x1d1f4e), Rgb(0x70405e));
    c.VerticalGradient(Rect{0, 490, kScreenWidth, 110}, Rgb(0x70405e), Rgb(0x2a1830));
    Stars(c, Rect{0, 0, kScreenWidth, 430}, 240, 20240501u);
    c.Glow(150, 110, 90, WithAlpha(0x40406a, 0x90));
    Crescent(c, 150, 110, 36, kMoon);
    // Painted back to front: the nearer, darker range goes last and covers the foot of this one.
    Hills(c, 470, 26, 1.3, 0x1a1530);
    Hills(c, 530, 34, 0.4, 0x0c0a16);
    return c;
}

Canvas TitleLettering() {
    Canvas c(344, 240, 0x00ffffff);
    TextStyle name{Face::PMincho, 60, true, Rgb(0xf6f0e0)};
    name.outline = 2, name.outlineColor = 0xc0201a40, name.shadow = 3;
    c.TextCentred(Rect{0, 12, 344, 64}, "Gloamer", Canvas::Fit("Gloamer", name, 330));
    TextStyle demo{Face::PMincho, 96, true, Rgb(0xffd27a)};
    demo.outline = 3, demo.outlineColor = 0xd02a1a10;
    c.TextCentred(Rect{0, 80, 344, 104}, "デモ", demo);
    // The rule covers x 48 to 295 in row 196, so the dots are centred on y 196.5, 2 pixels beyond
    // either end.
    c.BlendRect(Rect{48, 196, 248, 1}, WithAlpha(0xffd27a, 0xb0));
    c.Disc(46, 196.5, 2.5, Rgb(0xffd27a));
    c.Disc(298, 196.5, 2.5, Rgb(0xffd27a));
    TextStyle tagline{Face::PGothic, 18, false, Rgb(0xe0d8f0)};
    tagline.outline = 1, tagline.outlineColor = 0x80100c20;
    c.TextCentred(Rect{0, 206, 344, 26}, "黄昏のデモゲーム", tagline);
    return c;
}

Canvas CopyrightLine() {
    Canvas c(320, 24, 0x00d0c8e0);
    const TextStyle style{Face::PGothic, 14, false, 0xe0d0c8e0};
    const char* text = "(C) GLOAMER DEMO PROJECT";
    // Right-aligned by measuring first: the text ends 10 pixels before the edge, so a width of 200
    // would start at x 110.
    c.Text(320 - 10 - Canvas::TextWidth(text, style), 5, text, style);
    return c;
}

}  // namespace

bool AddLogoPictures(GameFolder& folder) {
    TextStyle name{Face::PMincho, 72, true, Rgb(kGold)};
    name.shadow = 2;
    const TextStyle line{Face::PGothic, 20, false, Rgb(0xc8c0a8)};
    // The chain stops at the first picture that cannot be added; those before it stay in the
    // folder.
    return AddPicture(folder, "obj\\a_000_000", FirstLogo(), Depth::True24, Plane::None) &&
           AddPicture(folder, "obj\\a_000_001", Caption(208, 88, "DEMO", name), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\a_000_002", Caption(528, 40, "GLOAMER ENGINE DEMO ・ ゲームエンジンのデモ", line),
                      Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\a_000_003", SecondLogo(), Depth::Palette8, Plane::None);
}

bool AddTitlePictures(GameFolder& folder) {
    TextStyle prompt{Face::PGothic, 22, true, Rgb(0xffffff)};
    prompt.outline = 2, prompt.outlineColor = 0xd0181830;
    return AddPicture(folder, "obj\\b_000_000", NightSky(), Depth::True24, Plane::None) &&
           AddPicture(folder, "obj\\b_000_001", TitleLettering(), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\b_000_002", CopyrightLine(), Depth::True24, Plane::Alpha) &&
           AddPicture(folder, "obj\\b_000_003", Caption(300, 32, "CLICK TO START", prompt), Depth::True24,
                      Plane::Alpha);
}

bool AddMainMenuSheet(GameFolder& folder) {
    // Button i takes column i; the rows run from locked at the top to normal
    // at the bottom.
    const std::vector<std::string> labels = {"NEW GAME", "FROM PROLOGUE", "SKIP PROLOGUE", "LOAD", "QUICK LOAD",
                                             "GALLERY", "REPLAY", "MUSIC", "CONFIG", "EXIT"};
    // This is the reverse of the row order of the five-state sheets on the menu screens, so the
    // two cannot share a list.
    const std::vector<ButtonState> rows = {ButtonState::Locked, ButtonState::DownOver, ButtonState::Down,
                                           ButtonState::Over, ButtonState::Normal};
    const Canvas sheet = ButtonSheet(200, 28, labels, rows, ButtonLook{});
    return AddPicture(folder, "obj\\b_000_004", sheet, Depth::True24, Plane::Alpha);
}

}  // namespace demo
