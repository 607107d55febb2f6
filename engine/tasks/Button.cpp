/*
 * Turns a frame's cursor position and click into button states and draws the image cell that fits
 * them. Within a frame Update comes first, because it clears the one-frame flags for entering,
 * pressing and releasing. UpdateAutoRelease then counts the frames held down and may raise the
 * released flag again, and drawing comes last. The growing variant starts its animation in
 * UpdateAutoRelease from the entered flag; its draw calls only read the counter.
 */
#include "engine/tasks/Button.h"

#include "engine/base/DataValue.h"
#include "engine/base/Matrix.h"
#include "engine/base/SinTable.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceReference.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
namespace DataValue = TovoGameSDK4th::Base::DataValue;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;

bool CButton::Create(ITexture* image, int cols, int rows, int normalCol, int normalRow, int overCol, int overRow,
                     int downCol, int downRow, int downOverCol, int downOverRow, int lockCol, int lockRow) {
    // The reset comes before the null check, so a call without an image leaves the button invalid.
    // The enable, auto release and alpha test settings survive it.
    Release();
    if (image == nullptr) return false;
    m_Image = image;
    m_Cols = cols < 1 ? 1 : cols;
    m_Rows = rows < 1 ? 1 : rows;
    m_CellPos[CellNormal] = POINT{normalCol, normalRow};
    m_CellPos[CellOver] = POINT{overCol, overRow};
    m_CellPos[CellDown] = POINT{downCol, downRow};
    m_CellPos[CellDownOver] = POINT{downOverCol, downOverRow};
    m_CellPos[CellLocked] = POINT{lockCol, lockRow};
    m_Cells.SetTexture(image, m_Cols, m_Rows);
    SetPos(0, 0);
    return true;
}

void CButton::Release() {
    m_Cells.Clear();
    m_Over = m_Entered = m_Down = m_Pressed = m_Released = m_Locked = false;
    m_DownFrames = 0;
    m_Rect = RECT{kFarAway, kFarAway, kFarAway, kFarAway};
}

// Rebuilds the hit rectangle at cell size, so a rectangle of another shape has to be given to
// SetRect after this call.
void CButton::SetPos(int x, int y) {
    m_Pos = POINT{x, y};
    const SIZE cell = GetSize();
    // The position comes from layout files: the far edges stop at the range's end.
    m_Rect = RECT{x, y, DataValue::Add(x, static_cast<int>(cell.cx)), DataValue::Add(y, static_cast<int>(cell.cy))};
}

// Decides whether the button reacts to the cursor: when up it needs m_EnableUp, when down it needs
// m_EnableDown and no auto release. With the default settings a pressed button therefore shows
// CellDown, not CellDownOver, even under the cursor.
bool CButton::_IsActive() {
    if (!IsValid() || m_Locked) return false;
    return m_Down ? m_EnableDown && !m_AutoRelease : m_EnableUp;
}

bool CButton::IsIntersect(int x, int y) {
    if (!IsValid()) return false;
    const bool inside = x >= m_Rect.left && x < m_Rect.right && y >= m_Rect.top && y < m_Rect.bottom;
    return inside && (!m_AlphaTest || IsIntersectAlpha(x, y));
}

bool CButton::IsIntersectAlpha(int x, int y) {
    const POINT cell = m_CellPos[GetCurrentCell()];
    return (m_Cells.GetCellPixel(cell.x, cell.y, x - m_Pos.x, y - m_Pos.y) >> 24) > 0;
}

CButton::Cell CButton::GetCurrentCell() {
    if (m_Locked) return CellLocked;
    if (m_Down) return IsOver() ? CellDownOver : CellDown;
    return IsOver() ? CellOver : CellNormal;
}

bool CButton::Update(int x, int y, bool click) {
    if (!IsValid()) return false;
    const bool wasOver = IsOver();
    m_Over = m_Entered = m_Pressed = m_Released = false;
    if (m_Locked) return false;
    bool changed = false;
    if (click && IsHit(x, y)) {
        const bool goUp = m_Down;
        if (goUp) SetUp();
        else SetDown();
        (goUp ? m_Released : m_Pressed) = true;
        changed = true;
    }
    // Recorded even while the button is inactive, as IsOver masks it. When auto release brings the
    // button up under a resting cursor, the next Update finds wasOver true and reports no new
    // entry.
    if (IsIntersect(x, y)) m_Over = true;
    if (IsHit(x, y) && !wasOver) m_Entered = true;
    return changed;
}

void CButton::UpdateAutoRelease() {
    if (!IsValid() || m_Locked) return;
    if (!m_AutoRelease || !m_Down) {
        m_DownFrames = 0;
        return;
    }
    // With the default of 7 the seventh call releases the button, counting the call in the frame
    // of the click itself.
    if (++m_DownFrames < m_AutoReleaseFrames) return;
    SetUp();
    m_Released = true;
}

