// The engine's allocators against the C heap they stand beside.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/base/AllocatorManager.h"
#include "engine/base/FixedAllocator.h"
#include "engine/base/FixedSizePoolAllocator.h"

namespace Alloc = TovoGameSDK4th::Base::Allocator;

namespace {

// Once the first 256 iterations have filled the slots, each block is released 256 iterations after
// it was allocated.
constexpr int kLive = 256;

// Keeps kLive blocks alive and replaces them round-robin.
template <class AllocFn, class FreeFn>
void Churn(benchmark::State& state, AllocFn alloc, FreeFn release) {
    std::vector<void*> live(kLive, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        // Iteration 256 comes back to slot 0 and releases the block from iteration 0. During the
        // first round the slots are still null, so release must accept a null pointer.
        void*& slot = live[i++ % kLive];
        release(slot);
        slot = alloc();
        benchmark::DoNotOptimize(slot);
    }
    // Runs outside the timed loop, while the caller's allocator still exists; slots that a short
    // run never reached are null here too.
    for (void* p : live) release(p);
}

void BM_Malloc32(benchmark::State& state) {
    Churn(state, [] { return malloc(32); }, [](void* p) { free(p); });
}

void BM_Pool32(benchmark::State& state) {
    Alloc::CFixedSizePoolAllocator pool(32, 8192);
    Churn(state, [&] { return pool.Alloc(32); }, [&](void* p) { pool.Free(p); });
}

void BM_Arena64(benchmark::State& state) {
    Alloc::CFixedSizePoolAllocator nodes(32, 8192);
    // The arena is given a pointer to nodes, so nodes is declared first and destroyed last.
    Alloc::CFixedAllocator arena(&nodes, 0x1000000, 409600);
    Churn(state, [&] { return arena.Alloc(64); }, [&](void* p) { arena.Free(p); });
}

void BM_Malloc64(benchmark::State& state) {
    Churn(state, [] { return malloc(64); }, [](void* p) { free(p); });
}

void BM_Router64(benchmark::State& state) {
    Churn(state, [] { return Alloc::AllocMemory(64); }, [](void* p) { Alloc::FreeMemory(p); });
}

}  // namespace

BENCHMARK(BM_Malloc32);
BENCHMARK(BM_Pool32);
BENCHMARK(BM_Malloc64);
BENCHMARK(BM_Arena64);
BENCHMARK(BM_Router64);
