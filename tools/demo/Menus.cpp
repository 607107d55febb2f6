// The menu screens' pictures: the menu bar and its hover pictures, the
// backgrounds of the save, load, gallery, replay, music and settings
// screens, their buttons, digit strips, slider parts and thumbnails, and
// the music room's sounds (the settings screen's test sounds).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/demo/OggWriter.h"
#include "tools/demo/Screens.h"
#include "tools/demo/Synth.h"
#include "tools/demo/Widgets.h"

namespace demo {

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr uint32_t kPanel = 0x141a2e;
constexpr uint32_t kAccent = 0x8fa6d8;
// Where the menu bar's panel begins (its divider).
constexpr int kPanelLeft = 656;
// Where the screens draw the hover pictures of the bar's buttons and of
// the music room's controls.
constexpr int kBarHoverX = 576;
constexpr int kControlHoverX = 544;
// The slot frame's line and margin, and the inside of an empty slot.
constexpr uint32_t kSlotFrame = 0x8090b0;
constexpr uint32_t kSlotInside = 0x283048;
const std::vector<ButtonState> kFiveStates = {ButtonState::Normal, ButtonState::Over, ButtonState::Down,
                                              ButtonState::DownOver, ButtonState::Locked};
const std::vector<ButtonState> kThreeStates = {ButtonState::Normal, ButtonState::Over, ButtonState::Down};

std::string Obj(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "obj\\c_000_%03d", number);
    return name;
}

bool Add(GameFolder& folder, const std::string& base, const Canvas& canvas, Plane plane = Plane::None) {
    return AddPicture(folder, base, canvas, Depth::True24, plane);
}

// A sheet of labelled cells, one column a label, one row a state.
Canvas Sheet(int w, int h, const std::vector<std::string>& labels, const std::vector<ButtonState>& rows,
             int labelHeight = 14) {
    return ButtonSheet(w, h, labels, rows, MenuLook(labelHeight), Rgb(kPanel));
}

// A flat screen with its name in the header and the bar's dark panel.
Canvas Background(const char* english, const char* japanese, uint32_t top, uint32_t bottom) {
    Canvas c(kScreenWidth, kScreenHeight);
    c.VerticalGradient(c.Bounds(), Rgb(top), Rgb(bottom), 16);
    c.Fill(Rect{kPanelLeft, 0, kScreenWidth - kPanelLeft, kScreenHeight}, Rgb(kPanel));
    c.Fill(Rect{kPanelLeft, 0, 1, kScreenHeight}, Rgb(kAccent));
    TextStyle title{Face::PGothic, 28, true, Rgb(0xffffff)};
    title.shadow = 2;
    c.Text(24, 18, english, title);
    c.Text(24 + Canvas::TextWidth(english, title) + 16, 26, japanese, TextStyle{Face::PGothic, 18, false, Rgb(0xc8d0e8)});
    c.Fill(Rect{24, 54, 600, 1}, WithAlpha(kAccent, 0xa0));
    return c;
}

// Hover pictures: 100 x 94 cells side by side with a caption each, for
// cells drawn at x `drawnAt` about 20 pixels above their buttons (the menu
// bar's, the settings screen's and the music room's buttons at x 664): the
// caption stands level with its button, in a box no wider than it needs
// that ends just left of the bar's panel (its divider at x 656), and covers
// no button.
Canvas HoverStrip(const std::vector<std::string>& captions, int drawnAt) {
    constexpr int kCell = 100, kMargin = 5, kWidest = 76;
    Canvas c(kCell * static_cast<int>(captions.size()), 94, 0x00ffffff);
    TextStyle style{Face::PGothic, 13, true, Rgb(0xffe8a0)};
    style.outline = 1, style.outlineColor = 0xe0101020;
    const int right = std::min(kCell, kPanelLeft - drawnAt) - 2;
    for (size_t i = 0; i < captions.size(); ++i) {
        const TextStyle fitted = Canvas::Fit(captions[i], style, kWidest - 2 * kMargin);
        const int width = Canvas::TextWidth(captions[i], fitted) + 2 * fitted.outline + 2 * kMargin;
        const Rect box{kCell * static_cast<int>(i) + right - width, 20, width, 28};
        c.RoundBox(box, 6, WithAlpha(0x101828, 0xc0));
        c.RoundFrame(box, 6, 1, WithAlpha(0xffe8a0, 0xc0));
        c.TextCentred(box, captions[i], fitted);
    }
    return c;
}

