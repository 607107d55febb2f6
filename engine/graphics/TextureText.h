// Text rendered once in software and drawn like any picture: CTextureText
// holds the pixels of one CTextSurface in a tiled texture and renders them
// again after a device loss; CTextureTextPool shares equal texts in equal
// styles between their users and keeps released ones as a bounded cache.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "engine/graphics/Font.h"
#include "engine/graphics/TextureMulti.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

class CTextureText : public ITexture {
public:
    // White text in the font's defaults; a black effect at (2, 2), opaque.
    CTextureText();
    ~CTextureText() override;

    // ---- ITexture: the inner picture's answers ----
    // Frees the picture, empties the text and its size, clears the lost and
    // saved marks; the style stays.
    void Release() override;
    bool IsCreated() override { return m_Texture.IsCreated(); }
    int GetFormat() override { return m_Texture.GetFormat(); }
    int GetPool() override { return m_Texture.GetPool(); }
    SIZE GetTileCount() override { return m_Texture.GetTileCount(); }
    SIZE GetTileSize(int column, int row) override { return m_Texture.GetTileSize(column, row); }
    SIZE GetSize() override { return m_Texture.GetSize(); }
    SIZE GetTileTextureSize(int column, int row) override { return m_Texture.GetTileTextureSize(column, row); }
    SIZE GetTextureSize() override { return m_Texture.GetTextureSize(); }
    CD3DTexture* GetTile(int column, int row) override { return m_Texture.GetTile(column, row); }
    void SaveAndRelease() override;
    void Restore() override;
    void OnLostDevice() override;
    void OnResetDevice() override;
    void OnDestroyDevice() override { Release(); }

    // Renders the Shift-JIS text with the font and effect values of this
    // moment (a TextKind and its variant) and uploads it into a picture of
    // the format and pool.  False, with everything released, when the text
    // cannot be rendered or the picture cannot be made or filled.
    virtual bool SetText(const std::string& text, int kind, int variant, int format, int pool);
    virtual void SetTextColor(uint32_t argb) { m_Font.SetColor(argb); }
    virtual void SetEffectOffset(int x, int y) { m_EffectOffset = POINT{x, y}; }
    virtual void SetEffectColor(uint32_t argb) { m_EffectColor = argb; }
    virtual void SetEffectAlpha(int alpha) { m_EffectAlpha = alpha; }
    virtual uint32_t GetTextColor() { return m_Font.GetColor(); }
    virtual POINT GetEffectOffset() { return m_EffectOffset; }
    virtual uint32_t GetEffectColor() { return m_EffectColor; }
    virtual int GetEffectAlpha() { return m_EffectAlpha; }
    // The extra width and height the style of the last rendering added
    // around the glyphs ((0, 0) while released).
    virtual SIZE GetTextSize() { return m_TextSize; }
    // The rows at the bottom that hold only the ink of glyphs reaching below
    // the face's cell (Graphics2D::CTextSurface::GetInkBelow); 0 while released.
    int GetInkBelow() const { return m_InkBelow; }

    // The font for the caller to set up before SetText.
    Graphics2D::CFont& GetFont() { return m_Font; }
    std::string GetText() const { return m_Text; }
    int GetKind() const { return m_Kind; }
    int GetVariant() const { return m_Variant; }

private:
    // Frees the picture alone: the text and the registration stay.
    void _ReleasePicture();

    CTextureMulti m_Texture;
    std::string m_Text;
    Graphics2D::CFont m_Font;
    int m_Kind = 0;
    int m_Variant = 0;
    uint32_t m_EffectColor = 0xff000000;
    POINT m_EffectOffset{2, 2};
    int m_EffectAlpha = 255;
    SIZE m_TextSize{0, 0};
    int m_InkBelow = 0;
    bool m_Lost = false;
    bool m_Saved = false;
    int m_Format = 0;
    int m_Pool = 0;
};

// The process-wide cache of text textures, used on the application thread.
class CTextureTextPool {
public:
    // The process's pool, made on first use.
    static CTextureTextPool* GetInstance();

    // Reads whether the current window's device has video memory to keep
    // over-released textures cached.
    CTextureTextPool();
    virtual ~CTextureTextPool();
    CTextureTextPool(const CTextureTextPool&) = delete;
    CTextureTextPool& operator=(const CTextureTextPool&) = delete;

    // The texture of the text in that style with one reference taken for the
    // caller, rendered when the pool has none; null when it cannot be rendered.
    CTextureText* Get(const std::string& text, const Graphics2D::CFont& font, int kind, int variant, int format,
                      int pool, uint32_t textColor, int effectX, int effectY, uint32_t effectColor,
                      int effectAlpha);
    // Gives one reference back; the texture stays cached while unreferenced.
    void Release(CTextureText* texture);

    // Bytes counted for the cached textures (allocated size x 4 each).
    int GetTotalBytes() const { return m_TotalBytes; }
    // References held on a pooled texture, -1 when it is not in the pool.
    int GetRefCount(const CTextureText* texture) const;

    static constexpr int kTrimBytes = 0x300000;
    // The most bytes the textures may count together.  A text that would
    // take the pool past it while the textures in use already do is not
    // rendered (null, and a log line once until the pool has room again):
    // the strings on a screen never need more, whatever size their
    // characters are given.
    static constexpr int64_t kMaxBytes = 0x2000000;
    static constexpr uint32_t kKeepVideoMemory = 0x4100000;

private:
    struct TextureTextData {
        std::unique_ptr<CTextureText> texture;
        int refCount = 0;
        int bytes = 0;
    };
    using Entries = std::list<std::unique_ptr<TextureTextData>>;

    // Removes unreferenced textures, oldest first, until the total falls
    // below `limit`.
    void _Trim(int64_t limit = kTrimBytes);
    // Whether a new texture of the text fits in kMaxBytes beside the others
    // (the unreferenced ones go first when it would not).
    bool _HasRoomFor(const std::string& text, const Graphics2D::CFont& font, int effectX, int effectY);
    Entries::iterator _Remove(Entries::iterator entry);
    void _ReleaseAll();

    Entries m_Entries;  // oldest first
    int m_TotalBytes = 0;
    bool m_Keep = false;
    bool m_Refusing = false;  // told that a text found no room
};

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
