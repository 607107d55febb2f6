/*
 * Reveals the incoming picture by drawing strips of it at their own place, so the picture itself
 * never moves. DrawTrans3DBlind settles null arguments and the ends of the progress, sets up a
 * BandPainter with the direction and colour, and hands it to the regular or the staggered sweep.
 * The sweeps work along one axis only; the painter turns their start and length into rows or
 * columns.
 */
#include "engine/transitions/Trans3DBlind.h"

#include <algorithm>

#include "engine/graphics/Texture.h"
#include "engine/transitions/Trans3DDraw.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;

namespace {

// The regular bands lie this far apart.
constexpr int kBandPitch = 32;
// The staggered blinds have 16 bands, each opening this many pixels of
// front after the one before it.
constexpr int kStaggerShift = 4;
constexpr int kStaggerLag = 4;

bool AlongRows(Trans3DBlindKind kind) {
    return kind == Trans3DBlindKind::Rows || kind == Trans3DBlindKind::FromTop || kind == Trans3DBlindKind::FromBottom;
}

bool FromFarEnd(Trans3DBlindKind kind) {
    return kind == Trans3DBlindKind::FromBottom || kind == Trans3DBlindKind::FromRight;
}

// The part [start, start + length) of the picture along the sweep, drawn in place.
class BandPainter {
public:
    BandPainter(ITexture* picture, bool rows, uint32_t colour)
        : m_Picture(picture), m_Rows(rows), m_Colour(colour), m_Size(picture->GetSize()) {}
    void Paint(int start, int length) const {
        const float a = static_cast<float>(start), b = static_cast<float>(start + length);
        const float w = static_cast<float>(m_Size.cx), h = static_cast<float>(m_Size.cy);
        if (m_Rows) {
            m_Picture->Draw(0.0f, a, FloatRect{0, a, w, b}, m_Colour);
        } else {
            m_Picture->Draw(a, 0.0f, FloatRect{a, 0, b, h}, m_Colour);
        }
    }
    int Extent() const { return m_Rows ? m_Size.cy : m_Size.cx; }

private:
    ITexture* m_Picture;
    bool m_Rows;
    uint32_t m_Colour;
    SIZE m_Size;
};

void DrawRegular(const BandPainter& painter, int progress) {
    const int extent = painter.Extent();
    // At progress 512 each band shows 16 of its 32 pixels.
    const int opened = progress * kBandPitch / 1024;
    for (int start = 0; start < extent; start += kBandPitch) painter.Paint(start, opened);
}

bool DrawStaggered(const BandPainter& painter, int progress, bool fromFarEnd) {
    const int extent = painter.Extent();
    const int band = extent >> kStaggerShift;
    // A picture under 16 pixels along the sweep has no whole band, and the division below would be
    // by zero.
    if (band == 0) return false;
    // The front must cover the lag of all bands plus one full band. For 480 pixels the band is 30
    // and the full way 64 + 30 = 94, so at progress 512 the front is 47: band 0 is fully open,
    // band 5 shows 27 pixels and band 12 none.
    const int front = ((extent * 4) / band + band) * progress / 1024;
    for (int k = 0, start = 0; start < extent; ++k, start += band) {
        const int ahead = front - kStaggerLag * k;
        // Later bands lag further still, so the loop can stop. False is therefore usual early on,
        // though bands were drawn: with 480 pixels it lasts until progress 665.
        if (ahead <= 0) return false;
        const int shown = std::min(ahead, band);
        // From the far end a band keeps its far edge fixed and grows back: 10 pixels of band 0 in
        // 480 cover 470 to 480.
        painter.Paint(fromFarEnd ? extent - start - shown : start, shown);
    }
    return true;
}

}  // namespace

bool DrawTrans3DBlind(CD3DDevice* device, ITexture*, ITexture* newPicture, int progress, Trans3DBlindKind kind,
                      bool fade) {
    if (device == nullptr || newPicture == nullptr) return false;
    if (IsTrans3DEnd(progress)) return DrawTrans3DEnd(nullptr, newPicture, progress);
    const BandPainter painter(newPicture, AlongRows(kind), fade ? Trans3DAlphaIn(progress) : kTrans3DOpaque);
    if (kind == Trans3DBlindKind::Rows || kind == Trans3DBlindKind::Columns) {
        DrawRegular(painter, progress);
        return true;
    }
    return DrawStaggered(painter, progress, FromFarEnd(kind));
}

}  // namespace DuruZudo
