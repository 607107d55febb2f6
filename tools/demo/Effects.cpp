// The files of the effect pictures: a layout animation (anm\), the film
// grain (sys\noise2_small.bmp), drifting cloud layers for the scrolling
// pictures (bg\cloud_x, bg\cloud_y), sand grains (parts\) and the rain
// streak (sys\rain.bmp), a figure with its aura outline and strip file
// (ev\aura), particle images (ptc\), the slash wipes (zan\) and the sprites
// and sparks of the slash effects (zanobj\) with their sounds (se\), a
// short generated movie (mov\demo.avi), and a replay scene for each effect.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/scenario/ScenarioFile.h"
#include "tools/demo/MovieWriter.h"
#include "tools/demo/OggWriter.h"
#include "tools/demo/Screens.h"
#include "tools/demo/Synth.h"
#include "tools/scenariowriter/ScenarioListing.h"

namespace demo {

namespace {

constexpr int kW = 800, kH = 600;

bool Add(GameFolder& folder, const std::string& base, const Canvas& c, Plane plane = Plane::Alpha) {
    return AddPicture(folder, base, c, Depth::True24, plane);
}

// A star of four points on transparent black, for layout cells and particles.
Canvas Star(int size, uint32_t rgb, double turn) {
    Canvas c(size, size, 0x00000000);
    const double mid = size / 2.0;
    c.Glow(mid, mid, size * 0.45, 0xff000000u | rgb);
    for (int i = 0; i < 4; ++i) {
        const double a = turn + i * M_PI / 2;
        for (double r = 0; r < size * 0.48; r += 0.5) {
            c.Disc(mid + std::cos(a) * r, mid + std::sin(a) * r, std::max(0.6, 2.5 - r / size * 4), 0xffffffff);
        }
    }
    return c;
}

bool AddLayoutAnimation(GameFolder& folder) {
    Canvas strip(4 * 96, 96, 0x00000000);
    for (int i = 0; i < 4; ++i) strip.Draw(Star(96, 0xffd060, i * M_PI / 8), i * 96, 0);
    std::string text = "#anime_text\n// a star turning and fading\n#init anm\\sparkle.bmp 4 1\n";
    const int alphas[] = {255, 230, 200, 230};
    for (int i = 0; i < 8; ++i) {
        text += "#frame 0 " + std::to_string(i % 4) + " 0 " + std::to_string(i * 4) + " 0 " +
                std::to_string(alphas[i % 4]) + " 4\n";
    }
    return Add(folder, "anm\\sparkle", strip) && folder.Add("anm\\sparkle.txt", text);
}

// Grey specks and scratches on a clear field: the noise pictures draw
// their image without a colour key, so the alpha plane keeps the scene
// visible between the specks.
bool AddNoise(GameFolder& folder) {
    Canvas c(kW, kH, 0x00000000);
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int i = 0; i < 5000; ++i) {
        const int x = static_cast<int>(next() % kW), y = static_cast<int>(next() % kH);
        const uint32_t grey = 0x60 + next() % 0x80;
        c.Set(x, y, 0xff000000u | grey << 16 | grey << 8 | grey);
    }
    for (int i = 0; i < 12; ++i) c.Fill(Rect{static_cast<int>(next() % kW), 0, 1, kH}, 0x80808080);
    return Add(folder, "sys\\noise2_small", c);
}

// Soft clouds in a band that tiles seamlessly along its long side (the
// scrolling pictures repeat it) and fades out before its short sides.
Canvas Clouds(int w, int h, bool vertical) {
    Canvas c(w, h, 0x00000000);
    const int length = vertical ? h : w, depth = vertical ? w : h;
    for (int i = 0; i < 7; ++i) {
        const double across = depth * (0.3 + 0.2 * (i % 3)), radius = depth * 0.28;
        for (int wrap = -1; wrap <= 1; ++wrap) {
            const double along = (i + 0.5) * length / 7.0 + wrap * length;
            c.Glow(vertical ? across : along, vertical ? along : across, radius, 0xc0ffffff);
        }
    }
    return c;
}

// A sand grain: a soft round speck in the middle of a 64 x 64 image, which
// the sand draws scaled about that middle up to 20 times, filtered
// linearly.  Every texel has the grain's colour (only the alpha falls off),
// so the filtering blends no darker rim in; the alpha is a bell of
// `spread` texels, flat at the top, whose contours stay round when the
// filtering joins its texels (a speck of a texel or two shows their square).
Canvas SandGrain(double spread) {
    constexpr uint32_t kSand = 0xc8a060;
    Canvas c(64, 64, kSand);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double dx = x + 0.5 - 32, dy = y + 0.5 - 32;
            const double a = std::min(1.0, 1.3 * std::exp(-(dx * dx + dy * dy) / (2 * spread * spread)));
            c.Set(x, y, WithAlpha(kSand, a < 0.02 ? 0 : static_cast<uint32_t>(std::lround(a * 255))));
        }
    }
    return c;
}

