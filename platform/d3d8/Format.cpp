#include "platform/d3d8/Format.h"

#include <array>

namespace d3d8 {
namespace {

constexpr FormatInfo kNone{0, false, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};

struct Entry {
    D3DFORMAT format;
    FormatInfo info;
};

// Red, green, blue, alpha: widths then shifts.
constexpr Entry kFormats[] = {
    {D3DFMT_R8G8B8, {3, false, {8, 8, 8, 0}, {16, 8, 0, 0}, 0}},
    {D3DFMT_A8R8G8B8, {4, false, {8, 8, 8, 8}, {16, 8, 0, 24}, 0}},
    {D3DFMT_X8R8G8B8, {4, false, {8, 8, 8, 0}, {16, 8, 0, 0}, 0}},
    {D3DFMT_R5G6B5, {2, false, {5, 6, 5, 0}, {11, 5, 0, 0}, 0}},
    {D3DFMT_X1R5G5B5, {2, false, {5, 5, 5, 0}, {10, 5, 0, 0}, 0}},
    {D3DFMT_A1R5G5B5, {2, false, {5, 5, 5, 1}, {10, 5, 0, 15}, 0}},
    {D3DFMT_A4R4G4B4, {2, false, {4, 4, 4, 4}, {8, 4, 0, 12}, 0}},
    {D3DFMT_R3G3B2, {1, false, {3, 3, 2, 0}, {5, 2, 0, 0}, 0}},
    {D3DFMT_A8R3G3B2, {2, false, {3, 3, 2, 8}, {5, 2, 0, 8}, 0}},
    {D3DFMT_X4R4G4B4, {2, false, {4, 4, 4, 0}, {8, 4, 0, 0}, 0xF000}},
    {D3DFMT_D16_LOCKABLE, {2, true, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}},
    {D3DFMT_D16, {2, true, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}},
    {D3DFMT_D15S1, {2, true, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}},
    {D3DFMT_D32, {4, true, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}},
    {D3DFMT_D24S8, {4, true, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}},
    {D3DFMT_D24X8, {4, true, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}},
    {D3DFMT_D24X4S4, {4, true, {0, 0, 0, 0}, {0, 0, 0, 0}, 0}},
};

}  // namespace

const FormatInfo& DescribeFormat(D3DFORMAT format) {
    for (const Entry& e : kFormats) {
        if (e.format == format) return e.info;
    }
    return kNone;
}

bool IsColorFormat(D3DFORMAT format) {
    const FormatInfo& f = DescribeFormat(format);
    return f.bytes != 0 && !f.depth;
}

bool IsDepthFormat(D3DFORMAT format) { return DescribeFormat(format).depth; }

bool HasAlpha(D3DFORMAT format) { return DescribeFormat(format).bits[3] != 0; }

namespace {

uint32_t Replicate(uint32_t value, unsigned bits) {
    uint32_t out = 0;
    // Copies of the field from the top down until 8 bits are filled.
    for (int pos = 8 - static_cast<int>(bits); pos > -static_cast<int>(bits); pos -= static_cast<int>(bits)) {
        out |= pos >= 0 ? value << pos : value >> -pos;
    }
    return out & 0xFF;
}

struct ExpandTables {
    uint8_t value[9][256];
    ExpandTables() {
        for (unsigned bits = 0; bits <= 8; ++bits) {
            for (uint32_t v = 0; v < 256; ++v) {
                value[bits][v] = static_cast<uint8_t>(bits == 0 ? 255 : Replicate(v & ((1u << bits) - 1), bits));
            }
        }
    }
};

const ExpandTables& Tables() {
    static const ExpandTables tables;
    return tables;
}

}  // namespace

uint32_t ExpandField(uint32_t value, unsigned bits) { return Tables().value[bits > 8 ? 8 : bits][value & 0xFF]; }

uint32_t ReadPixel(const FormatInfo& f, const uint8_t* p) {
    uint32_t raw = 0;
    for (unsigned i = 0; i < f.bytes; ++i) raw |= static_cast<uint32_t>(p[i]) << (8 * i);
    uint32_t out = 0;
    static constexpr unsigned kOut[4] = {16, 8, 0, 24};
    for (int c = 0; c < 4; ++c) {
        const unsigned bits = f.bits[c];
        const uint32_t field = bits == 0 ? 0 : (raw >> f.shift[c]) & ((1u << bits) - 1);
        out |= ExpandField(field, bits) << kOut[c];
    }
    return out;
}

void WritePixel(const FormatInfo& f, uint8_t* p, uint32_t argb) {
    static constexpr unsigned kIn[4] = {16, 8, 0, 24};
    uint32_t raw = f.fixedBits;
    for (int c = 0; c < 4; ++c) {
        const unsigned bits = f.bits[c];
        if (bits == 0) continue;
        const uint32_t v = (argb >> kIn[c]) & 0xFF;
        raw |= (v >> (8 - bits)) << f.shift[c];
    }
    for (unsigned i = 0; i < f.bytes; ++i) p[i] = static_cast<uint8_t>(raw >> (8 * i));
}

}  // namespace d3d8
