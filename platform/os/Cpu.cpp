/*
 * Answers questions about the processor through compiler built-ins on x86, and with zero, false or
 * Reference elsewhere. The level for the kernels starts as the detected one and is then lowered by
 * the environment setting. Levels and feature flags are held in function statics, worked out on
 * first use, so a later change to the environment has no effect.
 */
#include "platform/os/Cpu.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define GLOAM_X86 1
#endif

namespace os {

bool HasCpuid() {
#ifdef GLOAM_X86
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

CpuidRegs Cpuid(uint32_t leaf) {
    CpuidRegs r;
#ifdef GLOAM_X86
    if (HasCpuid()) __cpuid(leaf, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
#endif
    return r;
}

uint64_t ReadTimeStampCounter() {
#ifdef GLOAM_X86
    Cpuid(0);
    return __rdtsc();
#else
    return 0;
#endif
}

SimdLevel ProcessorSimdLevel() {
#ifdef GLOAM_X86
    static const SimdLevel level = [] {
        // All four features must be present; a processor with avx512f but not avx512vl falls
        // through to the AVX2 test.
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
            return SimdLevel::AVX512;
        }
        if (__builtin_cpu_supports("avx2")) return SimdLevel::AVX2;
        return __builtin_cpu_supports("sse2") ? SimdLevel::SSE2 : SimdLevel::Reference;
    }();
    return level;
#else
    return SimdLevel::Reference;
#endif
}

SimdLevel CapSimdLevel(SimdLevel level, const char* setting) {
    if (setting == nullptr) return level;
    static constexpr struct {
        const char* name;
        SimdLevel level;
    } kNames[] = {{"reference", SimdLevel::Reference},
                  {"sse2", SimdLevel::SSE2},
                  {"avx2", SimdLevel::AVX2},
                  {"avx512", SimdLevel::AVX512}};
    for (const auto& n : kNames) {
        // The enumerators are declared from narrowest to widest, so the smaller one wins: "sse2"
        // on an AVX2 processor gives SSE2, while "avx512" there leaves AVX2.
        if (std::strcmp(setting, n.name) == 0) return n.level < level ? n.level : level;
    }
    return level;
}

SimdLevel ChosenSimdLevel() {
    static const SimdLevel level = CapSimdLevel(ProcessorSimdLevel(), std::getenv("GLOAM_SIMD"));
    return level;
}

bool ProcessorHasSsse3() {
#ifdef GLOAM_X86
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

bool ProcessorHasFma() {
#ifdef GLOAM_X86
    static const bool has = __builtin_cpu_supports("fma");
    return has;
#else
    return false;
#endif
}

bool ProcessorHasAvx512Vbmi() {
#ifdef GLOAM_X86
    // Rests on the detected level, not the chosen one, so a GLOAM_SIMD cap does not turn this
    // false.
    static const bool has = ProcessorSimdLevel() == SimdLevel::AVX512 && __builtin_cpu_supports("avx512vbmi");
    return has;
#else
    return false;
#endif
}

}  // namespace os
