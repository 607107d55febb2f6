/*
 * Turns a canvas into the bytes of a bitmap or of a raw alpha plane, returned as strings. Both
 * bitmap encoders write the headers first, then append pixel rows from the last to the first. The
 * 8-bit one runs the pixels through a median cut first: a histogram of the colours is cut into
 * boxes, each box becomes one palette entry, and each pixel gets the number of its box. The boxes
 * are index ranges into one shared colour list, which the splitting reorders in place.
 */
#include "tools/demo/BmpWriter.h"

#include <algorithm>
#include <unordered_map>

#include "platform/os/LittleEndian.h"

namespace demo {

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kPaletteEntries = 256;

// Rounds a row up to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, plus 3 is 18, and clearing
// the low two bits gives 16.
uint32_t RowPitch(int width, int bytesPerPixel) {
    return (static_cast<uint32_t>(width) * bytesPerPixel + 3u) & ~3u;
}

// File header, info header and (8 bits) the palette.
std::string Headers(const Canvas& canvas, int bits, const std::vector<uint32_t>& palette) {
    const uint32_t paletteBytes = bits == 8 ? kPaletteEntries * 4 : 0;
    // Pixel data starts at 14 + 40 = 54 for 24 bits, and at 54 + 1024 = 1078 with a palette.
    const uint32_t offset = kFileHeaderBytes + kInfoHeaderBytes + paletteBytes;
    const uint32_t imageBytes = RowPitch(canvas.Width(), bits / 8) * static_cast<uint32_t>(canvas.Height());
    std::string out;
    out += "BM";
    os::le::Append32(out, offset + imageBytes);
    os::le::Append32(out, 0);  // two reserved words
    os::le::Append32(out, offset);
    os::le::Append32(out, kInfoHeaderBytes);
    os::le::Append32(out, static_cast<uint32_t>(canvas.Width()));
    os::le::Append32(out, static_cast<uint32_t>(canvas.Height()));  // positive: bottom-up
    os::le::Append16(out, 1);
    os::le::Append16(out, static_cast<uint16_t>(bits));
    os::le::Append32(out, 0);  // BI_RGB
    os::le::Append32(out, imageBytes);
    os::le::Append32(out, 2835);  // 72 dpi
    os::le::Append32(out, 2835);
    os::le::Append32(out, bits == 8 ? kPaletteEntries : 0);
    os::le::Append32(out, 0);
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
        // A short palette is filled up with black, because the offset above counts 256 entries
        // whatever the picture uses.
        os::le::Append32(out, i < palette.size() ? palette[i] & 0x00ffffffu : 0);
    }
    return out;
}

struct ColorCount {
    uint32_t rgb;
    uint32_t count;
};

uint32_t Channel(uint32_t rgb, int c) { return (rgb >> (8 * c)) & 0xffu; }

// A run of the sorted colour list that one palette entry stands for.
struct Box {
    size_t begin, end;
    int channel = 0;      // the widest channel
    uint32_t range = 0;   // its extent
    uint64_t pixels = 0;  // pixels covered
};

// The range must hold at least one colour: without any, hi - lo would be 0 - 255 and wrap to a
// huge extent.
Box Measure(const std::vector<ColorCount>& colors, size_t begin, size_t end) {
    Box box{begin, end};
    uint32_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        box.pixels += colors[i].count;
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], Channel(colors[i].rgb, c));
            hi[c] = std::max(hi[c], Channel(colors[i].rgb, c));
        }
    }
    for (int c = 0; c < 3; ++c) {
        if (hi[c] - lo[c] > box.range) box.range = hi[c] - lo[c], box.channel = c;
    }
    return box;
}

// Splits the box at the median pixel of its widest channel.
std::pair<Box, Box> Split(std::vector<ColorCount>& colors, const Box& box) {
    const int c = box.channel;
    // Sorting stays within this box, so the ranges of the other boxes remain valid. Equal channel
    // values fall back to the whole colour, which keeps the order reproducible.
    std::sort(colors.begin() + static_cast<long>(box.begin), colors.begin() + static_cast<long>(box.end),
              [c](const ColorCount& a, const ColorCount& b) {
                  return Channel(a.rgb, c) != Channel(b.rgb, c) ? Channel(a.rgb, c) < Channel(b.rgb, c) : a.rgb < b.rgb;
              });
    uint64_t seen = 0;
    size_t cut = box.begin + 1;
    // Stopping one short of the end leaves a colour for the upper half. Counts 1, 1, 1, 5 never
    // reach half of 8 in the loop, so the cut falls before the last colour.
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
        seen += colors[i].count;
        cut = i + 1;
        if (seen * 2 >= box.pixels) break;
    }
    return {Measure(colors, box.begin, cut), Measure(colors, cut, box.end)};
}

