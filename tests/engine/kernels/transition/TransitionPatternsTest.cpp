// The worked patterns of the transition kernels on one opaque pair (a copy at
// opacity 255, so a written pixel is exactly its source pixel): the 4 by 4
// dissolve orders, block positions for injected draws, run displacements and
// rule thresholds; the entry checks; the blit context's block operations.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "engine/pixel/BlitContext.h"
#include "tests/engine/kernels/transition/TransitionSupport.h"

using namespace TovoGameSDK4th::Base::Graphics;
using gloam_test::ScriptedDraws;

namespace {

constexpr uint32_t kOld = 0xFF000000u;  // what the destination held

// An X8R8G8B8 source whose pixel (x, y) is 0x00yyxx+1, copied onto a cleared
// A8R8G8B8 destination; Source(x, y) is what a copied pixel reads.
struct Copy {
    int dstW, dstH, srcW, srcH;
    std::vector<uint32_t> dst, src;
    Copy(int dw, int dh, int sw, int sh) : dstW(dw), dstH(dh), srcW(sw), srcH(sh), dst(dw * dh, kOld), src(sw * sh) {
        for (int y = 0; y < sh; ++y) {
            for (int x = 0; x < sw; ++x) src[y * sw + x] = Source(x, y) & 0xFFFFFF;
        }
    }
    static uint32_t Source(int x, int y) { return 0xFF000000u | (y << 8) | (x + 1); }
    template <class Op>
    bool Run(Op op, int x, int y, RECT srcRect, RECT clip, int param, int opacity = 255) {
        return DispatchBlit(op, reinterpret_cast<uint8_t*>(dst.data()), reinterpret_cast<const uint8_t*>(src.data()),
                            PixelFormat::A8R8G8B8, PixelFormat::X8R8G8B8, nullptr, nullptr, false, 0, dstW, dstH,
                            srcW, srcH, dstW * 4, srcW * 4, 0, 0, x, y, srcRect, clip, opacity, param);
    }
    template <class Op>
    bool RunWhole(Op op, int param) {
        return Run(op, 0, 0, RECT{0, 0, srcW, srcH}, RECT{0, 0, dstW, dstH}, param);
    }
    uint32_t At(int x, int y) const { return dst[y * dstW + x]; }
    // One character a destination pixel: '.' untouched, '#' the source pixel
    // of the same position, '?' any other.
    std::string Row(int y) const {
        std::string s;
        for (int x = 0; x < dstW; ++x) s += At(x, y) == kOld ? '.' : At(x, y) == Source(x, y) ? '#' : '?';
        return s;
    }
};

using TransitionPatternsTest = gloam_test::BlendTablesTest;

// The shown cells of an 8 x 8 copy anchored at (0, 0), as four rows of the 4 x 4 tile.
template <class Op>
std::vector<std::string> Tile(int threshold) {
    Copy c(8, 8, 8, 8);
    EXPECT_TRUE(c.RunWhole(Op{}, threshold));
    std::vector<std::string> tile;
    for (int y = 0; y < 4; ++y) tile.push_back(c.Row(y).substr(0, 4));
    for (int y = 0; y < 8; ++y) EXPECT_EQ(c.Row(y), tile[y % 4] + tile[y % 4]) << "the tile repeats";
    return tile;
}

using Rows = std::vector<std::string>;

TEST_F(TransitionPatternsTest, Bit1DissolveOrder) {
    EXPECT_EQ(Tile<TransBit1Blit>(63), (Rows{"....", "....", "....", "...."}));
    EXPECT_EQ(Tile<TransBit1Blit>(64), (Rows{"..#.", "....", "#...", "...."}));
    EXPECT_EQ(Tile<TransBit1Blit>(191), (Rows{"..#.", "....", "#...", "...."}));
    EXPECT_EQ(Tile<TransBit1Blit>(192), (Rows{"#.#.", "....", "#.#.", "...."}));
    EXPECT_EQ(Tile<TransBit1Blit>(320), (Rows{"#.#.", "...#", "#.#.", ".#.."}));
    EXPECT_EQ(Tile<TransBit1Blit>(448), (Rows{"#.#.", ".#.#", "#.#.", ".#.#"}));
    EXPECT_EQ(Tile<TransBit1Blit>(576), (Rows{"###.", ".#.#", "#.##", ".#.#"}));
    EXPECT_EQ(Tile<TransBit1Blit>(704), (Rows{"####", ".#.#", "####", ".#.#"}));
    EXPECT_EQ(Tile<TransBit1Blit>(832), (Rows{"####", "##.#", "####", ".###"}));
    EXPECT_EQ(Tile<TransBit1Blit>(959), (Rows{"####", "##.#", "####", ".###"}));
    EXPECT_EQ(Tile<TransBit1Blit>(960), (Rows{"####", "####", "####", "####"}));
    EXPECT_EQ(Tile<TransBit1Blit>(-7), Tile<TransBit1Blit>(0));
    EXPECT_EQ(Tile<TransBit1Blit>(99999), Tile<TransBit1Blit>(1024));
}

TEST_F(TransitionPatternsTest, Bit2DissolveOrderIsASpiral) {
    EXPECT_EQ(Tile<TransBit2Blit>(-1), (Rows{"#...", "....", "....", "...."}));
    EXPECT_EQ(Tile<TransBit2Blit>(64), (Rows{"##..", "....", "....", "...."}));
    EXPECT_EQ(Tile<TransBit2Blit>(256), (Rows{"####", "...#", "....", "...."}));
    EXPECT_EQ(Tile<TransBit2Blit>(448), (Rows{"####", "...#", "...#", "..##"}));
    EXPECT_EQ(Tile<TransBit2Blit>(704), (Rows{"####", "#..#", "#..#", "####"}));
    EXPECT_EQ(Tile<TransBit2Blit>(959), (Rows{"####", "####", "#.##", "####"}));
    EXPECT_EQ(Tile<TransBit2Blit>(960), (Rows{"####", "####", "####", "####"}));
}

// The pattern is anchored at the requested point, not at the clipped one.
TEST_F(TransitionPatternsTest, DissolveAnchoredAtTheRequestedPoint) {
    // Requested (-1, -2): pixel (0, 0) has column phase 1 and row phase 2, so
    // the one cell of threshold 0 first shows at (3, 2).
    Copy a(8, 8, 10, 10);
    EXPECT_TRUE(a.Run(TransBit2Blit{}, -1, -2, RECT{0, 0, 10, 10}, RECT{0, 0, 8, 8}, 0));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool shown = x % 4 == 3 && y % 4 == 2;
            EXPECT_EQ(a.At(x, y), shown ? Copy::Source(x + 1, y + 2) : kOld) << x << "," << y;
        }
    }
    // Requested (0, 0), clip from (5, 3): the first visited pixel (5, 3) is
    // cell (3, 1), the one that the spiral adds at 512.
    Copy b(8, 8, 8, 8), c(8, 8, 8, 8);
    EXPECT_TRUE(b.Run(TransBit2Blit{}, 0, 0, RECT{0, 0, 8, 8}, RECT{5, 3, 8, 8}, 511));
    EXPECT_TRUE(c.Run(TransBit2Blit{}, 0, 0, RECT{0, 0, 8, 8}, RECT{5, 3, 8, 8}, 512));
    const Rows before{"........", "........", "........", "......##", ".....###", ".......#", ".......#", "......##"};
    for (int y = 0; y < 8; ++y) EXPECT_EQ(b.Row(y), before[y]) << y;
    EXPECT_EQ(c.Row(3), ".....###");
    EXPECT_EQ(c.Row(7), ".....###");
}

