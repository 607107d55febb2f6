/*
 * Converts between the timer interface and CIntervalTimer, so callers need not know that class.
 * The casts are unchecked: only a CIntervalTimer or null may be passed in.
 */
#include "engine/base/AppIntervalTimer.h"

#include "engine/base/IntervalTimer.h"

namespace TovoGameSDK4th::Base::AppFrame {

Timer::IIntervalTimer* CreateApplicationIntervalTimer() { return new Timer::CIntervalTimer(false); }

bool StartApplicationIntervalTimer(Timer::IIntervalTimer* timer) {
    auto* intervalTimer = static_cast<Timer::CIntervalTimer*>(timer);
    if (intervalTimer == nullptr) return false;
    // A timer already running counts as success, so a repeated start is harmless.
    return intervalTimer->IsRunning() || intervalTimer->StartThread();
}

Thread::IThread* GetIntervalTimerThread(Timer::IIntervalTimer* timer) {
    return static_cast<Timer::CIntervalTimer*>(timer);
}

void DeleteApplicationIntervalTimer(Timer::IIntervalTimer* timer) { delete timer; }

}  // namespace TovoGameSDK4th::Base::AppFrame
