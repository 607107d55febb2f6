// The start of a particle field: the stream (kind 5) runs its 1 000 updates
// when it starts and the picture's 1 000 more before it is first shown,
// every particle moved in each.  A load of a field that a load made in the
// same millisecond (or under a fixed seed) already started takes the kept
// field instead: a scenario looping one load in a frame pays one start.
// Arguments: the stream's rate and its speed in thousandths.
//
// Figures (release build, pinned to one core of the shared 8-core build
// machine, load about 3, CPU-time medians of 3 repetitions, 2026-12-18;
// GLOAM_SIMD=avx2 the same, as nothing here is vectorised):
//   field (rate, speed)                 particles   run       kept
//   the demo's stream (1 500, 1.0)      2 034       9.6 ms    0.002 ms
//   full to the cap (100 000, 0.001)    8 192       43.4 ms   0.002 ms
// A kept field is shared, not copied, until the system that took it moves.
#include <benchmark/benchmark.h>

#include "engine/scenario/ParticleBase.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "tests/engine/scenario/PictureFixtures.h"

namespace {

using DuruZudo::CParticleBase;
using DuruZudo::CParticleStarts;
using DuruZudo::ParticleInitializeInfo;

constexpr int kStream = 5;
constexpr int kPreRun = 1000;

ParticleInitializeInfo Stream(const benchmark::State& state) {
    ParticleInitializeInfo info;
    info.textures[0] = "spark";
    info.speedFactor = static_cast<float>(state.range(1)) / 1000.0f;
    info.wobbleFactor = 0.3f;
    info.direction = 140;
    info.rate = static_cast<int32_t>(state.range(0));
    info.emitterX = 400.0f;
    info.emitterY = 300.0f;
    return info;
}

void Start(benchmark::State& state, bool kept) {
    const DuruZudo::ScopedEffectSeed seed(7);
    gloam::testing::RecordingImageSource images;
    images.Add("spark", 16, 16);
    const ParticleInitializeInfo info = Stream(state);
    CParticleStarts starts;
    if (kept) {
        auto first = DuruZudo::MakeParticleSystem(kStream, &images);
        first->Initialize(info);
        starts.Start(*first, kPreRun);
    }
    size_t particles = 0;
    for (auto _ : state) {
        auto system = DuruZudo::MakeParticleSystem(kStream, &images);
        system->Initialize(info);
        if (!kept) starts.Clear();
        starts.Start(*system, kPreRun);
        particles = system->GetParticles().size();
        benchmark::DoNotOptimize(particles);
    }
    state.counters["particles"] = static_cast<double>(particles);
}

void BM_ParticleStartRun(benchmark::State& state) { Start(state, false); }
void BM_ParticleStartKept(benchmark::State& state) { Start(state, true); }

void Fields(benchmark::internal::Benchmark* b) {
    b->Args({1500, 1000})->Args({100000, 1})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ParticleStartRun)->Apply(Fields);
BENCHMARK(BM_ParticleStartKept)->Apply(Fields);
