#include "engine/tasks/MotionTextureBase.h"

#include <algorithm>
#include <optional>

#include "engine/base/Matrix.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/tasks/DivideTexture.h"

namespace DuruZudo {

namespace Math = TovoGameSDK4th::Base::Math;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DDeviceReference;
using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;

namespace {

constexpr int kPoolManaged = 1;

}  // namespace

CMotionTextureBase::~CMotionTextureBase() { CMotionTextureBase::Release(); }

// ---- pictures ----

void CMotionTextureBase::SetDivideImage(ITexture* source, int cols, int rows, int col, int row) {
    Release();
    if (source == nullptr) return;
    m_Cols = cols, m_Rows = rows, m_Col = col, m_Row = row;
    m_Source = source;
    const SIZE cell = _MakeCell();
    SetSrcRect(0, 0, cell.cx, cell.cy);
    HideNow();
}

SIZE CMotionTextureBase::_MakeCell() {
    CDivideTexture divided;
    divided.SetTexture(m_Source, m_Cols, m_Rows);
    const SIZE cell = divided.GetCellSize();
    // A cell texture that cannot be made draws nothing.
    m_CellTexture.Create(cell.cx, cell.cy, m_Source->GetFormat(), kPoolManaged, false);
    divided.CopyCell(&m_CellTexture, m_Col, m_Row, 0, 0);
    m_Texture = &m_CellTexture;
    return cell;
}

void CMotionTextureBase::SetTexture(ITexture* texture) {
    Release();
    m_Texture = texture;
    if (texture == nullptr) return;
    const SIZE size = texture->GetSize();
    SetSrcRect(0, 0, size.cx, size.cy);
    HideNow();
}

void CMotionTextureBase::Release() {
    m_CellTexture.Release();
    m_Texture = nullptr;
    m_Source = nullptr;
}

void CMotionTextureBase::Restore() {
    if (m_Source != nullptr) _MakeCell();
}

// ---- state machine ----

void CMotionTextureBase::Show() {
    if (m_State != kHidden && m_State != kHiding) return;
    _BeginShow();
    m_State = kShowing;
}

void CMotionTextureBase::Hide() {
    if (m_State != kShowing && m_State != kShown) return;
    _BeginHide();
    m_State = kHiding;
}

void CMotionTextureBase::ShowNow() {
    if (!IsMotion() && IsShow()) return;
    if (IsShowing()) _EndShow();
    if (IsHiding()) _EndHide();
    _SetShowEnd();
    m_State = kShown;
}

void CMotionTextureBase::HideNow() {
    if (!IsMotion() && !IsShow()) return;
    if (IsShowing()) _EndShow();
    if (IsHiding()) _EndHide();
    _SetHideEnd();
    m_State = kHidden;
}

void CMotionTextureBase::Update() {
    switch (m_State) {
        case kHidden: _UpdateHidden(); break;
        case kShowing:
            if (_UpdateShow()) ShowNow();
            break;
        case kShown: _UpdateShown(); break;
        case kHiding:
            if (_UpdateHide()) HideNow();
            break;
        default: break;
    }
}

// ---- values ----

void CMotionTextureBase::SetPos(int x, int y) { m_X = x, m_Y = y; }
void CMotionTextureBase::SetAlpha(int alpha) { m_Alpha = std::clamp(alpha, 0, 255); }
void CMotionTextureBase::SetSrcRect(int left, int top, int right, int bottom) {
    m_SrcRect = RECT{left, top, right, bottom};
}
void CMotionTextureBase::SetFrame(int frames) { m_Frames = frames; }

// ---- drawing ----

void CMotionTextureBase::Draw() {
    D3DMATRIX identity;
    Math::MatrixIdentity(&identity);
    DrawWithMatrix(&identity);
}

void CMotionTextureBase::DrawWithMatrix(const D3DMATRIX* matrix) {
    switch (m_State) {
        case kHidden: _DrawHidden(matrix); break;
        case kShowing: _DrawShowing(matrix); break;
        case kShown: _DrawShown(matrix); break;
        case kHiding: _DrawHiding(matrix); break;
        default: break;
    }
}

void CMotionTextureBase::_DrawShown(const D3DMATRIX* matrix) { _DrawPicture(nullptr, matrix, 0, m_Alpha); }

void CMotionTextureBase::_DrawPicture(const D3DMATRIX* local, const D3DMATRIX* matrix, int dy, int alpha) {
    if (m_Texture == nullptr) return;
    D3DMATRIX placed;
    if (local != nullptr) {
        Math::MatrixMultiply(local, &placed, matrix);
        _Place(&placed, &placed, dy);
    } else {
        _Place(&placed, matrix, dy);
    }
    m_Texture->DrawTransformed(&placed, _DstRect(), _SrcRect(), (static_cast<D3DCOLOR>(alpha) << 24) | 0xffffffu);
}

D3DMATRIX* CMotionTextureBase::_Place(D3DMATRIX* out, const D3DMATRIX* matrix, int dy) {
    D3DMATRIX translation;
    Math::MatrixTranslation(&translation, static_cast<float>(m_X), static_cast<float>(m_Y + dy), 0.0f);
    return Math::MatrixMultiply(matrix, out, &translation);
}

FloatRect CMotionTextureBase::_DstRect() const {
    return FloatRect{0.0f, 0.0f, static_cast<float>(_SrcWidth()), static_cast<float>(_SrcHeight())};
}

FloatRect CMotionTextureBase::_SrcRect() const {
    return FloatRect{static_cast<float>(m_SrcRect.left), static_cast<float>(m_SrcRect.top),
                     static_cast<float>(m_SrcRect.right), static_cast<float>(m_SrcRect.bottom)};
}

CLinearFilterScope::CLinearFilterScope() {
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    if (device != nullptr) device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
}

CLinearFilterScope::~CLinearFilterScope() {
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    if (device != nullptr) device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
}

D3DMATRIX* MatrixAboutPoint(D3DMATRIX* out, const D3DMATRIX* transform, float px, float py) {
    D3DMATRIX to, back;
    Math::MatrixTranslation(&to, -px, -py, 0.0f);
    Math::MatrixTranslation(&back, px, py, 0.0f);
    Math::MatrixMultiply(&to, out, transform);
    return Math::MatrixMultiply(out, out, &back);
}

// ---- counters ----

CCountedMotionTexture::CCountedMotionTexture(std::initializer_list<MotionRange> ranges, bool fade) : m_Fade(fade) {
    for (const MotionRange& range : ranges) m_Ranges[m_Count++] = range;
    if (fade) m_Ranges[m_Count++] = kFadeRange;
}

void CCountedMotionTexture::_Arm(std::optional<int> step) {
    for (int i = 0; i < m_Count; ++i) {
        const int at = step.value_or(m_Counters[i].GetCount());
        m_Counters[i].Set(m_Ranges[i].from, m_Ranges[i].to, GetFrame());
        m_Counters[i].SetCount(at);
    }
}

bool CCountedMotionTexture::_StepAll(int (Math::ICounter::*step)(), bool (Math::ICounter::*done)() const) {
    bool all = true;
    for (int i = 0; i < m_Count; ++i) {
        (m_Counters[i].*step)();
        all = all && (m_Counters[i].*done)();
    }
    return all;
}

int CCountedMotionTexture::_FadedAlpha() {
    if (!m_Fade) return GetAlpha();
    return GetAlpha() * _Value(m_Count - 1) / 256;
}

void CFadeMotionTexture::_DrawShowing(const D3DMATRIX* matrix) { _DrawPicture(nullptr, matrix, 0, _FadedAlpha()); }

}  // namespace DuruZudo
