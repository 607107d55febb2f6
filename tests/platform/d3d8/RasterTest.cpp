// Conformance of drawn pixels.  Every expectation is computed here from the
// numeric model written in platform/d3d8/README.md.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "D3D8Fixture.h"
#include "platform/d3d8/Rasterizer.h"
#include "platform/d3d8/SpanKernel.h"
#include "platform/os/Cpu.h"

namespace d3d8test {
namespace {

// ---- The model's texel expansion and narrowing, per format -------------------

struct Field {
    int bits, shift;
};
struct TestFormat {
    D3DFORMAT format;
    int bytes;
    Field r, g, b, a;
    uint32_t fixed;
};

constexpr TestFormat kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, {8, 16}, {8, 8}, {8, 0}, {8, 24}, 0},
    {D3DFMT_X8R8G8B8, 4, {8, 16}, {8, 8}, {8, 0}, {0, 0}, 0},
    {D3DFMT_R8G8B8, 3, {8, 16}, {8, 8}, {8, 0}, {0, 0}, 0},
    {D3DFMT_R5G6B5, 2, {5, 11}, {6, 5}, {5, 0}, {0, 0}, 0},
    {D3DFMT_X1R5G5B5, 2, {5, 10}, {5, 5}, {5, 0}, {0, 0}, 0},
    {D3DFMT_A1R5G5B5, 2, {5, 10}, {5, 5}, {5, 0}, {1, 15}, 0},
    {D3DFMT_A4R4G4B4, 2, {4, 8}, {4, 4}, {4, 0}, {4, 12}, 0},
    {D3DFMT_X4R4G4B4, 2, {4, 8}, {4, 4}, {4, 0}, {0, 0}, 0xF000},
    {D3DFMT_R3G3B2, 1, {3, 5}, {3, 2}, {2, 0}, {0, 0}, 0},
    {D3DFMT_A8R3G3B2, 2, {3, 5}, {3, 2}, {2, 0}, {8, 8}, 0},
};

const TestFormat& Fmt(D3DFORMAT f) {
    for (const auto& t : kFormats) {
        if (t.format == f) return t;
    }
    return kFormats[0];
}

// Repeats an n-bit value's bits from the top of a byte.
uint32_t Widen(uint32_t v, int n) {
    if (n == 0) return 255;
    double x = 0;
    // v / (2^n - 1) * 255 equals bit repetition for these widths except rounding;
    // build it bit by bit instead, as the model says.
    uint32_t out = 0;
    for (int bit = 7; bit >= 0; --bit) {
        const int src = n - 1 - ((7 - bit) % n);
        out |= ((v >> src) & 1u) << bit;
    }
    (void)x;
    return out;
}

uint32_t Encode(const TestFormat& f, uint32_t argb) {
    auto put = [](Field fl, uint32_t c) { return fl.bits == 0 ? 0u : (c >> (8 - fl.bits)) << fl.shift; };
    return f.fixed | put(f.r, R(argb)) | put(f.g, G(argb)) | put(f.b, B(argb)) | put(f.a, A(argb));
}

uint32_t Decode(const TestFormat& f, uint32_t raw) {
    auto get = [&](Field fl) {
        return fl.bits == 0 ? 255u : Widen((raw >> fl.shift) & ((1u << fl.bits) - 1), fl.bits);
    };
    return Argb(get(f.a), get(f.r), get(f.g), get(f.b));
}

// ---- Fixture additions -------------------------------------------------------

// Every conformance test runs twice: on the general path alone, and with the
// inner loops the processor has.
class Raster : public DeviceFixture, public ::testing::WithParamInterface<d3d8::SpanMode> {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        d3d8::SetSpanMode(GetParam());
        // Diffuse only unless a test binds textures.
        UseStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    }

    void TearDown() override {
        d3d8::SetSpanMode(d3d8::SpanMode::Auto);
        DeviceFixture::TearDown();
    }

    void Blend(DWORD src, DWORD dst) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, src);
        device->SetRenderState(D3DRS_DESTBLEND, dst);
    }

    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, DWORD color) {
        const ColorVertex v[3] = {{x0, y0, 0, 1, color}, {x1, y1, 0, 1, color}, {x2, y2, 0, 1, color}};
        device->SetVertexShader(kColorFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColorVertex)), D3D_OK);
    }

    // Raw pixels of a render-target texture, read through CopyRects.
    std::vector<uint32_t> TargetRaw(IDirect3DTexture8* tex) {
        D3DSURFACE_DESC desc;
        tex->GetLevelDesc(0, &desc);
        IDirect3DSurface8* level = nullptr;
        IDirect3DSurface8* copy = nullptr;
        tex->GetSurfaceLevel(0, &level);
        EXPECT_EQ(device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy), D3D_OK);
        EXPECT_EQ(device->CopyRects(level, nullptr, 0, copy, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        copy->LockRect(&lr, nullptr, 0);
        const int bpp = Fmt(desc.Format).bytes;
        std::vector<uint32_t> out;
        for (UINT y = 0; y < desc.Height; ++y) {
            for (UINT x = 0; x < desc.Width; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * bpp, bpp);
                out.push_back(v);
            }
        }
        copy->UnlockRect();
        copy->Release();
        level->Release();
        return out;
    }

    IDirect3DTexture8* BindTargetTexture(UINT w, UINT h, D3DFORMAT f) {
        IDirect3DTexture8* tex = nullptr;
        EXPECT_EQ(device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, f, D3DPOOL_DEFAULT, &tex), D3D_OK);
        IDirect3DSurface8* level = nullptr;
        tex->GetSurfaceLevel(0, &level);
        EXPECT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
        level->Release();
        return tex;
    }

    void BackToBackBuffer() {
        IDirect3DSurface8* back = nullptr;
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->SetRenderTarget(back, nullptr);
        back->Release();
    }
};

// ---- Coverage ----------------------------------------------------------------

TEST_P(Raster, SharedEdgesThroughPixelCentresDrawEachPixelOnce) {
    Clear(0xFF000000);
    Blend(D3DBLEND_ONE, D3DBLEND_ONE);
    // A 2x2 grid of quads with integer corners, each split along a diagonal:
    // every edge passes through pixel centres.
    for (int gy = 0; gy < 2; ++gy) {
        for (int gx = 0; gx < 2; ++gx) {
            const float x0 = 4.0f + 8 * gx, y0 = 2.0f + 8 * gy, x1 = x0 + 8, y1 = y0 + 8;
            Triangle(x0, y0, x1, y0, x0, y1, 0xFF000001);
            Triangle(x1, y0, x1, y1, x0, y1, 0xFF000001);
        }
    }
    const auto px = BackPixels();
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
            // Left and top edges belong to the area, right and bottom ones do not.
            const bool inside = x >= 4 && x < 20 && y >= 2 && y < 18;
            EXPECT_EQ(px[y * kWidth + x] & 0xFF, inside ? 1u : 0u) << x << "," << y;
        }
    }
}

// Whether the model covers pixel (px, py) with the triangle a, b, c:
// positions snapped to 1/16 pixel, the centre inside every edge of the
// clockwise triangle, or on a top or left edge.
bool ModelCovers(const float (&v)[3][2], int px, int py) {
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = static_cast<int64_t>(std::floor(static_cast<double>(v[i][0]) * 16 + 0.5));
        Y[i] = static_cast<int64_t>(std::floor(static_cast<double>(v[i][1]) * 16 + 0.5));
    }
    const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    if (area < 0) {
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }
    for (int i = 0; i < 3; ++i) {
        const int64_t ax = X[i], ay = Y[i], dx = X[(i + 1) % 3] - ax, dy = Y[(i + 1) % 3] - ay;
        // Positive: the centre lies on the inner side of the edge.
        const int64_t side = dx * (16 * py - ay) - dy * (16 * px - ax);
        const bool topOrLeft = dy < 0 || (dy == 0 && dx > 0);
        if (side < 0 || (side == 0 && !topOrLeft)) return false;
    }
    return true;
}

TEST_P(Raster, RandomTrianglesCoverExactlyTheModelsPixels) {
    // Vertices on the 1/16 grid and off it, slivers, edges through pixel
    // centres, triangles reaching far outside the target on every side.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> near(-8.0f, 72.0f), far(-3000.0f, 3000.0f);
    std::uniform_int_distribution<int> grid(-32 * 16, 96 * 16), whole(-16, 80);
    Blend(D3DBLEND_ONE, D3DBLEND_ONE);
    for (int n = 0; n < 80; ++n) {
        float v[3][2];
        for (auto& p : v) {
            const int kind = static_cast<int>(rng() % 4);
            for (float& c : p) {
                c = kind == 0   ? static_cast<float>(whole(rng))
                    : kind == 1 ? static_cast<float>(grid(rng)) / 16.0f
                    : kind == 2 ? far(rng)
                                : near(rng);
            }
        }
        if (n % 5 == 0) v[2][1] = v[0][1];  // a horizontal edge
        if (n % 7 == 0) v[1][0] = v[0][0];  // a vertical edge
        Clear(0xFF000000);
        Triangle(v[0][0], v[0][1], v[1][0], v[1][1], v[2][0], v[2][1], 0xFF000001);
        const auto px = BackPixels();
        for (int y = 0; y < static_cast<int>(kHeight); ++y) {
            for (int x = 0; x < static_cast<int>(kWidth); ++x) {
                ASSERT_EQ(px[y * kWidth + x] & 0xFF, ModelCovers(v, x, y) ? 1u : 0u)
                    << "triangle " << n << " at " << x << "," << y;
            }
        }
    }
}

