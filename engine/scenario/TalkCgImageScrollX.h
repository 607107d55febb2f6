// An image tiled along one axis and scrolled at a constant speed:
// CTalkCgImageScrollX (request kind 6) horizontally, CTalkCgImageScrollY
// (kind 7) vertically.  Four copies are drawn side by side so the wrap of
// the scroll position never shows.
#pragma once

#include <memory>
#include <string>

#include "engine/scenario/TalkCgImageEffect.h"

namespace DuruZudo {

class CTalkCgImageScrollX : public CTalkCgImageEffect {
public:
    ~CTalkCgImageScrollX() override;

    void Update() override;
    void Draw() override;
    void Sleep() override;
    void Wakeup() override;

    int GetKind() override { return 9; }
    void SetPosition(int x, int y) override;
    POINT GetPosition() override;
    void SetRotate(int angle, int cx, int cy) override;
    void GetRotate(int* angle, POINT* center) override;
    void SetAlpha(int alpha) override { m_Alpha = alpha; }
    int GetAlpha() override { return m_Alpha; }
    void SetParam(int param) override { m_Param = param; }
    int GetParam() override { return m_Param; }
    void SetOffset(int x, int y) override { m_Offset = POINT{x, y}; }
    POINT GetOffset() override { return m_Offset; }
    SIZE GetSize() override;

    // The image (A8R8G8B8, managed) and the speed in pixels per update.
    virtual bool Load(const std::string& fileName, float speed);

    float GetScrollX() const { return m_X; }
    float GetScrollY() const { return m_Y; }

protected:
    // The axis: 0 x, 1 y.
    virtual int _Axis() const { return 0; }

private:
    std::unique_ptr<ITexture> m_Texture;
    float m_X = 0.0f, m_Y = 0.0f;
    POINT m_Offset{0, 0};
    int32_t m_Alpha = 255;
    float m_Speed = 0.0f;
    int32_t m_Angle = 0;
    POINT m_RotateCenter{0, 0};
    int32_t m_Param = 0;
};

class CTalkCgImageScrollY : public CTalkCgImageScrollX {
public:
    int GetKind() override { return 10; }

protected:
    int _Axis() const override { return 1; }
};

}  // namespace DuruZudo