bool AddWeather(GameFolder& folder) {
    // Kind 0 flies fastest and so is the nearest: the largest grain.
    const double spreads[] = {1.5, 1.3, 1.15};
    for (int i = 0; i < 3; ++i) {
        if (!Add(folder, "parts\\0_000_00" + std::to_string(i), SandGrain(spreads[i]))) return false;
    }
    // A streak drawn at 0.3 of its height and half transparent: a few rows
    // thick, so that it still shows at a pixel or two.
    Canvas rain(404, 16, 0x00000000);
    rain.HorizontalGradient(Rect{0, 4, 404, 8}, 0x00ffffff, 0xffffffff);
    return Add(folder, "sys\\rain", rain) && Add(folder, "bg\\cloud_x", Clouds(800, 200, false)) &&
           Add(folder, "bg\\cloud_y", Clouds(200, 600, true));
}

// A dark figure with room above it for the aura's flames.  Each strip hangs
// from the top of the picture and its flame rises from the strip's bottom,
// where it is cut flat with straight sides: that part lies behind the figure
// (the strip reaches a little below the figure's outline across its whole
// width).  The strips are narrow (up to 32 pixels) and overlap: their edges
// keep no flame, so the flame cools toward them as it rises and dies out in
// tongues well below the strip's top, and the additive draw (which squares
// the colour) shows it bright only near its root.
bool AddAura(GameFolder& folder) {
    constexpr int kW = 300, kH = 480, kHead = 270;
    constexpr uint32_t kFigure = 0xff3a3048;
    Canvas figure(kW, kH, 0x00000000), outline(kW, kH, 0x00000000);
    figure.Disc(150, kHead, 46, kFigure);
    figure.RoundBox(Rect{124, kHead + 10, 52, 60}, 10, kFigure);
    figure.RoundBox(Rect{50, kHead + 60, 200, kH - kHead - 60}, 30, kFigure);
    outline.Ring(150, kHead, 44, 52, 0xff806020);
    outline.RoundFrame(Rect{46, kHead + 56, 208, kH - kHead - 52}, 32, 6, 0xff806020);
    // The strips (left edge, width) over the shoulders and the head.
    constexpr int kBelowOutline = 10;
    const std::pair<int, int> strips[] = {
        {50, 28},  {70, 32},  {92, 28},  {106, 24}, {118, 30}, {136, 28},
        {150, 30}, {168, 26}, {186, 24}, {198, 28}, {216, 32}, {232, 18},
    };
    std::string text = "aura of the demo figure\n#aura_pos\n";
    for (const auto& [x1, width] : strips) {
        // The strip's flame starts below the lowest point of the outline over it.
        int seed = 0;
        for (int x = x1; x < x1 + width; ++x) {
            int top = 0;
            while (top < kH && (figure.Get(x, top) >> 24) < 0x80) ++top;
            seed = std::max(seed, top);
        }
        text += std::to_string(seed + kBelowOutline) + " " + std::to_string(x1) + " " + std::to_string(x1 + width) + "\n";
    }
    return Add(folder, "ev\\aura", figure) && Add(folder, "ev\\aura_ol", outline, Plane::None) &&
           folder.Add("ev\\aura.txt", text + "##\n");
}

