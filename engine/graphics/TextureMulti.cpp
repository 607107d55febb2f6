/*
 * Builds a 2D picture of any size from a grid of textures, and builds it again after a device loss
 * or an owner's save. Create and CreateFromImage share one path: _MakeLayout cuts width and height
 * into piece lengths, _MakeTiles makes the tiles, and _Finish stores the sizes and registers the
 * picture. Release undoes all of it and runs first in each maker, so a failed call leaves an empty
 * picture. Losses and owner saves go through a Record, which _Recreate turns back into a Create or
 * Load call.
 */
#include "engine/graphics/TextureMulti.h"

#include <algorithm>
#include <numeric>

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/ImageFile.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

namespace {

unsigned NextPowerOfTwo(unsigned n) {
    unsigned p = 1;
    while (p < n) p <<= 1;
    return p;
}

constexpr unsigned kMinPiece = 32;

// A4R4G4B4, the format the makers fall back to, is not in this list, so a second refusal ends the
// recursion in Create and CreateFromImage.
bool HasFallback(int format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

}  // namespace

// A length of 640 with a maximum of 2048: 1024 would waste 384, so 512 goes first, p falls to 256,
// and the remaining 128 makes the last piece: {512, 128}. A length of 1000 wastes only 24 of 1024,
// under 64, and stays one piece.
std::vector<int> TilePieces(int length, int maximum) {
    const unsigned total = static_cast<unsigned>(length), most = static_cast<unsigned>(maximum);
    unsigned p = NextPowerOfTwo(total);
    if (p <= most && (total < 128 || p - total < p / 16)) return {static_cast<int>(p)};
    p = std::max(std::min(p / 2, most), kMinPiece);
    std::vector<int> pieces;
    unsigned done = 0;
    while (done + p < total) {
        pieces.push_back(static_cast<int>(p));
        done += p;
        if (done + p > total) p /= 2;
    }
    pieces.push_back(static_cast<int>(std::max(NextPowerOfTwo(total - done), kMinPiece)));
    return pieces;
}

CTextureMulti::~CTextureMulti() { CTextureMulti::Release(); }

void CTextureMulti::Release() {
    // Unregistered and released in one hold of the device: a restore never
    // meets live tiles it was not told about.
    CD3DDeviceLock device;
    _UnregisterRestore();
    for (auto& tile : m_Tiles) tile->Release();
    m_Tiles.clear();
    m_ColorKeyFlag = false;
    m_FileName.clear();
    m_Record = Record();
    m_Columns = m_Rows = m_Width = m_Height = m_TextureWidth = m_TextureHeight = 0;
}

int CTextureMulti::GetFormat() { return IsCreated() ? m_Tiles[0]->GetFormat() : 0; }
int CTextureMulti::GetPool() { return IsCreated() ? m_Tiles[0]->GetPool() : 0; }

CD3DTexture* CTextureMulti::GetTile(int column, int row) {
    // The columns and rows stay 0 until _Finish, so a half-made picture gives null here although
    // IsCreated is already true.
    if (!IsCreated() || column < 0 || row < 0 || column >= m_Columns || row >= m_Rows) return nullptr;
    return m_Tiles[static_cast<size_t>(row * m_Columns + column)].get();
}

SIZE CTextureMulti::GetTileSize(int column, int row) {
    CD3DTexture* tile = GetTile(column, row);
    return tile != nullptr ? tile->GetSize() : SIZE{0, 0};
}

SIZE CTextureMulti::GetTileTextureSize(int column, int row) {
    CD3DTexture* tile = GetTile(column, row);
    return tile != nullptr ? tile->GetTextureSize() : SIZE{0, 0};
}

bool CTextureMulti::_MakeLayout(int width, int height, Layout* layout) {
    CD3DDeviceCaps* caps = GetDeviceCaps();
    if (caps == nullptr || width < 1 || height < 1) return false;
    const SIZE maximum = caps->GetMaxTextureSize();
    layout->square = caps->IsSquareOnly();
    if (!layout->square) {
        layout->columns = TilePieces(width, maximum.cx);
        layout->rows = TilePieces(height, maximum.cy);
        return true;
    }
    // The side covers the longer edge unless the device's maximum is smaller: 640 x 480 with a
    // maximum of 256 gives side 256, 3 columns and 2 rows.
    const int side = static_cast<int>(std::min<unsigned>(
        {NextPowerOfTwo(static_cast<unsigned>(std::max(width, height))), static_cast<unsigned>(maximum.cx),
         static_cast<unsigned>(maximum.cy)}));
    layout->columns.assign(static_cast<size_t>((width + side - 1) / side), side);
    layout->rows.assign(static_cast<size_t>((height + side - 1) / side), side);
    return true;
}

template <class F>
bool CTextureMulti::_MakeTiles(const Layout& layout, F make) {
    int y = 0;
    for (int ph : layout.rows) {
        int x = 0;
        for (int pw : layout.columns) {
            auto tile = std::make_unique<CD3DTexture>();
            // The picture is restored as a whole, so a tile must not restore itself.
            tile->SetAutoRestore(false);
            if (!make(*tile, x, y, pw, ph)) {
                tile.reset();
                Release();
                return false;
            }
            // Row after row, left to right: GetTile's index of row * m_Columns + column relies on
            // this order.
            m_Tiles.push_back(std::move(tile));
            x += pw;
        }
        y += ph;
    }
    return true;
}

void CTextureMulti::_Finish(const Layout& layout, int width, int height) {
    m_Columns = static_cast<int>(layout.columns.size());
    m_Rows = static_cast<int>(layout.rows.size());
    m_Width = width, m_Height = height;
    m_TextureWidth = std::accumulate(layout.columns.begin(), layout.columns.end(), 0);
    m_TextureHeight = std::accumulate(layout.rows.begin(), layout.rows.end(), 0);
    _RegisterRestore();
}

bool CTextureMulti::Create(int width, int height, int format, int pool, bool renderTarget) {
    Release();
    Layout layout;
    if (!_MakeLayout(width, height, &layout)) return false;
    // One hold of the device for all the tiles and the registration: a
    // restore finds the picture not begun or whole, never half made.
    CD3DDeviceLock device;
    const bool made = _MakeTiles(layout, [&](CD3DTexture& tile, int, int, int pw, int ph) {
        return tile.Create(pw, ph, format, pool, renderTarget);
    });
    // _MakeTiles has released the tiles already made. The second call and its Release take the
    // device lock again while it is held here, so the lock has to nest.
    if (!made) return HasFallback(format) && Create(width, height, D3DFMT_A4R4G4B4, pool, renderTarget);
    _Finish(layout, width, height);
    return true;
}

bool CTextureMulti::CreateFromImage(Graphics2D::IImageFile* image, int format, int pool, bool useColorKey) {
    Release();
    Layout layout;
    if (image == nullptr || !image->IsOpen()) return false;
    const SIZE size = image->GetSize();
    if (!_MakeLayout(size.cx, size.cy, &layout)) return false;
    CD3DSurface staging;
    staging.SetColorKey(GetColorKey());
    if (!staging.CreateFromImage(image, format, useColorKey)) return false;
    CD3DDeviceLock device;  // converted without it, uploaded under it (see Create)
    const bool made = _MakeTiles(layout, [&](CD3DTexture& tile, int x, int y, int pw, int ph) {
        // A width of 600 is cut into 512 and 128; the second tile starts at x = 512, has cw = 88
        // and gets picture column 599 again at its own column 88.
        const int cw = std::min<int>(pw, size.cx - x), ch = std::min<int>(ph, size.cy - y);
        // Cleared first, because the copy covers only cw x ch and the rest of the tile must be
        // transparent black.
        if (!tile.Create(pw, ph, format, pool, false) || !tile.Fill(0) ||
            !tile.CopyFromSurface(&staging, 0, 0, x, y, cw, ch))
            return false;
        if (layout.square) return true;
        // Filtered draws at the picture's edge read the edge again, not black.
        if (cw < pw) tile.CopyFromSurface(&staging, cw, 0, x + cw - 1, y, 1, ch);
        if (ch < ph) tile.CopyFromSurface(&staging, 0, ch, x, y + ch - 1, cw, 1);
        return true;
    });
    if (!made) return HasFallback(format) && CreateFromImage(image, D3DFMT_A4R4G4B4, pool, useColorKey);
    _Finish(layout, size.cx, size.cy);
    m_ColorKeyFlag = useColorKey;
    m_FileName = image->GetFileName();
    return true;
}

bool CTextureMulti::Load(const std::string& fileName, int format, int pool, bool useColorKey) {
    Release();
    Graphics2D::CImageFile image;
    return image.Open(fileName) && CreateFromImage(&image, format, pool, useColorKey);
}

// ---- device loss ----

CTextureMulti::Record CTextureMulti::_Record(bool onLoss) {
    Record record;
    record.savedOnDeviceLoss = onLoss;
    record.savedByOwner = !onLoss;
    record.fileName = m_FileName;
    record.width = m_Width, record.height = m_Height;
    record.format = GetFormat(), record.pool = GetPool();
    record.colorKey = m_ColorKeyFlag;
    record.autoRestore = IsAutoRestore();
    return record;
}

void CTextureMulti::_Recreate(const Record& saved) {
    // Both callers pass m_Record itself, which the Release below resets, hence the copy.
    const Record record = saved;
    Release();
    SetAutoRestore(record.autoRestore);
    // Without a file name only the size, format and pool come back, not what was drawn.
    if (record.fileName.empty()) Create(record.width, record.height, record.format, record.pool, false);
    else Load(record.fileName, record.format, record.pool, record.colorKey);
}

void CTextureMulti::OnLostDevice() {
    if (!IsCreated()) return;  // a record saved by the owner stays
    // Taken before Release, which clears the sizes and the file name, and stored after it, because
    // it clears m_Record too.
    const Record record = _Record(true);
    Release();
    m_Record = record;
}

void CTextureMulti::SaveAndRelease() {
    if (!IsCreated()) return;
    const Record record = _Record(false);
    Release();
    m_Record = record;
}

void CTextureMulti::OnResetDevice() {
    // A picture its owner saved waits for Restore, even when the device is reset in between.
    if (m_Record.savedOnDeviceLoss && !m_Record.savedByOwner) _Recreate(m_Record);
}

void CTextureMulti::Restore() {
    if (m_Record.savedByOwner) _Recreate(m_Record);
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
