/*
 * Runs the file classes against real files in a temporary folder, from the loader with its archive
 * and drive fallbacks down to the raw reads and writes under the retry loop. Engine paths go in
 * through the classes, and the results are compared with the bytes on disk. The archive backends,
 * the drive probe and the durable switch are process-wide, so a test that changes one sets it back
 * at its end. The fast memory copy and the processor query are checked at the end without files.
 */
#include "engine/base/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/TempDir.h"
#include "engine/base/CPUID.h"
#include "engine/base/FindFile.h"
#include "platform/os/ShiftJis.h"

using namespace TovoGameSDK4th::Base::File;
using TovoGameSDK4th::Base::Auxiliary::CCPUID;

namespace {

// An archive backend that records its calls and answers a set result.
struct FakeArchive : CNormalFile {
    // Static, because the loader builds the object itself through the factory and the test has no
    // instance to ask.
    static inline int loads = 0;
    static inline int result = 0;
    static inline std::string lastPath;
    int Load(const std::string& path) override {
        ++loads;
        lastPath = path;
        return result;
    }
};

// Installs the fake as the folder archive for one scope and restores the backends on leaving it.
// The count restarts at zero with each scope but lastPath keeps its value. Two of these must not
// overlap, since they share the static fields.
struct FakeArchives {
    explicit FakeArchives(int result) {
        FakeArchive::loads = 0;
        FakeArchive::result = result;
        SArchiveBackends backends;
        backends.newFolderArchive = [] { return static_cast<IFile*>(new FakeArchive); };
        SetArchiveBackends(backends);
    }
    ~FakeArchives() { RestoreArchiveBackends(); }
};

int g_ProbeCalls = 0;

// Reads from the current position but sizes the buffer by the whole file, so call it right after a
// load, before any seek.
std::string ReadAll(CFile& file) {
    std::string bytes(file.GetSize(), '\0');
    EXPECT_EQ(file.Read(bytes.data(), 1, static_cast<uint32_t>(bytes.size())), bytes.size());
    return bytes;
}

}  // namespace

TEST(File, LoadFindsLooseFilesIgnoringCase) {
    TempDir dir;
    const std::string hyo = "表";
    dir.Write("Data/" + hyo + "/Image.BMP", "loose");
    ScopedCurrentDirectory cwd(dir.Path());
    CFile file;
    // In Shift-JIS this character is the bytes 0x95 0x5C, and 0x5C alone is a backslash. Code that
    // splits paths byte by byte would cut the folder name in half. The disk name above stays in
    // the source encoding.
    const std::string sjisHyo = SJIS("表");
    // Relative names with either separator, an absolute path and one with a drive letter must all
    // reach the same file, each in a case that may differ from the disk.
    for (const std::string& name : {"data\\" + sjisHyo + "\\image.bmp", "DATA/" + sjisHyo + "/IMAGE.bmp",
                                    dir.EnginePath() + "\\Data\\" + sjisHyo + "\\Image.BMP",
                                    "C:" + dir.EnginePath() + "\\data\\" + sjisHyo + "\\image.bmp"}) {
        // The same object is loaded again without a Close, so a load has to replace the file that
        // is already open.
        ASSERT_EQ(file.Load(name), 1) << name;
        EXPECT_EQ(ReadAll(file), "loose");
    }
    // The loop left a file open, so this also shows that a failed load closes the earlier one.
    EXPECT_EQ(file.Load("data\\missing.bmp"), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Load(""), 0);
}

