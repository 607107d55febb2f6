// A plain coloured rectangle (request kind 3), such as the black base
// picture below every scene: drawn whatever its show state, opacity or the
// effects setting, blended by its colour's own alpha.
#pragma once

#include <cstdint>

#include "engine/scenario/TalkCgImageTaskBase.h"

namespace DuruZudo {

class CTalkCgImageColor : public CTalkCgImageWithoutWave {
public:
    CTalkCgImageColor() = default;
    ~CTalkCgImageColor() override = default;

    // ---- ITask ----
    void Initialize() override {}
    void Update() override { _StepMotion(); }
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    // ---- ITalkCgImageTaskBase: only the position and the size mean anything ----
    int GetKind() override { return 3; }
    void SetPosition(int x, int y) override { m_Position = POINT{x, y}; }
    void SetScale(float, float, int, int) override {}
    void SetRotate(int, int, int) override {}
    void SetMatrix(const D3DMATRIX*) override {}
    void SetAlpha(int) override {}
    void SetBlur(int) override {}
    void SetParam(int) override {}
    POINT GetPosition() override { return m_Position; }
    void GetScale(float*, float*, POINT*) override {}
    void GetRotate(int*, POINT*) override {}
    D3DMATRIX GetMatrix() override;
    int GetAlpha() override { return 0; }
    int GetBlur() override { return 0; }
    int GetParam() override { return 0; }
    SIZE GetSize() override { return SIZE{m_Width, m_Height}; }
    void SetOffset(int, int) override {}
    POINT GetOffset() override { return POINT{0, 0}; }
    void SetShowEffect(int, int) override {}
    void SetHideEffect(int, int) override {}
    void Show() override {}
    void ShowNow() override {}
    void Hide() override {}
    void HideNow() override {}
    bool DrawSmall() override;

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
