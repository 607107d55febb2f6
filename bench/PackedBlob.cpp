// Reading a packed archive member against raw zlib `uncompress` of the same
// stream, in the same run.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/PakFormat.h"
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

class MemorySource : public Pak::IPakSource {
public:
    explicit MemorySource(const std::string& bytes) : m_Bytes(bytes) {}
    uint64_t GetSize() override { return m_Bytes.size(); }
    bool ReadAt(uint64_t offset, void* buffer, uint32_t size) override {
        if (offset > m_Bytes.size() || size > m_Bytes.size() - offset) return false;
        std::memcpy(buffer, m_Bytes.data() + offset, size);
        return true;
    }

private:
    const std::string& m_Bytes;
};

// The whole member read: header, directory walk past 255 other names, blob
// read and decode.
void BM_FolderArchiveMember(benchmark::State& state) {
    static const std::string archive = [] {
        std::vector<Pak::Member> members;
        for (int i = 0; i < 255; ++i)
            members.push_back({"bg\\other" + std::to_string(i) + ".bmp", "x"});
        members.push_back({"bg\\picture.bmp", Data().data});
        std::string out;
        Pak::BuildFolderArchive(members, 9, &out);
        return out;
    }();
    MemorySource source(archive);
    for (auto _ : state) {
        CZip zip;
        if (Pak::LoadFolderMember(source, "BG/Picture.bmp", zip, "bg\\picture.bmp", "data.pak",
                                  "bench") != 1) {
            state.SkipWithError("member not read");
        }
        benchmark::DoNotOptimize(zip.GetData());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().data.size()));
}
BENCHMARK(BM_FolderArchiveMember);

}  // namespace
