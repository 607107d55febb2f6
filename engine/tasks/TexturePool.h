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

// Where pictures borrow their image textures from by file name.
class ITexturePool {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;

    // The shared texture of the file, one reference more; null when the
    // file does not load.
    virtual ITexture* GetTexture(const std::string& fileName, bool useColorKey, uint32_t colorKey) = 0;
    // One reference less; a texture the pool never gave out is ignored.
    virtual void ReleaseTexture(ITexture* texture) = 0;
    virtual ~ITexturePool() = default;
};

class CTexturePool : public ITexturePool {
public:
    using CTextureMulti = TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;

    CTexturePool() = default;
    ~CTexturePool() override;
    CTexturePool(const CTexturePool&) = delete;
    CTexturePool& operator=(const CTexturePool&) = delete;

    // The shared texture of (name, key flag, key); null when the file does
    // not load (no entry is kept, so a later request tries again).
    CTextureMulti* GetTexture(const std::string& fileName, bool useColorKey, uint32_t colorKey) override;
    void ReleaseTexture(ITexture* texture) override;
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
