/*
 * Runs the CPUID queries in the constructor and keeps the feature bits, vendor and brand, so that
 * callers of the shared GetInstance object read stored values.
 */
#include "engine/base/CPUID.h"

#include <cstring>

#include "platform/os/Cpu.h"

namespace TovoGameSDK4th::Base::Auxiliary {
namespace {

struct FeatureBit {
    uint32_t leaf;
    int edxBit;
    uint32_t feature;
};

constexpr FeatureBit kFeatureBits[] = {
    {1, 23, CCPUID::MMX},
    {1, 25, CCPUID::SSE},
    {1, 26, CCPUID::SSE2},
    {0x80000001u, 31, CCPUID::AMD3DNOW},
    {0x80000001u, 30, CCPUID::AMD3DNOWEXT},
};

// Joins the registers' bytes in memory order and cuts the text at the first zero byte; without
// one, find gives npos and substr keeps everything.
std::string RegisterText(std::initializer_list<uint32_t> regs) {
    std::string text;
    for (uint32_t r : regs) {
        char bytes[4];
        memcpy(bytes, &r, 4);
        text.append(bytes, 4);
    }
    return text.substr(0, text.find('\0'));
}

}  // namespace

CCPUID* CCPUID::GetInstance() {
    static CCPUID instance;
    return &instance;
}

CCPUID::CCPUID() {
    if (!os::HasCpuid()) return;
    for (const FeatureBit& bit : kFeatureBits) {
        if (os::Cpuid(bit.leaf).edx & (1u << bit.edxBit)) m_Features |= bit.feature;
    }
    const os::CpuidRegs vendor = os::Cpuid(0);
    // CPUID spreads the vendor text over EBX, EDX and ECX, in that order.
    m_Vendor = RegisterText({vendor.ebx, vendor.edx, vendor.ecx});
    // This leaf reports the highest extended leaf; a value no higher than the leaf itself means
    // there is no brand to read.
    if (os::Cpuid(0x80000000u).eax <= 0x80000000u) return;
    for (uint32_t leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
        const os::CpuidRegs r = os::Cpuid(leaf);
        const std::string part = RegisterText({r.eax, r.ebx, r.ecx, r.edx});
        m_Brand += part;
        if (part.size() < 16) break;  // the brand ends at its first zero byte
    }
}

}  // namespace TovoGameSDK4th::Base::Auxiliary
