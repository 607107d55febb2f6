// Start-up of the game program on the demo game: real time from the start
// of the process (the runner's spawn) to its first presented frame (goal:
// under 300 ms in the release tree, with and without a display).  Each
// iteration starts the program with the automatic player, which closes it
// after that frame.  Headless always; in a window as well when DISPLAY names
// a display (for example under xvfb-run).  The counter from_main_ms is the
// part after the dynamic loader.
//
// Measured (release, taskset -c 6,7, xvfb-run, load 6-12, means of 5 runs,
// before and after alternately; platform/d3d8/Performance.md, "Start-up"):
//                       before       after (movie module, calloc'd surfaces,
//                                          early window start)
//   headless            252-365 ms   156-191 ms
//   headless, avx2      282-298 ms   150-167 ms
//   on display          313-477 ms   244-248 ms
//   on display, avx2    318-340 ms   269-278 ms
// Busier rounds (load 10-25): 380-530 ms before, 200-390 ms after.
// The loader's share fell from about 190 ms to about 50 ms (160 libraries
// to 60: libav loads with the first movie).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "tests/endtoend/GameRunner.h"

namespace {

void MeasureStartups(benchmark::State& state, const std::map<std::string, std::string>& env) {
    constexpr char kScript[] = "frames 2\nanswer yes\nclose\nframes 30\n";
    double fromMain = 0;
    for (auto _ : state) {
        TempDir userData;
        const gloam::testing::GameRun run = gloam::testing::RunGame(GLOAM_DEMO_DIR, kScript, userData.Path(), env);
        if (!run.errors.empty() || run.startupMs <= 0) {
            const std::string why = run.errors.empty() ? "no frame presented" : run.errors.front();
            state.SkipWithError(("the game did not start: " + why).c_str());
            return;
        }
        state.SetIterationTime(run.startupMs / 1000.0);
        fromMain += run.mainToFrameMs;
    }
    // The part after the dynamic loader, from the program's main.
    state.counters["from_main_ms"] = benchmark::Counter(fromMain, benchmark::Counter::kAvgIterations);
}

void BM_GameStartupToFirstFrame(benchmark::State& state) { MeasureStartups(state, {}); }
BENCHMARK(BM_GameStartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with the program's window on the display (its SDL video driver
// chosen as a player's would be).
void BM_GameStartupToFirstFrameOnDisplay(benchmark::State& state) {
    MeasureStartups(state, {{"GLOAM_HEADLESS", ""}, {"SDL_VIDEODRIVER", ""}});
}
const bool kOnDisplay = [] {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    benchmark::RegisterBenchmark("BM_GameStartupToFirstFrameOnDisplay", BM_GameStartupToFirstFrameOnDisplay)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    return true;
}();

}  // namespace
