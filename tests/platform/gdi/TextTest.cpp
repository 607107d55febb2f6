// Fonts, extents and text drawing into DIB sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "TextFixture.h"
#include "platform/gdi/Gdi.h"

namespace {

// Checks the sizes GDI reports for Shift-JIS text and the pixels it writes. The expected widths
// follow from the byte count, as a fixed-pitch face gives each byte one column, half the font
// height wide unless a width is set. Most tests select a font into a Canvas, draw, and compare
// ink, colours or whole pictures with another drawing made in the same run, so no reference images
// are needed. Two tests near the end call the gdi functions that work on plain 32-bit pixel
// buffers instead.
const char* const kGothic = "ＭＳ ゴシック";
const char* const kPGothic = "ＭＳ Ｐゴシック";
const char* const kMincho = "ＭＳ 明朝";

TEST(TextExtent, FixedPitchFacesLayOutByShiftJisColumns) {
    Canvas canvas(8, 8);
    for (const char* face : {kGothic, kMincho}) {
        for (int height : {12, 13, 16, 24, 31}) {
            SCOPED_TRACE(testing::Message() << height);
            canvas.UseFont(Canvas::MakeFont(face, height));
            const SIZE single = canvas.Extent("A");
            EXPECT_EQ(single.cy, height);
            // Widths are compared with that of a single byte rather than with fixed numbers, so
            // the odd heights 13 and 31 hold however half a pixel is rounded.
            EXPECT_EQ(canvas.Extent(SJIS("あ")).cx, 2 * single.cx);
            EXPECT_EQ(canvas.Extent(SJIS("ｱ")).cx, single.cx);  // half-width katakana
            // Byte columns: 3 single + 2 double bytes make 7 columns.
            EXPECT_EQ(canvas.Extent(std::string("ABC") + SJIS("日本")).cx, 7 * single.cx);
        }
    }
    canvas.UseFont(Canvas::MakeFont(kGothic, 24));
    EXPECT_EQ(canvas.Extent("A").cx, 12);
    EXPECT_EQ(canvas.Extent("A\x82").cx, 24);  // a lone lead byte at the end: one column
    canvas.UseFont(Canvas::MakeFont(kGothic, 24, 8));  // a width of its own
    EXPECT_EQ(canvas.Extent("A").cx, 8);
    EXPECT_EQ(canvas.Extent(SJIS("日")).cx, 16);
    EXPECT_EQ(canvas.Extent("A").cy, 24);
}

TEST(TextExtent, HeightSignEmptyTextAndProportionalFaces) {
    Canvas canvas(8, 8);
    canvas.UseFont(Canvas::MakeFont(kPGothic, 20));
    // Empty text has no width but still reports the height of the font.
    const SIZE empty = canvas.Extent("");
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, 20);
    EXPECT_LT(canvas.Extent("iiii").cx, canvas.Extent("WWWW").cx);
    EXPECT_GT(canvas.Extent(SJIS("日本語")).cx, 40);
    // A negative height is the em; the IPA fonts' cell is their em.
    canvas.UseFont(Canvas::MakeFont(kGothic, -16));
    EXPECT_EQ(canvas.Extent("A").cy, 16);
    EXPECT_EQ(canvas.Extent("A").cx, 8);

    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(canvas.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // fixed pitch: the bit is clear
    EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
}

// Trail bytes 0x5C ('\' on its own) belong to their lead byte.
TEST(TextDraw, TrailByte5CIsPartOfTheCharacter) {
    Canvas canvas(48, 24);
    canvas.UseFont(Canvas::MakeFont(kGothic, 24));
    EXPECT_EQ(canvas.Extent(SJIS("表ソ")).cx, 48);
    // Returns a copy of the picture, while the canvas keeps the last one drawn. Each Coverage call
    // below therefore measures the picture made just before it, and the order of these lines
    // matters.
    auto picture = [&](const std::string& text) {
        canvas.Clear();
        canvas.Draw(0, 0, text);
        return std::vector<uint8_t>(canvas.bits(), canvas.bits() + canvas.pitch() * 24);
    };
    const auto hyo = picture(SJIS("表"));
    const long hyoInk = canvas.Coverage();
    const auto so = picture(SJIS("ソ"));
    const long soInk = canvas.Coverage();
    const auto backslash = picture("\\");
    const long backslashInk = canvas.Coverage();
    const auto question = picture("?");
    EXPECT_NE(hyo, so);
    EXPECT_NE(hyo, backslash);
    EXPECT_NE(hyo, question);
    EXPECT_NE(so, question);
    // The full-width character has far more strokes than a backslash, so this fails if only its
    // trail byte is drawn.
    EXPECT_GT(hyoInk, 2 * backslashInk);
    EXPECT_NE(so, backslash);
    EXPECT_GT(soInk, 0);
    // "表" fills both halves of its cell; the next character starts at column 2.
    picture(SJIS("表"));
    EXPECT_GT(canvas.Coverage(0, 0, 12, 24), 0);
    EXPECT_GT(canvas.Coverage(12, 0, 24, 24), 0);
    // One double-byte character and two spaces both take 2 columns of 12 pixels, so the "A" starts
    // at x 24 either way and must look the same.
    picture(std::string(SJIS("表")) + "A");
    EXPECT_EQ(canvas.Coverage(24, 0, 48, 24),
              (picture(std::string(2, ' ') + "A"), canvas.Coverage(24, 0, 48, 24)));
}

TEST(TextDraw, StylesChangeCoverage) {
    // The text has 9 byte columns of 12 pixels, 108 in all, and ends at x 112. That leaves 8
    // pixels for bold and italic to spread into without being cut off.
    Canvas canvas(120, 32);
    const std::string text = SJIS("日本語abc");
    auto draw = [&](HFONT font) {
        canvas.UseFont(font);
        canvas.Clear();
        canvas.Draw(4, 4, text);
    };
    draw(Canvas::MakeFont(kGothic, 24));
    const long plain = canvas.Coverage();
    const auto plainColumns = canvas.InkColumns();
    ASSERT_GT(plain, 0);
    canvas.Dump("plain");

    draw(Canvas::MakeFont(kGothic, 24, 0, FW_BOLD));
    // Bold must add more than 15 percent of ink.
    EXPECT_GT(canvas.Coverage(), plain * 115 / 100);
    EXPECT_EQ(canvas.InkColumns().first, plainColumns.first);
    // Bold thickens the strokes to the right by one pixel: the left edge stays and the right edge
    // moves by exactly one.
    EXPECT_EQ(canvas.InkColumns().second, plainColumns.second + 1);
    canvas.Dump("bold");

    // Italic leans right: the top of the text moves right against the bottom.
    auto lean = [&] {
        // Gives the mean x of the ink in rows 4 to 11 less that in rows 12 to 27, each pixel
        // weighted by its coverage. It grows as the top moves right, and both parts need some ink,
        // or the division has no meaning.
        double top = 0, topInk = 0, bottom = 0, bottomInk = 0;
        for (int y = 4; y < 28; ++y) {
            for (int x = 0; x < 120; ++x) {
                const double v = canvas.Blue(x, y);
                (y < 12 ? top : bottom) += v * x;
                (y < 12 ? topInk : bottomInk) += v;
            }
        }
        return top / topInk - bottom / bottomInk;
    };
    // The canvas still holds the bold picture, so the plain one is drawn again. Its lean need not
    // be zero, as the shapes of the characters count too; italic is measured against it.
    draw(Canvas::MakeFont(kGothic, 24));
    const double plainLean = lean();
    draw(Canvas::MakeFont(kGothic, 24, 0, 0, true));
    EXPECT_GT(lean(), plainLean + 1.0);
    canvas.Dump("italic");

    // Underline and strike-out: a solid line across the whole extent.
    auto solidRows = [&](int width) {
        // Collects the rows in which every pixel from the start of the text to the end of its
        // extent is fully white. Plain text must have none, which is checked first, so a row found
        // later can only come from the drawn line.
        std::vector<int> rows;
        for (int y = 0; y < 32; ++y) {
            bool solid = true;
            for (int x = 4; x < 4 + width; ++x) solid = solid && canvas.Blue(x, y) == 255;
            if (solid) rows.push_back(y);
        }
        return rows;
    };
    draw(Canvas::MakeFont(kGothic, 24));
    const int width = canvas.Extent(text).cx;
    EXPECT_TRUE(solidRows(width).empty());
    draw(Canvas::MakeFont(kGothic, 24, 0, 0, false, true));
    const auto underline = solidRows(width);
    ASSERT_FALSE(underline.empty());
    EXPECT_GE(underline.front(), 4 + 18);  // below the baseline area
    EXPECT_LT(underline.back(), 4 + 24);
    draw(Canvas::MakeFont(kGothic, 24, 0, 0, false, false, true));
    const auto strike = solidRows(width);
    ASSERT_FALSE(strike.empty());
    // The strike-out has to lie in rows 11 to 21 of a cell that covers rows 4 to 27, which keeps
    // it apart from the underline, at row 22 or lower.
    EXPECT_GT(strike.front(), 4 + 6);
    EXPECT_LT(strike.back(), 4 + 18);
    canvas.Dump("strike");
}

TEST(TextDraw, AntialiasingFollowsTheQuality) {
    Canvas canvas(64, 24);
    // Counts the pixels that are neither black nor fully white, which only smoothed edges produce.
    auto levels = [&](DWORD quality) {
        canvas.UseFont(Canvas::MakeFont(kMincho, 20, 0, 0, false, false, false, quality));
        canvas.Clear();
        canvas.Draw(0, 0, SJIS("永字"));
        int partial = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 64; ++x) partial += canvas.Blue(x, y) != 0 && canvas.Blue(x, y) != 255;
        }
        return partial;
    };
    EXPECT_GT(levels(ANTIALIASED_QUALITY), 0);
    EXPECT_EQ(levels(NONANTIALIASED_QUALITY), 0);
    // The canvas still holds the picture without smoothing. Its ink shows that the count of zero
    // did not come from an empty drawing.
    EXPECT_GT(canvas.Coverage(), 0);
}

