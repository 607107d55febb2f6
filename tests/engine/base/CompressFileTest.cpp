#include "engine/base/CompressFileBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/PakWriter.h"
#include "engine/base/Random.h"
#include "support/PakBytes.h"
#include "support/TempDir.h"
#include "platform/os/ShiftJis.h"

using namespace TovoGameSDK4th::Base::File;

namespace {

constexpr const char* kNotOpened = "<not opened>";

std::string LoadText(CFile& file, const std::string& name) {
    if (file.Load(name) != 1) return kNotOpened;
    std::string bytes(file.GetSize(), '\0');
    EXPECT_EQ(file.Read(bytes.data(), 1, static_cast<uint32_t>(bytes.size())), bytes.size());
    return bytes;
}

int g_ProbeCalls = 0;

// Counts how often the open order reaches the CD-ROM retry.
struct CountCdromRetries {
    CountCdromRetries() {
        g_ProbeCalls = 0;
        SetCdromDriveProbe([](char) { return ++g_ProbeCalls, false; });
    }
    ~CountCdromRetries() { SetCdromDriveProbe(nullptr); }
    bool Retried() const { return g_ProbeCalls > 0; }
};

// A game folder with both archive kinds:
//   data.pak              bg\a.bmp, bg\y.bmp, se/x.wav, 表\b.bmp
//   Data/BG.PAK           A.BMP, Y.BMP, C.BMP    (nearer for data\bg\...)
//   Data/bg/c.bmp         loose
//   Data/bg/s98109112.pak single-file archive of s.bmp
//   Data/bg/y98109112.pak single-file archive of z.bmp (not y.bmp)
//   Data/bg/k-79.pak      single-file archive of k.ｱ (ｱ is the byte 0xB1)
//   Data/bg/e-10792.pak   single-file archive of e.表 (0x95 0x5C)
class PakTree : public ::testing::Test {
protected:
    PakTree() : cwd(dir.Path()) {
        dir.Write("data.pak", pak_bytes::FolderArchive({{"bg\\a.bmp", "outer a"},
                                                         {"bg\\y.bmp", "outer y"},
                                                         {"se/x.wav", "sound"},
                                                         {SJIS("表\\b.bmp"), "under kanji"}}));
        dir.Write("Data/BG.PAK", pak_bytes::FolderArchive({{"A.BMP", "inner a"},
                                                            {"Y.BMP", "inner y"},
                                                            {"C.BMP", "packed c"}}));
        dir.Write("Data/bg/c.bmp", "loose c");
        dir.Write("Data/bg/s98109112.pak", pak_bytes::SingleArchive("s.bmp", "single s"));
        dir.Write("Data/bg/y98109112.pak", pak_bytes::SingleArchive("z.bmp", "single z"));
        dir.Write("Data/bg/k-79.pak", pak_bytes::SingleArchive(SJIS("k.ｱ"), "katakana"));
        dir.Write("Data/bg/e-10792.pak", pak_bytes::SingleArchive(SJIS("e.表"), "kanji"));
    }

    TempDir dir;
    ScopedCurrentDirectory cwd;
};

TEST_F(PakTree, OpenOrderServesEachNameFromTheRightPlace) {
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"data\\bg\\a.bmp", "inner a"},  // the nearest folder archive wins
        {"DATA/BG/A.BMP", "inner a"},
        {"data\\\\bg//a.bmp", "inner a"},
        {dir.EnginePath() + "\\data\\bg\\a.bmp", "inner a"},
        {"data\\se\\x.wav", "sound"},      // listed as se/x.wav in data.pak
        {SJIS("data/表/B.BMP"), "under kanji"},  // 表 ends in a 0x5C byte
        {"data\\bg\\c.bmp", "loose c"},    // a loose file comes before any archive
        {"data\\bg\\s.bmp", "single s"},
        {"data\\bg\\S.bmp", "single s"},   // the base name in any case
        {"data\\bg\\y.bmp", "inner y"},    // y98109112.pak holds z.bmp, not y.bmp
        {SJIS("data\\bg\\k.ｱ"), "katakana"},
        {SJIS("data\\bg\\e.表"), "kanji"},
    };
    CFile file;
    for (const auto& c : cases) EXPECT_EQ(LoadText(file, c.name), c.expected) << c.name;
}

