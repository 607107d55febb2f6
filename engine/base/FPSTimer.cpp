/*
 * Wait measures against a due time that moves on by one step a frame, so a late frame shortens the
 * sleeps after it until the loop has caught up.
 */
#include "engine/base/FPSTimer.h"

#include "platform/os/Clock.h"

namespace TovoGameSDK4th::Base::Timer {

namespace {
constexpr uint32_t kForgetLateMs = 250;
}

CFPSTimer::CFPSTimer() {
    SetFPS(60);
    Reset();
}

void CFPSTimer::BeginFrame() { m_Stopwatch.Start(); }

int CFPSTimer::GetFrameTime() {
    const int t = m_Stopwatch.GetTime();
    if (static_cast<uint32_t>(t) < 2 * (m_Period >> 16)) return t;
    // A frame of two periods or more (32 ms at 60 fps) restarts the schedule, so the stall is not
    // caught up.
    Reset();
    return t;
}

void CFPSTimer::Wait() {
    const uint32_t now = os::TickCount();
    // At 60 fps the period is 1092266, which gives steps of 16, 17, 16 and 17 ms.
    m_Accumulator = (m_Accumulator & 0xFFFF) + m_Period;
    const uint32_t step = m_Accumulator >> 16;
    const uint32_t elapsed = now - m_Due;
    if (elapsed < step) {
        os::Sleep(step - elapsed);
        m_Due += step;
        m_Skip = false;
        return;
    }
    // With a 16 ms step, 70 ms elapsed are 54 ms late, past the 48 that start skipping.
    uint32_t late = elapsed - step;
    if (late > kForgetLateMs) late = 0;
    m_Skip = late >= 3 * step;
    m_Due = now - late;
    os::Sleep(0);
}

void CFPSTimer::Reset() {
    // A rate of 0 would divide by zero below; the old period stays in force.
    if (m_FPS == 0) return;
    m_Stopwatch.Start();
    m_Due = os::TickCount();
    m_Period = 65536000u / static_cast<uint32_t>(m_FPS);
    m_Accumulator = 0;
    m_Skip = false;
}

void CFPSTimer::SetFPS(int fps) {
    if (fps == m_FPS) return;
    m_FPS = fps;
    Reset();
}

}  // namespace TovoGameSDK4th::Base::Timer

