// The one place where an application object meets its interval timer's
// class: it makes, reaches and deletes the timer through these three calls.
#pragma once

namespace TovoGameSDK4th::Base::Timer {
class IIntervalTimer;
}
namespace TovoGameSDK4th::Base::Thread {
class IThread;
}

namespace TovoGameSDK4th::Base::AppFrame {

// A new interval timer whose thread does not run yet: the application starts
// it with its own thread (null where the program is built without one).
Timer::IIntervalTimer* CreateApplicationIntervalTimer();
// Starts the timer's thread unless it runs; false when it cannot start.
bool StartApplicationIntervalTimer(Timer::IIntervalTimer* timer);
// The timer's own thread (null for a null timer).
Thread::IThread* GetIntervalTimerThread(Timer::IIntervalTimer* timer);
void DeleteApplicationIntervalTimer(Timer::IIntervalTimer* timer);

}  // namespace TovoGameSDK4th::Base::AppFrame
