#include "engine/base/SinTable.h"

#include <cmath>
#include <numbers>

namespace TovoGameSDK4th::Base::Math {

namespace {

int32_t g_SinTable[CSinTable::kSize];

// Built before the program's entry function runs; the table never changes
// afterwards.
const CSinTable g_SinTableBuilder;

}  // namespace

CSinTable::CSinTable() {
    for (int i = 0; i < kSize; ++i) {
        const double turn = i * 2.0 * std::numbers::pi / kSize;
        g_SinTable[i] = static_cast<int32_t>(std::sin(turn) * 65536.0);
    }
}

int32_t FixedSin(int angle) { return g_SinTable[angle & (CSinTable::kSize - 1)]; }

float FloatSin(int angle) { return static_cast<float>(FixedSin(angle) / 65536.0); }

float FloatCos(int angle) { return FloatSin((angle & (CSinTable::kSize - 1)) + CSinTable::kSize / 4); }

}  // namespace TovoGameSDK4th::Base::Math