TEST_F(TransitionPatternsTest, DissolveFailuresAndEmptyClips) {
    Copy c(4, 4, 4, 4);
    EXPECT_FALSE(DispatchBlit(TransBit1Blit{}, nullptr, reinterpret_cast<const uint8_t*>(c.src.data()), 21, 22,
                              nullptr, nullptr, false, 0, 4, 4, 4, 4, 16, 16, 0, 0, 0, 0, RECT{0, 0, 4, 4},
                              RECT{0, 0, 4, 4}, 255, 1024));
    EXPECT_FALSE(DispatchBlit(TransBit2Blit{}, reinterpret_cast<uint8_t*>(c.dst.data()), nullptr, 21, 22, nullptr,
                              nullptr, false, 0, 4, 4, 4, 4, 16, 16, 0, 0, 0, 0, RECT{0, 0, 4, 4}, RECT{0, 0, 4, 4},
                              255, 1024));
    EXPECT_TRUE(c.Run(TransBit1Blit{}, 0, 0, RECT{0, 0, 4, 4}, RECT{-20, -20, -10, -10}, 1024));
    EXPECT_TRUE(c.Run(TransBit1Blit{}, 500, 0, RECT{0, 0, 4, 4}, RECT{0, 0, 4, 4}, 1024));
    EXPECT_TRUE(c.Run(TransBit1Blit{}, 0, 0, RECT{10, 10, 14, 14}, RECT{0, 0, 4, 4}, 1024));
    EXPECT_TRUE(c.Run(TransBit1Blit{}, 0, 0, RECT{0, 0, 4, 4}, RECT{0, 0, 4, 4}, 1024, 0));
    for (uint32_t p : c.dst) EXPECT_EQ(p, kOld);
}

// Random block dissolve: one draw a block in walk order, blended when the
// draw is at most the threshold.
TEST_F(TransitionPatternsTest, BlockPositionsForInjectedDraws) {
    {  // 5 x 6: (0,0) 4x4, (4,0) 1x4, (0,4) 4x2, (4,4) 1x2.
        ScriptedDraws draws({100, 900, 600 + 1024, 500});
        Copy c(5, 6, 5, 6);
        EXPECT_TRUE(c.RunWhole(TransBit3Blit{}, 500));
        EXPECT_EQ(draws.Given().size(), 4u);
        const Rows want{"####.", "####.", "####.", "####.", "....#", "....#"};
        for (int y = 0; y < 6; ++y) EXPECT_EQ(c.Row(y), want[y]) << y;
    }
    struct Case {
        int w, h;
        size_t draws;
    };
    for (const Case k : {Case{8, 8, 4}, Case{3, 10, 3}, Case{2, 3, 1}, Case{5, 6, 4}}) {
        ScriptedDraws draws;
        Copy c(k.w, k.h, k.w, k.h);
        EXPECT_TRUE(c.RunWhole(TransBit3Blit{}, 1023));  // every block, every draw still taken
        EXPECT_EQ(draws.Given().size(), k.draws) << k.w << "x" << k.h;
        for (int y = 0; y < k.h; ++y) EXPECT_EQ(c.Row(y), std::string(k.w, '#'));
    }
    {  // 3 x 10: blocks 3x4 at rows 0 and 4, then 3x2 at row 8.
        ScriptedDraws draws({1023, 0, 1023});
        Copy c(3, 10, 3, 10);
        EXPECT_TRUE(c.RunWhole(TransBit3Blit{}, 0));
        for (int y = 0; y < 10; ++y) EXPECT_EQ(c.Row(y), y >= 4 && y < 8 ? "###" : "...") << y;
    }
}

