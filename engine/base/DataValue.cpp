/*
 * Brings numbers read from data into usable ranges. Clamp, InRange and Cap log each value at once,
 * while HeldValues gathers its entries until Take hands them over.
 */
#include "engine/base/DataValue.h"

#include <algorithm>
#include <utility>

#include "engine/base/DebugLog.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::DataValue {

bool InRange(int32_t value, int32_t low, int32_t high, const char* where) {
    if (value >= low && value <= high) return true;
    DebugLog(SJIS("%s 値が範囲外[%d](%d..%d)"), where, value, low, high);
    return false;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high, const char* where) {
    if (InRange(value, low, high, where)) return value;
    return std::clamp(value, low, high);
}

int32_t Cap(int64_t count, int32_t limit, const char* where) {
    // Tested before the limit, so a negative count gives 0 without a log line.
    if (count <= 0) return 0;
    if (count <= limit) return static_cast<int32_t>(count);
    DebugLog(SJIS("%s 数が上限を超えた[%lld](上限%d)"), where, static_cast<long long>(count), limit);
    return limit;
}

// With a range of 0..100, a value of 250 named "width" returns 100 and records "width 250 to
// 0..100"; a value in range records nothing.
int32_t HeldValues::Hold(int32_t value, int32_t low, int32_t high, std::string_view name) {
    if (value >= low && value <= high) return value;
    std::string entry(name);
    entry.append(" ").append(std::to_string(value));
    entry.append(" to ").append(std::to_string(low)).append("..").append(std::to_string(high));
    m_Entries.push_back(std::move(entry));
    return std::clamp(value, low, high);
}

std::vector<std::string> HeldValues::Take() { return std::exchange(m_Entries, {}); }

}  // namespace TovoGameSDK4th::Base::DataValue