TEST_P(Raster, FanOfArbitraryTrianglesCoversItsPolygonExactlyOnce) {
    Clear(0xFF000000);
    Blend(D3DBLEND_ONE, D3DBLEND_ONE);
    const float cx = 30.3f, cy = 21.7f;
    const float poly[][2] = {{5.2f, 3.9f},   {40.6f, 1.25f}, {60.1f, 20.0f},
                             {47.5f, 45.3f}, {12.0f, 40.0f}, {2.6f, 25.1f}};
    const int n = 6;
    for (int i = 0; i < n; ++i) {
        const auto& a = poly[i];
        const auto& b = poly[(i + 1) % n];
        Triangle(cx, cy, a[0], a[1], b[0], b[1], 0xFF000001);
    }
    const auto px = BackPixels();
    int covered = 0;
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
            const uint32_t v = px[y * kWidth + x] & 0xFF;
            ASSERT_LE(v, 1u) << x << "," << y;
            // Pixels well inside or well outside the convex polygon.
            double minSide = 1e9;
            for (int i = 0; i < n; ++i) {
                const auto& a = poly[i];
                const auto& b = poly[(i + 1) % n];
                const double ex = b[0] - a[0], ey = b[1] - a[1];
                minSide = std::min(minSide, (ex * (y - a[1]) - ey * (x - a[0])) / std::hypot(ex, ey));
            }
            // Vertices snap to 1/16 pixel, which moves an edge by less than 0.05.
            if (minSide > 0.05) {
                EXPECT_EQ(v, 1u) << x << "," << y;
            }
            if (minSide < -0.05) {
                EXPECT_EQ(v, 0u) << x << "," << y;
            }
            covered += static_cast<int>(v);
        }
    }
    EXPECT_GT(covered, 1000);
}

TEST_P(Raster, HalfPixelOffsetMapsTexelsOneToOneWithPointAndBilinear) {
    std::vector<uint32_t> texels(8 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x050301 + 0x102030);
    IDirect3DTexture8* tex = MakeTexture(8, 4, texels);
    device->SetTexture(0, tex);
    UseStage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        Clear(0xFF000000);
        DrawQuad(10 - 0.5f, 5 - 0.5f, 18 - 0.5f, 9 - 0.5f, 0xFFFFFFFF);
        const auto px = BackPixels();
        for (int y = 0; y < static_cast<int>(kHeight); ++y) {
            for (int x = 0; x < static_cast<int>(kWidth); ++x) {
                const bool inside = x >= 10 && x < 18 && y >= 5 && y < 9;
                const uint32_t expected = inside ? texels[(y - 5) * 8 + (x - 10)] & 0xFFFFFF : 0;
                EXPECT_EQ(px[y * kWidth + x] & 0xFFFFFF, expected) << filter << ":" << x << "," << y;
            }
        }
    }
    device->SetTexture(0, nullptr);
    tex->Release();
}

// ---- Interpolation -----------------------------------------------------------

TEST_P(Raster, GouraudDiffuseRoundsThePlaneValue) {
    IDirect3DTexture8* target = BindTargetTexture(256, 2, D3DFMT_A8R8G8B8);
    const ColorVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0x00000000},
                              {255.5f, -0.5f, 0, 1, 0xFFFF00FF},
                              {-0.5f, 1.5f, 0, 1, 0x00000000},
                              {255.5f, 1.5f, 0, 1, 0xFFFF00FF}};
    device->SetVertexShader(kColorFvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), D3D_OK);
    const auto px = TargetRaw(target);
    for (int x = 0; x < 256; ++x) {
        const uint32_t c = static_cast<uint32_t>(std::floor(255.0 * (x + 0.5) / 256.0 + 0.5));
        EXPECT_EQ(px[x], Argb(c, c, 0, c)) << x;
        EXPECT_EQ(px[256 + x], px[x]);
    }
    BackToBackBuffer();
    target->Release();
}

// Flat shading takes each triangle's first vertex: vertex i of a strip's
// triangle i (not the one its winding swap puts first), also on every piece
// of a triangle the clipping cuts up.
TEST_P(Raster, FlatShadingTakesTheFirstVertexOfEachTriangle) {
    struct Xyz {
        float x, y, z;
        DWORD color;
    };
    constexpr DWORD kColor[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    struct Probe {
        int x, y, vertex;  // the pixel and the vertex whose colour it takes
    };
    struct Case {
        const char* name;
        bool transformed;  // else clip space through identity transforms
        D3DPRIMITIVETYPE type;
        UINT triangles;
        std::vector<std::array<float, 2>> positions;
        std::vector<Probe> probes;
        std::vector<int> leads;  // the only colours drawn
    };
    const Case cases[] = {
        // Four triangles along x over pixels 0..15 x 0..7.
        {"strip",
         true,
         D3DPT_TRIANGLESTRIP,
         4,
         {{-0.5f, -0.5f}, {-0.5f, 7.5f}, {7.5f, -0.5f}, {7.5f, 7.5f}, {15.5f, -0.5f}, {15.5f, 7.5f}},
         {{1, 1, 0}, {6, 6, 1}, {9, 1, 2}, {14, 6, 3}},
         {0, 1, 2, 3}},
        // A quad reaching past every side of the guard band: both triangles cut.
        {"clipped strip",
         false,
         D3DPT_TRIANGLESTRIP,
         2,
         {{-2e5f, 2e5f}, {2e5f, 2e5f}, {-2e5f, -2e5f}, {2e5f, -2e5f}},
         {{0, 0, 0}, {63, 47, 1}},
         {0, 1}},
        // A triangle whose first vertex lies beyond the guard band: no piece
        // starts there.
        {"clipped list", false, D3DPT_TRIANGLELIST, 1, {{-2e5f, 3}, {1, 1}, {-1, -1}}, {{4, 4, 0}}, {0}},
        // The same inside the guard band: drawn whole.
        {"whole list", false, D3DPT_TRIANGLELIST, 1, {{-3, 3}, {1, 1}, {-1, -1}}, {{4, 4, 0}}, {0}},
    };
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(0xFF000000);
        std::vector<ColorVertex> screen;
        std::vector<Xyz> space;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            const auto [x, y] = c.positions[i];
            screen.push_back({x, y, 0, 1, kColor[i]});
            space.push_back({x, y, 0.5f, kColor[i]});
        }
        device->SetVertexShader(c.transformed ? kColorFvf : D3DFVF_XYZ | D3DFVF_DIFFUSE);
        const HRESULT drawn = c.transformed
                                  ? device->DrawPrimitiveUP(c.type, c.triangles, screen.data(), sizeof(ColorVertex))
                                  : device->DrawPrimitiveUP(c.type, c.triangles, space.data(), sizeof(Xyz));
        ASSERT_EQ(drawn, D3D_OK);
        const auto px = BackPixels();
        for (const Probe& p : c.probes) {
            EXPECT_EQ(px[p.y * kWidth + p.x] & 0xFFFFFF, kColor[p.vertex] & 0xFFFFFF) << p.x << "," << p.y;
        }
        const auto other = std::count_if(px.begin(), px.end(), [&](uint32_t p) {
            const uint32_t v = p & 0xFFFFFF;
            return v != 0 &&
                   std::none_of(c.leads.begin(), c.leads.end(), [&](int k) { return v == (kColor[k] & 0xFFFFFF); });
        });
        EXPECT_EQ(other, 0);
    }
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

// A vertex that clipping made keeps its own position for the planes, unless
// that leaves the triangle (nearly) flat where snapping opened it: three
// points on a line, one behind the eye, clipped at the near plane left of the
// viewport, leave a sliver between the clip vertex and the two others
// snapped off the line.
// Its pixels take the snapped positions' plane, within the vertices' range
// (solved at the points on the line, it would divide by about nothing and
// throw them to either end).
TEST_P(Raster, PlanesOfASliverSnappingOpenedStayWithinTheVertexValues) {
    struct Xyzc {
        float x, y, z;
        DWORD color;
    };
    // Screen (x, y) through the identity transforms and the 64 x 48 viewport.
    const auto at = [](float x, float y, float z, DWORD color) { return Xyzc{x / 32 - 1, 1 - y / 24, z, color}; };
    const float bx = 23, by = 40, cx = 47, cy = 4, ax = -16, ay = by + (ax - bx) * (cy - by) / (cx - bx);
    // How far behind the eye the first point is sets where on the line the
    // clip vertex falls, and how its rounding leaves it off the line.
    for (const float az : {-0.05f, -0.6065f, -1.3856f}) {
        // Red not linear along the line: 0, 100, 240.
        const Xyzc v[3] = {at(ax, ay, az, 0xFF000000), at(bx, by, 0.5f, 0xFF640000), at(cx, cy, 0.5f, 0xFFF00000)};
        Clear(0xFF0000FF);
        ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Xyzc)), D3D_OK);
        const auto px = BackPixels();
        int drawn = 0;
        for (size_t i = 0; i < px.size(); ++i) {
            const uint32_t c = px[i] & 0xFFFFFF;
            if (c == 0x0000FF) continue;
            ++drawn;
            EXPECT_EQ(c & 0xFFFF, 0u) << az << ": " << i % kWidth << "," << i / kWidth;
            EXPECT_LE(c >> 16, 240u) << az << ": " << i % kWidth << "," << i / kWidth;
        }
        EXPECT_GT(drawn, 0) << az;
    }
}

