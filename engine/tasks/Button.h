// Image buttons: one image cut into equal cells, five of which give the
// looks of the states (normal, over, down, down and over, locked).  Buttons
// are not tasks: their owner feeds them the cursor each frame and draws them.
// CButtonEx springs from wide and flat to its normal shape over the first
// frames the cursor rests on it.
#pragma once

#include "engine/base/Counter.h"
#include "engine/tasks/DivideTexture.h"

namespace DuruZudo {

class IButton {
public:
    virtual void Release() = 0;
    virtual bool IsValid() = 0;
    virtual void SetEnableUp(bool enable) = 0;
    virtual void SetEnableDown(bool enable) = 0;
    virtual bool IsEnableUp() = 0;
    virtual bool IsEnableDown() = 0;
    virtual void SetAutoRelease(bool autoRelease) = 0;
    virtual void SetAutoReleaseFrame(int frames) = 0;
    virtual bool IsAutoRelease() = 0;
    virtual int GetAutoReleaseFrame() = 0;
    virtual void SetIntersectAlpha(bool alphaTest) = 0;
    virtual void SetPos(int x, int y) = 0;
    virtual POINT GetPos() = 0;
    virtual SIZE GetSize() = 0;
    virtual void SetRect(int left, int top, int right, int bottom) = 0;
    virtual RECT GetRect() = 0;
    // Feeds the cursor; true when the click changed the state.
    virtual bool Update(int x, int y, bool click) = 0;
    virtual void UpdateAutoRelease() = 0;
    virtual void DrawMatrix(D3DCOLOR argb, const D3DMATRIX* matrix) = 0;
    virtual void Draw(D3DCOLOR argb) = 0;
    virtual void Restore() = 0;
    virtual bool IsHit(int x, int y) = 0;
    virtual bool IsOver() = 0;
    virtual bool IsEntered() = 0;
    virtual bool IsDown() = 0;
    virtual bool IsPressed() = 0;
    virtual bool IsReleased() = 0;
    virtual bool IsLock() = 0;
    virtual void SetDown() = 0;
    virtual void SetUp() = 0;
    virtual void SetLock() = 0;
    virtual ~IButton() = default;
};

class CButton : public IButton {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;
    enum Cell { CellNormal, CellOver, CellDown, CellDownOver, CellLocked, kCellCount };

    CButton() = default;

    // Cuts the image into cols x rows cells; the five cells as (column, row)
    // pairs: normal, over, down, down and over, locked.  False for no image.
    bool Create(ITexture* image, int cols, int rows, int normalCol, int normalRow, int overCol, int overRow,
                int downCol, int downRow, int downOverCol, int downOverRow, int lockCol, int lockRow);
    bool IsIntersect(int x, int y);
    bool IsIntersectAlpha(int x, int y);

    void Release() override;
    bool IsValid() override { return m_Cells.IsValid(); }
    void SetEnableUp(bool enable) override { m_EnableUp = enable; }
    void SetEnableDown(bool enable) override { m_EnableDown = enable; }
    bool IsEnableUp() override { return m_EnableUp; }
    bool IsEnableDown() override { return m_EnableDown; }
    void SetAutoRelease(bool autoRelease) override { m_AutoRelease = autoRelease; }
    void SetAutoReleaseFrame(int frames) override { m_AutoReleaseFrames = frames; }
    bool IsAutoRelease() override { return m_AutoRelease; }
    int GetAutoReleaseFrame() override { return m_AutoReleaseFrames; }
    void SetIntersectAlpha(bool alphaTest) override { m_AlphaTest = alphaTest; }
    void SetPos(int x, int y) override;
    POINT GetPos() override { return m_Pos; }
    SIZE GetSize() override { return m_Cells.GetCellSize(); }
    void SetRect(int left, int top, int right, int bottom) override { m_Rect = RECT{left, top, right, bottom}; }
    RECT GetRect() override { return m_Rect; }
    bool Update(int x, int y, bool click) override;
    void UpdateAutoRelease() override;
    void DrawMatrix(D3DCOLOR argb, const D3DMATRIX* matrix) override;
    void Draw(D3DCOLOR argb) override;
    void Restore() override;
    bool IsHit(int x, int y) override { return _IsActive() && IsIntersect(x, y); }
    bool IsOver() override { return _IsActive() && m_Over; }
    bool IsEntered() override { return IsValid() && m_Entered; }
    bool IsDown() override { return IsValid() && m_Down; }
    bool IsPressed() override { return IsValid() && m_Pressed; }
    bool IsReleased() override { return IsValid() && m_Released; }
    bool IsLock() override { return IsValid() && m_Locked; }
    void SetDown() override;
    void SetUp() override;
    void SetLock() override;

    // The cell the state shows (drawing and the alpha test).
    Cell GetCurrentCell();

protected:
    bool _IsActive();

    ITexture* m_Image = nullptr;
    CDivideTexture m_Cells;
    int m_Cols = 1, m_Rows = 1;
    POINT m_CellPos[kCellCount]{};
    POINT m_Pos{0, 0};
    RECT m_Rect{kFarAway, kFarAway, kFarAway, kFarAway};
    bool m_EnableUp = true;
    bool m_EnableDown = false;
    bool m_AutoRelease = false;
    int m_AutoReleaseFrames = 7;
    bool m_AlphaTest = false;
    bool m_Over = false;
    bool m_Entered = false;
    bool m_Down = false;
    bool m_Pressed = false;
    bool m_Released = false;
    bool m_Locked = false;
    int m_DownFrames = 0;

private:
    static constexpr LONG kFarAway = -99999;
};

class CButtonEx : public CButton {
public:
    // Frames and span of the growth when the cursor comes onto the button.
    static constexpr int kGrowFrames = 8;
    static constexpr int kGrowEnd = 128;

    ~CButtonEx() override = default;
    void UpdateAutoRelease() override;
    void DrawMatrix(D3DCOLOR argb, const D3DMATRIX* matrix) override;
    void Draw(D3DCOLOR argb) override;

    bool IsGrowing() const { return m_Grow; }
    int GetGrowValue() const { return m_Counter.GetValue(); }
    // The scaling about the cell centre at growth value v (0..128).
    void GrowMatrix(int value, D3DMATRIX* out);

private:
    bool _DrawGrowing(D3DCOLOR argb);

    bool m_Grow = false;
    TovoGameSDK4th::Base::Math::CLinearCounter m_Counter;
};

}  // namespace DuruZudo
