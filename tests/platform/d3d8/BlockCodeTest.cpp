// The generated code on its own: hand-made steps run over a frame, against
// texels and values worked out here.  (The compiled-program suites compare
// it with the interpreter; this one also fails when no code is generated.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/d3d8/BlockCode.h"
#include "platform/os/Cpu.h"

namespace {

using namespace d3d8::pixel;
using d3d8::kShadeRun;

constexpr int kWidth = 256, kHeight = 4;

// A texture read of t0 into texel set 0, its channels left packed.
Step ReadOfT0() {
    Step s;
    s.kind = StepKind::Sample;
    s.sources = 2;
    s.src[0] = kCoordPlace;
    s.src[1] = kCoordPlace + 1;
    s.texels = 0;
    return s;
}

// Each width of the code: AVX2 and AVX-512.
class BlockCodeTest : public testing::TestWithParam<BlockCode::Isa> {
protected:
    void SetUp() override {
        const bool wide = GetParam() == BlockCode::Isa::Avx512;
        if (os::ProcessorSimdLevel() < (wide ? os::SimdLevel::AVX512 : os::SimdLevel::AVX2)) GTEST_SKIP() << "not here";
        for (int i = 0; i < kWidth * kHeight; ++i) image_[i] = 0x01000000u * (i % 7) + static_cast<uint32_t>(i);
    }

    // The colours of `count` pixels from column `x` of a row whose u
    // advances `step` texels a pixel from `first` (v in row 2), the texture
    // wrapped or clamped.
    std::vector<uint32_t> Row(const BlockCode& code, int x, int count, float first, float step, bool wrap) {
        auto lanes = std::make_unique<float[]>(static_cast<size_t>(kWorkSlots) * kBlock);
        BlockFrame f;
        f.lanes = lanes.get();
        f.out = out_;
        f.x = x;
        f.planeA[0] = step / kWidth;
        f.planeRow[0] = (first - step * static_cast<float>(x)) / kWidth;
        f.planeRow[1] = 2.5f / kHeight;
        f.end = (count + 15) / 16 * 64;
        for (int k = 0; k < kShadeRun / 16; ++k) {
            const int left = count - k * 16;
            f.masks[k] = left >= 16 ? 0xFFFF : left <= 0 ? 0 : static_cast<uint16_t>((1u << left) - 1);
        }
        SampleFrame& s = f.sample[0];
        s.image = image_;
        s.imageAhead = reinterpret_cast<uintptr_t>(image_);
        s.window = image_;
        s.windowLast = kWidth * kHeight - kWindow;
        s.width = kWidth;
        s.height = kHeight;
        s.wrapU = wrap ? kWidth - 1 : -1;
        s.wrapV = wrap ? kHeight - 1 : -1;
        s.lastU = kWidth - 1;
        s.lastV = kHeight - 1;
        s.clampU = s.clampV = !wrap;
        s.stride = kWidth;
        f.sample[1] = s;  // a dependent read of the same image
        code.RunRow(f);
        return std::vector<uint32_t>(out_, out_ + count);
    }

    // The column of u read from the image, wrapped or clamped.
    static int Column(float u, bool wrap) {
        const auto column = static_cast<int>(std::floor(u * kWidth));
        return wrap ? column & (kWidth - 1) : std::clamp(column, 0, kWidth - 1);
    }

