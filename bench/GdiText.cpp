// Text output of a 40-character Japanese line into a 24-bit DIB section, as
// the text surfaces draw it, against filling the same rectangle.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gdi/WinGdi.h"
#include "platform/os/ShiftJis.h"

namespace {

constexpr int kHeight = 24;

// A 40-character line (double-byte, with a few single-byte characters).
const std::string& Line() {
    static const std::string line = os::Utf8ToSjis(
        "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い所");
    return line;
}

HFONT MakeFont() {
    return CreateFontA(kHeight, 0, 0, 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, 0, os::Utf8ToSjis("ＭＳ ゴシック").c_str());
}

struct Target {
    Target() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 40 * kHeight;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        oldBitmap = SelectObject(dc, bitmap);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
    }
    ~Target() {
        SelectObject(dc, oldBitmap);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ oldBitmap;
};

// Reference: one fill of the line's rectangle.
void BM_FillLineRect(benchmark::State& state) {
    Target t;
    SelectObject(t.dc, GetStockObject(WHITE_BRUSH));
    for (auto _ : state) PatBlt(t.dc, 0, 0, 40 * kHeight, kHeight, PATCOPY);
}

// The same font selected for the whole run.
void BM_TextOutLine(benchmark::State& state) {
    Target t;
    HFONT font = MakeFont();
    HGDIOBJ old = SelectObject(t.dc, font);
    const std::string& line = Line();
    for (auto _ : state) TextOutA(t.dc, 0, 0, line.data(), static_cast<int>(line.size()));
    SelectObject(t.dc, old);
    DeleteObject(font);
}

// A font created and deleted around each line, as a text surface does.
void BM_CreateFontTextOutLine(benchmark::State& state) {
    Target t;
    const std::string& line = Line();
    for (auto _ : state) {
        HFONT font = MakeFont();
        HGDIOBJ old = SelectObject(t.dc, font);
        TextOutA(t.dc, 0, 0, line.data(), static_cast<int>(line.size()));
        SelectObject(t.dc, old);
        DeleteObject(font);
    }
}

BENCHMARK(BM_FillLineRect);
BENCHMARK(BM_TextOutLine);
BENCHMARK(BM_CreateFontTextOutLine);

}  // namespace
