/*
 * Draws strings into pictures and shares equal ones among their users. CTextureText renders its
 * text on a CTextSurface and copies that into its texture; it keeps the text and its settings, so
 * after a device loss or an owner's save it renders again instead of restoring pixels.
 * CTextureTextPool::Get hands out an existing picture when text, font, colours and effect match;
 * otherwise it checks the room, renders and counts the bytes. The list runs from the least to the
 * most recently requested entry, and trimming removes unused ones from the front.
 */
#include "engine/graphics/TextureText.h"

#include <cstdlib>

#include "engine/base/DebugLog.h"
#include "engine/base/Singleton.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/Restore3DResource.h"
#include "engine/graphics/TextSurface.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

// ---- CTextureText ----

CTextureText::CTextureText() { m_Font.SetColor(0xffffffff); }

CTextureText::~CTextureText() { CTextureText::Release(); }

void CTextureText::_ReleasePicture() { m_Texture.Release(); }

// The font and the effect settings stay, so a later SetText renders in the same look.
void CTextureText::Release() {
    _UnregisterRestore();
    _ReleasePicture();
    m_Text.clear();
    m_TextSize = SIZE{0, 0};
    m_InkBelow = 0;
    m_Lost = m_Saved = false;
}

// A failure leaves the object empty, with the earlier text gone as well.
bool CTextureText::SetText(const std::string& wanted, int kind, int variant, int format, int pool) {
    const std::string text = wanted;  // the release below empties our own text
    Release();
    // The picture is rendered again from the text here, never restored alone.
    m_Texture.SetAutoRestore(false);
    Graphics2D::CTextSurface surface;
    surface.m_Font = m_Font;
    surface.SetEffectOffset(m_EffectOffset.x, m_EffectOffset.y);
    surface.SetEffectAlpha(m_EffectAlpha);
    surface.SetEffectColor(m_EffectColor);
    if (!surface.Create(text, kind, variant, D3DFMT_X8R8G8B8, false)) {
        Release();
        return false;
    }
    const SIZE size = surface.GetSize();
    if (!m_Texture.Create(size.cx, size.cy, format, pool, false) ||
        !CopyFromImage(&surface, 0, 0, 0, 0, size.cx, size.cy)) {
        Release();
        return false;
    }
    // Stored only after success; OnResetDevice and Restore pass these five values back to SetText.
    m_Text = text;
    m_Kind = kind, m_Variant = variant;
    m_Format = format, m_Pool = pool;
    m_TextSize = surface.GetEffectMargin();
    m_InkBelow = surface.GetInkBelow();
    _RegisterRestore();
    return true;
}

// Only the picture goes: the text and the registration stay, so that OnResetDevice can render it
// again.
void CTextureText::OnLostDevice() {
    if (!IsCreated() || m_Saved) return;
    m_Lost = true;
    _ReleasePicture();
}

void CTextureText::OnResetDevice() {
    if (!m_Lost || m_Saved) return;
    SetText(m_Text, m_Kind, m_Variant, m_Format, m_Pool);
}

void CTextureText::SaveAndRelease() {
    if (!IsCreated()) return;
    m_Saved = true;
    _ReleasePicture();
}

void CTextureText::Restore() {
    if (!m_Saved) return;
    SetText(m_Text, m_Kind, m_Variant, m_Format, m_Pool);
    m_Saved = false;
}

// ---- CTextureTextPool ----

CTextureTextPool* CTextureTextPool::GetInstance() { return Thread::LazySingleton<CTextureTextPool>::GetInstance(); }

CTextureTextPool::CTextureTextPool() {
    // The pooled textures unregister and free their tiles when the pool goes
    // at exit: the registry and the device managers must outlive it.
    CRestore3DResourceManager::GetInstance();
    CDirect3D8Manager::GetInstance();
    const CD3DDeviceCaps* caps = CD3DDeviceReference::GetDeviceCaps();
    m_Keep = caps != nullptr && caps->GetTotalVideoMemory() >= kKeepVideoMemory;
}

CTextureTextPool::~CTextureTextPool() { _ReleaseAll(); }

