// A 512-entry sine table in 16.16 fixed point for cheap periodic motion.
// The angle unit is a 512th of a full turn; 128 is a quarter turn.
#pragma once

#include <cstdint>

namespace TovoGameSDK4th::Base::Math {

// Fills the process-wide table; one static instance does so at start-up.
class CSinTable {
public:
    static constexpr int kSize = 512;
    CSinTable();
};

// sin(angle * 2 pi / 512) * 65536, truncated; the angle is taken modulo 512.
int32_t FixedSin(int angle);
// FixedSin / 65536; FloatSin(angle + 128) is the cosine.
float FloatSin(int angle);
// The cosine, FloatSin(angle + 128), for every angle: the quarter turn is
// added to the angle taken modulo 512, so no angle overflows.
float FloatCos(int angle);

}  // namespace TovoGameSDK4th::Base::Math
