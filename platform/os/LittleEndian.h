// Explicit little-endian packing for every layout on disk or in shared memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace os::le {

// Works byte by byte, so p needs no alignment and the host's byte order does not matter: bytes 34
// 12 give 0x1234.
inline uint16_t Read16(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

inline uint32_t Read32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    // Each byte is widened to unsigned first; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

inline uint64_t Read64(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint64_t>(Read32(b)) | (static_cast<uint64_t>(Read32(b + 4)) << 32);
}

inline float ReadFloat(const void* p) {
    const uint32_t bits = Read32(p);
    float f;
    // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
    // forbid. Bytes 00 00 80 3F give 1.0f.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline void Write16(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}

inline void Write32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    // The cast keeps the low eight bits of each shift, so 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void Write64(void* p, uint64_t v) {
    auto* b = static_cast<uint8_t*>(p);
    Write32(b, static_cast<uint32_t>(v));
    Write32(b + 4, static_cast<uint32_t>(v >> 32));
}

inline void WriteFloat(void* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Write32(p, bits);
}

// Appending forms for building byte streams.
inline void Append16(std::string& out, uint16_t v) { char b[2]; Write16(b, v); out.append(b, 2); }
// Appends by count, not as a C string, so zero bytes within the value are kept.
inline void Append32(std::string& out, uint32_t v) { char b[4]; Write32(b, v); out.append(b, 4); }
inline void Append64(std::string& out, uint64_t v) { char b[8]; Write64(b, v); out.append(b, 8); }

}  // namespace os::le