TEST_F(PakTree, MissingEntriesEndTheSearchWithoutCdromRetry) {
    CFile file;
    {
        // The extension keeps its case: s.BMP would be s667780.pak, so the
        // folder archive answers, and it lacks the entry.
        CountCdromRetries retries;
        EXPECT_EQ(file.Load("data\\bg\\s.BMP"), 0);
        EXPECT_EQ(file.Load("data\\bg\\missing.bmp"), 0);  // never -1 to callers
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(retries.Retried());
    }
    {
        // No archive anywhere up the chain: the drives are tried.
        CountCdromRetries retries;
        EXPECT_EQ(file.Load("other\\none.bmp"), 0);
        EXPECT_TRUE(retries.Retried());
    }
    // The backends themselves tell the two cases apart.
    CZipArchiveFile folder;
    EXPECT_EQ(folder.Load(dir.EnginePath() + "\\data\\bg\\missing.bmp"), -1);
    EXPECT_EQ(folder.Load(dir.EnginePath() + "\\other\\none.bmp"), 0);
    CZipSingleFile single;
    EXPECT_EQ(single.Load(dir.EnginePath() + "\\data\\bg\\y.bmp"), 0);
    EXPECT_FALSE(HasSingleFileArchive(dir.EnginePath() + "\\data\\bg\\y.bmp"));
    EXPECT_TRUE(HasSingleFileArchive(dir.EnginePath() + "\\data\\bg\\s.bmp"));
}

TEST_F(PakTree, FolderArchiveSearchWalksUpTheChain) {
    const std::string root = dir.EnginePath();
    const struct {
        std::string path, archive, inner;
    } cases[] = {
        {root + "\\data\\bg\\a.bmp", root + "\\data\\bg.pak", "a.bmp"},
        {root + "\\data\\bg\\deep\\er\\a.bmp", root + "\\data\\bg.pak", "deep\\er\\a.bmp"},
        {root + "\\data\\se\\x.wav", root + "\\data.pak", "se\\x.wav"},
        {root + "/data/se/x.wav", root + "\\data.pak", "se\\x.wav"},
    };
    for (const auto& c : cases) {
        std::string archive, inner;
        ASSERT_TRUE(FindFolderArchive(c.path, &archive, &inner)) << c.path;
        EXPECT_EQ(archive, c.archive);
        EXPECT_EQ(inner, c.inner);
    }
    std::string archive, inner;
    EXPECT_FALSE(FindFolderArchive(root + "\\other\\x.bmp", &archive, &inner));
    EXPECT_EQ(SingleFileArchivePath(root + "\\data\\bg\\a.BMP"), root + "\\data\\bg\\a667780.pak");
    EXPECT_EQ(SingleFileArchivePath(root + "\\readme"), root + "\\readme.pak");
}

TEST(CompressFile, ReadsSeeksAndRefusesWrites) {
    TempDir dir;
    dir.Write("data.pak", pak_bytes::FolderArchive({{"ten.bin", "0123456789"}, {"empty", ""}}));
    const std::string base = dir.EnginePath() + "\\data\\";
    CZipArchiveFile file;
    ASSERT_EQ(file.Load(base + "ten.bin"), 1);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetSize(), 10u);
    char buffer[64] = {};

    EXPECT_TRUE(file.Seek(-4, 2));
    EXPECT_EQ(file.Tell(), 6u);
    EXPECT_EQ(file.Read(buffer, 4, 10), 1u);  // 4 bytes left: one whole element
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(file.Tell(), 10u);
    EXPECT_TRUE(file.Seek(-7, 1));
    EXPECT_EQ(file.Read(buffer, 2, 1), 1u);
    EXPECT_EQ(std::string(buffer, 2), "34");
    EXPECT_FALSE(file.Seek(0, 3));
    EXPECT_EQ(file.Tell(), 5u);
    EXPECT_EQ(file.Read(buffer, 0, 4), 0u);

    // Positions beyond either end are kept, and read nothing.
    for (const auto& [offset, origin] : {std::pair{100, 0}, {5, 2}, {-20, 1}, {-1, 0}}) {
        ASSERT_TRUE(file.Seek(offset, origin));
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(file.Read(buffer, 1, 8), 0u) << offset << "," << origin;
        EXPECT_EQ(buffer[0], 'x');
        file.SeekToBegin();
    }

    EXPECT_EQ(file.Write("ab", 1, 2), 0u);
    EXPECT_FALSE(file.Create(base + "ten.bin", true));
    EXPECT_FALSE(file.IsOpen());  // Create closes first

    ASSERT_EQ(file.Load(base + "empty"), 1);  // an empty member is an open, empty file
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(file.Read(buffer, 1, 1), 0u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(buffer, 1, 1), 0u);
}

