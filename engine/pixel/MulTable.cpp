/*
 * Fills the multiply table the pixel blends read; until it runs, every product reads 0.
 */
#include "engine/pixel/MulTable.h"

namespace TovoGameSDK4th::Base::Graphics {

uint8_t g_MulTable[65536];

void InitBlendTables() {
    for (int a = 0; a < 256; ++a) {
        int sum = 0;
        for (int b = 0; b < 256; ++b) {
            // Here sum equals a * b: 128 and 128 give 16384 / 255 = 64.
            g_MulTable[b * 256 + a] = static_cast<uint8_t>(sum / 255);
            sum += a;
        }
    }
}

}  // namespace TovoGameSDK4th::Base::Graphics