TEST_F(TransitionPatternsTest, BlockGridStartsAtTheClippedCorner) {
    // Clip corner 2 right of and 1 below the request: the first block is (2..5, 1..4).
    ScriptedDraws draws({0, 1000, 1000, 1000});
    Copy c(8, 8, 8, 8);
    EXPECT_TRUE(c.Run(TransBit3Blit{}, 0, 0, RECT{0, 0, 8, 8}, RECT{2, 1, 8, 8}, 500));
    EXPECT_EQ(draws.Given().size(), 4u);  // 6 x 7: blocks 4x4, 2x4, 4x3, 2x3
    for (int y = 0; y < 8; ++y) EXPECT_EQ(c.Row(y), y >= 1 && y < 5 ? "..####.." : "........") << y;
    // Thresholds: a draw of 1023 passes only from 1023 on; negative thresholds act as 0.
    ScriptedDraws edge({1023, 1023, 0, 1});
    Copy d(4, 4, 4, 4), e(4, 4, 4, 4);
    EXPECT_TRUE(d.RunWhole(TransBit3Blit{}, 1022));
    EXPECT_TRUE(e.RunWhole(TransBit3Blit{}, 1023));
    EXPECT_EQ(d.Row(0), "....");
    EXPECT_EQ(e.Row(0), "####");
    Copy f(4, 4, 4, 4), g(4, 4, 4, 4);
    EXPECT_TRUE(f.RunWhole(TransBit3Blit{}, -5));
    EXPECT_TRUE(g.RunWhole(TransBit3Blit{}, -5));
    EXPECT_EQ(f.Row(3), "####");
    EXPECT_EQ(g.Row(3), "....");
}

// Between the 32-bit layouts with alpha at full opacity, a block of opaque
// source pixels is copied whole; a block holding a translucent or a
// transparent source pixel (or cut by the edge) ends as the blend leaves it.
TEST_F(TransitionPatternsTest, OpaqueBlocksEndAsTheBlendLeavesThem) {
    constexpr int kW = 10, kH = 6;
    std::vector<uint32_t> src(kW * kH), dst(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        src[i] = 0xFF000000u | static_cast<uint32_t>(i) * 0x030507u;
        dst[i] = 0x80402010u + static_cast<uint32_t>(i);
    }
    src[1 * kW + 5] = 0x80112233u;  // block (4, 0): translucent
    src[5 * kW + 2] = 0x00445566u;  // block (0, 4): transparent
    std::vector<uint32_t> expected = dst;
    CBlitContext ref;
    ref.Init(reinterpret_cast<uint8_t*>(expected.data()), reinterpret_cast<const uint8_t*>(src.data()), nullptr,
             nullptr, false, 0, kW * 4, kW * 4, 0, 0);
    ref.BlendBlock<CPixelA8R8G8B8, CPixelA8R8G8B8>(0, 0, 255, kW, kH);
    ScriptedDraws draws;  // every block passes at 1024
    EXPECT_TRUE(DispatchBlit(TransBit3Blit{}, reinterpret_cast<uint8_t*>(dst.data()),
                             reinterpret_cast<const uint8_t*>(src.data()), PixelFormat::A8R8G8B8,
                             PixelFormat::A8R8G8B8, nullptr, nullptr, false, 0, kW, kH, kW, kH, kW * 4, kW * 4, 0, 0,
                             0, 0, RECT{0, 0, kW, kH}, RECT{0, 0, kW, kH}, 255, 1024));
    EXPECT_EQ(draws.Given().size(), 6u);
    EXPECT_EQ(dst, expected);
    EXPECT_NE(dst[1 * kW + 5], src[1 * kW + 5]);  // blended, not copied
    EXPECT_EQ(dst[5 * kW + 2], 0x80402010u + 5 * kW + 2);  // kept
}

