/*
 * Measures elapsed milliseconds with pause and preset. CStopwatchTimer banks finished spans in
 * m_Elapsed and keeps the start of the running span in m_StartTime; CTimer forwards its calls to
 * one such stopwatch, picked at construction by the process-wide CTimerInitializer.
 */
#include "engine/base/Timer.h"

#include "platform/os/Clock.h"

namespace TovoGameSDK4th::Base::Timer {

void CStopwatchTimer::Reset() {
    m_Elapsed = 0;
    m_StartTime = 0;
    m_Running = false;
}

void CStopwatchTimer::Start() {
    m_Elapsed = 0;
    m_StartTime = Now();
    m_Running = true;
}

void CStopwatchTimer::Stop() { Pause(); }

void CStopwatchTimer::Pause() {
    if (!m_Running) return;
    // The unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms.
    m_Elapsed += static_cast<int>(Now() - m_StartTime);
    m_StartTime = 0;
    m_Running = false;
}

void CStopwatchTimer::Resume() {
    // The old start time is overwritten without being banked, so a running stopwatch needs Pause
    // first, as in GetTime.
    m_StartTime = Now();
    m_Running = true;
}

int CStopwatchTimer::GetTime() {
    if (!m_Running) return m_Elapsed;
    // Pause banks the running span and Resume opens a new one, so the total is current and the
    // stopwatch keeps running.
    Pause();
    Resume();
    return m_Elapsed;
}

void CStopwatchTimer::SetTime(int ms) {
    m_Elapsed = ms;
    m_StartTime = Now();
    m_Running = true;
}

uint32_t CNormalTimer::Now() const { return os::TickCount(); }
uint32_t CTickTimer::Now() const { return os::TickCount(); }

CTimerInitializer::CTimerInitializer() {
    // The program's clock always counts whole milliseconds: the fine period
    // is in force from the start and needs no raising or restoring.
    m_FinePeriod = true;
}

CTimerInitializer& CTimerInitializer::GetInstance() {
    return *Thread::LazySingleton<CTimerInitializer>::GetInstance();
}

CTimer::CTimer() {
    if (CTimerInitializer::GetInstance().IsFinePeriod()) {
        m_Impl = std::make_unique<CNormalTimer>();
    } else {
        m_Impl = std::make_unique<CTickTimer>();
    }
}

void CTimer::Reset() { if (m_Impl) m_Impl->Reset(); }
void CTimer::Start() { if (m_Impl) m_Impl->Start(); }
void CTimer::Stop() { if (m_Impl) m_Impl->Stop(); }
void CTimer::Pause() { if (m_Impl) m_Impl->Pause(); }
void CTimer::Resume() { if (m_Impl) m_Impl->Resume(); }
int CTimer::GetTime() { return m_Impl ? m_Impl->GetTime() : 0; }
void CTimer::SetTime(int ms) { if (m_Impl) m_Impl->SetTime(ms); }

}  // namespace TovoGameSDK4th::Base::Timer
