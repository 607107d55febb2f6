// Looping reads of a WAVE file whose data is one frame: every frame read is a
// wrap back to the data.  A file whose "data" tag lies 65 words after the
// format against the canonical 44-byte header: each wrap goes back to the
// start the open found, so the header's length must not matter.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sound/AudioFile.h"
#include "platform/os/PathMap.h"
#include "tests/engine/sound/SoundFixtures.h"

namespace {

using TovoGameSDK4th::Base::Sound::CAudioFile;

// A second at a time of 44.1 kHz 16-bit stereo.
constexpr uint32_t kChunk = 176400;

// One stereo frame after `fillerWords` words of filler, written to a file
// removed at exit.
struct FixtureFile {
    explicit FixtureFile(int fillerWords)
        : path("/tmp/gloam_bench_" + std::to_string(getpid()) + "_" + std::to_string(fillerWords) + ".wav") {
        const std::string canonical = soundfix::Wave({1234, -1234}, 2, 44100);
        std::string bytes = canonical.substr(0, 36);
        for (int i = 0; i < fillerWords; ++i) bytes += "junk";
        bytes += canonical.substr(36);
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~FixtureFile() { std::remove(path.c_str()); }
    std::string path;
};

void LoopedReads(benchmark::State& state, const std::string& path) {
    std::vector<char> buffer(kChunk);
    CAudioFile file;
    if (!file.Open(os::FromNativePath(path)) || file.GetFormat() == nullptr) {
        state.SkipWithError("open failed");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) bytes += file.Read(buffer.data(), kChunk, true, nullptr);
    state.SetBytesProcessed(bytes);
}

void CanonicalHeader(benchmark::State& state) {
    static const FixtureFile file(0);
    LoopedReads(state, file.path);
}

void LongHeader(benchmark::State& state) {
    static const FixtureFile file(65);
    LoopedReads(state, file.path);
}

BENCHMARK(CanonicalHeader)->Unit(benchmark::kMillisecond);
BENCHMARK(LongHeader)->Unit(benchmark::kMillisecond);

}  // namespace
