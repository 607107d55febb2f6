// One process-wide registration slot per interface type (presenter, shader
// compilers): set by the layer that provides it, read by the device.
#pragma once

#include <atomic>

namespace d3d8 {

template <class Interface>
std::atomic<Interface*>& Registered() {
    static std::atomic<Interface*> slot{nullptr};
    return slot;
}

}  // namespace d3d8
