/*
 * Converts pixels between the Direct3D memory formats and 32-bit ARGB, and tells colour formats
 * from depth formats. There are two routes: one works a pixel at a time from a run-time format
 * description, the other converts whole rows through templates with the layout fixed at compile
 * time. Both widen fields by repeating bits, narrow by dropping low bits and read a missing
 * channel as 255, so they must be changed together. A colour format therefore needs matching rows
 * in both tables.
 */
#include "platform/d3d8/Format.h"

#include <array>

namespace d3d8 {
namespace {

// Zero bytes marks an unknown format. It is neither colour nor depth, as the colour test needs a
// size and the depth test needs the flag.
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

// Repeating the bits maps zero to 0 and a full field to 255. With 5 bits, 22 (10110) is placed at
// shift 3 as 176, then at -2 as 5, giving 181 (10110101). The width must not be 0, or the position
// would never move and the loop would not end.
uint32_t Replicate(uint32_t value, unsigned bits) {
    uint32_t out = 0;
    // Copies of the field from the top down until 8 bits are filled.
    for (int pos = 8 - static_cast<int>(bits); pos > -static_cast<int>(bits); pos -= static_cast<int>(bits)) {
        out |= pos >= 0 ? value << pos : value >> -pos;
    }
    return out & 0xFF;
}

// One row per field width, 0 to 8. Row 0 holds 255 throughout, which makes a format without alpha
// read as opaque.
struct ExpandTables {
    uint8_t value[9][256];
    ExpandTables() {
        for (unsigned bits = 0; bits <= 8; ++bits) {
            for (uint32_t v = 0; v < 256; ++v) {
                // The mask keeps stray high bits out of the result, and testing for width 0 first
                // keeps Replicate from looping forever.
                value[bits][v] = static_cast<uint8_t>(bits == 0 ? 255 : Replicate(v & ((1u << bits) - 1), bits));
            }
        }
    }
};

const ExpandTables& Tables() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static const ExpandTables tables;
    return tables;
}

}  // namespace

uint32_t ExpandField(uint32_t value, unsigned bits) { return Tables().value[bits > 8 ? 8 : bits][value & 0xFF]; }

// Assembles the pixel low byte first, which needs no alignment and does not depend on the host's
// byte order. In D3DFMT_R5G6B5, 0xF800 has red 31 and the rest 0; red widens to 255 and the absent
// alpha reads 255, giving 0xFFFF0000.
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
    // Starting from the fixed bits keeps unused positions at their set value: black in
    // D3DFMT_X4R4G4B4 is stored as 0xF000.
    uint32_t raw = f.fixedBits;
    for (int c = 0; c < 4; ++c) {
        const unsigned bits = f.bits[c];
        if (bits == 0) continue;
        const uint32_t v = (argb >> kIn[c]) & 0xFF;
        // Keeps the top bits without rounding. In 5 bits 0x87 becomes 16, which reads back as
        // 0x84; a value that came from ReadPixel returns to the same field.
        raw |= (v >> (8 - bits)) << f.shift[c];
    }
    for (unsigned i = 0; i < f.bytes; ++i) p[i] = static_cast<uint8_t>(raw >> (8 * i));
}

// ---- Row codecs -------------------------------------------------------------

