/*
 * Hands the pointer to a scene's buttons and keeps their hover effects in step with it. SetCursor
 * gives each button its input and so sets the over and entered states, which Update then reads to
 * show or hide effects; Draw or DrawTransformed paints the result. The entries hold bare pointers,
 * so buttons and effects must outlive their stay in the list. Entry order matters: it decides
 * which of two overlapping buttons gets the pointer and which is painted later.
 */
#include "game/ButtonManager.h"

#include <algorithm>

#include "engine/base/Matrix.h"
#include "game/App.h"
#include "game/SceneImage.h"

namespace Math = TovoGameSDK4th::Base::Math;

namespace {

// Coordinates far outside the screen, fed to a button that must not see the pointer.
constexpr int kOff = -9999;

// Right and bottom edges are excluded, so two buttons that touch never both claim a pixel.
bool Contains(RECT r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

void CButtonManager::Clear() {
    m_Entries.clear();
    m_State = kIdle;
}

void CButtonManager::Add(DuruZudo::IButton* button, DuruZudo::CMotionTextureBase* hover) {
    m_Entries.push_back(ButtonEntry{button, hover, 255});
}

DuruZudo::IButton* CButtonManager::GetButton(int index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_Entries[static_cast<size_t>(index)].button;
}

void CButtonManager::SetAlpha(int index, int alpha) {
    if (index < 0 || index >= GetCount()) return;
    m_Entries[static_cast<size_t>(index)].alpha = std::clamp(alpha, 0, 255);
}

int CButtonManager::GetAlpha(int index) const {
    return index >= 0 && index < GetCount() ? m_Entries[static_cast<size_t>(index)].alpha : 0;
}

void CButtonManager::SetButtonDown(int index) {
    if (auto* b = GetButton(index)) b->SetDown();
}
void CButtonManager::SetButtonUp(int index) {
    if (auto* b = GetButton(index)) b->SetUp();
}
void CButtonManager::LockButton(int index) {
    if (auto* b = GetButton(index)) b->SetLock();
}
bool CButtonManager::IsButtonOver(int index) {
    auto* b = GetButton(index);
    return b != nullptr && b->IsOver();
}
bool CButtonManager::IsButtonEntered(int index) {
    auto* b = GetButton(index);
    return b != nullptr && b->IsEntered();
}
bool CButtonManager::IsButtonPressed(int index) {
    auto* b = GetButton(index);
    return b != nullptr && b->IsPressed();
}
bool CButtonManager::IsButtonReleased(int index) {
    auto* b = GetButton(index);
    return b != nullptr && b->IsReleased();
}

void CButtonManager::SetCursor(int x, int y, bool click) {
    // Starting as taken while the manager is not active gives every button the far-off point, so
    // none can react.
    bool taken = m_State != kActive;
    for (const ButtonEntry& entry : m_Entries) {
        if (entry.button == nullptr) continue;
        if (taken) entry.button->Update(kOff, kOff, false);
        else entry.button->Update(x, y, click);
        // Tested after the button's own update, so the first hit still gets the real point and
        // only later ones lose it. With entries 0 and 1 both covering (100, 100), 0 is updated
        // with (100, 100) and 1 with kOff.
        if (Contains(entry.button->GetRect(), x, y)) taken = true;
    }
}

// Entries may share an effect; without this list Update would advance a shared one several times a
// frame.
std::vector<DuruZudo::CMotionTextureBase*> CButtonManager::_Effects() const {
    std::vector<DuruZudo::CMotionTextureBase*> effects;
    for (const ButtonEntry& entry : m_Entries) {
        if (entry.hover != nullptr && std::find(effects.begin(), effects.end(), entry.hover) == effects.end()) {
            effects.push_back(entry.hover);
        }
    }
    return effects;
}

void CButtonManager::Update() {
    const std::vector<DuruZudo::CMotionTextureBase*> effects = _Effects();
    bool anyOver = false;
    for (const ButtonEntry& entry : m_Entries) {
        if (entry.button == nullptr) continue;
        entry.button->UpdateAutoRelease();
        anyOver = anyOver || entry.button->IsOver() || entry.button->IsEntered();
        if (!entry.button->IsEntered() || entry.hover == nullptr) continue;
        entry.hover->Show();
        // The comparison with the entry's own effect keeps a shared one showing when the pointer
        // moves between two buttons that use it.
        for (DuruZudo::CMotionTextureBase* other : effects) {
            if (other != entry.hover && other->IsShow()) other->Hide();
        }
    }
    for (DuruZudo::CMotionTextureBase* effect : effects) effect->Update();
    if (anyOver) return;
    for (DuruZudo::CMotionTextureBase* effect : effects) {
        if (effect->IsShow()) effect->Hide();
    }
}

// Depends on the configuration switch and not on m_State, so effects can still be drawn after
// Deactivate.
void CButtonManager::_DrawEffects() {
    CApp* app = Get();
    if (app == nullptr || !app->GetConfigData()->IsTutorialOn()) return;
    for (const ButtonEntry& entry : m_Entries) {
        if (entry.hover != nullptr) entry.hover->Draw();
    }
}

void CButtonManager::Draw() {
    if (m_State == kActive) {
        D3DMATRIX identity;
        Math::MatrixIdentity(&identity);
        for (const ButtonEntry& entry : m_Entries) {
            if (entry.button != nullptr) entry.button->DrawMatrix(AlphaColour(entry.alpha), &identity);
        }
    }
    _DrawEffects();
}

// One colour serves all the buttons here, and the entries' own alphas are not used. A null matrix
// skips the buttons, but the effects are drawn all the same, without the matrix.
void CButtonManager::DrawTransformed(const D3DMATRIX* matrix, D3DCOLOR argb) {
    if (m_State == kActive && matrix != nullptr) {
        for (const ButtonEntry& entry : m_Entries) {
            if (entry.button != nullptr) entry.button->DrawMatrix(argb, matrix);
        }
    }
    _DrawEffects();
}

void CButtonManager::Restore() {
    for (const ButtonEntry& entry : m_Entries) {
        if (entry.button != nullptr) entry.button->Restore();
    }
    for (DuruZudo::CMotionTextureBase* effect : _Effects()) effect->Restore();
}
