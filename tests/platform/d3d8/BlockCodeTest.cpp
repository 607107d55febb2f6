// The generated code on its own: hand-made steps run over a frame, against
// texels and values worked out here.  (The compiled-program suites compare
// it with the interpreter; this one also fails when no code is generated.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/d3d8/BlockCode.h"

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

class BlockCodeTest : public testing::Test {
protected:
    void SetUp() override {
        if (!CpuHasAvx512Vl()) GTEST_SKIP() << "no AVX-512 here";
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
        s.stride = kWidth;
        code.RunRow(f);
        return std::vector<uint32_t>(out_, out_ + count);
    }

    uint32_t image_[kWidth * kHeight];
    alignas(64) uint32_t out_[kShadeRun];
};

// Texels one a pixel, three a pixel (one window of 128 for each vector),
// twenty a pixel (gathered), wrapped past the edges and clamped at them, on
// runs ending inside a vector.
TEST_F(BlockCodeTest, RowCodeReadsTheModelsTexels) {
    const std::unique_ptr<BlockCode> code = BlockCode::Compile({ReadOfT0()}, {}, 0, 0, 0);
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(code->Rows());
    struct Case {
        int x, count;
        float first, step;
        bool wrap;
    };
    const Case cases[] = {{0, 256, 0.5f, 1.0f, false},   {5, 37, 100.25f, 3.0f, true}, {3, 64, 2.5f, 20.0f, true},
                          {0, 100, -40.5f, 1.0f, true},  {0, 90, 200.5f, 1.5f, false}, {7, 1, 255.75f, 1.0f, false},
                          {0, 1024, 0.5f, -0.25f, true}, {11, 33, -3.5f, 7.0f, false}};
    for (const Case& c : cases) {
        const std::vector<uint32_t> got = Row(*code, c.x, c.count, c.first, c.step, c.wrap);
        const float a = c.step / kWidth, row = (c.first - c.step * static_cast<float>(c.x)) / kWidth;
        for (int i = 0; i < c.count; ++i) {
            const float u = a * static_cast<float>(c.x + i) + row;
            const auto column = static_cast<int>(std::floor(u * kWidth));
            const int x = c.wrap ? column & (kWidth - 1) : std::clamp(column, 0, kWidth - 1);
            ASSERT_EQ(got[static_cast<size_t>(i)], image_[2 * kWidth + x])
                << "run from " << c.x << " step " << c.step << " pixel " << i;
        }
    }
}

}  // namespace
