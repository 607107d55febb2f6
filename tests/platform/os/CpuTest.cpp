#include "platform/os/Cpu.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using os::SimdLevel;

// GLOAM_SIMD caps the detected level by name and never raises it.
TEST(SimdLevel, SettingCapsTheDetectedLevel) {
    const struct {
        SimdLevel detected;
        const char* setting;
        SimdLevel expected;
    } kCases[] = {
        {SimdLevel::AVX512, nullptr, SimdLevel::AVX512},        {SimdLevel::AVX512, "avx2", SimdLevel::AVX2},
        {SimdLevel::AVX512, "sse2", SimdLevel::SSE2},           {SimdLevel::AVX512, "reference", SimdLevel::Reference},
        {SimdLevel::AVX2, "avx512", SimdLevel::AVX2},           {SimdLevel::SSE2, "avx2", SimdLevel::SSE2},
        {SimdLevel::AVX512, "AVX2", SimdLevel::AVX512},         {SimdLevel::AVX2, "", SimdLevel::AVX2},
        {SimdLevel::Reference, "avx512", SimdLevel::Reference},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(os::CapSimdLevel(c.detected, c.setting), c.expected) << (c.setting ? c.setting : "(unset)");
    }
}

TEST(SimdLevel, ChosenLevelIsTheProcessorsCappedByTheEnvironment) {
    // The level is read once a process: each setting in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* setting : {"reference", "sse2", "avx2", "avx512"}) {
        SCOPED_TRACE(setting);
        EXPECT_EXIT(
            {
                setenv("GLOAM_SIMD", setting, 1);
                const bool capped = os::ChosenSimdLevel() == os::CapSimdLevel(os::ProcessorSimdLevel(), setting);
                std::_Exit(capped ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(SimdLevel, WiderInstructionsBelongToTheirLevel) {
    // x86-64 processors all have SSE2; VBMI only comes with the rest of AVX-512.
    EXPECT_GE(os::ProcessorSimdLevel(), SimdLevel::SSE2);
    if (os::ProcessorHasAvx512Vbmi()) {
        EXPECT_EQ(os::ProcessorSimdLevel(), SimdLevel::AVX512);
    }
    if (os::ProcessorSimdLevel() >= SimdLevel::AVX2) {
        EXPECT_TRUE(os::ProcessorHasSsse3());
    }
}

}  // namespace
