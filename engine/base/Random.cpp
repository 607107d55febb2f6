#include "engine/base/Random.h"

#include "platform/os/Clock.h"

namespace TovoGameSDK4th::Base::Math {

namespace {

constexpr int kMiddle = 397;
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

void CRandom::_Generate() {
    for (int i = 0; i < kStateSize; ++i) {
        const int next = (i + 1) % kStateSize;
        const int middle = (i + kMiddle) % kStateSize;
        m_State[i] = Twist(m_State[i], m_State[next], m_State[middle]);
    }
    m_Index = 0;
}

uint32_t CRandom::Next() {
    if (m_Index >= kStateSize) _Generate();
    uint32_t y = m_State[m_Index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

uint32_t CRandom::Random(uint32_t n) { return n == 0 ? 0 : Next() % n; }

}  // namespace TovoGameSDK4th::Base::Math
