// The reference count of the platform's COM-style objects: AddRef and
// Release of `Interface` (which declares them pure virtual, with a protected
// virtual destructor).  Objects start with one reference, the creator's; the
// last Release calls LastReleased, which deletes the object unless the class
// has more to do.  Counting is atomic: objects are shared across threads.
#pragma once

#include <atomic>

#include "platform/os/WinTypes.h"

namespace os {

template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) LastReleased();
        return left;
    }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    // Runs once, when the count reaches 0.
    virtual void LastReleased() { delete this; }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace os