TEST(File, OpenOrderWithArchivesAndCdromDrives) {
    TempDir dir;
    dir.Write("loose.txt", "x");
    ScopedCurrentDirectory cwd(dir.Path());
    g_ProbeCalls = 0;
    // Counts the call, then answers false through the comma operator, so no letter passes for a
    // CD-ROM drive.
    SetCdromDriveProbe([](char) { return ++g_ProbeCalls, false; });
    CFile file;
    {
        FakeArchives archives(1);
        EXPECT_EQ(file.Load("loose.txt"), 1);  // the loose file wins
        EXPECT_EQ(FakeArchive::loads, 0);
        EXPECT_EQ(file.Load("packed.txt"), 1);
        EXPECT_EQ(FakeArchive::loads, 1);
        // The loader was given a relative name, yet the archive gets the full path in engine form.
        EXPECT_EQ(FakeArchive::lastPath, dir.EnginePath() + "\\packed.txt");
    }
    {
        FakeArchives archives(-1);  // an archive without the entry: final, no drive tried
        // The caller sees 0 for the backend's -1, the same answer as for a file found nowhere.
        EXPECT_EQ(file.Load("packed.txt"), 0);
        EXPECT_EQ(g_ProbeCalls, 0);
    }
    {
        FakeArchives archives(0);
        EXPECT_EQ(file.Load("nowhere.txt"), 0);
        // One probe for each letter from A to Z. The count was still 0 here, because neither
        // earlier block got as far as the drives.
        EXPECT_EQ(g_ProbeCalls, 26);  // the drive table is built once
        EXPECT_EQ(file.Load("nowhere.txt"), 0);
        EXPECT_EQ(g_ProbeCalls, 26);
        // A loose file that cannot be opened (held by a writer) goes to the
        // drives, not to the archives.
        CFile writer;
        // Kept open until the block ends, which is what makes the load below fail although the
        // file exists.
        ASSERT_TRUE(writer.Create("loose.txt", false));
        const int before = FakeArchive::loads;
        EXPECT_EQ(file.Load("loose.txt"), 0);
        EXPECT_EQ(FakeArchive::loads, before);
    }
    SetCdromDriveProbe(nullptr);
}

TEST(File, CreateReadWriteSeek) {
    TempDir dir;
    const std::string path = dir.EnginePath() + "\\out.bin";
    CFile file;
    // The second argument true starts with an empty file, false keeps the content and places the
    // position at its end.
    ASSERT_TRUE(file.Create(path, true));
    EXPECT_EQ(file.Write("0123456789", 1, 10), 10u);
    file.Close();
    ASSERT_TRUE(file.Create(path, false));  // appends
    EXPECT_EQ(file.Tell(), 10u);
    // The result counts elements, not bytes: one element of two bytes gives 1.
    EXPECT_EQ(file.Write("ab", 2, 1), 1u);
    file.Close();
    EXPECT_EQ(dir.ReadAll("out.bin"), "0123456789ab");

    ASSERT_EQ(file.Load(path), 1);
    EXPECT_EQ(file.GetSize(), 12u);
    EXPECT_TRUE(file.Seek(6, 0));
    char buffer[40] = {};
    EXPECT_EQ(file.Read(buffer, 4, 10), 1u);  // 6 bytes left: one whole element
    // The call asked for 40 bytes and 6 were left. 6 / 4 gives one whole element as the result,
    // but the two bytes of the broken second element are delivered too and the position moves on
    // to 12.
    EXPECT_EQ(std::string(buffer, 6), "6789ab");
    EXPECT_EQ(file.Tell(), 12u);
    // Origins 0, 1 and 2 stand for the beginning, the current position and the end. Any other is
    // refused and the position stays.
    EXPECT_FALSE(file.Seek(0, 3));
    EXPECT_EQ(file.Tell(), 12u);
    // 12 - 2 = 10 from the end, and then 10 - 1 = 9 from the current position.
    EXPECT_TRUE(file.Seek(-2, 2));
    EXPECT_EQ(file.Tell(), 10u);
    EXPECT_TRUE(file.Seek(-1, 1));
    EXPECT_EQ(file.Tell(), 9u);
    file.SeekToBegin();
    EXPECT_EQ(file.Tell(), 0u);
    EXPECT_EQ(file.Read(buffer, 0, 5), 0u);

    ASSERT_TRUE(file.Create(path, true));  // empties it
    file.Close();
    EXPECT_EQ(dir.ReadAll("out.bin"), "");
    EXPECT_EQ(file.Read(buffer, 1, 1), 0u);  // closed
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_FALSE(file.Seek(0, 0));

    // Create does not make missing parent folders.
    EXPECT_FALSE(file.Create(dir.EnginePath() + "\\no\\such\\folder\\x", true));
    EXPECT_FALSE(file.IsOpen());
}

