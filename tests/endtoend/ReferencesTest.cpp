// The reference-picture comparison itself: pictures come back from their
// PNG files pixel for pixel, an equal checkpoint passes, and one differing
// pixel fails the test and leaves expected | actual | difference beside the
// test results.
#include "tests/endtoend/References.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"

namespace gloam::testing {
namespace {

// A picture with a gradient, flat areas and noise (every PNG filter has
// rows to win).
RgbPicture Sample(int width, int height) {
    RgbPicture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    // The fixed seed and wrapping unsigned arithmetic make equal sizes give equal pictures, which
    // the round trip relies on when it calls Sample again for the comparison.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // At height 48, rows 0 to 15 are flat, 16 to 31 a green ramp and 32 to 47 noise. At
            // height 1 both limits are 0, so the single pixel is noise.
            const uint32_t value = y < height / 3 ? 0x203040u : y < 2 * height / 3 ? (x * 255 / width) << 8 : noise >> 8;
            p.pixels[static_cast<size_t>(y) * width + x] = value & 0xffffff;
        }
    }
    return p;
}

// The picture as the automatic player's 24-bit bottom-up BMP.
std::string Bmp(const RgbPicture& p) {
    // Rows are padded to a multiple of four bytes: 7 pixels take 21 bytes and a pitch of 24.
    const uint32_t pitch = (static_cast<uint32_t>(p.width) * 3 + 3) & ~3u;
    std::string file(54 + pitch * p.height, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(10, 54), put32(14, 40), put32(18, static_cast<uint32_t>(p.width)), put32(22, static_cast<uint32_t>(p.height));
    // Two 16-bit fields in one write: one plane in the low half, 24 bits per pixel in the high
    // half, where ReadShot looks for it.
    put32(26, 1 | (24 << 16));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = p.pixels[static_cast<size_t>(y) * p.width + x];
            char* out = &file[54 + static_cast<size_t>(p.height - 1 - y) * pitch + 3 * x];
            out[0] = static_cast<char>(v), out[1] = static_cast<char>(v >> 8), out[2] = static_cast<char>(v >> 16);
        }
    }
    return file;
}

TEST(ReferencePictures, RoundTripPassAndAMarkedDifference) {
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{64, 48}}) {
        RgbPicture back;
        ASSERT_TRUE(DecodePng(EncodePng(Sample(w, h)), &back)) << w << " x " << h;
        EXPECT_EQ(back, Sample(w, h)) << w << " x " << h;
    }
    TempDir references, shots, output;
    const RgbPicture expected = Sample(64, 48);
    ASSERT_TRUE(WritePng(references.Native("t-same.png"), expected));
    ASSERT_TRUE(WritePng(references.Native("t-changed.png"), expected));
    RgbPicture changed = expected;
    // Row 10 lies in the flat band, so 0x203040 becomes 0x203041: one step of blue must already
    // count as a difference.
    changed.pixels[10 * 64 + 20] ^= 0x000001;
    shots.Write("same.bmp", Bmp(expected));
    shots.Write("changed.bmp", Bmp(changed));
    // TestOutputFolder drops the text up to the first colon and cuts at the last slash. Without
    // the closing slash the folder's own name would be cut off and the picture would land in its
    // parent.
    ScopedEnv results("GTEST_OUTPUT", "xml:" + output.Path() + "/");
    // An inherited "1" would have the references rewritten instead of compared.
    ScopedEnv reading("GLOAM_UPDATE_REFERENCES", "");
    ExpectReferencePictures(shots.Path(), "t", {"same"}, references.Path());
    EXPECT_NONFATAL_FAILURE(ExpectReferencePictures(shots.Path(), "t", {"changed"}, references.Path()),
                            "1 pixels differ");
    RgbPicture shown;
    ASSERT_TRUE(ReadPng(output.Native("reference-differences/t-changed-difference.png"), &shown));
    ASSERT_EQ(shown.width, 3 * 64);
    EXPECT_EQ(shown.pixels[10 * shown.width + 20], expected.pixels[10 * 64 + 20]);
    EXPECT_EQ(shown.pixels[10 * shown.width + 64 + 20], changed.pixels[10 * 64 + 20]);
    EXPECT_EQ(shown.pixels[10 * shown.width + 128 + 20], 0xff0000u);
    // The equal neighbour is dimmed instead, 0x203040 to 0x080c10.
    EXPECT_NE(shown.pixels[10 * shown.width + 128 + 21], 0xff0000u);
}

}  // namespace
}  // namespace gloam::testing