// Digits 0-9 then the extra signs, one cell each.
Canvas DigitStrip(int w, int h, const std::vector<std::string>& extra, uint32_t rgb = 0xffffff) {
    std::vector<std::string> cells;
    for (int d = 0; d < 10; ++d) cells.push_back(std::to_string(d));
    cells.insert(cells.end(), extra.begin(), extra.end());
    Canvas c(w * static_cast<int>(cells.size()), h, 0x00ffffff & rgb);
    TextStyle digit{Face::Gothic, h - 2, true, Rgb(rgb)};
    digit.outline = 1, digit.outlineColor = 0xc0000000;
    // The signs a size smaller: a slash of the faces spans the whole em, and
    // its outline would leave the strip.
    TextStyle sign = digit;
    sign.height = h - 4;
    for (size_t i = 0; i < cells.size(); ++i)
        c.TextCentred(Rect{w * static_cast<int>(i), 0, w, h}, cells[i], i < 10 ? digit : sign);
    return c;
}

Canvas Caption(int w, int h, const std::string& text, uint32_t back, uint32_t ink) {
    Canvas c(w, h, Rgb(back));
    c.Frame(c.Bounds(), 1, Rgb(ink));
    c.TextCentred(c.Bounds(), text, Canvas::Fit(text, TextStyle{Face::PGothic, h * 3 / 5, true, Rgb(ink)}, w - 8));
    return c;
}

// A thumbnail: a colour field with a big numeral.
Canvas Thumbnail(const std::string& numeral, uint32_t back, uint32_t ink) {
    Canvas c(100, 75);
    c.VerticalGradient(c.Bounds(), Rgb(back), Rgb(ink & 0x7f7f7f));
    c.TextCentred(c.Bounds(), numeral, TextStyle{Face::PGothic, 40, true, Rgb(ink)});
    return c;
}

// The slot frame: five state cells of 107 x 84, a border around a clear
// middle where the thumbnail and the underlay's margin show through.  The
// bottom line lies along the cell's last rows: the gallery's count (8 rows
// from 74 down in the first row of slots, from 72 in the second) stays above
// it.
Canvas SlotFrames() {
    const uint32_t colours[5] = {kSlotFrame, 0x60a0ff, 0xff9a40, 0xffc080, 0x404858};
    Canvas c(107, 420, 0x00000000);
    for (int row = 0; row < 5; ++row) {
        const Rect border{1, 84 * row + 1, 105, 83};
        c.Frame(border, 2, Rgb(colours[row]));
        if (row == 2 || row == 3) c.BlendRect(border.Inset(2), WithAlpha(colours[row], 0x50));
    }
    return c;
}

// The gallery's count cells ("01/02"): 0-9 and the slash in 9 x 8 cells,
// light on a dark plate.  Eight rows are all the count has above the slot
// frame's line: the system faces' digits lose their tops or their counters
// there, so these are drawn pixel by pixel, 5 x 8 each.
Canvas CountDigits() {
    static const char* const kGlyphs[11][8] = {
        {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},
        {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},
        {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#....", "#####"},
        {".###.", "#...#", "....#", "..##.", "....#", "....#", "#...#", ".###."},
        {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#.", "...#."},
        {"#####", "#....", "#....", "####.", "....#", "....#", "#...#", ".###."},
        {"..##.", ".#...", "#....", "####.", "#...#", "#...#", "#...#", ".###."},
        {"#####", "....#", "...#.", "...#.", "..#..", "..#..", "..#..", "..#.."},
        {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", "#...#", ".###."},
        {".###.", "#...#", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},
        {"....#", "...#.", "...#.", "..#..", "..#..", ".#...", ".#...", "#...."},
    };
    constexpr int kW = 9, kH = 8;
    Canvas c(kW * 11, kH, 0xc0101828);
    for (int i = 0; i < 11; ++i) {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < 5; ++x) {
                if (kGlyphs[i][y][x] == '#') c.Set(kW * i + 2 + x, y, Rgb(0xf0f4ff));
            }
        }
    }
    return c;
}

struct SettingsLabel {
    int x, y;
    const char* text;
};

const std::vector<SettingsLabel>& SettingsLabelTable() {
    static const std::vector<SettingsLabel> labels = {
        {20, 102, "SCREEN"}, {20, 132, "DEPTH"},  {20, 162, "EFFECT"}, {20, 192, "WAIT"},
        {20, 226, "BRIGHT"}, {20, 271, "HOVER"},  {20, 301, "CONFIRM"}, {20, 370, "TEXT"},
        {20, 422, "AUTO"},   {20, 475, "WAIT x"}, {330, 102, "SKIP"},  {330, 134, "R-CLICK"},
        {330, 250, "MUSIC"}, {330, 302, "SOUND"}, {330, 354, "VOICE"}, {330, 410, "VOICES"},
    };
    return labels;
}

TextStyle SettingsLabelStyle() { return TextStyle{Face::PGothic, 13, true, Rgb(0xc8d0e8)}; }

Canvas SettingsBackground() {
    Canvas c = Background("CONFIG", "設定", 0x1a2238, 0x0a0e1a);
    for (const SettingsLabel& l : SettingsLabelTable()) c.Text(l.x, l.y, l.text, SettingsLabelStyle());
    return c;
}

std::vector<std::string> Numbered(const char* prefix, int first, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(first + i));
    return out;
}

