/*
 * Animates a mark from a strip of cells: Setup loads it, Show restarts it at cell 0, Update moves
 * a fractional frame on and Draw picks the cell from its whole part.
 */
#include "engine/scenario/TalkMsgWaitMarkTask.h"

#include <algorithm>
#include <cmath>

namespace DuruZudo {

bool CTalkMsgWaitMarkTask::Setup(const std::string& file, int pattern, float speed) {
    m_Pattern = std::max(pattern, 1);
    m_Speed = speed;
    m_Frame = 0.0f;
    m_Cells.Clear();
    if (!m_Image.Load(file)) return false;
    m_Cells.SetTexture(m_Image.Get(), m_Pattern, 1);
    return true;
}

void CTalkMsgWaitMarkTask::Show() {
    m_Shown = true;
    m_Frame = 0.0f;
}

void CTalkMsgWaitMarkTask::Update() {
    if (!m_Shown) return;
    // At speed 0.5 each cell stays for two updates.
    m_Frame += m_Speed;
    // A speed above the cell count wraps as often as it must.
    if (m_Frame >= static_cast<float>(m_Pattern)) m_Frame = std::fmod(m_Frame, static_cast<float>(m_Pattern));
}

void CTalkMsgWaitMarkTask::Draw() {
    if (!m_Shown || !m_Cells.IsValid()) return;
    // A negative speed never reaches the wrap in Update; the clamp then holds cell 0.
    const int cell = std::clamp(GetCell(), 0, m_Pattern - 1);
    m_Cells.DrawCell(cell, 0, static_cast<float>(m_X), static_cast<float>(m_Y), 0xffffffff);
}

void CTalkMsgWaitMarkTask::Sleep() { m_Image.Sleep(); }

void CTalkMsgWaitMarkTask::Wakeup() { m_Image.Wakeup(); }

}  // namespace DuruZudo
