// The debug overlay of the game window: frame rate and process statistics
// drawn over the scene with text textures.  F6 hides it, F7 shows it half
// transparent, F8 shows it opaque.  Used on the application thread only.
#pragma once

#include <memory>

#include "engine/base/Timer.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {
class CTextureText;
}

namespace TovoGameSDK4th::Base {

class CDebugStringLayer3D {
public:
    static constexpr int kRows = 14;
    static constexpr int kLabelSlots = 20;
    static constexpr int kFrameRing = 15;

    // Renders the digit and label textures and prints the key help line.
    CDebugStringLayer3D();
    virtual ~CDebugStringLayer3D();
    CDebugStringLayer3D(const CDebugStringLayer3D&) = delete;
    CDebugStringLayer3D& operator=(const CDebugStringLayer3D&) = delete;

    // At the start of each frame's update.
    void StartMeasure();
    // After the frame was presented: the frame's time joins the ring.
    void EndMeasure();
    // Between drawing the scene and ending it; true.
    bool Draw();

    // 0 hidden, 0x80 half visible, 0xFF visible.
    int GetAlpha() const { return m_Alpha; }
    // The number shown in a row, 0 outside the rows.
    int GetValue(int row) const { return row >= 0 && row < kRows ? m_Values[row] : 0; }
    // Frames a second of the last measured frame.
    int GetCurrentRate() const { return m_CurrentRate; }

private:
    using Texture = Graphics::Graphics3D::CTextureText;
    static constexpr int kDigitSlot = kLabelSlots;

    void _CreateDigits();
    void _CreateLabel(int row);
    std::unique_ptr<Texture> _CreateText(const char* text);
    void _Refresh();
    void _ReadKeys();
    void _DrawNumber(int value, int x, int y, uint32_t colour);

    // 0 to 19 the row labels (0 to 13 made), 20 to 29 the digits.
    std::unique_ptr<Texture> m_Textures[kLabelSlots + 10];
    int m_Alpha = 0;
    int m_Values[kRows] = {};
    int m_CurrentRate = 0;
    int m_FrameTimes[kFrameRing] = {};
    int m_RingIndex = 0;
    Timer::CTimer m_Stopwatch;
};

}  // namespace TovoGameSDK4th::Base
