/*
 * Checks a byte stream that stores and loads through the same calls, first in memory and then
 * packed on disk. A typical test stores values, calls SetStoring(false) to rewind, and reads them
 * back in the same order, since the stream holds no names or types to find a value by. The next
 * group feeds it short or lying data and expects empty values plus a failure mark instead of reads
 * beyond the buffer. The last tests save to real files in a temporary folder, damage them, and
 * make saving fail part-way to see that the old file survives.
 */
#include "engine/base/Archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Zip.h"
#include "support/FileSizeLimit.h"
#include "support/PakBytes.h"
#include "support/TempDir.h"

using namespace TovoGameSDK4th::Base::File;

namespace {

using Bytes = std::vector<uint8_t>;

// One field for each kind of value the tests send through the stream, so a single round trip
// covers the widths from one to eight bytes, both signs, both float sizes and a string.
struct Record : ISerialize {
    bool flag = false;
    int8_t tiny = 0;
    uint16_t half = 0;
    int32_t number = 0;
    uint32_t count = 0;
    float ratio = 0;
    int64_t big = 0;
    double precise = 0;
    std::string name;

    // Runs in both directions: a storing archive reads the fields, a loading one overwrites them.
    // The order of these calls is the stored layout, so moving one changes the bytes expected in
    // the first test.
    void Serialize(IArchive& ar) override {
        ar.Serialize(flag);
        ar.Serialize(tiny);
        ar.Serialize(half);
        ar.Serialize(number);
        ar.Serialize(count);
        ar.Serialize(ratio);
        ar.Serialize(big);
        ar.Serialize(precise);
        ar.SerializeString(name);
    }
};

TEST(Archive, StoresLittleEndianValuesBackToBack) {
    // The values are chosen so that a swapped byte order shows: 0x0102 must come out as 02 01.
    // Negative numbers check two's complement, -2 in one byte being FE.
    CArchive ar(true);
    Record r;
    r.flag = true;
    r.tiny = -2;
    r.half = 0x0102;
    r.number = -1;
    r.count = 0x0A0B0C0D;
    r.ratio = 1.0f;
    r.big = 0x1122334455667788;
    r.precise = 0.5;
    r.name = "ab";
    ar.SerializeObject(r);
    // In order: flag 1, tiny FE, half in 2 bytes, number and count in 4 each, 1.0f as 3F800000,
    // big in 8, 0.5 as 3FE0000000000000, then a 4-byte string length of 2 and its letters without
    // a closing zero. That makes 1+1+2+4+4+4+8+8+4+2 = 38 bytes.
    const Bytes expected = {1, 0xFE, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x0C, 0x0B, 0x0A,
                            0x00, 0x00, 0x80, 0x3F, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
                            0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 2, 0, 0, 0, 'a', 'b'};
    EXPECT_EQ(ar.GetBuffer(), expected);
    EXPECT_EQ(ar.GetCursor(), expected.size());

    // Changing direction keeps the buffer but puts the cursor back to 0; without that the read
    // would begin after the last stored byte.
    ar.SetStoring(false);
    EXPECT_EQ(ar.GetCursor(), 0u);
    Record back;
    back.Serialize(ar);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.tiny, -2);
    EXPECT_EQ(back.half, 0x0102);
    EXPECT_EQ(back.number, -1);
    EXPECT_EQ(back.count, 0x0A0B0C0Du);
    EXPECT_EQ(back.ratio, 1.0f);
    EXPECT_EQ(back.big, 0x1122334455667788);
    EXPECT_EQ(back.precise, 0.5);
    EXPECT_EQ(back.name, "ab");
}

TEST(Archive, StringWithAZeroLoadsCutButMovesPastIt) {
    CArchive ar(true);
    // The explicit length 5 keeps the inner zero; built from the literal alone, the string would
    // stop at "ab".
    std::string text("ab\0cd", 5);
    uint8_t after = 7;
    ar.SerializeString(text);
    ar.Serialize(after);
    EXPECT_EQ(ar.GetBuffer().size(), 4u + 5 + 1);
    ar.SetStoring(false);
    std::string back;
    uint8_t next = 0;
    // The stored length is 5, so the cursor moves over all five bytes although only "ab" is kept.
    // The 7 read next proves it: moving by the two kept letters would land on the zero instead.
    ar.SerializeString(back);
    ar.Serialize(next);
    EXPECT_EQ(back, "ab");
    EXPECT_EQ(next, 7);
}

