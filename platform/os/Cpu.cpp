#include "platform/os/Cpu.h"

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

}  // namespace os
