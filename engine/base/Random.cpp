#include "engine/base/Random.h"

#include "platform/os/Clock.h"

namespace TovoGameSDK4th::Base::Math {

namespace {

constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

// The next word of the recurrence from words i, i + 1 and i + 397 (mod 624).
uint32_t Twist(uint32_t current, uint32_t next, uint32_t middle) {
    const uint32_t y = (current & kUpperMask) | (next & kLowerMask);
    return middle ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}

}  // namespace

CRandom::CRandom() { Seed(os::TickCount()); }

void CRandom::Seed(uint32_t seed) {
    for (uint32_t& word : m_State) {
        word = seed & 0xFFFF0000u;
        seed = 69069u * seed + 1u;
        word |= seed >> 16;
        seed = 69069u * seed + 1u;
    }
    m_Index = kStateSize;
}

// Three stretches, so that no index needs wrapping: word i + 397 lies
// ahead, then (from word 227 on) wraps to i - 227; the last word's next is
// word 0.  Words are rewritten in order, as the recurrence reads them.
void CRandom::_Generate() {
    int i = 0;
    for (; i < kStateSize - kMiddle; ++i) m_State[i] = Twist(m_State[i], m_State[i + 1], m_State[i + kMiddle]);
    for (; i < kStateSize - 1; ++i) m_State[i] = Twist(m_State[i], m_State[i + 1], m_State[i + kMiddle - kStateSize]);
    m_State[i] = Twist(m_State[i], m_State[0], m_State[kMiddle - 1]);
    m_Index = 0;
}

}  // namespace TovoGameSDK4th::Base::Math
