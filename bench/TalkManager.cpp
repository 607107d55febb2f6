// The talk manager starting a scenario of 10 000 commands: PlayScript reads
// the file (through the file layer, from a loose file in a temporary folder)
// and the first update runs the commands up to the first message, through
// the real translators and managers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/scenario/TalkManager.h"

using namespace DuruZudo;

namespace {

constexpr uint32_t kRecords = 10000;

// The start record, a few commands of the opening, then messages, waits,
// sound and picture commands in turn.
std::string Scenario() {
    static constexpr int kIds[] = {5, 30, 2, 35, 5, 17, 0, 5, 41, 2};
    std::vector<ScriptCommand> records(kRecords);
    for (uint32_t n = 0; n < kRecords; ++n) {
        ScriptCommand& c = records[n];
        c.serial = n + 1;
        c.next = n + 1 < kRecords ? n + 2 : kNoSerial;
        c.id = n == 0 ? 0 : kIds[n % 10];
        c.param[0] = 1;
        c.param[1] = 80;
        c.str[0] = c.id == 5 ? "name" : "none.ogg";
        c.str[1] = "A line of text of the scenario.";
    }
    records[1].id = 0;  // the opening runs on to the first message
    return EncodeScenario(records);
}

void BM_PlayScriptOf10000Commands(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gloam-bench-talk-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "scr");
    {
        const std::string bytes = Scenario();
        std::ofstream(folder / "scr" / "S9000.txt", std::ios::binary).write(bytes.data(), bytes.size());
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    auto& init = TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
    init.Add("FPS", "60");
    init.Add("WindowWidth", "800");
    init.Add("WindowHeight", "600");
    {
        CConfigData config;
        config.ResetSystemValues();
        CTexturePool pool;
        CTalkManager talk(&config, &pool, nullptr, nullptr, false);
        for (auto _ : state) {
            if (!talk.PlayScript("scr\\S9000.txt")) state.SkipWithError("the scenario did not load");
            talk.Update();
            benchmark::DoNotOptimize(talk.GetCommandControl()->GetCurrentSerial());
            state.PauseTiming();
            talk.Reset();
            state.ResumeTiming();
        }
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_PlayScriptOf10000Commands)->Unit(benchmark::kMillisecond);
