// The shared 8-bit multiply table: entry (b * 256 + a) = floor(a * b / 255).
#pragma once

#include <cstdint>

namespace TovoGameSDK4th::Base::Graphics {

extern uint8_t g_MulTable[65536];

// Builds g_MulTable; called once at start-up before any other thread exists.
void InitBlendTables();

inline uint8_t MulAlpha(uint8_t a, uint8_t b) { return g_MulTable[b * 256 + a]; }
inline uint8_t MulTableLookup(uint16_t index) { return g_MulTable[index]; }

}  // namespace TovoGameSDK4th::Base::Graphics