uint32_t Average(const std::vector<ColorCount>& colors, const Box& box) {
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i) {
        for (int c = 0; c < 3; ++c) sum[c] += uint64_t{Channel(colors[i].rgb, c)} * colors[i].count;
    }
    uint32_t rgb = 0;
    // Adding half the pixel count rounds to nearest: a channel sum of 43 over 4 pixels gives 45 /
    // 4 = 11.
    for (int c = 0; c < 3; ++c) rgb |= static_cast<uint32_t>((sum[c] + box.pixels / 2) / box.pixels) << (8 * c);
    return rgb;
}

}  // namespace

// Keep size at 256 or less, since the box numbers are stored as bytes.
Palette ReduceColors(const std::vector<uint32_t>& pixels, size_t size) {
    std::unordered_map<uint32_t, uint32_t> histogram;
    for (uint32_t p : pixels) ++histogram[p & 0x00ffffffu];
    std::vector<ColorCount> colors;
    for (const auto& [rgb, count] : histogram) colors.push_back({rgb, count});
    // The hash map has no fixed order; sorting makes the same picture give the same palette.
    std::sort(colors.begin(), colors.end(), [](const ColorCount& a, const ColorCount& b) { return a.rgb < b.rgb; });

    std::vector<Box> boxes;
    if (!colors.empty()) boxes.push_back(Measure(colors, 0, colors.size()));
    while (boxes.size() < size) {
        // The box whose split lowers the error most: many pixels, wide range.
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.pixels * a.range < b.pixels * b.range;
        });
        // A box of two or more distinct colours has a range above 0, so a single-colour winner
        // means no box is left to split. Pictures with few colours therefore keep them exactly.
        if (widest == boxes.end() || widest->end - widest->begin < 2) break;
        const auto [low, high] = Split(colors, *widest);
        *widest = low;
        // Append after writing through the iterator, as growing the vector can invalidate it.
        boxes.push_back(high);
    }

    Palette palette;
    std::unordered_map<uint32_t, uint8_t> indexOf;
    for (size_t b = 0; b < boxes.size(); ++b) {
        palette.colors.push_back(Average(colors, boxes[b]));
        for (size_t i = boxes[b].begin; i < boxes[b].end; ++i) indexOf[colors[i].rgb] = static_cast<uint8_t>(b);
    }
    palette.indices.reserve(pixels.size());
    for (uint32_t p : pixels) palette.indices.push_back(indexOf[p & 0x00ffffffu]);
    return palette;
}

std::string EncodeBmp24(const Canvas& canvas) {
    std::string out = Headers(canvas, 24, {});
    const uint32_t pitch = RowPitch(canvas.Width(), 3);
    // One buffer serves each row; the padding bytes at its end are not written again and stay
    // zero.
    std::string row(pitch, '\0');
    for (int y = canvas.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const uint32_t p = canvas.Get(x, y);
            // Bitmap pixels are stored blue, green, red.
            row[3 * x] = static_cast<char>(p & 0xff);
            row[3 * x + 1] = static_cast<char>((p >> 8) & 0xff);
            row[3 * x + 2] = static_cast<char>((p >> 16) & 0xff);
        }
        out += row;
    }
    return out;
}

std::string EncodeBmp8(const Canvas& canvas) {
    const Palette palette = ReduceColors(canvas.Pixels(), kPaletteEntries);
    std::string out = Headers(canvas, 8, palette.colors);
    const uint32_t pitch = RowPitch(canvas.Width(), 1);
    std::string row(pitch, '\0');
    for (int y = canvas.Height() - 1; y >= 0; --y) {
        // The indices follow the canvas, top row first, so the flip to bottom-up happens here.
        const size_t start = static_cast<size_t>(y) * canvas.Width();
        for (int x = 0; x < canvas.Width(); ++x) row[x] = static_cast<char>(palette.indices[start + x]);
        out += row;
    }
    return out;
}

std::string EncodeAlphaPlane(const Canvas& canvas) {
    std::string out;
    out.reserve(canvas.Pixels().size());
    // Unlike the bitmaps, the plane has neither header nor row padding.
    for (uint32_t p : canvas.Pixels()) out += static_cast<char>(p >> 24);
    return out;
}

}  // namespace demo
