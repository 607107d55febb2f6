// The pictures of the talk scenes: backgrounds (bg\), event pictures (ev\),
// two characters in several expressions with .alp planes
// (sc\sc9_<expression>_<character>, and the named sprites sc\ch_a, sc\ch_b),
// each character's second rendition (sc_h\sc9_000_<character>), the probe
// that tells the game second renditions exist (sc_h\sc0_000_000), a blinking
// strip of four cells on the keyed green (sc\ch_a_anim), and for every one of
// them but the probe a reduced copy under obj\small\ (an eighth of each
// side, with its own .alp where the picture has transparency), which the
// save thumbnails draw and which ship in the folder archive obj\small.pak.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/Screens.h"

namespace demo {

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kSmallDivisor = 8;
constexpr int kSpriteWidth = 300;
constexpr int kSpriteHeight = 560;
constexpr int kBlinkCells = 4;
constexpr uint32_t kColorKey = 0xff00ff00;

// The picture and its reduced copy (true colour; a plane when the picture has one).
bool AddWithSmall(GameFolder& folder, const std::string& base, const Canvas& canvas, Depth depth, Plane plane) {
    // Whole-number division: a screen of 800 x 600 becomes 100 x 75, a sprite of 300 x 560 becomes
    // 37 x 70.
    const Canvas small = canvas.Reduced(canvas.Width() / kSmallDivisor, canvas.Height() / kSmallDivisor);
    return AddPicture(folder, base, canvas, depth, plane) &&
           AddPicture(folder, "obj\\small\\" + base, small, Depth::True24, plane);
}

// A caption in the upper left corner naming the picture: the message
// window covers the lower part of the screen.
void Label(Canvas& c, const char* text, uint32_t rgb) {
    c.Text(16, 14, text, TextStyle{Face::Gothic, 16, true, Rgb(rgb)});
}

// ---- backgrounds ----

// Flat colours only: the palette path.
Canvas Room() {
    // Later fills cover earlier ones, so the order is from back to front; the strip at 420 lies
    // over the last ten rows of the wall.
    Canvas c(kScreenWidth, kScreenHeight);
    c.Fill(Rect{0, 0, kScreenWidth, 430}, Rgb(0xb8a68c));
    c.Fill(Rect{0, 430, kScreenWidth, 170}, Rgb(0x6a4e34));
    c.Fill(Rect{0, 420, kScreenWidth, 10}, Rgb(0x4a3624));
    // A window with its frame and cross bars.
    c.Fill(Rect{480, 80, 240, 210}, Rgb(0x5a3c26));
    // The pane sits 12 pixels inside the frame on each side: 480 + 12 = 492 and 240 - 24 = 216.
    // The bars are centred on it, the upright one around 492 + 108 = 600.
    c.Fill(Rect{492, 92, 216, 186}, Rgb(0x9cc8ec));
    c.Fill(Rect{596, 92, 8, 186}, Rgb(0x5a3c26));
    c.Fill(Rect{492, 181, 216, 8}, Rgb(0x5a3c26));
    // A bookshelf.
    c.Fill(Rect{70, 160, 200, 270}, Rgb(0x4e3420));
    const uint32_t books[] = {0xa83232, 0x3256a8, 0x2e8a4a, 0xc89a2a, 0x7a3a8a, 0xd0d0c0};
    for (int shelf = 0; shelf < 4; ++shelf) {
        const int top = 172 + shelf * 64;
        c.Fill(Rect{78, top + 52, 184, 6}, Rgb(0x3a2614));
        for (int b = 0; b < 9; ++b) {
            // The heights run from 36 to 49, below the 52 pixels between a shelf's top and its
            // board, so no book reaches out of its shelf. Book 1 on shelf 0 is 36 + 7 = 43 high.
            const int height = 36 + (b * 7 + shelf * 5) % 14;
            // Adding the shelf number shifts the colours by one from shelf to shelf, so equal ones
            // do not stand in columns.
            c.Fill(Rect{84 + b * 19, top + 52 - height, 16, height}, Rgb(books[(b + shelf) % 6]));
        }
    }
    // A table.
    c.Fill(Rect{340, 380, 260, 16}, Rgb(0x8a6440));
    c.Fill(Rect{356, 396, 14, 90}, Rgb(0x6a4a2c));
    c.Fill(Rect{570, 396, 14, 90}, Rgb(0x6a4a2c));
    Label(c, "BG 000  ROOM", 0x2a1c10);
    return c;
}

Canvas Street() {
    Canvas c(kScreenWidth, kScreenHeight);
    c.VerticalGradient(Rect{0, 0, kScreenWidth, 420}, Rgb(0x5a8ccc), Rgb(0xc8dcf0), 10);
    const uint32_t walls[] = {0x8c7a6a, 0x6a7480, 0xa08a70, 0x787068, 0x8a6a5a};
    for (int i = 0; i < 7; ++i) {
        // Houses 110 wide every 118 pixels leave gaps of 8. The first starts at -20, partly off
        // the canvas, and the last ends at 798. The heights follow from the index alone: house 3
        // has 170 + 159 % 150 = 179.
        const int x = i * 118 - 20, height = 170 + (i * 53) % 150, width = 110;
        const Rect house{x, 420 - height, width, height};
        c.Fill(house, Rgb(walls[i % 5]));
        // The bounds keep more than 10 pixels free below the last window and more than 8 to its
        // right. The first house, 170 high with its top at 250, gets rows at 266, 306 and 346; one
        // at 386 would end at 410, which is the limit itself.
        for (int wy = house.y + 16; wy + 24 < house.Bottom() - 10; wy += 40) {
            for (int wx = house.x + 14; wx + 18 < house.Right() - 8; wx += 30) {
                // Lit or dark depends on the position only, so the picture is the same on each
                // run. At (112, 213) the sum is 3 + 5 = 8 and the window is dark; at (142, 213) it
                // is 9 and the window is lit.
                c.Fill(Rect{wx, wy, 18, 24}, Rgb((wx / 30 + wy / 40) % 3 == 0 ? 0xf0e09a : 0x38424e));
            }
        }
    }
    c.Fill(Rect{0, 420, kScreenWidth, 40}, Rgb(0x9a9a92));
    c.Fill(Rect{0, 460, kScreenWidth, 140}, Rgb(0x3c3c40));
    // Seven dashes of 60 pixels, the last from 740 up to the right edge.
    for (int x = 20; x < kScreenWidth; x += 120) c.Fill(Rect{x, 526, 60, 8}, Rgb(0xe8e8e0));
    Label(c, "BG 001  STREET", 0x142038);
    return c;
}

Canvas Sky() {
    Canvas c(kScreenWidth, kScreenHeight);
    c.VerticalGradient(c.Bounds(), Rgb(0x2a64b8), Rgb(0xd8ecfa));
    // The glow goes down first so that the disc lies on top of it with a clear edge.
    c.Glow(640, 110, 140, WithAlpha(0xfff4c0, 0xd0));
    c.Disc(640, 110, 42, Rgb(0xfff8e0));
    const int clouds[][3] = {{150, 200, 90}, {230, 215, 70}, {420, 330, 110}, {530, 345, 80}, {300, 470, 120}};
    for (const auto& cloud : clouds) c.Glow(cloud[0], cloud[1], cloud[2], WithAlpha(0xffffff, 0xe0));
    Label(c, "BG 002  SKY", 0xf4f8ff);
    return c;
}

Canvas Night() {
    Canvas c(kScreenWidth, kScreenHeight);
    c.VerticalGradient(c.Bounds(), Rgb(0x04060e), Rgb(0x1e2a4a));
    // A fixed seed puts the stars in the same places on each run. The arithmetic is unsigned, so
    // its overflow simply wraps.
    uint32_t seed = 20240611u;
    for (int i = 0; i < 160; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the lowest eight are
        // shifted away before the remainder is taken.
        const int x = static_cast<int>((seed >> 8) % kScreenWidth);
        seed = seed * 1103515245u + 12345u;
        // Rows 0 to 439 keep the stars clear of the dark ground that starts at 470.
        const int y = static_cast<int>((seed >> 8) % 440);
        // The top four bits give a radius from 0.6 to 1.8, the top eight an alpha from 0x60 to
        // 0xfe, so even the faintest star shows.
        c.Disc(x + 0.5, y + 0.5, 0.6 + (seed >> 28) * 0.08, WithAlpha(0xffffff, 0x60 + (seed >> 24) % 0x9f));
    }
    c.Glow(180, 120, 100, WithAlpha(0x6070a0, 0x90));
    c.Crescent(180, 120, 40, 196, 108, 36, Rgb(0xf4ecd0));
    c.Fill(Rect{0, 470, kScreenWidth, 130}, Rgb(0x0a0c14));
    Label(c, "BG 003  NIGHT", 0x8090b8);
    return c;
}

// ---- event pictures ----

struct EventLook {
    const char* base;
    const char* numeral;
    uint32_t top, bottom, accent;
};

Canvas EventPicture(const EventLook& look) {
    Canvas c(kScreenWidth, kScreenHeight);
    c.VerticalGradient(c.Bounds(), Rgb(look.top), Rgb(look.bottom));
    for (int i = 0; i < 6; ++i) {
        // Rings 6 wide, from radius 120 out to 356; the outer two pass the upper and lower edges.
        // The alpha falls from 0x90 to 0x2c. It would drop below zero at the ninth ring, so the
        // step must shrink if many are added.
        c.Ring(400, 300, 120 + i * 46, 126 + i * 46, WithAlpha(look.accent, 0x90 - i * 0x14));
    }
    c.Glow(400, 300, 260, WithAlpha(look.accent, 0x50));
    TextStyle numeral{Face::Gothic, 280, true, Rgb(0xffffff)};
    numeral.outline = 6, numeral.outlineColor = WithAlpha(look.accent, 0xff);
    // The box runs from 150 to 450, which puts the numeral on the centre of the rings at (400,
    // 300).
    c.TextCentred(Rect{0, 150, kScreenWidth, 300}, look.numeral, numeral);
    Label(c, (std::string("EVENT ") + look.numeral).c_str(), 0xf8f8f8);
    return c;
}

// Both AddEventPictures and TalkPicture walk this table, so a new row reaches the game folder and
// the lookup together.
const EventLook kEventLooks[] = {
    {"ev\\ev_001", "1", 0x6a1a2a, 0xe88a5a, 0xffd0a0},
    {"ev\\ev_002", "2", 0x0e2a5a, 0x4ab0d8, 0xa0f0ff},
    {"ev\\ev_003", "3", 0x1a4a1a, 0xb8d86a, 0xf0ffb0},
    {"ev\\ev_004", "4", 0x3a1a5a, 0xc87ad8, 0xffc0ff},
    {"ev\\ev_004s", "4S", 0x3a1a5a, 0x7a7ad8, 0xc0d0ff},
};

// ---- characters ----

enum class Expression { Neutral, Smile, Surprised };
enum class Eyes { Open, Half, Closed };

struct Character {
    uint32_t body, bodyDark, skin, hair, eye;
    bool pigtails;
};

// The position in this table is the character's number in the file names: row 0 ends in _000 and
// is also ch_a, row 1 ends in _001 and is ch_b.
const Character kCharacters[] = {
    {0xc84a5a, 0x8a2a3a, 0xf8dcc4, 0x5a3420, 0x2a4a8a, false},
    {0x3a8a6a, 0x1e5a44, 0xf4d8bc, 0x2a2a3a, 0x6a3a1a, true},
};

// The size matters for open eyes only; half and closed ones have fixed boxes 24 wide around the
// same two centres.
void DrawEyes(Canvas& c, Eyes eyes, uint32_t rgb, double size) {
    for (double x : {112.0, 188.0}) {
        switch (eyes) {
            case Eyes::Open:
                // White, iris and glint are laid over one another in this order. At size 15 the
                // iris has radius 9, and the glint sits 3 pixels right of the centre.
                c.Disc(x, 150, size, Rgb(0xffffff));
                c.Disc(x, 152, size * 0.6, Rgb(rgb));
                c.Disc(x + size * 0.2, 148, size * 0.18, Rgb(0xffffff));
                break;
            case Eyes::Half: c.RoundBox(Rect{static_cast<int>(x) - 12, 148, 24, 8}, 4, Rgb(rgb)); break;
            case Eyes::Closed: c.RoundBox(Rect{static_cast<int>(x) - 12, 151, 24, 3}, 1.5, Rgb(0x3a2a22)); break;
        }
    }
}

void DrawMouth(Canvas& c, Expression expression) {
    switch (expression) {
        case Expression::Neutral: c.RoundBox(Rect{132, 198, 36, 5}, 2.5, Rgb(0x8a3a3a)); break;
        case Expression::Smile: c.Crescent(150, 192, 22, 150, 180, 24, Rgb(0x9a2a3a)); break;
        case Expression::Surprised:
            c.Disc(150, 204, 14, Rgb(0x7a2030));
            c.Disc(150, 208, 7, Rgb(0xd06070));
            break;
    }
}

// One character on a transparent picture: capsule body, round head, hair,
// and the face of the expression; the second rendition wears another colour.
Canvas Sprite(const Character& ch, Expression expression, Eyes eyes, bool secondRendition) {
    // The ground must start out fully transparent: it becomes the alpha plane of the picture, and
    // lets the background of BlinkStrip show around the figure.
    Canvas c(kSpriteWidth, kSpriteHeight, 0x00000000);
    const uint32_t body = secondRendition ? 0xe8e0c8 : ch.body, dark = secondRendition ? 0xa89c80 : ch.bodyDark;
    c.RoundBox(Rect{58, 228, 184, 326}, 84, Rgb(body), Rgb(dark));
    c.RoundBox(Rect{126, 228, 48, 40}, 12, Rgb(ch.skin));
    // The second rendition keeps the character's own colour in this mark on the chest, which still
    // tells the two apart when their bodies look alike.
    if (secondRendition) c.Crescent(150, 300, 30, 150, 286, 26, Rgb(ch.body));
    // Drawn before the head, whose hair disc then covers their inner edge: the left one reaches x
    // = 82, the head starts at 46.
    if (ch.pigtails) {
        c.Disc(44, 150, 38, Rgb(ch.hair));
        c.Disc(256, 150, 38, Rgb(ch.hair));
    }
    c.Disc(150, 130, 104, Rgb(ch.hair));
    // The face is smaller than the hair and 20 pixels lower, so 32 pixels of hair show at the
    // crown while the chin, at 242, reaches below the hair's edge at 234.
    c.Disc(150, 150, 92, Rgb(ch.skin));
    // This hair goes over the skin but under the eyes, cheeks and mouth, which therefore have to
    // follow it.
    c.Crescent(150, 96, 96, 150, 150, 84, Rgb(ch.hair));
    DrawEyes(c, eyes, ch.eye, expression == Expression::Surprised ? 15 : 12);
    if (expression == Expression::Smile) {
        c.Glow(96, 182, 18, WithAlpha(0xf07080, 0x90));
        c.Glow(204, 182, 18, WithAlpha(0xf07080, 0x90));
    }
    DrawMouth(c, expression);
    return c;
}

// Sprite takes the eyes apart from the expression so that BlinkStrip can move them on a neutral
// face; elsewhere this pairing keeps a smile with closed eyes.
Eyes EyesOf(Expression expression) { return expression == Expression::Smile ? Eyes::Closed : Eyes::Open; }

std::string Three(int n) {
    const std::string digits = std::to_string(n);
    // Holds for 0 to 999, so 7 gives 007. With four digits the subtraction would wrap around and
    // the string could not be built.
    return std::string(3 - digits.size(), '0') + digits;
}

// The four cells of a blink, side by side: on the keyed green for the strip,
// on transparency for its reduced copy.
Canvas BlinkStrip(const Character& ch, uint32_t background) {
    // Half stands on both sides of Closed, so the strip can run round from the last cell to the
    // first without a jump.
    const Eyes cells[kBlinkCells] = {Eyes::Open, Eyes::Half, Eyes::Closed, Eyes::Half};
    Canvas strip(kSpriteWidth * kBlinkCells, kSpriteHeight, background);
    for (int i = 0; i < kBlinkCells; ++i) {
        strip.Draw(Sprite(ch, Expression::Neutral, cells[i], false), i * kSpriteWidth, 0);
    }
    return strip;
}

}  // namespace

