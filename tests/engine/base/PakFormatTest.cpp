/*
 * Feeds hand-built and deliberately altered pak archives to the folder and single-file loaders,
 * and checks both the result code and the bytes that come back. The pak_bytes helpers lay out an
 * archive as a string, MemorySource serves it as the loader's input, and LoadFolder or LoadSingle
 * copies the loaded text out only when the result is 1. The same strings are compared with what
 * the writer builds, so reader and writer are held to one byte layout. For folder archives -1
 * means the member was not obtained from an archive whose header was accepted, while 0 means the
 * header itself was refused. The single-file loader answers 0 for both.
 */
#include "engine/base/PakFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/PakWriter.h"
#include "engine/base/Random.h"
#include "engine/base/Zip.h"
#include "support/PakBytes.h"
#include "platform/os/ShiftJis.h"

using namespace TovoGameSDK4th::Base::File;
using namespace TovoGameSDK4th::Base::File::Pak;

namespace {

class MemorySource : public IPakSource {
public:
    explicit MemorySource(std::string bytes) : m_Bytes(std::move(bytes)) {}
    uint64_t GetSize() override { return m_Bytes.size(); }
    bool ReadAt(uint64_t offset, void* buffer, uint32_t size) override {
        // The offset is compared first so that the subtraction cannot wrap. Adding offset and size
        // instead could overflow for a huge offset and let it pass. A refused read leaves the
        // buffer untouched, and a read of zero bytes exactly at the end succeeds.
        if (offset > m_Bytes.size() || size > m_Bytes.size() - offset) return false;
        std::memcpy(buffer, m_Bytes.data() + offset, size);
        return true;
    }

private:
    std::string m_Bytes;
};

std::string Text(const CZip& zip) {
    // The length is passed explicitly, so a zero byte inside the data does not cut the comparison
    // short.
    return std::string(reinterpret_cast<const char*>(zip.GetData()), zip.GetDataSize());
}

constexpr const char* kOwner = "CZipArchiveFile::_Load()";

// A fresh source and CZip are used for each call, so no state carries over between cases. On any
// result but 1, *data keeps what the caller had in it, which is why the tables can expect an empty
// string for a failed request.
int LoadFolder(const std::string& archive, const std::string& name, std::string* data) {
    MemorySource source(archive);
    CZip zip;
    const int result = LoadFolderMember(source, name, zip, "C:\\game\\data\\" + name,
                                        "C:\\game\\data.pak", kOwner);
    if (result == 1) *data = Text(zip);
    return result;
}

int LoadSingle(const std::string& archive, const std::string& name, std::string* data) {
    MemorySource source(archive);
    CZip zip;
    // The archive is called "x.pak" whatever member it holds, so a successful load shows that the
    // lookup goes by the name stored inside and not by the archive's own name.
    const int result = LoadSingleMember(source, name, zip, name, "x.pak", kOwner);
    if (result == 1) *data = Text(zip);
    return result;
}

std::string Filler(size_t size) {
    std::string s;
    // The squares modulo 16 repeat as 0, 1, 4, 9, 0, 9, 4, 1, so equal sizes give equal text and
    // the expected data can be rebuilt anywhere by calling this again.
    for (size_t i = 0; i < size; ++i) s += "0123456789abcdef"[(i * i) % 16];
    return s;
}

class PakFolder : public ::testing::Test {
protected:
    const pak_bytes::Files files = {
        {"BG\\A.BMP", "picture bytes"},
        {"se/Shot.wav", Filler(3000)},
        {SJIS("文字\\表.txt"), "Shift-JIS"},  // 表 ends in a 0x5C byte
    };
    // Must stay declared after files: members are initialised in declaration order, and the
    // archive is built from that list.
    const std::string archive = pak_bytes::FolderArchive(files);
};

TEST_F(PakFolder, WriterMatchesTheLaidOutBytes) {
    std::vector<Member> members;
    for (const auto& [name, data] : files) members.push_back({name, data});
    std::string built;
    ASSERT_TRUE(BuildFolderArchive(members, 9, &built));
    EXPECT_EQ(built, archive);
}

// Case, slash direction and doubled separators must not matter, but the folder does: "a.bmp" alone
// does not find "BG\A.BMP". The Shift-JIS request checks that a 0x5C trail byte is not taken for a
// separator.
TEST_F(PakFolder, MembersAreFoundInAnyCaseAndSeparator) {
    const struct {
        std::string request;
        int result;
        std::string data;
    } cases[] = {
        {"bg\\a.bmp", 1, "picture bytes"},
        {"Bg/A.bmp", 1, "picture bytes"},
        {"bg\\\\a.bmp", 1, "picture bytes"},
        {"SE\\SHOT.WAV", 1, Filler(3000)},
        {"se/shot.wav", 1, Filler(3000)},
        {SJIS("文字/表.TXT"), 1, "Shift-JIS"},
        {"bg\\b.bmp", -1, ""},
        {"a.bmp", -1, ""},
    };
    for (const auto& c : cases) {
        std::string data;
        EXPECT_EQ(LoadFolder(archive, c.request, &data), c.result) << c.request;
        EXPECT_EQ(data, c.data) << c.request;
    }
}

TEST_F(PakFolder, NameKeyTakesBytesAsSigned) {
    EXPECT_EQ(NameKey("ab"), 97u + 98u);
    // 0x83 counts as -125, so the sum is -60, which wraps to 4294967236 as uint32_t. Unsigned
    // bytes would give 131 + 65 = 196, and since the key is XORed into the stored offset and size,
    // those fields would decode wrongly.
    EXPECT_EQ(NameKey("\x83\x41"), static_cast<uint32_t>(-125 + 65));
    EXPECT_EQ(NormalizeInnerName("BG//Sub\\\\A.Bmp"), "bg\\sub\\a.bmp");
    // Three 0x5C bytes stand in a row here. The first belongs to the character and stays, and the
    // two real separators become one. The full-width letter is not lower-cased.
    EXPECT_EQ(NormalizeInnerName(SJIS("表\\\\Ａ")), std::string(SJIS("表\\Ａ")));
}

// Folder archive with its directory changed by `edit` (bytes from offset 14).
std::string EditDirectory(std::string archive, size_t at, const std::string& bytes) {
    // The replacement has the length of what it overwrites, so later fields and blobs keep their
    // offsets. An `at` of -4 wraps as size_t and the sum comes to 10, the directory size field
    // just before the directory.
    archive.replace(14 + at, bytes.size(), bytes);
    return archive;
}

std::string Le32(uint32_t v) {
    std::string s;
    pak_bytes::Put32(s, v);
    return s;
}

TEST_F(PakFolder, DamagedArchivesFailWithoutHarm) {
    const uint32_t key = pak_bytes::Key("BG\\A.BMP");
    // The four length bytes and nine name bytes put the stored offset at directory byte 13 and the
    // stored size at 17. Both are XORed with the name's key, so a test value has to be XORed too
    // in order to decode as intended.
    const uint32_t entryFields = 4 + 9;  // behind "BG\A.BMP" and its zero
    const struct {
        const char* what;
        std::string bytes;
        int result;
    } cases[] = {
        {"bad magic", "TOVOPACK4S" + archive.substr(10), 0},
        {"directory size beyond the end", EditDirectory(archive, -4, Le32(0xFFFFFFF0u)), 0},
        {"directory without its end", EditDirectory(archive, -4, Le32(2)), -1},
        {"huge name length", EditDirectory(archive, 0, Le32(0x7FFFFFFF)), -1},
        {"name length past 260", EditDirectory(archive, 0, Le32(261)), -1},
        {"name without zero", EditDirectory(archive, 4 + 8, "X"), -1},
        {"offset beyond the end", EditDirectory(archive, entryFields, Le32(0x7FFFFFF0u ^ key)), -1},
        {"size beyond the end", EditDirectory(archive, entryFields + 4, Le32(0x10000u ^ key)), -1},
        {"size too small for a blob", EditDirectory(archive, entryFields + 4, Le32(3u ^ key)), -1},
        {"empty", "", 0},
        {"header only", archive.substr(0, 14), 0},
    };
    for (const auto& c : cases) {
        std::string data;
        EXPECT_EQ(LoadFolder(c.bytes, "bg\\a.bmp", &data), c.result) << c.what;
    }
}

TEST_F(PakFolder, EveryTruncationAndScribbleIsSafe) {
    std::string data;
    for (size_t cut = 0; cut < archive.size(); ++cut) {
        // The request names the last listed file, so even a cut of a single byte is expected to
        // cost it.
        const int result = LoadFolder(archive.substr(0, cut), SJIS("文字\\表.txt"), &data);
        EXPECT_NE(result, 1) << "cut at " << cut;
    }
    TovoGameSDK4th::Base::Math::CRandom random;
    // A fixed seed makes every round repeatable, so a failing round can be run again with the same
    // damage.
    random.Seed(2024);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = archive;
        for (int n = 0; n < 4; ++n) {
            damaged[random.Random(static_cast<uint32_t>(damaged.size()))] =
                static_cast<char>(random.Next());
        }
        for (const char* name : {"bg\\a.bmp", "se\\shot.wav"}) {
            const int result = LoadFolder(damaged, name, &data);
            // Four random bytes may miss the requested member altogether, so any of the three
            // defined results is accepted and the loaded data is not compared.
            EXPECT_TRUE(result >= -1 && result <= 1);
        }
    }
}