TEST(Archive, ReadingPastTheEndGivesZerosAndStays) {
    CArchive ar(true);
    uint16_t two = 0xBEEF;
    ar.Serialize(two);
    ar.SetStoring(false);
    // Four bytes are asked of a stream of two. The target is set to 0, no partial value is given,
    // and the cursor does not move, so the two-byte read below still finds BEEF.
    uint32_t four = 123;
    ar.Serialize(four);
    EXPECT_EQ(four, 0u);
    EXPECT_EQ(ar.GetCursor(), 0u);
    uint16_t back = 0;
    ar.Serialize(back);
    EXPECT_EQ(back, 0xBEEF);
    std::string text = "keep";
    ar.SerializeString(text);  // length reads as 0
    EXPECT_EQ(text, "");
    bool flag = true;
    ar.Serialize(flag);
    EXPECT_FALSE(flag);
}

TEST(Archive, DamagedLengthsNeverReachPastTheBuffer) {
    CArchive ar(true);
    // A length far beyond the three bytes that follow it.
    uint32_t lie = 0xFFFFFFF0u;
    uint8_t tail[3] = {'x', 'y', 'z'};
    ar.Serialize(lie);
    ar.ReadWrite(tail, 3);
    ar.SetStoring(false);
    std::string text = "keep";
    ar.SerializeString(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ar.GetCursor(), 4u);  // past the length only

    // Rewound, the same bytes are now read as a nested archive. Here the false size is cut to the
    // three bytes left, whereas the string above came back empty.
    ar.SetStoring(false);
    CArchive nested(false);
    ar.SerializeArchive(nested);
    EXPECT_EQ(nested.GetBuffer(), (Bytes{'x', 'y', 'z'}));
    EXPECT_TRUE(nested.IsLoading());

    CArchive flags(true);
    // Stored as a plain byte, because a stored true is written as 1 and could not put a 2 in the
    // stream.
    uint8_t two = 2;
    flags.Serialize(two);
    flags.SetStoring(false);
    bool flag = false;
    flags.Serialize(flag);  // any non-zero byte is true
    EXPECT_TRUE(flag);
}

TEST(Archive, AnEmptyStreamReadsEmptyValues) {
    // An empty buffer has no bytes to point at: every read must still give
    // an empty value and never touch the (absent) storage.
    CArchive ar(false);
    std::string text = "keep";
    ar.SerializeString(text);
    EXPECT_EQ(text, "");
    // A read of size 0 must leave its target alone, so the 5 stays.
    uint8_t none = 5;
    ar.ReadWrite(&none, 0);
    EXPECT_EQ(none, 5);
    CArchive nested(true);
    ar.SerializeArchive(nested);
    EXPECT_TRUE(nested.GetBuffer().empty());

    // So does an exhausted stream, and an empty string stored last.
    CArchive done(true);
    std::string empty;
    done.SerializeString(empty);
    done.SetStoring(false);
    text = "keep";
    // This first read takes the four length bytes, whose value is 0, and is no failure. The second
    // one finds no length at all: it gives the same empty text but marks the stream as failed.
    done.SerializeString(text);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(done.IsFailed());
    text = "keep";
    done.SerializeString(text);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(done.IsFailed());
}

// What a loading archive holds, and what is read from it.
struct ShortReadCase {
    const char* what;
    Bytes stream;
    void (*read)(IArchive&);
    // Whether the stream must be failed after this one read.
    bool failed;
};

// These four readers throw the value away; only the mark they leave on the archive matters to the
// table below.
void ReadValue(IArchive& ar) {
    uint32_t v = 0;
    ar.Serialize(v);
}
void ReadString(IArchive& ar) {
    std::string text;
    ar.SerializeString(text);
}
void ReadNested(IArchive& ar) {
    CArchive nested(false);
    ar.SerializeArchive(nested);
}
void ReadFlag(IArchive& ar) {
    bool flag = false;
    ar.Serialize(flag);
}

