// Device contexts, DIB sections, stock objects and the screen's capabilities.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TextFixture.h"
#include "platform/gdi/Gdi.h"

namespace {

// A BITMAPINFO with room for the three colour masks.
struct InfoWithMasks {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

InfoWithMasks Info(int width, int height, int bits, DWORD compression, DWORD r = 0, DWORD g = 0,
                   DWORD b = 0) {
    InfoWithMasks info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = compression;
    info.masks[0] = r;
    info.masks[1] = g;
    info.masks[2] = b;
    return info;
}

const BITMAPINFO* AsInfo(const InfoWithMasks& info) {
    return reinterpret_cast<const BITMAPINFO*>(&info);
}

// A DIB section selected into its own memory context.
struct Surface {
    explicit Surface(const InfoWithMasks& info) {
        bitmap = CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    template <typename T>
    T At(int x, int y, int pitch) const {
        T v;
        std::memcpy(&v, static_cast<const uint8_t*>(bits) + y * pitch + x * sizeof(T), sizeof(T));
        return v;
    }
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
};

TEST(DibSection, FormatsPitchAndRowOrder) {
    struct Case {
        int width, bits;
        DWORD compression, r, g, b;
        int pitch;
        uint32_t white;  // a white pixel as stored
    };
    const Case cases[] = {
        {5, 24, BI_RGB, 0, 0, 0, 16, 0xFFFFFF},
        {3, 16, BI_RGB, 0, 0, 0, 8, 0x7FFF},
        {3, 16, BI_BITFIELDS, 0xF800, 0x7E0, 0x1F, 8, 0xFFFF},
        {3, 16, BI_BITFIELDS, 0x7C00, 0x3E0, 0x1F, 8, 0x7FFF},
        {3, 32, BI_BITFIELDS, 0xFF0000, 0xFF00, 0xFF, 12, 0xFFFFFF},
        {1, 32, BI_RGB, 0, 0, 0, 4, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        for (int sign : {1, -1}) {
            SCOPED_TRACE(testing::Message() << c.bits << " bits, mask " << c.r << ", sign " << sign);
            Surface s(Info(c.width, sign * 4, c.bits, c.compression, c.r, c.g, c.b));
            ASSERT_NE(s.bitmap, nullptr);
            ASSERT_NE(s.bits, nullptr);
            BITMAP bm{};
            ASSERT_EQ(GetObjectA(s.bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
            EXPECT_EQ(bm.bmWidth, c.width);
            EXPECT_EQ(bm.bmHeight, 4);
            EXPECT_EQ(bm.bmWidthBytes, c.pitch);
            EXPECT_EQ(bm.bmBitsPixel, c.bits);
            EXPECT_EQ(bm.bmBits, s.bits);
            const auto* bytes = static_cast<const uint8_t*>(s.bits);
            for (int i = 0; i < c.pitch * 4; ++i) ASSERT_EQ(bytes[i], 0);  // cleared
            // Paint the top row white: it is the last row in memory when bottom-up.
            ASSERT_TRUE(PatBlt(s.dc, 0, 0, c.width, 1, WHITENESS));
            const int row = sign > 0 ? 3 : 0;
            uint32_t stored = 0;
            std::memcpy(&stored, bytes + row * c.pitch, static_cast<size_t>(c.bits / 8));
            EXPECT_EQ(stored, c.white);
            uint32_t other = 0;
            std::memcpy(&other, bytes + (3 - row) * c.pitch, static_cast<size_t>(c.bits / 8));
            EXPECT_EQ(other, 0u);
        }
    }
}

TEST(DibSection, RefusedDescriptions) {
    void* bits = reinterpret_cast<void*>(1);
    const InfoWithMasks refused[] = {
        Info(4, 4, 8, BI_RGB),                               // palettes are not kept
        Info(4, 4, 24, BI_BITFIELDS, 0xFF0000, 0xFF00, 0xFF),  // bit fields need 16 or 32
        Info(4, 4, 16, BI_BITFIELDS),                        // masks 0 (A4R4G4B4 and friends)
        Info(4, 4, 16, BI_BITFIELDS, 0xF800, 0xFFE0, 0x1F),  // overlapping masks
        Info(0, 4, 32, BI_RGB),
        Info(4, 0, 32, BI_RGB),
        Info(100000, 4, 32, BI_RGB),
        Info(30000, 30000, 32, BI_RGB),  // over the size limit
    };
    for (const InfoWithMasks& info : refused) {
        EXPECT_EQ(CreateDIBSection(nullptr, AsInfo(info), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(DibSection, TextInto16BitFormats) {
    Surface s(Info(40, -20, 16, BI_BITFIELDS, 0xF800, 0x7E0, 0x1F));
    HFONT font = Canvas::MakeFont("ＭＳ ゴシック", 16, 0, 0, false, false, false,
                                  NONANTIALIASED_QUALITY);
    HGDIOBJ oldFont = SelectObject(s.dc, font);
    SetTextColor(s.dc, RGB(255, 0, 0));
    SetBkColor(s.dc, RGB(0, 0, 255));
    ASSERT_TRUE(TextOutA(s.dc, 0, 0, SJIS("表"), 2));
    int red = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uint16_t p = s.At<uint16_t>(x, y, 80);
            ASSERT_TRUE(p == 0xF800 || p == 0x001F) << std::hex << p;
            red += p == 0xF800;
        }
    }
    EXPECT_GT(red, 20);
    EXPECT_EQ(s.At<uint16_t>(16, 0, 80), 0);  // outside the cell
    SelectObject(s.dc, oldFont);
    DeleteObject(font);
}

TEST(DibBits, SetDIBitsToDeviceConvertsAndFlips) {
    // A bottom-up 24-bit source of 3x2: stored row 0 (the bottom) blue, row 1 red.
    InfoWithMasks src = Info(3, 2, 24, BI_RGB);
    uint8_t pixels[2][12] = {};
    for (int x = 0; x < 3; ++x) {
        pixels[0][x * 3 + 0] = 0xFF;  // B
        pixels[1][x * 3 + 2] = 0xFF;  // R
    }
    Surface dst(Info(4, -4, 32, BI_RGB));
    // The whole picture at (1, 1): red on row 1, blue on row 2.
    EXPECT_EQ(SetDIBitsToDevice(dst.dc, 1, 1, 3, 2, 0, 0, 0, 2, pixels, AsInfo(src), DIB_RGB_COLORS), 2);
    EXPECT_EQ(dst.At<uint32_t>(1, 1, 16) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(dst.At<uint32_t>(3, 2, 16) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(dst.At<uint32_t>(0, 1, 16), 0u);
    EXPECT_EQ(dst.At<uint32_t>(1, 3, 16), 0u);
    // The top row only (ySrc counted from the bottom: image height - 1 - 0),
    // partly outside the destination.
    std::memset(dst.bits, 0, 64);
    EXPECT_EQ(SetDIBitsToDevice(dst.dc, 2, 3, 3, 1, 0, 1, 0, 2, pixels, AsInfo(src), DIB_RGB_COLORS), 1);
    EXPECT_EQ(dst.At<uint32_t>(2, 3, 16) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(dst.At<uint32_t>(3, 3, 16) & 0xFFFFFF, 0xFF0000u);
    // Into a context without a DIB section, or from bad descriptions: nothing.
    HDC empty = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SetDIBitsToDevice(empty, 0, 0, 3, 2, 0, 0, 0, 2, pixels, AsInfo(src), DIB_RGB_COLORS), 0);
    DeleteDC(empty);
    EXPECT_EQ(SetDIBitsToDevice(dst.dc, 0, 0, 3, 2, 0, 0, 0, 2, nullptr, AsInfo(src), DIB_RGB_COLORS), 0);
}

TEST(Objects, HandlesAreChecked) {
    HDC bogus = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x1234));
    EXPECT_FALSE(TextOutA(bogus, 0, 0, "A", 1));
    SIZE size{};
    EXPECT_FALSE(GetTextExtentPoint32A(bogus, "A", 1, &size));
    EXPECT_EQ(SelectObject(bogus, GetStockObject(BLACK_BRUSH)), nullptr);
    EXPECT_EQ(SetTextColor(bogus, 0), CLR_INVALID);
    EXPECT_EQ(GetDeviceCaps(bogus, BITSPIXEL), 0);
    EXPECT_FALSE(DeleteDC(bogus));
    EXPECT_FALSE(DeleteObject(bogus));

    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(dc, bogus), nullptr);
    EXPECT_FALSE(DeleteObject(dc));  // a context goes with DeleteDC
    // Text on the initial 1x1 monochrome bitmap: measured, drawn nowhere.
    EXPECT_TRUE(TextOutA(dc, 0, 0, "A", 1));
    EXPECT_TRUE(GetTextExtentPoint32A(dc, "A", 1, &size));
    EXPECT_GT(size.cy, 0);
    // Stock objects survive DeleteObject.
    HGDIOBJ black = GetStockObject(BLACK_BRUSH);
    ASSERT_NE(black, nullptr);
    EXPECT_TRUE(DeleteObject(black));
    EXPECT_NE(SelectObject(dc, black), nullptr);
    EXPECT_EQ(GetStockObject(99), nullptr);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
}

TEST(Objects, SelectionRules) {
    Surface s(Info(32, -16, 24, BI_RGB));
    // A bitmap lives in one context at a time.
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, s.bitmap), nullptr);
    // A font deleted while selected keeps drawing until it is replaced.
    HFONT font = Canvas::MakeFont("ＭＳ ゴシック", 16);
    HGDIOBJ oldFont = SelectObject(s.dc, font);
    EXPECT_TRUE(DeleteObject(font));
    SetTextColor(s.dc, RGB(255, 255, 255));
    SetBkMode(s.dc, TRANSPARENT);
    EXPECT_TRUE(TextOutA(s.dc, 0, 0, SJIS("日"), 2));
    EXPECT_EQ(SelectObject(s.dc, oldFont), font);
    EXPECT_EQ(SelectObject(s.dc, font), nullptr);  // its handle is gone
    // Once its context is deleted the bitmap can go elsewhere.
    HGDIOBJ mono = SelectObject(s.dc, s.old);
    EXPECT_EQ(mono, s.bitmap);
    EXPECT_NE(SelectObject(other, s.bitmap), nullptr);
    // Brushes: a solid one paints, the hollow one does not.
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ oldBrush = SelectObject(other, brush);
    EXPECT_TRUE(PatBlt(other, 0, 0, 2, 2, PATCOPY));
    const auto* bytes = static_cast<const uint8_t*>(s.bits);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[2], 1);
    SelectObject(other, GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(PatBlt(other, 4, 0, 2, 2, PATCOPY));
    EXPECT_EQ(bytes[12], 0);
    SelectObject(other, oldBrush);
    DeleteObject(brush);
    SelectObject(other, mono);
    DeleteDC(other);
}

TEST(Objects, DeviceCapsFollowTheDisplayMode) {
    HDC dc = CreateCompatibleDC(nullptr);
    const gdi::ScreenMode saved = gdi::GetScreenMode();
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, VREFRESH), 60);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    gdi::SetScreenMode({800, 600, 16, 75});
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(dc, VREFRESH), 75);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 800);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 600);
    gdi::SetScreenMode(saved);
    DeleteDC(dc);
}

