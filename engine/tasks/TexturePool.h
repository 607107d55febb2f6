// Image textures shared by file name: asking again for the same file with
// the same colour-key settings gives the same texture and one more
// reference; the last release frees it.  Used from the application thread
// and the picture loader thread alike: every operation holds the pool's lock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "engine/base/CriticalSection.h"
#include "engine/graphics/TextureMulti.h"

namespace DuruZudo {

class CTexturePool {
public:
    using CTextureMulti = TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;

    CTexturePool() = default;
    virtual ~CTexturePool();
    CTexturePool(const CTexturePool&) = delete;
    CTexturePool& operator=(const CTexturePool&) = delete;

    // The shared texture of (name, key flag, key); null when the file does
    // not load (no entry is kept, so a later request tries again).
    CTextureMulti* GetTexture(const std::string& fileName, bool useColorKey, uint32_t colorKey);
    // One reference less; a texture the pool never gave out is ignored.
    void ReleaseTexture(ITexture* texture);
    // Frees the Direct3D textures, keeping every entry (an owner's Sleep).
    void ReleaseAllTexture();
    // Loads every entry's texture again (an owner's Wakeup).
    void RestoreAllTexture();

    // Entries and the references of one texture (tests and checks).
    size_t GetCount();
    int GetReferenceCount(ITexture* texture);

private:
    struct Entry {
        int references = 0;
        std::string fileName;
        bool useColorKey = false;
        uint32_t colorKey = 0;
        CTextureMulti texture;
    };

    static bool _Load(Entry& entry);
    void _ReleaseAll();

    std::list<std::unique_ptr<Entry>> m_Entries;
    TovoGameSDK4th::Base::Thread::CCriticalSection m_Lock;
};

}  // namespace DuruZudo
