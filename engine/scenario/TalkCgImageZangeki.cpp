/*
 * Passes frame, sleep and restore calls on to the one effect it owns, and does nothing while it
 * holds none.
 */
#include "engine/scenario/TalkCgImageZangeki.h"

namespace DuruZudo {

void CTalkCgImageZangeki::Update() {
    if (m_Effect != nullptr) m_Effect->Update();
}
void CTalkCgImageZangeki::Draw() {
    if (m_Effect != nullptr) m_Effect->Draw();
}
void CTalkCgImageZangeki::Restore() {
    if (m_Effect != nullptr) m_Effect->Restore();
}
void CTalkCgImageZangeki::Sleep() {
    if (m_Effect != nullptr) m_Effect->Sleep();
}
void CTalkCgImageZangeki::Wakeup() {
    if (m_Effect != nullptr) m_Effect->Wakeup();
}

bool CTalkCgImageZangeki::Create(int kind, int valueA, int valueB) {
    // The previous effect goes even when the kind is unknown, so a failed call leaves none and
    // IsFinished answers true.
    m_Effect = MakeZangeki(kind, GetConfig());
    if (m_Effect == nullptr) return false;
    m_Effect->Begin(valueA, valueB);
    return true;
}

bool CTalkCgImageZangeki::IsFinished() { return m_Effect == nullptr || m_Effect->IsEnd(); }

}  // namespace DuruZudo
