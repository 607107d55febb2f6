// The measure the pixel benchmarks' goals are said in: a memcpy of one
// 800x600 32-bit frame, timed in the same run as what it is compared with.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

inline void MeasureFrameCopy(benchmark::State& state) {
    std::vector<uint32_t> a(800 * 600, 0x12345678), b(800 * 600);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
