/*
 * Runs the built gloampak program as a child process on a small folder tree and compares the
 * archives it writes, byte for byte, with ones the pak_bytes helpers lay out in memory. The
 * fixture makes a fresh temporary tree for each test and removes it afterwards. Tests pass
 * shell-quoted paths to Run and judge the exit status and the files left on disk.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/PakBytes.h"
#include "platform/os/ShiftJis.h"

namespace fs = std::filesystem;

namespace {

// The packer is built beside the tests: <build>/tools/gloampak.
fs::path Packer() {
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "gloampak";
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

class GloamPak : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "gloampak-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        Write(m_Root / "data" / "BG" / "A.BMP", m_Picture);
        Write(m_Root / "data" / "se" / "x.wav", m_Sound);
        // The second Shift-JIS byte of 表 is 5C, the code of a backslash, so this name catches a
        // bytewise search for path separators.
        Write(m_Root / "data" / "文字" / "表.txt", "Shift-JIS");
    }
    void TearDown() override { fs::remove_all(m_Root); }

    // Returns the raw status of std::system, not the exit code, so callers compare it only with 0.
    int Run(const std::string& args) {
        const std::string command = Packer().string() + " " + args + " 2>/dev/null";
        return std::system(command.c_str());
    }
    // Quoted for the shell.
    static std::string Q(const fs::path& p) {
        std::string quoted(1, '\'');
        quoted += p.string();
        quoted += '\'';
        return quoted;
    }

    fs::path m_Root;
    const std::string m_Picture = "BM picture bytes";
    const std::string m_Sound = std::string(2000, 'w') + "RIFF";
};

TEST_F(GloamPak, FolderArchiveEqualsTheLaidOutBytes) {
    ASSERT_TRUE(fs::exists(Packer())) << Packer();
    ASSERT_EQ(Run("folder " + Q(m_Root / "data/")), 0);
    // Byte order of the Shift-JIS names: "BG\..." < "se\..." < the kanji.
    const std::string expected = pak_bytes::FolderArchive({
        {"BG\\A.BMP", m_Picture},
        {"se\\x.wav", m_Sound},
        {SJIS("文字\\表.txt"), "Shift-JIS"},
    });
    EXPECT_EQ(Read(m_Root / "data.pak"), expected);
    // Neither level 9 nor the missing trailing slash may change a byte of the archive. The out
    // folder does not exist yet, so the packer has to make it.
    ASSERT_EQ(Run("-l 9 folder " + Q(m_Root / "data") + " " + Q(m_Root / "out" / "d.pak")), 0);
    EXPECT_EQ(Read(m_Root / "out" / "d.pak"), expected);
}

TEST_F(GloamPak, SingleFileArchivesAndBlob) {
    ASSERT_EQ(Run("single " + Q(m_Root / "data" / "BG" / "A.BMP")), 0);
    // The archive's name carries the extension as decimal byte values: B, M and P are 66, 77 and
    // 80, so A.BMP becomes A667780.pak.
    EXPECT_EQ(Read(m_Root / "data" / "BG" / "A667780.pak"),
              pak_bytes::SingleArchive("A.BMP", m_Picture));

    ASSERT_EQ(Run("single " + Q(m_Root / "data") + " " + Q(m_Root / "singles")), 0);
    EXPECT_EQ(Read(m_Root / "singles" / "se" / "x11997118.pak"),
              pak_bytes::SingleArchive("x.wav", m_Sound));
    EXPECT_EQ(Read(m_Root / "singles" / "文字" / "表116120116.pak"),
              pak_bytes::SingleArchive(SJIS("表.txt"), "Shift-JIS"));

    ASSERT_EQ(Run("blob " + Q(m_Root / "data" / "se" / "x.wav") + " " + Q(m_Root / "x.blob")), 0);
    EXPECT_EQ(Read(m_Root / "x.blob"), pak_bytes::Blob(m_Sound));
}

TEST_F(GloamPak, RefusesBadArguments) {
    EXPECT_NE(Run(""), 0);
    EXPECT_NE(Run("folder " + Q(m_Root / "missing")), 0);
    EXPECT_NE(Run("blob " + Q(m_Root / "missing") + " " + Q(m_Root / "x")), 0);
    EXPECT_NE(Run("-l 12 blob a b"), 0);
    // One name that Shift-JIS cannot hold must fail the whole folder, with no data.pak left
    // behind.
    Write(m_Root / "data" / "絵文字😀.txt", "no Shift-JIS name");
    EXPECT_NE(Run("folder " + Q(m_Root / "data")), 0);
    EXPECT_FALSE(fs::exists(m_Root / "data.pak"));
}

}  // namespace
