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
    virtual ~CRandom() = default;

    // Restarts the sequence; the same seed always gives the same outputs.
    void Seed(uint32_t seed);
    // The next tempered 32-bit output.
    uint32_t Next();
    // Next() modulo n; 0 without a draw when n is 0.
    uint32_t Random(uint32_t n);

private:
    void _Generate();

    uint32_t m_State[kStateSize];
    int32_t m_Index = kStateSize;
};

}  // namespace TovoGameSDK4th::Base::Math
