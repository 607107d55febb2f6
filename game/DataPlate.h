// The value plate at the right edge of the adventure screen: up to three
// game values (0..200) as bars with three-digit numbers.  When values
// change it slides in, fades up, shows each change as a signed number,
// counts the bars to their new values, holds for two seconds and fades
// back; it also slides in while the pointer rests over it.  The adventure
// scene owns and feeds it; the talk and choice scenes give it the pointer
// and the message window's opacity, update and draw it.
#pragma once

#include "engine/base/Counter.h"
#include "engine/base/Mediator.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/tasks/DivideTexture.h"
#include "engine/tasks/Task.h"

class CApp;

// The signed change of one row, fading in and out.
class CNumberAnime {
public:
    enum { kHidden, kAppearing, kShown, kDisappearing };
    virtual ~CNumberAnime() = default;

    void SetDigits(DuruZudo::CDivideTexture* digits) { m_Digits = digits; }
    // Position 0 left, 1 middle, 2 right.
    void SetPosition(int which, int x, int y);
    void Start(int value);
    void Hide();
    void Update();
    void Draw(int alpha, int x);
    void Clear() { m_Digits = nullptr; }
    int GetState() const { return m_State; }
    int GetValue() const { return m_Value; }

private:
    DuruZudo::CDivideTexture* m_Digits = nullptr;
    int m_Value = 0;
    int m_State = kHidden;
    POINT m_Positions[3] = {};
    TovoGameSDK4th::Base::Math::CLinearCounter m_Alpha;
};

class CDataPlate : public DuruZudo::ITask, public TovoGameSDK4th::Base::Template::mediator<CApp> {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;
    enum { kRows = 3, kMaxValue = 200 };
    enum { kSlideHidden, kSlidingIn, kSlideShown, kSlidingOut };
    enum { kIdle, kFadingIn, kCounting, kHolding, kFadingOut };

    // The pictures the plate draws.  Null ones are not drawn.
    struct Images {
        ITexture* background = nullptr;
        ITexture* labels[kRows] = {};
        ITexture* frame = nullptr;
        ITexture* bar = nullptr;
        ITexture* glow = nullptr;
        ITexture* digits = nullptr;  // 12 x 3 cells
    };

    CDataPlate();
    ~CDataPlate() override;

    // Loads the game's plate pictures ("obj\g_000_000.bmp" .. "obj\g_000_007.bmp").
    void Load();
    // Draws these pictures instead (not owned).
    void SetImages(const Images& images);

    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}
    // The plate is not part of the save thumbnail.
    void DrawSnapshot() override {}

    void SetBaseAlpha(int alpha);
    void SetCursor(int x, int y, bool click);
    void SetPendingChange(int row, int value);
    // The value a row shows (clamped to 0..200), without counting.
    void SetValue(int row, int value);
    void StartShow();
    void SetOption(int option) { m_Option = option; }

    int GetValue(int row) const { return m_Values[row]; }
    int GetPendingChange(int row) const { return m_Pending[row]; }
    int GetDisplayState() const { return m_DisplayState; }
    int GetSlideState() const { return m_SlideState; }
    // The horizontal offset: 280 hidden, 0 shown.
    int GetOffset();
    // Every plate counts on the same third Update.
    static void ResetDivider() { s_Divider = 0; }

private:
    void _Release();
    void _SlideIn();
    void _SlideInDone();
    void _SlideOut();
    void _SlideOutDone();
    void _Count();
    void _DrawRow(int row, int x, int alpha, D3DCOLOR colour);
    bool _RowShown(int row);

    int m_BaseAlpha = 0;
    int m_Option = 0;
    int m_Values[kRows] = {};
    int m_Pending[kRows] = {};
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Owned[8];
    Images m_Images;
    DuruZudo::CDivideTexture m_Digits;
    CNumberAnime m_Numbers[kRows];
    TovoGameSDK4th::Base::Math::CLinearCounter m_Slide;
    TovoGameSDK4th::Base::Math::CQuadraticCounter m_SlideCurve;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Fade;
    int m_SlideState = kSlideHidden;
    int m_DisplayState = kIdle;
    int m_Hold = 0;
    int m_GlowPhase = 0;
    int m_GlowLevel = 0;
    static int s_Divider;
};
