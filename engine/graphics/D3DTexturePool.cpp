/*
 * Lends textures out by count and bounds the bytes they hold. CreateTexture first looks for an
 * idle entry through _Reuse, then builds one through _Make, and raises the loan count in either
 * case. ReleaseTexture lowers that count and destroys the entry once no loan is left, unless it
 * was made with keep. The running byte total must change together with the entry list, because the
 * budget test reads only the total.
 */
#include "engine/graphics/D3DTexturePool.h"

#include <algorithm>

#include "engine/base/DebugLog.h"
#include "platform/os/ShiftJis.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

CD3DTexturePool::~CD3DTexturePool() { _ReleaseAllTexture(); }

CD3DPoolTexture* CD3DTexturePool::_Reuse(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) {
    for (const auto& entry : m_Entries)
        if (entry->m_References == 0 && entry->_Matches(width, height, format, pool, renderTarget)) return entry.get();
    return nullptr;
}

// The budget is tested before a texture is made, so the last one admitted
// may take the bytes held above it.
CD3DPoolTexture* CD3DTexturePool::_Make(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget,
                                        bool keep) {
    if (m_Used >= m_Budget) return nullptr;
    auto entry = std::make_unique<CD3DPoolTexture>();
    entry->SetAutoRestore(true);
    if (!entry->Create(width, height, format, pool, renderTarget)) return nullptr;
    // These are the values asked for, not the allocated size, so an equal request matches later
    // even when the texture came out larger.
    entry->m_Width = width;
    entry->m_Height = height;
    entry->m_Format = format;
    entry->m_Pool = pool;
    entry->m_RenderTarget = renderTarget;
    const SIZE allocated = entry->GetTextureSize();
    // An allocated size of 256x256 counts as 256 * 256 * 4 = 262144 bytes, so 64 of them fill the
    // default budget of 0x1000000.
    entry->m_Bytes = static_cast<uint32_t>(allocated.cx) * static_cast<uint32_t>(allocated.cy) * 4;
    entry->m_Keep = keep;
    m_Used += entry->m_Bytes;
    // The vector owns the entries through pointers, so the raw pointers already lent out stay
    // valid when it grows.
    m_Entries.push_back(std::move(entry));
    return m_Entries.back().get();
}

CD3DPoolTexture* CD3DTexturePool::CreateTexture(int width, int height, D3DFORMAT format, D3DPOOL pool,
                                                bool renderTarget, bool keep) {
    CD3DPoolTexture* texture = _Reuse(width, height, format, pool, renderTarget);
    if (texture == nullptr) texture = _Make(width, height, format, pool, renderTarget, keep);
    if (texture == nullptr) {
        DebugLog("%s", SJIS("CD3DTexturePool::CreateTexture() プールサイズオーバー"));
        return nullptr;
    }
    // A new entry starts at 0 references, so the first loan brings it to 1 just like a reused one.
    if (++texture->m_References > 1) DebugLog("%s", SJIS("CD3DTexturePool::CreateTexture() 2重参照されている"));
    return texture;
}

void CD3DTexturePool::ReleaseTexture(CD3DTexture* texture) {
    const auto found = std::find_if(m_Entries.begin(), m_Entries.end(),
                                    [texture](const auto& entry) { return texture != nullptr && entry.get() == texture; });
    if (found == m_Entries.end()) {
        DebugLog("%s", SJIS("CD3DTexturePool::ReleaseTexture() 2重解放されようとしている"));
        return;
    }
    CD3DPoolTexture* entry = found->get();
    if (--entry->m_References < 0) DebugLog("%s", SJIS("CD3DTexturePool::CreateTexture() 2重解放された"));
    // A kept entry stays in the list with its bytes still counted, ready for _Reuse.
    if (entry->m_Keep || entry->m_References > 0) return;
    m_Used -= entry->m_Bytes;
    entry->Release();
    // Erasing destroys the texture, so the bytes are subtracted beforehand and the caller's
    // pointer is dead afterwards.
    m_Entries.erase(found);
}

// Destroys entries still on loan as well, after logging each one; pointers held by borrowers
// dangle from here on.
void CD3DTexturePool::_ReleaseAllTexture() {
    for (const auto& entry : m_Entries) {
        if (entry->m_References != 0)
            DebugLog("%s", SJIS("CD3DTexturePool::_ReleaseAllTexture() まだ解放されていないテクスチャが存在する"));
        entry->Release();
    }
    m_Entries.clear();
    m_Used = 0;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