CTextureText* CTextureTextPool::Get(const std::string& text, const Graphics2D::CFont& font, int kind, int variant,
                                    int format, int pool, uint32_t textColor, int effectX, int effectY,
                                    uint32_t effectColor, int effectAlpha) {
    // A texture's font carries its text colour, so the caller's font is
    // compared as it would be with the requested colour.
    Graphics2D::CFont key = font;
    key.SetColor(textColor);
    auto matches = [&](CTextureText& t) {
        const POINT offset = t.GetEffectOffset();
        return t.GetText() == text && t.GetFont() == key && t.GetKind() == kind && t.GetVariant() == variant &&
               t.GetFormat() == format && t.GetPool() == pool && t.GetTextColor() == textColor &&
               offset.x == effectX && offset.y == effectY && t.GetEffectColor() == effectColor &&
               t.GetEffectAlpha() == effectAlpha;
    };
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
        if (!matches(*(*it)->texture)) continue;
        ++(*it)->refCount;
        // A hit moves to the end; splice relinks the node, so pointers already handed out stay
        // valid.
        m_Entries.splice(m_Entries.end(), m_Entries, it);
        return m_Entries.back()->texture.get();
    }
    if (!_HasRoomFor(text, font, effectX, effectY)) return nullptr;
    auto entry = std::make_unique<TextureTextData>();
    entry->texture = std::make_unique<CTextureText>();
    CTextureText& t = *entry->texture;
    t.GetFont() = font;
    t.SetTextColor(textColor);
    t.SetEffectOffset(effectX, effectY);
    t.SetEffectColor(effectColor);
    t.SetEffectAlpha(effectAlpha);
    // A failure drops the entry before it is counted or listed.
    if (!t.SetText(text, kind, variant, format, pool)) return nullptr;
    const SIZE allocated = t.GetTextureSize();
    entry->refCount = 1;
    // Four bytes a pixel whatever the format: 256 x 64 counts as 65536.
    entry->bytes = allocated.cx * allocated.cy * 4;
    m_TotalBytes += entry->bytes;
    m_Entries.push_back(std::move(entry));
    CTextureText* result = &t;
    // The new entry already has a count of 1, so trimming cannot remove the picture about to be
    // returned.
    _Trim();
    return result;
}

CTextureTextPool::Entries::iterator CTextureTextPool::_Remove(Entries::iterator entry) {
    m_TotalBytes -= (*entry)->bytes;
    return m_Entries.erase(entry);
}

// Entries in use are skipped, so the total can stay at or above the limit. With a limit of 0 the
// condition always holds and every unused entry goes.
void CTextureTextPool::_Trim(int64_t limit) {
    if (m_TotalBytes < limit) return;
    for (auto it = m_Entries.begin(); it != m_Entries.end() && m_TotalBytes >= limit;) {
        it = (*it)->refCount > 0 ? std::next(it) : _Remove(it);
    }
}

bool CTextureTextPool::_HasRoomFor(const std::string& text, const Graphics2D::CFont& font, int effectX, int effectY) {
    // At least the text's own pixels and the effect around them.
    const SIZE size = font.GetTextSize(text);
    // The sign of the effect offset does not matter: 100 x 24 of text with an offset of (2, -2)
    // gives 104 * 28 * 4 = 11648 bytes.
    const auto side = [](LONG text, int effect) { return int64_t{text} + std::abs(int64_t{effect}) + 2; };
    const int64_t bytes = side(size.cx, effectX) * side(size.cy, effectY) * 4;
    // An empty pool takes any text, even one larger than the limit.
    const auto fits = [&] { return m_TotalBytes == 0 || m_TotalBytes + bytes <= kMaxBytes; };
    if (!fits()) _Trim(0);
    if (fits()) {
        // Told again once the strings that filled it have gone.
        if (m_TotalBytes + bytes <= kMaxBytes / 2) m_Refusing = false;
        return true;
    }
    if (!m_Refusing) {
        DebugLog(SJIS("CTextureTextPool::Get() 文字のテクスチャが上限を超えるため作りません[%lld+%lldバイト](上限%lld)"),
                 static_cast<long long>(m_TotalBytes), static_cast<long long>(bytes),
                 static_cast<long long>(kMaxBytes));
    }
    // Keeps the message from repeating with each refused Get; it is cleared only when a request
    // fits within half the limit.
    m_Refusing = true;
    return false;
}

void CTextureTextPool::Release(CTextureText* texture) {
    // A null or unknown pointer matches no entry and changes nothing.
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
        if ((*it)->texture.get() != texture) continue;
        if (--(*it)->refCount >= 0) return;
        if (m_Keep) (*it)->refCount = 0;
        else _Remove(it);
        return;
    }
}

// -1 means the texture is not in the pool, 0 that it is there without users.
int CTextureTextPool::GetRefCount(const CTextureText* texture) const {
    for (const auto& entry : m_Entries) {
        if (entry->texture.get() == texture) return entry->refCount;
    }
    return -1;
}

void CTextureTextPool::_ReleaseAll() {
    // Frees the pictures still in use too, so pointers from Get end here.
    m_Entries.clear();
    m_TotalBytes = 0;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
