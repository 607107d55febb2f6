/*
 * Blurs a texture along one axis by drawing one quad several times, each pass adding four weighted
 * samples of the source to the destination. BlurDirection checks the device, computes the weights,
 * fetches the cached shaders and fills the quad before it touches the render target or the render
 * states, then draws and restores. GaussianBlur puts a scaling step in front, through a texture
 * borrowed from the device's pool. Blurring along both axes takes two calls, the second with the
 * first result as its source.
 */
#include "engine/graphics/GaussianBlur.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Texture.h"
#include "engine/graphics/D3DVertexBuffer.h"
#include "engine/graphics/RenderTargetKeeper.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

namespace {

// Stream 0: v0 three floats (the clip-space position), v1 two floats (u, v).
constexpr DWORD kDeclaration[] = {0x20000000, 0x40020000, 0x40010001, 0xFFFFFFFF};

// Texture coordinate k is the vertex's own plus the offset in c[k], held
// between c4 and c5 (the used part of the source).
constexpr char kVertexProgram[] =
    "vs.1.0\t\t\t\n"
    "mov oPos, v0\t\t\t\n"
    "add r0, v1, c0\t\t\n"
    "add r1, v1, c1\t\t\n"
    "add r2, v1, c2\t\t\n"
    "add r3, v1, c3\t\t\n"
    "max r0, r0 , c4\t\n"
    "max r1, r1 , c4\t\n"
    "max r2, r2 , c4\t\n"
    "max r3, r3 , c4\t\n"
    "min oT0, r0 , c5\t\n"
    "min oT1, r1 , c5\t\n"
    "min oT2, r2 , c5\t\n"
    "min oT3, r3 , c5\t\n"
    "\n";
// The length passed to CreateShader leaves out the terminating zero. An edit that changes the
// program's length fails this assert until the number is updated with it.
static_assert(sizeof kVertexProgram - 1 == 235);

// The four samples, each times its weight, summed in every channel.
constexpr char kPixelProgram[] =
    "ps.1.0\t\t\t\t\n"
    "tex t0\t\t\t\t\n"
    "tex t1\t\t\t\t\n"
    "tex t2\t\t\t\t\n"
    "tex t3\t\t\t\t\n"
    "mul r0 , t0 , c0\t\t\t\t\n"
    "mad r0 , t1 , c1 , r0\t\t\n"
    "mad r0 , t2 , c2 , r0\t\t\n"
    "mad r0 , t3 , c3 , r0\t\t\n"
    "\n";
static_assert(sizeof kPixelProgram - 1 == 149);

constexpr int kTaps = 4;
// Beyond this the weights no longer fit any texture the device makes.
constexpr double kMaxRadius = 4096.0;

struct BlurVertex {
    float x, y, z, u, v;
};
// Three position floats and two coordinate floats, 12 + 8 bytes, matching stream 0 of kDeclaration
// and kBlurFVF.
static_assert(sizeof(BlurVertex) == 20);
constexpr DWORD kBlurFVF = D3DFVF_XYZ | D3DFVF_TEX1;

enum class Direction { Horizontal, Vertical };

// The shaders of each direction, made at first use and again when the device
// they were made on has been destroyed since.
GaussianBlurInfo* BlurInfo(Direction direction) {
    static std::unique_ptr<GaussianBlurInfo> infos[2];
    std::unique_ptr<GaussianBlurInfo>& info = infos[direction == Direction::Vertical];
    if (info == nullptr || !info->IsCreated()) {
        // The old pair is destroyed first, so its handles are released before new ones are made.
        // If creation fails, the empty pair stays in its slot and the next call tries again.
        info.reset();
        info = std::make_unique<GaussianBlurInfo>();
    }
    return info->IsCreated() ? info.get() : nullptr;
}

// Depth test and write, lighting, blending and culling as recorded.
class CBlurStateKeeper {
public:
    // There is no restoring destructor: once a keeper exists the code must reach Restore on every
    // path, so BlurDirection must not return between the two.
    explicit CBlurStateKeeper(CD3DDevice* device)
        : m_Device(device),
          m_ZTest(device->IsZBufferEnabled()),
          m_ZWrite(device->IsZWriteEnabled()),
          m_Light(device->IsLightEnabled()),
          m_AlphaBlend(device->IsAlphaBlendEnabled()),
          m_Cull(device->GetCullMode()) {}
    void Restore() {
        m_Device->EnableZBuffer(m_ZTest, m_ZWrite);
        m_Device->EnableLight(m_Light);
        m_Device->EnableAlphaBlend(m_AlphaBlend);
        m_Device->SetRenderState(m_Cull);
    }

private:
    CD3DDevice* m_Device;
    bool m_ZTest, m_ZWrite, m_Light, m_AlphaBlend;
    DWORD m_Cull;
};

// Renders into the destination with the viewport of its used size.
template <class T>
bool TargetTexture(CD3DDevice* device, T* texture) {
    if (!device->SetRenderTargetTexture(texture)) return false;
    const SIZE size = texture->GetSize();
    CD3DViewport viewport;
    viewport.SetSize(static_cast<DWORD>(size.cx), static_cast<DWORD>(size.cy));
    return device->SetViewport(&viewport);
}

bool CanBlur(CD3DDevice* device) {
    if (device->IsDeviceLost()) return false;
    const CD3DDeviceCaps* caps = device->GetCaps();
    // Each tap takes a texture stage of its own, so the pixel program cannot run on fewer than
    // four.
    return caps != nullptr && caps->GetMaxTextureBlendStages() >= kTaps && caps->IsPixelShaderVersion(1, 0);
}

// The clip-space quad over the destination, half a destination texel up and
// to the left, addressing the used part of the source.
bool FillQuad(CD3DVertexBuffer* buffer, ID3DTexture* destination, ID3DTexture* source) {
    const SIZE used = source->GetSize(), allocated = source->GetTextureSize();
    const SIZE target = destination->GetTextureSize();
    if (allocated.cx <= 0 || allocated.cy <= 0 || target.cx <= 0 || target.cy <= 0) return false;
    const float umax = static_cast<float>(used.cx) / static_cast<float>(allocated.cx);
    const float vmax = static_cast<float>(used.cy) / static_cast<float>(allocated.cy);
    // Clip space is 2 wide, so 1 / width is half a texel: 1/256 for a target 256 wide. The shift
    // lines pixel centres up with texel centres; without it samples would fall between texels.
    const float dx = 1.0f / static_cast<float>(target.cx), dy = 1.0f / static_cast<float>(target.cy);
    if (!buffer->Create(sizeof(BlurVertex), kBlurFVF, 4, D3DPOOL_DEFAULT, true, false) || !buffer->Lock()) return false;
    auto* vertices = static_cast<BlurVertex*>(buffer->GetLockedData());
    // Triangle-strip order: bottom left, top left, bottom right, top right. v runs down while y
    // runs up, so the bottom corners get vmax.
    vertices[0] = {-1 - dx, -1 + dy, 0, 0, vmax};
    vertices[1] = {-1 - dx, 1 + dy, 0, 0, 0};
    vertices[2] = {1 - dx, -1 + dy, 0, umax, vmax};
    vertices[3] = {1 - dx, 1 + dy, 0, umax, 0};
    buffer->Unlock();
    return true;
}

// Passes of four taps from -r to r, skipping leading taps without weight;
// the first pass replaces the target, the later ones add to it.
void DrawPasses(CD3DDevice* device, ID3DTexture* source, Direction direction, const GaussianBlurWeights& weights) {
    const SIZE used = source->GetSize(), allocated = source->GetTextureSize();
    const float umax = static_cast<float>(used.cx) / static_cast<float>(allocated.cx);
    const float vmax = static_cast<float>(used.cy) / static_cast<float>(allocated.cy);
    const int axis = direction == Direction::Vertical;
    const float step = 1.0f / static_cast<float>(axis == 0 ? allocated.cx : allocated.cy);
    const int r = weights.radius;
    bool first = true;
    // For radius 3 the passes start at -3 and 1: the first covers taps -3 to 0, the second 1 to 4,
    // where tap 4 lies past the radius and gets weight zero.
    for (int o = -r; o <= r;) {
        if (weights.weight[static_cast<size_t>(std::abs(o))] == 0.0f) {
            ++o;
            continue;
        }
        float vertexConstants[kTaps + 2][4] = {};
        float pixelConstants[kTaps][4] = {};
        for (int k = 0; k < kTaps; ++k) {
            // Only the blur axis is offset; the other component stays zero, as does row kTaps, the
            // lower clamp c4.
            vertexConstants[k][axis] = step * static_cast<float>(o + k);
            const int tap = std::abs(o + k);
            // Divided by the total, the weights of all passes sum to 1, so an even area keeps its
            // brightness.
            const float v = tap <= r ? weights.weight[static_cast<size_t>(tap)] / weights.total : 0.0f;
            for (float& c : pixelConstants[k]) c = v;
        }
        vertexConstants[kTaps + 1][0] = umax;
        vertexConstants[kTaps + 1][1] = vmax;
        device->SetVertexShaderConstant(0, vertexConstants, kTaps + 2);
        device->SetPixelShaderConstant(0, pixelConstants, kTaps);
        // The first pass overwrites whatever the destination held, so the target needs no clearing
        // beforehand.
        device->SetAlphaBlendMode(D3DBLEND_ONE, first ? D3DBLEND_ZERO : D3DBLEND_ONE);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 0);
        first = false;
        o += kTaps;
    }
}