bool AddParticleImages(GameFolder& folder) {
    Canvas dot(16, 16, 0xff000000);
    dot.Glow(8, 8, 7, 0xff80c0ff);
    Canvas star(32, 32, 0xff000000);
    star.Draw(Star(32, 0xffe080, 0.3), 0, 0);
    return Add(folder, "ptc\\star", star, Plane::None) && Add(folder, "ptc\\dot", dot, Plane::None);
}

// A bright slash across the screen, from (x0, y0) to (x1, y1).
Canvas Slash(double x0, double y0, double x1, double y1, uint32_t rgb) {
    Canvas c(kW, kH, 0x00000000);
    const int steps = 400;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double width = 2 + 14 * std::sin(t * M_PI);
        c.Disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width, 0xff000000u | rgb);
        c.Disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 3, 0xffffffff);
    }
    return c;
}

bool AddSlashes(GameFolder& folder) {
    struct Line {
        const char* name;
        double x0, y0, x1, y1;
    };
    const Line lines[] = {
        {"zan\\zan000-000", 100, 50, 700, 550},  {"zan\\zan000-001", 700, 50, 100, 550},
        {"zan\\zan000-002", 400, 20, 420, 580},  {"zan\\zan000-003", 150, 100, 650, 500},
        {"zan\\zan000-004", 100, 500, 700, 100}, {"zan\\zan000-005", 200, 560, 600, 40},
        {"zan\\zan000-006", 50, 300, 750, 320},  {"zan\\zan000-007", 60, 200, 740, 420},
        {"zan\\zan000-008", 20, 300, 780, 280},  {"zan\\zan000-009", 780, 320, 20, 300},
        {"zan\\zan004-000", 30, 150, 770, 450},  {"zan\\zan004-001", 770, 150, 30, 450},
    };
    for (const Line& l : lines) {
        if (!Add(folder, l.name, Slash(l.x0, l.y0, l.x1, l.y1, 0xa0d0ff))) return false;
    }
    const Line sprites[] = {
        {"zanobj\\zan005-000", 20, 380, 380, 20}, {"zanobj\\zan005-001", 20, 20, 380, 380},
        {"zanobj\\zan005-002", 200, 10, 210, 390},
    };
    for (const Line& l : sprites) {
        Canvas c(400, 400, 0x00000000);
        c.Draw(Slash(l.x0, l.y0, l.x1, l.y1, 0xffe0a0), 0, 0);
        if (!Add(folder, l.name, c)) return false;
    }
    Canvas flash(kW, kH, 0xffffffff);
    flash.Glow(400, 300, 380, 0xffffe0a0);
    Canvas burst(kW, kH, 0xff200808);
    for (int i = 0; i < 16; ++i) burst.Draw(Slash(400, 300, 400 + 500 * std::cos(i * M_PI / 8), 300 + 500 * std::sin(i * M_PI / 8), 0xff8040), 0, 0);
    const char* blows[] = {"zanobj\\zan002-000", "zanobj\\zan002-001", "zanobj\\zan002-002", "zanobj\\zan002-003"};
    for (int i = 0; i < 4; ++i) {
        Canvas blow(kW, kH, 0xff100010);
        blow.Glow(400, 300, 120 + 60 * i, 0xffff6030);
        if (!Add(folder, blows[i], blow, Plane::None)) return false;
    }
    Canvas q(kW, kH, 0xff000000);
    q.Glow(400, 600, 400, 0xff6080ff);
    return Add(folder, "zanobj\\zan007-000", flash, Plane::None) && Add(folder, "zanobj\\zan003-000", burst, Plane::None) &&
           Add(folder, "zanobj\\zan001-003", q, Plane::None) &&
           Add(folder, "zanobj\\zan006-000", Star(64, 0xffffff, 0.2), Plane::None) &&
           Add(folder, "zanobj\\zan006-001", Star(48, 0xffc080, 0.7), Plane::None);
}

