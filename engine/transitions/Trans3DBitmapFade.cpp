/*
 * Draws the outgoing picture with an alpha taken from the rule, over whatever the target already
 * holds. Each frame goes through DrawTrans3DBitmapFade, which settles null arguments and the ends
 * of the progress, then lets ChooseTrans3DBitmapFadePath pick one of three paths from the device's
 * abilities, the picture's tiling and the loaded rule. The shader path reads the shared rule
 * texture, which a loader registered at program start fills; the mask path computes a half-size
 * alpha texture anew for each frame. A path that fails returns false for that frame, and no other
 * path is tried in its place.
 */
#include "engine/pixel/Pixel.h"
#include "engine/transitions/Trans3DBitmapFade.h"

#include "engine/base/Singleton.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/D3DVertexBuffer.h"
#include "engine/graphics/Texture.h"
#include "engine/kernels/transition/BitmapFadeInfo.h"
#include "engine/transitions/Trans3DDraw.h"
#include "engine/transitions/Trans3DShader.h"
#include "platform/d3d8/VertexDeclaration.h"

namespace DuruZudo {

namespace Graphics = TovoGameSDK4th::Base::Graphics;
using Graphics::Graphics3D::CD3DDeviceReference;

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;

// ---- the rule texture ----

bool HasRuleTexturePath(const Graphics::Graphics3D::CD3DDeviceCaps* caps) {
    return caps != nullptr && caps->GetMaxTextureBlendStages() >= 2 && caps->IsPixelShaderVersion(1, 2);
}

// The device side of LoadBitmapFade: 1 loaded, 0 failed, -1 no shader path.
int LoadRuleTexture(const std::string& fileName) {
    // The -1 must stay distinct from 0: it says that this device has no use for the texture, not
    // that the file failed to load.
    if (!HasRuleTexturePath(CD3DDeviceReference::GetDeviceCaps())) return -1;
    // A managed texture keeps a system memory copy, so the rule outlives a device reset without
    // being loaded again.
    return GetBitmapFadeTexture()->LoadNoKey(fileName, PixelFormat::A8R8G8B8, D3DPOOL_MANAGED) ? 1 : 0;
}

// Rule loads reach the texture as soon as the effects are part of the program.
[[maybe_unused]] const bool g_RuleTextureLoaderSet = (Graphics::SetBitmapFadeTextureLoader(&LoadRuleTexture), true);

// ---- the shader path ----

// Stream 0: v0 the clip-space position, v1 the coordinates of both stages.
constexpr DWORD kDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                                  D3DVSD_END()};
// One coordinate set feeds both stages, so the rule is read at the same fraction of its texture as
// the picture is of its tile.
constexpr char kVertexProgram[] =
    "vs.1.0\t\t\t\n"
    "mov\toPos, v0\t\t\t\n"
    "mov\toT0 , v1\t\t\t\n"
    "mov\toT1 , v1\t\t\t\n"
    "\t\t\t\t";
// The picture's colour with alpha 1 - saturate(2q - rule), q = c0 the progress.
constexpr char kPixelProgram[] =
    "ps.1.0\t\t\t\t\n"
    "tex\tt0\t\t\t\t\n"
    "tex\tt1\t\t\t\t\n"
    "sub\tr1.a , c0 , t1\t\t\t\t\n"
    "add_sat\tr1.a , r1 , c0\t\t\t\t\n"
    "mov\tr0.rgb , t0\t\t\t\t\n"
    "+ mov\tr0.a , 1-r1\t\t\t\t\n"
    "\t\t\t\t\t";
// The stored lengths leave out the closing null. The tabs and line ends count too, so any edit to
// a program text must keep its length or change the number here.
static_assert(sizeof kVertexProgram - 1 == 62);
static_assert(sizeof kPixelProgram - 1 == 130);

// The type by which Trans3DShaderOf finds these programs; the path choice and the draw must name
// the same one.
struct RuleShader {
    static inline const Trans3DShaderText kShaderText{kDeclaration, kVertexProgram, sizeof kVertexProgram - 1,
                                                      kPixelProgram, sizeof kPixelProgram - 1};
};

