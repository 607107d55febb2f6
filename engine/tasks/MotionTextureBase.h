// A picture that appears and disappears with a motion: hidden, showing,
// shown, hiding.  The kinds differ only in their counters and in the draw
// of a moving picture; this base holds the state machine and the plain draw.
//
// Interim form: the state machine, the caller's picture and the plain draw
// only (no divided-image cell); the motion kinds replace it.
#pragma once

#include <cstdint>

#include "engine/graphics/Texture.h"
#include "engine/tasks/Task.h"
#include "platform/d3d8/D3DTypes.h"

namespace DuruZudo {

class CMotionTextureBase : public ITask {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;

    enum State : int32_t { kHidden = 0, kShowing = 1, kShown = 2, kHiding = 3 };

    CMotionTextureBase() = default;
    ~CMotionTextureBase() override { Release(); }
    CMotionTextureBase(const CMotionTextureBase&) = delete;
    CMotionTextureBase& operator=(const CMotionTextureBase&) = delete;

    void Initialize() override {}
    void Update() override;
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}

    // The caller's picture (not owned); its whole image is drawn.
    virtual void SetTexture(ITexture* texture);
    virtual void Release();
    virtual ITexture* GetTexture() { return m_Texture; }
    virtual void Show();
    virtual void Hide();
    virtual void ShowNow();
    virtual void HideNow();
    virtual void SetPos(int x, int y) { m_X = x, m_Y = y; }
    // Clamped to 0..255.
    virtual void SetAlpha(int alpha);
    virtual void SetSrcRect(int left, int top, int right, int bottom);
    virtual void SetFrame(int frames) { m_Frame = frames; }
    virtual bool IsShow() { return m_State != kHidden; }
    virtual bool IsMotion() { return IsShowing() || IsHiding(); }
    virtual bool IsShowing() { return m_State == kShowing; }
    virtual bool IsHiding() { return m_State == kHiding; }
    virtual POINT GetPos() { return POINT{m_X, m_Y}; }
    virtual int GetAlpha() { return m_Alpha; }
    virtual RECT GetSrcRect() { return RECT{m_SrcLeft, m_SrcTop, m_SrcRight, m_SrcBottom}; }
    virtual int GetFrame() { return m_Frame; }

protected:
    virtual void _BeginShow() {}
    virtual void _EndShow() {}
    virtual void _BeginHide() {}
    virtual void _EndHide() {}
    virtual void _SetShowEnd() {}
    virtual void _SetHideEnd() {}
    // True when the motion reached its end.
    virtual bool _UpdateShow() { return true; }
    virtual void _DrawShowing(const D3DMATRIX*) {}
    virtual bool _UpdateHide() { return true; }
    virtual void _DrawHiding(const D3DMATRIX*) {}
    virtual void _UpdateShown() {}
    virtual void _DrawShown(const D3DMATRIX* matrix);
    virtual void _UpdateHidden() {}
    virtual void _DrawHidden(const D3DMATRIX*) {}

public:
    virtual void DrawWithMatrix(const D3DMATRIX* matrix);

protected:
    ITexture* m_Texture = nullptr;
    int32_t m_State = kHidden;
    int32_t m_X = 0, m_Y = 0;
    int32_t m_Alpha = 255;
    int32_t m_SrcLeft = 0, m_SrcTop = 0, m_SrcRight = 0, m_SrcBottom = 0;
    int32_t m_Frame = 0;
};

// No motion: a show or hide ends at the next Update; a showing picture is
// drawn as a shown one.
class CNullMotionTexture : public CMotionTextureBase {
protected:
    void _DrawShowing(const D3DMATRIX* matrix) override { _DrawShown(matrix); }
};

}  // namespace DuruZudo
