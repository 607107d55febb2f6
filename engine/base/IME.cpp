/*
 * Swaps a window's input context for null and back; the saved handle doubles as the detached flag,
 * so a second Disable cannot overwrite it with null.
 */
#include "engine/base/IME.h"

#include "platform/window/Imm.h"

namespace TovoGameSDK4th::Base::AppFrame {

CIME::CIME(HWND window) : m_HWnd(window) { Disable(); }

CIME::~CIME() { Enable(); }

void CIME::Disable() {
    if (m_SavedContext != nullptr) return;
    m_SavedContext = ImmAssociateContext(m_HWnd, nullptr);
}

void CIME::Enable() {
    if (m_SavedContext == nullptr) return;
    ImmAssociateContext(m_HWnd, m_SavedContext);
    m_SavedContext = nullptr;
}

}  // namespace TovoGameSDK4th::Base::AppFrame
