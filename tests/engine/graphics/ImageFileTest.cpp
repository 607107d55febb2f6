/*
 * Checks how bitmap files are opened, stored, refused and drawn. Most tests describe a file with a
 * BmpSpec, let MakeBmp turn it into bytes, write those to a temporary directory through Put and
 * open the returned path with a CImageFile. ExpectPixels then compares the stored rows with
 * colours computed from the same spec, so reader and expectation share no picture data. Damaged
 * files are made by changing the spec or patching the bytes, and must leave the image empty with
 * one log line.
 */
#include <gtest/gtest.h>

#include "engine/graphics/ImageFile.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics2D;
using gloam::testing::BmpSpec;
using gloam::testing::MakeAlp;
using gloam::testing::MakeBmp;

class ImageFileTest : public ::testing::Test {
protected:
    // Writing the same name again replaces the file, which the loops below use. The path comes
    // back in the engine's form, joined with a backslash.
    std::string Put(const std::string& name, const std::string& bytes) {
        dir.Write(name, bytes);
        return dir.EnginePath() + "\\" + name;
    }
    TempDir dir;
    gloam::testing::LogCapture log;
};

// The stored rows hold the picture bottom row first, 8-bit files expanded to 24 bits.
void ExpectPixels(CImageFile& image, const BmpSpec& s) {
    const int bytes = image.GetBitCount() / 8;
    for (int y = 0; y < s.height; ++y) {
        // Picture row y lies at stored row height - 1 - y, so the top row of a three-row picture
        // is stored row 2.
        const uint8_t* row = image.GetBits() + (s.height - 1 - y) * image.GetPitch();
        for (int x = 0; x < s.width; ++x) {
            const auto c = gloam::testing::ExpectedColour(s, x, y);
            const uint8_t* p = row + x * bytes;
            // Bytes are stored blue, green, red. In 32-bit pictures the fourth byte has to come
            // through unchanged too.
            ASSERT_EQ(p[0], c.b) << x << "," << y;
            ASSERT_EQ(p[1], c.g) << x << "," << y;
            ASSERT_EQ(p[2], c.r) << x << "," << y;
            if (bytes == 4) {
                ASSERT_EQ(p[3], 0x40 + x);
            }
        }
    }
}

TEST_F(ImageFileTest, ReadsEveryDepthAndOddWidthRowByRow) {
    for (int bits : {8, 24, 32}) {
        // At 24 bits these widths make rows of 3, 9, 15 and 18 bytes, which need 1, 3, 1 and 2
        // bytes of padding.
        for (int width : {1, 3, 5, 6}) {
            BmpSpec s;
            s.bits = bits, s.width = width, s.height = 3;
            CImageFile image;
            ASSERT_TRUE(image.Open(Put("p.bmp", MakeBmp(s)))) << bits << " " << width;
            EXPECT_EQ(image.GetBitCount(), bits == 8 ? 24 : bits);
            // Rounds up to four bytes using the depth after expansion: width 5 at 24 bits is 15
            // bytes and gives 16. An 8-bit file is measured as 24 bits.
            EXPECT_EQ(image.GetPitch(), (width * image.GetBitCount() / 8 + 3) & ~3);
            EXPECT_EQ(image.GetSize().cx, width);
            EXPECT_EQ(image.GetSize().cy, 3);
            EXPECT_EQ(image.GetAlphaBits(), nullptr);
            EXPECT_EQ(image.GetAlphaPitch(), 0);
            ExpectPixels(image, s);
        }
    }
}

TEST_F(ImageFileTest, EightBitFilesHonourTheirPaletteSize) {
    BmpSpec s;
    // Four palette entries take 16 bytes instead of 1024, so the pixels start that much earlier in
    // the file.
    s.bits = 8, s.width = 5, s.height = 2, s.coloursUsed = 4;
    CImageFile image;
    ASSERT_TRUE(image.Open(Put("p.bmp", MakeBmp(s))));
    ExpectPixels(image, s);
}

TEST_F(ImageFileTest, IndexBeyondTheStoredPaletteIsBlack) {
    BmpSpec s;
    s.bits = 8, s.width = 4, s.height = 1, s.coloursUsed = 2;
    std::string bytes = MakeBmp(s);
    // Skips the 14-byte file header, the 40-byte info header, two palette entries of four bytes
    // and three pixels.
    bytes[14 + 40 + 8 + 3] = 9;  // pixel 3 names entry 9 of a 2-entry palette
    CImageFile image;
    ASSERT_TRUE(image.Open(Put("p.bmp", bytes)));
    // Pixel 3 of the expanded row takes bytes 9 to 11; their OR is 0 only if all three are.
    EXPECT_EQ(image.GetBits()[9] | image.GetBits()[10] | image.GetBits()[11], 0);
}