Pcm Swish(double seconds, int fromMidi, int toMidi, double noise) {
    Score s(44100, 1, seconds + 0.1, false);
    Note tone;
    tone.length = seconds;
    tone.frequency = NoteFrequency(fromMidi);
    tone.endFrequency = NoteFrequency(toMidi);
    tone.gain = 0.4;
    tone.wave = Wave::Triangle;
    tone.envelope = Envelope{0.002, seconds / 2, 0.3, 0.05};
    s.Add(tone);
    Note hiss = tone;
    hiss.wave = Wave::Noise;
    hiss.gain = noise;
    s.Add(hiss);
    return s.Render(0.8);
}

bool AddSlashSounds(GameFolder& folder) {
    struct Sound {
        const char* path;
        double seconds;
        int from, to;
        double noise;
    };
    const Sound sounds[] = {
        {"se\\se_kin01.ogg", 0.3, 100, 96, 0.1}, {"se\\se_kin02.ogg", 0.5, 98, 90, 0.1},
        {"se\\se_bun01.ogg", 0.25, 70, 50, 0.5}, {"se\\se_bun02.ogg", 0.3, 66, 46, 0.5},
        {"se\\se_nuke25.ogg", 0.4, 80, 40, 0.6}, {"se\\se_gusya.ogg", 0.35, 40, 30, 0.7},
        {"se\\se_bakin.ogg", 0.4, 94, 88, 0.3},
    };
    for (const Sound& s : sounds) {
        std::string ogg;
        if (!EncodeOgg(Swish(s.seconds, s.from, s.to, s.noise), 0.3, &ogg) || !folder.Add(s.path, std::move(ogg))) {
            return false;
        }
    }
    return true;
}

// Two seconds of a disc circling over a gradient, 160 x 120 at 12 frames
// a second (drawn scaled by 1.25 from the top left corner).
bool AddMovie(GameFolder& folder) {
    std::vector<Canvas> frames;
    for (int f = 0; f < 24; ++f) {
        Canvas c(160, 120, 0xff000000);
        c.VerticalGradient(c.Bounds(), 0xff203060, 0xff602030);
        const double a = f * 2 * M_PI / 24;
        c.Disc(80 + 40 * std::cos(a), 60 + 30 * std::sin(a), 14, 0xffffd040);
        frames.push_back(std::move(c));
    }
    std::string avi;
    return EncodeAvi(frames, 12, &avi) && folder.Add("mov\\demo.avi", std::move(avi));
}

// One scene per effect, each a short scenario of its own (scr\E0011.txt
// to scr\E0019.txt) that the replay menu offers; scr\E0010.txt plays them
// all in turn.  Each scene brings in a background, starts its effect with
// the picture update (9) and holds it with a wait (2, milliseconds), then
// ends it and fades to black.
struct EffectScene {
    const char* file;
    const char* label;  // on the scene's thumbnail
    uint32_t back, ink;
    const char* body;
};

const EffectScene kEffectScenes[] = {
    {"scr\\E0011.txt", "LAYOUT", 0x3a2a10, 0xffd060, R"(
97 p0=0 p1=540 p2=110 p3=600 p8=1000 p11=1 s0="anm\\sparkle.txt"
9 p0=1 p1=300
2 p0=2000
17 p0=600
)"},
    {"scr\\E0012.txt", "NOISE", 0x303030, 0xe0e0e0, R"(
51
9 p0=1 p1=300
2 p0=1000
52
94 s0="sys\\noise2_small.bmp"
9 p0=1 p1=300
2 p0=1000
52
)"},
    {"scr\\E0013.txt", "SCROLL", 0x10304a, 0xa0e0ff, R"(
90 p0=150 p2=40 p3=1500 s0="bg\\cloud_x.bmp"
91 p0=151 p1=600 p3=-1000 s0="bg\\cloud_y.bmp"
9 p0=1 p1=300
2 p0=2000
17 p0=150
17 p0=151
)"},
    {"scr\\E0014.txt", "SAND", 0x4a3a10, 0xffe0a0, R"(
82 p0=0 p1=160 p2=300
9 p0=1 p1=300
2 p0=2000
83
)"},
    {"scr\\E0015.txt", "RAIN", 0x102040, 0xc0d0ff, R"(
10 s0="bg\\bg_003.bmp"
84 p0=32 p1=400 p2=600
9 p0=1 p1=300
2 p0=1000
85
86 p1=300 p2=400 p3=400 p4=300
9 p0=1 p1=300
2 p0=1000
87
)"},
    {"scr\\E0016.txt", "AURA", 0x301040, 0xffa060, R"(
10 s0="bg\\bg_003.bmp"
88 p0=1 p1=0 p2=0 p3=500 p4=0 p7=0 s0="ev\\aura.bmp"
9 p0=1 p1=300
2 p0=2000
17 p0=500
)"},
    {"scr\\E0017.txt", "MOVIE", 0x402030, 0xffd040, R"(
100 p3=950 s0="mov\\demo.avi"
9 p0=1 p1=300
2 p0=2000
101 p0=950
)"},
    {"scr\\E0018.txt", "PARTICLE", 0x101040, 0x80c0ff, R"(
95 p0=900 p1=5 p2=1000 p3=1500 p7=300 p8=140 s0="ptc\\star.bmp" s1="ptc\\dot.bmp"
95 p0=901 p1=0 p2=1000 p3=1000 p4=600 p5=150 s0="ptc\\star.bmp"
9 p0=1 p1=300
2 p0=2000
96 p0=900
96 p0=901
)"},
    {"scr\\E0019.txt", "SLASH", 0x400808, 0xffa0a0, R"(
71 p0=0
9
73
72
71 p0=1 p1=0 p4=3
9
73
72
71 p0=2 p1=1
9
73
72
71 p0=3
9
73
72
71 p0=4 p4=10
9
73
72
)"},
};

