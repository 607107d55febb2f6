// The lock of an input device: while it holds, every query of the device
// reports nothing.  It lasts a number of milliseconds or of polls.
#pragma once

#include <cstdint>

#include "engine/base/Timer.h"

namespace TovoGameSDK4th::Base::Input {

class CInputLock {
public:
    // ms not 0: locked until the stopwatch reaches ms; 0 unlocks at once.
    void LockTime(int ms);
    // polls not 0: queries are refused through that many polls and answer
    // again at the poll after them; 0 unlocks at once.
    void LockFrames(int polls);
    // Called at the start of every poll.
    void CountDown();
    bool IsLocked() const { return m_Mode != kNone; }

private:
    enum Mode { kNone = 0, kTime = 1, kPolls = 2 };
    int m_Mode = kNone;
    uint32_t m_Amount = 0;
    Timer::CTimer m_Stopwatch;
};

}  // namespace TovoGameSDK4th::Base::Input
