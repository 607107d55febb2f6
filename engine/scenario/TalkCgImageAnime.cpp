/*
 * Plays a horizontal strip of equal cells as an animation, each cell being a CTalkCgImage. Load
 * cuts the strip; after that, placement, opacity, blend and show requests go to the cells alike,
 * and cell 0 answers for them. Update advances the current cell or the fade, and Draw shows one
 * cell or blends two neighbours. For a cross-fade both cells are first rendered into pool
 * textures, then drawn to the restored target, the newer over the older.
 */
#include "engine/pixel/Pixel.h"
#include "engine/scenario/TalkCgImageAnime.h"

#include <algorithm>

#include "engine/base/DebugLog.h"
#include "engine/base/Matrix.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/scenario/TalkCgImageEffect.h"
#include "engine/tasks/DivideTexture.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
using TovoGameSDK4th::Base::DebugLog;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DSurface;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DViewport;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;
constexpr int kPoolManaged = 1;
// The fade value becomes the alpha byte of a draw colour, so it must not pass 255.
constexpr int kFadeEnd = 255;

// The strip as the cells are cut from it: A8R8G8B8, managed, `colorKey` on or off.
bool LoadStrip(CTextureMulti* strip, const std::string& fileName, bool colorKey) {
    return strip->Load(fileName, PixelFormat::A8R8G8B8, kPoolManaged, colorKey);
}

// A cell's picture drawn into a render texture of the cell's size on loan
// from the device's pool: the texture, or null.
class CellCapture {
public:
    // A failed step returns with m_Drawn still false, so Get gives null and that cell is skipped;
    // a texture already borrowed is still returned by the destructor. The render target stays
    // changed, so the caller needs a TargetKeeper around this.
    CellCapture(CD3DDevice* device, CTalkCgImage& cell, D3DFORMAT format) : m_Device(device) {
        const SIZE size = cell.GetSize();
        m_Texture = device->CreatePoolTexture(size.cx, size.cy, format, false);
        if (m_Texture == nullptr || !m_Texture->AcquireSurface()) return;
        const bool bound = device->SetRenderTarget(m_Texture->GetSurfaceObject());
        // Direct3D keeps its own reference to a bound target, so this one can go at once.
        m_Texture->ReleaseSurface();
        if (!bound) return;
        CD3DViewport viewport;
        viewport.SetSize(static_cast<DWORD>(size.cx), static_cast<DWORD>(size.cy));
        device->SetViewport(&viewport);
        // Without this, pixels the cell does not cover would keep whatever the texture held
        // before.
        device->ClearTarget(0);
        // The cell draws itself with its own transform, at (0, 0) of the texture.
        const POINT position = cell.GetPosition(), offset = cell.GetOffset();
        const int alpha = cell.GetAlpha();
        cell.SetAlpha(alpha);
        // _DrawCrossFade applies position and shake when it puts the texture on the screen; left
        // in here they would count twice. A cell at (100, 50) is captured at (0, 0) and later
        // drawn at (100, 50) plus any shake.
        cell.SetPosition(0, 0);
        cell.SetOffset(0, 0);
        cell.Draw();
        cell.SetPosition(position.x, position.y);
        cell.SetOffset(offset.x, offset.y);
        cell.SetAlpha(alpha);
        m_Drawn = true;
    }
    ~CellCapture() {
        if (m_Texture != nullptr) m_Device->ReleasePoolTexture(m_Texture);
    }
    CellCapture(const CellCapture&) = delete;
    CellCapture& operator=(const CellCapture&) = delete;

    CD3DTexture* Get() const { return m_Drawn ? m_Texture : nullptr; }

private:
    CD3DDevice* m_Device;
    CD3DTexture* m_Texture = nullptr;
    bool m_Drawn = false;
};

// The device's render target, depth buffer and viewport, put back when the
// scope ends.
class TargetKeeper {
public:
    explicit TargetKeeper(CD3DDevice* device) : m_Device(device) {
        m_Target.Attach(device->GetRenderTargetSurface());
        m_Depth.Attach(device->GetRenderZBufferSurface());
        m_Viewport = device->GetViewport();
    }
    // Direct3D resets the viewport when a target is set, so the saved viewport goes back last. If
    // no target could be read, the device's defaults are used instead.
    ~TargetKeeper() {
        if (m_Target.IsCreated()) {
            if (m_Depth.IsCreated()) m_Device->SetRenderTargetAndZBuffer(&m_Target, &m_Depth);
            else m_Device->SetRenderTarget(&m_Target);
            m_Device->SetViewport(&m_Viewport);
        } else {
            m_Device->DefaultRenderTargetAndZBuffer();
            m_Device->SetDefaultViewport();
        }
    }
    TargetKeeper(const TargetKeeper&) = delete;
    TargetKeeper& operator=(const TargetKeeper&) = delete;