// Into the scene: the room behind the effect.
constexpr char kSceneOpening[] = R"(start
10 s0="bg\\bg_000.bmp"
9 p0=1 p1=300
)";
// Out of it: the effect gone, then black.
constexpr char kSceneClosing[] = R"(
9 p0=1 p1=300
22
9 p0=1 p1=300
)";

bool AddListing(GameFolder& folder, const std::string& file, const std::string& listing) {
    std::vector<DuruZudo::ScriptCommand> records;
    scenariolisting::Failure failure;
    if (!scenariolisting::Compile(listing, &records, &failure)) return false;
    return folder.Add(file, DuruZudo::EncodeScenario(records));
}

// The replay menu's thumbnail of a scene: its name on a colour field.
Canvas SceneThumbnail(const EffectScene& scene) {
    Canvas c(100, 75);
    c.VerticalGradient(c.Bounds(), 0xff000000u | scene.back, 0xff000000u | (scene.ink & 0x7f7f7f));
    const TextStyle style{Face::PGothic, 18, true, 0xff000000u | scene.ink};
    c.TextCentred(c.Bounds(), scene.label, Canvas::Fit(scene.label, style, 92));
    return c;
}

bool AddScenes(GameFolder& folder) {
    std::string tour = kSceneOpening;
    for (size_t i = 0; i < std::size(kEffectScenes); ++i) {
        const EffectScene& scene = kEffectScenes[i];
        char thumbnail[32];
        std::snprintf(thumbnail, sizeof thumbnail, "obj\\t_002_%03zu", i + 1);
        if (!AddListing(folder, scene.file, kSceneOpening + std::string(scene.body) + kSceneClosing) ||
            !AddPicture(folder, thumbnail, SceneThumbnail(scene), Depth::True24, Plane::None)) {
            return false;
        }
        tour += scene.body;
        tour += "9 p0=1 p1=300\n";
    }
    const EffectScene all{"scr\\E0010.txt", "ALL", 0x202020, 0xffffff, ""};
    return AddListing(folder, all.file, tour + kSceneClosing) &&
           AddPicture(folder, "obj\\t_002_000", SceneThumbnail(all), Depth::True24, Plane::None);
}

}  // namespace

bool AddEffectPictures(GameFolder& folder) {
    return AddLayoutAnimation(folder) && AddNoise(folder) && AddWeather(folder) && AddAura(folder) &&
           AddParticleImages(folder);
}

bool AddSlashEffects(GameFolder& folder) { return AddSlashes(folder) && AddSlashSounds(folder); }

bool AddEffectMovie(GameFolder& folder) { return AddMovie(folder) && AddScenes(folder); }

}  // namespace demo