TEST_F(ImageFileTest, ExtensionChoosesTheReaderWhateverItsCase) {
    const std::string bmp = MakeBmp(BmpSpec{});
    for (const char* name : {"a.BMP", "b.Bmp", "c.bmp"}) {
        CImageFile image;
        EXPECT_TRUE(image.Open(Put(name, bmp))) << name;
        EXPECT_TRUE(image.IsOpen());
    }
    // The bytes are a valid bitmap, so only the name can cause the refusal.
    for (const char* name : {"d.png", "e"}) {
        CImageFile image;
        EXPECT_FALSE(image.Open(Put(name, bmp))) << name;
        EXPECT_EQ(image.GetBits(), nullptr);
        EXPECT_FALSE(image.IsOpen());
        EXPECT_EQ(image.GetFileName(), "");
    }
}

TEST_F(ImageFileTest, AlphaPlaneBesideThePicture) {
    const BmpSpec s;  // 3 x 2
    const std::string path = Put("cg/a.bmp", MakeBmp(s));
    // extra is the number of bytes by which the alpha file is longer or shorter than the plane. A
    // short file costs only the plane, as the picture still opens; surplus bytes are ignored.
    struct Case {
        int extra;
        bool plane;
    } cases[] = {{0, true}, {-1, false}, {5, true}};
    for (const Case& c : cases) {
        dir.Write("cg/a.alp", MakeAlp(3, 2, c.extra));
        CImageFile image;
        ASSERT_TRUE(image.Open(path));
        ASSERT_EQ(image.GetAlphaBits() != nullptr, c.plane) << c.extra;
        if (!c.plane) continue;
        EXPECT_EQ(image.GetAlphaPitch(), 3);
        // The plane has no row padding, so index 4 is column 1 of row 1.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(image.GetAlphaBits()[i], gloam::testing::FixtureAlpha(i % 3, i / 3));
    }
}

TEST_F(ImageFileTest, FileNameIsThePathAsGivenUntilClose) {
    const std::string path = Put("Pic.Bmp", MakeBmp(BmpSpec{}));
    CImageFile image;
    ASSERT_TRUE(image.Open(path));
    EXPECT_EQ(image.GetFileName(), path);
    image.Close();
    EXPECT_EQ(image.GetFileName(), "");
    EXPECT_EQ(image.GetBits(), nullptr);
    // A second Open replaces the first reader and its buffers.
    ASSERT_TRUE(image.Open(path));
    BmpSpec big;
    big.width = 7, big.height = 4;
    ASSERT_TRUE(image.Open(Put("b.bmp", MakeBmp(big))));
    EXPECT_EQ(image.GetSize().cx, 7);
}

TEST_F(ImageFileTest, LastRowWithoutItsPaddingStillReads) {
    BmpSpec s;
    // Each row holds 9 pixel bytes and is padded to 12, but the last stored one ends after its 9.
    s.width = 3, s.height = 2, s.padLastRow = false;
    CImageFile image;
    ASSERT_TRUE(image.Open(Put("p.bmp", MakeBmp(s))));
    ExpectPixels(image, s);
    EXPECT_EQ(image.GetBits()[image.GetPitch() + 9], 0);  // the missing pad byte reads 0
}

TEST_F(ImageFileTest, CalcPitchRoundsRowsToFourBytes) {
    CImageFileBMP reader;
    // The arguments are depth, then width in pixels. A depth the reader does not handle, such as
    // 16, gives 0.
    EXPECT_EQ(reader.CalcPitch(8, 1), 4);
    EXPECT_EQ(reader.CalcPitch(24, 1), 4);
    EXPECT_EQ(reader.CalcPitch(32, 1), 4);
    EXPECT_EQ(reader.CalcPitch(24, 3), 12);
    EXPECT_EQ(reader.CalcPitch(8, 5), 8);
    EXPECT_EQ(reader.CalcPitch(16, 5), 0);
}