namespace {

// An n-bit field widened by repeating its bits (as ExpandField).
template <int Bits>
constexpr uint32_t Widen(uint32_t f) {
    if constexpr (Bits == 0) {
        return 255;
    } else if constexpr (Bits == 8) {
        return f;
    } else if constexpr (Bits == 1) {
        return f * 255;
    } else if constexpr (Bits == 2) {
        // 0x55 has every second bit set, so the product lays four copies side by side: 2 becomes
        // 170.
        return f * 0x55;
    } else if constexpr (Bits == 3) {
        // Three bits need three copies, the last cut short: 5 gives 160, 20 and 2, together 182.
        return (f << 5) | (f << 2) | (f >> 1);
    } else {
        // Two copies suffice from 4 bits up. Narrower widths would make the right shift negative,
        // hence their own branches.
        return (f << (8 - Bits)) | (f >> (2 * Bits - 8));
    }
}

template <int Bits, int Shift>
constexpr uint32_t Field(uint32_t raw) {
    if constexpr (Bits == 0) {
        return 255;
    } else {
        return Widen<Bits>((raw >> Shift) & ((1u << Bits) - 1));
    }
}

// Inverse of Field: keeps the channel's top bits and moves them into position. The channel must
// already be limited to 8 bits, or it would spill into its neighbours.
template <int Bits, int Shift>
constexpr uint32_t Place(uint32_t channel) {
    if constexpr (Bits == 0) {
        return 0;
    } else {
        return (channel >> (8 - Bits)) << Shift;
    }
}

// One format: bytes, then width and position of red, green, blue, alpha, and
// the bits of its unused fields.
template <int Bytes, int RB, int RS, int GB, int GS, int BB, int BS, int AB, int AS, uint32_t Fixed>
struct Codec {
    static uint32_t Read(const uint8_t* p) {
        uint32_t raw = 0;
        for (int i = 0; i < Bytes; ++i) raw |= static_cast<uint32_t>(p[i]) << (8 * i);
        return Field<AB, AS>(raw) << 24 | Field<RB, RS>(raw) << 16 | Field<GB, GS>(raw) << 8 | Field<BB, BS>(raw);
    }
    // Pixels are taken as tightly packed, so padding between rows is the caller's to step over; a
    // count of 0 touches nothing.
    static void Expand(const uint8_t* from, uint32_t* to, int count) {
        for (int i = 0; i < count; ++i) to[i] = Read(from + i * Bytes);
    }
    static void Narrow(const uint32_t* from, uint8_t* to, int count) {
        for (int i = 0; i < count; ++i) {
            const uint32_t c = from[i];
            const uint32_t raw = Fixed | Place<RB, RS>((c >> 16) & 0xFF) | Place<GB, GS>((c >> 8) & 0xFF) |
                                 Place<BB, BS>(c & 0xFF) | Place<AB, AS>(c >> 24);
            for (int b = 0; b < Bytes; ++b) to[i * Bytes + b] = static_cast<uint8_t>(raw >> (8 * b));
        }
    }
    // Static storage, so the pointers in the table below stay valid for the whole program.
    static constexpr RowCodec kCodec{&Read, &Expand, &Narrow};
};

struct CodecEntry {
    D3DFORMAT format;
    const RowCodec* codec;
};

// The layouts of the format table above, one instantiation each.
constexpr CodecEntry kCodecs[] = {
    {D3DFMT_R8G8B8, &Codec<3, 8, 16, 8, 8, 8, 0, 0, 0, 0>::kCodec},
    {D3DFMT_A8R8G8B8, &Codec<4, 8, 16, 8, 8, 8, 0, 8, 24, 0>::kCodec},
    {D3DFMT_X8R8G8B8, &Codec<4, 8, 16, 8, 8, 8, 0, 0, 0, 0>::kCodec},
    {D3DFMT_R5G6B5, &Codec<2, 5, 11, 6, 5, 5, 0, 0, 0, 0>::kCodec},
    {D3DFMT_X1R5G5B5, &Codec<2, 5, 10, 5, 5, 5, 0, 0, 0, 0>::kCodec},
    {D3DFMT_A1R5G5B5, &Codec<2, 5, 10, 5, 5, 5, 0, 1, 15, 0>::kCodec},
    {D3DFMT_A4R4G4B4, &Codec<2, 4, 8, 4, 4, 4, 0, 4, 12, 0>::kCodec},
    {D3DFMT_R3G3B2, &Codec<1, 3, 5, 3, 2, 2, 0, 0, 0, 0>::kCodec},
    {D3DFMT_A8R3G3B2, &Codec<2, 3, 5, 3, 2, 2, 0, 8, 8, 0>::kCodec},
    {D3DFMT_X4R4G4B4, &Codec<2, 4, 8, 4, 4, 4, 0, 0, 0, 0xF000>::kCodec},
};

}  // namespace

// Null for depth and unknown formats, so the result needs checking before use.
const RowCodec* CodecFor(D3DFORMAT format) {
    for (const CodecEntry& e : kCodecs) {
        if (e.format == format) return e.codec;
    }
    return nullptr;
}

}  // namespace d3d8
