// One slider of the settings screen: a frame, a fill whose width is the
// full scale, and a knob.  The geometry of the value's fill and knob and
// the value a click or a drag gives.  A slider without a fill picture
// (width 0) has no scale: it takes no input and draws nothing.
#pragma once

#include <algorithm>

#include "platform/os/WinTypes.h"

class CConfigSlider {
public:
    struct Layout {
        int valueIndex;  // into the system values A
        int full;        // the value at the right end
        POINT frame;     // the frame picture's place
        POINT origin;    // where the fill starts
        int knobBase;    // the knob's x at value 0
        int label;       // the label effect
    };

    CConfigSlider() = default;
    explicit CConfigSlider(const Layout& layout) : m_Layout(layout) {}

    // The sizes of the frame, fill and knob pictures.
    void SetSizes(SIZE frame, SIZE fill, SIZE knob) {
        m_Frame = frame;
        m_Fill = fill;
        m_Knob = knob;
    }
    const Layout& GetLayout() const { return m_Layout; }
    SIZE GetFrameSize() const { return m_Frame; }
    bool IsUsable() const { return m_Fill.cx > 0 && m_Layout.full > 0; }
    int Clamp(int value) const { return std::clamp(value, 0, m_Layout.full); }
    // Pixels of the fill shown at the value.
    int FillWidth(int value) const { return IsUsable() ? m_Fill.cx * Clamp(value) / m_Layout.full : 0; }
    int FillHeight() const { return m_Fill.cy; }
    POINT KnobPos(int value) const { return POINT{m_Layout.knobBase + FillWidth(value), m_Layout.origin.y}; }
    bool InFrame(int x, int y) const {
        return IsUsable() && Inside(x, y, m_Layout.frame.x, m_Layout.frame.y, m_Frame);
    }
    bool OnKnob(int value, int x, int y) const {
        if (!IsUsable()) return false;
        const int left = m_Layout.origin.x + FillWidth(value) - m_Knob.cx / 2;
        return Inside(x, y, left, m_Layout.origin.y, m_Knob);
    }
    // A click on the frame moves the value by 10 toward the cursor.
    int Step(int value, int x) const {
        const int knobLeft = m_Layout.origin.x + FillWidth(value) - m_Knob.cx / 2;
        return Clamp(x > knobLeft ? value + 10 : value - 10);
    }
    // The value under the cursor while the knob is dragged.
    int Drag(int x) const {
        if (!IsUsable()) return 0;
        return Clamp((x - m_Layout.origin.x) * m_Layout.full / m_Fill.cx);
    }

private:
    static bool Inside(int x, int y, int left, int top, SIZE size) {
        return x >= left && x < left + size.cx && y >= top && y < top + size.cy;
    }

    Layout m_Layout{};
    SIZE m_Frame{0, 0}, m_Fill{0, 0}, m_Knob{0, 0};
};