TEST(PakSingle, LaidOutBytesWriterAndLookup) {
    const std::string archive = pak_bytes::SingleArchive("a.bmp", Filler(500));
    std::string built;
    ASSERT_TRUE(BuildSingleFileArchive("a.bmp", Filler(500), 9, &built));
    EXPECT_EQ(built, archive);

    MemorySource source(archive);
    EXPECT_TRUE(SingleArchiveHolds(source, "A.BMP", "a98109112.pak"));
    EXPECT_FALSE(SingleArchiveHolds(source, "y.bmp", "a98109112.pak"));
    std::string data;
    EXPECT_EQ(LoadSingle(archive, "a.Bmp", &data), 1);
    EXPECT_EQ(data, Filler(500));
    EXPECT_EQ(LoadSingle(archive, "y.bmp", &data), 0);
}

TEST(PakSingle, DamagedArchivesGiveZero) {
    const std::string archive = pak_bytes::SingleArchive("a.bmp", Filler(500));
    const uint32_t key = pak_bytes::Key("a.bmp");
    // Offsets count from the start of the archive here. "a.bmp" and its zero fill bytes 14 to 19,
    // which puts the stored offset at 20 and the stored size at 24.
    auto edit = [&](size_t at, const std::string& bytes) {
        std::string s = archive;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    const std::string cases[] = {
        edit(0, "TOVOPACK4A"),
        edit(10, Le32(0)),
        edit(10, Le32(261)),
        edit(10, Le32(0xFFFFFFFFu)),
        edit(14 + 5, "!"),                        // name without its zero
        edit(20, Le32(0xFFFFFF00u ^ key)),        // offset beyond the end
        edit(24, Le32(0x00100000u ^ key)),        // size beyond the end
        edit(archive.size() - 1, "\x7F"),         // blob damaged
    };
    for (const std::string& bytes : cases) {
        std::string data;
        EXPECT_EQ(LoadSingle(bytes, "a.bmp", &data), 0);
    }
    for (size_t cut = 0; cut < archive.size(); ++cut) {
        std::string data;
        MemorySource source(archive.substr(0, cut));
        EXPECT_EQ(LoadSingle(archive.substr(0, cut), "a.bmp", &data), 0) << cut;
        // Its member cannot be read, so it holds nothing.
        EXPECT_FALSE(SingleArchiveHolds(source, "a.bmp", "a98109112.pak")) << cut;
    }
}

// The text after the last dot is replaced by the decimal values of its bytes, written without
// separators: "bmp" gives 98, 109, 112. Case therefore changes the archive name, and bytes from
// 0x80 up count as negative, so 0x83 0x65 gives "-125101". Without an extension only ".pak" is
// added.
TEST(PakSingle, ArchiveNameRule) {
    const struct {
        std::string file, archive;
    } cases[] = {
        {"a.bmp", "a98109112.pak"},
        {"a.BMP", "a667780.pak"},
        {"readme", "readme.pak"},
        {"arc.tar.gz", "arc.tar103122.pak"},
        {"x.", "x.pak"},
        {"x.\x83\x65", "x-125101.pak"},
        {SJIS("絵.ｂ"), std::string(SJIS("絵")) + "-126-126.pak"},  // ｂ is 0x82 0x82
    };
    for (const auto& c : cases) EXPECT_EQ(SingleFileArchiveName(c.file), c.archive) << c.file;
}

}  // namespace
