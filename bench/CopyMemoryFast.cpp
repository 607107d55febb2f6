// CopyMemoryFast against plain memcpy, from small rows to whole frames.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/base/File.h"

namespace {

// The routine is a template argument, so each one is fixed at compile time and gets its own
// instance.
template <void* (*Copy)(void*, const void*, size_t)>
void BM_Copy(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<char> source(n, 'x'), destination(n);
    for (auto _ : state) {
        Copy(destination.data(), source.data(), n);
        benchmark::DoNotOptimize(destination.data());
        // With the pointer escaped above, this keeps the compiler from dropping the copy as a dead
        // store.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void* Memcpy(void* d, const void* s, size_t n) { return memcpy(d, s, n); }

}  // namespace

// 3200 bytes is one 800-pixel row at four bytes a pixel.
BENCHMARK(BM_Copy<Memcpy>)->Arg(3200)->Arg(64 * 1024)->Arg(800 * 600 * 4);
BENCHMARK(BM_Copy<TovoGameSDK4th::Base::File::CopyMemoryFast>)->Arg(3200)->Arg(64 * 1024)->Arg(800 * 600 * 4);
