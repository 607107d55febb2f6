// Integer counters that move from one value to another in a number of steps,
// one step per call: every fade, slide, zoom and blink is one of these.
//
// The value is exactly `from` at step 0 and `to` at the last step; the curve
// decides the values in between.  Counters are plain values (copyable).
#pragma once

#include <cstdint>

namespace TovoGameSDK4th::Base::Math {

class ICounter {
public:
    // Defines the run and goes to step 0.  A steps value of 0 counts as 1.
    virtual void Set(int from, int to, int steps) = 0;
    virtual int GetValue() const = 0;
    // One step forward; at the end nothing changes and the result is 1.
    virtual int Next() = 0;
    // One step back; at step 0 nothing changes and the result is 1.
    virtual int Prev() = 0;
    // Jumps to |step| (clamped to 0..steps) and returns the value there.
    virtual int SetCount(int step) = 0;
    virtual int GetCount() const = 0;
    virtual bool IsBegin() const = 0;
    virtual bool IsEnd() const = 0;
    virtual int GetFrom() const = 0;
    virtual int GetTo() const = 0;
    virtual int GetSteps() const = 0;
    virtual ~ICounter() = default;
};

class CCounterBase : public ICounter {
public:
    void Set(int from, int to, int steps) override;
    int GetValue() const override { return m_Value; }
    int Next() override;
    int Prev() override;
    int SetCount(int step) override;
    int GetCount() const override { return m_Step; }
    bool IsBegin() const override { return m_Step == 0; }
    bool IsEnd() const override { return m_Step == m_Steps; }
    int GetFrom() const override { return m_From; }
    int GetTo() const override { return m_To; }
    int GetSteps() const override { return m_Steps; }

protected:
    // The curve strictly between the ends (0 < step < steps).
    virtual int _Calc(int step) const { return step; }
    // Stores the run; `steps` is already positive.
    void _SetRun(int from, int to, int steps);
    void _Update();

    int32_t m_From = 0;
    int32_t m_To = 0;
    int32_t m_Step = 0;
    int32_t m_Steps = 0;
    int32_t m_Value = 0;
};

// from + (to - from) * step / steps in integers; the sign of steps is dropped.
class CLinearCounter : public CCounterBase {
protected:
    int _Calc(int step) const override;
};

// The curves in floating point: value = base + coefficient * shape(x), x
// counted in steps from the base end.  Forward runs start at `from`; a
// negative steps value runs the mirrored curve from the `to` end.
class CCurveCounterBase : public CCounterBase {
public:
    void Set(int from, int to, int steps) override;

protected:
    // The curve's shape x steps from its base end, 0 <= x <= steps; the
    // coefficient scales the shape at x = steps to the whole run.
    virtual double _Shape(int x) const = 0;
    int _Calc(int step) const override;

    double m_Coefficient = 0.0;
    int32_t m_Base = 0;
    bool m_Reversed = false;
};

// Slow first, fast last: from + k * step^2.
class CQuadraticCounter : public CCurveCounterBase {
protected:
    double _Shape(int x) const override;
};

// Fast first, slow last: from + k * ln(step + 1).
class CLogCounter : public CCurveCounterBase {
protected:
    double _Shape(int x) const override;
};

// Fast first, slow last: from + (to - from) * sin(step * 90 degrees / steps).
class CSinCounter : public CCurveCounterBase {
protected:
    double _Shape(int x) const override;
};

}  // namespace TovoGameSDK4th::Base::Math
