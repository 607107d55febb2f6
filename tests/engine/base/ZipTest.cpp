/*
 * Checks the packed blob format through CZip and PackedBlob: a zlib stream followed by its
 * unpacked size in four bytes, with the first 32 bytes scrambled. The helpers pack and unpack
 * sample data, and one forges the size field by undoing the scramble, changing the field and
 * scrambling again. The tests compare exact bytes and round trips, then feed in cut, altered and
 * falsely sized blobs, which must fail without output.
 */
#include "engine/base/Zip.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/PakWriter.h"
#include "support/PakBytes.h"

using namespace TovoGameSDK4th::Base::File;

namespace {

std::string Sample(size_t size) {
    std::string s;
    // The i / 13 term keeps the pattern from repeating every 256 bytes, as i * 7 alone would. At i
    // = 13 the byte is 91 + 1 = 92.
    for (size_t i = 0; i < size; ++i) s += static_cast<char>((i * 7 + i / 13) & 0xFF);
    return s;
}

std::string Packed(const std::string& data) {
    CZip zip;
    zip.SetSource(data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_TRUE(zip.Compress(9));
    // Copies the bytes out, since zip and its buffer end with this function.
    return std::string(reinterpret_cast<const char*>(zip.GetPackedData()), zip.GetPackedSize());
}

// Unpacks through a CZip; nullopt-like empty result and false on failure.
bool Unpack(const std::string& blob, std::string* data) {
    CZip zip;
    zip.SetPackedSource(blob.data(), static_cast<uint32_t>(blob.size()));
    if (!zip.Uncompress()) {
        EXPECT_EQ(zip.GetData(), nullptr);
        return false;
    }
    data->assign(reinterpret_cast<const char*>(zip.GetData()), zip.GetDataSize());
    return true;
}

TEST(PackedBlob, CompressGivesTheLaidOutBytesAndRoundTrips) {
    for (size_t size : {1u, 5u, 27u, 28u, 29u, 100u, 70000u}) {
        const std::string data = Sample(size);
        const std::string blob = Packed(data);
        // Compared with bytes built separately, because a layout mistake shared by packing and
        // unpacking would still survive the round trip.
        EXPECT_EQ(blob, pak_bytes::Blob(data)) << size;
        std::string back;
        ASSERT_TRUE(Unpack(blob, &back)) << size;
        EXPECT_EQ(back, data);
    }
}

TEST(PackedBlob, ScrambleCoversTheFirst32BytesOrAll) {
    const std::string tiny = Packed("a");
    ASSERT_LT(tiny.size(), 32u);
    // Undo the rolling XOR over all bytes: a zlib header and the size 1 appear.
    std::string plain = tiny;
    PackedBlob::Scramble(reinterpret_cast<uint8_t*>(plain.data()), 32, plain.size());
    EXPECT_EQ(static_cast<uint8_t>(plain[0]), 0x78);
    // The length 4 is needed: without it the string would end at the first zero byte. The size is
    // stored with its lowest byte first.
    EXPECT_EQ(plain.substr(plain.size() - 4), std::string("\1\0\0\0", 4));

    const std::string data = Sample(5000);
    const std::string big = Packed(data);
    std::string raw(compressBound(data.size()), '\0');
    uLongf length = raw.size();
    compress2(reinterpret_cast<Bytef*>(raw.data()), &length,
              reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
    // compressBound gives the worst case; compress2 has put the real length in its place.
    raw.resize(length);
    // The blob carries four more bytes for the size, so the comparison stops at the end of the
    // stream.
    EXPECT_EQ(big.substr(32, length - 32), raw.substr(32));  // untouched past 32
    EXPECT_NE(big.substr(0, 32), raw.substr(0, 32));
}

TEST(PackedBlob, EmptyInput) {
    CZip zip;
    EXPECT_FALSE(zip.Compress(9));  // no input
    zip.SetSource("", 0);
    EXPECT_FALSE(zip.Compress(9));
    EXPECT_EQ(zip.GetPackedData(), nullptr);
    // A blob of nothing (the packer can make one) reads back as 0 bytes.
    std::string blob, back = "x";
    ASSERT_TRUE(TovoGameSDK4th::Base::File::Pak::EncodeBlob("", 9, &blob));
    ASSERT_TRUE(Unpack(blob, &back));
    EXPECT_EQ(back, "");
    // No bytes at all is not a blob of nothing; even that one carries a stream and a size.
    EXPECT_FALSE(Unpack("", &back));
}

TEST(PackedBlob, UncompressLeavesTheCallersBufferAndRepeats) {
    const std::string data = Sample(300);
    std::string blob = Packed(data);
    const std::string copy = blob;
    CZip zip;
    zip.SetPackedSource(blob.data(), static_cast<uint32_t>(blob.size()));
    ASSERT_TRUE(zip.Uncompress());
    // If the scramble were undone in the caller's buffer, the second Uncompress would undo it
    // twice and fail.
    EXPECT_EQ(blob, copy);
    ASSERT_TRUE(zip.Uncompress());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(zip.GetData()), zip.GetDataSize()), data);
    zip.SetPackedSource(nullptr, 0);  // releases the unpacked output
    EXPECT_EQ(zip.GetData(), nullptr);
    EXPECT_EQ(zip.GetDataSize(), 0u);
}

// Rewrites the size field of a blob (through the scramble).
std::string WithClaimedSize(const std::string& blob, uint32_t size) {
    std::string plain = blob;
    auto* bytes = reinterpret_cast<uint8_t*>(plain.data());
    PackedBlob::Scramble(bytes, 32, plain.size());
    pak_bytes::Put32(plain.erase(plain.size() - 4), size);
    // The pointer is fetched again, as changing the string may have moved its bytes, and the
    // scramble must run over the final content.
    PackedBlob::Scramble(reinterpret_cast<uint8_t*>(plain.data()), 32, plain.size());
    return plain;
}

TEST(PackedBlob, DamagedBlobsFail) {
    const std::string data = Sample(2000);
    const std::string blob = Packed(data);
    std::string back;
    // Every shorter piece must fail, even when just the size field is damaged. The last four bytes
    // left are then read as a size.
    for (size_t cut = 0; cut < blob.size(); ++cut) {
        EXPECT_FALSE(Unpack(blob.substr(0, cut), &back)) << "cut at " << cut;
    }
    // One below and one above the true 2000, then the extremes, so a size that is nearly right is
    // refused too.
    for (uint32_t claim : {0u, 1999u, 2001u, 0x7FFFFFFFu, 0xFFFFFFFFu,
                           PackedBlob::kMaxUnpackedSize}) {
        EXPECT_FALSE(Unpack(WithClaimedSize(blob, claim), &back)) << claim;
    }
    // Changes one bit in each byte in turn. Damage that still unpacks is caught by the checksum at
    // the end of the zlib stream.
    for (size_t i = 0; i < blob.size(); ++i) {
        std::string flipped = blob;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x10);
        EXPECT_FALSE(Unpack(flipped, &back)) << "flip at " << i;
    }
    // The true size put in by the same helper works, so the failures above come from the sizes and
    // not from the rewriting.
    EXPECT_TRUE(Unpack(WithClaimedSize(blob, 2000), &back));
}

TEST(PackedBlob, ClaimsBeyondWhatTheStreamCanHoldAreRefused) {
    uint32_t size = 0;
    // Ten bytes of stream cannot unpack to a megabyte.
    std::string blob(10, '\0');
    pak_bytes::Put32(blob, 1u << 20);
    PackedBlob::Scramble(reinterpret_cast<uint8_t*>(blob.data()), 32, blob.size());
    EXPECT_FALSE(PackedBlob::ReadUnpackedSize(reinterpret_cast<const uint8_t*>(blob.data()),
                                              blob.size(), &size));
    // A real, highly compressible megabyte is accepted.
    const std::string zeros(1u << 20, '\0');
    // Deflate reaches about 1032 to 1 at best, and a run of zeros comes close to that. The check
    // must let it pass, while ten bytes claiming 1048576 are far beyond it.
    const std::string packed = Packed(zeros);
    EXPECT_TRUE(PackedBlob::ReadUnpackedSize(reinterpret_cast<const uint8_t*>(packed.data()),
                                             packed.size(), &size));
    EXPECT_EQ(size, 1u << 20);
}

}  // namespace
