// Windows bitmap files and .alp planes from a canvas, in the only forms the
// game reads: "BM", a 40-byte info header, no compression, bottom-up rows
// padded to 4 bytes; 24 bits, or 8 bits with a full 256-entry palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/Canvas.h"

namespace demo {

// The picture's colours (its alpha is not stored).
std::string EncodeBmp24(const Canvas& canvas);
// The picture through a palette: its own colours when there are at most 256
// of them, else 256 colours chosen by median cut.
std::string EncodeBmp8(const Canvas& canvas);
// The alpha plane: width x height bytes, top row first.
std::string EncodeAlphaPlane(const Canvas& canvas);

// At most `size` colours (0x00RRGGBB) standing for the given pixels, and for
// each pixel the index of its colour.
struct Palette {
    std::vector<uint32_t> colors;
    std::vector<uint8_t> indices;
};
Palette ReduceColors(const std::vector<uint32_t>& pixels, size_t size = 256);

}  // namespace demo
