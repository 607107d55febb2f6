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
    for (const char* end : kEnds) Register(std::string("all-at-") + end, AllAt(end), kFirstScene);
    return true;
}();

}  // namespace
