#include "engine/base/AppIntervalTimer.h"

#if __has_include("engine/base/IntervalTimer.h")
#include "engine/base/IntervalTimer.h"
#define GLOAM_HAS_INTERVAL_TIMER 1
#endif

namespace TovoGameSDK4th::Base::AppFrame {

#ifdef GLOAM_HAS_INTERVAL_TIMER
Timer::IIntervalTimer* CreateApplicationIntervalTimer() { return new Timer::CIntervalTimer; }

Thread::IThread* GetIntervalTimerThread(Timer::IIntervalTimer* timer) {
    return static_cast<Timer::CIntervalTimer*>(timer);
}

void DeleteApplicationIntervalTimer(Timer::IIntervalTimer* timer) { delete timer; }
#else
Timer::IIntervalTimer* CreateApplicationIntervalTimer() { return nullptr; }
Thread::IThread* GetIntervalTimerThread(Timer::IIntervalTimer*) { return nullptr; }
void DeleteApplicationIntervalTimer(Timer::IIntervalTimer*) {}
#endif

}  // namespace TovoGameSDK4th::Base::AppFrame
