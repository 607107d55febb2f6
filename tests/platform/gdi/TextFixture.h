// A memory device context with a DIB section selected, for text tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/gdi/WinGdi.h"
#include "platform/os/ShiftJis.h"

// Holds a memory device context with a DIB section selected into it, so that a test can draw
// Shift-JIS text through GDI and then read the result straight from the pixel memory. A test
// passes a font from MakeFont to UseFont, calls Draw and measures with Coverage or the ink ranges,
// with Clear between pictures. The text is white on black by default, so the blue byte alone tells
// how much ink a pixel has. The font, bitmap and context belong to the object, and the destructor
// puts the context's first objects back before it deletes its own.
class Canvas {
public:
    // A 24-bit top-down DIB section, black, with white transparent text.
    Canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // The negative height stores the top row first, so row y starts at y * pitch_, as Blue and
        // Dump assume.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint8_t*>(bits);
        // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16.
        pitch_ = (width * 3 + 3) & ~3;
        dc_ = CreateCompatibleDC(nullptr);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        SetTextColor(dc_, RGB(255, 255, 255));
        SetBkMode(dc_, TRANSPARENT);
    }
    ~Canvas() {
        UseFont(nullptr);
        SelectObject(dc_, oldBitmap_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }

    // Selects a new font (deleting the previous one); null: none.
    void UseFont(HFONT font) {
        // The canvas takes the font over, so the caller must not delete it. The first call gets
        // back the context's initial font, which is kept for the destructor; later calls get the
        // font of the call before and delete it, now that it is no longer selected.
        HGDIOBJ old = SelectObject(dc_, font ? static_cast<HGDIOBJ>(font) : oldFont_);
        if (!oldFont_) oldFont_ = old;
        else if (old != oldFont_) DeleteObject(old);
    }
    // CreateFontA as the engine calls it.
    static HFONT MakeFont(const char* utf8Face, int height, int width = 0, int weight = 0,
                          bool italic = false, bool underline = false, bool strikeOut = false,
                          DWORD quality = ANTIALIASED_QUALITY) {
        return CreateFontA(height, width, 0, 0, weight, italic, underline, strikeOut,
                           SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality, 0,
                           os::Utf8ToSjis(utf8Face).c_str());
    }

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t* bits() const { return bits_; }
    int pitch() const { return pitch_; }
    // Pixels are stored blue, green, red, so offset 0 is blue. Nothing is checked here: x and y
    // must lie inside the bitmap.
    uint8_t Blue(int x, int y) const { return bits_[y * pitch_ + x * 3]; }

    void Clear() { std::fill(bits_, bits_ + pitch_ * height_, 0); }
    void Draw(int x, int y, const std::string& sjis) {
        // A failed assertion leaves only this function; the calling test carries on.
        ASSERT_TRUE(TextOutA(dc_, x, y, sjis.data(), static_cast<int>(sjis.size())));
    }
    SIZE Extent(const std::string& sjis) const {
        SIZE size{-1, -1};
        EXPECT_TRUE(GetTextExtentPoint32A(dc_, sjis.data(), static_cast<int>(sjis.size()), &size));
        return size;
    }
    // Sum of the blue bytes of a rectangle (the coverage of white on black).
    long Coverage(int x0, int y0, int x1, int y1) const {
        long sum = 0;
        // The right and bottom edges are excluded, and the rectangle is clamped to the bitmap, so
        // a caller may pass one that reaches outside.
        for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) sum += Blue(x, y);
        }
        return sum;
    }
    long Coverage() const { return Coverage(0, 0, width_, height_); }
    // The columns (or rows) that hold any ink: [first, last], (-1, -1) when none.
    std::pair<int, int> InkColumns() const { return Ink(true); }
    std::pair<int, int> InkRows() const { return Ink(false); }

    // Writes the picture as a 24-bit BMP when GLOAM_GDI_DUMP names a folder.
    void Dump(const std::string& name) const {
        const char* dir = std::getenv("GLOAM_GDI_DUMP");
        if (!dir) return;
        std::ofstream out(std::string(dir) + "/" + name + ".bmp", std::ios::binary);
        const uint32_t image = static_cast<uint32_t>(pitch_ * height_);
        auto put = [&](uint32_t v, int bytes) {
            // BMP fields are little-endian, so the lowest byte goes out first.
            for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
        };
        out.write("BM", 2);
        // The pixels follow a 14-byte file header and a 40-byte info header, 54 bytes in all.
        put(54 + image, 4);
        put(0, 4);
        put(54, 4);
        put(40, 4);
        put(static_cast<uint32_t>(width_), 4);
        put(static_cast<uint32_t>(height_), 4);
        put(1, 2);
        put(24, 2);
        put(0, 4);
        put(image, 4);
        for (int i = 0; i < 4; ++i) put(0, 4);
        // The positive height in the header means bottom-up rows, so the last row is written
        // first. The rows already have the padding that BMP asks for.
        for (int y = height_ - 1; y >= 0; --y) {
            out.write(reinterpret_cast<const char*>(bits_ + y * pitch_), pitch_);
        }
    }

private:
    std::pair<int, int> Ink(bool columns) const {
        int first = -1;
        int last = -1;
        const int outer = columns ? width_ : height_;
        const int inner = columns ? height_ : width_;
        for (int i = 0; i < outer; ++i) {
            for (int j = 0; j < inner; ++j) {
                if ((columns ? Blue(i, j) : Blue(j, i)) == 0) continue;
                // The first inked line is set once, while the last moves with each inked line. One
                // inked pixel settles a line, hence the break.
                if (first < 0) first = i;
                last = i;
                break;
            }
        }
        return {first, last};
    }

    int width_;
    int height_;
    HBITMAP bitmap_ = nullptr;
    uint8_t* bits_ = nullptr;
    int pitch_ = 0;
    HDC dc_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
};