// A short looping piece for the settings screen's test music.
Pcm TestMusic() {
    constexpr double kSeconds = 6.0;
    Score s(44100, 2, kSeconds, true);
    const int notes[] = {60, 64, 67, 72, 67, 64, 62, 65, 69, 74, 69, 65};
    for (int i = 0; i < 12; ++i) {
        Note n;
        n.start = 0.5 * i;
        n.length = 0.4;
        n.frequency = NoteFrequency(notes[i]);
        n.gain = 0.3;
        n.pan = i % 2 == 0 ? -0.3 : 0.3;
        n.wave = Wave::Triangle;
        s.Add(n);
    }
    return s.Render(0.8);
}

Pcm Burst(double seconds, int midi, Wave wave) {
    Score s(44100, 1, seconds, false);
    Note n;
    n.length = seconds * 0.6;
    n.frequency = NoteFrequency(midi);
    n.endFrequency = NoteFrequency(midi - 12);
    n.gain = 0.5;
    n.wave = wave;
    n.envelope = {0.005, 0.1, 0.5, seconds * 0.3};
    s.Add(n);
    return s.Render(0.7);
}

bool AddOgg(GameFolder& folder, const std::string& path, const Pcm& pcm) {
    std::string ogg;
    return EncodeOgg(pcm, 0.3, &ogg) && folder.Add(path, std::move(ogg));
}

}  // namespace

std::vector<Rect> SettingsLabelBoxes() {
    std::vector<Rect> boxes;
    const TextStyle style = SettingsLabelStyle();
    for (const SettingsLabel& l : SettingsLabelTable()) {
        boxes.push_back(Rect{l.x, l.y, Canvas::TextWidth(l.text, style), style.height});
    }
    return boxes;
}

bool AddMenuBar(GameFolder& folder) {
    const std::vector<std::string> entries = {"SAVE", "LOAD", "GALLERY", "REPLAY", "MUSIC",
                                              "CONFIG", "EXIT", "BACK", "TITLE"};
    const std::vector<std::string> hovers = {"セーブ", "ロード", "ギャラリー", "回想", "音楽",
                                             "設定", "タイトルへ", "終了", "戻る"};
    return Add(folder, Obj(4), Sheet(128, 28, entries, kFiveStates), Plane::None) &&
           Add(folder, Obj(6), HoverStrip(hovers, kBarHoverX), Plane::Alpha);
}

bool AddMenuBackgrounds(GameFolder& folder) {
    const auto add = [&](int number, const Canvas& c) {
        return AddPicture(folder, Obj(number), c, Depth::Palette8, Plane::None);
    };
    return add(0, Background("SAVE", "セーブ", 0x2a1a30, 0x0e0a14)) &&
           add(10, Background("LOAD", "ロード", 0x1a2a30, 0x0a1014)) &&
           add(15, Background("GALLERY", "ギャラリー", 0x30281a, 0x14100a)) &&
           add(21, Background("REPLAY", "回想", 0x1a3020, 0x0a140c)) &&
           add(24, Background("MUSIC", "音楽鑑賞", 0x202040, 0x0a0a18)) && add(88, SettingsBackground());
}

