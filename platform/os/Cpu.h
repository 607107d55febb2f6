// Processor facts: the CPUID instruction, the time-stamp counter, and the
// instruction set the pixel code runs.
#pragma once

#include <cstdint>

namespace os {

struct CpuidRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Whether the processor has the CPUID instruction.
bool HasCpuid();
// Runs CPUID for `leaf` (all zero on a processor without it).
CpuidRegs Cpuid(uint32_t leaf);
// CPUID (to serialise) and then the time-stamp counter (0 when there is none).
uint64_t ReadTimeStampCounter();

// The instruction-set levels every family of pixel kernels is built for,
// each including the ones before it.  Reference: no vector kernel at all,
// the plain code each vector form is tested against gives every pixel.
// SSE2: 128-bit vectors (the x86-64 baseline, with the SSE extensions the
// processor has).  AVX2: 256-bit vectors.  AVX512: 512-bit vectors with the
// F, BW, DQ and VL instructions.
enum class SimdLevel { Reference, SSE2, AVX2, AVX512 };

// The widest level this processor runs.
SimdLevel ProcessorSimdLevel();
// `level` capped by a GLOAM_SIMD setting ("reference", "sse2", "avx2" or
// "avx512"); null or any other text leaves it as it is.  Never raises it.
SimdLevel CapSimdLevel(SimdLevel level, const char* setting);
// The level the kernels choose: the processor's, capped by the environment
// variable GLOAM_SIMD (read once), so the narrower paths can be run and
// measured on a wider processor.
SimdLevel ChosenSimdLevel();
// Instructions some kernels use beyond their level: SSSE3's byte shuffle
// (128-bit kernels) and AVX-512 VBMI's byte permutes (512-bit kernels).
bool ProcessorHasSsse3();
bool ProcessorHasAvx512Vbmi();
// The fused multiply-adds (FMA3) the AVX2 generated code uses.
bool ProcessorHasFma();

}  // namespace os