namespace {

// Read and write that fail a set number of times, then pass a set number of
// bytes per call.
class FlakyFile : public CFileWin32 {
public:
    int failures = 0;
    // The default puts no limit on a call.
    size_t chunk = SIZE_MAX;
    // Counts failed calls as well, so a test can tell an early stop from a full round of retries.
    int calls = 0;

protected:
    // Replacing the raw step puts the faults beneath the retry loop of ReadBytes. A failing call
    // returns before it touches the file, so the position does not move by itself.
    ssize_t RawRead(void* buffer, size_t n) override {
        ++calls;
        if (failures > 0) {
            --failures;
            return -1;
        }
        return CFileWin32::RawRead(buffer, n < chunk ? n : chunk);
    }
    ssize_t RawWrite(const void* buffer, size_t n) override {
        ++calls;
        if (failures > 0) {
            --failures;
            return -1;
        }
        return CFileWin32::RawWrite(buffer, n < chunk ? n : chunk);
    }
};

}  // namespace

TEST(FileWin32, RetriesReadsAndWritesFromTheStart) {
    TempDir dir;
    dir.Write("data.bin", "0123456789");
    const std::string path = dir.EnginePath() + "\\data.bin";
    FlakyFile file;
    ASSERT_TRUE(file.OpenRead(path));
    ASSERT_TRUE(file.Seek(2, CFileWin32::FILE_BEGIN));
    char buffer[16] = {};

    // Nine failures use up nine of the ten attempts. The read then takes bytes 2 to 5 and leaves
    // the position at 6.
    file.failures = 9;  // the tenth attempt succeeds
    EXPECT_TRUE(file.ReadBytes(buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "2345");

    // The ten failures are used up by this call, so the counter is back at 0 for the next step.
    file.failures = 10;  // all ten fail: back where the call began
    EXPECT_FALSE(file.ReadBytes(buffer, 2));
    EXPECT_EQ(file.Tell(), 6u);

    // Stays in force for the rest of the reads. Three bytes from position 6 need three raw calls
    // and end at 9.
    file.chunk = 1;  // short reads are continued
    EXPECT_TRUE(file.ReadBytes(buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "678");

    // One byte is left at position 9. The first raw call gets it and the second finds the end,
    // hence at most two calls: the end of the file is not an error worth ten attempts.
    file.calls = 0;  // past the end: fails at once, position restored
    EXPECT_FALSE(file.ReadBytes(buffer, 5));
    EXPECT_EQ(file.Tell(), 9u);
    EXPECT_LE(file.calls, 2);

    FlakyFile writer;
    ASSERT_TRUE(writer.OpenWrite(dir.EnginePath() + "\\w.bin", true));
    writer.failures = 9;
    writer.chunk = 3;
    // After the nine failures the eight bytes go out as 3 + 3 + 2.
    EXPECT_TRUE(writer.WriteBytes("abcdefgh", 8));
    writer.failures = 10;
    EXPECT_FALSE(writer.WriteBytes("zz", 2));
    EXPECT_EQ(writer.Tell(), 8u);
    writer.Close();
    EXPECT_EQ(dir.ReadAll("w.bin"), "abcdefgh");
    EXPECT_FALSE(writer.ReadBytes(buffer, 1));
    // The low-level class reports a closed file with this marker, while CFile answers 0.
    EXPECT_EQ(writer.GetSize(), CFileWin32::INVALID_FILE_SIZE);
}

TEST(FileWin32, SharingAndFolders) {
    TempDir dir;
    dir.Write("f.txt", "abc");
    std::filesystem::create_directories(dir.Native("folder"));
    const std::string path = dir.EnginePath() + "\\f.txt";
    CFileWin32 reader1, reader2, writer;
    ASSERT_TRUE(reader1.OpenRead(path));
    EXPECT_TRUE(reader2.OpenRead(path));  // readers share
    // Refused while readers hold the file, and it must not have emptied it on the way: the content
    // check further down still expects "abc".
    EXPECT_FALSE(writer.OpenWrite(path, true));
    reader1.Close();
    reader2.Close();
    ASSERT_TRUE(writer.OpenWrite(path, false));
    EXPECT_FALSE(reader1.OpenRead(path));  // a writer excludes readers
    writer.Close();
    EXPECT_EQ(dir.ReadAll("f.txt"), "abc");
    // A folder cannot be opened as a file, although the finder below reports it as found.
    EXPECT_FALSE(reader1.OpenRead(dir.EnginePath() + "\\folder"));

    CFindFile finder;
    EXPECT_TRUE(finder.Find(dir.EnginePath() + "\\FOLDER"));  // folders count
    EXPECT_TRUE(finder.Find(dir.EnginePath() + "\\*.txt"));
    EXPECT_FALSE(finder.Find(dir.EnginePath() + "\\*.bmp"));
    EXPECT_TRUE(FileExists(dir.EnginePath() + "\\F.TXT"));
    EXPECT_FALSE(FileExists(dir.EnginePath() + "\\g.txt"));
}

// A replacement is one step whether or not its writes wait for the disk:
// the new bytes under the old name, no temporary file left beside them.
TEST(FileWin32, AReplacementIsWholeWithOrWithoutWaitingForTheDisk) {
    TempDir dir;
    for (const bool durable : {true, false}) {
        SetDurableReplace(durable);
        dir.Write("save.sav", "the old record");
        const std::string bytes = durable ? "written through" : "written to the cache";
        EXPECT_TRUE(ReplaceFileDurably(dir.EnginePath() + "\\save.sav", bytes.data(), uint32_t(bytes.size())));
        EXPECT_EQ(dir.ReadAll("save.sav"), bytes);
        EXPECT_FALSE(std::filesystem::exists(dir.Native("save.sav.tmp")));
    }
    // The last pass left the switch at false, and later tests in the process would inherit it.
    SetDurableReplace(true);
}

TEST(File, CopyMemoryFastMatchesMemcpy) {
    // Has room for the longest copy plus the start offset of 3.
    std::vector<uint8_t> source(300 * 1024 + 77);
    // i * 131 alone repeats every 256 bytes. Adding i >> 9 shifts the pattern every 512 bytes, so
    // a block copied from the wrong place shows up.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    // Nothing at all, lengths just below and at 64 bytes, and sizes at and beyond 64 KiB, with and
    // without a remainder.
    for (size_t n : {size_t{0}, size_t{3}, size_t{63}, size_t{64}, size_t{1000}, size_t{65536}, size_t{70001},
                     size_t{300 * 1024}}) {
        // The source always starts at 3, so source and destination are aligned differently in
        // these runs.
        for (size_t offset : {0, 1, 7}) {
            std::vector<uint8_t> destination(n + 16, 0xEE);
            EXPECT_EQ(CopyMemoryFast(destination.data() + offset, source.data() + 3, n), destination.data() + offset);
            EXPECT_EQ(memcmp(destination.data() + offset, source.data() + 3, n), 0) << n << " " << offset;
            // The byte just past the copy must keep its filler. At offset 7 that is n + 7, still
            // inside the n + 16 bytes.
            EXPECT_EQ(destination[offset + n], 0xEE);
        }
    }
}

TEST(CPUID, ReadsTheProcessor) {
#if defined(__x86_64__)
    const CCPUID* cpu = CCPUID::GetInstance();
    EXPECT_EQ(cpu->GetCPUFeatures() & (CCPUID::MMX | CCPUID::SSE | CCPUID::SSE2),
              CCPUID::MMX | CCPUID::SSE | CCPUID::SSE2);  // every x86-64 processor
    // CPUID returns the vendor in three registers of four characters each.
    EXPECT_EQ(cpu->GetVendor().size(), 12u);
    EXPECT_EQ(cpu->GetCPUFeatures() & CCPUID::SSE2, __builtin_cpu_supports("sse2") ? CCPUID::SSE2 : 0u);
#endif
}
