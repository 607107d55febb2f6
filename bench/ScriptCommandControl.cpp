// The scenario interpreter on large scenarios: one Execute over a chain that
// never gives the frame back by itself, loading a file from memory, with its
// own serials and with serial 0 on every record, and unloading it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/scenario/ScriptCommandControl.h"

using namespace DuruZudo;

namespace {

constexpr uint32_t kRecords = 20000;

// Every command is done and goes on in the same frame.
class GoOn : public IScriptTranslator {
public:
    int Translate(ScriptCommand*) override { return kTranslateContinue; }
};

class GoOnFactory : public IScriptTranslatorFactory {
public:
    IScriptTranslator* Create(int) override { return &m_Translator; }
    void Release(IScriptTranslator*) override {}

private:
    GoOn m_Translator;
};

// The start record, then serials 2 .. kRecords in a chain whose last record
// leads to `lastNext`; with `numbered` false every record but the start is
// stored with serial 0 (and no links).
std::string Scenario(bool numbered, uint32_t lastNext) {
    std::vector<ScriptCommand> records(kRecords);
    for (uint32_t n = 0; n < kRecords; ++n) {
        ScriptCommand& c = records[n];
        c.id = 10;
        c.serial = n == 0 ? kStartSerial : numbered ? n + 1 : kNoSerial;
        c.next = !numbered ? kNoSerial : n + 1 < kRecords ? n + 2 : lastNext;
    }
    return EncodeScenario(records);
}

bool Load(CScriptCommandControl& control, const std::string& bytes) {
    return control.LoadFromMemory("scr\\bench.txt", reinterpret_cast<const uint8_t*>(bytes.data()),
                                  bytes.size());
}

// The chain runs into a record that leads to `lastNext`: to itself, so every
// Execute stops at the runaway limit on that one record, or back to the
// first record after the start, so every Execute walks the whole ring.
void ExecuteCycle(benchmark::State& state, uint32_t lastNext) {
    GoOnFactory factory;
    CScriptCommandControl control(&factory);
    if (!Load(control, Scenario(true, lastNext))) state.SkipWithError("load failed");
    control.Execute();  // reaches the cycle
    for (auto _ : state) benchmark::DoNotOptimize(control.Execute());
}

void BM_ExecuteSelfLoop(benchmark::State& state) { ExecuteCycle(state, kRecords); }
void BM_ExecuteRing(benchmark::State& state) { ExecuteCycle(state, 2); }

// Loading into an empty interpreter; the scenario before goes untimed.
void LoadRecords(benchmark::State& state, bool numbered) {
    const std::string bytes = Scenario(numbered, kNoSerial);
    GoOnFactory factory;
    CScriptCommandControl control(&factory);
    for (auto _ : state) {
        if (!Load(control, bytes)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(control.GetCommandCount());
        state.PauseTiming();
        control.Unload();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_LoadNumbered(benchmark::State& state) { LoadRecords(state, true); }
void BM_LoadSerialZero(benchmark::State& state) { LoadRecords(state, false); }

// What Load spends first on the scenario it replaces.
void BM_Unload(benchmark::State& state) {
    const std::string bytes = Scenario(true, kNoSerial);
    GoOnFactory factory;
    CScriptCommandControl control(&factory);
    for (auto _ : state) {
        state.PauseTiming();
        if (!Load(control, bytes)) state.SkipWithError("load failed");
        state.ResumeTiming();
        control.Unload();
    }
}

}  // namespace

BENCHMARK(BM_ExecuteSelfLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecuteRing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNumbered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSerialZero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unload)->Unit(benchmark::kMillisecond);
