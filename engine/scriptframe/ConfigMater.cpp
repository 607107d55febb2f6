/*
 * Converts a value into a width of the fill picture and a cursor position back into a value, both
 * on the scale of the fill texture's own width. The pictures therefore have to be loaded first:
 * without the fill, input is ignored and nothing is drawn. Names and places are only recorded by
 * the setters, and a new name takes effect at the next LoadPictures.
 */
#include "engine/scriptframe/ConfigMater.h"

#include <algorithm>
#include <cstdint>

#include "engine/base/DataValue.h"
#include "engine/scriptframe/GameScript_SpriteTask.h"

namespace DuruZudo {

namespace {

namespace DataValue = TovoGameSDK4th::Base::DataValue;

// The area of `origin` widened by the margins, its edges stopping at the
// ends of int (the place comes from a layout).
bool InHalfOpen(POINT p, POINT origin, int left, int top, int right, int bottom) {
    using DataValue::Add;
    // The left and top edges belong to the area, the right and bottom ones do not.
    return p.x >= Add(origin.x, left) && p.x < Add(origin.x, right) && p.y >= Add(origin.y, top) &&
           p.y < Add(origin.y, bottom);
}

}  // namespace

void CConfigMater::SetFrame(const std::string& name, int x, int y) { m_Frame.name = name, m_Frame.pos = POINT{x, y}; }

void CConfigMater::SetFill(const std::string& name, int x, int y) { m_Fill.name = name, m_Fill.pos = POINT{x, y}; }

// The x here is not a screen place of its own: Draw adds the fill length to it.
void CConfigMater::SetKnob(const std::string& name, int xOffset, int y) {
    m_Knob.name = name, m_Knob.pos = POINT{xOffset, y};
}

// Keeps m_Maximum above 0, which GetFillLength relies on when it divides. Lowering it from 100 to
// 50 with a value of 80 brings the value to 50.
void CConfigMater::SetMaximum(int maximum) {
    m_Maximum = maximum > 0 ? maximum : kDefaultMaximum;
    SetValue(m_Value);
}

bool CConfigMater::LoadPictures() {
    ReleasePictures();
    bool all = true;
    for (Picture* p : {&m_Frame, &m_Fill, &m_Knob}) {
        p->texture = m_Pool != nullptr ? m_Pool->GetTexture(p->name, true, kScriptColorKey) : nullptr;
        // A missing picture does not end the loop, so the others still load; Draw can do without
        // the knob.
        all = all && p->texture != nullptr;
    }
    return all;
}

void CConfigMater::ReleasePictures() {
    for (Picture* p : {&m_Frame, &m_Fill, &m_Knob}) {
        if (p->texture != nullptr && m_Pool != nullptr) m_Pool->ReleaseTexture(p->texture);
        p->texture = nullptr;
    }
}

void CConfigMater::SetValue(int value) { m_Value = std::clamp(value, 0, m_Maximum); }

SIZE CConfigMater::_FillSize() { return m_Fill.texture != nullptr ? m_Fill.texture->GetSize() : SIZE{0, 0}; }

bool CConfigMater::HitTest(POINT point) {
    if (m_Fill.texture == nullptr) return false;
    const SIZE size = _FillSize();
    // For a fill at x = 100 that is 200 wide, x from 90 to 299 hits.
    return InHalfOpen(point, m_Fill.pos, -10, -5, size.cx, size.cy);
}

void CConfigMater::SetInput(int x, int y, bool held) {
    if (m_Fill.texture == nullptr || !held) return;
    const SIZE size = _FillSize();
    const POINT f = m_Fill.pos;
    // The width is checked before it is used as a divisor below. The side margins let a drag
    // slightly past either end still reach 0 or the maximum.
    if (size.cx <= 0 || !InHalfOpen(POINT{x, y}, f, -20, -5, size.cx + 20, size.cy + 10)) return;
    // The + 1 gives the maximum a share of the width as well. With maximum 100 and width 200,
    // offset 100 gives 100 * 101 / 200 = 50 and offset 199 gives 100, while offset -20 gives -10
    // and is clamped to 0. The product is taken in 64 bits so that a large maximum does not
    // overflow.
    SetValue(static_cast<int>(std::clamp<int64_t>((int64_t{x} - f.x) * (int64_t{m_Maximum} + 1) / size.cx, 0, m_Maximum)));
}

int CConfigMater::GetFillLength() { return static_cast<int>(int64_t{m_Value} * _FillSize().cx / m_Maximum); }

void CConfigMater::Draw() {
    if (m_Frame.texture == nullptr || m_Fill.texture == nullptr) return;
    constexpr D3DCOLOR kWhite = 0xFFFFFFFF;
    using FloatRect = TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
    const auto length = static_cast<float>(GetFillLength());
    const auto height = static_cast<float>(_FillSize().cy);
    const auto fx = static_cast<float>(m_Fill.pos.x), fy = static_cast<float>(m_Fill.pos.y);
    // Source and target have the same size, so the fill is cut off at the length and not squeezed.
    // The frame has to follow it to lie on top.
    m_Fill.texture->Draw(FloatRect{fx, fy, fx + length, fy + height}, FloatRect{0, 0, length, height}, kWhite);
    m_Frame.texture->Draw(static_cast<float>(m_Frame.pos.x), static_cast<float>(m_Frame.pos.y), kWhite);
    if (m_Knob.texture != nullptr) {
        m_Knob.texture->Draw(static_cast<float>(m_Knob.pos.x) + length, static_cast<float>(m_Knob.pos.y), kWhite);
    }
}

// The texture pointers are kept, because Wakeup restores the same objects.
void CConfigMater::Sleep() {
    for (Picture* p : {&m_Frame, &m_Fill, &m_Knob}) {
        if (p->texture != nullptr) p->texture->SaveAndRelease();
    }
}

void CConfigMater::Wakeup() {
    for (Picture* p : {&m_Frame, &m_Fill, &m_Knob}) {
        if (p->texture != nullptr) p->texture->Restore();
    }
}

}  // namespace DuruZudo