TEST_P(Raster, TextureCoordinatesArePerspectiveCorrect) {
    const int w = 32;
    std::vector<uint32_t> texels(w);
    for (int i = 0; i < w; ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 8);
    IDirect3DTexture8* tex = MakeTexture(w, 1, texels);
    device->SetTexture(0, tex);
    UseStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Clear(0xFF000000);
    // The right side is four times as far away as the left.
    const float x0 = 1.5f, x1 = 61.5f, r0 = 1.0f, r1 = 0.25f;
    const TexVertex v[4] = {{x0, 0.5f, 0, r0, 0xFFFFFFFF, 0, 0},
                            {x1, 0.5f, 0, r1, 0xFFFFFFFF, 1, 0},
                            {x0, 3.5f, 0, r0, 0xFFFFFFFF, 0, 1},
                            {x1, 3.5f, 0, r1, 0xFFFFFFFF, 1, 1}};
    device->SetVertexShader(kTexFvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexVertex)), D3D_OK);
    const auto px = BackPixels();
    int checked = 0;
    for (int x = 2; x <= 61; ++x) {
        const double t = (x - x0) / (x1 - x0);
        const double u = (t * 1.0 * r1) / ((1 - t) * r0 + t * r1);
        const double s = u * w;
        if (std::fabs(s - std::round(s)) < 1e-3) continue;  // too close to a texel boundary to call
        const uint32_t expected = static_cast<uint32_t>(std::floor(s)) * 8;
        EXPECT_EQ(px[2 * kWidth + x] & 0xFFFFFF, expected) << x;
        ++checked;
    }
    EXPECT_GT(checked, 50);
    device->SetTexture(0, nullptr);
    tex->Release();
}

// ---- Sampling ----------------------------------------------------------------

TEST_P(Raster, ClampAndWrapAddressing) {
    IDirect3DTexture8* tex = MakeTexture(2, 1, {0xFF0000AA, 0xFF0000BB});
    device->SetTexture(0, tex);
    UseStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    for (DWORD mode : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR}) {
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, mode);
        Clear(0xFF000000);
        // u runs from -1 to 3 over 8 pixels: texel index floor(u * 2) = x - 2.
        DrawQuad(-0.5f, -0.5f, 7.5f, 0.5f, 0xFFFFFFFF, -1, 0, 3, 1);
        const auto px = BackPixels();
        for (int x = 0; x < 8; ++x) {
            const int i = x - 2;
            int t = 0;
            if (mode == D3DTADDRESS_WRAP) t = ((i % 2) + 2) % 2;
            if (mode == D3DTADDRESS_CLAMP) t = std::clamp(i, 0, 1);
            if (mode == D3DTADDRESS_MIRROR) {
                const int m = ((i % 4) + 4) % 4;
                t = m < 2 ? m : 3 - m;
            }
            EXPECT_EQ(px[x] & 0xFF, t == 0 ? 0xAAu : 0xBBu) << mode << ":" << x;
        }
    }
    device->SetTexture(0, nullptr);
    tex->Release();
}

TEST_P(Raster, BilinearWeightsFollowTheEightBitModel) {
    // 2x2 texels, magnified to 8x8 pixels, clamped.
    const std::vector<uint32_t> texels = {0xFF000000, 0xFFFF0010, 0x8000FF20, 0x00FFFFF0};
    IDirect3DTexture8* tex = MakeTexture(2, 2, texels);
    device->SetTexture(0, tex);
    UseStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    IDirect3DTexture8* target = BindTargetTexture(8, 8, D3DFMT_A8R8G8B8);
    DrawQuad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
    const auto px = TargetRaw(target);
    auto texel = [&](int x, int y) { return texels[std::clamp(y, 0, 1) * 2 + std::clamp(x, 0, 1)]; };
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // u = (x + 0.5) / 8, so fu = floor(u * 512 - 128) = 64x - 96.
            const int fu = 64 * x - 96, fv = 64 * y - 96;
            const int tx = fu >> 8, ty = fv >> 8, fx = fu & 255, fy = fv & 255;
            uint32_t expected = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                auto ch = [&](int ix, int iy) { return static_cast<int>((texel(ix, iy) >> shift) & 0xFF); };
                const int top = (ch(tx, ty) * (256 - fx) + ch(tx + 1, ty) * fx + 128) >> 8;
                const int bottom = (ch(tx, ty + 1) * (256 - fx) + ch(tx + 1, ty + 1) * fx + 128) >> 8;
                expected |= static_cast<uint32_t>((top * (256 - fy) + bottom * fy + 128) >> 8) << shift;
            }
            EXPECT_EQ(px[y * 8 + x], expected) << x << "," << y;
        }
    }
    BackToBackBuffer();
    device->SetTexture(0, nullptr);
    target->Release();
    tex->Release();
}

// ---- Blending and formats ----------------------------------------------------

uint32_t Factor(DWORD f, uint32_t s, uint32_t d, int shift) {
    const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
    switch (f) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return 255;
        case D3DBLEND_SRCCOLOR: return sc;
        case D3DBLEND_SRCALPHA: return A(s);
        case D3DBLEND_INVSRCALPHA: return 255 - A(s);
        case D3DBLEND_INVDESTCOLOR: return 255 - dc;
        default: return 0;
    }
}

TEST_P(Raster, BlendFactorsAndTargetFormats) {
    const DWORD factors[] = {D3DBLEND_ZERO,     D3DBLEND_ONE,         D3DBLEND_SRCCOLOR,
                             D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLEND_INVDESTCOLOR};
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                                 D3DFMT_R8G8B8,   D3DFMT_R3G3B2,   D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4, D3DFMT_X1R5G5B5};
    // As the source state the two BOTH factors set both factors, whatever
    // the destination state says.
    const DWORD sources[] = {
        D3DBLEND_ZERO,        D3DBLEND_ONE,          D3DBLEND_SRCCOLOR,     D3DBLEND_SRCALPHA,
        D3DBLEND_INVSRCALPHA, D3DBLEND_INVDESTCOLOR, D3DBLEND_BOTHSRCALPHA, D3DBLEND_BOTHINVSRCALPHA};
    const uint32_t src = 0x9A4C81F3, dstColor = 0x6533C7A2;
    for (D3DFORMAT format : formats) {
        const TestFormat& tf = Fmt(format);
        IDirect3DTexture8* target = BindTargetTexture(6, 6, format);
        for (DWORD sf : sources) {
            for (DWORD df : factors) {
                Clear(dstColor);
                Blend(sf, df);
                const int col = static_cast<int>(sf) % 6;
                DrawQuad(col - 0.5f, df % 6 - 0.5f, col + 0.5f, df % 6 + 0.5f, src);
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                const uint32_t raw = TargetRaw(target)[(df % 6) * 6 + col];
                const uint32_t d = Decode(tf, Encode(tf, dstColor));
                const bool both = sf == D3DBLEND_BOTHSRCALPHA || sf == D3DBLEND_BOTHINVSRCALPHA;
                const DWORD ofSource = !both                         ? sf
                                       : sf == D3DBLEND_BOTHSRCALPHA ? D3DBLEND_SRCALPHA
                                                                     : D3DBLEND_INVSRCALPHA;
                const DWORD ofDest = !both                         ? df
                                     : sf == D3DBLEND_BOTHSRCALPHA ? D3DBLEND_INVSRCALPHA
                                                                   : D3DBLEND_SRCALPHA;
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const uint32_t x = Mul((src >> shift) & 0xFF, Factor(ofSource, src, d, shift));
                    const uint32_t y = Mul((d >> shift) & 0xFF, Factor(ofDest, src, d, shift));
                    out |= std::min(255u, x + y) << shift;
                }
                EXPECT_EQ(raw, Encode(tf, out)) << "format " << format << " src " << sf << " dst " << df;
            }
        }
        BackToBackBuffer();
        target->Release();
    }
}

TEST_P(Raster, FadedTextureOverTheBackBuffer) {
    // The engine's common draw: texture modulated by diffuse, source alpha over inverse source alpha.
    const std::vector<uint32_t> texels = {0xC0FF8040, 0x40204080, 0xFF123456, 0x00FFFFFF};
    IDirect3DTexture8* tex = MakeTexture(2, 2, texels);
    device->SetTexture(0, tex);
    UseStage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    const uint32_t back = 0xFF3366AA, diffuse = 0x80FFC0FF;
    Clear(back);
    DrawQuad(-0.5f, -0.5f, 1.5f, 1.5f, diffuse);
    const auto px = BackPixels();
    for (int i = 0; i < 4; ++i) {
        const uint32_t t = texels[i];
        const uint32_t s =
            Argb(Mul(A(t), A(diffuse)), Mul(R(t), R(diffuse)), Mul(G(t), G(diffuse)), Mul(B(t), B(diffuse)));
        auto ch = [&](uint32_t sc, uint32_t dc) { return std::min(255u, Mul(sc, A(s)) + Mul(dc, 255 - A(s))); };
        const uint32_t expected = Argb(0, ch(R(s), R(back)), ch(G(s), G(back)), ch(B(s), B(back)));
        EXPECT_EQ(px[(i / 2) * kWidth + i % 2] & 0xFFFFFF, expected) << i;
    }
    device->SetTexture(0, nullptr);
    tex->Release();
}

// ---- Viewport, culling, cascade, render to texture ---------------------------