TEST(TextDraw, ColoursAndBackgroundMode) {
    Canvas canvas(40, 20);
    canvas.UseFont(Canvas::MakeFont(kGothic, 16));
    SetTextColor(canvas.dc(), RGB(255, 0, 0));
    // Both setters return the value they replace: white is the initial background colour, and
    // TRANSPARENT was set by the Canvas constructor.
    EXPECT_EQ(SetBkColor(canvas.dc(), RGB(0, 0, 255)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkMode(canvas.dc(), OPAQUE), TRANSPARENT);
    canvas.Draw(2, 2, "AB");
    // The cell (2, 2)-(18, 18) is blue behind red ink; the rest is untouched.
    int red = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const uint8_t* p = canvas.bits() + y * canvas.pitch() + x * 3;
            const bool inside = x >= 2 && x < 18 && y >= 2 && y < 18;
            if (!inside) {
                ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
                continue;
            }
            ASSERT_EQ(p[1], 0);
            // Each pixel mixes text and background by coverage, so the two channels share 255: red
            // 100 goes with blue 155.
            ASSERT_EQ(p[0] + p[2], 255) << x << "," << y;  // blue toward red by coverage
            red += p[2] == 255;
        }
    }
    EXPECT_GT(red, 0);
    // Transparent: only ink is written.
    canvas.Clear();
    SetBkMode(canvas.dc(), TRANSPARENT);
    canvas.Draw(2, 2, "AB");
    // Coverage adds up blue bytes only, so a background still being filled in blue would show
    // here.
    EXPECT_EQ(canvas.Coverage(), 0);  // red text leaves the blue bytes black
}

