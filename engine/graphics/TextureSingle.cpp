/*
 * Makes a picture of one texture: Create, CreateFromImage and Load differ only in the call they
 * hand to _Make, which releases, makes and registers in that order. Release unregisters before it
 * frees the texture.
 */
#include "engine/graphics/TextureSingle.h"

#include "engine/graphics/D3DDevice.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

CTextureSingle::~CTextureSingle() { CTextureSingle::Release(); }

void CTextureSingle::Release() {
    CD3DDeviceLock device;  // device before the texture's own lock, as a restore takes them
    _UnregisterRestore();
    m_Texture.Release();
}

template <class F>
bool CTextureSingle::_Make(F make) {
    Release();
    // The texture keeps its own colour key, so the picture's key is handed over before make runs.
    // A failed make leaves the picture unregistered.
    m_Texture.SetColorKey(GetColorKey());
    if (!make()) return false;
    _RegisterRestore();
    return true;
}

bool CTextureSingle::Create(int width, int height, int format, int pool, bool renderTarget) {
    return _Make([&] { return m_Texture.Create(width, height, format, pool, renderTarget); });
}

bool CTextureSingle::CreateFromImage(Graphics2D::IImageFile* image, int format, int pool, bool useColorKey) {
    return _Make([&] { return m_Texture.CreateFromImage(image, format, pool, useColorKey); });
}

bool CTextureSingle::Load(const std::string& fileName, int format, int pool, bool useColorKey) {
    return _Make([&] { return m_Texture.Load(fileName, format, pool, useColorKey); });
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
