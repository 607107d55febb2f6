// PNG files of 8-bit RGB pictures for the tests' reference images: written
// with a filter chosen row by row, read back (non-interlaced 8-bit RGB or
// RGBA only, which is all the writer makes).  Pixels are 0x00RRGGBB.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gloam::testing {

// Turns 24-bit RGB pictures into PNG bytes and back, in memory or through a file. Encoding filters
// each row against the one above, deflates all rows as one stream and wraps it in checksummed
// chunks; decoding walks the chunks, inflates their joined data and undoes the filters from the
// top row down. Both directions share the same predictor, so a change to it affects writing and
// reading alike.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
    bool operator==(const RgbPicture&) const = default;
};

namespace png_detail {

inline constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";

// Reads four bytes, most significant first; the caller makes sure that at + 3 is inside the
// string. The inner casts to uint8_t stop a negative char from spreading its sign into the higher
// bytes.
inline uint32_t Big32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

inline void PutBig32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
}

inline void PutChunk(std::string& file, const char* type, const std::string& data) {
    PutBig32(file, static_cast<uint32_t>(data.size()));
    // The checksum covers type and data but not the length, so those two are joined first.
    const std::string body = std::string(type, 4) + data;
    file += body;
    PutBig32(file, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                               static_cast<uInt>(body.size()))));
}

// Picks whichever of left, up and upper left lies nearest to a + b - c, ties going to a, then b.
// With a = 10, b = 20, c = 15 the estimate is 15, so c is returned.
inline int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// The predictor of filter `type` for byte i of a row (`bpp` bytes a pixel).
inline int Predict(int type, const uint8_t* row, const uint8_t* up, size_t i, size_t bpp) {
    // Neighbours left of the row's first pixel count as 0. The first row's `up` is a row of zeros
    // supplied by the callers.
    const int a = i >= bpp ? row[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
    switch (type) {
    case 1: return a;
    case 2: return b;
    case 3: return (a + b) / 2;
    case 4: return Paeth(a, b, c);
    default: return 0;
    }
}

}  // namespace png_detail

// Expects at least width * height entries in pixels; the top byte of each is dropped.
inline std::string EncodePng(const RgbPicture& picture) {
    using namespace png_detail;
    const size_t stride = static_cast<size_t>(picture.width) * 3;
    std::vector<uint8_t> previous(stride, 0), row(stride);
    std::string raw;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            row[3 * x] = static_cast<uint8_t>(p >> 16), row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(p);
        }
        // The filter whose residues are smallest (as signed bytes).
        std::string best;
        // -1 marks that no filter has been tried yet. The strict comparison below keeps the lowest
        // type on a tie.
        long bestSum = -1;
        for (int type = 0; type <= 4; ++type) {
            std::string filtered(1, static_cast<char>(type));
            long sum = 0;
            for (size_t i = 0; i < stride; ++i) {
                // The difference wraps modulo 256: 5 predicted as 250 gives -245, stored as 11,
                // and the decoder gets 11 + 250 = 261, which wraps back to 5.
                const auto residue = static_cast<uint8_t>(row[i] - Predict(type, row.data(), previous.data(), i, 3));
                filtered.push_back(static_cast<char>(residue));
                sum += std::abs(static_cast<int8_t>(residue));
            }
            if (bestSum < 0 || sum < bestSum) best = std::move(filtered), bestSum = sum;
        }
        raw += best;
        // Prediction works on unfiltered bytes, so the plain row is kept, not its residues.
        previous = row;
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    // compress2 has replaced the upper bound in packedSize with the real length.
    packed.resize(packedSize);
    std::string header;
    PutBig32(header, static_cast<uint32_t>(picture.width));
    PutBig32(header, static_cast<uint32_t>(picture.height));
    // Bit depth 8 and colour type 2 (RGB), then compression, filter and interlace methods of 0.
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string file(kSignature, 8);
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", "");
    return file;
}

// False for anything but a whole non-interlaced 8-bit RGB or RGBA file.
inline bool DecodePng(const std::string& file, RgbPicture* picture) {
    using namespace png_detail;
    if (file.size() < 8 || file.compare(0, 8, std::string(kSignature, 8)) != 0) return false;
    std::string packed;
    size_t at = 8;
    uint32_t width = 0, height = 0, bpp = 0;
    // An empty chunk takes 12 bytes: length, type and checksum. Having that many left also keeps
    // the subtraction in the length check from wrapping below zero.
    while (at + 12 <= file.size()) {
        const uint32_t length = Big32(file, at);
        if (length > file.size() - at - 12) return false;
        const std::string type = file.substr(at + 4, 4);
        const std::string data = file.substr(at + 8, length);
        at += 12 + static_cast<size_t>(length);
        if (type == "IHDR") {
            if (length != 13 || data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[12] != 0) return false;
            width = Big32(data, 0), height = Big32(data, 4), bpp = data[9] == 2 ? 3 : 4;
            // With both sides at most 8192, the raw buffer below stays within (8192 * 4 + 1) *
            // 8192 bytes.
            if (width == 0 || height == 0 || width > 8192 || height > 8192) return false;
        } else if (type == "IDAT") {
            // The compressed stream may be split over several IDAT chunks, so it is inflated only
            // once they are all joined.
            packed += data;
        } else if (type == "IEND") {
            break;
        }
    }
    // Still 0 when no IHDR was met.
    if (bpp == 0) return false;
    const size_t stride = static_cast<size_t>(width) * bpp;
    // Each row has one filter byte in front of its pixels. The inflated data must fill this size
    // exactly; more or less is refused.
    std::string raw((stride + 1) * height, '\0');
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        rawSize != raw.size()) {
        return false;
    }
    // Failures up to here leave the picture untouched, but a bad filter type further down returns
    // false with it partly filled.
    picture->width = static_cast<int>(width), picture->height = static_cast<int>(height);
    picture->pixels.assign(static_cast<size_t>(width) * height, 0);
    std::vector<uint8_t> previous(stride, 0), row(stride);
    for (uint32_t y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uint8_t*>(raw.data()) + y * (stride + 1);
        const int type = line[0];
        if (type > 4) return false;
        for (size_t i = 0; i < stride; ++i) {
            // Bytes are restored left to right in place, since the predictor reads the ones
            // already finished in this row.
            row[i] = static_cast<uint8_t>(line[1 + i] + Predict(type, row.data(), previous.data(), i, bpp));
        }
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &row[x * bpp];
            // For RGBA the fourth byte is skipped, so alpha is lost.
            picture->pixels[static_cast<size_t>(y) * width + x] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
        previous = row;
    }
    return true;
}

inline bool ReadPng(const std::string& path, RgbPicture* picture) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened has neither state set and gives false.
    return in.good() || in.eof() ? DecodePng(file, picture) : false;
}

inline bool WritePng(const std::string& path, const RgbPicture& picture) {
    std::ofstream out(path, std::ios::binary);
    out << EncodePng(picture);
    return out.good();
}

}  // namespace gloam::testing