bool AddSaveLoadPictures(GameFolder& folder) {
    // Under the slot frame, the frame in its normal look: the inside of an
    // empty slot where the gallery shows its thumbnails (98 x 73 from
    // (2, 2)), and from there out to the frame's outer edge the line's colour,
    // so that a thumbnail meets its frame (the save and replay screens'
    // thumbnails, 100 x 75, cover two more pixels of it; the gallery's counts
    // lie on it).  The save and load screens draw it whole under a locked
    // slot whose frame they dim.
    Canvas underlay(106, 84, Rgb(kSlotInside));
    underlay.Fill(Rect{1, 1, 105, 83}, Rgb(kSlotFrame));
    underlay.Fill(Rect{3, 3, 97, 72}, Rgb(kSlotInside));
    Canvas indicator(104, 79, 0x00ffd040);
    indicator.Frame(indicator.Bounds(), 3, Rgb(0xffd040));
    indicator.Text(6, 4, "NEW", TextStyle{Face::PGothic, 12, true, Rgb(0xffd040)});
    return Add(folder, Obj(1), SlotFrames(), Plane::Alpha) && Add(folder, Obj(2), underlay) &&
           Add(folder, Obj(3), Sheet(72, 32, {"1", "2", "3", "4", "5", "6", "Q"}, kThreeStates, 16)) &&
           Add(folder, Obj(5), DigitStrip(14, 16, {"/", "/", " ", ":"}), Plane::Alpha) &&
           Add(folder, Obj(7), indicator, Plane::Alpha) &&
           Add(folder, "obj\\c_010_000", Sheet(96, 32, {"OK"}, kThreeStates, 18));
}

bool AddGalleryPictures(GameFolder& folder) {
    Canvas panel(kScreenWidth, 48, Rgb(0x101828));
    panel.Fill(Rect{0, 0, kScreenWidth, 1}, Rgb(kAccent));
    return Add(folder, Obj(13), Sheet(128, 28, Numbered("ALBUM ", 1, 8), kFiveStates), Plane::Alpha) &&
           Add(folder, Obj(16), CountDigits(), Plane::Alpha) && Add(folder, Obj(18), panel) &&
           Add(folder, Obj(19), DigitStrip(12, 16, {"/"}), Plane::Alpha) &&
           Add(folder, Obj(20), Sheet(76, 32, {"AUTO", "VAR", "NEXT", "HIDE", "BACK"}, kFiveStates, 13)) &&
           Add(folder, "obj\\t_000_000", Thumbnail("1", 0x6a1a2a, 0xffd0a0)) &&
           Add(folder, "obj\\t_000_001", Thumbnail("3", 0x1a4a1a, 0xf0ffb0)) &&
           Add(folder, "obj\\t_000_002", Thumbnail("S", 0x0e2a5a, 0xa0f0ff)) &&
           Add(folder, "obj\\t_000_010", Thumbnail("A", 0x3a1a5a, 0xffc0ff)) &&
           Add(folder, "obj\\t_000_011", Thumbnail("C", 0x5a3a1a, 0xffe0a0)) &&
           Add(folder, "obj\\t_000_012", Thumbnail("B", 0x1a3a5a, 0xa0e0ff));
}

bool AddMusicRoomPictures(GameFolder& folder) {
    for (int i = 0; i < 10; ++i) {
        const std::string name = "TRACK " + std::to_string(i + 1);
        if (!Add(folder, Obj(25 + i), Sheet(240, 22, {name}, kThreeStates, 14)) ||
            !Add(folder, Obj(55 + i), Caption(300, 40, name, 0x181c30, 0xe0e8ff))) {
            return false;
        }
    }
    // The playing and paused signs, drawn: a triangle pointing right, two bars.
    Canvas status(64, 32, Rgb(kPanel));
    status.Triangle(10, 7, 10, 25, 25, 16, Rgb(0x80ff90));
    status.Fill(Rect{32 + 9, 8, 5, 16}, Rgb(0xffd080));
    status.Fill(Rect{32 + 18, 8, 5, 16}, Rgb(0xffd080));
    return Add(folder, Obj(85), status) &&
           Add(folder, Obj(86), Sheet(128, 28, {"PLAY", "PAUSE", "STOP", "PREV", "NEXT", "SHUFFLE", "ALL"}, kFiveStates)) &&
           Add(folder, Obj(87),
               HoverStrip({"再生", "一時停止", "停止", "前の曲", "次の曲", "シャッフル", "全曲"}, kControlHoverX),
               Plane::Alpha);
}