TEST_P(Raster, ViewportClipsPretransformedDrawsAndClears) {
    Clear(0xFF000000);
    const D3DVIEWPORT8 vp{10, 5, 20, 12, 0, 1};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    DrawQuad(-100, -100, 200, 200, 0xFF0000FF);
    const D3DRECT r{0, 0, 15, 10};
    ASSERT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    const auto px = BackPixels();
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
            const bool inViewport = x >= 10 && x < 30 && y >= 5 && y < 17;
            const bool cleared = inViewport && x < 15 && y < 10;
            const uint32_t expected = cleared ? 0x00FF00 : inViewport ? 0x0000FF : 0;
            EXPECT_EQ(px[y * kWidth + x] & 0xFFFFFF, expected) << x << "," << y;
        }
    }
    const D3DVIEWPORT8 outside{60, 0, 10, 10, 0, 1};
    EXPECT_EQ(device->SetViewport(&outside), D3DERR_INVALIDCALL);
}

TEST_P(Raster, CullingFollowsStripWinding) {
    struct Case {
        DWORD cull;
        bool reversed;
        int drawnTriangles;
    };
    const Case cases[] = {{D3DCULL_NONE, false, 2}, {D3DCULL_CCW, false, 2}, {D3DCULL_CW, false, 0},
                          {D3DCULL_NONE, true, 2},  {D3DCULL_CCW, true, 0},  {D3DCULL_CW, true, 2}};
    for (const Case& c : cases) {
        Clear(0xFF000000);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        // Top-left, top-right, bottom-left, bottom-right: clockwise on screen.
        ColorVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF},
                            {3.5f, -0.5f, 0, 1, 0xFFFFFFFF},
                            {-0.5f, 3.5f, 0, 1, 0xFFFFFFFF},
                            {3.5f, 3.5f, 0, 1, 0xFFFFFFFF}};
        if (c.reversed) std::swap(v[1], v[2]);
        device->SetVertexShader(kColorFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), D3D_OK);
        const auto px = BackPixels();
        int lit = 0;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) lit += (px[y * kWidth + x] & 0xFFFFFF) != 0;
        }
        EXPECT_EQ(lit, c.drawnTriangles == 2 ? 16 : 0) << c.cull << " " << c.reversed;
    }
}

TEST_P(Raster, TwoStageCascadeWithTexCoordSetsAndDisable) {
    struct Vertex2 {
        float x, y, z, rhw;
        DWORD color;
        float u0, v0, u1, v1;
    };
    const uint32_t t0 = 0xC0806040, t1 = 0x30102080, diffuse = 0x80FF80C0;
    IDirect3DTexture8* a = MakeTexture(2, 1, {t0, 0xFFFFFFFF});
    IDirect3DTexture8* b = MakeTexture(2, 1, {0xFFFFFFFF, t1});
    device->SetTexture(0, a);
    device->SetTexture(1, b);
    UseStage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    IDirect3DTexture8* target = BindTargetTexture(4, 4, D3DFMT_A8R8G8B8);
    // Set 0 reads texel 0 of texture a, set 1 texel 1 of texture b.
    const Vertex2 v[4] = {{-0.5f, -0.5f, 0, 1, diffuse, 0.1f, 0.5f, 0.6f, 0.5f},
                          {3.5f, -0.5f, 0, 1, diffuse, 0.1f, 0.5f, 0.6f, 0.5f},
                          {-0.5f, 3.5f, 0, 1, diffuse, 0.1f, 0.5f, 0.6f, 0.5f},
                          {3.5f, 3.5f, 0, 1, diffuse, 0.1f, 0.5f, 0.6f, 0.5f}};
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex2)), D3D_OK);
    const uint32_t s0 =
        Argb(Mul(A(t0), A(diffuse)), Mul(R(t0), R(diffuse)), Mul(G(t0), G(diffuse)), Mul(B(t0), B(diffuse)));
    const uint32_t s1 =
        Argb(A(s0), std::min(255u, R(t1) + R(s0)), std::min(255u, G(t1) + G(s0)), std::min(255u, B(t1) + B(s0)));
    EXPECT_EQ(TargetRaw(target)[5], s1);

    // A disabled stage 1 ends the cascade after stage 0.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex2)), D3D_OK);
    EXPECT_EQ(TargetRaw(target)[5], s0);

    // CURRENT at stage 0 is the diffuse colour.
    UseStage0(D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex2)), D3D_OK);
    EXPECT_EQ(TargetRaw(target)[5], diffuse);
    BackToBackBuffer();
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    target->Release();
    a->Release();
    b->Release();
}

TEST_P(Raster, RenderToTextureThenDrawIt) {
    IDirect3DTexture8* target = BindTargetTexture(16, 8, D3DFMT_A8R8G8B8);
    D3DVIEWPORT8 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 16u);
    EXPECT_EQ(vp.Height, 8u);
    Clear(0x40102030);
    DrawQuad(3.5f, 1.5f, 9.5f, 5.5f, 0xFFC08040);
    BackToBackBuffer();
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, kWidth);
    device->SetTexture(0, target);
    UseStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    Clear(0xFF000000);
    DrawQuad(20 - 0.5f, 10 - 0.5f, 36 - 0.5f, 18 - 0.5f, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool quad = x >= 4 && x < 10 && y >= 2 && y < 6;
            EXPECT_EQ(BackPixel(20 + x, 10 + y), quad ? 0xC08040u : 0x102030u) << x << "," << y;
        }
    }
    // A texture in the default pool cannot be locked, even one drawn into.
    D3DLOCKED_RECT lr;
    EXPECT_EQ(target->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    // Only render-target surfaces can be targets.
    IDirect3DSurface8* image = nullptr;
    device->CreateImageSurface(4, 4, D3DFMT_X8R8G8B8, &image);
    EXPECT_EQ(device->SetRenderTarget(image, nullptr), D3DERR_INVALIDCALL);
    image->Release();
    device->SetTexture(0, nullptr);
    target->Release();
}

// Inside the guard band the sides of the view volume do not cut a triangle:
// the rasterizer takes it whole and keeps to the viewport, so a clip-space
// quad reaching past a viewport smaller than the target draws exactly what
// the same quad pre-transformed draws (planes solved at its own corners).
TEST_P(Raster, ClipSpaceTrianglesInsideTheGuardBandDrawAsPreTransformed) {
    struct XyzTex {
        float x, y, z;
        DWORD color;
        float u, v;
    };
    std::vector<uint32_t> texels(16 * 8);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x0B0705 + 0x102030);
    IDirect3DTexture8* tex = MakeTexture(16, 8, texels);
    device->SetTexture(0, tex);
    UseStage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    const D3DVIEWPORT8 vp{8, 4, 32, 16, 0, 1};
    device->SetViewport(&vp);
    // Clip-space corners 1.75 viewports wide: screen x -20 .. 36 + 8, y -10 .. 18 + 4.
    const float corners[4][2] = {{-1.75f, 1.75f}, {1.75f, 1.25f}, {-1.25f, -1.75f}, {1.75f, -1.75f}};
    const DWORD colors[4] = {0xFFFF8040, 0xFF40FF80, 0xFF8040FF, 0xFFFFFFFF};
    const float uv[4][2] = {{-0.3f, -0.2f}, {1.4f, 0.1f}, {0.2f, 1.3f}, {1.1f, 1.2f}};
    XyzTex space[4];
    TexVertex screen[4];
    for (int i = 0; i < 4; ++i) {
        const float x = corners[i][0], y = corners[i][1];
        space[i] = {x, y, 0.5f, colors[i], uv[i][0], uv[i][1]};
        screen[i] = {8 + (1 + x) * 16, 4 + (1 - y) * 8, 0.5f, 1, colors[i], uv[i][0], uv[i][1]};
    }
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        Clear(0xFF000000);
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, space, sizeof(XyzTex)), D3D_OK);
        const auto fromSpace = BackPixels();
        Clear(0xFF000000);
        device->SetVertexShader(kTexFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, screen, sizeof(TexVertex)), D3D_OK);
        const auto fromScreen = BackPixels();
        for (int y = 0; y < static_cast<int>(kHeight); ++y) {
            for (int x = 0; x < static_cast<int>(kWidth); ++x) {
                const uint32_t p = fromSpace[y * kWidth + x];
                EXPECT_EQ(p, fromScreen[y * kWidth + x]) << filter << ":" << x << "," << y;
                const bool inside = x >= 8 && x < 40 && y >= 4 && y < 20;
                EXPECT_EQ((p & 0xFFFFFF) != 0, inside) << filter << ":" << x << "," << y;
            }
        }
    }
    device->SetTexture(0, nullptr);
    tex->Release();
}

TEST_P(Raster, UntransformedVerticesGoThroughTheTransforms) {
    struct Xyz {
        float x, y, z;
        DWORD color;
    };
    Clear(0xFF000000);
    const D3DVIEWPORT8 vp{8, 4, 32, 16, 0, 1};
    device->SetViewport(&vp);
    // Identity transforms: clip space is the input; the quad fills the viewport.
    const Xyz v[4] = {
        {-1, 1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00}, {-1, -1, 0.5f, 0xFF00FF00}, {1, -1, 0.5f, 0xFF00FF00}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Xyz)), D3D_OK);
    const auto px = BackPixels();
    for (int y = 0; y < static_cast<int>(kHeight); ++y) {
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
            const bool inside = x >= 8 && x < 40 && y >= 4 && y < 20;
            EXPECT_EQ(px[y * kWidth + x] & 0xFFFFFF, inside ? 0x00FF00u : 0u) << x << "," << y;
        }
    }
    // A triangle behind the eye (z < 0) is clipped away entirely.
    Clear(0xFF000000);
    const Xyz behind[3] = {{-1, 1, -0.5f, 0xFFFFFFFF}, {1, 1, -0.5f, 0xFFFFFFFF}, {-1, -1, -0.5f, 0xFFFFFFFF}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, behind, sizeof(Xyz)), D3D_OK);
    const auto after = BackPixels();
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0; }));
}

