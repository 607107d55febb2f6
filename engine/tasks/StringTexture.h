// A text shown as one small texture per character, laid out in lines and
// revealed character by character: every character has a show and a hide
// motion texture, started one after the other with a wait between them.
// Single characters may carry their own style, motion or wait through
// attributes set before the text; runs of dashes are drawn joined.
//
// Text is Shift-JIS; columns count bytes (a double-byte character takes two),
// character columns count characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/Font.h"
#include "engine/graphics/TextureText.h"
#include "engine/tasks/MotionTextureFactory.h"
#include "engine/tasks/Task.h"

namespace DuruZudo {

using CTextureText = TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureText;
using CFont = TovoGameSDK4th::Base::Graphics::Graphics2D::CFont;

// One laid-out character.
struct StringCharInfo {
    std::string character;  // one or two bytes
    int line = 0;
    int x = 0, y = 0;        // relative to the string's position
    int extraAdvance = 0;    // 1 after the first piece of a joined dash run
    int showWait = 0;        // frames from this character's start to the next one's
    int hideWait = 0;
    CTextureText* texture = nullptr;  // from the shared text-texture pool
    int variant = 2;
    int kind = 2;            // as laid out, before dash joining
    SIZE size{0, 0};         // of the rendered character
    SIZE margin{0, 0};       // what the rendering style added around the glyph
    int inkBelow = 0;        // rows at the rendering's bottom holding only ink below the cell
    CMotionTextureBase* showMotion = nullptr;
    CMotionTextureBase* hideMotion = nullptr;
    IMotionTextureFactory* factory = nullptr;  // the one the motions came from
    int state = 0;           // 0 none, 1 showing, 2 shown, 3 hiding
};

// A per-character override, keyed by line and character column; only the
// values whose mask bit is set apply.
struct StringCharAttribute {
    enum Mask : int {
        kFont = 0x1,
        kShowMotion = 0x2,
        kHideMotion = 0x4,
        kVariant = 0x10,
        kEffectOffset = 0x20,
        kEffectColor = 0x40,
        kEffectAlpha = 0x80,
        kShowWait = 0x100,
        kHideWait = 0x200,
        kKind = 0x400,
    };
    int line = 0, column = 0;
    int mask = 0;
    CFont font;
    int showMotionKind = 0, showMotionFrames = 0;
    int hideMotionKind = 0, hideMotionFrames = 0;
    int showWait = 0;
    int hideWait = 0;
    int variant = 2;
    int kind = 2;
    int effectX = 0, effectY = 0;
    uint32_t effectColor = 0;
    int effectAlpha = 0;
};

class CStringTexture : public ITask {
public:
    enum State : int { kNone = 0, kShowing = 1, kShown = 2, kHiding = 3 };

    CStringTexture();
    ~CStringTexture() override;
    CStringTexture(const CStringTexture&) = delete;
    CStringTexture& operator=(const CStringTexture&) = delete;

    void Initialize() override {}
    // The reveal or hide step, then every active motion texture.
    void Update() override;
    // The active motion textures in the order they were started.
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    // ---- the style of the next layout ----
    virtual void SetTextVariant(int variant) { m_TextVariant = variant; }
    virtual void SetFontType(int type);
    virtual void SetTextKind(int kind) { m_TextKind = kind; }
    virtual void SetFontColor(uint32_t argb) { m_Font.SetColor(argb); }
    virtual void SetEffectOffset(int x, int y) { m_EffectX = x, m_EffectY = y; }
    virtual void SetEffectColor(uint32_t argb) { m_EffectColor = argb; }
    virtual void SetEffectAlpha(int alpha) { m_EffectAlpha = alpha; }
    // Not used by the layout: callers keep a value of their own here.
    virtual void SetUserValue(int value) { m_UserValue = value; }
    virtual void SetLineInterval(int pixels) { m_LineInterval = pixels; }
    virtual void SetMaxCharNum(int columns) { m_MaxCharNum = columns; }
    virtual void SetMaxLineNum(int lines) { m_MaxLineNum = lines; }
    virtual void SetShowMotion(int kind) { m_ShowMotionKind = kind; }
    virtual void SetHideMotion(int kind) { m_HideMotionKind = kind; }
    virtual void SetShowMotionFrame(int frames) { m_ShowMotionFrames = frames; }
    virtual void SetHideMotionFrame(int frames) { m_HideMotionFrames = frames; }
    virtual void SetShowWait(int frames) { m_ShowWait = frames; }
    virtual void SetHideWait(int frames) { m_HideWait = frames; }
    virtual int GetTextVariant() { return m_TextVariant; }
    virtual int GetFontType() { return m_FontType; }
    virtual int GetTextKind() { return m_TextKind; }
    virtual uint32_t GetFontColor() { return m_Font.GetColor(); }
    virtual void GetEffectOffset(int* x, int* y);
    virtual uint32_t GetEffectColor() { return m_EffectColor; }
    virtual int GetEffectAlpha() { return m_EffectAlpha; }
    virtual int GetUserValue() { return m_UserValue; }
    virtual int GetLineInterval() { return m_LineInterval; }
    virtual int GetMaxCharNum() { return m_MaxCharNum; }
    virtual int GetMaxLineNum() { return m_MaxLineNum; }
    // How far the effect of the text variant reaches past the glyph: the
    // effect offset for variants 3 to 5, (2, 2) for 6 to 8, else (0, 0).
    virtual void GetEffectExtent(int* x, int* y);
    virtual CFont& GetFont() { return m_Font; }

