// The instruction-set level the device draws at: GLOAM_SIMD=reference leaves
// every pixel to the plain code the kernels are tested against (the general
// path, the program interpreter); the other levels run their kernels.  The
// level is read once a process: each case runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <typeinfo>

#include "ShaderFixture.h"
#include "platform/d3d8/ShaderCompilers.h"
#include "platform/d3d8/SpanKernel.h"
#include "platform/os/Cpu.h"

namespace {

// Whether the device's own compiler hands out the interpreter.
bool ProgramsInterpreted() {
    const std::vector<DWORD> tokens = d3d8test::Assemble("ps.1.1\ntex t0\nmov r0, t0\n");
    const auto built = d3d8::BuiltInPixelShaderCompiler().Compile(tokens);
    const auto reference = d3d8::ReferencePixelShaderCompiler().Compile(tokens);
    return built && reference && typeid(*built) == typeid(*reference);
}

class SimdLevelTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SimdLevelTest, ReferenceRunsNoKernelAndInterpretsPrograms) {
    EXPECT_EXIT(
        {
            setenv("GLOAM_SIMD", "reference", 1);
            const bool plain =
                d3d8::CurrentSpanKernel() == nullptr && d3d8::CurrentColorSpan() == nullptr && ProgramsInterpreted();
            std::_Exit(plain ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SimdLevelTest, Sse2RunsItsKernelsAndCompiledPrograms) {
    EXPECT_EXIT(
        {
            setenv("GLOAM_SIMD", "sse2", 1);
            const bool sse2 = d3d8::CurrentSpanKernel() == d3d8::DrawSpanSse2 &&
                              d3d8::CurrentColorSpan() == d3d8::BlendColorsSse2 && !ProgramsInterpreted();
            std::_Exit(sse2 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SimdLevelTest, Avx2IsCappedAtItsKernels) {
    if (os::ProcessorSimdLevel() < os::SimdLevel::AVX2) GTEST_SKIP() << "no AVX2 here";
    EXPECT_EXIT(
        {
            setenv("GLOAM_SIMD", "avx2", 1);
            std::_Exit(d3d8::CurrentSpanKernel() == d3d8::DrawSpanAvx2 && !ProgramsInterpreted() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
