// Pictures held in exactly one CD3DTexture: CTextureSingle owns its texture;
// CTextureSingleInD3DWrapperNonOwner presents a texture owned elsewhere (a
// render texture of the pool) as an ITexture and never frees it.
#pragma once

#include <string>

#include "engine/graphics/Texture.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

// The picture, not the texture, is registered for device loss: _Make registers it after a
// successful make, and the loss and reset calls are passed on to m_Texture.
class CTextureSingle : public IImageTexture {
public:
    // Switched off in the texture because the picture passes it the device events itself.
    CTextureSingle() { m_Texture.SetAutoRestore(false); }
    ~CTextureSingle() override;

    void Release() override;
    bool IsCreated() override { return m_Texture.IsCreated(); }
    int GetFormat() override { return m_Texture.GetFormat(); }
    int GetPool() override { return m_Texture.GetPool(); }
    SIZE GetTileCount() override { return SIZE{1, 1}; }
    SIZE GetTileSize(int, int) override { return m_Texture.GetSize(); }
    SIZE GetSize() override { return m_Texture.GetSize(); }
    SIZE GetTileTextureSize(int, int) override { return m_Texture.GetTextureSize(); }
    SIZE GetTextureSize() override { return m_Texture.GetTextureSize(); }
    // Never null, even before the texture is made, so IsCreated has to be asked first.
    CD3DTexture* GetTile(int, int) override { return &m_Texture; }
    // Frees the texture but, unlike Release, leaves the picture registered.
    void SaveAndRelease() override { m_Texture.SaveAndRelease(); }
    void Restore() override { m_Texture.RestoreSaved(); }
    void OnLostDevice() override { m_Texture.OnLostDevice(); }
    void OnResetDevice() override { m_Texture.OnResetDevice(); }
    // Ends the registration as well, unlike a lost device.
    void OnDestroyDevice() override { Release(); }

    bool Create(int width, int height, int format, int pool, bool renderTarget) override;
    bool CreateFromImage(Graphics2D::IImageFile* image, int format, int pool, bool useColorKey) override;
    bool Load(const std::string& fileName, int format, int pool, bool useColorKey) override;

private:
    template <class F>
    bool _Make(F make);

    CD3DTexture m_Texture;
};

// The size, format and pool getters check for a null pointer, so an unset view looks like a
// picture that is not created: format and pool 0, size 0 x 0.
class CTextureSingleInD3DWrapperNonOwner : public ITexture {
public:
    CTextureSingleInD3DWrapperNonOwner() = default;

    // Views the texture (null allowed); true.
    bool SetTexture(CD3DTexture* texture) {
        m_Texture = texture;
        return true;
    }

    // The pointer stays set, so the view still shows the texture afterwards.
    void Release() override {}
    bool IsCreated() override { return m_Texture != nullptr && m_Texture->IsCreated(); }
    int GetFormat() override { return m_Texture != nullptr ? m_Texture->GetFormat() : 0; }
    int GetPool() override { return m_Texture != nullptr ? m_Texture->GetPool() : 0; }
    SIZE GetTileCount() override { return SIZE{1, 1}; }
    SIZE GetTileSize(int, int) override { return GetSize(); }
    SIZE GetSize() override { return m_Texture != nullptr ? m_Texture->GetSize() : SIZE{0, 0}; }
    SIZE GetTileTextureSize(int, int) override { return GetTextureSize(); }
    SIZE GetTextureSize() override { return m_Texture != nullptr ? m_Texture->GetTextureSize() : SIZE{0, 0}; }
    CD3DTexture* GetTile(int, int) override { return m_Texture; }
    // Unlike Release, this reaches the viewed texture, so it is gone for its owner and any other
    // view too.
    void SaveAndRelease() override {
        if (m_Texture != nullptr) m_Texture->SaveAndRelease();
    }
    void Restore() override {
        if (m_Texture != nullptr) m_Texture->RestoreSaved();
    }
    // The owner of the viewed texture handles device loss.
    void OnLostDevice() override {}
    void OnResetDevice() override {}
    void OnDestroyDevice() override {}

private:
    // Not owned: its owner has to keep it alive for as long as it is viewed, or
    // SetTexture(nullptr) has to come first.
    CD3DTexture* m_Texture = nullptr;
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
