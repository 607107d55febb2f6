/*
 * Shows one picture by file name, taken from the pool when there is one and otherwise loaded into
 * its own texture. Load drops the old picture first, even for an empty name.
 */
#include "engine/tasks/PoolPicture.h"

namespace DuruZudo {

bool CPoolPicture::Load(const std::string& fileName) {
    Release();
    if (fileName.empty()) return false;
    if (m_Pool == nullptr) return m_Own.Load(fileName, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
    m_Borrowed = m_Pool->GetTexture(fileName, false, 0);
    return m_Borrowed != nullptr;
}

void CPoolPicture::Release() {
    m_Own.Release();
    // m_Borrowed is set only by way of m_Pool, so the pool is not null here.
    if (m_Borrowed != nullptr) m_Pool->ReleaseTexture(m_Borrowed);
    m_Borrowed = nullptr;
}

CPoolPicture::ITexture* CPoolPicture::Get() {
    if (m_Borrowed != nullptr) return m_Borrowed;
    return m_Own.IsCreated() ? &m_Own : nullptr;
}

SIZE CPoolPicture::GetSize() {
    ITexture* texture = Get();
    return texture != nullptr ? texture->GetSize() : SIZE{0, 0};
}

void CPoolPicture::Draw(float x, float y, D3DCOLOR colour) {
    ITexture* texture = Get();
    if (texture != nullptr) texture->Draw(x, y, colour);
}

}  // namespace DuruZudo
