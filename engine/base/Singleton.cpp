/*
 * Hands out one process-wide lock, built on the first call.
 */
#include "engine/base/Singleton.h"

namespace TovoGameSDK4th::Base::Thread {

CCriticalSection& GetSingletonLock() {
    static CCriticalSection s_Lock;
    return s_Lock;
}

}  // namespace TovoGameSDK4th::Base::Thread
