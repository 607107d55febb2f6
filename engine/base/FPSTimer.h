// Frame pacing: sleeps until the next frame is due, keeps the long-run rate
// exact with a 16.16 fixed-point period, and asks the frame loop to skip
// drawing while it is three or more frames behind.
#pragma once

#include <cstdint>

#include "engine/base/Timer.h"

namespace TovoGameSDK4th::Base::Timer {

// The most frames a second a setting asks for: what the fastest displays
// show.  A frame then still lasts a few milliseconds, which the pacing and
// the talk manager's frame counts (milliseconds times the rate) rest on.
constexpr int kMaxFPS = 240;

class IFPSTimer {
public:
    virtual void BeginFrame() = 0;
    virtual int GetFrameTime() = 0;
    virtual void Wait() = 0;
    virtual bool IsSkipFrame() = 0;
    virtual void Reset() = 0;
    virtual void SetFPS(int fps) = 0;
    virtual int GetFPS() = 0;
    virtual ~IFPSTimer() = default;
};

class CFPSTimer : public IFPSTimer {
public:
    CFPSTimer();
    void BeginFrame() override;
    int GetFrameTime() override;
    void Wait() override;
    bool IsSkipFrame() override { return m_Skip; }
    void Reset() override;
    void SetFPS(int fps) override;
    int GetFPS() override { return m_FPS; }

private:
    int m_FPS = 0;
    uint32_t m_Due = 0;
    uint32_t m_Period = 0;       // 16.16 milliseconds
    uint32_t m_Accumulator = 0;  // low 16 bits: fraction carried between frames
    bool m_Skip = false;
    CTimer m_Stopwatch;
};

}  // namespace TovoGameSDK4th::Base::Timer
