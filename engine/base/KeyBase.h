// The common base of the input devices: polled once per logic step, each key
// or button answers whether it is held, went down or came up since the poll
// before.
#pragma once

#include <type_traits>
#include <utility>

namespace TovoGameSDK4th::Base::Input {

class IKeyBase {
public:
    // Takes a new poll.
    virtual bool Update() = 0;
    // Held in the latest poll.
    virtual bool IsPress(int code) = 0;
    // Held in the latest poll and not in the one before.
    virtual bool IsPush(int code) = 0;
    // Held in the poll before and not in the latest.
    virtual bool IsRelease(int code) = 0;
    virtual ~IKeyBase() = default;
};

// One key across the latest poll and the one before.
struct KeyEdge {
    bool now = false;
    bool before = false;

    bool Press() const { return now; }
    bool Push() const { return now && !before; }
    bool Release() const { return before && !now; }
};

// Calls `op` of a device, or answers false, 0 or nothing without one.
template <class D, class C, class R, class... P, class... A>
R ForwardToDevice(D* device, R (C::*op)(P...), A&&... args) {
    if (device != nullptr) return (device->*op)(std::forward<A>(args)...);
    if constexpr (!std::is_void_v<R>) return R{};
}

}  // namespace TovoGameSDK4th::Base::Input
