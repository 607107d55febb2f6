// A picture pool for targets that make their layers anew for each input:
// the workspace's fixture pictures, once loaded, stay loaded for the process
// and are handed out again (no input changes them), so an input pays only
// for its own pictures.  Any other name (a file the input names, a name
// that does not load) is loaded and freed as a layer's own pool would.
// Made after the headless screen, so that it goes before the device.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/tasks/TexturePool.h"

namespace gloam::fuzz {

class KeptPictures : public DuruZudo::ITexturePool {
public:
    explicit KeptPictures(std::vector<std::string> names) : m_Names(std::move(names)) {}

    ITexture* GetTexture(const std::string& fileName, bool useColorKey, uint32_t colorKey) override {
        if (std::find(m_Names.begin(), m_Names.end(), fileName) == m_Names.end()) {
            return m_Loose.GetTexture(fileName, useColorKey, colorKey);
        }
        ITexture* texture = m_Kept.GetTexture(fileName, useColorKey, colorKey);
        // A picture loaded just now gets one more reference, never given
        // back: the layers' releases leave it loaded.
        if (texture != nullptr && m_Kept.GetReferenceCount(texture) == 1) {
            m_Kept.GetTexture(fileName, useColorKey, colorKey);
        }
        return texture;
    }
    // Each pool ignores a texture it never gave out.
    void ReleaseTexture(ITexture* texture) override {
        m_Kept.ReleaseTexture(texture);
        m_Loose.ReleaseTexture(texture);
    }

private:
    std::vector<std::string> m_Names;
    DuruZudo::CTexturePool m_Kept;
    DuruZudo::CTexturePool m_Loose;
};

}  // namespace gloam::fuzz
