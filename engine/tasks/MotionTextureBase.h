// A picture that shows and hides with an animated motion.  It is a task: its
// control updates it once a frame (one step of the motion) and draws it.
//
// Four states: hidden (nothing drawn), showing, shown (the plain picture)
// and hiding.  While showing or hiding the kind draws its own transform at
// the current values of its counters; a reversal (Hide while showing, Show
// while hiding) runs back from where the picture is.  A kind's look is a
// local transform L in the picture's own pixels, then the caller's matrix,
// then the translation to the position.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "engine/base/Counter.h"
#include "engine/graphics/TextureSingle.h"
#include "engine/tasks/Task.h"
#include "platform/d3d8/D3DTypes.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;

class CMotionTextureBase : public ITask {
public:
    enum State : int32_t { kHidden = 0, kShowing = 1, kShown = 2, kHiding = 3 };

    CMotionTextureBase() = default;
    ~CMotionTextureBase() override;
    CMotionTextureBase(const CMotionTextureBase&) = delete;
    CMotionTextureBase& operator=(const CMotionTextureBase&) = delete;

    // ---- ITask ----
    void Initialize() override {}
    // One step of the motion.
    void Update() override;
    // DrawWithMatrix with the identity.
    void Draw() override;
    // Copies the cell of a divided picture again; state, position and
    // counters stay.
    void Restore() override;
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    // Cell (col, row) of `source` cut into cols x rows cells, copied into a
    // texture of its own; `source` must live as long as Restore may run.
    // The picture starts hidden.  A null source only releases.
    virtual void SetDivideImage(ITexture* source, int cols, int rows, int col, int row);
    // The caller's texture (not owned), the whole of it; starts hidden.
    // Null clears the picture.
    virtual void SetTexture(ITexture* texture);
    // Frees the cell texture and forgets the picture; the state stays.
    virtual void Release();
    virtual ITexture* GetTexture() { return m_Texture; }
    virtual void Show();
    virtual void Hide();
    // Jump to the end of the show or of the hide.
    virtual void ShowNow();
    virtual void HideNow();
    // The top-left corner in back-buffer pixels.
    virtual void SetPos(int x, int y);
    // Clamped to 0..255.
    virtual void SetAlpha(int alpha);
    // The part of the texture drawn.
    virtual void SetSrcRect(int left, int top, int right, int bottom);
    // Frames of one show or hide; takes effect at the next Show, Hide,
    // ShowNow or HideNow.
    virtual void SetFrame(int frames);
    // Not hidden.
    virtual bool IsShow() { return m_State != kHidden; }
    virtual bool IsMotion() { return IsShowing() || IsHiding(); }
    virtual bool IsShowing() { return m_State == kShowing; }
    virtual bool IsHiding() { return m_State == kHiding; }
    virtual POINT GetPos() { return POINT{m_X, m_Y}; }
    virtual int GetAlpha() { return m_Alpha; }
    virtual RECT GetSrcRect() { return m_SrcRect; }
    virtual int GetFrame() { return m_Frames; }
    // The picture in its state, through the caller's matrix.
    virtual void DrawWithMatrix(const D3DMATRIX* matrix);

protected:
    // ---- the hooks of a kind ----
    virtual void _BeginShow() {}
    virtual void _EndShow() {}
    virtual void _BeginHide() {}
    virtual void _EndHide() {}
    // Counters at the end of the show / at the start.
    virtual void _SetShowEnd() {}
    virtual void _SetHideEnd() {}
    // One step; true when the motion is over.
    virtual bool _UpdateShow() { return true; }
    virtual void _DrawShowing(const D3DMATRIX*) {}
    virtual bool _UpdateHide() { return true; }
    virtual void _DrawHiding(const D3DMATRIX*) {}
    virtual void _UpdateShown() {}
    // The plain picture at the alpha.
    virtual void _DrawShown(const D3DMATRIX* matrix);
    virtual void _UpdateHidden() {}
    virtual void _DrawHidden(const D3DMATRIX*) {}

    // Draws the source rectangle through local x matrix x the translation to
    // (x, y + dy) at the alpha; a null local is the identity.
    void _DrawPicture(const D3DMATRIX* local, const D3DMATRIX* matrix, int dy, int alpha);
    // matrix x the translation to (x, y + dy).
    D3DMATRIX* _Place(D3DMATRIX* out, const D3DMATRIX* matrix, int dy);
    // (0, 0, width, height) of the source rectangle, and the rectangle itself.
    TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect _DstRect() const;
    TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect _SrcRect() const;
    int _SrcWidth() const { return m_SrcRect.right - m_SrcRect.left; }
    int _SrcHeight() const { return m_SrcRect.bottom - m_SrcRect.top; }

private:
    // The cell of the divided picture into the cell texture, which becomes
    // the current texture; the cell's size.
    SIZE _MakeCell();