TEST_P(Raster, UntransformedTexturedVerticesMapTexelsToThePixelGrid) {
    struct XyzTex {
        float x, y, z, u, v;
    };
    std::vector<uint32_t> texels(8 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x030507);
    IDirect3DTexture8* tex = MakeTexture(8, 4, texels);
    device->SetTexture(0, tex);
    UseStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    const D3DVIEWPORT8 vp{16, 8, 8, 4, 0, 1};
    device->SetViewport(&vp);
    Clear(0xFF000000);
    // Identity transforms: the viewport's edges fall on pixel edges, so pixel
    // centres sample texel corners, one texel a pixel.
    const XyzTex v[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(XyzTex)), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(BackPixel(16 + x, 8 + y), texels[y * 8 + x] & 0xFFFFFF) << x << "," << y;
    }
    EXPECT_EQ(BackPixel(15, 8), 0u);
    EXPECT_EQ(BackPixel(24, 8), 0u);
    device->SetTexture(0, nullptr);
    tex->Release();
}

TEST_P(Raster, VertexBufferDrawsAndRefusals) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(ColorVertex), D3DUSAGE_WRITEONLY, kColorFvf, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    BYTE* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    const ColorVertex v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFF0000},
                              {1.5f, -0.5f, 0, 1, 0xFFFF0000},
                              {-0.5f, 1.5f, 0, 1, 0xFFFF0000},
                              {1.5f, 1.5f, 0, 1, 0xFFFF0000}};
    std::memcpy(data, v, sizeof v);
    vb->Unlock();
    device->SetStreamSource(0, vb, sizeof(ColorVertex));
    device->SetVertexShader(kColorFvf);
    Clear(0xFF000000);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(BackPixel(1, 1), 0xFF0000u);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
    // A primitive count beyond the device's limit is refused, never read.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0x60000000u, v, sizeof(ColorVertex)), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0x55555556u), D3DERR_INVALIDCALL);
    // A stride smaller than the vertex format is refused.
    device->SetStreamSource(0, vb, 8);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    device->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

}  // namespace
}  // namespace d3d8test

namespace d3d8test {
namespace {

TEST_P(Raster, DepthAndAlphaTests) {
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    ASSERT_EQ(device->SetRenderTarget(back, depth), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    auto quad = [&](float x1, float x2, float z, DWORD color) {
        const ColorVertex v[4] = {
            {x1, -0.5f, z, 1, color}, {x2, -0.5f, z, 1, color}, {x1, 3.5f, z, 1, color}, {x2, 3.5f, z, 1, color}};
        device->SetVertexShader(kColorFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), D3D_OK);
    };
    quad(-0.5f, 7.5f, 0.25f, 0xFF0000FF);  // near
    quad(3.5f, 11.5f, 0.75f, 0xFF00FF00);  // farther: hidden where the first is
    EXPECT_EQ(BackPixel(2, 1), 0x0000FFu);
    EXPECT_EQ(BackPixel(5, 1), 0x0000FFu);
    EXPECT_EQ(BackPixel(9, 1), 0x00FF00u);

    // Alpha test: only pixels whose alpha passes the reference are written.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    quad(11.5f, 15.5f, 0.5f, 0x7FFF0000);
    quad(15.5f, 19.5f, 0.5f, 0x80FF0000);
    EXPECT_EQ(BackPixel(13, 1), 0u);
    EXPECT_EQ(BackPixel(17, 1), 0xFF0000u);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderTarget(back, nullptr);
    back->Release();
    depth->Release();
}

}  // namespace
}  // namespace d3d8test

namespace d3d8test {
namespace {

// A stand-in program: the colour of constant register c0 times the diffuse alpha.
class ConstantProgram final : public d3d8::IPixelCombiner {
public:
    uint32_t Shade(const d3d8::RenderContext& ctx, const d3d8::PixelInput& in) const override {
        const float* c0 = ctx.pixelConstants[0];
        auto byte = [](float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); };
        return Argb(in.diffuse >> 24, byte(c0[0]), byte(c0[1]), byte(c0[2]));
    }
};

class OneProgramCompiler final : public d3d8::IPixelShaderCompiler {
public:
    std::shared_ptr<const d3d8::IPixelCombiner> Compile(const std::vector<DWORD>& tokens) override {
        return tokens.size() == 2 ? std::make_shared<ConstantProgram>() : nullptr;
    }
};

TEST_P(Raster, PixelShadersRunThroughTheRegisteredCompiler) {
    const DWORD ps[] = {0xFFFF0101, 0x0000FFFF};
    DWORD handle = 0;
    // Without a compiler the shader exists but draws nothing.
    ASSERT_EQ(device->CreatePixelShader(ps, &handle), D3D_OK);
    device->SetPixelShader(handle);
    Clear(0xFF000000);
    DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
    EXPECT_EQ(BackPixel(1, 1), 0u);
    device->SetPixelShader(0);
    device->DeletePixelShader(handle);

    OneProgramCompiler compiler;
    d3d8::SetPixelShaderCompiler(&compiler);
    ASSERT_EQ(device->CreatePixelShader(ps, &handle), D3D_OK);
    const float c0[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    device->SetPixelShaderConstant(0, c0, 1);
    device->SetPixelShader(handle);
    DrawQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF);
    EXPECT_EQ(BackPixel(1, 1), 0xFF8000u);
    device->SetPixelShader(0);
    device->DeletePixelShader(handle);
    d3d8::SetPixelShaderCompiler(nullptr);
}

}  // namespace
}  // namespace d3d8test

namespace d3d8test {
namespace {

// A stand-in vertex program: position from two floats, colour from c0.
class PassProgram final : public d3d8::IVertexProgram {
public:
    void Run(const uint8_t* vertex, UINT, const float (*constants)[4], d3d8::VertexProgramOutput& out) const override {
        float xy[2];
        std::memcpy(xy, vertex, sizeof xy);
        out.position[0] = xy[0];
        out.position[1] = xy[1];
        out.position[2] = 0.5f;
        out.position[3] = 1.0f;
        for (int i = 0; i < 4; ++i) out.diffuse[i] = constants[0][i];
    }
};

class PassCompiler final : public d3d8::IVertexShaderCompiler {
public:
    std::shared_ptr<const d3d8::IVertexProgram> Compile(const std::vector<DWORD>&, const std::vector<DWORD>&) override {
        return std::make_shared<PassProgram>();
    }
};

TEST_P(Raster, VertexShadersRunThroughTheRegisteredCompiler) {
    PassCompiler compiler;
    d3d8::SetVertexShaderCompiler(&compiler);
    const DWORD decl[] = {0x20000000, 0x40010000, 0xFFFFFFFF};
    const DWORD vs[] = {0xFFFE0101, 0x0000FFFF};
    DWORD handle = 0;
    ASSERT_EQ(device->CreateVertexShader(decl, vs, &handle, 0), D3D_OK);
    d3d8::SetVertexShaderCompiler(nullptr);
    const float c0[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device->SetVertexShaderConstant(0, c0, 1);
    device->SetVertexShader(handle);
    const D3DVIEWPORT8 vp{4, 4, 8, 8, 0, 1};
    device->SetViewport(&vp);
    Clear(0xFF000000);
    // The left half of clip space: x from -1 to 0.
    const float quad[4][2] = {{-1, 1}, {0, 1}, {-1, -1}, {0, -1}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    const auto px = BackPixels();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 8 && y >= 4 && y < 12;
            EXPECT_EQ(px[y * kWidth + x] & 0xFFFFFF, inside ? 0x00FF00u : 0u) << x << "," << y;
        }
    }
    device->SetVertexShader(kColorFvf);
    device->DeleteVertexShader(handle);
}

// ---- Texel centres ------------------------------------------------------------

// The conformance tests on every kernel the processor has, one by one, and
// the general path.
class RasterEveryKernel : public Raster {
protected:
    void SetUp() override {
        if (GetParam() == d3d8::SpanMode::Avx2 && !(os::ProcessorSimdLevel() >= os::SimdLevel::AVX2))
            GTEST_SKIP() << "no AVX2";
        if (GetParam() == d3d8::SpanMode::Avx512 && !(os::ProcessorSimdLevel() >= os::SimdLevel::AVX512))
            GTEST_SKIP() << "no AVX-512";
        Raster::SetUp();
    }

    // A w x h quad over a w x h target, texel for pixel from the top left of
    // a texW x texH texture (u = x / texW, v = y / texH at the pixel edges),
    // pre-transformed or through the identity transforms and the viewport.
    void DrawTexelForPixel(UINT w, UINT h, UINT texW, UINT texH, bool transformed) {
        const float u = static_cast<float>(w) / static_cast<float>(texW),
                    v = static_cast<float>(h) / static_cast<float>(texH);
        const D3DVIEWPORT8 vp{0, 0, w, h, 0, 1};
        ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
        if (!transformed) {
            DrawQuad(-0.5f, -0.5f, static_cast<float>(w) - 0.5f, static_cast<float>(h) - 0.5f, 0xFFFFFFFF, 0, 0, u, v);
            return;
        }
        struct XyzTex {
            float x, y, z, u, v;
        };
        // Half a pixel up and left of the viewport's edges: pixel centres on
        // texel centres (clipping cuts the quad at the viewport).
        const float l = -1 - 1 / static_cast<float>(w), r = 1 - 1 / static_cast<float>(w);
        const float t = 1 + 1 / static_cast<float>(h), b = -1 + 1 / static_cast<float>(h);
        const XyzTex quad[4] = {{l, t, 0.5f, 0, 0}, {r, t, 0.5f, u, 0}, {l, b, 0.5f, 0, v}, {r, b, 0.5f, u, v}};
        ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(XyzTex)), D3D_OK);
    }

