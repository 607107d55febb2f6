#include "engine/pixel/Pixel.h"
#include "engine/tasks/ZyamizyamiMotionTexture.h"

#include <cstring>
#include <memory>

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DShader.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/D3DVertexBuffer.h"
#include "engine/graphics/Texture.h"
#include "platform/d3d8/VertexDeclaration.h"

namespace DuruZudo {

namespace Graphics = TovoGameSDK4th::Base::Graphics;
using Graphics::Graphics3D::CD3DDevice;
using Graphics::Graphics3D::CD3DDeviceReference;
using Graphics::Graphics3D::CD3DPixelShader;
using Graphics::Graphics3D::CD3DSurface;
using Graphics::Graphics3D::CD3DTexture;
using Graphics::Graphics3D::CD3DVertexBuffer;
using Graphics::Graphics3D::CD3DVertexShader;
using Graphics::Graphics3D::FloatRect;
using Graphics::Graphics3D::ProjectedCorner;
using TovoGameSDK4th::Base::Math::CRandom;

// Stream 0: v0 the position, v1 and v2 the two coordinate sets.
const DWORD CZyamizyamiMotionTexture::kVertexDeclaration[] = {
    D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_REG(2, D3DVSDT_FLOAT2),
    D3DVSD_END()};

const char CZyamizyamiMotionTexture::kVertexProgram[] =
    "vs.1.0\t\t\t\n"
    "mov\toPos, v0\t\t\t\n"
    "mov\toT0, v1\t\t\t\n"
    "mov\toT1, v2\t\t\t\n"
    "\t\t";

// The picture read at its own coordinates moved by c0 * (2 * noise - 1),
// each component held below the used part's bound (c1) by one texel (c3)
// and above 0 (c2).
const char CZyamizyamiMotionTexture::kPixelProgram[] =
    "ps.1.4\t\t\t\t\t\t\t\n"
    "texcrd\tr0.rgb, t0.xyz\t\t\t\t\t\t\t\n"
    "texld\tr1, t1\t\t\t\t\t\t\t\n"
    "mad\tr1.rgb, c0, r1_bx2, r0\t\t\t\t\t\t\t\n"
    "sub\tr0.rgb, c1, r1\t\t\t\t\t\t\t\n"
    "sub\tr2.rgb, c1, c3\t\t\t\t\t\t\t\n"
    "cmp\tr1.rgb, r0, r1, r2\t\t\t\t\t\t\t\n"
    "cmp\tr1.rgb, r1, r1, c2\t\t\t\t\t\t\t\n"
    "phase\t\t\t\t\t\t\t\n"
    "texld\tr0, r1\t\t\t\t\t\t\t\n";

namespace {

constexpr DWORD kVertexProgramLength = CZyamizyamiMotionTexture::kVertexProgramLength;
constexpr DWORD kPixelProgramLength = CZyamizyamiMotionTexture::kPixelProgramLength;
static_assert(sizeof CZyamizyamiMotionTexture::kVertexProgram - 1 == kVertexProgramLength);
static_assert(sizeof CZyamizyamiMotionTexture::kPixelProgram - 1 == kPixelProgramLength);

// Pre-transformed, with the picture's coordinates and the noise's.
struct ZyamiVertex {
    float x, y, z, rhw;
    float u0, v0, u1, v1;
};
static_assert(sizeof(ZyamiVertex) == 32);
constexpr DWORD kZyamiFVF = D3DFVF_XYZRHW | D3DFVF_TEX2;  // 0x204

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;

// The vertex and pixel programs of one distortion kind, made on the device
// of the current window and registered for its loss and destruction.
class Shader {
public:
    Shader() {
        m_Vertex.CreateShader(CZyamizyamiMotionTexture::kVertexDeclaration, CZyamizyamiMotionTexture::kVertexProgram,
                              kVertexProgramLength);
        m_Pixel.CreateShader(CZyamizyamiMotionTexture::kPixelProgram, kPixelProgramLength);
    }
    virtual ~Shader() {
        m_Vertex.Release();
        m_Pixel.Release();
    }
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    bool IsCreated() const { return m_Vertex.GetHandle() != 0 && m_Pixel.GetHandle() != 0; }
    CD3DPixelShader* GetPixelShader() { return &m_Pixel; }

private:
    CD3DVertexShader m_Vertex;
    CD3DPixelShader m_Pixel;
};

// The programs and generator of one kind's draws (Kind tells them apart),
// made at its first shaded draw and kept to the end of the program; the
// programs are made again once the device they were made on has gone.
template <class Kind>
ZyamizyamiKit KitOf() {
    static std::unique_ptr<Shader> shader;
    static CRandom random;
    if (shader == nullptr || !shader->IsCreated()) {
        shader.reset();
        shader = std::make_unique<Shader>();
    }
    return ZyamizyamiKit{shader->IsCreated() ? shader->GetPixelShader() : nullptr, &random};
}

bool HasShaderPath(CD3DDevice* device) {
    const auto* caps = device->GetCaps();
    return caps != nullptr && caps->GetMaxTextureBlendStages() >= 2 && caps->IsPixelShaderVersion(1, 4);
}

// Used part of a texture: content over allocation.
float UsedWidth(CD3DTexture& texture) {
    return static_cast<float>(texture.GetSize().cx) / static_cast<float>(texture.GetTextureSize().cx);
}
float UsedHeight(CD3DTexture& texture) {
    return static_cast<float>(texture.GetSize().cy) / static_cast<float>(texture.GetTextureSize().cy);
}

// Fills the noise texture's rows; a texture that cannot be locked keeps
// what it holds.
void FillNoise(CD3DTexture& noise, CRandom& random, CZyamizyamiMotionTexture::Axis axis, int amplitude) {
    if (!noise.Lock()) return;
    uint8_t* bits = noise.GetBits();
    const int pitch = noise.GetPitch();
    const int width = noise.GetSize().cx;
    for (int y = 0; y < CZyamizyamiMotionTexture::kNoiseRows; ++y) {
        CZyamizyamiMotionTexture::FillNoiseRow(random, axis, amplitude, reinterpret_cast<uint32_t*>(bits + y * pitch),
                                               width);
    }
    noise.Unlock();
}

// The four corners, top-left, top-right, bottom-left, bottom-right, into a
// new buffer; false (nothing to draw) when the buffer cannot be made or
// filled or the quad has no projection.
bool FillQuad(CD3DVertexBuffer& buffer, const ProjectedCorner (&corners)[4], const float (&copy)[4][2],
              const float (&noise)[4][2]) {
    if (!buffer.Create(sizeof(ZyamiVertex), kZyamiFVF, 4, D3DPOOL_DEFAULT, true, true) || !buffer.Lock()) return false;
    ZyamiVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        const ProjectedCorner& c = corners[i];
        quad[i] = ZyamiVertex{c.x, c.y, c.z, c.rhw, copy[i][0], copy[i][1], noise[i][0], noise[i][1]};
    }
    std::memcpy(buffer.GetLockedData(), quad, sizeof quad);
    buffer.Unlock();
    return true;
}

// The picture (stage 0) through the noise (stage 1) with the pixel program:
// binds everything, draws, and unbinds what lives only for this draw; the
// cull, addressing and blend settings stay.
void DrawStrip(CD3DDevice* device, CD3DTexture& copy, CD3DTexture& noise, CD3DVertexBuffer& buffer, DWORD shader,
               const float (&constants)[4][4]) {
    device->SetRenderState(D3DCULL_NONE);
    device->SetTextureAddressMode(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    device->SetTextureAddressMode(1, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    device->SetTexture(0, &copy);
    device->SetTexture(1, &noise);
    device->SetVertexShader(kZyamiFVF);
    device->SetPixelShader(shader);
    device->SetVertexBuffer(&buffer);
    device->SetPixelShaderConstant(0, constants, 4);
    device->EnableAlphaBlend(true);
    device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 0);

    device->SetVertexShader(0);
    device->SetPixelShader(0);
    device->SetVertexBuffer(nullptr);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
}

}  // namespace

// ---- noise ----

int CZyamizyamiMotionTexture::NoiseAmplitude(Axis axis, int v) {
    return (256 - v) * 127 / (axis == kRows ? 256 : 512);
}

void CZyamizyamiMotionTexture::FillNoiseRow(CRandom& random, Axis axis, int amplitude, uint32_t* row, int width) {
    const auto draw = [&] { return static_cast<int>(random.Random(static_cast<uint32_t>(amplitude))); };
    FillNoiseRuns(draw(), draw, axis, row, width);
}

// ---- drawing ----

void CZyamizyami1MotionTexture::_DrawShowing(const D3DMATRIX* matrix) {
    _DrawDistorted(matrix, KitOf<CZyamizyami1MotionTexture>);
}

void CZyamizyami2MotionTexture::_DrawShowing(const D3DMATRIX* matrix) {
    _DrawDistorted(matrix, KitOf<CZyamizyami2MotionTexture>);
}

void CZyamizyamiMotionTexture::_DrawDistorted(const D3DMATRIX* matrix, ZyamizyamiKit (*kit)()) {
    const int v = _Value(0);
    if (GetTexture() == nullptr || v < 1) return;
    if (v >= 255) {
        _DrawPicture(nullptr, matrix, 0, _FadedAlpha());
        return;
    }
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    if (device == nullptr) return;
    D3DMATRIX placed;
    _Place(&placed, matrix, 0);
    if (HasShaderPath(device)) {
        _DrawShaded(device, &placed, v, kit());
    } else {
        _DrawSoftware(&placed, v);
    }
}

void CZyamizyamiMotionTexture::_DrawShaded(CD3DDevice* device, const D3DMATRIX* placed, int v,
                                           const ZyamizyamiKit& kit) {
    if (kit.shader == nullptr) return;
    ITexture* picture = GetTexture();
    const SIZE size = picture->GetSize();
    const float width = static_cast<float>(size.cx), height = static_cast<float>(size.cy);
    // Every object the draw needs must exist before anything is drawn.
    CD3DTexture copy;
    if (!copy.Create(size.cx, size.cy, picture->GetFormat(), D3DPOOL_DEFAULT, false)) return;
    Graphics::Graphics3D::CopyTextureToD3DTexture(&copy, picture, 0, 0, 0, 0, size.cx, size.cy);
    CD3DTexture noise;
    if (!noise.Create(size.cx, kNoiseRows, PixelFormat::A8R8G8B8, D3DPOOL_MANAGED, false)) return;
    FillNoise(noise, *kit.random, m_Axis, NoiseAmplitude(m_Axis, v));

    ProjectedCorner corners[4];
    if (!Graphics::Graphics3D::ProjectCorners(placed, _DstRect(), width * 0.5f, height * 0.5f, corners)) return;
    const float umax = UsedWidth(copy), vmax = UsedHeight(copy);
    const float nu = UsedWidth(noise), nv = (m_Axis == kRows ? height : width) / kNoiseRows;
    const float copyCoords[4][2] = {{0, 0}, {umax, 0}, {0, vmax}, {umax, vmax}};
    // Along the columns the noise lies transposed: a noise row runs down a column.
    const float rowNoise[4][2] = {{0, 0}, {nu, 0}, {0, nv}, {nu, nv}};
    const float columnNoise[4][2] = {{0, 0}, {0, nv}, {nu, 0}, {nu, nv}};
    CD3DVertexBuffer buffer;
    if (!FillQuad(buffer, corners, copyCoords, m_Axis == kRows ? rowNoise : columnNoise)) return;

    const float k = 100.0f / (m_Axis == kRows ? width : height);
    const float constants[4][4] = {{k, k, k, k}, {umax, vmax, 0, 0}, {0, 0, 0, 0}, {umax / width, vmax / height, 0, 0}};
    DrawStrip(device, copy, noise, buffer, kit.shader->GetHandle(), constants);
}

void CZyamizyamiMotionTexture::_DrawSoftware(const D3DMATRIX* placed, int v) {
    ITexture* picture = GetTexture();
    const SIZE size = picture->GetSize();
    const int format = picture->GetFormat();
    CD3DSurface image;
    CD3DTexture torn;
    if (!image.Create(size.cx, size.cy, format) || !torn.Create(size.cx, size.cy, format, D3DPOOL_MANAGED, false))
        return;
    if (!Graphics::Graphics3D::CopyTextureToSurface(&image, picture, 0, 0, 0, 0, size.cx, size.cy) || !torn.Clear())
        return;
    // Runs of up to 1024 - progress = 256 - v pixels.
    const int progress = v + 768;
    const bool blitted = m_Axis == kRows
                             ? torn.ZyamiZyami1Blit(Graphics::ZyamiZyami1Blit{}, &image, 0, 0, 255, progress)
                             : torn.ZyamiZyami2Blit(Graphics::ZyamiZyami2Blit{}, &image, 0, 0, 255, progress);
    if (!blitted) return;
    torn.DrawTransformed(placed, _DstRect(), _SrcRect(), 0xffffffffu);
}

}  // namespace DuruZudo
