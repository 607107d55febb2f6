/*
 * Runs the four-state show and hide machine that motion kinds plug into through virtual hooks.
 * Show and Hide only start a motion; Update asks the hook each frame whether it has ended, then
 * ShowNow or HideNow settles the state. Drawing is dispatched on the same state, so a derived kind
 * overrides just the hooks it needs.
 */
#include "engine/tasks/MotionTextureBase.h"

#include <algorithm>

#include "engine/base/Matrix.h"

namespace DuruZudo {

using namespace TovoGameSDK4th::Base::Math;
using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;

void CMotionTextureBase::SetTexture(ITexture* texture) {
    Release();
    m_Texture = texture;
    if (texture == nullptr) return;
    const SIZE size = texture->GetSize();
    SetSrcRect(0, 0, size.cx, size.cy);
    HideNow();
}

void CMotionTextureBase::Release() { m_Texture = nullptr; }

// The begin hook runs while m_State still holds the old state, so an override can tell a fresh
// show from one that interrupts a hide.
void CMotionTextureBase::Show() {
    if (m_State != kHidden && m_State != kHiding) return;
    _BeginShow();
    m_State = kShowing;
}

void CMotionTextureBase::Hide() {
    if (m_State != kShowing && m_State != kShown) return;
    _BeginHide();
    m_State = kHiding;
}

void CMotionTextureBase::ShowNow() {
    if (!IsMotion() && IsShow()) return;
    // A motion cut short gets its end hook before the final values are set, as does one that
    // finished in Update.
    if (IsShowing()) _EndShow();
    if (IsHiding()) _EndHide();
    _SetShowEnd();
    m_State = kShown;
}

void CMotionTextureBase::HideNow() {
    if (!IsMotion() && !IsShow()) return;
    if (IsShowing()) _EndShow();
    if (IsHiding()) _EndHide();
    _SetHideEnd();
    m_State = kHidden;
}

void CMotionTextureBase::SetAlpha(int alpha) { m_Alpha = std::clamp(alpha, 0, 255); }

void CMotionTextureBase::SetSrcRect(int left, int top, int right, int bottom) {
    m_SrcLeft = left, m_SrcTop = top, m_SrcRight = right, m_SrcBottom = bottom;
}

void CMotionTextureBase::Update() {
    switch (m_State) {
    case kHidden: _UpdateHidden(); break;
    case kShowing:
        if (_UpdateShow()) ShowNow();
        break;
    case kShown: _UpdateShown(); break;
    case kHiding:
        if (_UpdateHide()) HideNow();
        break;
    default: break;
    }
}

void CMotionTextureBase::Draw() {
    D3DMATRIX identity;
    MatrixIdentity(&identity);
    DrawWithMatrix(&identity);
}

void CMotionTextureBase::DrawWithMatrix(const D3DMATRIX* matrix) {
    switch (m_State) {
    case kHidden: _DrawHidden(matrix); break;
    case kShowing: _DrawShowing(matrix); break;
    case kShown: _DrawShown(matrix); break;
    case kHiding: _DrawHiding(matrix); break;
    default: break;
    }
}

void CMotionTextureBase::_DrawShown(const D3DMATRIX* matrix) {
    if (m_Texture == nullptr) return;
    D3DMATRIX translation, m;
    MatrixTranslation(&translation, static_cast<float>(m_X), static_cast<float>(m_Y), 0.0f);
    MatrixMultiply(matrix, &m, &translation);
    // The size comes from the source rectangle, so the picture is unscaled: columns 10 to 74 draw
    // 64 wide, starting at m_X.
    const float w = static_cast<float>(m_SrcRight - m_SrcLeft), h = static_cast<float>(m_SrcBottom - m_SrcTop);
    const FloatRect src{static_cast<float>(m_SrcLeft), static_cast<float>(m_SrcTop), static_cast<float>(m_SrcRight),
                        static_cast<float>(m_SrcBottom)};
    // Alpha goes in the top byte over white: 128 gives 0x80ffffff.
    const D3DCOLOR colour = (static_cast<D3DCOLOR>(m_Alpha) << 24) | 0xffffff;
    m_Texture->DrawTransformed(&m, FloatRect{0.0f, 0.0f, w, h}, src, colour);
}

}  // namespace DuruZudo
