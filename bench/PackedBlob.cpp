// Reading a packed archive member against raw zlib `uncompress` of the same
// stream, in the same run.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "engine/base/PakWriter.h"
#include "engine/base/Zip.h"

using namespace TovoGameSDK4th::Base::File;

namespace {

// A picture-like megabyte: smooth gradients with some noise.
std::string Picture() {
    std::string s(1u << 20, '\0');
    uint32_t noise = 1;
    for (size_t i = 0; i < s.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        s[i] = static_cast<char>((i % 1024) / 4 + ((noise >> 28) & 3));
    }
    return s;
}

struct Fixture {
    std::string data = Picture();
    std::string blob;
    std::string stream;  // the same zlib stream without the scramble and size
    Fixture() {
        Pak::EncodeBlob(data, 9, &blob);
        std::string plain = blob;
        PackedBlob::Scramble(reinterpret_cast<uint8_t*>(plain.data()), PackedBlob::kScrambleLength,
                             static_cast<uint32_t>(plain.size()));
        stream = plain.substr(0, plain.size() - PackedBlob::kSizeFieldLength);
    }
};

const Fixture& Data() {
    static const Fixture fixture;
    return fixture;
}

void BM_PackedBlobUncompress(benchmark::State& state) {
    const Fixture& f = Data();
    for (auto _ : state) {
        CZip zip;
        zip.SetPackedSource(f.blob.data(), static_cast<uint32_t>(f.blob.size()));
        if (!zip.Uncompress()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(zip.GetData());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.data.size()));
}
BENCHMARK(BM_PackedBlobUncompress);

// The reference: zlib alone into a buffer of the known size.
void BM_ZlibUncompress(benchmark::State& state) {
    const Fixture& f = Data();
    for (auto _ : state) {
        std::vector<Bytef> out(f.data.size() + 1);
        uLongf length = out.size();
        if (uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(f.stream.data()),
                       f.stream.size()) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.data.size()));
}
BENCHMARK(BM_ZlibUncompress);

}  // namespace