TEST(TextDraw, MissingFaceDrawsWithAFallback) {
    Canvas canvas(64, 24);
    // Capturing starts before the font is made, so the message is caught whether creating the font
    // or drawing with it reports the missing face.
    testing::internal::CaptureStderr();
    canvas.UseFont(Canvas::MakeFont("Nonexistent Face 123", 20));
    canvas.Draw(0, 0, SJIS("日本"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_GT(canvas.Coverage(), 0);
    EXPECT_NE(log.find("Nonexistent Face 123"), std::string::npos);
}

TEST(TextDraw, PixelBufferApiForTheWindowLayer) {
    // The fill has a top byte of zero and an unusual colour, so pixels that were never written can
    // be told from drawn ones.
    std::vector<uint32_t> pixels(80 * 20, 0x00102030);
    gdi::TextStyle style;
    style.height = 16;
    style.color = RGB(255, 255, 255);
    const int width = gdi::DrawTextUtf8(pixels.data(), 80, 20, 80 * 4, 0, 2, "デバッグ表示", style);
    // One call takes UTF-8 and the other Shift-JIS; the same text must come out equally wide.
    EXPECT_EQ(width, gdi::MeasureText(SJIS("デバッグ表示"), style).cx);
    EXPECT_GT(width, 60);
    int opaque = 0;
    for (uint32_t p : pixels) {
        if (p == 0x00102030) continue;
        // A drawn pixel gets a non-zero top byte, and full white ink becomes 0xFFFFFFFF.
        EXPECT_GT(p >> 24, 0u);
        opaque += p == 0xFFFFFFFF;
    }
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(pixels[0], 0x00102030u);  // the top two rows are above the cell
    // Clipped at the edges, never written outside the buffer.
    EXPECT_GT(gdi::DrawText(pixels.data(), 80, 20, 80 * 4, -10, 12, SJIS("表示"), style), 0);
}

// Threads drawing at once (each into its own context) get the pictures one
// thread alone gets.
TEST(TextDraw, ThreadsDrawAtOnce) {
    const std::string text = SJIS("同時に描く文字列abc");
    auto render = [&](int height) {
        Canvas canvas(200, 40);
        // Heights 17 and 19 use the Mincho face, 18 and 20 the Gothic one, so at any time two
        // threads share a face at different sizes.
        canvas.UseFont(Canvas::MakeFont(height % 2 ? kMincho : kGothic, height));
        canvas.Draw(0, 0, text);
        return std::vector<uint8_t>(canvas.bits(), canvas.bits() + canvas.pitch() * 40);
    };
    std::vector<std::vector<uint8_t>> expected;
    // The reference pictures are made before any thread starts, and the threads only read them.
    for (int i = 0; i < 4; ++i) expected.push_back(render(17 + i));
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop changes it while the threads run. Each
        // thread writes only its own element of mismatches, so no lock is needed.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) mismatches[i] += render(17 + i) != expected[i];
        });
    }
    // All threads must have ended before the counts are read.
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// A line of more characters than a font keeps rendered glyphs for.
TEST(TextDraw, LongLineOfDistinctCharacters) {
    std::string line;
    // Each lead byte gives 188 characters, or 376 bytes, and the size is tested only between lead
    // bytes. The loop stops after 7 of them, with 1316 characters in 2632 bytes.
    for (int lead = 0x88; lead <= 0x8F && line.size() < 2400; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // 0x7F is not a trail byte in Shift-JIS.
            if (trail == 0x7F) continue;
            line.push_back(static_cast<char>(lead));
            line.push_back(static_cast<char>(trail));
        }
    }
    Canvas canvas(400, 12);
    canvas.UseFont(Canvas::MakeFont(kGothic, 12));
    // At height 12 a byte column is 6 pixels wide, so 2632 bytes make 15792 pixels.
    EXPECT_EQ(canvas.Extent(line).cx, static_cast<LONG>(line.size()) * 6);
    // The 400 visible pixels begin 6000 pixels into the line. With 12 pixels to a character, 500
    // characters pass on the left before the first one in view.
    canvas.Draw(-6000, 0, line);  // mostly off the bitmap
    EXPECT_GT(canvas.Coverage(), 0);
}