// Files that lie about themselves are refused with a log line, never read past their end.
TEST_F(ImageFileTest, UntrustedHeadersAreRefused) {
    struct Case {
        const char* name;
        BmpSpec spec;
    };
    // Starts from a 5 x 4 picture and returns a changed copy, so each case names only what is
    // wrong with it.
    auto with = [](auto change) {
        BmpSpec s;
        s.width = 5, s.height = 4;
        change(s);
        return s;
    };
    // The cuts fall inside different parts: 30 of 54 header bytes, 30 of 64 pixel bytes (four rows
    // of 16), 500 of 1024 palette bytes, and 9 of 32 pixel bytes at 8 bits.
    const Case cases[] = {
        {"16 bits", with([](BmpSpec& s) { s.bits = 16; })},
        {"4 bits", with([](BmpSpec& s) { s.bits = 8, s.widthField = 5, s.coloursUsed = 16, s.bits = 8; })},
        {"RLE8", with([](BmpSpec& s) { s.bits = 8, s.compression = 1; })},
        {"bit fields", with([](BmpSpec& s) { s.bits = 32, s.compression = 3; })},
        {"width 0", with([](BmpSpec& s) { s.widthField = -1, s.width = 5; })},
        {"negative height", with([](BmpSpec& s) { s.heightField = -4; })},
        {"absurd width", with([](BmpSpec& s) { s.widthField = 0x40000000; })},
        {"absurd height", with([](BmpSpec& s) { s.heightField = 0x7FFFFFFF; })},
        {"huge but in range", with([](BmpSpec& s) { s.widthField = 16384, s.heightField = 16384, s.bits = 32; })},
        {"core header", with([](BmpSpec& s) { s.infoSize = 12; })},
        {"palette of 300", with([](BmpSpec& s) { s.bits = 8, s.coloursUsed = 300; })},
        {"headers cut", with([](BmpSpec& s) { s.truncateTo = 30; })},
        {"pixels cut", with([](BmpSpec& s) { s.truncateTo = 54 + 30; })},
        {"palette cut", with([](BmpSpec& s) { s.bits = 8, s.truncateTo = 54 + 500; })},
        {"8-bit pixels cut", with([](BmpSpec& s) { s.bits = 8, s.truncateTo = 54 + 1024 + 9; })},
    };
    for (const Case& c : cases) {
        std::string bytes = MakeBmp(c.spec);
        // Patched after building: byte 28 begins the bit count in the file, and bytes 18 to 21 are
        // the width.
        if (std::string(c.name) == "4 bits") bytes[28] = 4;
        if (std::string(c.name) == "width 0") bytes[18] = bytes[19] = bytes[20] = bytes[21] = 0;
        // Cleared for each case so that the count below covers this file alone.
        log.Clear();
        CImageFile image;
        EXPECT_FALSE(image.Open(Put("bad.bmp", bytes))) << c.name;
        EXPECT_EQ(image.GetBits(), nullptr) << c.name;
        EXPECT_EQ(image.GetSize().cx, 0) << c.name;
        EXPECT_EQ(log.Lines().size(), 1u) << c.name;
    }
    CImageFile image;
    EXPECT_FALSE(image.Open(Put("notbm.bmp", "XY" + MakeBmp(BmpSpec{}).substr(2))));
    EXPECT_FALSE(image.Open(dir.EnginePath() + "\\missing.bmp"));
}

TEST_F(ImageFileTest, DrawPutsTheTopRowsIntoADeviceContext) {
    BmpSpec s;
    s.width = 4, s.height = 6;
    CImageFile image;
    ASSERT_TRUE(image.Open(Put("p.bmp", MakeBmp(s))));
    struct {
        BITMAPINFOHEADER h;
        uint32_t masks[3];
    } info{};
    // A negative height makes the section top-down, so row 0 in memory is the top row, unlike the
    // bottom-up rows of the image. At 32 bits the rows need no padding.
    info.h.biSize = 40, info.h.biWidth = 4, info.h.biHeight = -6, info.h.biPlanes = 1, info.h.biBitCount = 32;
    info.h.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ASSERT_TRUE(image.Draw(dc, 0, 0, 0, 0, 4, 2));
    // GDI may hold drawing calls back in a batch, so they are flushed before the bits are read
    // directly.
    GdiFlush();
    const auto* px = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = px + (y * 4 + x) * 4;
            const auto c = gloam::testing::FixtureColour(x, y);
            // Only two rows were drawn. The others keep the zeros a new section starts with.
            if (y < 2) EXPECT_TRUE(p[0] == c.b && p[1] == c.g && p[2] == c.r) << x << "," << y;
            else EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
        }
    }
    // The bitmap has to leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

}  // namespace
