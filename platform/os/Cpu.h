// Processor facts: the CPUID instruction and the time-stamp counter.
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

}  // namespace os