bool BlurDirection(CD3DDevice* device, ID3DTexture* destination, ID3DTexture* source, float sigma,
                   Direction direction) {
    if (device == nullptr || destination == nullptr || source == nullptr || !CanBlur(device)) return false;
    GaussianBlurWeights weights;
    if (!MakeGaussianBlurWeights(sigma, &weights)) return false;
    GaussianBlurInfo* info = BlurInfo(direction);
    if (info == nullptr) return false;
    CD3DVertexBuffer buffer;
    if (!FillQuad(&buffer, destination, source)) return false;
    CBlurStateKeeper states(device);
    CRenderTargetKeeper target(device);
    // A destination that cannot be rendered into leaves every target as it was.
    const bool targeted = TargetTexture(device, destination);
    if (targeted) {
        device->EnableZBuffer(false, false);
        device->EnableLight(false);
        device->EnableAlphaBlend(true);
        device->SetRenderState(D3DCULL_NONE);
        for (DWORD stage = 0; stage < kTaps; ++stage) device->SetTexture(stage, source);
        device->SetVertexShader(info->GetVertexShader());
        device->SetPixelShader(info->GetPixelShader());
        device->SetVertexBuffer(&buffer);
        DrawPasses(device, source, direction, weights);
        // The shaders, the quad and the source are unbound before returning: the buffer is a local
        // that ends with this call, and the source may next serve as a render target.
        device->SetVertexShader(0);
        device->SetPixelShader(0);
        device->SetVertexBuffer(nullptr);
        for (DWORD stage = 0; stage < kTaps; ++stage) device->SetTexture(stage, nullptr);
    }
    target.Restore();
    states.Restore();
    return targeted;
}

}  // namespace

