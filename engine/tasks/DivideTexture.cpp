/*
 * Maps a column and row to the part of one texture that holds the cell, then draws, copies or
 * reads it. Drawing takes its source from CellRect, which keeps fractions of a pixel, while
 * CopyCell and GetCellPixel start from whole-pixel origins. The transformed draws share one helper
 * and differ only in the texture call they hand it. Without a texture the drawing and copying
 * calls return false.
 */
#include "engine/tasks/DivideTexture.h"

#include <algorithm>

#include "engine/base/Matrix.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;

void CDivideTexture::SetTexture(ITexture* texture, int cols, int rows) {
    m_Texture = texture;
    m_Cols = cols;
    m_Rows = rows;
}

// A column or row outside the grid gives the nearest edge cell. _Cols and _Rows are at least 1, so
// the upper bound never falls below 0, which std::clamp requires.
int CDivideTexture::_ClampCol(int col) const { return std::clamp(col, 0, _Cols() - 1); }
int CDivideTexture::_ClampRow(int row) const { return std::clamp(row, 0, _Rows() - 1); }

SIZE CDivideTexture::GetCellSize() const {
    if (m_Texture == nullptr) return SIZE{0, 0};
    const SIZE size = m_Texture->GetSize();
    // The division drops the remainder: an image 100 wide in 3 columns has cells 33 wide here, but
    // 33.33 in CellRect.
    return SIZE{size.cx / _Cols(), size.cy / _Rows()};
}

CDivideTexture::FloatRect CDivideTexture::CellRect(int col, int row) const {
    if (m_Texture == nullptr) return FloatRect{0, 0, 0, 0};
    const SIZE size = m_Texture->GetSize();
    const float w = static_cast<float>(size.cx) / static_cast<float>(_Cols());
    const float h = static_cast<float>(size.cy) / static_cast<float>(_Rows());
    const float c = static_cast<float>(_ClampCol(col)), r = static_cast<float>(_ClampRow(row));
    return FloatRect{c * w, r * h, (c + 1) * w, (r + 1) * h};
}

bool CDivideTexture::DrawCell(int col, int row, float x, float y, D3DCOLOR argb) {
    if (m_Texture == nullptr) return false;
    const FloatRect cell = CellRect(col, row);
    return m_Texture->Draw(FloatRect{x, y, x + cell.Width(), y + cell.Height()}, cell, argb);
}

// The caller's matrix applies before the translation, so it turns or scales the cell about its own
// top-left corner and only then moves it to (x, y). The matrix passed to draw is a local and lasts
// only for that call.
template <class Draw>
bool CDivideTexture::_DrawMatrix(int col, int row, const D3DMATRIX* matrix, float x, float y, Draw draw) {
    if (m_Texture == nullptr || matrix == nullptr) return false;
    const FloatRect cell = CellRect(col, row);
    D3DMATRIX translation, placed;
    Math::MatrixTranslation(&translation, x, y, 0.0f);
    Math::MatrixMultiply(matrix, &placed, &translation);
    // The translation places the cell: its rectangle starts at the origin.
    return draw(&placed, FloatRect{0.0f, 0.0f, cell.Width(), cell.Height()}, cell);
}

bool CDivideTexture::DrawCellMatrix(int col, int row, const D3DMATRIX* matrix, float x, float y, D3DCOLOR argb) {
    return _DrawMatrix(col, row, matrix, x, y, [&](const D3DMATRIX* m, FloatRect dst, FloatRect src) {
        return m_Texture->DrawTransformed(m, dst, src, argb);
    });
}

bool CDivideTexture::DrawCellMatrixAdd(int col, int row, const D3DMATRIX* matrix, float x, float y, D3DCOLOR argb) {
    return _DrawMatrix(col, row, matrix, x, y, [&](const D3DMATRIX* m, FloatRect dst, FloatRect src) {
        return m_Texture->DrawAddTransformed(m, dst, src, argb);
    });
}

bool CDivideTexture::DrawCellMatrixSub(int col, int row, const D3DMATRIX* matrix, float x, float y, D3DCOLOR argb) {
    return _DrawMatrix(col, row, matrix, x, y, [&](const D3DMATRIX* m, FloatRect dst, FloatRect src) {
        return m_Texture->DrawSubTransformed(m, dst, src, argb);
    });
}

// A grid may have as many cells as an int holds: the products are taken in
// 64 bits, and the quotient lies inside the picture.
POINT CDivideTexture::_CellOrigin(int col, int row) const {
    // The callers have checked m_Texture. Multiplying before dividing keeps the origin close to
    // the fractional one: column 6 of 7 in a width of 100 starts at 600 / 7 = 85, where 6 cells of
    // 14 would give 84.
    const SIZE size = m_Texture->GetSize();
    return POINT{static_cast<LONG>(int64_t{_ClampCol(col)} * size.cx / _Cols()),
                 static_cast<LONG>(int64_t{_ClampRow(row)} * size.cy / _Rows())};
}

bool CDivideTexture::CopyCell(ITexture* target, int col, int row, int x, int y) {
    if (m_Texture == nullptr || target == nullptr) return false;
    const SIZE cell = GetCellSize();
    const POINT origin = _CellOrigin(col, row);
    return target->CopyFromTexture(m_Texture, x, y, origin.x, origin.y, cell.cx, cell.cy);
}

uint32_t CDivideTexture::GetCellPixel(int col, int row, int x, int y) const {
    if (m_Texture == nullptr) return 0;
    const POINT origin = _CellOrigin(col, row);
    // Only the column and row are clamped; x and y are added to the origin as given.
    return m_Texture->GetPixel(origin.x + x, origin.y + y);
}

}  // namespace DuruZudo