TEST(Archive, ReadingPastTheEndFailsTheStream) {
    const ShortReadCase cases[] = {
        {"a value that fits", {1, 0, 0, 0}, ReadValue, false},
        {"a value cut short", {1, 0, 0}, ReadValue, true},
        {"a value from nothing", {}, ReadValue, true},
        {"a flag from nothing", {}, ReadFlag, true},
        {"a string that fits", {2, 0, 0, 0, 'a', 'b'}, ReadString, false},
        {"an empty string", {0, 0, 0, 0}, ReadString, false},
        {"a string length past the end", {3, 0, 0, 0, 'a', 'b'}, ReadString, true},
        {"a string without its length", {2, 0}, ReadString, true},
        {"a nested archive that fits", {1, 0, 0, 0, 9}, ReadNested, false},
        {"a nested size past the end", {2, 0, 0, 0, 9}, ReadNested, true},
        {"a nested archive from nothing", {}, ReadNested, true},
    };
    for (const ShortReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        CArchive ar(true);
        // ReadWrite serves both directions and so needs bytes it may write to; the table is const,
        // hence the copy.
        Bytes stream = c.stream;
        ar.ReadWrite(stream.data(), static_cast<uint32_t>(stream.size()));
        EXPECT_FALSE(ar.IsFailed());  // storing never fails
        ar.SetStoring(false);
        c.read(ar);
        EXPECT_EQ(ar.IsFailed(), c.failed);
        // The streams that were read well are used up by then, so this extra read fails them. That
        // is why the mark is checked again only for the cases that had failed before.
        ReadFlag(ar);  // a later read never clears it
        if (c.failed) {
            EXPECT_TRUE(ar.IsFailed());
        }

        // Assign carries the failure mark along with the contents.
        CArchive copy(true);
        copy.Assign(ar);
        EXPECT_EQ(copy.IsFailed(), ar.IsFailed());
        ar.SetStoring(false);  // rewinding starts a new pass
        EXPECT_FALSE(ar.IsFailed());
        // Eight bytes asked of a stream of at most six: the copy is surely failed before Clear has
        // to drop the mark.
        ReadValue(copy);
        ReadValue(copy);
        copy.Clear();
        EXPECT_FALSE(copy.IsFailed());
    }
}

// A new load drops the mark left by earlier reads. A load that itself fails leaves the mark unset
// too, so its return value is the only sign of that failure.
TEST(Archive, LoadingStartsWithAGoodStream) {
    CArchive ar(false);
    ReadValue(ar);
    ASSERT_TRUE(ar.IsFailed());
    CArchive source(true);
    uint32_t v = 7;
    source.Serialize(v);
    CZip zip;
    ASSERT_TRUE(source.Pack(zip));
    ASSERT_TRUE(ar.LoadPacked(zip.GetPackedData(), zip.GetPackedSize()));
    EXPECT_FALSE(ar.IsFailed());
    ReadValue(ar);
    EXPECT_FALSE(ar.IsFailed());
    ReadValue(ar);
    EXPECT_TRUE(ar.IsFailed());
    EXPECT_FALSE(ar.LoadPacked(nullptr, 0));
    EXPECT_FALSE(ar.IsFailed());
}

TEST(Archive, NestedArchiveTravelsAsSizeAndBytes) {
    CArchive inner(true);
    uint8_t b[3] = {9, 8, 7};
    inner.ReadWrite(b, 3);
    CArchive outer(true);
    uint8_t before = 1;
    outer.Serialize(before);
    outer.SerializeArchive(inner);
    // The outer byte 1, then the inner size 3 in four bytes, then the inner bytes.
    EXPECT_EQ(outer.GetBuffer(), (Bytes{1, 3, 0, 0, 0, 9, 8, 7}));

    outer.SetStoring(false);
    // Made storing on purpose: filling a nested archive replaces its bytes but leaves its
    // direction as it was.
    CArchive back(true);
    outer.Serialize(before);
    outer.SerializeArchive(back);
    EXPECT_EQ(back.GetBuffer(), (Bytes{9, 8, 7}));
    EXPECT_TRUE(back.IsStoring());
    outer.SerializeArchive(outer);  // itself: nothing happens
    EXPECT_EQ(outer.GetBuffer().size(), 8u);
}

TEST(Archive, ClearAssignAndDirection) {
    CArchive a(false);
    EXPECT_TRUE(a.IsLoading());
    a.SetStoring(true);
    uint32_t v = 5;
    a.Serialize(v);
    a.SetStoring(false);
    a.Serialize(v);
    CArchive b(true);
    // Assign takes over the bytes, the loading direction and the cursor, here 4 after the value
    // was read. Clear then empties the buffer and also turns the archive back to storing.
    b.Assign(a);
    EXPECT_EQ(b.GetBuffer(), a.GetBuffer());
    EXPECT_TRUE(b.IsLoading());
    EXPECT_EQ(b.GetCursor(), 4u);
    b.Clear();
    EXPECT_TRUE(b.IsStoring());
    EXPECT_TRUE(b.GetBuffer().empty());
    EXPECT_EQ(b.GetCursor(), 0u);
}

