// Named actions of the game: each virtual key 0-254 is a list of (device,
// code) bindings, and is pressed, pushed or released when any binding is.
#pragma once

#include <array>
#include <vector>

#include "engine/base/KeyBase.h"

namespace TovoGameSDK4th::Base::Input {

class CVirtualKey {
public:
    static constexpr int kKeys = 255;

    virtual ~CVirtualKey() = default;

    // Appends the binding unless the same device and code are bound to the
    // key already.  Keys outside 0-254 and null devices are refused.  The
    // device must outlive this object.
    void Bind(int key, IKeyBase* device, int code);
    // False for a key without bindings or outside 0-254.
    bool IsPress(int key);
    bool IsPush(int key);
    bool IsRelease(int key);

private:
    struct Binding {
        IKeyBase* device;
        int code;
    };
    // True at the first binding, in the order bound, whose `query` answers true.
    bool Any(int key, bool (IKeyBase::*query)(int));

    std::array<std::vector<Binding>, kKeys> m_Bindings;
};

}  // namespace TovoGameSDK4th::Base::Input