    // Captures take the format of the caller's target, or A8R8G8B8 when there is none to ask.
    D3DFORMAT GetFormat() { return m_Target.IsCreated() ? m_Target.GetDesc().Format : D3DFMT_A8R8G8B8; }

private:
    CD3DDevice* m_Device;
    CD3DSurface m_Target;
    CD3DSurface m_Depth;
    CD3DViewport m_Viewport;
};

}  // namespace

CTalkCgImageAnime::~CTalkCgImageAnime() {
    CTalkCgImageAnime::Release();
    ClearMotion();
}

// ---- strip ----

bool CTalkCgImageAnime::Load(const std::string& fileName, int frames, bool crossFade) {
    Release();
    // _Cut can fail after some cells exist; Release clears them, so a failed Load leaves nothing
    // half made.
    if (!_Cut(fileName, frames, true)) {
        Release();
        return false;
    }
    // Kept because Restore and DrawSmall load strips by this name again.
    m_FileName = fileName;
    m_FrameCount = static_cast<int32_t>(m_Cells.size());
    m_CrossFade = crossFade;
    m_CellIndex = 0;
    m_Fade.Set(0, kFadeEnd, 1);
    return true;
}

// With make set, creates the cells and fills them; without it, keeps the existing cells and renews
// only their pixels, taking the count from m_FrameCount.
bool CTalkCgImageAnime::_Cut(const std::string& fileName, int frames, bool make) {
    CTextureMulti strip;
    if (!LoadStrip(&strip, fileName, true)) return false;
    const SIZE size = strip.GetSize();
    // A count the strip cannot hold would make cells of no width.
    const int count = make ? std::clamp(frames, 1, std::max(1, static_cast<int>(size.cx))) : m_FrameCount;
    // A 640-pixel strip with 8 frames gives cells 80 wide, and cell 3 is copied from x 240. The
    // division rounds down: of 645 pixels the last 5 columns go unused.
    const int width = size.cx / count, height = size.cy;
    for (int i = 0; i < count; ++i) {
        if (make) {
            auto cell = std::make_unique<CTalkCgImage>();
            cell->Bind(GetConfig(), GetManager());
            if (!cell->Create(width, height, 0)) {
                DebugLog("%s %s %d", SJIS("CTalkCgImageAnime::Load() コマを作れない"), fileName.c_str(), i);
                return false;
            }
            m_Cells.push_back(std::move(cell));
        }
        if (static_cast<size_t>(i) >= m_Cells.size()) break;
        CTalkCgImage::ITexture* texture = m_Cells[static_cast<size_t>(i)]->GetTexture();
        if (texture == nullptr) continue;
        texture->Fill(0);
        texture->CopyFromTexture(&strip, 0, 0, i * width, 0, width, height);
    }
    return true;
}

void CTalkCgImageAnime::Release() {
    m_Cells.clear();
    m_FileName.clear();
    m_FrameCount = 0;
    m_CellIndex = 0;
    m_CrossFade = false;
}

void CTalkCgImageAnime::Restore() {
    // A second Load would drop the cells along with their positions and motions, so only the
    // pixels are renewed.
    if (IsLoaded()) _Cut(m_FileName, m_FrameCount, false);
}

// 0 is stored as 1, so the m_Fade.Set call in Update is not handed a zero.
void CTalkCgImageAnime::SetFrameTime(int frameTime) { m_FrameTime = frameTime == 0 ? 1 : frameTime; }

// ---- passed to every cell ----

