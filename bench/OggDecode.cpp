// Decoding an Ogg Vorbis file through the engine's decoder (file layer,
// callbacks, read loop) against raw ov_read on the same file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sound/AudioFile.h"
#include "platform/os/PathMap.h"
#include "tests/engine/sound/SoundFixtures.h"

namespace {

using TovoGameSDK4th::Base::Sound::CAudioFile;

// Two seconds at a time, as the streaming feeder asks.
constexpr uint32_t kChunk = 2 * 176400;

// The fixture file, removed at exit.
struct FixtureFile {
    // The process id in the name keeps two runs at the same time from writing and removing each
    // other's file.
    FixtureFile() : path("/tmp/gloam_bench_" + std::to_string(getpid()) + ".ogg") {
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a decoder opens it.
        std::ofstream(path, std::ios::binary) << soundfix::Ogg(20.0);
    }
    ~FixtureFile() { std::remove(path.c_str()); }
    std::string path;
};

// The first call writes the file; later calls return the same path, so both benchmarks decode
// identical bytes.
const std::string& Fixture() {
    static const FixtureFile file;
    return file.path;
}

void EngineDecoder(benchmark::State& state) {
    std::vector<char> buffer(kChunk);
    const std::string name = os::FromNativePath(Fixture());
    int64_t bytes = 0;
    for (auto _ : state) {
        CAudioFile file;
        if (!file.Open(name)) {
            state.SkipWithError("open failed");
            return;
        }
        int end = 0;
        while (end == 0) bytes += file.Read(buffer.data(), kChunk, false, &end);
    }
    state.SetBytesProcessed(bytes);
}

void RawOvRead(benchmark::State& state) {
    std::vector<char> buffer(kChunk);
    // Creates the file before the timed loop, which would otherwise pay for it when this benchmark
    // runs first.
    Fixture();
    int64_t bytes = 0;
    for (auto _ : state) {
        OggVorbis_File vf;
        if (ov_fopen(Fixture().c_str(), &vf) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        for (;;) {
            uint32_t got = 0;
            long n = 0;
            // ov_read may return far less than asked, so it is called until the chunk is full or
            // it returns zero (end) or a negative error.
            while (got < kChunk && (n = ov_read(&vf, buffer.data() + got, static_cast<int>(kChunk - got), 0, 2, 1, nullptr)) > 0) {
                got += static_cast<uint32_t>(n);
            }
            bytes += got;
            // Tested after the sum, so a short last chunk still counts.
            if (n <= 0) break;
        }
        // Also closes the file that ov_fopen opened.
        ov_clear(&vf);
    }
    state.SetBytesProcessed(bytes);
}

BENCHMARK(RawOvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineDecoder)->Unit(benchmark::kMillisecond);

}  // namespace