    // A pre-transformed vertex with a diffuse colour and two texture sets.
    struct Vertex2 {
        float x, y, z, rhw;
        DWORD color;
        float u0, v0, u1, v1;
    };

    // A w x h render-target texture bound with its viewport, cleared to
    // `background`, the two textures on stages 0 and 1, drawn in `mode`.
    IDirect3DTexture8* BeginTwoTextureTarget(d3d8::SpanMode mode, UINT w, UINT h, uint32_t background,
                                             IDirect3DTexture8* first, IDirect3DTexture8* second) {
        d3d8::SetSpanMode(mode);
        IDirect3DTexture8* target = BindTargetTexture(w, h, D3DFMT_A8R8G8B8);
        const D3DVIEWPORT8 vp{0, 0, w, h, 0, 1};
        device->SetViewport(&vp);
        Clear(background);
        device->SetTexture(0, first);
        device->SetTexture(1, second);
        return target;
    }

    // The quad drawn onto the target, blended by `blendOp` with source alpha
    // over inverse source alpha (0: not blended); the target's pixels, the
    // back buffer bound again and the target released.
    std::vector<uint32_t> DrawTwoTextureQuad(IDirect3DTexture8* target, const Vertex2 (&quad)[4], DWORD blendOp) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, blendOp != 0);
        device->SetRenderState(D3DRS_BLENDOP, blendOp != 0 ? blendOp : D3DBLENDOP_ADD);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex2)), D3D_OK);
        std::vector<uint32_t> pixels = TargetRaw(target);
        BackToBackBuffer();
        target->Release();
        return pixels;
    }

    // Stage 1 on set 1: its texture combined with the current colour by
    // `colorOp`, the current alpha kept.
    void UseStage1OnSet1(DWORD colorOp) {
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device->SetTextureStageState(1, D3DTSS_COLOROP, colorOp);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    }

    // The pixels drawn in the parameter's mode are the general path's, the
    // first that differs named with `what`.
    static void ExpectGeneralPixels(const std::vector<uint32_t>& drawn, const std::vector<uint32_t>& general, UINT w,
                                    const std::string& what) {
        ASSERT_EQ(drawn.size(), general.size());
        const auto wrong = std::mismatch(drawn.begin(), drawn.end(), general.begin());
        const auto at = static_cast<int>(wrong.first - drawn.begin());
        EXPECT_TRUE(wrong.first == drawn.end())
            << what << ", first at (" << at % static_cast<int>(w) << ", " << at / static_cast<int>(w) << ")";
    }

    // The two textures unbound from stages 0 and 1 and released.
    void ReleaseTwoTextures(IDirect3DTexture8* first, IDirect3DTexture8* second) {
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        first->Release();
        second->Release();
    }

    // Stages 0 and 1 point-sampled, addressed by `address` on both axes.
    void UsePointStages(DWORD address) {
        for (DWORD stage = 0; stage < 2; ++stage) {
            device->SetTextureStageState(stage, D3DTSS_ADDRESSU, address);
            device->SetTextureStageState(stage, D3DTSS_ADDRESSV, address);
            device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_POINT);
            device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        }
    }
};

// A quad drawn texel for pixel with bilinear filtering reproduces its
// texture whatever the sizes: a sample on a texel centre reads that texel
// alone, though u * width of a size that is not a power of two is rounded.
TEST_P(RasterEveryKernel, BilinearTexelForPixelReproducesTheTextureAtEverySize) {
    struct Case {
        UINT w, h, texW, texH;
    };
    // The last: a background drawn from a wider texture (u = x / 1024).
    const Case cases[] = {{100, 75, 100, 75}, {3, 5, 3, 5},     {255, 1, 255, 1},     {1023, 7, 1023, 7},
                          {64, 48, 64, 48},   {33, 17, 33, 17}, {800, 600, 1024, 600}};
    UseStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    for (const Case& c : cases) {
        std::vector<uint32_t> texels(static_cast<size_t>(c.texW) * c.texH);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint32_t>(i * 2654435761u) ^ 0x5A3C96E1u;
        IDirect3DTexture8* tex = MakeTexture(c.texW, c.texH, texels);
        device->SetTexture(0, tex);
        for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}) {
            device->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
            device->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
            for (bool transformed : {false, true}) {
                IDirect3DTexture8* target = BindTargetTexture(c.w, c.h, D3DFMT_A8R8G8B8);
                DrawTexelForPixel(c.w, c.h, c.texW, c.texH, transformed);
                const auto px = TargetRaw(target);
                int wrong = 0, first = -1;
                for (UINT y = 0; y < c.h; ++y) {
                    for (UINT x = 0; x < c.w; ++x) {
                        if (px[y * c.w + x] == texels[y * c.texW + x]) continue;
                        if (wrong++ == 0) first = static_cast<int>(y * c.w + x);
                    }
                }
                EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " of " << c.texW << "x" << c.texH << " address " << address
                                    << (transformed ? " clip-space" : " pre-transformed") << ", first at ("
                                    << (first < 0 ? 0 : first % static_cast<int>(c.w)) << ", "
                                    << (first < 0 ? 0 : first / static_cast<int>(c.w)) << ")";
                BackToBackBuffer();
                target->Release();
            }
        }
        device->SetTexture(0, nullptr);
        tex->Release();
    }
}

// Draws the span kernels cannot take (two stages, mirror or border
// addressing, blend operations beyond addition) are shaded a block of
// pixels at a time with the kernels on: their pixels are the general path's.
TEST_P(RasterEveryKernel, StageCascadeInBlocksDrawsTheGeneralPathsPixels) {
    struct Case {
        const char* name;
        DWORD op1;         // stage 1's colour operation (DISABLE: one stage)
        DWORD address;     // both stages, both axes
        DWORD filter;      // both stages
        DWORD blendOp;     // 0: no blending
        D3DFORMAT format;  // of stage 1's texture
        UINT texW, texH;   // both textures'
    };
    const Case cases[] = {
        {"modulate, clamp, point, blended", D3DTOP_MODULATE, D3DTADDRESS_CLAMP, D3DTEXF_POINT, D3DBLENDOP_ADD,
         D3DFMT_A8R8G8B8, 37, 23},
        {"add, wrap, bilinear", D3DTOP_ADD, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, 0, D3DFMT_X8R8G8B8, 37, 23},
        {"add signed, wrap, point", D3DTOP_ADDSIGNED, D3DTADDRESS_WRAP, D3DTEXF_POINT, 0, D3DFMT_X8R8G8B8, 32, 16},
        {"subtract, mirror, bilinear, blended", D3DTOP_SUBTRACT, D3DTADDRESS_MIRROR, D3DTEXF_LINEAR, D3DBLENDOP_ADD,
         D3DFMT_A8R8G8B8, 37, 23},
        {"one stage, border, point, minimum", D3DTOP_DISABLE, D3DTADDRESS_BORDER, D3DTEXF_POINT, D3DBLENDOP_MIN,
         D3DFMT_A8R8G8B8, 37, 23},
        {"modulate 2x, mirror, point, reverse subtract", D3DTOP_MODULATE2X, D3DTADDRESS_MIRROR, D3DTEXF_POINT,
         D3DBLENDOP_REVSUBTRACT, D3DFMT_X8R8G8B8, 37, 23},
    };
    constexpr UINT kW = 150, kH = 90;
    constexpr uint32_t kBackground = 0x80604020;
    // A turned quad whose rows run past a block of pixels, Gouraud-shaded,
    // the two sets stretched and turned differently.
    const Vertex2 quad[4] = {{8.3f, 20.6f, 0, 1, 0xC0FF4020, -0.3f, -0.2f, 0.1f, 1.4f},
                             {130.2f, 2.1f, 0, 1, 0x40208040, 1.7f, -0.1f, 1.2f, -0.5f},
                             {22.7f, 88.4f, 0, 1, 0xFF80FF10, -0.2f, 1.6f, -0.6f, 0.9f},
                             {147.9f, 70.2f, 0, 1, 0x80104080, 1.3f, 1.2f, 0.8f, -0.2f}};
    const auto render = [&](d3d8::SpanMode mode, const Case& c, IDirect3DTexture8* first, IDirect3DTexture8* second) {
        IDirect3DTexture8* target = BeginTwoTextureTarget(mode, kW, kH, kBackground, first, second);
        UseStage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device->SetTextureStageState(1, D3DTSS_COLOROP, c.op1);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        for (DWORD stage = 0; stage < 2; ++stage) {
            device->SetTextureStageState(stage, D3DTSS_ADDRESSU, c.address);
            device->SetTextureStageState(stage, D3DTSS_ADDRESSV, c.address);
            device->SetTextureStageState(stage, D3DTSS_BORDERCOLOR, 0x80FF00FF);
            device->SetTextureStageState(stage, D3DTSS_MINFILTER, c.filter);
            device->SetTextureStageState(stage, D3DTSS_MAGFILTER, c.filter);
        }
        return DrawTwoTextureQuad(target, quad, c.blendOp);
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> texels(c.texW * c.texH);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint32_t>(i * 2654435761u) ^ 0x9E3779B9u;
        const std::vector<uint32_t> reversed(texels.rbegin(), texels.rend());
        IDirect3DTexture8* first = MakeTexture(c.texW, c.texH, texels);
        IDirect3DTexture8* second = MakeTexture(c.texW, c.texH, reversed, c.format);
        const std::vector<uint32_t> general = render(d3d8::SpanMode::General, c, first, second);
        const std::vector<uint32_t> drawn = render(GetParam(), c, first, second);
        ASSERT_EQ(drawn.size(), general.size());
        int wrong = 0, firstWrong = 0;
        const auto lit = std::count_if(general.begin(), general.end(), [](uint32_t p) { return p != kBackground; });
        for (size_t i = 0; i < drawn.size(); ++i) {
            if (drawn[i] != general[i] && wrong++ == 0) firstWrong = static_cast<int>(i);
        }
        EXPECT_GT(lit, static_cast<long>(kW * kH / 2)) << c.name;
        EXPECT_EQ(wrong, 0) << c.name << ", first at (" << firstWrong % static_cast<int>(kW) << ", "
                            << firstWrong / static_cast<int>(kW) << ")";
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        first->Release();
        second->Release();
    }
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
}