void CTalkCgImageAnime::SetPosition(int x, int y) {
    // Load builds new cells with default values, so positions, effects and the other settings
    // passed on here have to be given after it.
    _ForEachCell([&](CTalkCgImage& c) { c.SetPosition(x, y); });
}
void CTalkCgImageAnime::SetScale(float sx, float sy, int centerX, int centerY) {
    _ForEachCell([&](CTalkCgImage& c) { c.SetScale(sx, sy, centerX, centerY); });
}
void CTalkCgImageAnime::SetRotate(int angle, int centerX, int centerY) {
    _ForEachCell([&](CTalkCgImage& c) { c.SetRotate(angle, centerX, centerY); });
}
void CTalkCgImageAnime::SetMatrix(const D3DMATRIX* matrix) {
    _ForEachCell([&](CTalkCgImage& c) { c.SetMatrix(matrix); });
}
void CTalkCgImageAnime::SetAlpha(int alpha) {
    _ForEachCell([&](CTalkCgImage& c) { c.SetAlpha(alpha); });
}
void CTalkCgImageAnime::SetBlur(int strength) {
    _ForEachCell([&](CTalkCgImage& c) { c.SetBlur(strength); });
}
void CTalkCgImageAnime::SetParam(int param) {
    _ForEachCell([&](CTalkCgImage& c) { c.SetParam(param); });
}
void CTalkCgImageAnime::SetShowEffect(int kind, int frames) {
    // Each cell has its own motions, built around its own image.
    _ForEachCell([&](CTalkCgImage& c) { c.SetShowEffect(kind, frames); });
}
void CTalkCgImageAnime::SetHideEffect(int kind, int frames) {
    _ForEachCell([&](CTalkCgImage& c) { c.SetHideEffect(kind, frames); });
}
void CTalkCgImageAnime::Show() {
    // The cells run their motions together, so a change of cell midway finds the next one at the
    // same stage.
    _ForEachCell([](CTalkCgImage& c) { c.Show(); });
}
void CTalkCgImageAnime::ShowNow() {
    _ForEachCell([](CTalkCgImage& c) { c.ShowNow(); });
}
void CTalkCgImageAnime::Hide() {
    _ForEachCell([](CTalkCgImage& c) { c.Hide(); });
}
void CTalkCgImageAnime::HideNow() {
    _ForEachCell([](CTalkCgImage& c) { c.HideNow(); });
}

// ---- answered by cell 0 ----

POINT CTalkCgImageAnime::GetPosition() { return _First() != nullptr ? _First()->GetPosition() : POINT{0, 0}; }
void CTalkCgImageAnime::GetScale(float* sx, float* sy, POINT* center) {
    // With no cells the outputs stay unwritten, so the caller must give them a value beforehand.
    if (_First() != nullptr) _First()->GetScale(sx, sy, center);
}
void CTalkCgImageAnime::GetRotate(int* angle, POINT* center) {
    if (_First() != nullptr) _First()->GetRotate(angle, center);
}
D3DMATRIX CTalkCgImageAnime::GetMatrix() {
    if (_First() != nullptr) return _First()->GetMatrix();
    D3DMATRIX identity;
    Math::MatrixIdentity(&identity);
    return identity;
}
int CTalkCgImageAnime::GetAlpha() { return _First() != nullptr ? _First()->GetAlpha() : 0; }
int CTalkCgImageAnime::GetBlur() { return _First() != nullptr ? _First()->GetBlur() : 0; }
int CTalkCgImageAnime::GetParam() { return _First() != nullptr ? _First()->GetParam() : 0; }
// This is the size of one cell, not of the whole strip.
SIZE CTalkCgImageAnime::GetSize() { return _First() != nullptr ? _First()->GetSize() : SIZE{0, 0}; }

// ---- frame ----

void CTalkCgImageAnime::Update() {
    // Cells that are not on screen are updated too; their motions would otherwise lag behind.
    _ForEachCell([](CTalkCgImage& c) { c.Update(); });
    // Release leaves m_FrameCount at 0, and the remainders below need a nonzero divisor.
    if (IsLoaded()) {
        if (m_FrameTime <= 1) {
            m_Fade.Next();
            if (m_Fade.IsEnd()) {
                // The index moves and the fade restarts in the same step: the cell that was fading
                // in becomes the opaque lower one, so the picture does not jump.
                m_CellIndex = (m_CellIndex + 1) % m_FrameCount;
                m_Fade.Set(0, kFadeEnd, m_FrameTime);
            }
        } else {
            // A frame time above 1 is the number of cells moved per update: with 8 cells and a
            // value of 3 the index runs 0, 3, 6, 1.
            m_CellIndex = static_cast<int32_t>((static_cast<int64_t>(m_CellIndex) + m_FrameTime) % m_FrameCount);
        }
    }
    _StepMotion();
}

void CTalkCgImageAnime::_DrawCell(CTalkCgImage& cell) {
    // The shake offset is held by the animation and copied in just before the draw, so the cell
    // follows its latest value.
    cell.SetOffset(m_Offset.x, m_Offset.y);
    cell.Draw();
}