TEST(Archive, PackedRoundTripAndFailures) {
    CArchive ar(true);
    Record r;
    r.name = std::string(1000, 'n');
    r.number = 42;
    ar.SerializeObject(r);
    CZip zip;
    ASSERT_TRUE(ar.Pack(zip));

    CArchive loaded(false);
    ASSERT_TRUE(loaded.LoadPacked(zip.GetPackedData(), zip.GetPackedSize()));
    EXPECT_TRUE(loaded.IsLoading());
    EXPECT_EQ(loaded.GetCursor(), 0u);
    Record back;
    back.Serialize(loaded);
    EXPECT_EQ(back.name, r.name);
    EXPECT_EQ(back.number, 42);

    // A failed load must not leave the earlier record behind: the buffer ends up empty while the
    // direction stays loading.
    const Bytes garbage = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(loaded.LoadPacked(garbage.data(), static_cast<uint32_t>(garbage.size())));
    EXPECT_TRUE(loaded.GetBuffer().empty());
    EXPECT_TRUE(loaded.IsLoading());
    EXPECT_FALSE(loaded.LoadPacked(nullptr, 0));

    CArchive empty(true);
    EXPECT_FALSE(empty.Pack(zip));  // an empty stream cannot be packed
}

// --- on disk ---

Record SampleRecord() {
    Record r;
    r.flag = true;
    r.number = -7;
    r.count = 3;
    r.big = 1ll << 40;
    // The long run of one letter ends in "end", so a text that lost its tail would not compare
    // equal. The 1 << 40 above does not fit in 32 bits and would show a cut value.
    r.name = std::string(500, 'n') + "end";
    return r;
}

std::string PackedBytes(const CArchive& ar) {
    // The size is given explicitly because packed data may contain zero bytes. EXPECT is used
    // since ASSERT cannot stand in a function that returns a value.
    CZip zip;
    EXPECT_TRUE(ar.Pack(zip));
    return std::string(reinterpret_cast<const char*>(zip.GetPackedData()), zip.GetPackedSize());
}

TEST(ArchiveFile, SaveMakesFoldersAndLoadsBack) {
    TempDir dir;
    // Neither folder exists yet, so Save has to make both. The engine path uses backslashes, while
    // the checks name the same file with forward slashes.
    const std::string path = dir.EnginePath() + "\\user\\save\\save001.sav";
    CArchive ar(true);
    Record r = SampleRecord();
    ar.SerializeObject(r);
    ASSERT_TRUE(ar.Save(path));
    EXPECT_EQ(dir.ReadAll("user/save/save001.sav"), PackedBytes(ar));  // one packed blob
    EXPECT_FALSE(std::filesystem::exists(dir.Native("user/save/save001.sav.tmp")));
    ASSERT_TRUE(ar.Save(path));  // over an existing save

    CArchive loading(false);
    ASSERT_TRUE(loading.Load(path));
    EXPECT_TRUE(loading.IsLoading());
    EXPECT_EQ(loading.GetCursor(), 0u);
    Record back;
    loading.SerializeObject(back);
    EXPECT_EQ(back.name, r.name);
    EXPECT_EQ(back.big, r.big);
    // The record used up every byte that was stored.
    EXPECT_EQ(loading.GetCursor(), ar.GetBuffer().size());

    CArchive storing(true);  // loading keeps the direction it finds
    ASSERT_TRUE(storing.Load(path));
    EXPECT_TRUE(storing.IsStoring());
    EXPECT_EQ(storing.GetBuffer(), ar.GetBuffer());
}

