// The warm-up of a new weather field: the 1 000 steps a load owes before
// the field is first drawn, worked out from each drop's straight path
// (FastForward) against stepping every drop 1 000 times (what Update does
// each frame).  Arguments: the maximum count and the speed base.  The
// field is taken when it is first drawn, on the thread that draws, so its
// cost is part of that frame.
//
// Figures (release build, pinned to one core of the shared 8-core build
// machine, load about 4, CPU-time medians of 3 repetitions, 2026-12-17;
// GLOAM_SIMD=avx2 within 5 % of these, as nothing here is vectorised):
//   field (maximum, speed)           fast       step by step
//   the demo's rain (600, 400)       1.2 ms     8.3 ms
//   densest (4 096, 400)             2.2 ms     13.4 ms
//   densest and slow (4 096, 1)      4.7 ms     33.1 ms
// The slow field is bound by the drops it makes (two kinds of three get
// speed 0 there and leave at once), not by their steps.
#include <benchmark/benchmark.h>

#include "engine/scenario/TalkCgImageWeather.h"

namespace {

using DuruZudo::CTalkCgImageRain;
using DuruZudo::CTalkCgImageWeather;

// A rain field without pictures: the steps alone.
struct BareRain : CTalkCgImageRain {
    using CTalkCgImageRain::_Begin;
};

void BM_WeatherPreRunFast(benchmark::State& state) {
    for (auto _ : state) {
        BareRain field;
        field.Seed(11);
        field._Begin(static_cast<int>(state.range(1)), 0, static_cast<int>(state.range(0)));
        field.FastForward(CTalkCgImageWeather::kPreRunSteps);
        benchmark::DoNotOptimize(field.GetElements().data());
    }
}

void BM_WeatherPreRunStepByStep(benchmark::State& state) {
    for (auto _ : state) {
        BareRain field;
        field.Seed(11);
        field._Begin(static_cast<int>(state.range(1)), 0, static_cast<int>(state.range(0)));
        for (int i = 0; i < CTalkCgImageWeather::kPreRunSteps; ++i) field.Update();
        benchmark::DoNotOptimize(field.GetElements().data());
    }
}

// The demo's rain, the densest field at the demo's speed, and the densest
// field so slow that most drops stay the whole pre-run.
void Fields(benchmark::internal::Benchmark* b) {
    b->Args({600, 400})->Args({CTalkCgImageWeather::kMaxElements, 400})->Args({CTalkCgImageWeather::kMaxElements, 1});
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_WeatherPreRunFast)->Apply(Fields);
BENCHMARK(BM_WeatherPreRunStepByStep)->Apply(Fields);
