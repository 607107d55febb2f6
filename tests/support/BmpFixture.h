// Windows bitmap files made by the tests: 8-bit with a palette, 24 and 32
// bits, rows bottom first and padded to 4 bytes, and the fields a lying or
// truncated file changes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/os/LittleEndian.h"

namespace gloam::testing {

// The colour of picture pixel (x, y), y counted from the top: bytes blue, green, red.
struct Bgr {
    uint8_t b, g, r;
};
inline Bgr FixtureColour(int x, int y) {
    return Bgr{static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * 5 + y * 71 + 3),
               static_cast<uint8_t>(200 - x * 13 - y * 7)};
}

struct BmpSpec {
    int width = 3, height = 2, bits = 24;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    uint32_t coloursUsed = 0;  // 8 bits: the palette's entries (0 means 256)
    int32_t heightField = 0;   // when not 0, written in place of height
    int32_t widthField = 0;    // when not 0, written in place of width
    size_t truncateTo = 0;     // when not 0, the file is cut to this many bytes
    bool padLastRow = true;
    std::function<Bgr(int, int)> colour = FixtureColour;
};

// 8-bit files: pixel (x, y) is palette entry (x + 3 y) % entries, entry i
// holding the colour FixtureColour(i, 1) and 0x7F as its fourth byte.
inline int FixtureIndex(const BmpSpec& s, int x, int y) {
    const int entries = s.coloursUsed ? static_cast<int>(s.coloursUsed) : 256;
    return (x + 3 * y) % entries;
}
inline Bgr ExpectedColour(const BmpSpec& s, int x, int y) {
    return s.bits == 8 ? s.colour(FixtureIndex(s, x, y), 1) : s.colour(x, y);
}

inline std::string MakeBmp(const BmpSpec& s) {
    const int bytes = s.bits / 8;
    const int pitch = (s.width * bytes + 3) & ~3;
    const uint32_t entries = s.bits == 8 ? (s.coloursUsed ? s.coloursUsed : 256) : 0;
    // A shorter info header than the usual 40 bytes still gets room for its fields.
    std::string header(14 + std::max<uint32_t>(s.infoSize, 40), '\0');
    auto* h = reinterpret_cast<uint8_t*>(header.data());
    os::le::Write16(h, 0x4D42);
    os::le::Write32(h + 10, static_cast<uint32_t>(14 + s.infoSize + entries * 4));
    os::le::Write32(h + 14, s.infoSize);
    os::le::Write32(h + 18, static_cast<uint32_t>(s.widthField ? s.widthField : s.width));
    os::le::Write32(h + 22, static_cast<uint32_t>(s.heightField ? s.heightField : s.height));
    os::le::Write16(h + 26, 1);
    os::le::Write16(h + 28, static_cast<uint16_t>(s.bits));
    os::le::Write32(h + 30, s.compression);
    os::le::Write32(h + 46, s.coloursUsed);
    std::string out = header;
    for (uint32_t i = 0; i < entries; ++i) {
        const Bgr c = s.colour(static_cast<int>(i), 1);
        out += std::string{static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\x7F'};
    }
    for (int row = 0; row < s.height; ++row) {
        const int y = s.height - 1 - row;
        std::string line(static_cast<size_t>(pitch), '\0');
        for (int x = 0; x < s.width; ++x) {
            char* p = line.data() + x * bytes;
            if (s.bits == 8) {
                p[0] = static_cast<char>(FixtureIndex(s, x, y));
                continue;
            }
            const Bgr c = s.colour(x, y);
            p[0] = static_cast<char>(c.b), p[1] = static_cast<char>(c.g), p[2] = static_cast<char>(c.r);
            if (bytes == 4) p[3] = static_cast<char>(0x40 + x);
        }
        if (row == s.height - 1 && !s.padLastRow) line.resize(static_cast<size_t>(s.width * bytes));
        out += line;
    }
    if (s.truncateTo) out.resize(s.truncateTo);
    return out;
}

// An ".alp" plane of width x height bytes (rows top first): byte (x, y).
inline uint8_t FixtureAlpha(int x, int y) { return static_cast<uint8_t>(x * 29 + y * 53 + 1); }
inline std::string MakeAlp(int width, int height, int extra = 0) {
    std::string out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out += static_cast<char>(FixtureAlpha(x, y));
    if (extra < 0) out.resize(out.size() + static_cast<size_t>(extra));
    else out += std::string(static_cast<size_t>(extra), '\x55');
    return out;
}

}  // namespace gloam::testing
