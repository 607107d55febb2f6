// Start-up of the game program on the demo game: real time from the start
// of the process to its first presented frame (goal: under 300 ms in the
// release tree).  Each iteration starts the program with the automatic
// player, which closes it after that frame.
#include <benchmark/benchmark.h>

#include "tests/endtoend/GameRunner.h"

namespace {

void BM_GameStartupToFirstFrame(benchmark::State& state) {
    constexpr char kScript[] = "frames 2\nanswer yes\nclose\nframes 30\n";
    for (auto _ : state) {
        TempDir userData;
        const gloam::testing::GameRun run = gloam::testing::RunGame(GLOAM_DEMO_DIR, kScript, userData.Path());
        if (!run.errors.empty() || run.startupMs <= 0) {
            state.SkipWithError("the game did not start");
            return;
        }
        state.SetIterationTime(run.startupMs / 1000.0);
    }
}
BENCHMARK(BM_GameStartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
