#include "engine/transitions/Trans3DTriangleBreak.h"

#include <cmath>

#include "engine/base/Matrix.h"
#include "engine/base/Random.h"
#include "engine/base/SinTable.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/Texture.h"
#include "engine/transitions/Trans3DDraw.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture;
using TovoGameSDK4th::Base::Graphics::Graphics3D::kTextureVertexFVF;
using TovoGameSDK4th::Base::Graphics::Graphics3D::TextureVertex;
using TovoGameSDK4th::Base::Math::CRandom;
using TovoGameSDK4th::Base::Math::FloatSin;

namespace {

constexpr int kCell = kTrans3DTriangleCell;
constexpr int kHalf = kCell / 2;

// What holds for every triangle of one frame.
struct Frame {
    int t;          // the motion's progress: 0 whole, 1024 apart
    bool radial;
    SIZE size;
    float reach;    // radial: the circle every cell ends on; else the diagonal
    uint32_t colour;
};

// Where a cell's texels lie in its tile.
struct CellTexels {
    CD3DTexture* tile;
    float left, top, right, bottom;
};

struct Offset {
    float x, y;
};

int Draw(CRandom& random, uint32_t n) { return static_cast<int>(random.Random(n)); }

// Radial: from the cell centre's distance d to the circle's radius, away
// from the screen centre (towards it from outside the circle).
Offset RadialOffset(const Frame& f, int cx, int cy) {
    const int dx = cx - f.size.cx / 2, dy = cy - f.size.cy / 2;
    const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    const float theta = dx + 1 == 0 ? 0.0f : std::atan2(static_cast<float>(dy), static_cast<float>(dx + 1));
    const float run = f.reach - d;
    const float t = static_cast<float>(f.t) * (1.0f / 1024.0f);
    return Offset{std::cos(theta) * run * t, std::sin(theta) * run * t};
}

// Random: the diagonal's length in the triangle's own direction, easing out.
Offset RandomOffset(const Frame& f, int direction) {
    const float k = FloatSin(f.t >> 3);
    return Offset{FloatSin(direction + 128) * f.reach * k, FloatSin(direction) * f.reach * k};
}

// One triangle of the cell at (x, y): its random turns (and direction),
// its matrix, its three corners.
void DrawTriangle(CRandom& random, const Frame& f, int x, int y, const CellTexels& texels, bool second) {
    const int rz = Draw(random, 2048), rx = Draw(random, 512), ry = Draw(random, 512);
    const int cx = x + kHalf, cy = y + kHalf;
    const Offset o = f.radial ? RadialOffset(f, cx, cy) : RandomOffset(f, Draw(random, 512));
    const D3DMATRIX m = Trans3DProduct(
        {Trans3DTranslation(-kHalf, -kHalf, 0), Trans3DRotationX(rx * f.t / 1024), Trans3DRotationZ(rz * f.t / 1024),
         Trans3DRotationY(ry * f.t / 1024, true),
         Trans3DTranslation(static_cast<float>(cx) + o.x, static_cast<float>(cy) + o.y, 0)});
    // The upper-left half, or the lower-right one.
    struct Corner {
        float x, y, u, v;
    };
    const float c = kCell;
    const Corner first[3] = {{0, 0, texels.left, texels.top},
                             {c, 0, texels.right, texels.top},
                             {0, c, texels.left, texels.bottom}};
    const Corner other[3] = {{c, 0, texels.right, texels.top},
                             {c, c, texels.right, texels.bottom},
                             {0, c, texels.left, texels.bottom}};
    TextureVertex vertices[3];
    for (int i = 0; i < 3; ++i) {
        const Corner& k = second ? other[i] : first[i];
        D3DVECTOR p{k.x, k.y, 0}, out{};
        TovoGameSDK4th::Base::Math::TransformVector3(&p, &out, &m);
        vertices[i] = TextureVertex{out.x, out.y, 0.0f, 1.0f, f.colour, k.u, k.v};
    }
    if (texels.tile != nullptr) {
        texels.tile->DrawVertices(vertices, sizeof(TextureVertex), kTextureVertexFVF, D3DPT_TRIANGLESTRIP, 1);
    }
}

CellTexels TexelsOf(CD3DTexture* tile, int xo, int yo) {
    if (tile == nullptr) return CellTexels{nullptr, 0, 0, 0, 0};
    const SIZE s = tile->GetTextureSize();
    const float w = static_cast<float>(s.cx), h = static_cast<float>(s.cy);
    return CellTexels{tile, static_cast<float>(xo) / w, static_cast<float>(yo) / h, static_cast<float>(xo + kCell) / w,
                      static_cast<float>(yo + kCell) / h};
}

// The cells row by row from the top-left, each with the tile that holds its
// top-left pixel; the random numbers are drawn in that order at every frame.
void DrawCells(ITexture* picture, const Frame& f) {
    CRandom random(kTrans3DTriangleSeed);
    for (int y = 0, row = 0, yo = 0; y < f.size.cy; y += kCell) {
        for (int x = 0, column = 0, xo = 0; x < f.size.cx; x += kCell) {
            CD3DTexture* tile = picture->GetTile(column, row);
            const CellTexels texels = TexelsOf(tile, xo, yo);
            DrawTriangle(random, f, x, y, texels, false);
            DrawTriangle(random, f, x, y, texels, true);
            xo += kCell;
            if (tile == nullptr || xo >= tile->GetSize().cx) xo = 0, ++column;
        }
        yo += kCell;
        CD3DTexture* first = picture->GetTile(0, row);
        if (first == nullptr || yo >= first->GetSize().cy) yo = 0, ++row;
    }
}

}  // namespace

bool DrawTrans3DTriangleBreak(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                              bool radial, bool fade) {
    const bool breaking = oldPicture != nullptr;
    ITexture* picture = breaking ? oldPicture : newPicture;
    if (device == nullptr || picture == nullptr) return false;
    if (IsTrans3DEnd(progress)) return DrawTrans3DEnd(oldPicture, newPicture, progress);
    Frame f{breaking ? progress : 1024 - progress, radial, picture->GetSize(), 0.0f, kTrans3DOpaque};
    if (fade) f.colour = breaking ? Trans3DAlphaOut(progress) : Trans3DAlphaIn(progress);
    const int halfWidth = f.size.cx / 2;
    f.reach = radial ? std::sqrt(static_cast<float>(2 * halfWidth * halfWidth))
                     : std::sqrt(static_cast<float>(f.size.cx * f.size.cx + f.size.cy * f.size.cy));
    device->SetRenderState(D3DCULL_NONE);
    DrawCells(picture, f);
    device->SetRenderState(D3DCULL_CCW);
    return true;
}

}  // namespace DuruZudo
