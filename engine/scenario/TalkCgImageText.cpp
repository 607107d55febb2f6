/*
 * Renders a string into a temporary text texture and copies its pixels into an inner picture,
 * which does the drawing from then on. Create keeps the text, colours and font values before it
 * calls _Render, so Restore can repeat the same rendering without arguments. The motion is stepped
 * after the inner picture's own update.
 */
#include "engine/pixel/Pixel.h"
#include "engine/scenario/TalkCgImageText.h"

#include "engine/graphics/TextureText.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureText;

namespace {

constexpr int kTextVariant = 2;
namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
constexpr int kPoolManaged = 1;

}  // namespace

CTalkCgImageText::~CTalkCgImageText() {
    m_Image.Release();
    ClearMotion();
}

void CTalkCgImageText::Update() {
    m_Image.Update();
    // The motion runs on the text picture and reaches the inner one
    // through the setters above.
    _StepMotion();
}

bool CTalkCgImageText::Create(const std::string& text, uint32_t textColor, uint32_t effectColor, int textKind,
                              int fontType, int fontWidth, int fontHeight) {
    // Without this release _Render would find a loaded picture and copy the new text into one of
    // the old size.
    Release();
    m_Image.Bind(GetConfig(), GetManager());
    m_Text = text;
    m_TextColor = textColor, m_EffectColor = effectColor;
    m_TextKind = textKind, m_FontType = fontType;
    m_FontWidth = fontWidth, m_FontHeight = fontHeight;
    SIZE rendered{0, 0};
    return _Render(&rendered);
}

bool CTalkCgImageText::_Render(SIZE* rendered) {
    CTextureText text;
    text.SetTextColor(m_TextColor);
    text.SetEffectColor(m_EffectColor);
    text.GetFont().SetFontType(m_FontType);
    // The font takes its height first, the reverse of the order in Create.
    text.GetFont().SetSize(m_FontHeight, m_FontWidth);
    if (!text.SetText(m_Text, m_TextKind, kTextVariant, PixelFormat::A8R8G8B8, kPoolManaged)) return false;
    *rendered = text.GetSize();
    // The first rendering makes the picture; a restore renders into it again.
    if (!m_Image.IsLoaded() && !m_Image.Create(rendered->cx, rendered->cy, 0)) return false;
    CTalkCgImage::ITexture* target = m_Image.GetTexture();
    return target != nullptr && target->CopyFromTexture(&text, 0, 0, 0, 0, rendered->cx, rendered->cy);
}

void CTalkCgImageText::Restore() {
    // With no picture made there is nothing to render into. A failed rendering here is not
    // reported.
    if (!IsLoaded()) return;
    SIZE rendered{0, 0};
    _Render(&rendered);
}

}  // namespace DuruZudo