    ITexture* m_Texture = nullptr;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureSingle m_CellTexture;
    ITexture* m_Source = nullptr;
    int32_t m_Cols = 0, m_Rows = 0;
    int32_t m_Col = 0, m_Row = 0;
    int32_t m_State = kHidden;
    int32_t m_X = 0, m_Y = 0;
    int32_t m_Alpha = 255;
    RECT m_SrcRect{0, 0, 0, 0};
    int32_t m_Frames = 0;
};

// Linear filtering on stage 0 of the current window's device while it
// lives, point filtering afterwards (the zooming and turning kinds).
class CLinearFilterScope {
public:
    CLinearFilterScope();
    ~CLinearFilterScope();
    CLinearFilterScope(const CLinearFilterScope&) = delete;
    CLinearFilterScope& operator=(const CLinearFilterScope&) = delete;
};

// translation (-px, -py, 0) x transform x translation (px, py, 0): the
// transform about the point (px, py).
D3DMATRIX* MatrixAboutPoint(D3DMATRIX* out, const D3DMATRIX* transform, float px, float py);

// Shows and hides at once: the showing and hiding draws are the plain one.
class CNullMotionTexture : public CMotionTextureBase {
protected:
    void _DrawShowing(const D3DMATRIX* matrix) override { _DrawShown(matrix); }
};

// The start and end values of one counter.
struct MotionRange {
    int32_t from, to;
};

// The counter hooks every moving kind shares: up to three linear counters,
// each over its own range and all over GetFrame() steps, moving together.
// With a fade the last counter runs 0 to 256 and scales the alpha.
class CCountedMotionTexture : public CMotionTextureBase {
public:
    static constexpr int kMaxCounters = 3;
    static constexpr MotionRange kFadeRange{0, 256};

protected:
    // The motion counters' ranges, then the fade's when `fade` is set.
    CCountedMotionTexture(std::initializer_list<MotionRange> ranges, bool fade);

    void _BeginShow() override { _Arm(std::nullopt); }
    void _BeginHide() override { _Arm(std::nullopt); }
    void _SetShowEnd() override { _Arm(GetFrame()); }
    void _SetHideEnd() override { _Arm(0); }
    bool _UpdateShow() override {
        using Counter = TovoGameSDK4th::Base::Math::ICounter;
        return _StepAll(&Counter::Next, &Counter::IsEnd);
    }
    bool _UpdateHide() override {
        using Counter = TovoGameSDK4th::Base::Math::ICounter;
        return _StepAll(&Counter::Prev, &Counter::IsBegin);
    }
    void _DrawHiding(const D3DMATRIX* matrix) override { _DrawShowing(matrix); }

    int _Value(int counter) const { return m_Counters[counter].GetValue(); }
    // The alpha, times fade / 256 with a fade counter.
    int _FadedAlpha();

private:
    // Each counter over its range at `step`, or at its own step held to the
    // new count (a reversal continues where the picture is).
    void _Arm(std::optional<int> step);
    // step() on every counter; true when done() holds for all of them.
    bool _StepAll(int (TovoGameSDK4th::Base::Math::ICounter::*step)(),
                  bool (TovoGameSDK4th::Base::Math::ICounter::*done)() const);

    std::array<TovoGameSDK4th::Base::Math::CLinearCounter, kMaxCounters> m_Counters;
    std::array<MotionRange, kMaxCounters> m_Ranges{};
    int m_Count = 0;
    bool m_Fade = false;
};

// Variant `Variant` of a family of kinds (a class made from the variant
// and whether it fades), with or without a fade.
template <class Family, int Variant, bool Fade>
class CMotionVariant : public Family {
public:
    CMotionVariant() : Family(Variant, Fade) {}
};

// The alpha fades from 0 in (kind 1).
class CFadeMotionTexture : public CCountedMotionTexture {
public:
    CFadeMotionTexture() : CCountedMotionTexture({}, true) {}

protected:
    void _DrawShowing(const D3DMATRIX* matrix) override;
};

}  // namespace DuruZudo