bool AddBackgrounds(GameFolder& folder) {
    // The first two pictures are stored with a palette, the two with smooth full-height gradients
    // in true colour. The chain stops at the first picture that cannot be added.
    return AddWithSmall(folder, "bg\\bg_000", Room(), Depth::Palette8, Plane::None) &&
           AddWithSmall(folder, "bg\\bg_001", Street(), Depth::Palette8, Plane::None) &&
           AddWithSmall(folder, "bg\\bg_002", Sky(), Depth::True24, Plane::None) &&
           AddWithSmall(folder, "bg\\bg_003", Night(), Depth::True24, Plane::None);
}

bool AddEventPictures(GameFolder& folder) {
    for (const EventLook& look : kEventLooks) {
        if (!AddWithSmall(folder, look.base, EventPicture(look), Depth::True24, Plane::None)) return false;
    }
    return true;
}

// Draws a background or event picture again from its base name, without looking into a game
// folder. Other names, those of the characters among them, return false and leave *picture
// untouched.
bool TalkPicture(const std::string& base, Canvas* picture) {
    struct Background {
        const char* base;
        Canvas (*draw)();
    };
    // Holds functions rather than canvases, so only the picture asked for is drawn. The names must
    // match those in AddBackgrounds.
    static const Background backgrounds[] = {
        {"bg\\bg_000", Room}, {"bg\\bg_001", Street}, {"bg\\bg_002", Sky}, {"bg\\bg_003", Night}};
    for (const Background& b : backgrounds) {
        if (base != b.base) continue;
        *picture = b.draw();
        return true;
    }
    for (const EventLook& look : kEventLooks) {
        if (base != look.base) continue;
        *picture = EventPicture(look);
        return true;
    }
    return false;
}