void CButton::DrawMatrix(D3DCOLOR argb, const D3DMATRIX* matrix) {
    if (!IsValid() || matrix == nullptr) return;
    const POINT cell = m_CellPos[GetCurrentCell()];
    D3DMATRIX place, placed;
    Math::MatrixTranslation(&place, static_cast<float>(m_Pos.x), static_cast<float>(m_Pos.y), 0.0f);
    Math::MatrixMultiply(matrix, &placed, &place);
    // Equality means that the caller's matrix changes nothing, so the cell is drawn at m_Pos
    // without a transform.
    if (Math::MatrixEqual(&placed, &place)) {
        m_Cells.DrawCell(cell.x, cell.y, static_cast<float>(m_Pos.x), static_cast<float>(m_Pos.y), argb);
        return;
    }
    m_Cells.DrawCellMatrix(cell.x, cell.y, &placed, 0.0f, 0.0f, argb);
}

void CButton::Draw(D3DCOLOR argb) {
    D3DMATRIX identity;
    Math::MatrixIdentity(&identity);
    CButton::DrawMatrix(argb, &identity);
}

void CButton::Restore() {
    // Create resets position, rectangle and flags, so they are saved here and put back after it.
    // The count of held frames is not, and starts afresh.
    const POINT pos = m_Pos;
    const RECT rect = m_Rect;
    const bool flags[] = {m_Over, m_Entered, m_Down, m_Pressed, m_Released, m_Locked};
    const POINT* c = m_CellPos;
    if (!Create(m_Image, m_Cols, m_Rows, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y, c[4].x,
                c[4].y)) {
        return;
    }
    m_Pos = pos;
    m_Rect = rect;
    m_Over = flags[0], m_Entered = flags[1], m_Down = flags[2];
    m_Pressed = flags[3], m_Released = flags[4], m_Locked = flags[5];
}

void CButton::SetDown() {
    if (!IsValid()) return;
    m_Down = true;
    m_Locked = false;
    m_DownFrames = 0;
}

void CButton::SetUp() {
    if (!IsValid()) return;
    m_Down = false;
    m_Locked = false;
    m_DownFrames = 0;
}

// m_Down is kept under the lock; SetUp and SetDown both clear the lock.
void CButton::SetLock() {
    if (!IsValid()) return;
    m_Locked = true;
    m_DownFrames = 0;
}

// ---- the growing button ----

void CButtonEx::UpdateAutoRelease() {
    // The base runs first because it may bring the button up, which decides the growth test below.
    CButton::UpdateAutoRelease();
    if (m_Locked) return;
    if (IsEntered()) {
        if (m_AutoRelease && m_Down) {
            m_Grow = false;
        } else {
            m_Grow = true;
            m_Counter.Set(0, kGrowEnd, kGrowFrames);
        }
    }
    if (!IsOver() || !m_Grow) return;
    m_Counter.Next();
    if (m_Counter.IsEnd()) m_Grow = false;
}

void CButtonEx::GrowMatrix(int value, D3DMATRIX* out) {
    const float scaleX = Math::FloatSin(128 - value) * 0.5f + 1.0f;
    const float scaleY = Math::FloatSin(256 - value) * 0.5f + 0.5f;
    const SIZE cell = GetSize();
    const float hw = static_cast<float>(cell.cx) / 2, hh = static_cast<float>(cell.cy) / 2;
    D3DMATRIX toCentre, scale, back;
    // Scaling works about the origin, so the cell's centre is moved there and back: a 100 x 40
    // cell shifts by (-50, -20), then by (50, 20).
    Math::MatrixTranslation(&toCentre, -hw, -hh, 0.0f);
    Math::MatrixScaling(&scale, scaleX, scaleY, 1.0f);
    Math::MatrixTranslation(&back, hw, hh, 0.0f);
    Math::MatrixMultiply(&toCentre, out, &scale);
    Math::MatrixMultiply(out, out, &back);
}

bool CButtonEx::_DrawGrowing(D3DCOLOR argb) {
    if (!IsOver() || !m_Grow) return false;
    D3DMATRIX growth;
    GrowMatrix(m_Counter.GetValue(), &growth);
    auto* device = CD3DDeviceReference::GetDevice();
    // The stretched cell is sampled linearly; afterwards point filtering is set, whatever was in
    // force before.
    if (device != nullptr) device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    CButton::DrawMatrix(argb, &growth);
    if (device != nullptr) device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    return true;
}

void CButtonEx::DrawMatrix(D3DCOLOR argb, const D3DMATRIX* matrix) {
    if (!_DrawGrowing(argb)) CButton::DrawMatrix(argb, matrix);
}

void CButtonEx::Draw(D3DCOLOR argb) {
    if (!_DrawGrowing(argb)) CButton::Draw(argb);
}

}  // namespace DuruZudo