// Between the 32-bit layouts with alpha at full opacity, the ordered
// dissolves leave every shown pixel as the blend does and every other one
// untouched: opaque, translucent and transparent sources over pixels that are
// transparent, equal to their source or neither, on clips of every column
// phase and of widths that leave no, some or all of a row to four-pixel steps.
TEST_F(TransitionPatternsTest, OrderedDissolvesEndAsTheBlendLeavesEachShownPixel) {
    constexpr int kW = 15, kH = 9;
    std::vector<uint32_t> src(kW * kH), old(kW * kH);
    for (int i = 0; i < kW * kH; ++i) {
        const uint32_t alpha = i % 7 == 3 ? 0x80000000u : i % 11 == 5 ? 0u : 0xFF000000u;
        src[i] = alpha | (static_cast<uint32_t>(i) * 0x030507u & 0xFFFFFFu);
        old[i] = i % 5 == 1 ? 0x00102030u : i % 13 == 4 ? src[i] : 0x80402010u + static_cast<uint32_t>(i);
    }
    // Clips from column 0 to 3 (each column phase), widths 1 to 11, both
    // dissolves at several thresholds.
    for (int left = 0; left < 4; ++left) {
        for (int width = 1; width <= 11; ++width) {
            for (const int threshold : {0, 300, 640, 1024}) {
                for (const bool spiral : {false, true}) {
                    const RECT clip{left, 1, left + width, kH};
                    const auto run = [&](uint32_t* dst, const uint8_t* from, int srcFormat) {
                        const auto go = [&](auto op) {
                            return DispatchBlit(op, reinterpret_cast<uint8_t*>(dst), from, PixelFormat::A8R8G8B8,
                                                srcFormat, nullptr, nullptr, false, 0, kW, kH, kW, kH, kW * 4, kW * 4,
                                                0, 0, 0, 0, RECT{0, 0, kW, kH}, clip, 255, threshold);
                        };
                        return spiral ? go(TransBit2Blit{}) : go(TransBit1Blit{});
                    };
                    // Where the dissolve shows a pixel: an opaque copy of distinct pixels.
                    Copy shown(kW, kH, kW, kH);
                    ASSERT_TRUE(run(shown.dst.data(), reinterpret_cast<const uint8_t*>(shown.src.data()),
                                    PixelFormat::X8R8G8B8));
                    std::vector<uint32_t> expected = old, dst = old;
                    CBlitContext ref;
                    ref.Init(reinterpret_cast<uint8_t*>(expected.data()), reinterpret_cast<const uint8_t*>(src.data()),
                             nullptr, nullptr, false, 0, kW * 4, kW * 4, 0, 0);
                    for (int y = 0; y < kH; ++y, ref.NextRow()) {
                        for (int x = 0; x < kW; ++x) {
                            if (shown.At(x, y) != kOld) ref.BlendPixel<CPixelA8R8G8B8, CPixelA8R8G8B8>(x, x, 255);
                        }
                    }
                    ASSERT_TRUE(run(dst.data(), reinterpret_cast<const uint8_t*>(src.data()), PixelFormat::A8R8G8B8));
                    EXPECT_EQ(dst, expected) << "clip from " << left << " width " << width << " threshold " << threshold
                                             << (spiral ? " spiral" : "");
                }
            }
        }
    }
}
// Nothing clipped, nothing drawn; null buffers fail before any draw.
TEST_F(TransitionPatternsTest, RandomKernelsDrawNothingWithoutAnArea) {
    ScriptedDraws draws;
    Copy c(4, 4, 4, 4);
    for (int op = 0; op < 3; ++op) {
        auto run = [&](auto tag) {
            EXPECT_TRUE(c.Run(tag, 0, 0, RECT{0, 0, 4, 4}, RECT{0, 0, 0, 4}, 500));
            EXPECT_TRUE(c.Run(tag, 9, 0, RECT{0, 0, 4, 4}, RECT{0, 0, 4, 4}, 500));
            EXPECT_FALSE(DispatchBlit(tag, reinterpret_cast<uint8_t*>(c.dst.data()), nullptr, 21, 22, nullptr,
                                      nullptr, false, 0, 4, 4, 4, 4, 16, 16, 0, 0, 0, 0, RECT{0, 0, 4, 4},
                                      RECT{0, 0, 4, 4}, 255, 500));
        };
        if (op == 0) run(TransBit3Blit{});
        if (op == 1) run(ZyamiZyami1Blit{});
        if (op == 2) run(ZyamiZyami2Blit{});
    }
    EXPECT_TRUE(draws.Given().empty());
    for (uint32_t p : c.dst) EXPECT_EQ(p, kOld);
}

// The generators run on from call to call: the same call blends other blocks.
TEST_F(TransitionPatternsTest, BlockChoiceChangesFromCallToCall) {
    Copy a(64, 16, 64, 16), b(64, 16, 64, 16);
    EXPECT_TRUE(a.RunWhole(TransBit3Blit{}, 511));
    EXPECT_TRUE(b.RunWhole(TransBit3Blit{}, 511));
    EXPECT_NE(a.dst, b.dst);
}

// The source column (row noise) each destination column of one line took, -1 for untouched.
std::vector<int> RowSources(const Copy& c, int y) {
    std::vector<int> s;
    for (int x = 0; x < c.dstW; ++x) s.push_back(c.At(x, y) == kOld ? -1 : static_cast<int>(c.At(x, y) & 0xFF) - 1);
    return s;
}
std::vector<int> ColumnSources(const Copy& c, int x) {
    std::vector<int> s;
    for (int y = 0; y < c.dstH; ++y) s.push_back(c.At(x, y) == kOld ? -1 : static_cast<int>((c.At(x, y) >> 8) & 0xFF));
    return s;
}

