/*
 * Keeps the hover pictures of a menu's buttons and animates them in and out, one table slot per
 * button. Set fills a slot by loading a texture and wrapping it in a motion effect, or by pointing
 * at another slot that already has that effect. ShowOnly and HideAll start the changes; Update has
 * to run for them to advance. Textures go back to the pool in _Clear, so the pool must outlive the
 * set.
 */
#include "engine/scriptframe/LayoutHoverSet.h"

#include "engine/scriptframe/GameScript_SpriteTask.h"
#include "engine/tasks/ZoomMotionTexture.h"

namespace DuruZudo {

namespace {

// Kind 0 and kinds outside 1 to 5 get the null effect, so a slot whose texture loaded has an
// effect object whatever its kind.
std::unique_ptr<CMotionTextureBase> MakeEffect(int kind) {
    switch (kind) {
        case 1: return std::make_unique<CFadeMotionTexture>();
        case 2: return std::make_unique<CZoomFade10MotionTexture>();
        case 3: return std::make_unique<CZoomFade9MotionTexture>();
        case 4: return std::make_unique<CZoomFade12MotionTexture>();
        case 5: return std::make_unique<CZoomFade11MotionTexture>();
        default: return std::make_unique<CNullMotionTexture>();
    }
}

}  // namespace

CLayoutHoverSet::CLayoutHoverSet(CTexturePool* pool, int slots) : m_Pool(pool), m_Slots(size_t(slots > 0 ? slots : 0)) {}

void CLayoutHoverSet::_Clear(Slot& slot) {
    // The effect draws the texture: it goes first.
    slot.effect.reset();
    if (slot.texture != nullptr && m_Pool != nullptr) m_Pool->ReleaseTexture(slot.texture);
    slot.texture = nullptr;
    slot.name.clear();
    slot.share = -1;
}

void CLayoutHoverSet::Set(int index, const std::string& image, POINT pos, int kind, bool colorKey) {
    if (!_Inside(index)) return;
    Slot& slot = m_Slots[index];
    _Clear(slot);
    // A sharing slot keeps an empty name, so it is never matched here and shares cannot chain: if
    // slot 2 shares slot 0, an equal slot 5 also gets share 0.
    for (int i = 0; i < GetCount(); ++i) {
        const Slot& other = m_Slots[i];
        if (i == index || other.name.empty() || other.name != image || !other.effect) continue;
        const POINT at = other.effect->GetPos();
        if (at.x == pos.x && at.y == pos.y) slot.share = i;
    }
    if (slot.share >= 0 || m_Pool == nullptr) return;
    slot.name = image;
    if (image.empty()) return;
    slot.texture = m_Pool->GetTexture(image, colorKey, kScriptColorKey);
    if (slot.texture == nullptr) return;
    slot.effect = MakeEffect(kind);
    slot.effect->SetTexture(slot.texture);
    slot.effect->SetPos(pos.x, pos.y);
    slot.effect->SetAlpha(255);
    slot.effect->SetFrame(kShowFrames);
    slot.effect->HideNow();
}

CMotionTextureBase* CLayoutHoverSet::GetEffect(int index) {
    if (!_Inside(index)) return nullptr;
    const Slot& slot = m_Slots[index];
    if (slot.share >= 0 && _Inside(slot.share)) return m_Slots[slot.share].effect.get();
    return slot.effect.get();
}

int CLayoutHoverSet::GetShare(int index) const { return _Inside(index) ? m_Slots[index].share : -1; }

const std::string& CLayoutHoverSet::GetName(int index) const {
    static const std::string kNone;
    return _Inside(index) ? m_Slots[index].name : kNone;
}

template <class F>
void CLayoutHoverSet::_ForEachEffect(F f) {
    // Sharing slots hold no effect of their own, so a shared effect is updated and drawn once per
    // pass.
    for (Slot& slot : m_Slots) {
        if (slot.effect) f(*slot.effect);
    }
}

void CLayoutHoverSet::ShowOnly(int index, bool whileHiding) {
    CMotionTextureBase* mine = GetEffect(index);
    if (mine != nullptr && (!mine->IsShow() || (whileHiding && mine->IsHiding()))) mine->Show();
    // Effects are compared, not indices, so buttons that share one do not hide it for each other.
    // If the index has no effect, mine is null and all shown effects hide.
    _ForEachEffect([&](CMotionTextureBase& e) {
        if (&e != mine && e.IsShow() && !e.IsHiding()) e.Hide();
    });
}

void CLayoutHoverSet::HideAll() {
    _ForEachEffect([](CMotionTextureBase& e) {
        if (e.IsShow() && !e.IsHiding()) e.Hide();
    });
}

void CLayoutHoverSet::Update() {
    _ForEachEffect([](CMotionTextureBase& e) { e.Update(); });
}

void CLayoutHoverSet::Draw() {
    _ForEachEffect([](CMotionTextureBase& e) { e.Draw(); });
}

void CLayoutHoverSet::Restore() {
    _ForEachEffect([](CMotionTextureBase& e) { e.Restore(); });
}

void CLayoutHoverSet::Sleep() {
    _ForEachEffect([](CMotionTextureBase& e) { e.Sleep(); });
}

void CLayoutHoverSet::Wakeup() {
    _ForEachEffect([](CMotionTextureBase& e) { e.Wakeup(); });
}

void CLayoutHoverSet::Release() {
    for (Slot& slot : m_Slots) _Clear(slot);
}

}  // namespace DuruZudo
