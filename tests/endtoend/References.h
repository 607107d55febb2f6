// Reference pictures of the game's key screens, kept in the repository
// (tests/endtoend/references/<name>.png) and compared exactly with the
// checkpoint pictures a run leaves in its shots folder (GLOAM_AUTOPLAY_SHOTS).
// A picture that differs fails the test and leaves expected | actual |
// difference side by side in the test's output folder.  They are written
// anew only by scripts/update-references (GLOAM_UPDATE_REFERENCES=1).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/Png.h"

namespace gloam::testing {

// A 24-bit bottom-up BMP as the automatic player writes it.
inline bool ReadShot(const std::string& path, RgbPicture* picture) {
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto le32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(file[at + i]);
        return v;
    };
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || (le32(26) >> 16) != 24) return false;
    const uint32_t width = le32(18), height = le32(22), offset = le32(10);
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return false;
    const size_t pitch = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    if (offset > file.size() || file.size() - offset < pitch * height) return false;
    picture->width = static_cast<int>(width), picture->height = static_cast<int>(height);
    picture->pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(file.data()) + offset + (height - 1 - y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            picture->pixels[y * width + x] = uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
        }
    }
    return true;
}

// Where a test leaves what it shows on failure: next to GoogleTest's
// results when those are written, else the current folder.
inline std::filesystem::path TestOutputFolder() {
    std::string folder = ".";
    if (const char* output = std::getenv("GTEST_OUTPUT"); output != nullptr) {
        std::string value = output;
        const size_t colon = value.find(':');
        if (colon != std::string::npos) value = value.substr(colon + 1);
        const size_t slash = value.rfind('/');
        if (slash != std::string::npos) folder = value.substr(0, slash);
    }
    return std::filesystem::path(folder) / "reference-differences";
}

// Expected | actual | difference (the differing pixels red on a dimmed
// copy of the expected picture).
inline RgbPicture SideBySide(const RgbPicture& expected, const RgbPicture& actual) {
    RgbPicture out;
    out.width = expected.width * 3;
    out.height = std::max(expected.height, actual.height);
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const bool inExpected = y < expected.height;
            const bool inActual = y < actual.height && x < actual.width;
            const uint32_t e = inExpected ? expected.pixels[static_cast<size_t>(y) * expected.width + x] : 0;
            const uint32_t a = inActual ? actual.pixels[static_cast<size_t>(y) * actual.width + x] : 0;
            uint32_t* row = &out.pixels[static_cast<size_t>(y) * out.width];
            row[x] = e;
            row[expected.width + x] = a;
            row[2 * expected.width + x] = e != a || inExpected != inActual ? 0xff0000u : (e >> 2) & 0x3f3f3f;
        }
    }
    return out;
}

inline std::filesystem::path ReferenceFolder() {
    return std::filesystem::path(GLOAM_SOURCE_DIR) / "tests/endtoend/references";
}

// Each checkpoint picture `names` of the shots folder against its reference
// "<group>-<name>.png" in `references`.
inline void ExpectReferencePictures(const std::string& shots, const std::string& group,
                                    const std::vector<std::string>& names,
                                    const std::filesystem::path& references = ReferenceFolder()) {
    const char* update = std::getenv("GLOAM_UPDATE_REFERENCES");
    const bool updating = update != nullptr && std::string(update) == "1";
    for (const std::string& name : names) {
        RgbPicture actual;
        if (!ReadShot(shots + "/" + name + ".bmp", &actual)) {
            ADD_FAILURE() << "no picture of the checkpoint " << name;
            continue;
        }
        const std::string file = group + "-" + name + ".png";
        if (updating) {
            std::filesystem::create_directories(references);
            EXPECT_TRUE(WritePng((references / file).string(), actual)) << file;
            continue;
        }
        RgbPicture expected;
        if (!ReadPng((references / file).string(), &expected)) {
            ADD_FAILURE() << "no reference picture " << file << " (scripts/update-references writes them)";
            continue;
        }
        if (expected == actual) continue;
        size_t differing = 0;
        for (size_t i = 0; i < std::min(expected.pixels.size(), actual.pixels.size()); ++i) {
            differing += expected.pixels[i] != actual.pixels[i] ? 1 : 0;
        }
        const std::filesystem::path folder = TestOutputFolder();
        std::filesystem::create_directories(folder);
        const std::filesystem::path shown = folder / (group + "-" + name + "-difference.png");
        WritePng(shown.string(), SideBySide(expected, actual));
        ADD_FAILURE() << file << ": " << differing << " pixels differ (" << actual.width << " x " << actual.height
                      << " against " << expected.width << " x " << expected.height << "); see " << shown.string();
    }
}

}  // namespace gloam::testing