TEST_F(TransitionPatternsTest, RowNoiseRunDisplacements) {
    {  // Amplitude 8, width 10, draws 5, 3, 0, 7, 6: runs 1-3, 4-5, 6-12, 13-18.
        ScriptedDraws draws({5, 3, 0, 7, 6, 100});
        Copy c(10, 1, 10, 1);
        EXPECT_TRUE(c.RunWhole(ZyamiZyami1Blit{}, 1024 - 8));
        EXPECT_EQ(RowSources(c, 0), (std::vector<int>{-1, 2, 2, 2, 5, 5, 9, 9, 9, 9}));
        EXPECT_EQ(draws.Given().size(), 5u);
    }
    {  // Amplitude 0: no draw; pairs of columns take the right-hand one; odd width loses the last.
        ScriptedDraws draws;
        Copy c(5, 2, 5, 2);
        EXPECT_TRUE(c.RunWhole(ZyamiZyami1Blit{}, 4000));
        EXPECT_EQ(RowSources(c, 1), (std::vector<int>{1, 1, 3, 3, -1}));
        EXPECT_TRUE(draws.Given().empty());
    }
    {  // Amplitude 1: every draw 0 but taken; one more run 4-5 from source column 5.
        ScriptedDraws draws;
        Copy c(6, 1, 6, 1);
        EXPECT_TRUE(c.Run(ZyamiZyami1Blit{}, 0, 0, RECT{0, 0, 4, 1}, RECT{0, 0, 6, 1}, 1023));
        EXPECT_EQ(RowSources(c, 0), (std::vector<int>{1, 1, 3, 3, 5, 5}));
        EXPECT_EQ(draws.Given().size(), 4u);
    }
    {  // Amplitude 2, first start -1: run -1..0 reaches destination column 0, left
       // of the clipped point; the last run is cut by the clip rectangle.
        ScriptedDraws draws({0, 0, 0, 0, 0, 0});
        Copy c(6, 1, 6, 1);
        EXPECT_TRUE(c.Run(ZyamiZyami1Blit{}, 1, 0, RECT{1, 0, 4, 1}, RECT{0, 0, 5, 1}, 1022));
        EXPECT_EQ(RowSources(c, 0), (std::vector<int>{1, 1, 3, 3, 5, -1}));
    }
}

TEST_F(TransitionPatternsTest, ColumnNoiseRunDisplacements) {
    {  // Amplitude 6, 8 rows, draws 1, 4, 0, 5, 5: runs -2..1, 2..3, 4..8, 9..13.
        ScriptedDraws draws({1, 4, 0, 5, 5, 1, 4, 0, 5, 5});
        Copy c(2, 8, 2, 8);
        EXPECT_TRUE(c.RunWhole(ZyamiZyami2Blit{}, 1024 - 6));
        const std::vector<int> want{0, 0, 3, 3, 6, 6, 6, 6};
        EXPECT_EQ(ColumnSources(c, 0), want);
        EXPECT_EQ(ColumnSources(c, 1), want);
        EXPECT_EQ(draws.Given().size(), 10u);
        EXPECT_EQ(c.At(1, 0), Copy::Source(1, 0)) << "columns never move";
    }
    {  // Amplitude 0: rows 2j and 2j + 1 take row 2j + 1; an odd height loses the last row.
        ScriptedDraws draws;
        Copy c(1, 5, 1, 5);
        EXPECT_TRUE(c.RunWhole(ZyamiZyami2Blit{}, 1024));
        EXPECT_EQ(ColumnSources(c, 0), (std::vector<int>{1, 1, 3, 3, -1}));
        EXPECT_TRUE(draws.Given().empty());
    }
    {  // Amplitude 1 with an even height: one more run below the rectangle, within the clip.
        ScriptedDraws draws;
        Copy c(1, 6, 1, 6);
        EXPECT_TRUE(c.Run(ZyamiZyami2Blit{}, 0, 0, RECT{0, 0, 1, 4}, RECT{0, 0, 1, 5}, 1023));
        EXPECT_EQ(ColumnSources(c, 0), (std::vector<int>{1, 1, 3, 3, 5, -1}));
        EXPECT_EQ(draws.Given().size(), 4u);
    }
}

// The rule fade over a rule whose plane column 2i holds level i.
class RuleFade {
public:
    RuleFade() : m_Plane(512 * 2) {
        for (int i = 0; i < 512; ++i) m_Plane[i] = static_cast<uint8_t>(i / 2);
    }
    // The alpha written for each level 0..255 into an A8R8G8B8 row.
    std::vector<int> Alphas(int edge, int progress, int first = 255) {
        std::vector<uint32_t> row(256, 0x00123456u);
        const BitmapFadeRule rule{m_Plane.data(), 512, 2, 512, static_cast<uint8_t>(edge)};
        EXPECT_TRUE(Run(rule, reinterpret_cast<uint8_t*>(row.data()), 21, 256, 1, first, progress));
        std::vector<int> a;
        for (uint32_t p : row) {
            EXPECT_EQ(p & 0xFFFFFF, 0x123456u);
            a.push_back(static_cast<int>(p >> 24));
        }
        return a;
    }
    static bool Run(const BitmapFadeRule& rule, uint8_t* dst, int format, int w, int h, int first, int progress,
                    RECT clip = RECT{0, 0, 0, 0}, int srcFormat = 21) {
        if (IsRectEmpty(clip)) clip = RECT{0, 0, w, h};
        return DispatchRule(rule, dst, format, srcFormat, w, h, clip, first, progress);
    }

private:
    static bool DispatchRule(const BitmapFadeRule& rule, uint8_t* dst, int format, int srcFormat, int w, int h,
                             RECT clip, int first, int progress) {
        BlitArgs a;
        a.dstBits = dst;
        a.dstW = a.srcW = w, a.dstH = a.srcH = h;
        a.dstPitch = w * 4;
        a.srcRect = RECT{0, 0, w, h};
        a.clipRect = clip;
        a.param1 = first, a.param2 = progress;
        return BitmapFadeAlphaDispatch(rule, format, srcFormat, a);
    }
    std::vector<uint8_t> m_Plane;
};