GaussianBlurInfo::GaussianBlurInfo() {
    // Neither result is checked here; IsCreated tells from the two handles whether both shaders
    // were made.
    m_VertexShader.CreateShader(kDeclaration, kVertexProgram, sizeof kVertexProgram - 1);
    m_PixelShader.CreateShader(kPixelProgram, sizeof kPixelProgram - 1);
}

GaussianBlurInfo::~GaussianBlurInfo() {
    m_VertexShader.Release();
    m_PixelShader.Release();
}

bool MakeGaussianBlurWeights(float sigma, GaussianBlurWeights* weights) {
    const float s = std::fabs(sigma);
    const double reach = static_cast<double>(s) * 3.0;
    // Written as a negated comparison so that a NaN, for which every ordered comparison is false,
    // is refused too. The limit lets |sigma| go up to just under 1365.33.
    if (!(reach < kMaxRadius)) return false;
    // Truncated: sigma 1 gives radius 3, while sigma 0.3 reaches 0.9 and gives radius 0, a single
    // tap of weight 1.
    weights->radius = static_cast<int>(reach);
    weights->weight.assign(static_cast<size_t>(weights->radius) + 1, 0.0f);
    // exp(0) is 1 for every sigma, also where 2 s^2 is too small for a float.
    weights->weight[0] = 1.0f;
    float sides = 0.0f;
    for (int i = 1; i <= weights->radius; ++i) {
        // With sigma 1 the weights are 1, 0.607, 0.135 and 0.011, and the total is 1 + 2 * 0.753 =
        // 2.506.
        const float w = std::exp(-static_cast<float>(i * i) / (2.0f * s * s));
        weights->weight[static_cast<size_t>(i)] = w;
        sides += w;
    }
    weights->total = weights->weight[0] + 2.0f * sides;
    return true;
}

bool IsGaussianBlurReady(CD3DDevice* device) {
    // The device check comes first, so no shaders are made when it fails.
    return device != nullptr && CanBlur(device) && BlurInfo(Direction::Horizontal) != nullptr &&
           BlurInfo(Direction::Vertical) != nullptr;
}

bool GaussianBlurHorizontal(CD3DDevice* device, ID3DTexture* destination, ID3DTexture* source, float sigma) {
    return BlurDirection(device, destination, source, sigma, Direction::Horizontal);
}

bool GaussianBlurVertical(CD3DDevice* device, ID3DTexture* destination, ID3DTexture* source, float sigma) {
    return BlurDirection(device, destination, source, sigma, Direction::Vertical);
}

bool GaussianBlur(CD3DDevice* device, ID3DTexture* destination, ITexture* source, float sigma) {
    if (device == nullptr || destination == nullptr || source == nullptr) return false;
    const SIZE size = destination->GetSize();
    // Has the destination's used size, so the blur that follows reads and writes at the same
    // scale. From here on it must go back to the pool on every path.
    CD3DTexture* scaled = device->CreatePoolTexture(size.cx, size.cy, static_cast<D3DFORMAT>(source->GetFormat()), false);
    if (scaled == nullptr) return false;
    CRenderTargetKeeper target(device);
    // The picture stretched over the whole borrowed texture, filtered.
    const bool scaledIn = TargetTexture(device, scaled);
    if (scaledIn) {
        // Linear filtering smooths the stretch; the blur's taps are whole texels apart and need no
        // filtering, so point sampling is set before it runs.
        device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
        const FloatRect whole{0, 0, static_cast<float>(size.cx), static_cast<float>(size.cy)};
        source->DrawReplace(whole, source->WholeSource(), 0xffffffff);
        device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    }
    const bool result = scaledIn && GaussianBlurHorizontal(device, destination, scaled, sigma);
    // The old target comes back before the release, so the pool does not receive a texture that is
    // still being rendered into.
    target.Restore();
    device->ReleasePoolTexture(scaled);
    return result;
}

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
