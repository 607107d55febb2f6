// One image seen as a grid of equal cells: buttons keep their looks in one
// image, number plates and menus draw digits and items from strips.  The
// image is not owned.
#pragma once

#include <cstdint>

#include "engine/graphics/Texture.h"

namespace DuruZudo {

class CDivideTexture {
public:
    using ITexture = TovoGameSDK4th::Base::Graphics::Graphics3D::ITexture;
    using FloatRect = TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;

    CDivideTexture() = default;
    virtual ~CDivideTexture() = default;

    void SetTexture(ITexture* texture, int cols, int rows);
    void Clear() { SetTexture(nullptr, 0, 0); }
    bool IsValid() const { return m_Texture != nullptr; }
    ITexture* GetTexture() const { return m_Texture; }
    int GetCols() const { return m_Cols; }
    int GetRows() const { return m_Rows; }

    // Whole pixels; (0, 0) without an image.
    SIZE GetCellSize() const;
    bool DrawCell(int col, int row, float x, float y, D3DCOLOR argb);
    bool DrawCellMatrix(int col, int row, const D3DMATRIX* matrix, float x, float y, D3DCOLOR argb);
    bool DrawCellMatrixAdd(int col, int row, const D3DMATRIX* matrix, float x, float y, D3DCOLOR argb);
    bool DrawCellMatrixSub(int col, int row, const D3DMATRIX* matrix, float x, float y, D3DCOLOR argb);
    bool CopyCell(ITexture* target, int col, int row, int x, int y);
    // The pixel (x, y) inside the cell as ARGB; 0 without an image.
    uint32_t GetCellPixel(int col, int row, int x, int y) const;

    // The cell's rectangle in the image, in floats.
    FloatRect CellRect(int col, int row) const;

private:
    // The grid as drawn: counts below 1 count as 1.
    int _Cols() const { return m_Cols < 1 ? 1 : m_Cols; }
    int _Rows() const { return m_Rows < 1 ? 1 : m_Rows; }
    int _ClampCol(int col) const;
    int _ClampRow(int row) const;
    // The cell's top-left pixel (whole pixels).
    POINT _CellOrigin(int col, int row) const;
    // The transformed draw of one blend group: matrix x translation (x, y).
    template <class Draw>
    bool _DrawMatrix(int col, int row, const D3DMATRIX* matrix, float x, float y, Draw draw);

    ITexture* m_Texture = nullptr;
    int m_Cols = 0;
    int m_Rows = 0;
};

}  // namespace DuruZudo
