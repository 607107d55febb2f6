// A strip of equal cells shown one after another (request kind 1), each
// cell a plain picture of its own; with the cross-fade flag each new cell
// fades in over the one before.  The placement, transform and effects go to
// every cell; the shake offset stays with the animation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Counter.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/scenario/TalkCgImage.h"

namespace DuruZudo {

class CTalkCgImageAnime : public CTalkCgImageWithoutWave {
public:
    CTalkCgImageAnime() = default;
    ~CTalkCgImageAnime() override;

    // ---- ITask ----
    void Initialize() override {}
    void Update() override;
    void Draw() override;
    // Copies every cell out of the strip again (a reset may have emptied them).
    void Restore() override;
    void Sleep() override { m_Unused.SaveAndRelease(); }
    void Wakeup() override { m_Unused.Restore(); }
    void Finalize() override {}

    // ---- ITalkCgImageTaskBase ----
    int GetKind() override { return 1; }
    void SetPosition(int x, int y) override;
    void SetScale(float sx, float sy, int centerX, int centerY) override;
    void SetRotate(int angle, int centerX, int centerY) override;
    void SetMatrix(const D3DMATRIX* matrix) override;
    void SetAlpha(int alpha) override;
    void SetBlur(int strength) override;
    void SetParam(int param) override;
    // Cell 0's answers while loaded, else 0 values.
    POINT GetPosition() override;
    void GetScale(float* sx, float* sy, POINT* center) override;
    void GetRotate(int* angle, POINT* center) override;
    D3DMATRIX GetMatrix() override;
    int GetAlpha() override;
    int GetBlur() override;
    int GetParam() override;
    // One cell's size.
    SIZE GetSize() override;
    void SetOffset(int x, int y) override { m_Offset = POINT{x, y}; }
    POINT GetOffset() override { return m_Offset; }
    void SetShowEffect(int kind, int frames) override;
    void SetHideEffect(int kind, int frames) override;
    void Show() override;
    void ShowNow() override;
    void Hide() override;
    void HideNow() override;
    bool DrawSmall() override;

    // ---- its own ----
    // The strip, loaded with the colour key, cut into `frames` cells side by
    // side (held to 1..the strip's width); false, leaving it empty, when the
    // file or any cell cannot be made.
    virtual bool Load(const std::string& fileName, int frames, bool crossFade);
    virtual void Release();
    virtual bool IsLoaded() { return !m_Cells.empty(); }
    // 1 or less: a cell every |t| updates (0 counts as 1); above 1: t cells
    // forward every update.
    virtual void SetFrameTime(int frameTime);

    int GetFrameCount() const { return m_FrameCount; }
    int GetFrameTime() const { return m_FrameTime; }
    int GetCellIndex() const { return m_CellIndex; }
    int GetFadeValue() const { return m_Fade.GetValue(); }
    const std::string& GetFileName() const { return m_FileName; }
    // Cell i, or null.
    CTalkCgImage* GetCell(int i) {
        return i >= 0 && static_cast<size_t>(i) < m_Cells.size() ? m_Cells[static_cast<size_t>(i)].get() : nullptr;
    }

private:
    // Cuts the strip into the cells (made first when `make`).
    bool _Cut(const std::string& fileName, int frames, bool make);
    template <class F>
    void _ForEachCell(F work) {
        for (const auto& cell : m_Cells) work(*cell);
    }
    CTalkCgImage* _First() { return m_Cells.empty() ? nullptr : m_Cells.front().get(); }
    void _DrawCell(CTalkCgImage& cell);
    void _DrawCrossFade();

    std::vector<std::unique_ptr<CTalkCgImage>> m_Cells;
    int32_t m_FrameCount = 0;
    int32_t m_FrameTime = 0;
    bool m_CrossFade = false;
    int32_t m_CellIndex = 0;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Fade;
    std::string m_FileName;
    POINT m_Offset{0, 0};
    // Kept for its save and restore around a sleep; never filled.
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Unused;
};

}  // namespace DuruZudo
