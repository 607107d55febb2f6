// A line or block of text rendered once into a picture and then shown,
// moved, scaled, faded and animated like a plain picture (request kind 14).
// It holds a plain picture and passes almost everything on to it; after a
// device restore the text is rendered again into the same texture.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scenario/TalkCgImage.h"

namespace DuruZudo {

class CTalkCgImageText : public ITalkCgImageTaskBase {
public:
    CTalkCgImageText() = default;
    ~CTalkCgImageText() override;

    // ---- ITask ----
    void Initialize() override {}
    void Update() override;
    void Draw() override { m_Image.Draw(); }
    void Restore() override;
    void Sleep() override { m_Image.Sleep(); }
    void Wakeup() override { m_Image.Wakeup(); }
    void Finalize() override {}

    // ---- ITalkCgImageTaskBase: the inner picture's ----
    int GetKind() override { return 14; }
    void SetPosition(int x, int y) override { m_Image.SetPosition(x, y); }
    void SetScale(float sx, float sy, int cx, int cy) override { m_Image.SetScale(sx, sy, cx, cy); }
    void SetRotate(int angle, int cx, int cy) override { m_Image.SetRotate(angle, cx, cy); }
    void SetMatrix(const D3DMATRIX* matrix) override { m_Image.SetMatrix(matrix); }
    void SetAlpha(int alpha) override { m_Image.SetAlpha(alpha); }
    void SetBlur(int strength) override { m_Image.SetBlur(strength); }
    void SetParam(int param) override { m_Image.SetParam(param); }
    POINT GetPosition() override { return m_Image.GetPosition(); }
    void GetScale(float* sx, float* sy, POINT* center) override { m_Image.GetScale(sx, sy, center); }
    void GetRotate(int* angle, POINT* center) override { m_Image.GetRotate(angle, center); }
    D3DMATRIX GetMatrix() override { return m_Image.GetMatrix(); }
    int GetAlpha() override { return m_Image.GetAlpha(); }
    int GetBlur() override { return m_Image.GetBlur(); }
    int GetParam() override { return m_Image.GetParam(); }
    SIZE GetSize() override { return m_Image.GetSize(); }
    void SetWave(bool on) override { m_Image.SetWave(on); }
    void SetWaveSpeed(int speed) override { m_Image.SetWaveSpeed(speed); }
    void SetWaveFrequency(int frequency) override { m_Image.SetWaveFrequency(frequency); }
    void SetWaveAmplitude(int amplitude) override { m_Image.SetWaveAmplitude(amplitude); }
    bool IsWave() override { return m_Image.IsWave(); }
    int GetWaveSpeed() override { return m_Image.GetWaveSpeed(); }
    int GetWaveFrequency() override { return m_Image.GetWaveFrequency(); }
    int GetWaveAmplitude() override { return m_Image.GetWaveAmplitude(); }
    void SetOffset(int x, int y) override { m_Image.SetOffset(x, y); }
    POINT GetOffset() override { return m_Image.GetOffset(); }
    void SetShowEffect(int kind, int frames) override { m_Image.SetShowEffect(kind, frames); }
    void SetHideEffect(int kind, int frames) override { m_Image.SetHideEffect(kind, frames); }
    void Show() override { m_Image.Show(); }
    void ShowNow() override { m_Image.ShowNow(); }
    void Hide() override { m_Image.Hide(); }
    void HideNow() override { m_Image.HideNow(); }
    bool DrawSmall() override { return m_Image.DrawSmall(); }

    // ---- its own ----
    // Renders the Shift-JIS text (font type 0..3, font height and width,
    // 0 the font's default width) into a picture of the rendered size.
    virtual bool Create(const std::string& text, uint32_t textColor, uint32_t effectColor, int textKind,
                        int fontType, int fontWidth, int fontHeight);
    virtual void Release() { m_Image.Release(); }
    virtual bool IsLoaded() { return m_Image.IsLoaded(); }

    CTalkCgImage& GetImage() { return m_Image; }
    const std::string& GetText() const { return m_Text; }

private:
    // Renders the kept text and copies it into the inner picture.
    bool _Render(SIZE* rendered);

    CTalkCgImage m_Image;
    std::string m_Text;
    uint32_t m_TextColor = 0;
    uint32_t m_EffectColor = 0;
    int32_t m_TextKind = 0;
    int32_t m_FontType = 0;
    int32_t m_FontWidth = 0;
    int32_t m_FontHeight = 0;
};

}  // namespace DuruZudo
