// A task that owns one image and draws a source rectangle of it into a
// destination rectangle, moved by an offset, with an alpha.
#pragma once

#include <string>

#include "engine/graphics/TextureMulti.h"
#include "engine/tasks/Task.h"

namespace DuruZudo {

class CSpriteTexture : public ITask {
public:
    CSpriteTexture() = default;
    ~CSpriteTexture() override { Release(); }

    void Initialize() override {}
    void Update() override {}
    void Draw() override;
    void Restore() override {}
    void Sleep() override { m_Texture.SaveAndRelease(); }
    void Wakeup() override { m_Texture.Restore(); }
    void Finalize() override {}

    bool Load(const std::string& fileName);
    void Release();
    void SetPos(int x, int y);
    void SetDestRect(int left, int top, int right, int bottom) { m_Dest = RECT{left, top, right, bottom}; }
    void SetSrcRect(int left, int top, int right, int bottom) { m_Src = RECT{left, top, right, bottom}; }
    void SetAlpha(int alpha);
    void SetOffset(int x, int y) { m_Offset = POINT{x, y}; }
    SIZE GetSize() { return m_Texture.GetSize(); }
    int GetAlpha() const { return m_Alpha; }
    RECT GetDestRect() const { return m_Dest; }
    RECT GetSrcRect() const { return m_Src; }

private:
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Texture;
    RECT m_Dest{0, 0, 0, 0};
    RECT m_Src{0, 0, 0, 0};
    int m_Alpha = 0;
    POINT m_Offset{0, 0};
};

}  // namespace DuruZudo
