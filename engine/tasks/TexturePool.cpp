/*
 * Keeps one texture per combination of file name, colour-key flag and colour, with a count of its
 * borrowers. The first request loads the file; later ones find the entry by walking the list.
 * Freeing and reloading all textures works inside entries that stay put, so borrowed pointers
 * remain usable as keys. The lock is held through file loading too, so a slow load holds up other
 * threads' requests.
 */
#include "engine/pixel/Pixel.h"
#include "engine/tasks/TexturePool.h"

#include <algorithm>

namespace DuruZudo {

using TovoGameSDK4th::Base::Thread::CCriticalLock;

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
constexpr int kPoolManaged = 1;

}  // namespace

CTexturePool::~CTexturePool() { _ReleaseAll(); }

// Takes no lock itself: the callers hold m_Lock. It works from the entry alone, so a restore
// repeats the settings of the first load.
bool CTexturePool::_Load(Entry& entry) {
    entry.texture.SetColorKey(entry.colorKey);
    return entry.texture.Load(entry.fileName, PixelFormat::A8R8G8B8, kPoolManaged, entry.useColorKey);
}

CTexturePool::CTextureMulti* CTexturePool::GetTexture(const std::string& fileName, bool useColorKey,
                                                      uint32_t colorKey) {
    CCriticalLock lock(&m_Lock);
    for (const auto& entry : m_Entries) {
        // The colour counts even with the flag off: colours 0 and 1 then give two entries.
        if (entry->fileName == fileName && entry->useColorKey == useColorKey && entry->colorKey == colorKey) {
            ++entry->references;
            return &entry->texture;
        }
    }
    auto entry = std::make_unique<Entry>();
    entry->references = 1;
    entry->fileName = fileName;
    entry->useColorKey = useColorKey;
    entry->colorKey = colorKey;
    if (!_Load(*entry)) return nullptr;
    m_Entries.push_back(std::move(entry));
    return &m_Entries.back()->texture;
}

void CTexturePool::ReleaseTexture(ITexture* texture) {
    CCriticalLock lock(&m_Lock);
    const auto it = std::find_if(m_Entries.begin(), m_Entries.end(),
                                 [texture](const auto& entry) { return &entry->texture == texture; });
    if (it == m_Entries.end()) return;
    // With two references the first release stops here at one; the second reaches zero and drops
    // the entry.
    if (--(*it)->references > 0) return;
    (*it)->texture.Release();
    m_Entries.erase(it);
}

void CTexturePool::ReleaseAllTexture() {
    CCriticalLock lock(&m_Lock);
    for (const auto& entry : m_Entries) entry->texture.Release();
}

void CTexturePool::RestoreAllTexture() {
    CCriticalLock lock(&m_Lock);
    for (const auto& entry : m_Entries) _Load(*entry);
}

size_t CTexturePool::GetCount() {
    CCriticalLock lock(&m_Lock);
    return m_Entries.size();
}

int CTexturePool::GetReferenceCount(ITexture* texture) {
    CCriticalLock lock(&m_Lock);
    for (const auto& entry : m_Entries) {
        if (&entry->texture == texture) return entry->references;
    }
    return 0;
}

void CTexturePool::_ReleaseAll() {
    CCriticalLock lock(&m_Lock);
    // Reference counts are not consulted, so borrowed pointers end with the pool.
    for (const auto& entry : m_Entries) entry->texture.Release();
    m_Entries.clear();
}

}  // namespace DuruZudo