    // ---- per-character overrides, used by the next layout only ----
    virtual void ClearCharAttribute();
    virtual void SetCharFont(int line, int column, const CFont& font);
    virtual void SetCharTextVariant(int line, int column, int variant);
    virtual void SetCharTextKind(int line, int column, int kind);
    virtual void SetCharEffectOffset(int line, int column, int x, int y);
    virtual void SetCharEffectColor(int line, int column, uint32_t argb);
    virtual void SetCharEffectAlpha(int line, int column, int alpha);
    virtual void SetCharShowMotion(int line, int column, int kind, int frames);
    virtual void SetCharHideMotion(int line, int column, int kind, int frames);
    virtual void SetCharShowWait(int line, int column, int frames);
    virtual void SetCharHideWait(int line, int column, int frames);

    // ---- placement ----
    virtual void SetPos(int x, int y);
    // Clamped to 0..255; given to every motion texture.
    virtual void SetAlpha(int alpha);
    virtual void GetPos(int* x, int* y);
    virtual int GetAlpha() { return m_Alpha; }
    // The extent of the characters measured from the string's position;
    // (0, 0) without characters.
    virtual void GetSize(int* width, int* height);

    // ---- the text ----
    // Hides and forgets every character, the attributes and the text.
    virtual void Clear();
    // Lays out a new text (hidden).
    virtual void SetString(const std::string& text);
    // Lays out more text after the characters already there; a following
    // Show reveals only the new characters.
    virtual void AddString(const std::string& text);
    virtual void Show();
    virtual void Hide();
    virtual void ShowNow();
    virtual void HideNow();
    virtual bool IsShow() { return m_State != kNone; }
    virtual bool IsMotion() { return m_State == kShowing || m_State == kHiding; }
    virtual bool IsShowing() { return m_State == kShowing; }
    virtual bool IsHiding() { return m_State == kHiding; }

    // ---- the characters of a line; false (and zeros) when there is none ----
    // On screen: the string's position plus the character's.
    virtual bool GetCharPos(int line, int index, int* x, int* y);
    virtual bool GetCharSize(int line, int index, int* width, int* height);
    virtual bool GetCharOffset(int line, int index, int* width, int* height);
    virtual bool GetCharString(int line, int index, std::string* text);
    // 0 without characters, else the last line with characters + 1.
    virtual int GetLineNum();
    virtual int GetCharNum(int line);
    // The byte columns the line takes.
    virtual int GetLineWidth(int line);

    // The factory the motion textures come from (not owned); null goes back
    // to the string's own.  Takes effect at the next layout.
    virtual void SetMotionTextureFactory(IMotionTextureFactory* factory);
    virtual IMotionTextureFactory* GetMotionTextureFactory() { return m_Factory; }

private:
    // Where the layout goes on.
    struct Cursor {
        int line = 0;
        int column = 0;      // bytes on the line
        int charColumn = 0;  // characters on the line
    };

    // Lays out `text` from `at`, joins the dashes, places every character
    // and forgets the attributes.
    void _Append(const std::string& text, Cursor at);
    // The byte walk; stops at the line limit or a lead byte without its trail.
    void _Layout(const std::string& text, Cursor at);
    // One character at (line, character column).
    void _AddChar(const std::string& character, int line, int charColumn);
    void _JoinDashes();
    // Renders the character again in `kind`, keeping what was on screen.
    void _Rerender(StringCharInfo& info, int kind);
    void _Place();
    void _MoveMotions(StringCharInfo& info);
    void _ReleaseChars();
    StringCharAttribute& _Attribute(int line, int column, int bit);
    const StringCharAttribute* _FindAttribute(int line, int column) const;
    StringCharInfo* _FindChar(int line, int index);
    void _Activate(CMotionTextureBase* motion);
    // The part the two steps share.  `motion` and `wait` pick the show or
    // the hide side; characters in state `doneA` or `doneB` are passed over;
    // `start` starts one character.  True when every character has started
    // and none of their motions runs any more.
    bool _Step(CMotionTextureBase* StringCharInfo::*motion, int StringCharInfo::*wait, int doneA, int doneB,
               void (CStringTexture::*start)(StringCharInfo&));
    void _StartShow(StringCharInfo& info);
    void _StartHide(StringCharInfo& info);
    int _FirstCharNotIn(int stateA, int stateB) const;
    void _ResetCounters();

    IMotionTextureFactory* m_Factory;
    CMotionTextureFactory m_OwnFactory;
    std::vector<CMotionTextureBase*> m_Active;
    std::vector<StringCharInfo> m_Chars;
    std::vector<StringCharAttribute> m_Attributes;
    std::vector<int> m_LineHeights;  // of the layout running
    int m_PendingBreaks = 0;
    std::string m_Text;
    int m_X = 0, m_Y = 0;
    int m_Alpha = 255;
    CFont m_Font;
    int m_FontType = 0;
    int m_TextVariant = 2;
    int m_TextKind = 2;
    uint32_t m_EffectColor = 0xff000000;
    int m_EffectX = 2, m_EffectY = 2;
    int m_EffectAlpha = 255;
    int m_UserValue = 0;
    int m_LineInterval = 4;
    int m_MaxCharNum = 40;
    int m_MaxLineNum = 3;
    int m_ShowMotionKind = 0, m_HideMotionKind = 0;
    int m_ShowMotionFrames = 0, m_HideMotionFrames = 0;
    int m_ShowWait = 1, m_HideWait = 0;
    int m_State = kNone;
    int m_NextIndex = 0;
    int m_WaitCounter = 0;  // -1: every character started
    int m_CurrentWait = 0;
};

}  // namespace DuruZudo
