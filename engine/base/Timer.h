// Millisecond stopwatches.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/Singleton.h"

namespace TovoGameSDK4th::Base::Timer {

class ITimer {
public:
    virtual void Reset() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual int GetTime() = 0;
    virtual void SetTime(int ms) = 0;
    virtual ~ITimer() = default;
};

// A stopwatch over one millisecond counter.  The two kinds differ only in the
// counter they read; here both read the program's clock.
class CStopwatchTimer : public ITimer {
public:
    void Reset() override;
    void Start() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    int GetTime() override;
    void SetTime(int ms) override;

protected:
    virtual uint32_t Now() const = 0;

private:
    int m_Elapsed = 0;
    uint32_t m_StartTime = 0;
    // A stopped stopwatch keeps its elapsed time: Stop, Pause and GetTime
    // add nothing to it until Start, Resume or SetTime runs it again.
    bool m_Running = false;
};

// Reads the multimedia timer (timeGetTime).
class CNormalTimer : public CStopwatchTimer {
protected:
    uint32_t Now() const override;
};

// Reads the tick counter (GetTickCount).
class CTickTimer : public CStopwatchTimer {
protected:
    uint32_t Now() const override;
};

// Chooses the clock of every CTimer once per process.
class CTimerInitializer {
public:
    static CTimerInitializer& GetInstance();
    virtual ~CTimerInitializer() = default;
    // True when the 1 ms timer resolution is in force.
    bool IsFinePeriod() const { return m_FinePeriod; }

private:
    friend class Thread::LazySingleton<CTimerInitializer>;
    CTimerInitializer();
    bool m_FinePeriod = false;
};

class CTimer : public ITimer {
public:
    CTimer();
    void Reset() override;
    void Start() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    int GetTime() override;
    void SetTime(int ms) override;

private:
    std::unique_ptr<ITimer> m_Impl;
};

}  // namespace TovoGameSDK4th::Base::Timer
