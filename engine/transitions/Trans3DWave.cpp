#include "engine/transitions/Trans3DWave.h"

#include <algorithm>

#include "engine/base/SinTable.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/Texture.h"
#include "engine/transitions/Trans3DDraw.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
using TovoGameSDK4th::Base::Math::FixedSin;
using TovoGameSDK4th::Base::Math::FloatSin;

namespace {

// Strips are this many rows (or columns) wide.
constexpr int kStrip = 4;
// Strips drawn by one call: the device draws a call's narrow strips a band of
// rows across them all at a time, sharing their memory lines.
constexpr int kStripsADraw = 32;

// The strips of a picture: strip i covers [4i, 4i + 4) along the axis and
// is drawn moved across by an offset.
class StripPainter {
public:
    StripPainter(SIZE size, bool columns) : m_Size(size), m_Columns(columns) {}
    // Strips that fit wholly.
    int Count() const { return (m_Columns ? m_Size.cx : m_Size.cy) / kStrip; }
    // Strips first .. first + n - 1 (n up to kStripsADraw), strip i moved by
    // offset(i), in one call.
    template <class Offset>
    void Paint(ITexture* picture, int first, int n, uint32_t colour, const Offset& offset) const {
        FloatRect dst[kStripsADraw], src[kStripsADraw];
        for (int k = 0; k < n; ++k) Place(first + k, offset(first + k), dst[k], src[k]);
        picture->DrawRects(dst, src, n, colour);
    }

private:
    void Place(int index, int offset, FloatRect& dst, FloatRect& src) const {
        const float a = static_cast<float>(index * kStrip), b = a + kStrip, d = static_cast<float>(offset);
        const float w = static_cast<float>(m_Size.cx), h = static_cast<float>(m_Size.cy);
        if (m_Columns) {
            dst = FloatRect{a, d, b, h + d};
            src = FloatRect{a, 0, b, h};
        } else {
            dst = FloatRect{d, a, w + d, b};
            src = FloatRect{0, a, w, b};
        }
    }

    SIZE m_Size;
    bool m_Columns;
};

// The wave's offset at an angle: sin x amplitude, rounded toward minus infinity.
int WaveOffset(int angle, int amplitude) { return (FixedSin(angle) * amplitude) >> 16; }

// One picture riding a wave whose phase starts at `phase` and moves 4 steps
// a strip, fading as `colour` says.
bool DrawRiding(ITexture* picture, int phase, int amplitude, uint32_t colour, bool columns) {
    const StripPainter strips(picture->GetSize(), columns);
    const auto offset = [&](int i) { return WaveOffset(phase + i * kStrip, amplitude); };
    for (int i = 0; i < strips.Count(); i += kStripsADraw) {
        strips.Paint(picture, i, std::min(kStripsADraw, strips.Count() - i), colour, offset);
    }
    return true;
}

// Both pictures on one wave that swells to the midpoint and calms again:
// each strip of the outgoing picture, then the incoming one's over it (a
// run of the outgoing strips, then the same run of incoming ones: the strips
// lie apart, so each pixel sees the same two draws in the same order).
bool DrawBoth(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress, bool columns) {
    device->ClearTarget(0xFF000000);
    const StripPainter strips(newPicture->GetSize(), columns);
    const int amplitude = (progress < 512 ? progress : 1024 - progress) >> 1;
    const auto offset = [&](int i) { return WaveOffset(progress + 2 * kStrip * i, amplitude); };
    for (int i = 0; i < strips.Count(); i += kStripsADraw) {
        const int n = std::min(kStripsADraw, strips.Count() - i);
        strips.Paint(oldPicture, i, n, kTrans3DOpaque, offset);
        strips.Paint(newPicture, i, n, Trans3DAlphaIn(progress), offset);
    }
    return true;
}

}  // namespace

bool DrawTrans3DWave(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                     Trans3DWaveKind kind, bool columns) {
    if (device == nullptr || (kind != Trans3DWaveKind::New && oldPicture == nullptr) ||
        (kind != Trans3DWaveKind::Old && newPicture == nullptr)) {
        return false;
    }
    if (IsTrans3DEnd(progress)) return DrawTrans3DEnd(oldPicture, newPicture, progress);
    switch (kind) {
        case Trans3DWaveKind::Old:
            return DrawRiding(oldPicture, progress, progress >> 2, Trans3DAlphaOut(progress), columns);
        case Trans3DWaveKind::New:
            return DrawRiding(newPicture, 1024 - progress, (1024 - progress) >> 2, Trans3DAlphaIn(progress), columns);
        case Trans3DWaveKind::Both:
            return DrawBoth(device, oldPicture, newPicture, progress, columns);
    }
    return false;
}

namespace {

float ZoomScale(int progress) { return FloatSin(progress / 8); }

// The picture scaled by s about its centre.
void DrawZoomed(ITexture* picture, SIZE size, float s, uint32_t colour) {
    const D3DMATRIX m = Trans3DZoomAbout(static_cast<float>(size.cx), static_cast<float>(size.cy), s);
    picture->DrawTransformed(&m, 0.0f, 0.0f, colour);
}

}  // namespace

bool DrawTrans3DZoom(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                     Trans3DZoomKind kind, bool fade) {
    if (device == nullptr || (kind != Trans3DZoomKind::In && oldPicture == nullptr) ||
        (kind != Trans3DZoomKind::Out && newPicture == nullptr)) {
        return false;
    }
    if (IsTrans3DEnd(progress)) return DrawTrans3DEnd(oldPicture, newPicture, progress);
    SetTrans3DFilter(device, kind == Trans3DZoomKind::Both ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    switch (kind) {
        case Trans3DZoomKind::In:
            DrawZoomed(newPicture, newPicture->GetSize(), ZoomScale(progress),
                       fade ? Trans3DAlphaIn(progress) : kTrans3DOpaque);
            break;
        case Trans3DZoomKind::Out:
            DrawZoomed(oldPicture, oldPicture->GetSize(), ZoomScale(1024 - progress),
                       fade ? Trans3DAlphaOut(progress) : kTrans3DOpaque);
            break;
        case Trans3DZoomKind::Both: {
            const SIZE size = newPicture->GetSize();
            DrawZoomed(oldPicture, size, 1.0f + ZoomScale(progress) * 0.5f, kTrans3DOpaque);
            DrawZoomed(newPicture, size, 1.5f - FloatSin((1024 - progress) / 8 + 128) * 0.5f,
                       Trans3DAlphaIn(progress));
            break;
        }
    }
    SetTrans3DFilter(device, D3DTEXF_POINT);
    return true;
}

}  // namespace DuruZudo
