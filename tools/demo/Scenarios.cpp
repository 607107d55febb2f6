// The demo story's scenarios, written as listings (one command a line, see
// tools/scenariowriter/ScenarioListing.h) and compiled into the game's
// scenario files: the prologue (chart step 0), the crossroads (2), the two
// ways (5 and 6), the lighthouse where they meet again (10) and the way
// home (12, and the early ending 20).  Two characters (灯 with the "kon1"
// voices, 澪 with the "mio1" voices), the evening pictures under fades, and
// the story's music.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/scenario/ScenarioFile.h"
#include "tools/demo/Screens.h"
#include "tools/scenariowriter/ScenarioListing.h"

namespace demo {

namespace {

struct Listing {
    const char* path;
    const char* text;
};

// Command ids: 2 Wait, 3 / 4 show / hide the message window, 5 ShowMsg (s0
// speaker, s1 text, s2 voice, p0 its volume), 9 UpdateCg (p0 transition,
// p1 ms), 10 LoadBg, 11 LoadCg, 15 LoadSprite (p0 placement, p3 id, p4 1
// with its show effect p5 over p6 ms), 17 DeleteSprite (p0 id, p1 1 with
// its hide effect p2 over p3 ms), 30 PlayBGM (p0 slot, p1 volume, p3 fade-in
// ms), 31 StopBGM (p0 slot, p1 fade-out ms).
const std::vector<Listing>& Listings() {
    static const std::vector<Listing> listings = {
        {"scr\\S0010.txt", R"(// 序章：黄昏の町。灯と澪が鐘の音を聞き、灯台へ向かうことにする。
start
10 s0="bg\\bg_002.bmp"                                  // LoadBg: 夕空
9 p0=1 p1=1000                                         // UpdateCg: フェード
2 p0=1000
30 p0=0 p1=80 p2=0 p3=1000 s0="bgm\\bgm_001.ogg"        // PlayBGM
3                                                      // ShowMsgWindow
5 s0="" s1="日が沈みかけた町に、遠くの鐘の音が響いていた。"
15 p0=2 p1=0 p2=0 p3=500 p4=1 p5=1 p6=500 s0="sc\\ch_a.bmp"
5 s0="灯" s1="……また、この時間が来たね。\n空が、少しずつ紫に変わっていく。" s2="kon1_0001" p0=100
15 p0=3 p1=0 p2=0 p3=501 p4=1 p5=1 p6=500 s0="sc\\ch_b.bmp"
5 s0="澪" s1="うん。黄昏は、いつも少しだけ長い気がする。" s2="mio1_0001" p0=100
5 s0="灯" s1="行こう、澪。今日こそ、岬の灯台まで。" s2="kon1_0002" p0=100
4                                                      // HideMsgWindow
17 p0=500 p1=1 p2=1 p3=500
17 p0=501 p1=1 p2=1 p3=500
2 p0=500
)"},
        {"scr\\S0020.txt", R"(// 共通：町はずれの分かれ道。
start
10 s0="bg\\bg_001.bmp"                                  // 町の通り
9 p0=1 p1=800
2 p0=800
3
5 s0="" s1="石畳の道は、町はずれで二つに分かれていた。"
15 p0=1 p1=0 p2=0 p3=500 p4=1 p5=1 p6=400 s0="sc\\ch_a.bmp"
5 s0="灯" s1="左は川沿いの道。右は丘を越える道。\nどっちも、灯台に続いてるはず。" s2="kon1_0003" p0=100
5 s0="" s1="風が、二人の背中を押すように吹きぬけた。"
4
17 p0=500 p1=1 p2=1 p3=400
2 p0=400
)"},
        {"scr\\S0030a.txt", R"(// 左の道：川沿い。
start
10 s0="bg\\bg_002.bmp"
9 p0=1 p1=800
2 p0=800
3
5 s0="" s1="川面に、沈む夕日が細い金色の線を引いていた。"
15 p0=1 p1=0 p2=0 p3=501 p4=1 p5=1 p6=400 s0="sc\\ch_b.bmp"
5 s0="澪" s1="水の音って、落ち着くね。\n急がなくても、いい気がしてくる。" s2="mio1_0002" p0=100
4
17 p0=501 p1=1 p2=1 p3=400
2 p0=400
)"},
        {"scr\\S0030b.txt", R"(// 右の道：丘の上。
start
10 s0="bg\\bg_003.bmp"
9 p0=1 p1=800
2 p0=800
3
5 s0="" s1="丘の上に出ると、町の明かりがひとつ、またひとつと灯りはじめた。"
15 p0=1 p1=0 p2=0 p3=500 p4=1 p5=1 p6=400 s0="sc\\ch_a.bmp"
5 s0="灯" s1="ほら、見て。ここからなら、海まで見える。" s2="kon1_0004" p0=100
4
17 p0=500 p1=1 p2=1 p3=400
2 p0=400
)"},
        {"scr\\S0040.txt", R"(// 岬の灯台：二つの道がここで合わさる。
start
11 s0="ev\\ev_003.bmp"                                  // LoadCg
9 p0=1 p1=1200
2 p0=1200
3
5 s0="" s1="岬の先に、古い灯台が静かに立っていた。"
5 s0="灯" s1="間に合った……。" s2="kon1_0005" p0=100
5 s0="澪" s1="見て、明かりがつく。" s2="mio1_0003" p0=100
5 s0="" s1="白い光が、ゆっくりと海の上をめぐりはじめた。"
4
31 p0=0 p1=2000
22                                                      // DeleteCgAll: the roll and the epilogue start from black
9 p0=1 p1=1000
2 p0=1000
)"},
        {"scr\\S0050.txt", R"(// 結び：夜の帰り道。
start
10 s0="bg\\bg_003.bmp"
9 p0=1 p1=1000
2 p0=1000
3
5 s0="" s1="帰り道、二人はほとんど話さなかった。"
5 s0="灯" s1="また、明日も来よう。" s2="kon1_0006" p0=100
4
9 p0=1 p1=1000
2 p0=1000
)"},
    };
    return listings;
}

}  // namespace

bool AddStoryScenarios(GameFolder& folder) {
    for (const Listing& l : Listings()) {
        std::vector<DuruZudo::ScriptCommand> records;
        scenariolisting::Failure failure;
        if (!scenariolisting::Compile(l.text, &records, &failure)) {
            std::fprintf(stderr, "demo: %s line %d: %s\n", l.path, failure.line, failure.message.c_str());
            return false;
        }
        if (!folder.Add(l.path, DuruZudo::EncodeScenario(records))) return false;
    }
    return true;
}

}  // namespace demo