bool AddCharacters(GameFolder& folder) {
    const Expression expressions[] = {Expression::Neutral, Expression::Smile, Expression::Surprised};
    for (int who = 0; who < 2; ++who) {
        const Character& ch = kCharacters[who];
        const std::string name = who == 0 ? "sc\\ch_a" : "sc\\ch_b";
        // The named sprite is the same drawing as the character's sc9_001 picture below: neutral,
        // with open eyes.
        if (!AddWithSmall(folder, name, Sprite(ch, Expression::Neutral, Eyes::Open, false), Depth::True24,
                          Plane::Alpha)) {
            return false;
        }
        for (int e = 0; e < 3; ++e) {
            // Expressions count from 1 in the names: sc9_001_000 is the first character neutral,
            // sc9_003_001 the second one surprised.
            const std::string base = "sc\\sc9_" + Three(e + 1) + "_" + Three(who);
            if (!AddWithSmall(folder, base, Sprite(ch, expressions[e], EyesOf(expressions[e]), false), Depth::True24,
                              Plane::Alpha)) {
                return false;
            }
        }
        // Only the neutral face has a second rendition, under the expression number 000 that the
        // sc folder does not use.
        if (!AddWithSmall(folder, "sc_h\\sc9_000_" + Three(who), Sprite(ch, Expression::Neutral, Eyes::Open, true),
                          Depth::True24, Plane::Alpha)) {
            return false;
        }
    }
    // Its presence alone matters.
    if (!AddPicture(folder, "sc_h\\sc0_000_000", Canvas(8, 8, Rgb(0x808080)), Depth::True24, Plane::None)) {
        return false;
    }
    // The strip is loaded with the colour key; its reduced copy without, so
    // that one carries an .alp plane.
    const Canvas reduced = BlinkStrip(kCharacters[0], 0x00000000)
                               .Reduced(kSpriteWidth / kSmallDivisor * kBlinkCells, kSpriteHeight / kSmallDivisor);
    // AddWithSmall does not fit here, as the two strips need different backgrounds. The reduced
    // one is 300 / 8 * 4 = 148 wide, 37 a cell; reducing the whole 1200 to 150 would not give four
    // cells of whole width.
    return AddPicture(folder, "sc\\ch_a_anim", BlinkStrip(kCharacters[0], kColorKey), Depth::True24, Plane::None) &&
           AddPicture(folder, "obj\\small\\sc\\ch_a_anim", reduced, Depth::True24, Plane::Alpha);
}

}  // namespace demo
