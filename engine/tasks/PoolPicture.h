// A picture a task shows from a file named by its settings: in a texture of
// its own, or, when the task's owner gives it a pool, borrowed from that
// pool.  A borrowed picture is the pool's over a sleep (its owner frees and
// restores the pool's textures); the task's own one is saved and restored
// by the task.
#pragma once

#include <string>

#include "engine/graphics/TextureMulti.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

class CPoolPicture {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;

    explicit CPoolPicture(ITexturePool* pool = nullptr) : m_Pool(pool) {}
    ~CPoolPicture() { Release(); }
    CPoolPicture(const CPoolPicture&) = delete;
    CPoolPicture& operator=(const CPoolPicture&) = delete;

    // The file's picture (A8R8G8B8, no colour key) in place of the one
    // before; false, with none, when the name is empty or does not load.
    bool Load(const std::string& fileName);
    void Release();
    // The picture, or null when none is loaded.
    ITexture* Get();
    bool IsCreated() { return Get() != nullptr; }
    // 0 x 0 without a picture.
    SIZE GetSize();
    void Draw(float x, float y, D3DCOLOR colour);
    // The task's sleep and wake-up: only a picture of its own is freed and
    // loaded again.
    void Sleep() { m_Own.SaveAndRelease(); }
    void Wakeup() { m_Own.Restore(); }

private:
    ITexturePool* m_Pool;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Own;
    ITexture* m_Borrowed = nullptr;
};

}  // namespace DuruZudo
