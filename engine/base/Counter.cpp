#include "engine/base/Counter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace TovoGameSDK4th::Base::Math {

namespace {

// |v|, with the one negative value that has no positive twin kept in range.
int32_t Magnitude(int v) { return v == INT_MIN ? INT_MAX : (v < 0 ? -v : v); }

}  // namespace

void CCounterBase::Set(int from, int to, int steps) {
    _SetRun(from, to, Magnitude(steps));
    SetCount(0);
}

void CCounterBase::_SetRun(int from, int to, int steps) {
    m_From = from;
    m_To = to;
    m_Steps = steps == 0 ? 1 : steps;
}

int CCounterBase::Next() {
    if (IsEnd()) return 1;
    ++m_Step;
    _Update();
    return m_Value;
}

int CCounterBase::Prev() {
    if (IsBegin()) return 1;
    --m_Step;
    _Update();
    return m_Value;
}

int CCounterBase::SetCount(int step) {
    m_Step = Magnitude(step);
    _Update();
    return m_Value;
}

void CCounterBase::_Update() {
    if (m_Step < 0) m_Step = 0;
    if (m_Step > m_Steps) m_Step = m_Steps;
    if (m_Step == 0) {
        m_Value = m_From;
    } else if (m_Step == m_Steps) {
        m_Value = m_To;
    } else {
        m_Value = _Calc(m_Step);
    }
}

int CLinearCounter::_Calc(int step) const {
    // In 64 bits, so that a wide range cannot overflow; the quotient lies
    // between the ends and fits again.
    const int64_t span = static_cast<int64_t>(m_To) - m_From;
    return static_cast<int32_t>(m_From + span * step / m_Steps);
}

void CCurveCounterBase::Set(int from, int to, int steps) {
    m_Reversed = steps < 0;
    _SetRun(from, to, Magnitude(steps));
    m_Base = m_Reversed ? m_To : m_From;
    const int32_t end = m_Reversed ? m_From : m_To;
    m_Coefficient = (static_cast<double>(end) - m_Base) / _Shape(m_Steps);
    SetCount(0);
}

int CCurveCounterBase::_Calc(int step) const {
    const int x = m_Reversed ? m_Steps - step : step;
    // Rounding cannot carry the value past the ends; the clamp keeps the
    // conversion defined even so.
    const double value = std::clamp(m_Base + m_Coefficient * _Shape(x),
                                    static_cast<double>(std::min(m_From, m_To)),
                                    static_cast<double>(std::max(m_From, m_To)));
    return static_cast<int32_t>(value);
}

double CQuadraticCounter::_Shape(int x) const { return static_cast<double>(int64_t{x} * x); }

double CLogCounter::_Shape(int x) const { return std::log(x + 1.0); }

double CSinCounter::_Shape(int x) const {
    const double degrees = x * 90.0 / m_Steps;
    return std::sin(degrees * std::numbers::pi / 180.0);
}

}  // namespace TovoGameSDK4th::Base::Math