TEST(TextDraw, ListPictureKeepsTheSelectionInView) {
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) lines.push_back(SJIS("行") + std::to_string(i));
    gdi::TextStyle style;
    style.height = 12;  // 14-pixel lines: 3 rows in 42 pixels
    // An index of -1 selects nothing, and the list is shown from its start.
    const auto top = gdi::PaintList(lines, -1, 60, 42, style);
    ASSERT_EQ(top.size(), 60u * 42u);
    EXPECT_EQ(top[0], 0x00FFFFFFu);
    EXPECT_GT(std::count_if(top.begin(), top.end(), [](uint32_t p) { return (p & 0xFF) < 0x60; }),
              20);  // dark ink
    const auto scrolled = gdi::PaintList(lines, 9, 60, 42, style);
    // The third row starts at y 28, after two rows of 14 pixels. Column 59 is the right edge,
    // clear of the short text, so it shows the plain row colour; y 27 still belongs to the
    // unselected row above.
    EXPECT_EQ(scrolled[28 * 60 + 59], 0x000078D7u);  // the last row is the selection
    EXPECT_EQ(scrolled[27 * 60 + 59], 0x00FFFFFFu);
    EXPECT_NE(top, scrolled);
    for (uint32_t p : scrolled) ASSERT_EQ(p >> 24, 0u);
    // A width of zero gives an empty picture.
    EXPECT_TRUE(gdi::PaintList(lines, 0, 0, 10).empty());
}

// Writes a Japanese line to look at (GLOAM_GDI_DUMP=folder).
TEST(TextDraw, JapaneseLinePicture) {
    Canvas canvas(480, 56);
    canvas.UseFont(Canvas::MakeFont(kGothic, 24));
    canvas.Draw(4, 2, SJIS("表示ソフト「日本語」ABC abc 123 ｱｲｳ"));
    // Changing the font leaves the pixels alone, so both lines end up in one picture: the first in
    // rows 2 to 25, the second from row 28.
    canvas.UseFont(Canvas::MakeFont("ＭＳ Ｐ明朝", 24, 0, FW_BOLD, true, true));
    canvas.Draw(4, 28, SJIS("吾輩は猫である。名前はまだ無い。Proportional"));
    EXPECT_GT(canvas.Coverage(), 0);
    canvas.Dump("japanese");
}

}  // namespace
