// Seeds of the talk scenario target: the demo game's compiled scenarios (the
// story, the effect scenes, the transition tour and the listings under
// demo/scenario), and a scenario that runs every command once with typical
// parameters, plain and under two sets of modes (the start record's extra
// value A, see TalkScenarioFuzz.cpp).
#include <string>
#include <vector>

#include "engine/scenario/ScenarioFile.h"
#include "fuzz/SeedRegistry.h"
#include "tools/demo/Screens.h"
#include "tools/demo/TextFiles.h"
#include "tools/scenariowriter/ScenarioListing.h"

#if defined(__SANITIZE_ADDRESS__)
#define GLOAM_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLOAM_LEAK_CHECK 1
#endif
#endif
#ifdef GLOAM_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Every command id with a translator, once (the effects' files are those
// the target's game folder holds; the movie is missing).
constexpr char kEveryCommand[] = R"(
0 text="every command"
1
10 s0="bg\\bg_000.bmp"
9 p0=1 p1=300
3
30 p0=0 p1=80 p2=0 p3=200 s0="bgm\\bgm_001.ogg"
5 s0="灯" s1="はじめの言葉。\n二行目。" s2="kon1_0001" p0=100 p1=-30
6
7
8
89 s0="澪" s1="記録だけの言葉。" s2="mio1_0001" p0=100
15 p0=1 p1=10 p3=160 p4=1 p5=1 p6=300 s0="sc\\sc9_001_002.bmp"
13 p0=1 p2=5 p3=10 s0="sc\\ch_a.bmp"
16 p0=2 p3=501 p4=0 p7=4 p8=100 p9=1 s0="anm\\sparkle.bmp"
18 p0=0 p1=20 p2=10 p3=160 p4=1500 p5=800 p8=1 p9=1 p10=64 p13=1 p14=1 p15=128 p16=1 p17=1 p18=1 p19=1 p20=3 p21=1 p22=32 p23=16
19 p0=160 p1=1 s0="pos_x 30 0 10\nbright 20 0 5\nrotate 64 center center 0 10 quadratic"
11 s0="ev\\ev_003.bmp"
12 p0=10 p1=20 p2=30
9 p0=2 p1=300 p2=64 s0="rule\\r_001.bmp"
2 p0=200 p3=1
20 p0=160
35 p0=1 p1=90 p2=20 p4=2 s0="se\\chime.ogg"
41 p0=0 p1=100 p2=-50 p4=1 s0="voice\\kon1_0002.ogg"
33 p0=0 p1=50 p2=300
34 p0=0 p1=-40 p2=200
38 p0=1 p1=60 p2=100
39 p0=1 p1=30 p2=100
44 p0=0 p1=70 p2=100
45 p0=0 p1=10 p2=100
46
47
48 p0=2 p1=90 p2=100 s0="kon1_0003\nmio1_0002\nvoice\\.ogg\n// none\nkon1_0004 extra\n"
2 p0=300
36 p0=1 p1=100
42 p0=0 p1=100
31 p0=0 p1=200
32 p1=100
37 p1=100
43 p1=100
40 p1=100
50 p0=200 p1=255 p2=200 p3=100
51
9 p0=1 p1=200
52
94 s0="sys\\noise2_small.bmp"
52
53 p0=1
54
74 p0=50
75 p0=10
80
81
82 p0=0 p1=160 p2=40
83
84 p0=32 p1=400 p2=60
85
86 p1=300 p2=400 p3=40 p4=30
87
88 p0=1 p3=502 p4=0 p7=1 s0="ev\\aura.bmp"
90 p0=150 p2=40 p3=1500 p4=1 p10=16 p11=8 p12=8 s0="bg\\cloud_x.bmp"
91 p0=151 p1=60 p3=-1000 s0="bg\\cloud_y.bmp"
92 p0=3 p1=5 p3=503 p4=2 s0="sc\\ch_b.bmp"
93 p0=1 p3=504 p4=1 p5=1 p6=200 p7=255 p8=240 p9=200 p10=20 p11=20 p12=20 p13=1 p14=12 s0="文字の絵"
95 p0=900 p1=5 p2=1000 p3=1500 p7=300 p8=140 s0="ptc\\star.bmp" s1="ptc\\dot.bmp"
97 p0=0 p1=40 p2=10 p3=600 p8=1000 p11=1 s0="anm\\sparkle.txt"
98 p0=160 p1=2 p2=3 p3=4
100 p3=950 s0="mov\\demo.avi"
9 p0=1 p1=200
2 p0=300 p1=1
99 p0=160
101 p0=950
96 p0=900
17 p0=160 p1=1 p2=1 p3=200
17 p0=504
14 p0=1
21
60 b0=late
71 p0=1 p4=3
9
73
late: 72
4
22
9 p0=1 p1=200
)";

// The listing with a start record whose extra value A sets the modes.
std::string EveryCommand(int modes) {
    std::vector<DuruZudo::ScriptCommand> records;
    scenariolisting::Failure failure;
    if (!scenariolisting::Compile("start a=" + std::to_string(modes) + kEveryCommand, &records, &failure)) return {};
    return DuruZudo::EncodeScenario(records);
}

// The demo game's compiled scenarios ("scr\..."), named after their files.
void AddDemoScenarios(gloam::fuzz::Seeds& seeds) {
#ifdef GLOAM_LEAK_CHECK
    // The scenes' thumbnails draw text: the font library keeps what it
    // allocates for the whole process (scripts/sanitizers.supp knows it).
    __lsan::ScopedDisabler fontCaches;
#endif
    demo::GameFolder folder;
    std::string error;
    demo::AddStoryScenarios(folder);
    demo::AddEffectMovie(folder);
    demo::AddTransitionTour(folder);
    demo::AddTextSources(GLOAM_DEMO_SOURCE_DIR, folder, &error);
    for (const auto& [path, bytes] : folder.Files()) {
        if (path.rfind("scr\\", 0) == 0) seeds.emplace_back("demo_" + path.substr(4), bytes);
    }
}

const gloam::fuzz::SeedGroup kSeeds{"talk_scenario", [] {
                                        // Skip, effects, a replay, the second picture set;
                                        // then auto, messages at once, right clicks.
                                        gloam::fuzz::Seeds seeds{{"every_command", EveryCommand(0)},
                                                                 {"every_command_replay", EveryCommand(45)},
                                                                 {"every_command_auto", EveryCommand(82)}};
                                        AddDemoScenarios(seeds);
                                        return seeds;
                                    }};

}  // namespace
