#include "engine/pixel/Pixel.h"
#include "engine/transitions/Trans3DDissolve.h"

#include "engine/base/Random.h"
#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DSurface.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/D3DVertexBuffer.h"
#include "engine/graphics/Texture.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/kernels/transition/TransitionKernel.h"
#include "engine/tasks/ZyamizyamiMotionTexture.h"
#include "engine/transitions/Trans3DDraw.h"
#include "engine/transitions/Trans3DShader.h"

namespace DuruZudo {

namespace Graphics = TovoGameSDK4th::Base::Graphics;
using Graphics::Graphics3D::CopyTextureToSurface;
using Graphics::Graphics3D::CD3DSurface;
using Graphics::Graphics3D::CTextureMulti;
using TovoGameSDK4th::Base::Math::CRandom;

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;

// The memory copy of the picture and the torn picture the kernels write,
// kept from frame to frame while the size and the formats stay (fresh ones
// every frame cost more than the kernels). A device that goes releases the
// torn picture's tiles; both are then made again.
class KernelScratch {
public:
    static KernelScratch& Get() {
        static KernelScratch scratch;
        return scratch;
    }
    // Both ready for `picture` drawn into `format`, the torn picture cleared.
    bool Prepare(ITexture* picture, int format) {
        const SIZE size = picture->GetSize();
        const int imageFormat = picture->GetFormat();
        const bool fits = m_Torn.IsCreated() && m_Image.IsCreated() && size.cx == m_Size.cx &&
                          size.cy == m_Size.cy && imageFormat == m_ImageFormat && format == m_TornFormat;
        if (!fits && !Make(size, imageFormat, format)) return false;
        return CopyTextureToSurface(&m_Image, picture, 0, 0, 0, 0, size.cx, size.cy) && m_Torn.Clear();
    }
    CD3DSurface& Image() { return m_Image; }
    CTextureMulti& Torn() { return m_Torn; }

private:
    bool Make(SIZE size, int imageFormat, int format) {
        m_Image.Release();
        m_Torn.Release();
        m_Size = SIZE{};
        if (!m_Image.Create(size.cx, size.cy, imageFormat) ||
            !m_Torn.Create(size.cx, size.cy, format, D3DPOOL_MANAGED, false)) {
            return false;
        }
        m_Size = size, m_ImageFormat = imageFormat, m_TornFormat = format;
        return true;
    }

    CD3DSurface m_Image;
    CTextureMulti m_Torn;
    SIZE m_Size{};
    int m_ImageFormat = 0, m_TornFormat = 0;
};

// The picture read back into memory and run through `kernel` (destination
// tile, source surface, the source's place in the tile) into a managed
// picture of `format`, cleared first, which is drawn whole and opaque.
// False, with nothing drawn, when a step fails.
template <class Kernel>
bool DrawThroughKernel(ITexture* picture, int format, Kernel kernel) {
    KernelScratch& scratch = KernelScratch::Get();
    if (!scratch.Prepare(picture, format)) return false;
    // Devices with small textures hold the picture in several tiles.
    const bool done = scratch.Torn()._WalkTiles(false, [&](CD3DTexture* tile, RECT place) {
        return kernel(*tile, scratch.Image(), -place.left, -place.top);
    });
    return done && scratch.Torn().Draw(0.0f, 0.0f, kTrans3DOpaque);
}

bool IsSingleTile(ITexture* picture) {
    const SIZE tiles = picture->GetTileCount();
    return tiles.cx == 1 && tiles.cy == 1;
}

}  // namespace

bool DrawTrans3DBit(CD3DDevice* device, ITexture* oldPicture, ITexture*, int progress, int pattern) {
    if (device == nullptr || oldPicture == nullptr) return false;
    if (IsTrans3DEnd(progress)) return DrawTrans3DEnd(oldPicture, nullptr, progress);
    const int threshold = 1024 - progress;
    return DrawThroughKernel(oldPicture, PixelFormat::A8R8G8B8, [&](CD3DTexture& mask, CD3DSurface& image, int x, int y) {
        switch (pattern) {
            case 1:
                return mask.TransBit1Blit(Graphics::TransBit1Blit{}, &image, x, y, 255, threshold);
            case 2:
                return mask.TransBit2Blit(Graphics::TransBit2Blit{}, &image, x, y, 255, threshold);
            default:
                return mask.TransBit3Blit(Graphics::TransBit3Blit{}, &image, x, y, 255, threshold);
        }
    });
}

// ---- noise ----

int Trans3DZyamiZyamiAmplitude(int progress, bool columns) {
    const int peak = columns ? 100 : 127;
    return progress < 512 ? progress * peak / 512 : (512 - progress) * peak / 512 + peak;
}

int Trans3DZyamiZyamiKernelValue(int progress) {
    return progress < 512 ? 1024 - progress / 2 : (progress - 512) / 2 + 768;
}