bool AddSettingsPictures(GameFolder& folder) {
    std::vector<std::string> settings = {"WINDOW", "FULL", "16 BIT", "32 BIT", "ON", "OFF", "READ",
                                         "HIDE", "ALL", "SKIP", "SAVE", "LOAD", "CONFIG"};
    // Voices 1 to 11 in columns 13 to 23, 12 and 13 in columns 25 and 26.
    for (const std::string& voice : Numbered("VOICE ", 1, 11)) settings.push_back(voice);
    settings.push_back("-");
    for (const std::string& voice : Numbered("VOICE ", 12, 2)) settings.push_back(voice);
    // The settings screen's places are fixed: its buttons fit them.  The
    // R-CLICK rows lie 18 pixels apart; a slider's frame (over its fill,
    // clear inside its border) fits between its minus and plus buttons,
    // which are 15 pixels apart from it on the left; a value's digits end
    // where the frame below them begins.
    Canvas frame(206, 16, 0x00202840);
    frame.Frame(frame.Bounds(), 1, Rgb(kAccent));
    Canvas fill(200, 12);
    fill.HorizontalGradient(fill.Bounds(), Rgb(0x3050a0), Rgb(0x60c0ff));
    Canvas knob(10, 16, Rgb(0xf0f0ff));
    knob.Frame(knob.Bounds(), 1, Rgb(0x404868));
    Canvas ornament(100, 10, 0x00ffffff);
    for (int i = 0; i < 10; ++i) ornament.Disc(10 * i + 5, 5, 1 + i % 3, Rgb(0xc0c8e8));
    std::vector<std::string> labels = {"画面", "色数", "効果", "ウェイト", "明るさ", "ホバー", "確認", "文字速度",
                                       "オート", "ウェイト速度", "スキップ", "右クリック", "音楽", "効果音", "音声", "キャラ"};
    Canvas labelStrip(94 * 16, 100, 0x00ffffff);
    TextStyle labelStyle{Face::PGothic, 14, true, Rgb(0xffe8a0)};
    labelStyle.outline = 1, labelStyle.outlineColor = 0xe0101020;
    for (int m = 0; m < 16; ++m) {
        labelStrip.TextCentred(Rect{94 * m, 70, 94, 26}, labels[m], Canvas::Fit(labels[m], labelStyle, 90));
    }
    return Add(folder, Obj(89), Sheet(128, 28, {"DEFAULT", "UNDO", "OK"}, kFiveStates)) &&
           Add(folder, Obj(90), HoverStrip({"初期値", "元に戻す", "決定"}, kBarHoverX), Plane::Alpha) &&
           Add(folder, Obj(91), Sheet(72, 18, settings, kFiveStates, 11)) &&
           Add(folder, Obj(92), Sheet(48, 22, {"TEST"}, kFiveStates, 11)) &&
           Add(folder, Obj(93), Sheet(15, 16, {"-", "+"}, kFiveStates, 12)) && Add(folder, Obj(94), frame, Plane::Alpha) &&
           Add(folder, Obj(95), fill) && Add(folder, Obj(96), knob) &&
           Add(folder, Obj(97), DigitStrip(16, 16, {"x", "."}), Plane::Alpha) &&
           Add(folder, Obj(98), ornament, Plane::Alpha) && Add(folder, Obj(99), labelStrip, Plane::Alpha);
}

bool AddTestSounds(GameFolder& folder) {
    return AddOgg(folder, "bgm\\bgm_009.ogg", TestMusic()) &&
           AddOgg(folder, "se\\se_696a.ogg", Burst(0.6, 84, Wave::Noise)) &&
           AddOgg(folder, "voice\\kon1_0000.ogg", Burst(0.8, 57, Wave::Triangle));
}

}  // namespace demo
