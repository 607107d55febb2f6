// The plain picture of backgrounds, event pictures and character sprites
// (request kind 0): an image from the texture pool, or a blank image of its
// own, drawn through its transform with its show and hide motions.  It is
// also the cell picture of frame animations and the inner picture of text
// pictures.
#pragma once

#include <string>

#include "engine/graphics/TextureMulti.h"
#include "engine/scenario/TalkCgImageTaskBase.h"
#include "engine/tasks/MotionTextureFactory.h"

namespace DuruZudo {

class CTalkCgImage : public ITalkCgImageTaskBase {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;
    enum ShowState : int32_t { kHidden = 0, kShowing = 1, kShown = 2, kHiding = 3 };
    // The blend modes of SetParam.
    enum BlendMode : int32_t { kBlendAlpha = 0, kBlendAdd = 1, kBlendSub = 2 };

    CTalkCgImage();
    ~CTalkCgImage() override;

    // ---- ITask ----
    void Initialize() override {}
    void Update() override;
    void Draw() override;
    // A pooled texture restores itself.
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    // ---- ITalkCgImageTaskBase ----
    int GetKind() override { return 0; }
    void SetPosition(int x, int y) override { m_Position = POINT{x, y}; }
    void SetScale(float sx, float sy, int cx, int cy) override { m_Placement.SetScale(sx, sy, cx, cy); }
    void SetRotate(int angle, int cx, int cy) override { m_Placement.SetRotate(angle, cx, cy); }
    void SetMatrix(const D3DMATRIX* matrix) override { m_Placement.SetMatrix(matrix); }
    void SetAlpha(int alpha) override;
    void SetBlur(int strength) override;
    void SetParam(int param) override { m_Param = param; }
    POINT GetPosition() override { return m_Position; }
    void GetScale(float* sx, float* sy, POINT* center) override { m_Placement.GetScale(sx, sy, center); }
    void GetRotate(int* angle, POINT* center) override { m_Placement.GetRotate(angle, center); }
    D3DMATRIX GetMatrix() override { return m_Placement.matrix; }
    int GetAlpha() override { return m_Alpha; }
    int GetBlur() override { return m_Blur; }
    int GetParam() override { return m_Param; }
    SIZE GetSize() override;
    void SetWave(bool on) override;
    void SetWaveSpeed(int speed) override { m_WaveSpeed = speed; }
    void SetWaveFrequency(int frequency) override { m_WaveFrequency = frequency; }
    void SetWaveAmplitude(int amplitude) override { m_WaveAmplitude = amplitude; }
    bool IsWave() override { return m_Wave; }
    int GetWaveSpeed() override { return m_WaveSpeed; }
    int GetWaveFrequency() override { return m_WaveFrequency; }
    int GetWaveAmplitude() override { return m_WaveAmplitude; }
    void SetOffset(int x, int y) override { m_Offset = POINT{x, y}; }
    POINT GetOffset() override { return m_Offset; }
    void SetShowEffect(int kind, int frames) override { _SetEffect(&m_ShowMotion, kind, frames); }
    void SetHideEffect(int kind, int frames) override { _SetEffect(&m_HideMotion, kind, frames); }
    void Show() override;
    void ShowNow() override;
    void Hide() override;
    void HideNow() override;
    bool DrawSmall() override;

    // ---- its own ----
    // A blank A8R8G8B8 image of its own; the transform starts over.  The
    // third value is not used.
    virtual bool Create(int width, int height, int unused);
    // The file's image from the texture pool, without colour key; the
    // transform, opacity and blur start over.
    virtual bool Load(const std::string& fileName);
    // Gives the image back (to the pool, or frees its own).
    virtual void Release();
    virtual bool IsLoaded();
    ITexture* GetTexture() { return m_Texture; }

    // The transform of this frame's draw, after a first scale (the reduced
    // images of DrawSmall); the position includes the shake offset while
    // the effects are on.
    D3DMATRIX MakeTransform(float firstScaleX, float firstScaleY);
    // (alpha x opacity factor / 255) << 24 | 0xFFFFFF.
    D3DCOLOR GetDrawColor();

    int GetShowState() const { return m_ShowState; }
    const std::string& GetFileName() const { return m_FileName; }
    int GetWavePhase() const { return m_WavePhase; }

private:
    void _SetEffect(CMotionTextureBase** motion, int kind, int frames);
    void _ResetTransform();
    void _DrawWave(const D3DMATRIX& transform, D3DCOLOR colour);
    // The image in the blend mode, unblurred or blurred.
    void _DrawImage(const D3DMATRIX& transform, D3DCOLOR colour);

    ITexture* m_Texture = nullptr;
    bool m_OwnTexture = false;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_OwnImage;
    CMotionTextureFactory m_MotionFactory;
    CMotionTextureBase* m_ShowMotion = nullptr;
    CMotionTextureBase* m_HideMotion = nullptr;
    int32_t m_ShowState = kHidden;
    std::string m_FileName;
    POINT m_Position{0, 0};
    POINT m_Offset{0, 0};
    TalkCgPlacement m_Placement;
    int32_t m_Alpha = 255;
    int32_t m_Blur = 0;
    int32_t m_Param = kBlendAlpha;
    bool m_Wave = false;
    int32_t m_WaveSpeed = 0;
    int32_t m_WaveFrequency = 0;
    int32_t m_WaveAmplitude = 0;
    int32_t m_WavePhase = 0;
};

// Draws the texture through the matrix at (0, 0) in a blend mode of the
// plain picture (0 alpha, 1 additive, 2 subtractive, others nothing).
template <class Texture>
void DrawTransformedInBlend(Texture* texture, int mode, const D3DMATRIX* matrix, D3DCOLOR colour) {
    switch (mode) {
        case CTalkCgImage::kBlendAlpha: texture->DrawTransformed(matrix, 0.0f, 0.0f, colour); break;
        case CTalkCgImage::kBlendAdd: texture->DrawAddTransformed(matrix, 0.0f, 0.0f, colour); break;
        case CTalkCgImage::kBlendSub: texture->DrawSubTransformed(matrix, 0.0f, 0.0f, colour); break;
        default: break;
    }
}

}  // namespace DuruZudo
