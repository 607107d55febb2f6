// Packed data: the packed blob and CZip, which makes and reads it.
//
// A packed blob of total length T is a zlib stream followed by the 4-byte
// little-endian unpacked size; afterwards the first 32 bytes of the whole
// blob (all of it when T is smaller) are XORed with a rolling byte whose start
// follows from T.  No key is involved.  It is the member format of both .pak
// kinds and the whole content of every save file.
#pragma once

#include <cstdint>

namespace TovoGameSDK4th::Base::File {

namespace PackedBlob {

constexpr uint32_t kSizeFieldLength = 4;
constexpr uint32_t kScrambleLength = 32;
// The largest unpacked size a blob may claim; larger claims are damage.
constexpr uint32_t kMaxUnpackedSize = 256u << 20;
// Deflate cannot expand a stream by more than this factor, so a claim beyond
// it is a lie whatever the cap.
constexpr uint32_t kMaxExpansion = 1032;

// The scramble: the rolling byte starts at ScrambleStart(T) and moves on by
// ScrambleNext after each byte.  Packer and readers share these two rules.
constexpr uint8_t ScrambleStart(uint32_t total) {
    return static_cast<uint8_t>((total ^ (total >> 8) ^ (total >> 16) ^ (total >> 24)) * 0x6Du +
                                0xA7u);
}
constexpr uint8_t ScrambleNext(uint8_t v) { return static_cast<uint8_t>(v * 5u + 0x3Bu); }

// XORs the first `count` bytes of a blob of total length `total` (never
// more than `total` or kScrambleLength); applying it twice restores them.
void Scramble(uint8_t* head, uint32_t count, uint32_t total);

// Room Encode needs for `size` unpacked bytes (0 when it would pass 32 bits).
uint32_t EncodeBound(uint32_t size);
// Packs `size` bytes at zlib `level` into `out` (EncodeBound(size) bytes of
// room) and stores the blob's length in *packedSize.  An empty input makes
// a valid blob too.  False when zlib fails or the size passes the cap.
bool Encode(const void* data, uint32_t size, int level, uint8_t* out, uint32_t capacity,
            uint32_t* packedSize);

// The unpacked size a blob claims, read through the scramble; false when the
// blob is shorter than its size field or the claim is impossible for it.
bool ReadUnpackedSize(const uint8_t* blob, uint32_t total, uint32_t* size);

// Unpacks a blob into `out`, which has room for `size` + 1 bytes, `size`
// being ReadUnpackedSize's answer.  True only when the zlib stream is whole
// and gives exactly `size` bytes.  The blob itself is not changed.
bool Decode(const uint8_t* blob, uint32_t total, uint8_t* out, uint32_t size);

}  // namespace PackedBlob

// Makes and reads packed blobs.  The inputs are borrowed from the caller; the
// outputs belong to the CZip until replaced, released or destroyed.
class CZip {
public:
    CZip() = default;
    virtual ~CZip();
    CZip(const CZip&) = delete;
    CZip& operator=(const CZip&) = delete;

    // Remembers the plain input; releases the packed output.
    bool SetSource(const void* data, uint32_t size);
    // Packs the plain input at zlib `level`.  False without input, for an
    // empty input, or when zlib fails.
    bool Compress(int level);
    // Remembers the packed input; releases the unpacked output.
    bool SetPackedSource(const void* data, uint32_t size);
    // Unpacks the packed input.  False for a missing, short or damaged blob or
    // when the memory for its claimed size cannot be had.  The caller's buffer
    // is left as it was.
    bool Uncompress();

    const uint8_t* GetPackedData() const { return m_PackedData; }
    uint32_t GetPackedSize() const { return m_PackedSize; }
    uint8_t* GetData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }

    void ReleasePackedData();
    void ReleaseData();

private:
    const uint8_t* m_Source = nullptr;
    uint32_t m_SourceSize = 0;
    const uint8_t* m_PackedSource = nullptr;
    uint32_t m_PackedSourceSize = 0;
    uint8_t* m_PackedData = nullptr;
    uint32_t m_PackedSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
};

}  // namespace TovoGameSDK4th::Base::File
