// A plain coloured rectangle (request kind 3), such as the black base
// picture below every scene: drawn whatever its show state, opacity or the
// effects setting, blended by its colour's own alpha.  Only its position and
// size mean anything; every other picture operation is inert.
#pragma once

#include <cstdint>

#include "engine/scenario/TalkCgImageEffect.h"

namespace DuruZudo {

class CTalkCgImageColor : public CTalkCgImageEffect {
public:
    CTalkCgImageColor() = default;
    ~CTalkCgImageColor() override = default;

    // ---- ITask ----
    void Update() override { _StepMotion(); }
    void Draw() override;

    // ---- ITalkCgImageTaskBase ----
    int GetKind() override { return 3; }
    void SetPosition(int x, int y) override { m_Position = POINT{x, y}; }
    POINT GetPosition() override { return m_Position; }
    SIZE GetSize() override { return SIZE{m_Width, m_Height}; }

    // ---- its own ----
    // Always succeeds.
    virtual bool Create(int width, int height, uint32_t color);
    virtual void Release() { m_Loaded = false; }
    virtual bool IsLoaded() { return m_Loaded; }

    uint32_t GetColor() const { return m_Color; }

private:
    uint32_t m_Color = 0;
    bool m_Loaded = false;
    POINT m_Position{0, 0};
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

}  // namespace DuruZudo