TEST_F(TransitionPatternsTest, RuleThresholds) {
    RuleFade f;
    auto all = [](int v) { return std::vector<int>(256, v); };
    EXPECT_EQ(f.Alphas(255, 0), all(255));
    EXPECT_EQ(f.Alphas(17, -5, 0), all(255));
    EXPECT_EQ(f.Alphas(255, 1024), all(0));
    EXPECT_EQ(f.Alphas(3, 5000), all(0));
    std::vector<int> identity(256);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(f.Alphas(255, 512), identity);
    struct Point {
        int edge, progress, first, level, alpha;
    } points[] = {
        {255, 256, 255, 127, 255}, {255, 256, 255, 0, 128},   {255, 768, 255, 255, 127}, {255, 768, 255, 128, 0},
        {255, 3, 255, 0, 254},     {255, 3, 255, 1, 255},     {255, 2, 255, 0, 255},     {0, 512, 255, 127, 0},
        {0, 512, 255, 128, 255},   {0, 1023, 255, 254, 0},    {0, 1020, 255, 255, 255},  {0, 4, 255, 0, 0},
        {0, 4, 255, 1, 255},       {127, 512, 255, 127, 127}, {127, 512, 255, 128, 129}, {127, 512, 255, 191, 255},
        {127, 512, 255, 190, 253}, {127, 512, 255, 63, 0},    {127, 512, 255, 64, 1},    {255, 512, 0, 0, 255},
        {255, 512, 128, 0, 127},   {255, 512, 128, 128, 255},
    };
    for (const Point& p : points) {
        EXPECT_EQ(f.Alphas(p.edge, p.progress, p.first)[static_cast<size_t>(p.level)], p.alpha)
            << "edge " << p.edge << " progress " << p.progress << " first " << p.first << " level " << p.level;
    }
}

TEST_F(TransitionPatternsTest, RuleFadeLayoutsAndFailures) {
    std::vector<uint8_t> plane(40 * 20);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 7);
    const BitmapFadeRule rule{plane.data(), 40, 20, 40, 255};
    // A1R5G5B5 sets bit 15 where the alpha is not 0; A4R4G4B4 takes its top nibble.
    uint16_t a1 = 0x7123, a4 = 0x0ABC, x1 = 0x7123;
    uint8_t zero = 0;
    const BitmapFadeRule level{&zero, 1, 1, 1, 255};
    EXPECT_TRUE(RuleFade::Run(level, reinterpret_cast<uint8_t*>(&a1), 25, 1, 1, 255, 256));  // alpha 128
    EXPECT_EQ(a1, 0xF123);
    EXPECT_TRUE(RuleFade::Run(level, reinterpret_cast<uint8_t*>(&a4), 26, 1, 1, 255, 256));
    EXPECT_EQ(a4, 0x8ABC);
    EXPECT_TRUE(RuleFade::Run(level, reinterpret_cast<uint8_t*>(&a1), 25, 1, 1, 255, 1024));
    EXPECT_EQ(a1, 0x7123);
    EXPECT_TRUE(RuleFade::Run(level, reinterpret_cast<uint8_t*>(&x1), 24, 1, 1, 255, 1024));
    EXPECT_EQ(x1, 0x7123);
    // Format 28 on either side, no rule, no destination: false, nothing written.
    uint32_t px = 0x00ABCDEF;
    EXPECT_FALSE(RuleFade::Run(rule, reinterpret_cast<uint8_t*>(&px), 28, 1, 1, 255, 1024));
    EXPECT_FALSE(RuleFade::Run(rule, reinterpret_cast<uint8_t*>(&px), 21, 1, 1, 255, 1024, RECT{}, 28));
    EXPECT_FALSE(RuleFade::Run(BitmapFadeRule{}, reinterpret_cast<uint8_t*>(&px), 21, 1, 1, 255, 1024));
    EXPECT_FALSE(RuleFade::Run(rule, nullptr, 21, 1, 1, 255, 1024));
    EXPECT_TRUE(RuleFade::Run(rule, reinterpret_cast<uint8_t*>(&px), 21, 1, 1, 255, 1024, RECT{-5, -5, -1, -1}));
    EXPECT_EQ(px, 0x00ABCDEFu);
    // Request (0, 0), clip from (5, 3): pixel (5, 3) takes the level at plane column 10, row 6.
    std::vector<uint32_t> dst(8 * 6, 0);
    EXPECT_TRUE(RuleFade::Run(rule, reinterpret_cast<uint8_t*>(dst.data()), 21, 8, 6, 255, 512, RECT{5, 3, 8, 6}));
    EXPECT_EQ(dst[3 * 8 + 5] >> 24, plane[6 * 40 + 10]);
    EXPECT_EQ(dst[5 * 8 + 7] >> 24, plane[10 * 40 + 14]);
    EXPECT_EQ(dst[2 * 8 + 5], 0u);
    EXPECT_EQ(dst[3 * 8 + 4], 0u);
}

