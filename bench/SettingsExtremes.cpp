// The game program on a copy of the demo game whose cfg\init.ini gives
// numbers at the ends of int, one key at a time and all at once: the
// processor time (user and system) and the largest resident memory of
// reaching the title and playing the first scene (a new game from the
// prologue, read with a click every 45 frames up to the first choice),
// headless on the automatic player's clock.  Goal: each within three times
// the default's processor time and within 256 MiB.  Counters: cpu_s,
// peak_mib, and title and scene (1 when reached).  The time shown is the
// processor time.
//
// In a sanitized tree (scripts/test's smoke run) only the all-at-once case
// runs, to its first frames.
//
// Run it pinned and alone where the machine allows:
//   taskset -c 2,3 build/release/bench/bench_SettingsExtremes
//
// Measured (release, headless display 1920 x 1080, one run each on a shared
// 8-core machine at a load average of 27-29, 2026-12-18), before the device
// kept what it knows of its pixels:
//   default                                   2.5 s    72 MiB (other runs 1.8-2.0 s)
//   each key alone at either end, but those below   1.9-3.2 s   71-89 MiB
//   a window side below 1: the game refuses to start (no window size)
//   all at 2147483647 but the window sides    3.3 s    90 MiB
// Since the device clears and draws only where its back buffer may not hold
// the clear colour and presents only what changed (release, the same machine
// at a load average of 10-14, the cases in turns, four runs each, 2026-12-18):
//   default                                   1.6-2.3 s    72 MiB
//   WindowWidth 2147483647 (1920 x 600)       1.9-2.5 s    83 MiB (before: 5.1 s, 82 MiB)
//   window-2147483647 (1920 x 1080)           2.1-3.1 s   100 MiB (before: 7.1 s, 99 MiB)
//   all at 2147483647                         4.2-5.3 s   166-172 MiB (before: 14.4 s, 162 MiB)
// (each run at most 1.4 and 2.7 times the default run just before it).
// At the display's size the 800 x 600 canvas stands top left and the rest of
// the back buffer stays black: only the canvas is cleared, and only what
// changed in it copied and converted, a frame.  All at once, the frame rate's 240 draws four times the
// default's frames, each presenting whatever the larger text changed.
// Before the holds: MsgFontSize 600 12 s and 501 MiB; FPS at an end of int
// 12 s and the scene not reached (nothing drawn).
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/endtoend/GameRunner.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr char kFirstScene[] = R"(
until-scene 3 900
checkpoint title
frames 240
key SPACE
until-scene 4 200
frames 5
click 100 280
frames 20
click 100 310
until-scene 14 400
until-inner 1 300
autoclick 40 200 45
until-inner 3 4000
autoclick 0 0 0
checkpoint scene
answer yes
close
frames 30
)";
constexpr char kFirstFrames[] = "frames 30\nanswer yes\nclose\nframes 30\n";

// Every number of the demo's cfg\init.ini that a screen's size, the frame
// clock or the text's work rests on.
const char* const kKeys[] = {
    "WindowWidth", "WindowHeight", "FPS", "MsgFontSize", "MsgFontQuality", "MsgFontType", "MsgFont",
    "MsgLineInterval", "MsgMaxLineNum", "MsgMaxCharNum", "MsgCharInterval", "MsgStringPosX", "MsgStringPosY",
    "MsgNamePosX", "MsgNamePosY", "MsgWinPosX", "MsgWinPosY", "MsgWinShowType", "MsgWinButtonShowType",
    "MsgWaitMarkPattern", "MsgWaitMarkPosX", "MsgWaitMarkPosY", "MsgColorR", "SelectPlateDivideNum",
    "SaveSmallImageSizeW", "SaveSmallImageSizeH",
};
const char* const kEnds[] = {"2147483647", "-2147483648"};

void Play(benchmark::State& state, const std::string& settings, const char* script) {
    for (auto _ : state) {
        TempDir folder, userData;
        gloam::testing::PrepareDemoWithSettings(folder.Path() + "/game", settings);
        const gloam::testing::GameRun run =
            gloam::testing::RunGame(folder.Path() + "/game", script, userData.Path(), {}, std::chrono::seconds(900));
        if (!run.ended) {
            state.SkipWithError(("the game did not end: " + (run.errors.empty() ? "" : run.errors.front())).c_str());
            return;
        }
        state.SetIterationTime(run.cpuSeconds);
        state.counters["cpu_s"] = run.cpuSeconds;
        state.counters["peak_mib"] = run.peakMiB;
        state.counters["title"] = run.Find("title") != nullptr;
        state.counters["scene"] = run.Find("scene") != nullptr;
    }
}

void Register(const std::string& name, std::string settings, const char* script) {
    benchmark::RegisterBenchmark(("BM_FirstScene/" + name).c_str(),
                                 [settings = std::move(settings), script](benchmark::State& state) {
                                     Play(state, settings, script);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
}

std::string AllAt(const char* value) {
    std::string lines;
    for (const char* key : kKeys) lines += std::string(key) + " " + value + "\n";
    return lines;
}

const bool kRegistered = [] {
    if (kSanitized) {
        Register("all-at-2147483647", AllAt(kEnds[0]), kFirstFrames);
        return true;
    }
    Register("default", "", kFirstScene);
    for (const char* key : kKeys) {
        for (const char* end : kEnds) Register(std::string(key) + "-" + end, std::string(key) + " " + end + "\n", kFirstScene);
    }
    // Both window sides held to the display's size.
    Register("window-2147483647", "WindowWidth 2147483647\nWindowHeight 2147483647\n", kFirstScene);
    for (const char* end : kEnds) Register(std::string("all-at-") + end, AllAt(end), kFirstScene);
    return true;
}();

}  // namespace
