/*
 * Keeps a total and a used count behind one mutex, which each function locks for its whole body.
 * Reserving and freeing only move the used count and allocate nothing, so callers must give back
 * the sizes they took. Shrinking the total can leave more in use than it allows.
 */
#include "platform/os/VideoMemory.h"

#include <algorithm>
#include <mutex>

namespace os {
namespace {

struct Pool {
    std::mutex mutex;
    uint64_t total = kDefaultVideoMemoryBytes;
    uint64_t used = 0;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

uint32_t VideoMemoryTotal() {
    std::lock_guard lock(ThePool().mutex);
    return static_cast<uint32_t>(ThePool().total);
}

void SetVideoMemoryTotal(uint32_t bytes) {
    std::lock_guard lock(ThePool().mutex);
    ThePool().total = bytes;
}

uint32_t VideoMemoryFree() {
    Pool& p = ThePool();
    std::lock_guard lock(p.mutex);
    return p.used >= p.total ? 0u : static_cast<uint32_t>(p.total - p.used);
}

uint64_t VideoMemoryUsed() {
    std::lock_guard lock(ThePool().mutex);
    return ThePool().used;
}

bool ReserveVideoMemory(uint64_t bytes) {
    Pool& p = ThePool();
    std::lock_guard lock(p.mutex);
    // Subtracting from the total avoids the wrap that used + bytes could cause: with total 100 and
    // used 60, 40 fits and 41 does not.
    if (bytes > p.total || p.used > p.total - bytes) return false;
    p.used += bytes;
    return true;
}

void FreeVideoMemory(uint64_t bytes) {
    Pool& p = ThePool();
    std::lock_guard lock(p.mutex);
    p.used -= std::min(bytes, p.used);
}

void ResetVideoMemory() {
    Pool& p = ThePool();
    std::lock_guard lock(p.mutex);
    p.total = kDefaultVideoMemoryBytes;
    p.used = 0;
}

}  // namespace os