// The extent of the picture's single tile in texture coordinates, and that tile.
struct TileExtent {
    Graphics::Graphics3D::CD3DTexture* tile;
    float u, v, textureW, textureH;
};
// The texture may be allocated larger than the picture: 640 pixels in a 1024 texel texture give u
// = 0.625. Without a tile the picture's own size stands in, so the caller has to test tile itself
// before drawing.
TileExtent ExtentOf(ITexture* picture) {
    Graphics::Graphics3D::CD3DTexture* tile = picture->GetTile(0, 0);
    const SIZE size = picture->GetSize();
    const SIZE allocated = tile != nullptr ? tile->GetTextureSize() : size;
    const float w = static_cast<float>(allocated.cx), h = static_cast<float>(allocated.cy);
    return TileExtent{tile, static_cast<float>(size.cx) / w, static_cast<float>(size.cy) / h, w, h};
}

bool DrawShaded(CD3DDevice* device, const CTrans3DShader& shader, ITexture* oldPicture, int progress) {
    const TileExtent e = ExtentOf(oldPicture);
    Trans3DClipVertex<1> quad[4];
    Trans3DScreenQuad(quad, 1.0f / e.textureW, 1.0f / e.textureH, e.u, e.v);
    CD3DVertexBuffer buffer;
    if (e.tile == nullptr || !FillTrans3DQuad(&buffer, D3DFVF_XYZ | D3DFVF_TEX1, quad, sizeof quad[0])) return false;
    // At progress 512 q is 0.5: a rule value of 0.25 gives 2 * 0.5 - 0.25 = 0.75 and so alpha
    // 0.25. Rule 0 is gone by then, while rule 1 only starts to fade and is gone at 1024. The
    // program subtracts the rule before it adds q again, which keeps the intermediate value within
    // -1 to 1, the range ps.1.0 guarantees. It works in the alpha channel, so the rule has to be
    // in the texture's alpha.
    const float q = static_cast<float>(progress) / 1024.0f;
    const float constants[1][4] = {{q, q, q, q}};
    DrawTrans3DShaded(device, shader, &buffer, e.tile, GetBitmapFadeTexture(), constants, 1);
    return true;
}

// ---- the mask path ----

// The pre-transformed vertex with a colour and two coordinate sets (0x244).
struct MaskVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u0, v0, u1, v1;
};
// Four floats, a colour and four floats; the order and size must match kMaskFVF, by which the
// device reads the vertices.
static_assert(sizeof(MaskVertex) == 36);
constexpr DWORD kMaskFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// The mask's alpha from the rule at every second pixel of every second row.
bool FillMask(Graphics::Graphics3D::CD3DTexture& mask, int progress) {
    // The lock must last until the kernel has written through the bits and pitch, and it ends on
    // return, before the mask is drawn with.
    Graphics::Graphics2D::CSurfaceLocker locker(&mask);
    if (!locker.IsLocked()) return false;
    const SIZE size = mask.GetSize();
    Graphics::BlitArgs a;
    a.dstBits = mask.GetBits();
    a.dstW = a.srcW = size.cx, a.dstH = a.srcH = size.cy;
    a.dstPitch = mask.GetPitch();
    a.srcRect = a.clipRect = RECT{0, 0, size.cx, size.cy};
    a.param1 = 255, a.param2 = progress;
    return Graphics::BitmapFadeAlphaDispatch(mask.GetFormat(), PixelFormat::A8R8G8B8, a);
}

