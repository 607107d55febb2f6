// Arithmetic on numbers that come from data: scenario commands, layout and
// list files, scripts and saves.  Such a number may be anything its field
// can hold, so sums, products and negations of it saturate at the type's
// limits instead of overflowing, and a value that must lie in a range is
// brought into it with one log line that names the place.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace TovoGameSDK4th::Base::DataValue {

template <std::integral T>
constexpr T Add(T a, T b) {
    T sum{};
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

template <std::integral T>
constexpr T Sub(T a, T b) {
    T difference{};
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

template <std::integral T>
constexpr T Mul(T a, T b) {
    T product{};
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

template <std::signed_integral T>
constexpr T Neg(T a) {
    return a == std::numeric_limits<T>::min() ? std::numeric_limits<T>::max() : static_cast<T>(-a);
}

// `value` converted to T, truncated toward zero as a cast does; a value
// beyond T's range gives the nearer limit and NaN gives 0, where a cast of
// either would be undefined.
template <std::integral T>
constexpr T FromFloat(double value) {
    if (value != value) return 0;
    if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// `value` brought into [low, high].  A value outside logs one line naming
// `where` (a "CClass::Operation()" and what the value is) with the value
// and the range.
int32_t Clamp(int32_t value, int32_t low, int32_t high, const char* where);
// The same check without changing the value: whether it lies in range,
// logging as Clamp does when it does not.
bool InRange(int32_t value, int32_t low, int32_t high, const char* where);

// A count of things to make from data (elements, particles, strips) capped
// at `limit` with one log line naming `where`; a negative count is 0.
int32_t Cap(int64_t count, int32_t limit, const char* where);

// No screen or picture is wider or taller than this: a place further out
// than it either way shows nothing that a nearer one would not, and sums of
// such places and sizes stay far inside int.
constexpr int32_t kFarthestPlace = 16384;

// A side of the screen as the settings give it, at most kFarthestPlace; a
// settings file that gives none (0 or less) leaves the farthest.
constexpr int32_t ScreenSide(int32_t side) { return side > 0 && side < kFarthestPlace ? side : kFarthestPlace; }

// The values of one settings or layout file brought into the ranges its
// reader can use, gathered for the file's log line ("name value to low..high"
// for each, in the order held; as many lines as they take).
class HeldValues {
public:
    int32_t Hold(int32_t value, int32_t low, int32_t high, std::string_view name);
    // A place on the screen: within kFarthestPlace either way.
    int32_t HoldPlace(int32_t value, std::string_view name) {
        return Hold(value, -kFarthestPlace, kFarthestPlace, name);
    }
    bool Empty() const { return m_Entries.empty(); }
    // What was held since the last call, one entry a value, and forgets it.
    std::vector<std::string> Take();

private:
    std::vector<std::string> m_Entries;
};

}  // namespace TovoGameSDK4th::Base::DataValue