// The rule mask's stages over blocks where set 1 reads its texels one to one
// along the rows (taken straight from the texture's row when provably so):
// texel columns from before the first to past the last, sub-texel offsets on
// texel edges, just off them and between them, rows clamped above and below
// or wrapped, a width that is not a power of two: the general path's pixels.
TEST_P(RasterEveryKernel, StraightStageTexelsInBlocksDrawTheGeneralPathsPixels) {
    struct Case {
        UINT texW;
        DWORD address;  // both stages, both axes
        float left;     // the quad's left edge; it is 128 pixels wide
        float column;   // set 1's texel column at that edge
        float v0, v1;   // set 1's rows, top and bottom
    };
    const Case cases[] = {
        {128, D3DTADDRESS_CLAMP, -0.5f, 0.0f, 0.0f, 1.0f},          // texel centres on pixel centres
        {128, D3DTADDRESS_CLAMP, -0.5f, 0.5f, -0.3f, 1.4f},         // texel edges on them, rows clamped both ways
        {128, D3DTADDRESS_CLAMP, -0.5f, 0.5f + 2e-4f, 0.2f, 0.7f},  // just past texel edges
        {128, D3DTADDRESS_CLAMP, -0.5f, 2.5f - 1e-6f, 0.0f, 1.0f},  // a rounding before them
        {128, D3DTADDRESS_CLAMP, -0.5f, 2.5f + 1e-6f, 0.0f, 1.0f},  // a rounding past them
        {128, D3DTADDRESS_CLAMP, 10.25f, 1.0f / 3, 0.1f, 0.9f},     // starting inside a pixel
        {128, D3DTADDRESS_CLAMP, -20.5f, 0.25f, 0.1f, 0.9f},        // clipped on the left
        {128, D3DTADDRESS_CLAMP, -0.5f, -3.25f, 0.0f, 1.0f},        // from before the first column
        {128, D3DTADDRESS_CLAMP, 5.5f, 17.5f, 0.0f, 1.0f},          // past the last
        {128, D3DTADDRESS_WRAP, -0.5f, 5.5f, -1.3f, 2.2f},          // rows wrapped
        {128, D3DTADDRESS_WRAP, 3.75f, -40.5f, 0.5f, 3.5f},         // columns and rows wrapped
        {96, D3DTADDRESS_CLAMP, -0.5f, 0.5f, 0.0f, 1.0f},           // not a power of two wide
    };
    constexpr UINT kW = 150, kH = 40, kTexH = 32;
    constexpr uint32_t kBackground = 0x80604020;
    for (const Case& c : cases) {
        std::vector<uint32_t> texels(c.texW * kTexH);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint32_t>(i * 2654435761u) ^ 0x9E3779B9u;
        const std::vector<uint32_t> reversed(texels.rbegin(), texels.rend());
        IDirect3DTexture8* mask = MakeTexture(c.texW, kTexH, texels);
        IDirect3DTexture8* picture = MakeTexture(c.texW, kTexH, reversed);
        // Set 0 enlarged twice, set 1 a texel a pixel (128 pixels, 128 texels).
        const float r = c.left + 128.0f, b = static_cast<float>(kH) - 0.5f, w = static_cast<float>(c.texW);
        const float u0 = c.column / w, u1 = (c.column + 128.0f) / w;
        const Vertex2 quad[4] = {{c.left, -0.5f, 0, 1, 0xFFFFFFFF, 0.0f, 0.0f, u0, c.v0},
                                 {r, -0.5f, 0, 1, 0xFFFFFFFF, 0.5f, 0.0f, u1, c.v0},
                                 {c.left, b, 0, 1, 0xFFFFFFFF, 0.0f, 1.0f, u0, c.v1},
                                 {r, b, 0, 1, 0xFFFFFFFF, 0.5f, 1.0f, u1, c.v1}};
        const auto render = [&](d3d8::SpanMode mode) {
            IDirect3DTexture8* target = BeginTwoTextureTarget(mode, kW, kH, kBackground, mask, picture);
            UseStage0(D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
            UseStage1OnSet1(D3DTOP_MODULATE);
            UsePointStages(c.address);
            return DrawTwoTextureQuad(target, quad, D3DBLENDOP_ADD);
        };
        ExpectGeneralPixels(render(GetParam()), render(d3d8::SpanMode::General), kW,
                            "left " + std::to_string(c.left) + " column " + std::to_string(c.column));
        ReleaseTwoTextures(mask, picture);
    }
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// The rule fade's mask drawn at twice its size over blocks, where stage 0's
// point samples read each texel of the row twice (taken from the texture's
// row when provably so): texel edges on pixel centres, a rounding before and
// after them, the first pixel odd or inside a pixel, clipped on either side
// (the last block an odd count), columns from before the first and past the
// last, rows and columns wrapped, an opaque format, a width that is not a
// power of two: the general path's pixels, alpha bits included.
TEST_P(RasterEveryKernel, HalfStepStageTexelsInBlocksDrawTheGeneralPathsPixels) {
    struct Case {
        UINT texW;
        D3DFORMAT format;  // of the mask
        DWORD address;     // both stages, both axes
        float left;        // the quad's left edge; it is 128 pixels wide
        float column;      // the mask's texel column at that edge (64 texels over the quad)
        float v0, v1;      // the mask's rows, top and bottom
    };
    const Case cases[] = {
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, -0.5f, 0.0f, 0.0f, 1.0f},           // as the rule fade draws it
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, -0.5f, 0.25f, -0.3f, 1.4f},         // edges on odd pixel centres
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, -0.5f, -0.25f, 0.2f, 0.7f},         // on even ones, from column -1
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, -0.5f, 0.25f - 1e-6f, 0.0f, 1.0f},  // a rounding before them
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, -0.5f, 0.25f + 1e-6f, 0.0f, 1.0f},  // a rounding past them
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, -0.5f, 0.75f - 1e-6f, 0.0f, 1.0f},  // before the even ones
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, -0.5f, 0.75f + 1e-6f, 0.0f, 1.0f},  // past them
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, 4.5f, 0.0f, 0.1f, 0.9f},            // from an odd pixel
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, 4.5f, 0.25f, 0.1f, 0.9f},           // the same, edges shifted
        {64, D3DFMT_X8R8G8B8, D3DTADDRESS_CLAMP, 10.25f, 1.0f / 3, 0.1f, 0.9f},      // inside a pixel, opaque
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, -20.5f, 0.25f, 0.1f, 0.9f},         // clipped on the left
        {128, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, 41.5f, 7.0f, 0.1f, 0.9f},          // on the right, an odd count
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, -0.5f, -3.25f, 0.0f, 1.0f},         // from before the first column
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, 5.5f, 17.5f, 0.0f, 1.0f},           // past the last
        {64, D3DFMT_A8R8G8B8, D3DTADDRESS_WRAP, -0.5f, 0.0f, -1.3f, 2.2f},           // rows wrapped
        {64, D3DFMT_X8R8G8B8, D3DTADDRESS_WRAP, 3.75f, -40.5f, 0.5f, 3.5f},          // columns and rows wrapped
        {48, D3DFMT_A8R8G8B8, D3DTADDRESS_CLAMP, -0.5f, 0.0f, 0.0f, 1.0f},           // not a power of two wide
    };
    constexpr UINT kW = 151, kH = 40, kTexH = 32;
    constexpr uint32_t kBackground = 0x80604020;
    for (const Case& c : cases) {
        std::vector<uint32_t> texels(c.texW * kTexH);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint32_t>(i * 2654435761u) ^ 0x9E3779B9u;
        const std::vector<uint32_t> reversed(texels.rbegin(), texels.rend());
        IDirect3DTexture8* mask = MakeTexture(c.texW, kTexH, texels, c.format);
        IDirect3DTexture8* picture = MakeTexture(c.texW, kTexH, reversed);
        const float r = c.left + 128.0f, b = static_cast<float>(kH) - 0.5f, w = static_cast<float>(c.texW);
        const float u0 = c.column / w, u1 = (c.column + 64.0f) / w;
        const Vertex2 quad[4] = {{c.left, -0.5f, 0, 1, 0xFFFFFFFF, u0, c.v0, 0.0f, 0.0f},
                                 {r, -0.5f, 0, 1, 0xFFFFFFFF, u1, c.v0, 1.0f, 0.0f},
                                 {c.left, b, 0, 1, 0xFFFFFFFF, u0, c.v1, 0.0f, 1.0f},
                                 {r, b, 0, 1, 0xFFFFFFFF, u1, c.v1, 1.0f, 1.0f}};
        const auto render = [&](d3d8::SpanMode mode) {
            IDirect3DTexture8* target = BeginTwoTextureTarget(mode, kW, kH, kBackground, mask, picture);
            UseStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
            UseStage1OnSet1(D3DTOP_ADD);
            UsePointStages(c.address);
            return DrawTwoTextureQuad(target, quad, 0);
        };
        ExpectGeneralPixels(render(GetParam()), render(d3d8::SpanMode::General), kW,
                            "left " + std::to_string(c.left) + " column " + std::to_string(c.column));
        ReleaseTwoTextures(mask, picture);
    }
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Two stages' arguments and operations over whole blocks (arguments used in
// place or worked out with their modifiers, operations at the vector width of
// the chosen level) on an enlarged, axis-aligned quad, whose registers of
// texels lie within one load (read by a lane permute up to the image's last
// texels, clamped past it): the general path's pixels.
TEST_P(RasterEveryKernel, StageOperationsOverBlocksDrawTheGeneralPathsPixels) {
    struct Stage {
        DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    };
    struct Case {
        const char* name;
        Stage first, second;
    };
    constexpr DWORD kTex = D3DTA_TEXTURE, kCur = D3DTA_CURRENT, kDif = D3DTA_DIFFUSE, kFac = D3DTA_TFACTOR;
    constexpr DWORD kInv = D3DTA_COMPLEMENT, kRep = D3DTA_ALPHAREPLICATE;
    const Case cases[] = {
        {"rule mask: diffuse with the mask's alpha, modulated by the picture",
         {D3DTOP_SELECTARG1, kDif, kCur, D3DTOP_SELECTARG1, kTex, kCur},
         {D3DTOP_MODULATE, kTex, kCur, D3DTOP_SELECTARG1, kCur, kTex}},
        {"modifiers, modulate 4x, add, subtract, modulate 2x",
         {D3DTOP_MODULATE4X, kTex | kInv, kDif | kRep, D3DTOP_ADD, kTex, kFac},
         {D3DTOP_SUBTRACT, kCur, kTex | kRep, D3DTOP_MODULATE2X, kCur | kInv, kTex}},
        {"selections of worked-out arguments, add signed, alpha kept",
         {D3DTOP_SELECTARG2, kTex, kFac | kInv, D3DTOP_SELECTARG1, kTex | kRep | kInv, kDif},
         {D3DTOP_ADDSIGNED, kTex | kInv, kCur, D3DTOP_DISABLE, kTex, kCur}},
        {"selection of a complement, alpha of the colour's arguments",
         {D3DTOP_SELECTARG1, kTex | kInv, kDif, D3DTOP_MODULATE, kTex | kInv, kDif | kInv},
         {D3DTOP_ADD, kCur | kRep, kTex, D3DTOP_SUBTRACT, kTex, kCur}},
    };
    constexpr UINT kW = 150, kH = 90, kTexW = 32, kTexH = 16;
    constexpr uint32_t kBackground = 0x80604020;
    // Set 0 enlarged about 4.7 times and clamped past its right and bottom
    // edges, set 1 about 2.3 times and wrapped.
    const float r = static_cast<float>(kW) - 0.5f, b = static_cast<float>(kH) - 0.5f;
    const Vertex2 quad[4] = {{-0.5f, -0.5f, 0, 1, 0xC0FF4020, 0.0f, 0.0f, 0.25f, 0.5f},
                             {r, -0.5f, 0, 1, 0x40208040, 1.1f, 0.0f, 2.25f, 0.5f},
                             {-0.5f, b, 0, 1, 0xFF80FF10, 0.0f, 1.2f, 0.25f, 3.5f},
                             {r, b, 0, 1, 0x80104080, 1.1f, 1.2f, 2.25f, 3.5f}};
    std::vector<uint32_t> texels(kTexW * kTexH);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint32_t>(i * 2654435761u) ^ 0x9E3779B9u;
    const std::vector<uint32_t> reversed(texels.rbegin(), texels.rend());
    IDirect3DTexture8* first = MakeTexture(kTexW, kTexH, texels);
    IDirect3DTexture8* second = MakeTexture(kTexW, kTexH, reversed, D3DFMT_X8R8G8B8);
    const auto render = [&](d3d8::SpanMode mode, const Case& c) {
        IDirect3DTexture8* target = BeginTwoTextureTarget(mode, kW, kH, kBackground, first, second);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x9C3A71E5);
        for (DWORD stage = 0; stage < 2; ++stage) {
            const Stage& s = stage == 0 ? c.first : c.second;
            const DWORD states[][2] = {{D3DTSS_COLOROP, s.colorOp},
                                       {D3DTSS_COLORARG1, s.colorArg1},
                                       {D3DTSS_COLORARG2, s.colorArg2},
                                       {D3DTSS_ALPHAOP, s.alphaOp},
                                       {D3DTSS_ALPHAARG1, s.alphaArg1},
                                       {D3DTSS_ALPHAARG2, s.alphaArg2},
                                       {D3DTSS_TEXCOORDINDEX, stage},
                                       {D3DTSS_ADDRESSU, stage == 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP},
                                       {D3DTSS_ADDRESSV, stage == 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP},
                                       {D3DTSS_MINFILTER, D3DTEXF_POINT},
                                       {D3DTSS_MAGFILTER, D3DTEXF_POINT}};
            for (const auto& [state, value] : states) {
                device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state), value);
            }
        }
        return DrawTwoTextureQuad(target, quad, D3DBLENDOP_ADD);
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> general = render(d3d8::SpanMode::General, c);
        const std::vector<uint32_t> drawn = render(GetParam(), c);
        ASSERT_EQ(drawn.size(), general.size());
        const auto wrong = std::mismatch(drawn.begin(), drawn.end(), general.begin());
        const auto at = static_cast<int>(wrong.first - drawn.begin());
        EXPECT_TRUE(wrong.first == drawn.end())
            << c.name << ", first at (" << at % static_cast<int>(kW) << ", " << at / static_cast<int>(kW) << ")";
    }
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    first->Release();
    second->Release();
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
}

}  // namespace
}  // namespace d3d8test