// Font smoothing is reported on and a request to change it is accepted and
// ignored: the desktop setting stays as it is.
TEST(Objects, FontSmoothingIsReportedAndNeverChanged) {
    BOOL smoothing = FALSE;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &smoothing, 0));
    EXPECT_TRUE(smoothing);
    EXPECT_TRUE(SystemParametersInfoA(SPI_SETFONTSMOOTHING, FALSE, nullptr, 0));
    smoothing = FALSE;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &smoothing, 0));
    EXPECT_TRUE(smoothing);
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfoA(0x0001, 0, &smoothing, 0));
}

}  // namespace

namespace {

// Another layer's pixels (a DirectDraw surface) drawn into through GDI.
TEST(Objects, BitmapOverForeignPixels) {
    std::vector<uint16_t> pixels(8 * 4, 0);  // R5G6B5, pitch 16 bytes
    const uint32_t masks[3] = {0xF800, 0x7E0, 0x1F};
    HBITMAP bitmap = gdi::CreateBitmapOverPixels(pixels.data(), 6, 4, 16, 16, masks);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(PatBlt(dc, 1, 2, 10, 10, PATCOPY));
    EXPECT_EQ(pixels[2 * 8 + 1], 0xFFFF);
    EXPECT_EQ(pixels[3 * 8 + 5], 0xFFFF);
    EXPECT_EQ(pixels[3 * 8 + 6], 0);  // beyond the width: padding untouched
    EXPECT_EQ(pixels[1 * 8 + 1], 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    EXPECT_EQ(gdi::CreateBitmapOverPixels(pixels.data(), 6, 4, 8, 16), nullptr);  // pitch too small
    EXPECT_EQ(gdi::CreateBitmapOverPixels(nullptr, 6, 4, 16, 16), nullptr);
    EXPECT_EQ(gdi::CreateBitmapOverPixels(pixels.data(), 6, 4, 16, 8), nullptr);
}

}  // namespace