// A rule smaller than twice the written area: the pixels whose rule position
// lies outside the plane keep their alpha (the plane is never read past).
TEST_F(TransitionPatternsTest, RuleFadeNeverReadsPastThePlane) {
    // 5 x 3 with an exact pitch: the end of the buffer is the end of the plane.
    std::vector<uint8_t> plane(5 * 3, 255);
    const BitmapFadeRule rule{plane.data(), 5, 3, 5, 255};
    std::vector<uint32_t> dst(4 * 4, 0x00FFFFFFu);
    // Plane columns 0, 2, 4 and rows 0, 2 cover x < 3, y < 2.
    EXPECT_TRUE(RuleFade::Run(rule, reinterpret_cast<uint8_t*>(dst.data()), 21, 4, 4, 255, 512));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst[y * 4 + x] >> 24, x < 3 && y < 2 ? 255u : 0u) << x << "," << y;
    }
}

// The entry core: empty rectangles refuse; a keyed source is compared with the
// key as the surface reports it (A8R8G8B8 order, top byte 0).
TEST_F(TransitionPatternsTest, EntryChecksAndColourKey) {
    uint32_t src[4] = {0x00FF0000u, 0x000000FFu, 0x00FF0000u, 0x0000FF00u};
    uint32_t dst[4] = {};
    const PixelBuffer d{reinterpret_cast<uint8_t*>(dst), PixelFormat::A8R8G8B8, 4, 1, 16, nullptr, 0};
    const PixelBuffer s{reinterpret_cast<uint8_t*>(src), PixelFormat::X8R8G8B8, 4, 1, 16, nullptr, 0};
    EXPECT_FALSE(TransitionBlit(TransBit1Blit{}, d, s, false, 0, 0, 0, RECT{5, 5, 5, 20}, RECT{0, 0, 4, 1}, 255, 1024));
    EXPECT_FALSE(TransitionBlit(TransBit1Blit{}, d, s, false, 0, 0, 0, RECT{0, 0, 4, 1}, RECT{0, 0, 0, 480}, 255, 1024));
    EXPECT_TRUE(
        TransitionBlit(TransBit1Blit{}, d, s, false, 0, 0, 0, RECT{0, 0, 4, 1}, RECT{-20, -20, -10, -10}, 255, 1024));
    PixelBuffer a8 = d;
    a8.format = PixelFormat::A8;
    EXPECT_FALSE(TransitionBlit(TransBit1Blit{}, a8, s, false, 0, 0, 0, RECT{0, 0, 4, 1}, RECT{0, 0, 4, 1}, 255, 1024));
    for (uint32_t p : dst) EXPECT_EQ(p, 0u);
    // Red is the key: the red pixels are skipped, blue and green copied.
    EXPECT_TRUE(
        TransitionBlit(TransBit1Blit{}, d, s, true, 0x00FF0000u, 0, 0, RECT{0, 0, 4, 1}, RECT{0, 0, 4, 1}, 255, 1024));
    EXPECT_EQ(dst[0], 0u);
    EXPECT_EQ(dst[1], 0xFF0000FFu);
    EXPECT_EQ(dst[2], 0u);
    EXPECT_EQ(dst[3], 0xFF00FF00u);
    // An R5G6B5 source meets the key at its own precision: at amplitude 0 both
    // columns take source column 1 (red), which the near-red key skips.
    const uint16_t r565[2] = {0x001F, 0xF800};
    auto keyed = [&](uint32_t key, uint32_t* out) {
        return DispatchBlit(ZyamiZyami1Blit{}, reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(r565),
                            21, 23, nullptr, nullptr, true, key, 2, 1, 2, 1, 8, 4, 0, 0, 0, 0, RECT{0, 0, 2, 1},
                            RECT{0, 0, 2, 1}, 255, 1024);
    };
    uint32_t out[2] = {};
    EXPECT_TRUE(keyed(0x00FC0101u, out));
    EXPECT_EQ(out[0] | out[1], 0u);
    EXPECT_TRUE(keyed(0x000000FFu, out));
    EXPECT_EQ(out[0], 0xFFF80000u);
    EXPECT_EQ(out[1], 0xFFF80000u);
}

