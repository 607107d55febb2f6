/*
 * Ends a running lock by elapsed time or by counted polls, and notices either only in CountDown.
 */
#include "engine/base/InputLock.h"

namespace TovoGameSDK4th::Base::Input {

void CInputLock::LockTime(int ms) {
    if (ms == 0) {
        m_Mode = kNone;
        return;
    }
    m_Mode = kTime;
    m_Amount = static_cast<uint32_t>(ms);
    m_Stopwatch.Start();
}

void CInputLock::LockFrames(int polls) {
    m_Mode = polls == 0 ? kNone : kPolls;
    m_Amount = static_cast<uint32_t>(polls);
}

void CInputLock::CountDown() {
    if (m_Mode == kTime) {
        if (static_cast<uint32_t>(m_Stopwatch.GetTime()) >= m_Amount) m_Mode = kNone;
    } else if (m_Mode == kPolls) {
        // Tested before the decrement: LockFrames(2) goes 2, 1, 0 and unlocks at the third poll.
        if (m_Amount-- == 0) m_Mode = kNone;
    }
}

}  // namespace TovoGameSDK4th::Base::Input
