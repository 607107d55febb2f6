/*
 * Exercises the memory surface CDIB without a device: its pixel access, fills and BMP output, then
 * the stretch, conversion, blend and transition calls that draw from one surface into another.
 * Expected values are worked out from the precision of the pixel formats, or, for transitions,
 * taken from a direct call of the kernel dispatcher. A probe subclass records the rectangle
 * reported after a draw and can refuse its lock, which separates calls rejected early from calls
 * that ran and touched nothing. The multiply table has to be built before blends and alpha planes
 * are used, so the fixture does that in its set-up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/graphics/DIB.h"
#include "engine/graphics/ImageFile.h"
#include "engine/kernels/transition/TransitionBlit.h"
#include "engine/pixel/MulTable.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics;
using namespace TovoGameSDK4th::Base::Graphics::Graphics2D;

// A memory surface that records its notifications and can refuse its lock.
class ProbeDIB : public CDIB {
public:
    // Answers without asking the base class, so a test can switch failure on and off around single
    // calls.
    bool Lock() override { return !refuseLock; }
    // Called when a blit has run, even if it wrote nothing; the touched rectangle is then empty.
    // Keeping the rectangles in call order lets a test check both how many notifications came and
    // what the latest one said.
    void _OnAfterBlit(ISurface*, int, int, RECT, RECT, int, int, RECT touched) override {
        blits.push_back(touched);
    }
    void _OnAfterStretch(ISurface*, RECT, RECT, RECT, int, int, RECT touched) override { stretches.push_back(touched); }
    bool refuseLock = false;
    std::vector<RECT> blits, stretches;
};

// The blends and the alpha planes read the multiply table built at start-up.
class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { InitBlendTables(); }
};

// RECT is a plain C structure without an equality operator, so its four edges are compared by
// hand.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(SurfaceTest, NewSurfaceDefaultsAndReducedKeys) {
    CDIB dib;
    EXPECT_EQ(dib.GetColorKey(), 0xff00ff00u);
    EXPECT_TRUE(dib.IsAutoRestore());
    struct Case {
        int format;
        uint32_t key;
    } cases[] = {{20, 0xff00ff00}, {21, 0xff00ff00}, {22, 0xff00ff00}, {23, 0x0000FC00}, {24, 0x0000F800},
                 {25, 0x0000F800}, {26, 0x0000F000}, {30, 0x0000F000}, {27, 0x0000E000}, {29, 0x0000E000}};
    // The key's green keeps as many high bits as the format stores: 0xFF becomes 0xFC in six bits,
    // 0xF8 in five, 0xF0 in four and 0xE0 in three. The 8-bit formats keep the key whole,
    // including its top byte, which the reduced keys lose.
    for (const Case& c : cases) {
        ASSERT_TRUE(dib.Create(1, 1, false, false, c.format, false));
        EXPECT_EQ(dib.GetColorKey(), c.key) << c.format;
    }
}

TEST_F(SurfaceTest, SaveBmpWritesPaddedBottomUpRows) {
    TempDir dir;
    CDIB dib;
    // No picture has been created yet, so there is nothing to save.
    EXPECT_FALSE(dib.SaveBMP(dir.EnginePath() + "\\none.bmp"));
    ASSERT_TRUE(dib.Create(1, 1, false, false, PixelFormat::X8R8G8B8, false));
    dib.SetPixel(0, 0, 0x00112233);
    ASSERT_TRUE(dib.SaveBMP(dir.EnginePath() + "\\one.bmp"));
    const std::string one = dir.ReadAll("one.bmp");
    // 54 bytes of headers and one row. The file is 24-bit, so one pixel takes 3 bytes, and the row
    // is padded to 4.
    ASSERT_EQ(one.size(), 58u);
    // Blue comes first in the file, then green, red and the padding byte. The explicit length
    // keeps the trailing zero in the string.
    EXPECT_EQ(one.substr(54), std::string("\x33\x22\x11\x00", 4));

    ASSERT_TRUE(dib.Create(3, 2, false, false, PixelFormat::R5G6B5, false));
    // 0xF8 fits in five bits, so both colours pass through R5G6B5 unchanged and can be compared
    // byte for byte.
    dib.SetPixel(0, 0, 0xF80000);
    dib.SetPixel(2, 1, 0x0000F8);
    ASSERT_TRUE(dib.SaveBMP(dir.EnginePath() + "\\two.bmp"));
    const std::string two = dir.ReadAll("two.bmp");
    // Three pixels take 9 bytes, padded to 12, and there are two rows.
    ASSERT_EQ(two.size(), 54u + 24u);
    // The last row of the picture is stored first. Its blue pixel at x = 2 starts at byte 6; in
    // the top row the red of x = 0 is byte 2.
    const std::string bottom = two.substr(54, 12), top = two.substr(66, 12);
    EXPECT_EQ(bottom, std::string("\0\0\0\0\0\0\xF8\0\0\0\0\0", 12));
    EXPECT_EQ(top, std::string("\0\0\xF8\0\0\0\0\0\0\0\0\0", 12));
    // And it reads back as the same picture.
    CImageFile image;
    ASSERT_TRUE(image.Open(dir.EnginePath() + "\\two.bmp"));
    EXPECT_EQ(image.GetBitCount(), 24);
    EXPECT_EQ(image.GetSize().cx, 3);
}

// A picture written over an old one (a save slot's thumbnail) replaces it
// only once it is whole: a write cut short leaves the old picture, no
// temporary file, and one log line.
TEST_F(SurfaceTest, SaveBmpReportsAShortWrite) {
    TempDir dir;
    gloam::testing::LogCapture log;
    const std::string old = "the previous thumbnail";
    dir.Write("thumb.bmp", old);
    CDIB dib;
    // The whole file would take 120,054 bytes, far over the 4096 allowed below, so the write is
    // certain to be cut short.
    ASSERT_TRUE(dib.Create(200, 200, false, false, PixelFormat::X8R8G8B8, false));
    {
        gloam::testing::ScopedFileSizeLimit limit(4096);
        EXPECT_FALSE(dib.SaveBMP(dir.EnginePath() + "\\thumb.bmp"));
    }
    EXPECT_EQ(dir.ReadAll("thumb.bmp"), old);
    EXPECT_FALSE(std::filesystem::exists(dir.Native("thumb.bmp.tmp")));
    EXPECT_EQ(log.Lines().size(), 1u);
    // The limit ended with its block, so the same call now succeeds and replaces the old contents.
    // Rows of 600 bytes are already a multiple of four and need no padding.
    ASSERT_TRUE(dib.SaveBMP(dir.EnginePath() + "\\thumb.bmp"));
    EXPECT_EQ(dir.ReadAll("thumb.bmp").size(), 54u + 600u * 200u);
}

TEST_F(SurfaceTest, OnePixelReadsAndWrites) {
    CDIB dib;
    EXPECT_EQ(dib.GetPixel(0, 0), 0u);
    ASSERT_TRUE(dib.Create(2, 2, false, false, PixelFormat::R5G6B5, false));
    dib.SetPixel(1, 1, 0xFF0000);
    // Red 0xFF keeps its top five bits and reads back as 0xF8, the lost bits being zero. The
    // format stores no alpha, so the top byte reads as opaque.
    EXPECT_EQ(dib.GetPixel(1, 1), 0xFFF80000u);
    // One step outside on all four sides. The result 0 differs from a stored black pixel, which
    // reads as 0xFF000000 in this format.
    for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, 2}, {0, -1}}) EXPECT_EQ(dib.GetPixel(x, y), 0u);
    dib.SetPixel(5, 5, 0xFFFFFF);  // outside: nothing

    ASSERT_TRUE(dib.Create(1, 1, false, false, PixelFormat::A8R8G8B8, false));
    dib.SetPixel(0, 0, 0x80102030);  // the top byte is not alpha
    EXPECT_EQ(dib.GetPixel(0, 0), 0xFF102030u);

    // The third argument asks for a separate alpha plane, one byte per pixel, read through
    // GetAlphaBits.
    ASSERT_TRUE(dib.Create(2, 1, true, false, PixelFormat::A8R8G8B8, false));
    dib.SetPixel(0, 0, 0x00102030);
    // Writing a colour makes the pixel opaque, whatever the top byte says; transparency has to be
    // set afterwards.
    EXPECT_EQ(dib.GetAlphaBits()[0], 255);
    dib.SetPixelAlpha(0, 0, 0x40);
    EXPECT_EQ(dib.GetAlphaBits()[0], 0x40);
    EXPECT_EQ(dib.GetPixel(0, 0) & 0xFFFFFF, 0x102030u);  // the colour stays

    // Here alpha shares a 16-bit word with the colour, so setting it must leave the other twelve
    // bits alone.
    ASSERT_TRUE(dib.Create(1, 1, false, false, PixelFormat::A4R4G4B4, false));
    dib.SetPixel(0, 0, 0xFFFFFF);
    const uint32_t colour = dib.GetPixel(0, 0) & 0xFFFFFF;
    dib.SetPixelAlpha(0, 0, 0x80);
    EXPECT_EQ(dib.GetPixel(0, 0) & 0xFFFFFF, colour);
    // Four bits of alpha are stored, so 0x80 is kept as 8. Just that half is compared, which
    // leaves open how the low half is filled in.
    EXPECT_EQ(dib.GetAlpha(0, 0) >> 4, 0x8);
}

TEST_F(SurfaceTest, FillsHonourTheirAlpha) {
    CDIB dib;
    // Without a picture both fills report failure.
    EXPECT_FALSE(dib.Clear());
    EXPECT_FALSE(dib.Fill(0));
    ASSERT_TRUE(dib.Create(3, 2, true, false, PixelFormat::X8R8G8B8, false));
    // Unlike SetPixel, a fill takes the top byte as alpha and writes it into the plane, and
    // GetPixel then returns it from there.
    ASSERT_TRUE(dib.Fill(0x80123456));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dib.GetAlphaBits()[i], 0x80);
    EXPECT_EQ(dib.GetPixel(2, 1), 0x80123456u);
    // Right and bottom are exclusive, so this is the single pixel (1, 0). Its alpha stays 0x80,
    // because the top byte of a colour-only fill is not used.
    ASSERT_TRUE(dib.FillColorRect(0x00ABCDEF, RECT{1, 0, 2, 1}));
    EXPECT_EQ(dib.GetPixel(1, 0), 0x80ABCDEFu);
    // Clipped to the 3 x 2 surface this is the whole second row. The colours stay, and the first
    // row keeps its alpha.
    ASSERT_TRUE(dib.FillAlphaRect(0x10, RECT{-5, 1, 10, 9}));
    EXPECT_EQ(dib.GetPixel(0, 1), 0x10123456u);
    EXPECT_EQ(dib.GetAlphaBits()[0], 0x80);
    EXPECT_TRUE(dib.FillRect(0xFF000000, RECT{50, 50, 60, 60}));  // wholly outside: a success

    // The same rules without a plane: alpha now lives in the top byte of the pixel itself.
    ASSERT_TRUE(dib.Create(2, 1, false, false, PixelFormat::A8R8G8B8, false));
    ASSERT_TRUE(dib.Fill(0x40FFFFFF));
    EXPECT_EQ(dib.GetPixel(1, 0), 0x40FFFFFFu);
    ASSERT_TRUE(dib.FillAlpha(0xC0));
    EXPECT_EQ(dib.GetPixel(0, 0), 0xC0FFFFFFu);
    ASSERT_TRUE(dib.Clear());
    EXPECT_EQ(dib.GetPixel(0, 0), 0u);
}

TEST_F(SurfaceTest, NothingIsWrittenWhenTheLockFails) {
    ProbeDIB dib;
    ASSERT_TRUE(dib.Create(2, 2, true, false, PixelFormat::A8R8G8B8, false));
    // White everywhere, so that a stray write of zero by the refused calls would show at the end.
    ASSERT_TRUE(dib.Fill(0xFFFFFFFF));
    dib.refuseLock = true;
    EXPECT_FALSE(dib.Clear());
    EXPECT_FALSE(dib.Fill(0));
    EXPECT_FALSE(dib.FillAlpha(0));
    // A refused lock reads as 0, the same answer as for a position outside, although the pixel is
    // still white.
    EXPECT_EQ(dib.GetPixel(0, 0), 0u);
    dib.SetPixel(0, 0, 0);
    dib.refuseLock = false;
    EXPECT_EQ(dib.GetPixel(0, 0), 0xFFFFFFFFu);
}

TEST_F(SurfaceTest, StretchSamplesNearestPixelsOverTheClippedRectangles) {
    CDIB src;
    ProbeDIB dst;
    ASSERT_TRUE(src.Create(2, 2, false, false, PixelFormat::X8R8G8B8, false));
    // Four distinct values, so that the result tells which source pixel was sampled.
    src.SetPixel(0, 0, 0x000001), src.SetPixel(1, 0, 0x000002);
    src.SetPixel(0, 1, 0x000003), src.SetPixel(1, 1, 0x000004);
    ASSERT_TRUE(dst.Create(4, 4, false, false, PixelFormat::X8R8G8B8, false));
    // The destination rectangle comes first. At twice the size, each source pixel covers a 2 x 2
    // block.
    ASSERT_TRUE(dst.Blt(&src, RECT{0, 0, 4, 4}, RECT{0, 0, 2, 2}));
    const uint32_t expected[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.GetPixel(x, y) & 0xFFFFFF, expected[y][x]) << x << "," << y;
    ASSERT_EQ(dst.stretches.size(), 1u);
    EXPECT_TRUE(Same(dst.stretches[0], RECT{0, 0, 4, 4}));
    // Half outside: only the inside part is written.
    dst.Clear();
    // The scale comes from the full 4 x 4 rectangle before clipping, so (2, 2) still shows the
    // first source pixel instead of the whole picture squeezed into the visible quarter.
    ASSERT_TRUE(dst.Blt(&src, RECT{2, 2, 6, 6}, RECT{0, 0, 2, 2}));
    EXPECT_EQ(dst.GetPixel(1, 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(dst.GetPixel(2, 2) & 0xFFFFFF, 1u);
    EXPECT_TRUE(Same(dst.stretches[1], RECT{2, 2, 4, 4}));
    // Wholly clipped: a success that touches nothing.
    EXPECT_TRUE(dst.Blt(&src, RECT{10, 10, 20, 20}, RECT{0, 0, 2, 2}));
    EXPECT_TRUE(Same(dst.stretches[2], RECT{0, 0, 0, 0}));
    EXPECT_FALSE(dst.Blt(&src, RECT{0, 0, 4, 4}, RECT{0, 0, 0, 2}));
    EXPECT_FALSE(dst.Blt(nullptr, RECT{0, 0, 4, 4}, RECT{0, 0, 2, 2}));
    // The empty source rectangle and the null source were refused without a notification, so the
    // count stays at three.
    EXPECT_EQ(dst.stretches.size(), 3u);
}

TEST_F(SurfaceTest, BlitFrameChecksDispatchesAndReportsTheTouchedRectangle) {
    CDIB src;
    ProbeDIB dst;
    ASSERT_TRUE(src.Create(100, 50, false, false, PixelFormat::X8R8G8B8, false));
    ASSERT_TRUE(dst.Create(640, 480, false, false, PixelFormat::R5G6B5, false));
    src.Fill(0xFFFFFF);
    EXPECT_TRUE(dst.ConvertBlit(&src, 10, 20, RECT{0, 0, 100, 50}, 255));
    ASSERT_EQ(dst.blits.size(), 1u);
    // The touched rectangle is in destination coordinates: 10 + 100 and 20 + 50 give its right and
    // bottom edges.
    EXPECT_TRUE(Same(dst.blits[0], RECT{10, 20, 110, 70}));
    // White loses its low bits in R5G6B5: three in red and blue, two in green.
    EXPECT_EQ(dst.GetPixel(10, 20), 0xFFF8FCF8u);
    EXPECT_EQ(dst.GetPixel(9, 20), 0xFF000000u);
    // A clip wholly outside: true, nothing touched.
    EXPECT_TRUE(dst.BlendBlit(&src, 0, 0, RECT{0, 0, 100, 50}, RECT{-20, -20, -10, -10}, 255));
    EXPECT_TRUE(Same(dst.blits[1], RECT{0, 0, 0, 0}));
    // Refused before any dispatch: no notification.
    EXPECT_FALSE(dst.ConvertBlit(&src, 0, 0, RECT{5, 5, 5, 20}, 255));
    // This clip has no width, which is an error, while the clip above had an area that merely
    // missed the surface.
    EXPECT_FALSE(dst.BlendBlit(&src, 0, 0, RECT{0, 0, 10, 10}, RECT{0, 0, 0, 480}, 255));
    EXPECT_FALSE(dst.BlendBlit(nullptr, 0, 0, 255));
    dst.refuseLock = true;
    EXPECT_FALSE(dst.BlendBlit(&src, 0, 0, 255));
    dst.refuseLock = false;
    EXPECT_EQ(dst.blits.size(), 2u);
    // A format without kernels: false, and the notification still comes, empty.
    CDIB a8;
    ASSERT_TRUE(a8.Create(4, 4, false, false, PixelFormat::A8, false));
    // The failure is found at dispatch, after the checks and the lock, which is why a notification
    // comes here and not for the calls refused earlier.
    EXPECT_FALSE(dst.ConvertBlit(&a8, 0, 0, RECT{0, 0, 4, 4}, 255));
    ASSERT_EQ(dst.blits.size(), 3u);
    EXPECT_TRUE(Same(dst.blits[2], RECT{0, 0, 0, 0}));
    // Placed at (-30, 470), the 100 x 50 source would span -30 to 70 and 470 to 520; the 640 x 480
    // surface cuts that to 0 to 70 and 470 to 480.
    EXPECT_TRUE(Same(dst.GetBlitDestRect(BlitDestRect{}, &src, -30, 470, RECT{0, 0, 100, 50}, dst.WholeRect(), 0, 0),
                     RECT{0, 470, 70, 480}));
}

TEST_F(SurfaceTest, BlendBlitFormsFillInTheWholeRectangles) {
    CDIB src, dst;
    ASSERT_TRUE(src.Create(2, 2, true, false, PixelFormat::X8R8G8B8, false));
    ASSERT_TRUE(dst.Create(4, 4, false, false, PixelFormat::X8R8G8B8, false));
    src.Fill(0x80FF0000);  // plane 0x80
    // With no rectangles given, the whole source is drawn and the clip is the whole destination.
    // The 2 x 2 picture lands on (1, 1) to (2, 2), so (0, 0) stays black.
    ASSERT_TRUE(dst.BlendBlit(&src, 1, 1, 255));
    EXPECT_EQ(dst.GetPixel(0, 0) & 0xFFFFFF, 0u);
    const uint32_t blended = dst.GetPixel(1, 1) & 0xFFFFFF;
    EXPECT_NE(blended & 0xFF0000, 0u);
    // Bounds instead of an exact value, so the check does not depend on how the blend rounds.
    EXPECT_LT(blended, 0xFF0000u);  // half of the red, by the plane
    EXPECT_EQ(dst.GetPixel(2, 2) & 0xFFFFFF, blended);
}

// The source's key reaches the blend as the source reports it, reduced to
// its precision: key-coloured pixels of a keyed R5G6B5 source are skipped.
TEST_F(SurfaceTest, KeyedSourcesSkipTheirKeyColour) {
    CDIB src, dst;
    // The fourth argument switches the colour key on for this surface.
    ASSERT_TRUE(src.Create(2, 1, false, true, PixelFormat::R5G6B5, false));
    // Stored as 0x00FC00, which equals the key once that is reduced to six bits of green. Compared
    // with the unreduced key it would not match and would be drawn.
    src.SetPixel(0, 0, 0x00FF00);
    src.SetPixel(1, 0, 0xFF0000);
    ASSERT_TRUE(dst.Create(2, 1, false, false, PixelFormat::X8R8G8B8, false));
    dst.Fill(0x000000FF);
    ASSERT_TRUE(dst.BlendBlit(&src, 0, 0, 255));
    // The blue from the fill shows through where the source pixel was skipped.
    EXPECT_EQ(dst.GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.GetPixel(1, 0), 0xFFF80000u);
    // Without the flag the key colour is drawn like any other.
    ASSERT_TRUE(src.Create(1, 1, false, false, PixelFormat::R5G6B5, false));
    src.SetPixel(0, 0, 0x00FF00);
    ASSERT_TRUE(dst.BlendBlit(&src, 0, 0, 255));
    EXPECT_EQ(dst.GetPixel(0, 0), 0xFF00FC00u);
}

// A draw source that repeats one value, so that the random kernels repeat too.
class FixedDraws : public ITransitionDrawSource {
public:
    // Each draw is the same, so the entry and the direct call see equal values no matter how many
    // were taken before.
    uint32_t Next() override { return 0x12345; }
};

// Each transition entry reaches its kernel with the gathered description:
// the entry's result equals a direct dispatch over the same bytes.
template <class Op>
void ExpectEntryReachesKernel(const char* name) {
    // Two destinations of the same size and format: one is drawn through the surface's entry, the
    // other by calling the dispatcher.
    CDIB src, viaEntry, direct;
    ASSERT_TRUE(src.Create(16, 12, false, false, PixelFormat::R5G6B5, false));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) src.SetPixel(x, y, static_cast<uint32_t>(x * 0x100F08 + y * 0x0A0500));
    ASSERT_TRUE(viaEntry.Create(20, 16, false, false, PixelFormat::A8R8G8B8, false));
    ASSERT_TRUE(direct.Create(20, 16, false, false, PixelFormat::A8R8G8B8, false));
    // Unequal offsets and sizes make swapped or dropped arguments show in the bytes. The 12 x 10
    // part placed at (3, 2) ends at (15, 12), inside the clip, so the clip cuts nothing here.
    const RECT srcRect{2, 1, 14, 11}, clip{0, 0, 18, 15};
    Op op;
    bool expected = DispatchBlit(op, direct.GetBits(), src.GetBits(), 21, 23, nullptr, nullptr, false,
                                 src.GetColorKey(), 20, 16, 16, 12, direct.GetPitch(), src.GetPitch(), 0, 0, 3, 2,
                                 srcRect, clip, 255, 500);
    // The return value is compared with the direct call's instead of with true, so the two have to
    // agree on failure as well.
    EXPECT_EQ(viaEntry._Blit(op, &src, 3, 2, srcRect, clip, 255, 500), expected) << name;
    EXPECT_EQ(std::memcmp(viaEntry.GetBits(), direct.GetBits(), 20 * 16 * 4), 0) << name;
    // The whole-source form: source rectangle and clip are the two surfaces.
    viaEntry.Clear(), direct.Clear();
    expected = DispatchBlit(op, direct.GetBits(), src.GetBits(), 21, 23, nullptr, nullptr, false, src.GetColorKey(),
                            20, 16, 16, 12, direct.GetPitch(), src.GetPitch(), 0, 0, 0, 0, RECT{0, 0, 16, 12},
                            RECT{0, 0, 20, 16}, 255, 300);
    // Each operation has an entry of its own name, chosen at compile time. A type without a line
    // below would leave this false.
    bool whole = false;
    if constexpr (std::is_same_v<Op, TransBit1Blit>) whole = viaEntry.TransBit1Blit(op, &src, 0, 0, 255, 300);
    if constexpr (std::is_same_v<Op, TransBit2Blit>) whole = viaEntry.TransBit2Blit(op, &src, 0, 0, 255, 300);
    if constexpr (std::is_same_v<Op, TransBit3Blit>) whole = viaEntry.TransBit3Blit(op, &src, 0, 0, 255, 300);
    if constexpr (std::is_same_v<Op, ZyamiZyami1Blit>) whole = viaEntry.ZyamiZyami1Blit(op, &src, 0, 0, 255, 300);
    if constexpr (std::is_same_v<Op, ZyamiZyami2Blit>) whole = viaEntry.ZyamiZyami2Blit(op, &src, 0, 0, 255, 300);
    EXPECT_EQ(whole, expected) << name;
    EXPECT_EQ(std::memcmp(viaEntry.GetBits(), direct.GetBits(), 20 * 16 * 4), 0) << name;
    EXPECT_FALSE(viaEntry.TransBit1Blit(TransBit1Blit{}, nullptr, 0, 0, 255, 300));
}

TEST_F(SurfaceTest, TransitionEntriesReachTheirKernels) {
    FixedDraws draws;
    // The draw source is shared by the kernels and points at a local object, so it has to be reset
    // before this test returns. A failed assertion in the helper leaves just the helper, so the
    // reset is still reached.
    SetTransitionDrawSource(&draws);
    ExpectEntryReachesKernel<TransBit1Blit>("TransBit1Blit");
    ExpectEntryReachesKernel<TransBit2Blit>("TransBit2Blit");
    ExpectEntryReachesKernel<TransBit3Blit>("TransBit3Blit");
    ExpectEntryReachesKernel<ZyamiZyami1Blit>("ZyamiZyami1Blit");
    ExpectEntryReachesKernel<ZyamiZyami2Blit>("ZyamiZyami2Blit");
    SetTransitionDrawSource(nullptr);
}

}  // namespace