    uint32_t image_[kWidth * kHeight];
    alignas(64) uint32_t out_[kShadeRun];
};

// Texels one a pixel, three and seven a pixel (a window of 128 for each
// vector), twenty a pixel (gathered), wrapped past the edges and clamped at
// them, on runs ending inside a vector.
TEST_P(BlockCodeTest, RowCodeReadsTheModelsTexels) {
    const std::unique_ptr<BlockCode> code = BlockCode::Compile({ReadOfT0()}, {}, 0, 0, 0, GetParam());
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(code->Rows());
    struct Case {
        int x, count;
        float first, step;
        bool wrap;
    };
    const Case cases[] = {{0, 256, 0.5f, 1.0f, false},   {5, 37, 100.25f, 3.0f, true}, {3, 64, 2.5f, 20.0f, true},
                          {0, 100, -40.5f, 1.0f, true},  {0, 90, 200.5f, 1.5f, false}, {7, 1, 255.75f, 1.0f, false},
                          {0, 1024, 0.5f, -0.25f, true}, {11, 33, -3.5f, 7.0f, false}, {0, 64, 10.5f, 7.0f, true}};
    for (const Case& c : cases) {
        const std::vector<uint32_t> got = Row(*code, c.x, c.count, c.first, c.step, c.wrap);
        const float a = c.step / kWidth, row = (c.first - c.step * static_cast<float>(c.x)) / kWidth;
        for (int i = 0; i < c.count; ++i) {
            const float u = a * static_cast<float>(c.x + i) + row;
            ASSERT_EQ(got[static_cast<size_t>(i)], image_[2 * kWidth + Column(u, c.wrap)])
                << "run from " << c.x << " step " << c.step << " pixel " << i;
        }
    }
}

// A dependent read: u moved by a sixteenth of the blue byte of the texel
// at u (byte / 255 as the model reads it), then the texel there.
TEST_P(BlockCodeTest, RowCodeReadsAtComputedCoordinates) {
    Step blue;
    blue.kind = StepKind::Unpack;
    blue.texels = 0;
    blue.channel = 2;
    blue.out[0] = kTempSlot + 4;
    Step moved;
    moved.kind = StepKind::Arith;
    moved.opcode = d3d8::shader::kAdd;
    moved.sources = 2;
    moved.modified = true;
    moved.src[0] = kTempSlot + 4;
    moved.src[1] = kCoordPlace;
    for (int k = 0; k < 2; ++k) {
        moved.mul[k] = k == 0 ? 0.0625f : 1.0f;
        moved.add[k] = -0.0f;
        moved.sign[k] = 1.0f;
    }
    moved.out[0] = kTempSlot + 4;
    moved.lo = -8.0f;
    moved.hi = 8.0f;
    Step read = ReadOfT0();
    read.src[0] = kTempSlot + 4;
    read.texels = 1;
    const std::unique_ptr<BlockCode> code = BlockCode::Compile({ReadOfT0(), blue, moved, read}, {}, 0, 0, 1, GetParam());
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(code->Rows());
    for (const bool wrap : {true, false}) {
        for (const float step : {1.0f, 5.0f}) {
            const int x = 3, count = 150;
            const float first = 200.5f;
            const std::vector<uint32_t> got = Row(*code, x, count, first, step, wrap);
            const float a = step / kWidth, row = (first - step * static_cast<float>(x)) / kWidth;
            for (int i = 0; i < count; ++i) {
                const float u = a * static_cast<float>(x + i) + row;
                const uint32_t byte = image_[2 * kWidth + Column(u, wrap)] & 0xFF;
                const float v = static_cast<float>(byte) / 255.0f * 0.0625f + u;
                ASSERT_EQ(got[static_cast<size_t>(i)], image_[2 * kWidth + Column(v, wrap)])
                    << "step " << step << (wrap ? " wrapped" : " clamped") << " pixel " << i;
            }
        }
    }
}

// Reads whose texels all come as runs with alpha take the code's form
// without the checks: the run's texels as they lie, over runs ending inside
// a vector, and rows starting past column 0.  A run whose texels need their
// alpha or'ed in, or a read at coordinates beside a run, takes the code
// that checks: the same texels.
TEST_P(BlockCodeTest, RowCodeReadsRunsOfTexels) {
    Step second = ReadOfT0();
    second.texels = 1;
    const std::unique_ptr<BlockCode> code = BlockCode::Compile({ReadOfT0(), second}, {}, 0, 0, 1, GetParam());
    ASSERT_NE(code, nullptr);
    std::vector<uint32_t> run(kShadeRun + 1);
    for (size_t i = 0; i < run.size(); ++i) run[i] = 0x00F00000u + static_cast<uint32_t>(i * 3);
    struct Case {
        int x, count;
        bool firstRun;  // else read at (u, v)
        uint32_t alpha;
        bool runs;  // the form without checks
    };
    const Case cases[] = {{0, kShadeRun, true, 0, true},
                          {0, 1, true, 0, true},
                          {5, 37, true, 0, true},
                          {3, 8, true, 0, true},
                          {0, 9, true, 0, true},
                          {0, 100, false, 0, false},
                          {0, 100, true, 0xFF000000u, false}};
    for (const Case& c : cases) {
        auto lanes = std::make_unique<float[]>(static_cast<size_t>(kWorkSlots) * kBlock);
        BlockFrame f;
        f.lanes = lanes.get();
        f.out = out_;
        f.x = c.x;
        f.planeA[0] = 1.0f / kWidth;
        f.planeRow[1] = 2.5f / kHeight;
        f.end = (c.count + 15) / 16 * 64;
        for (int k = 0; k < kShadeRun / 16; ++k) {
            const int left = c.count - k * 16;
            f.masks[k] = left >= 16 ? 0xFFFF : left <= 0 ? 0 : static_cast<uint16_t>((1u << left) - 1);
        }
        for (SampleFrame& s : {std::ref(f.sample[0]), std::ref(f.sample[1])}) {
            s.image = image_;
            s.imageAhead = reinterpret_cast<uintptr_t>(image_);
            s.width = kWidth;
            s.height = kHeight;
            s.lastU = kWidth - 1;
            s.lastV = kHeight - 1;
            s.clampU = s.clampV = 1;
            s.stride = kWidth;
        }
        f.sample[0].run = c.firstRun ? run.data() : nullptr;
        f.sample[0].runAhead = reinterpret_cast<uintptr_t>(run.data());
        f.sample[1].run = run.data() + 1;
        f.sample[1].runAhead = reinterpret_cast<uintptr_t>(run.data());
        f.sample[1].alpha = c.alpha;
        f.sample[1].opaque = c.alpha != 0;
        EXPECT_EQ(code->Runs(f), c.runs) << "from " << c.x << " count " << c.count;
        code->RunRow(f);
        for (int i = 0; i < c.count; ++i) {
            ASSERT_EQ(out_[i], run[static_cast<size_t>(i) + 1] | c.alpha) << "from " << c.x << " pixel " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, BlockCodeTest, testing::Values(BlockCode::Isa::Avx2, BlockCode::Isa::Avx512),
                         [](const testing::TestParamInfo<BlockCode::Isa>& info) {
                             return info.param == BlockCode::Isa::Avx512 ? "Avx512" : "Avx2";
                         });

// The runs that take the row code's near form: every coordinate the code
// works out, up to a whole round past the pixels, within half its reach
// (the ends of each plane bound the pixels between), NaN never.
TEST(BlockCodeNear, TakesRunsWhoseCoordinatesStayWithinHalfTheReach) {
    const float half = kNearReach / 2;
    // A run of one vector works out columns x to x + 16 * kWays - 1: with
    // a of 1/64 the last of a run from `from` reaches half the reach, and
    // with a of 1/16 the first of a run from `back`.
    const int from = static_cast<int>(half * 64) - (16 * kWays - 1), back = -static_cast<int>(half * 16);
    struct Case {
        int x, place;
        float a, row;
        bool near;
    };
    const Case cases[] = {{0, 0, 0.0f, half, true},
                          {0, 0, 0.0f, -half, true},
                          {0, 3, 0.0f, std::nextafter(half, kNearReach), false},
                          {0, 11, 0.0f, std::nextafter(-half, -kNearReach), false},
                          {from, 0, 1.0f / 64, 0.0f, true},
                          {from + 1, 0, 1.0f / 64, 0.0f, false},
                          {from + 1, 5, -1.0f / 64, 0.0f, false},
                          {back, 0, 1.0f / 16, 0.0f, true},
                          {back - 1, 0, 1.0f / 16, 0.0f, false},
                          {0, 7, 0.0f, std::nanf(""), false}};
    for (const Case& c : cases) {
        BlockFrame f;
        f.x = c.x;
        f.end = 64;
        f.planeA[c.place] = c.a;
        f.planeRow[c.place] = c.row;
        EXPECT_EQ(BlockCode::Near(f), c.near) << "from " << c.x << " plane " << c.place << ": " << c.a << " * px + " << c.row;
    }
}

}  // namespace