// The picture's colour (stage 1) with the mask's alpha (stage 0), stretched
// over the picture.
void DrawMasked(CD3DDevice* device, Graphics::Graphics3D::CD3DTexture& mask, ITexture* oldPicture) {
    const TileExtent e = ExtentOf(oldPicture);
    const SIZE size = oldPicture->GetSize(), m = mask.GetSize(), allocated = mask.GetTextureSize();
    // Pre-transformed positions name pixel centres, so the quad is moved by half a pixel to lay
    // texels exactly on pixels: a width of 640 runs from -0.5 to 639.5.
    const float w = static_cast<float>(size.cx) - 0.5f, h = static_cast<float>(size.cy) - 0.5f;
    const float mu = static_cast<float>(m.cx) / static_cast<float>(allocated.cx);
    const float mv = static_cast<float>(m.cy) / static_cast<float>(allocated.cy);
    const MaskVertex quad[4] = {{-0.5f, -0.5f, 0, 1, kTrans3DOpaque, 0, 0, 0, 0},
                                {w, -0.5f, 0, 1, kTrans3DOpaque, mu, 0, e.u, 0},
                                {-0.5f, h, 0, 1, kTrans3DOpaque, 0, mv, 0, e.v},
                                {w, h, 0, 1, kTrans3DOpaque, mu, mv, e.u, e.v}};
    device->SetTexture(0, &mask);
    device->SetTexture(1, e.tile);
    device->SetVertexShader(kMaskFVF);
    device->EnableAlphaBlend(true);
    device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    device->SetTextureAddressMode(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
    device->SetRenderState(D3DCULL_CCW);
    // Stage 0 hands on the vertex colour with the mask's alpha; stage 1 multiplies the picture's
    // colour in and passes that alpha through. The mask's own colour and the picture's alpha thus
    // never reach the blend.
    device->SetTextureColorBlendMode(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    device->SetTextureAlphaBlendMode(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    device->SetTextureColorBlendMode(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    device->SetTextureAlphaBlendMode(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
    // The second stage goes back out of use for the draws after this one.
    device->SetTextureColorBlendMode(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
    device->SetTextureAlphaBlendMode(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
    device->SetVertexShader(0);
    // The mask is a local of DrawMaskPath and is destroyed soon after this, so the device must not
    // keep it bound.
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
}

bool DrawMaskPath(CD3DDevice* device, ITexture* oldPicture, int progress) {
    const SIZE size = oldPicture->GetSize();
    Graphics::Graphics3D::CD3DTexture mask;
    if (!mask.Create(size.cx / 2, size.cy / 2, PixelFormat::A8R8G8B8, D3DPOOL_MANAGED, false)) return false;
    // Places the rule does not reach keep no alpha.
    if (!mask.Clear() || !FillMask(mask, progress)) return false;
    DrawMasked(device, mask, oldPicture);
    return true;
}

// Both the shader and the mask path draw tile (0, 0) alone, so a picture split over several tiles
// has to take the plain fade.
bool IsSingleTile(ITexture* picture) {
    const SIZE tiles = picture->GetTileCount();
    return tiles.cx == 1 && tiles.cy == 1;
}

}  // namespace

Graphics::Graphics3D::CD3DTexture* GetBitmapFadeTexture() {
    return TovoGameSDK4th::Base::Thread::LazySingleton<Graphics::Graphics3D::CD3DTexture>::GetInstance();
}

// Device, its caps and the picture must not be null; DrawTrans3DBitmapFade tests them before it
// calls this.
Trans3DBitmapFadePath ChooseTrans3DBitmapFadePath(CD3DDevice* device, ITexture* oldPicture) {
    const auto* caps = device->GetCaps();
    const Graphics::CBitmapFadeInfo* rule = Graphics::GetBitmapFadeInfo();
    // Without a rule there is nothing to dissolve by.
    if (caps->GetMaxTextureBlendStages() <= 1 || !IsSingleTile(oldPicture) || rule->GetData() == nullptr) {
        return Trans3DBitmapFadePath::Plain;
    }
    // The pixel program has its edge width built in, so a rule with another parameter goes to the
    // mask path. The shader is asked for last, so that it is not requested on a device or for a
    // rule that cannot use it.
    const bool shaded = caps->IsPixelShaderVersion(1, 2) && rule->GetParam() == 255 &&
                        GetBitmapFadeTexture()->IsCreated() && Trans3DShaderOf<RuleShader>() != nullptr;
    return shaded ? Trans3DBitmapFadePath::Shader : Trans3DBitmapFadePath::Mask;
}

bool DrawTrans3DBitmapFade(CD3DDevice* device, ITexture* oldPicture, ITexture*, int progress) {
    if (device == nullptr || oldPicture == nullptr || device->GetCaps() == nullptr) return false;
    if (IsTrans3DEnd(progress)) return DrawTrans3DEnd(oldPicture, nullptr, progress);
    switch (ChooseTrans3DBitmapFadePath(device, oldPicture)) {
        case Trans3DBitmapFadePath::Plain:
            return oldPicture->Draw(0.0f, 0.0f, Trans3DAlphaOut(progress));
        case Trans3DBitmapFadePath::Shader:
            return DrawShaded(device, *Trans3DShaderOf<RuleShader>(), oldPicture, progress);
        case Trans3DBitmapFadePath::Mask:
            return DrawMaskPath(device, oldPicture, progress);
    }
    return false;
}

}  // namespace DuruZudo