TEST(ArchiveFile, DamagedSavesFailOrLoadSafely) {
    TempDir dir;
    CArchive ar(true);
    Record r = SampleRecord();
    ar.SerializeObject(r);
    const std::string good = PackedBytes(ar);
    const std::string path = dir.EnginePath() + "\\save.sav";
    // Overwrites four bytes at the given place in a copy, leaving the good blob as it was for the
    // next entry.
    auto put32 = [](std::string s, size_t at, uint32_t v) {
        std::string field;
        pak_bytes::Put32(field, v);
        return s.replace(at, 4, field);
    };
    std::vector<std::string> corpus = {
        "", "x", std::string(3, '\0'), std::string(100, '\xFF'),
        put32(good, good.size() - 4, 0xFFFFFFFFu),          // lying unpacked size
        put32(good, good.size() - 4, 10),                    // too small a claim
        good + "trailing",
    };
    // Adds the blob cut at every third length from 0 on. The bound keeps the whole blob out, which
    // would load and break the loop's expectation.
    for (size_t cut = 0; cut < good.size(); cut += 3) corpus.push_back(good.substr(0, cut));
    for (const std::string& bytes : corpus) {
        dir.Write("save.sav", bytes);
        CArchive loading(false);
        // One byte is put in the buffer first, so finding it empty afterwards shows that the
        // failed Load cleared it.
        uint8_t seed = 1;
        loading.SetStoring(true);
        loading.Serialize(seed);
        loading.SetStoring(false);
        EXPECT_FALSE(loading.Load(path)) << bytes.size();
        EXPECT_TRUE(loading.GetBuffer().empty());
        EXPECT_TRUE(loading.IsLoading());
    }
    CArchive loading(false);
    EXPECT_FALSE(loading.Load(dir.EnginePath() + "\\missing.sav"));
    EXPECT_TRUE(loading.IsLoading());
    EXPECT_FALSE(loading.Load(dir.EnginePath()));  // a folder

    // A whole blob whose content lies about its lengths loads, and its
    // records read empty values instead of reaching past the stream.
    CArchive lies(true);
    uint32_t huge = 0xFFFFFFF0u;
    lies.Serialize(huge);
    // The first number serves as a string length, with only four bytes behind it. The second then
    // serves as a nested size with nothing behind it, so the nested archive is cut to zero bytes.
    lies.Serialize(huge);
    dir.Write("lies.sav", PackedBytes(lies));
    CArchive back(false);
    ASSERT_TRUE(back.Load(dir.EnginePath() + "\\lies.sav"));
    std::string text = "keep";
    back.SerializeString(text);
    EXPECT_EQ(text, "");
    CArchive nested(false);
    back.SerializeArchive(nested);
    EXPECT_TRUE(nested.GetBuffer().empty());
}

using gloam::testing::ScopedFileSizeLimit;

TEST(ArchiveFile, FailedSaveKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.EnginePath() + "\\save.sav";
    const std::string old = "the previous save";
    // After a failed save the old contents must be unchanged and no temporary file may be left
    // beside them.
    auto expectOldKept = [&](const char* what) {
        EXPECT_EQ(dir.ReadAll("save.sav"), old) << what;
        EXPECT_FALSE(std::filesystem::is_regular_file(dir.Native("save.sav.tmp"))) << what;
    };
    dir.Write("save.sav", old);

    CArchive empty(true);  // nothing to pack
    EXPECT_FALSE(empty.Save(path));
    expectOldKept("empty");

    CArchive ar(true);
    std::string noise(64 * 1024, '\0');
    uint32_t v = 1;
    // Takes the top byte of a simple number generator with a fixed start, so the noise is the same
    // on each run and hardly packs. Repeated letters could shrink below the 4096-byte limit and
    // the save would succeed.
    for (char& c : noise) c = static_cast<char>((v = v * 1103515245u + 12345u) >> 24);
    ar.SerializeString(noise);
    {
        ScopedFileSizeLimit limit(4096);  // the disk fills up half-way
        EXPECT_FALSE(ar.Save(path));
    }
    expectOldKept("short write");

    // A folder takes the temporary file's name. The old save is checked directly here because that
    // folder is still in place, and it is removed by hand so that the last save can work.
    std::filesystem::create_directory(dir.Native("save.sav.tmp"));  // cannot be created
    EXPECT_FALSE(ar.Save(path));
    EXPECT_EQ(dir.ReadAll("save.sav"), old);
    std::filesystem::remove(dir.Native("save.sav.tmp"));

    // The target is a folder with something in it, so the finished temporary file cannot take its
    // place and has to be removed again.
    std::filesystem::create_directories(dir.Native("folder.sav/inside"));  // cannot be replaced
    EXPECT_FALSE(ar.Save(dir.EnginePath() + "\\folder.sav"));
    EXPECT_FALSE(std::filesystem::exists(dir.Native("folder.sav.tmp")));

    // The same archive saves once the obstacles are gone, so the failed attempts did not harm its
    // contents.
    ASSERT_TRUE(ar.Save(path));
    CArchive back(false);
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.GetBuffer(), ar.GetBuffer());
}

}  // namespace
