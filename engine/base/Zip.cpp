/*
 * Packs bytes into a scrambled zlib blob and unpacks them again. Encode compresses, appends the
 * unpacked size and scrambles the front last; on the way back ReadUnpackedSize gives the size the
 * caller allocates by, and Decode then inflates. Both readers go through Head, a small unscrambled
 * copy of the front, so the blob itself stays as it was. CZip adds the buffers: it borrows its
 * inputs, which must stay alive until Compress or Uncompress has run, and owns its malloc'ed
 * outputs.
 */
#include "engine/base/Zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/os/LittleEndian.h"

namespace TovoGameSDK4th::Base::File {

namespace PackedBlob {

namespace {

// The first bytes of a blob with the scramble undone.
struct Head {
    uint8_t bytes[kScrambleLength];
    uint32_t length;

    Head(const uint8_t* blob, uint32_t total) : length(std::min(total, kScrambleLength)) {
        std::memcpy(bytes, blob, length);
        Scramble(bytes, length, total);
    }
    // Bytes past the copy were not scrambled and come straight from the blob. In a 34-byte blob
    // the size field sits at 30 to 33: two bytes from the copy, two from the blob.
    uint8_t At(const uint8_t* blob, uint32_t i) const { return i < length ? bytes[i] : blob[i]; }
};

}  // namespace

void Scramble(uint8_t* head, uint32_t count, uint32_t total) {
    // The start depends on the whole blob's length, so `total` must be the same for packing and
    // reading, even when only the head is at hand.
    uint8_t v = ScrambleStart(total);
    const uint32_t end = std::min({count, total, kScrambleLength});
    for (uint32_t i = 0; i < end; ++i) {
        head[i] ^= v;
        v = ScrambleNext(v);
    }
}

uint32_t EncodeBound(uint32_t size) {
    const uint64_t bound = uint64_t{compressBound(size)} + kSizeFieldLength;
    return bound > UINT32_MAX ? 0 : static_cast<uint32_t>(bound);
}

bool Encode(const void* data, uint32_t size, int level, uint8_t* out, uint32_t capacity,
            uint32_t* packedSize) {
    if (size > kMaxUnpackedSize || capacity < EncodeBound(size)) return false;
    uLongf streamLength = capacity - kSizeFieldLength;
    if (compress2(out, &streamLength, static_cast<const Bytef*>(data), size, level) != Z_OK) {
        return false;
    }
    const auto total = static_cast<uint32_t>(streamLength + kSizeFieldLength);
    // The size goes in before the scramble because a short blob has it inside the scrambled part:
    // a 20-byte stream gives a total of 24, so all 24 bytes are XORed.
    os::le::Write32(out + streamLength, size);
    Scramble(out, total, total);
    *packedSize = total;
    return true;
}

bool ReadUnpackedSize(const uint8_t* blob, uint32_t total, uint32_t* size) {
    if (blob == nullptr || total < kSizeFieldLength) return false;
    const Head head(blob, total);
    uint8_t field[kSizeFieldLength];
    for (uint32_t i = 0; i < kSizeFieldLength; ++i)
        field[i] = head.At(blob, total - kSizeFieldLength + i);
    const uint32_t claimed = os::le::Read32(field);
    // An 8-byte stream can give at most 8 * 1032 = 8256 bytes. Refusing larger claims here keeps
    // Uncompress from allocating for them.
    const uint64_t possible = uint64_t{total - kSizeFieldLength} * kMaxExpansion;
    if (claimed > kMaxUnpackedSize || claimed > possible) return false;
    *size = claimed;
    return true;
}

bool Decode(const uint8_t* blob, uint32_t total, uint8_t* out, uint32_t size) {
    if (total < kSizeFieldLength) return false;
    const Head head(blob, total);
    const uint32_t streamLength = total - kSizeFieldLength;
    // The stream may end before the copy does: a total of 34 takes 30 bytes from the copy and none
    // from the blob, a total of 100 takes 32 and then 64.
    const uint32_t fromHead = std::min(head.length, streamLength);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_out = out;
    z.avail_out = size + 1;  // the spare byte catches a stream longer than claimed
    const struct {
        const uint8_t* data;
        uint32_t length;
    } chunks[] = {{head.bytes, fromHead}, {blob + fromHead, streamLength - fromHead}};
    int result = Z_OK;
    for (const auto& chunk : chunks) {
        if (chunk.length == 0) continue;
        z.next_in = const_cast<Bytef*>(chunk.data);
        z.avail_in = chunk.length;
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK) break;
    }
    // A stream that is cut off runs out of input with the result still Z_OK, and one that is too
    // long either stops at size + 1 bytes or does not reach its end. Both fail here.
    const bool whole = result == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    return whole;
}

}  // namespace PackedBlob

CZip::~CZip() {
    ReleasePackedData();
    ReleaseData();
}

bool CZip::SetSource(const void* data, uint32_t size) {
    ReleasePackedData();
    m_Source = static_cast<const uint8_t*>(data);
    m_SourceSize = size;
    return true;
}

bool CZip::Compress(int level) {
    // The old output goes first, so after a failure GetPackedData gives null and not the result of
    // an earlier call.
    ReleasePackedData();
    if (m_Source == nullptr || m_SourceSize == 0) return false;
    const uint32_t capacity = PackedBlob::EncodeBound(m_SourceSize);
    if (capacity == 0) return false;
    auto* out = static_cast<uint8_t*>(std::malloc(size_t{capacity} + 1));
    if (out == nullptr) return false;
    uint32_t packed = 0;
    if (!PackedBlob::Encode(m_Source, m_SourceSize, level, out, capacity, &packed)) {
        std::free(out);
        return false;
    }
    m_PackedData = out;
    m_PackedSize = packed;
    return true;
}

bool CZip::SetPackedSource(const void* data, uint32_t size) {
    ReleaseData();
    m_PackedSource = static_cast<const uint8_t*>(data);
    m_PackedSourceSize = size;
    return true;
}

bool CZip::Uncompress() {
    ReleaseData();
    if (m_PackedSource == nullptr || m_PackedSourceSize == 0) return false;
    uint32_t size = 0;
    if (!PackedBlob::ReadUnpackedSize(m_PackedSource, m_PackedSourceSize, &size)) return false;
    // The extra byte is the room Decode needs beyond `size`. It also keeps the request above zero
    // for a blob of empty data, which succeeds with a size of 0.
    auto* out = static_cast<uint8_t*>(std::malloc(size_t{size} + 1));
    if (out == nullptr) return false;
    if (!PackedBlob::Decode(m_PackedSource, m_PackedSourceSize, out, size)) {
        std::free(out);
        return false;
    }
    m_Data = out;
    m_DataSize = size;
    return true;
}

void CZip::ReleasePackedData() {
    std::free(m_PackedData);
    m_PackedData = nullptr;
    m_PackedSize = 0;
}

void CZip::ReleaseData() {
    std::free(m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
}

}  // namespace TovoGameSDK4th::Base::File