namespace d3d8test {
namespace {

// HalfStepColumns against the floors of the coordinates as the lanes work
// them out, ua * px + rowU rounded at each step, then scaled: offsets on
// the texel edges at either parity, a few roundings either side of them and
// between, ranges from odd and negative pixels and running out of the
// texture.  Where the rule holds, every column is the floor; the rule fade's
// own planes pass it.
TEST(HalfStepColumns, HoldOnlyWhereEveryColumnIsTheFloor) {
    struct Range {
        int width, x0, x1;
    };
    const Range ranges[] = {{512, 0, 799}, {64, 5, 68}, {64, -37, 90}, {64, 0, 127}, {64, 0, 128}, {16, -3, 1}};
    const float edges[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, -0.5f, -2.25f, 7.5f, 1.0f / 3};
    int held = 0;
    for (const Range& r : ranges) {
        const float w = static_cast<float>(r.width), ua = 0.5f / w;
        for (const float edge : edges) {
            float o = edge;
            for (int step = 0; step < 8; ++step) o = std::nextafter(o, -10.0f);
            for (int step = 0; step < 17; ++step, o = std::nextafter(o, 10.0f)) {
                const float rowU = o / w;
                int first = 0, odd = 0;
                if (!d3d8::HalfStepColumns(ua, rowU, r.width, r.x0, r.x1, first, odd)) continue;
                ++held;
                for (int px = r.x0; px <= r.x1; ++px) {
                    const float along = ua * static_cast<float>(px);
                    const float u = along + rowU;
                    const int column = static_cast<int>(std::floor(u * w));
                    ASSERT_EQ(first + ((px - r.x0 + odd) >> 1), column) << "o " << o << " px " << px;
                    ASSERT_TRUE(column >= 0 && column < r.width) << "o " << o << " px " << px;
                }
            }
        }
    }
    EXPECT_GT(held, 0);
    int first = 0, odd = 0;
    EXPECT_TRUE(d3d8::HalfStepColumns(0.5f / 512.0f, 0.25f / 512.0f, 512, 0, 799, first, odd));
    EXPECT_FALSE(d3d8::HalfStepColumns(0.5f / 64.0f + 1e-9f, 0.0f, 64, 0, 100, first, odd));
}

INSTANTIATE_TEST_SUITE_P(Kernels, RasterEveryKernel,
                         ::testing::Values(d3d8::SpanMode::General, d3d8::SpanMode::Sse2, d3d8::SpanMode::Avx2,
                                           d3d8::SpanMode::Avx512),
                         [](const ::testing::TestParamInfo<d3d8::SpanMode>& info) {
                             switch (info.param) {
                                 case d3d8::SpanMode::General: return "General";
                                 case d3d8::SpanMode::Sse2: return "Sse2";
                                 case d3d8::SpanMode::Avx2: return "Avx2";
                                 default: return "Avx512";
                             }
                         });

INSTANTIATE_TEST_SUITE_P(Paths, Raster, ::testing::Values(d3d8::SpanMode::General, d3d8::SpanMode::Auto),
                         [](const ::testing::TestParamInfo<d3d8::SpanMode>& info) {
                             return info.param == d3d8::SpanMode::General ? "General" : "Kernels";
                         });

}  // namespace
}  // namespace d3d8test