namespace {

using Axis = CZyamizyamiMotionTexture::Axis;
constexpr int kNoiseRows = CZyamizyamiMotionTexture::kNoiseRows;

// The program pair and the generator of one noise draw.
template <bool kColumns>
struct NoiseKind {
    static inline const Trans3DShaderText kShaderText{
        CZyamizyamiMotionTexture::kVertexDeclaration, CZyamizyamiMotionTexture::kVertexProgram,
        CZyamizyamiMotionTexture::kVertexProgramLength, CZyamizyamiMotionTexture::kPixelProgram,
        CZyamizyamiMotionTexture::kPixelProgramLength};
    static CRandom& Random() {
        static CRandom random;
        return random;
    }
};

CTrans3DShader* NoiseShader(bool columns) {
    return columns ? Trans3DShaderOf<NoiseKind<true>>() : Trans3DShaderOf<NoiseKind<false>>();
}

// Rows of saw-tooth ramps of random lengths below the amplitude (from half
// of it on along the columns), each row entered a random number of steps
// late. Draws go through the transition kernels' source when a test set one.
bool FillNoise(CD3DTexture& noise, bool columns, int amplitude, int length) {
    if (!noise.Lock()) return false;
    CRandom& random = columns ? NoiseKind<true>::Random() : NoiseKind<false>::Random();
    const auto draw = [&](int n) {
        return static_cast<int>(Graphics::DrawTransitionRandom(random, static_cast<uint32_t>(n)));
    };
    const auto nextRun = [&] { return columns ? draw(amplitude / 2) + amplitude / 2 : draw(amplitude); };
    const Axis axis = columns ? CZyamizyamiMotionTexture::kColumns : CZyamizyamiMotionTexture::kRows;
    uint8_t* bits = noise.GetBits();
    for (int y = 0; y < kNoiseRows; ++y, bits += noise.GetPitch()) {
        CZyamizyamiMotionTexture::FillNoiseRuns(draw(amplitude), nextRun, axis, reinterpret_cast<uint32_t*>(bits),
                                                length);
    }
    noise.Unlock();
    return true;
}

bool HasNoiseShaderPath(CD3DDevice* device, ITexture* oldPicture) {
    const auto* caps = device->GetCaps();
    return caps != nullptr && caps->GetMaxTextureBlendStages() > 1 && caps->IsPixelShaderVersion(1, 4) &&
           IsSingleTile(oldPicture);
}

// The quad over the screen: the picture at stage 0, and at stage 1 one noise
// row for every screen row (ZyamiZyami1) or column (ZyamiZyami2).
void NoiseQuad(Trans3DClipVertex<2> (&quad)[4], bool columns, SIZE size, SIZE allocated, float noiseU) {
    const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
    const float u = w / static_cast<float>(allocated.cx), v = h / static_cast<float>(allocated.cy);
    if (!columns) {
        Trans3DScreenQuad(quad, 1.0f / static_cast<float>(allocated.cx), 1.0f / static_cast<float>(allocated.cy), u, v);
        const float rows = h / kNoiseRows;
        const float noise[4][2] = {{0, rows}, {0, 0}, {noiseU, rows}, {noiseU, 0}};
        for (int i = 0; i < 4; ++i) quad[i].uv[1][0] = noise[i][0], quad[i].uv[1][1] = noise[i][1];
        return;
    }
    Trans3DScreenQuad(quad, 0.0f, 0.0f, u, v);
    const float rows = w / kNoiseRows;
    const float noise[4][2] = {{noiseU, 0}, {0, 0}, {noiseU, rows}, {0, rows}};
    for (int i = 0; i < 4; ++i) quad[i].uv[1][0] = noise[i][0], quad[i].uv[1][1] = noise[i][1];
}

// The picture read through a fresh noise texture by the pixel program.
bool DrawShadedNoise(CD3DDevice* device, const CTrans3DShader& shader, ITexture* picture, int progress, bool columns) {
    CD3DTexture* tile = picture->GetTile(0, 0);
    if (tile == nullptr) return false;
    const SIZE size = picture->GetSize(), allocated = tile->GetTextureSize();
    const int length = columns ? size.cy : size.cx;
    CD3DTexture noise;
    if (!noise.Create(length, kNoiseRows, PixelFormat::A8R8G8B8, D3DPOOL_MANAGED, false)) return false;
    if (!FillNoise(noise, columns, Trans3DZyamiZyamiAmplitude(progress, columns), length)) return false;
    Trans3DClipVertex<2> quad[4];
    NoiseQuad(quad, columns, size, allocated,
              static_cast<float>(length) / static_cast<float>(noise.GetTextureSize().cx));
    CD3DVertexBuffer buffer;
    if (!FillTrans3DQuad(&buffer, D3DFVF_XYZ | D3DFVF_TEX2, quad, sizeof quad[0])) return false;
    const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
    const float u = w / static_cast<float>(allocated.cx), v = h / static_cast<float>(allocated.cy);
    const float k = 100.0f / (columns ? h : w);
    const float constants[4][4] = {{k, k, k, k}, {u, v, 0, 0}, {0, 0, 0, 0}, {u / w, v / h, 0, 0}};
    device->SetTextureAddressMode(1, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    DrawTrans3DShaded(device, shader, &buffer, tile, &noise, constants, 4);
    return true;
}

}  // namespace

bool DrawTrans3DZyamiZyami(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                           bool columns) {
    if (device == nullptr || oldPicture == nullptr || newPicture == nullptr) return false;
    if (IsTrans3DEnd(progress)) return DrawTrans3DEnd(oldPicture, newPicture, progress);
    ITexture* picture = progress < 512 ? oldPicture : newPicture;
    if (HasNoiseShaderPath(device, oldPicture)) {
        // Programs that cannot be made leave the software kernels to do it.
        if (CTrans3DShader* shader = NoiseShader(columns)) return DrawShadedNoise(device, *shader, picture, progress, columns);
    }
    const int value = Trans3DZyamiZyamiKernelValue(progress);
    return DrawThroughKernel(picture, picture->GetFormat(), [&](CD3DTexture& torn, CD3DSurface& image, int x, int y) {
        return columns ? torn.ZyamiZyami2Blit(Graphics::ZyamiZyami2Blit{}, &image, x, y, 255, value)
                       : torn.ZyamiZyami1Blit(Graphics::ZyamiZyami1Blit{}, &image, x, y, 255, value);
    });
}

}  // namespace DuruZudo
