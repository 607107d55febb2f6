// The Mersenne Twister MT19937 with the seeding routine of its first (1998)
// reference program.  One object per user; not thread-safe.
#pragma once

#include <cstdint>

namespace TovoGameSDK4th::Base::Math {

class CRandom {
public:
    static constexpr int kStateSize = 624;

    // Seeded from the millisecond clock: two generators made in the same
    // millisecond give the same sequence.
    CRandom();
    // Seeded with `seed`, as Seed(seed) does.
    explicit CRandom(uint32_t seed) { Seed(seed); }
    virtual ~CRandom() = default;

    // Restarts the sequence; the same seed always gives the same outputs.
    void Seed(uint32_t seed);
    // The next tempered 32-bit output.
    uint32_t Next() {
        if (m_Index >= kStateSize) _Generate();
        uint32_t y = m_State[m_Index++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }
    // Next() modulo n (a mask for powers of two); 0 without a draw when n is 0.
    uint32_t Random(uint32_t n) {
        if (n == 0) return 0;
        const uint32_t y = Next();
        return (n & (n - 1)) == 0 ? y & (n - 1) : y % n;
    }

private:
    static constexpr int kMiddle = 397;
    void _Generate();

    uint32_t m_State[kStateSize];
    int32_t m_Index = kStateSize;
};

}  // namespace TovoGameSDK4th::Base::Math