void CTalkCgImageAnime::Draw() {
    if (!IsLoaded()) return;
    // With effects off the animation stands still on cell 0, whatever m_CellIndex holds.
    if (!_IsEffectOn()) {
        _DrawCell(*m_Cells.front());
        return;
    }
    // Fading pairs a cell with its neighbour in the strip, which need not be the one shown last
    // when the index moves by more than 1.
    if (!m_CrossFade || m_FrameTime > 1) {
        _DrawCell(*m_Cells[static_cast<size_t>(m_CellIndex)]);
        return;
    }
    _DrawCrossFade();
}

void CTalkCgImageAnime::_DrawCrossFade() {
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    if (device == nullptr) return;
    // Wraps backwards: at index 0 of 8 cells the older one is 7. A single cell is paired with
    // itself.
    const int previous = m_CellIndex == 0 ? m_FrameCount - 1 : m_CellIndex - 1;
    CTalkCgImage& before = *m_Cells[static_cast<size_t>(previous)];
    CTalkCgImage& now = *m_Cells[static_cast<size_t>(m_CellIndex)];
    // Declared outside the block so the textures outlive the keeper: the end of the block puts the
    // real target back, and only then can the captures be drawn to it.
    std::unique_ptr<CellCapture> captures[2];
    {
        // Must come before the captures, since each of them binds its own texture as the target.
        TargetKeeper keeper(device);
        const D3DFORMAT format = keeper.GetFormat();
        captures[0] = std::make_unique<CellCapture>(device, before, format);
        captures[1] = std::make_unique<CellCapture>(device, now, format);
    }
    const auto at = [&](CTalkCgImage& cell) {
        const POINT shaken = Shaken(cell.GetPosition(), m_Offset);
        return std::pair<float, float>{static_cast<float>(shaken.x), static_cast<float>(shaken.y)};
    };
    if (CD3DTexture* old = captures[0]->Get()) {
        const auto [x, y] = at(before);
        // Drawn at full opacity because the cell's own alpha already went into the capture.
        old->Draw(x, y, 0xffffffffu);
    }
    if (CD3DTexture* fresh = captures[1]->Get()) {
        const auto [x, y] = at(now);
        // A fade value of 128 gives 0x80FFFFFF, the newer cell at about half strength over the
        // older.
        fresh->Draw(x, y, (static_cast<D3DCOLOR>(m_Fade.GetValue()) << 24) | 0xffffffu);
    }
}

// Shows only the first cell of the reduced strip, without animation or fade, and falls back to the
// normal draw when that strip cannot be used.
bool CTalkCgImageAnime::DrawSmall() {
    CTextureMulti small;
    if (!IsLoaded() || !LoadStrip(&small, "obj\\small\\" + m_FileName, false)) {
        Draw();
        return true;
    }
    CDivideTexture divided;
    divided.SetTexture(&small, m_FrameCount, 1);
    const SIZE cell = GetSize(), reduced = divided.GetCellSize();
    // Tested before the divisions below, which need a reduced cell of nonzero width and height.
    if (reduced.cx <= 0 || reduced.cy <= 0) {
        Draw();
        return true;
    }
    CTalkCgImage& first = *m_Cells.front();
    // MakeTransform reads the offset from the cell, so it has to be set first.
    first.SetOffset(m_Offset.x, m_Offset.y);
    // A cell 200 pixels wide with a reduced cell of 50 gets a first scale of 4 and fills the same
    // area.
    const D3DMATRIX transform = first.MakeTransform(static_cast<float>(cell.cx) / static_cast<float>(reduced.cx),
                                                    static_cast<float>(cell.cy) / static_cast<float>(reduced.cy));
    const D3DCOLOR colour = (static_cast<D3DCOLOR>(first.GetAlpha()) << 24) | 0xffffffu;
    // The modes match those of DrawTransformedInBlend, which draws a whole texture and cannot pick
    // one cell; an unknown mode draws nothing.
    switch (first.GetParam()) {
        case CTalkCgImage::kBlendAlpha: divided.DrawCellMatrix(0, 0, &transform, 0.0f, 0.0f, colour); break;
        case CTalkCgImage::kBlendAdd: divided.DrawCellMatrixAdd(0, 0, &transform, 0.0f, 0.0f, colour); break;
        case CTalkCgImage::kBlendSub: divided.DrawCellMatrixSub(0, 0, &transform, 0.0f, 0.0f, colour); break;
        default: break;
    }
    return true;
}

}  // namespace DuruZudo