// The blit context's movers and block blends.
TEST_F(TransitionPatternsTest, ContextBlockAndCursorOperations) {
    uint8_t dst[3][40] = {}, src[3][40];
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 40; ++x) src[y][x] = static_cast<uint8_t>(y * 40 + x + 1);
    }
    CBlitContext ctx;
    ctx.Init(&dst[0][0], &src[0][0], nullptr, nullptr, false, 0, 40, 40, 0, 0);
    for (int y = 0; y < 3; ++y) src[y][7] = src[y][11] = src[y][15] = 0xFF;  // opaque sources
    // (5, 1, o, 3, 2) onto R8G8B8 from A8R8G8B8: bytes 15..23 of two rows from source bytes 4..15.
    ctx.BlendBlock<CPixelR8G8B8, CPixelA8R8G8B8>(5, 1, 255, 3, 2);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = y < 2 && x >= 15 && x < 24;
            EXPECT_EQ(dst[y][x], inside ? src[y][4 + (x - 15) / 3 * 4 + (x - 15) % 3] : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(ctx.dst, &dst[0][0]) << "cursors restored";
    EXPECT_EQ(ctx.src, &src[0][0]);
    uint8_t snapshot[3][40];
    std::memcpy(snapshot, dst, sizeof dst);
    ctx.BlendBlock<CPixelR8G8B8, CPixelA8R8G8B8>(0, 0, 255, 0, 3);
    ctx.BlendBlock<CPixelR8G8B8, CPixelA8R8G8B8>(0, 0, 255, 3, -1);
    EXPECT_EQ(std::memcmp(snapshot, dst, sizeof dst), 0);
    // Opaque 32-bit copies: BlendAt(0, n, 0, m) takes source row m into row n.
    uint32_t d32[3][2] = {}, s32[3][2] = {{0xFF000001, 0xFF000002}, {0xFF000003, 0xFF000004}, {0xFF000005, 0xFF000006}};
    ctx.Init(reinterpret_cast<uint8_t*>(d32), reinterpret_cast<uint8_t*>(s32), nullptr, nullptr, false, 0, 8, 8, 0, 0);
    ctx.SetDstPos32(1, 0);
    ctx.SetSrcPos32(0, 0);
    ctx.BlendAt<CPixelA8R8G8B8, CPixelA8R8G8B8>(0, 2, 0, 1, 255);
    EXPECT_EQ(d32[2][1], 0xFF000003u);
    ctx.BlendCurrent<CPixelA8R8G8B8, CPixelA8R8G8B8>(255);
    EXPECT_EQ(d32[0][1], 0xFF000001u);
    ctx.MoveDstPos32(-1, 2);
    ctx.MoveSrcPos32(1, 1);
    ctx.BlendAt<CPixelA8R8G8B8, CPixelA8R8G8B8>(0, 0, 0, 0, 255);
    EXPECT_EQ(d32[2][0], 0xFF000004u);
    ctx.MoveDstPos32(1, -2);
    ctx.MoveSrcPos32(-1, -1);
    EXPECT_EQ(ctx.dst, reinterpret_cast<uint8_t*>(&d32[0][1]));
    EXPECT_EQ(ctx.src, reinterpret_cast<uint8_t*>(&s32[0][0]));
    EXPECT_EQ(ctx.dstAlpha, nullptr);
    EXPECT_EQ(ctx.srcAlpha, nullptr);
    // With planes the plane cursors move by columns and plane rows.
    uint8_t dp[3][4] = {}, sp[3][4] = {};
    ctx.Init(reinterpret_cast<uint8_t*>(d32), reinterpret_cast<uint8_t*>(s32), &dp[0][0], &sp[0][0], false, 0, 8, 8,
             4, 4);
    ctx.MoveDstPos16(1, 2);
    ctx.MoveSrcPos8(3, 1);
    EXPECT_EQ(ctx.dstAlpha, &dp[2][1]);
    EXPECT_EQ(ctx.srcAlpha, &sp[1][3]);
    // A mode outside 0..4 changes nothing.
    ctx.SetDstPos32(0, 0);
    ctx.SetSrcPos32(0, 0);
    ctx.mode = static_cast<EBlitMode>(7);
    std::memset(d32, 0, sizeof d32);
    ctx.BlendBlock<CPixelA8R8G8B8, CPixelA8R8G8B8>(0, 0, 255, 2, 3);
    for (auto& row : d32) EXPECT_EQ(row[0] | row[1], 0u);
    for (auto& row : dp) EXPECT_EQ(row[0] | row[1] | row[2] | row[3], 0);
}

// Modes 2 and 4 through the block blend: plane byte 0 and 255, opacity and plane as a sum.
TEST_F(TransitionPatternsTest, ContextBlockModes) {
    uint32_t dst = 0xFF102030u;
    const uint32_t src = 0x00F0E0D0u;
    uint8_t plane = 0, dstPlane = 200;
    CBlitContext ctx;
    ctx.Init(reinterpret_cast<uint8_t*>(&dst), reinterpret_cast<const uint8_t*>(&src), nullptr, &plane, false, 0, 4,
             4, 0, 1);
    ctx.BlendBlock<CPixelX8R8G8B8, CPixelX8R8G8B8>(0, 0, 255, 1, 1);
    EXPECT_EQ(dst, 0xFF102030u);
    plane = 255;
    ctx.BlendBlock<CPixelX8R8G8B8, CPixelX8R8G8B8>(0, 0, 100, 1, 1);
    uint32_t plain = 0xFF102030u;
    PixelAt<CPixelX8R8G8B8>(reinterpret_cast<uint8_t*>(&plain))
        .Blend(PixelAt<CPixelX8R8G8B8>(reinterpret_cast<const uint8_t*>(&src)), 100);
    EXPECT_EQ(dst, plain);
    // Both planes, opacity 255: the source plane byte alone is the strength.
    uint32_t both = 0x00102030u, once = 0x00102030u;
    uint8_t bothPlane = dstPlane, oncePlane = dstPlane;
    plane = 90;
    ctx.Init(reinterpret_cast<uint8_t*>(&both), reinterpret_cast<const uint8_t*>(&src), &bothPlane, &plane, false, 0,
             4, 4, 1, 1);
    ctx.BlendBlock<CPixelX8R8G8B8, CPixelX8R8G8B8>(0, 0, 255, 1, 1);
    PixelAt<CPixelX8R8G8B8>(reinterpret_cast<uint8_t*>(&once))
        .BlendDstAlpha(PixelAt<CPixelX8R8G8B8>(reinterpret_cast<const uint8_t*>(&src)), &oncePlane, 90);
    EXPECT_EQ(both, once);
    EXPECT_EQ(bothPlane, oncePlane);
}

}  // namespace
