// The tour of the picture changes: a scene on the replay page (its own tab,
// the last one; opened once the prologue was read to its end) that changes
// between the demo's backgrounds and event pictures with every transition
// id in turn, ids 0 to 55 and then the flash (-1), while the message window
// names the effect (its Japanese name on the name plate, the script name and
// number and a line on what it does in the text).  A click goes on to the
// next effect at once; the auto mode runs it by itself.  The scenario
// (scr\T0010.txt) is written here as a listing and compiled; the replay
// page's thumbnail is obj\t_000_030.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/scenario/ScenarioFile.h"
#include "engine/transitions/Trans3DFactory.h"
#include "tools/demo/Screens.h"
#include "tools/scenariowriter/ScenarioListing.h"

namespace demo {

namespace {

struct TourStop {
    int id;
    const char* japanese;  // the name plate
    const char* what;      // the second line of the message
};

// One stop for each entry of the factory's name table, in its order.
const std::vector<TourStop>& Stops() {
    static const std::vector<TourStop> stops = {
        {0, "切り替え", "効果なしで、一瞬で絵が入れ替わる。"},
        {1, "フェード", "前の絵が薄れて、次の絵が現れる。"},
        {2, "ルール画像フェード", "ルール画像の暗いところから、中心から外へ。"},
        {3, "ディゾルブ１", "4×4 の規則的な模様で、点が抜けていく。"},
        {4, "ディゾルブ２", "もう一つの規則的な模様で、点が抜けていく。"},
        {5, "ディゾルブ３", "4×4 のブロックが、ばらばらに抜けていく。"},
        {6, "モザイク１", "横に粗くなって、次の絵として戻る。"},
        {7, "モザイクフェード１", "横のモザイクのまま、二枚が重なり合う。"},
        {8, "モザイク２", "縦に粗くなって、次の絵として戻る。"},
        {9, "モザイクフェード２", "縦のモザイクのまま、二枚が重なり合う。"},
        {10, "モザイク３", "縦横に粗くなって、次の絵として戻る。"},
        {11, "モザイクフェード３", "縦横のモザイクのまま、二枚が重なり合う。"},
        {12, "波１", "前の絵が横にゆれながら消えていく。"},
        {13, "波２", "次の絵が横のゆれから落ち着いて現れる。"},
        {14, "波３", "横の波が高まり、静まると次の絵になる。"},
        {15, "波４", "前の絵が縦にゆれながら消えていく。"},
        {16, "波５", "次の絵が縦のゆれから落ち着いて現れる。"},
        {17, "波６", "縦の波が高まり、静まると次の絵になる。"},
        {18, "ズーム１", "次の絵が、画面の中心から広がる。"},
        {19, "ズームフェード１", "次の絵が、薄く現れながら広がる。"},
        {20, "ズーム２", "前の絵が、画面の中心へ縮んで消える。"},
        {21, "ズームフェード２", "前の絵が、薄れながら縮んで消える。"},
        {22, "回転ズーム１", "次の絵が、回りながら広がってくる。"},
        {23, "回転ズームフェード１", "次の絵が、回りながら薄く現れる。"},
        {24, "回転ズーム２", "前の絵が、回りながら縮んで消える。"},
        {25, "回転ズームフェード２", "前の絵が、回りながら薄れて消える。"},
        {26, "回転ズーム３", "次の絵が、宙返りしながら広がってくる。"},
        {27, "回転ズームフェード３", "次の絵が、宙返りしながら薄く現れる。"},
        {28, "回転ズーム４", "前の絵が、宙返りしながら縮んで消える。"},
        {29, "回転ズームフェード４", "前の絵が、宙返りしながら薄れて消える。"},
        {30, "三角割れ１", "前の絵が三角に割れて、円を描いて飛び散る。"},
        {31, "三角割れフェード１", "三角のかけらが、飛び散りながら薄れる。"},
        {32, "三角割れ２", "円から三角が集まって、次の絵になる。"},
        {33, "三角割れフェード２", "三角が集まりながら、薄く現れる。"},
        {34, "三角割れ３", "前の絵の三角が、ばらばらの向きへ飛ぶ。"},
        {35, "三角割れフェード３", "ばらばらに飛ぶ三角が、薄れていく。"},
        {36, "三角割れ４", "ばらばらの向きから三角が集まってくる。"},
        {37, "三角割れフェード４", "集まってくる三角が、薄く現れる。"},
        {38, "ぼかし１", "横にぼけて、次の絵のピントが合う。"},
        {39, "ぼかし２", "縦にぼけて、次の絵のピントが合う。"},
        {40, "ぼかし３", "縦横にぼけて、次の絵のピントが合う。"},
        {41, "ブラインド１", "32 行ごとの帯が、いっせいに下へ開く。"},
        {42, "ブラインドフェード１", "横の帯が開きながら、濃くなっていく。"},
        {43, "ブラインド２", "32 列ごとの帯が、いっせいに右へ開く。"},
        {44, "ブラインドフェード２", "縦の帯が開きながら、濃くなっていく。"},
        {45, "ブラインド３", "16 本の帯が、上から順に開く。"},
        {46, "ブラインドフェード３", "上から順に、帯が濃くなっていく。"},
        {47, "ブラインド４", "16 本の帯が、左から順に開く。"},
        {48, "ブラインドフェード４", "左から順に、帯が濃くなっていく。"},
        {49, "ブラインド５", "16 本の帯が、下から順に開く。"},
        {50, "ブラインドフェード５", "下から順に、帯が濃くなっていく。"},
        {51, "ブラインド６", "16 本の帯が、右から順に開く。"},
        {52, "ブラインドフェード６", "右から順に、帯が濃くなっていく。"},
        {53, "ズーム３", "前の絵が迫ってきて、次の絵が縮んで収まる。"},
        {54, "ノイズ１", "横の筋に乱れて、次の絵に落ち着く。"},
        {55, "ノイズ２", "縦の筋に乱れて、次の絵に落ち着く。"},
        {-1, "フラッシュ", "画面が一色に光ってから、次の絵になる。"},
    };
    return stops;
}

// The pictures the tour changes between, in turn.
constexpr const char* kPictures[] = {"bg\\\\bg_000.bmp", "ev\\\\ev_001.bmp", "bg\\\\bg_001.bmp", "ev\\\\ev_002.bmp",
                                     "bg\\\\bg_002.bmp", "ev\\\\ev_003.bmp", "bg\\\\bg_003.bmp", "ev\\\\ev_004.bmp"};
constexpr int kPictureCount = sizeof kPictures / sizeof kPictures[0];
constexpr int kEffectMs = 2000;
constexpr int kFlashMs = 500;
// The rule-image fade's rule (from the centre outwards) and its soft edge.
constexpr char kRule[] = "rule\\\\r_001.bmp";
constexpr int kRuleEdge = 128;

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return std::string(line) + "\n";
}

// Command ids: 2 Wait (p0 ms), 3 / 4 show / hide the message window, 5
// ShowMsg (s0 speaker, s1 text), 9 UpdateCg (p0 transition, p1 ms; with
// transition 2, s0 the rule and p2 its edge), 10 LoadBg, 50 FlushCmd (p0 ms,
// p1..p3 the colour).
std::string StopListing(const TourStop& stop, int index) {
    const char* picture = kPictures[(index + 1) % kPictureCount];
    const char* name = DuruZudo::Trans3DNameTable[index].name;
    std::string text = Line("// %s", name);
    text += Line("10 s0=\"%s\"", picture);
    if (stop.id == -1) {
        text += Line("50 p0=%d p1=255 p2=255 p3=255", kFlashMs);
    } else if (stop.id == 2) {
        text += Line("9 p0=2 p1=%d p2=%d s0=\"%s\"", kEffectMs, kRuleEdge, kRule);
    } else {
        text += Line("9 p0=%d p1=%d", stop.id, kEffectMs);
    }
    text += Line("5 s0=\"%s\" s1=\"%s  (%d / %d ・ 番号 %d)\\n%s\"", stop.japanese, name, index + 1,
                 DuruZudo::kTrans3DNameCount, stop.id, stop.what);
    return text;
}

bool TourListing(std::string* text) {
    if (Stops().size() != static_cast<size_t>(DuruZudo::kTrans3DNameCount)) return false;
    *text = "// 画面切り替え効果の一覧：番号順にすべての効果で絵を切り替える。\nstart\n";
    *text += Line("10 s0=\"%s\"", kPictures[0]);
    *text += "9 p0=1 p1=800\n2 p0=800\n3\n";
    *text += Line("5 s0=\"\" s1=\"画面切り替え効果を、番号順に全 %d 種類お見せします。\\n"
                  "クリックで次の効果へ進みます。\"",
                  DuruZudo::kTrans3DNameCount);
    for (int i = 0; i < DuruZudo::kTrans3DNameCount; ++i) {
        const TourStop& stop = Stops()[static_cast<size_t>(i)];
        if (stop.id != DuruZudo::Trans3DNameTable[i].id) return false;
        *text += StopListing(stop, i);
    }
    *text += Line("5 s0=\"\" s1=\"以上、全 %d 種類の画面切り替えでした。\"", DuruZudo::kTrans3DNameCount);
    *text += "4\n2 p0=300\n";
    return true;
}

// The replay page's thumbnail: two pictures parted by the slats of a blind.
Canvas TourThumbnail() {
    Canvas c(100, 75);
    c.VerticalGradient(c.Bounds(), Rgb(0x1a2a5a), Rgb(0x0a1028));
    for (int y = 0; y < 75; y += 10) c.HorizontalGradient(Rect{0, y, 100, 5}, Rgb(0xf0a070), Rgb(0x6a3a7a));
    c.TextCentred(c.Bounds(), "FX", TextStyle{Face::PGothic, 36, true, Rgb(0xffffff), 2, Rgb(0x101020)});
    return c;
}

}  // namespace

bool AddTransitionTour(GameFolder& folder) {
    std::string text;
    if (!TourListing(&text)) {
        std::fprintf(stderr, "demo: the transition tour does not follow the factory's name table\n");
        return false;
    }
    std::vector<DuruZudo::ScriptCommand> records;
    scenariolisting::Failure failure;
    if (!scenariolisting::Compile(text, &records, &failure)) {
        std::fprintf(stderr, "demo: scr\\T0010.txt line %d: %s\n", failure.line, failure.message.c_str());
        return false;
    }
    return folder.Add("scr\\T0010.txt", DuruZudo::EncodeScenario(records)) &&
           AddPicture(folder, "obj\\t_000_030", TourThumbnail(), Depth::True24, Plane::None);
}

}  // namespace demo
