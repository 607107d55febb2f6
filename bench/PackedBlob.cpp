// Reading a packed archive member against raw zlib `uncompress` of the same
// stream, in the same run: the blob alone, the member from an archive in
// memory, and the member opened and read through CFile from a .pak on disk.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/File.h"
#include "engine/base/PakFormat.h"
#include "engine/base/PakWriter.h"
#include "engine/base/Zip.h"
#include "platform/os/PathMap.h"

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

// A folder archive whose directory lists 255 other names before the picture.
const std::string& Archive() {
    static const std::string archive = [] {
        std::vector<Pak::Member> members;
        for (int i = 0; i < 255; ++i)
            members.push_back({"bg\\other" + std::to_string(i) + ".bmp", "x"});
        members.push_back({"bg\\picture.bmp", Data().data});
        std::string out;
        Pak::BuildFolderArchive(members, 9, &out);
        return out;
    }();
    return archive;
}

// The whole member read: header, directory walk, blob read and decode.
void BM_FolderArchiveMember(benchmark::State& state) {
    MemorySource source(Archive());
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

// data.pak in a temporary folder, removed at exit.
struct DiskArchive {
    std::string folder;
    DiskArchive() {
        char pattern[] = "/tmp/gloam_bench_XXXXXX";
        folder = mkdtemp(pattern);
        std::ofstream(folder + "/data.pak", std::ios::binary) << Archive();
    }
    ~DiskArchive() { std::filesystem::remove_all(folder); }
};

// What a game reader does: CFile::Load finds no loose file and no
// single-file archive, walks up to data.pak, unpacks the member, and Read
// copies it out.
void BM_CFileReadMember(benchmark::State& state) {
    static const DiskArchive disk;
    const std::string name = os::FromNativePath(disk.folder) + "\\data\\bg\\picture.bmp";
    std::vector<uint8_t> out(Data().data.size());
    for (auto _ : state) {
        CFile file;
        if (file.Load(name) != 1 || file.GetSize() != out.size() ||
            file.Read(out.data(), 1, file.GetSize()) != out.size()) {
            state.SkipWithError("member not read");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Data().data.size()));
}
BENCHMARK(BM_CFileReadMember);

}  // namespace