// Bytes that do not pack well, so the blob's size field lies beyond its
// scrambled head.
std::string Noise(size_t size) {
    std::string s(size, '\0');
    uint32_t v = 1;
    for (char& c : s) c = static_cast<char>((v = v * 1103515245u + 12345u) >> 24);
    return s;
}

// Writes each damaged archive where the open order finds it and opens the
// name through CFile: it must fail or succeed cleanly, never crash.
class DamagedArchives : public ::testing::Test {
protected:
    DamagedArchives() : cwd(dir.Path()) {}

    int TryFolder(const std::string& bytes) {
        dir.Write("data.pak", bytes);
        return file.Load("data\\bg\\a.bmp");
    }
    int TrySingle(const std::string& bytes) {
        dir.Write("data/a98109112.pak", bytes);
        return file.Load("data\\a.bmp");
    }

    TempDir dir;
    ScopedCurrentDirectory cwd;
    CFile file;
    const std::string folder = pak_bytes::FolderArchive({{"bg\\a.bmp", Noise(64)}});
    const std::string single = pak_bytes::SingleArchive("a.bmp", Noise(64));
};

std::string Patch(std::string bytes, size_t at, uint32_t value) {
    std::string field;
    pak_bytes::Put32(field, value);
    return bytes.replace(at, 4, field);
}

TEST_F(DamagedArchives, NamedDamageFailsCleanly) {
    ASSERT_EQ(TryFolder(folder), 1);
    ASSERT_EQ(TrySingle(single), 1);
    const uint32_t key = pak_bytes::Key("bg\\a.bmp");
    const uint32_t fields = 14 + 4 + 9;  // behind the folder archive's one name
    const std::string folders[] = {
        "", "TOVOPACK4A", "TOVOPACK4Z" + folder.substr(10),
        Patch(folder, 10, 0xFFFFFFFFu),              // huge directory
        Patch(folder, 14, 0xFFFFFFF0u),              // huge name length
        Patch(folder, fields, 0xFFFFFFFFu ^ key),    // offset far beyond the end
        Patch(folder, fields + 4, 0x7FFFFFFFu ^ key),  // lying data size
        Patch(folder, fields + 4, 1u ^ key),         // size too small for a blob
        Patch(folder, folder.size() - 4, 0xFFFFFF00u),  // lying unpacked size
        Patch(folder, folder.size() - 4, 1),
    };
    for (const std::string& bytes : folders) EXPECT_EQ(TryFolder(bytes), 0);
    const std::string singles[] = {
        "TOVOPACK4S", "TOVOPACK4A" + single.substr(10),
        Patch(single, 10, 0xFFFFFFFFu),
        Patch(single, 10, 2),                        // name cut short: no zero inside
        Patch(single, 20, 0x80000000u ^ pak_bytes::Key("a.bmp")),
        Patch(single, 24, 0xFFFFFFFFu ^ pak_bytes::Key("a.bmp")),
        Patch(single, single.size() - 4, 0x10000000u),
    };
    for (const std::string& bytes : singles) {
        dir.Write("data.pak", "");  // no folder archive to fall back on
        EXPECT_EQ(TrySingle(bytes), 0);
    }
}

TEST_F(DamagedArchives, EveryTruncationAndScribble) {
    for (size_t cut = 0; cut < folder.size(); ++cut) {
        EXPECT_EQ(TryFolder(folder.substr(0, cut)), 0) << cut;
    }
    dir.Write("data.pak", "");
    for (size_t cut = 0; cut < single.size(); ++cut) {
        EXPECT_EQ(TrySingle(single.substr(0, cut)), 0) << cut;
    }
    TovoGameSDK4th::Base::Math::CRandom random;
    random.Seed(77);
    for (int round = 0; round < 60; ++round) {
        for (const std::string* original : {&folder, &single}) {
            std::string damaged = *original;
            for (int n = 0; n < 3; ++n) {
                damaged[random.Random(static_cast<uint32_t>(damaged.size()))] =
                    static_cast<char>(random.Next());
            }
            const int result = original == &folder ? TryFolder(damaged) : TrySingle(damaged);
            if (result == 1) {
                EXPECT_LE(file.GetSize(), 64u);
            }
        }
    }
}

}  // namespace
