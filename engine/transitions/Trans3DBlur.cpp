/*
 * Draws one frame of a blurring cross-fade. DrawTrans3DBlur turns away null arguments, leaves the
 * two ends to DrawTrans3DEnd and then picks a path: DrawTrans3DShrunkPair, or DrawShaded where the
 * shaders can run. DrawShaded borrows two quarter-size textures for the frame and sends the old
 * and then the new picture through the same pair, so the first must be on the screen before the
 * second overwrites them.
 */
#include "engine/transitions/Trans3DBlur.h"

#include <utility>

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/GaussianBlur.h"
#include "engine/graphics/RenderTargetKeeper.h"
#include "engine/graphics/Texture.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DViewport;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CRenderTargetKeeper;
using TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
using TovoGameSDK4th::Base::Graphics::Graphics3D::GaussianBlurHorizontal;
using TovoGameSDK4th::Base::Graphics::Graphics3D::GaussianBlurVertical;
using TovoGameSDK4th::Base::Graphics::Graphics3D::IsGaussianBlurReady;

namespace {

bool IsSingleTile(ITexture* picture) {
    const SIZE tiles = picture->GetTileCount();
    return tiles.cx == 1 && tiles.cy == 1;
}

// Four stages, pixel shader 1.0 and the blur's programs, and pictures of one tile each.
bool HasShaderPath(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture) {
    const auto* caps = device->GetCaps();
    // The null test has to stay first, and the blur programs are asked for last, only once the
    // caps and both pictures have passed.
    return caps != nullptr && caps->GetMaxTextureBlendStages() >= 4 && caps->IsPixelShaderVersion(1, 0) &&
           IsSingleTile(oldPicture) && IsSingleTile(newPicture) && IsGaussianBlurReady(device);
}

// The quarter-size work of the shader path: two render textures of the
// device's pool, given back when it ends.
class QuarterBlur {
public:
    QuarterBlur(CD3DDevice* device, Trans3DShrinkAxes axes) : m_Device(device), m_Axes(axes) {
        const SIZE screen = device->GetScreenSize();
        m_Full = FloatRect{0, 0, static_cast<float>(screen.cx), static_cast<float>(screen.cy)};
        // Whole division drops the remainder: a 1366 x 768 screen gives 341 x 192.
        m_Quarter = SIZE{screen.cx / 4, screen.cy / 4};
        m_Viewport.SetSize(static_cast<DWORD>(m_Quarter.cx), static_cast<DWORD>(m_Quarter.cy));
        m_First = device->CreatePoolTexture(m_Quarter.cx, m_Quarter.cy, D3DFMT_A8R8G8B8, false);
        m_Second = device->CreatePoolTexture(m_Quarter.cx, m_Quarter.cy, D3DFMT_A8R8G8B8, false);
    }
    ~QuarterBlur() {
        // Either creation can fail alone, so each texture is tested and the one that was made
        // still goes back to the pool.
        if (m_First != nullptr) m_Device->ReleasePoolTexture(m_First);
        if (m_Second != nullptr) m_Device->ReleasePoolTexture(m_Second);
    }
    // A copy would give the same two textures back to the pool twice.
    QuarterBlur(const QuarterBlur&) = delete;
    QuarterBlur& operator=(const QuarterBlur&) = delete;

    bool IsReady() const { return m_First != nullptr && m_Second != nullptr; }

    // The picture shrunk to a quarter, blurred along the axes with sigma and
    // stretched back over the screen with the colour.
    void Draw(CRenderTargetKeeper& target, ITexture* picture, double sigma, uint32_t colour) {
        m_Device->SetRenderTargetTexture(m_Second);
        // Direct3D resets the viewport when the render target changes, so the viewport is set
        // after the target.
        m_Device->SetViewport(&m_Viewport);
        m_Device->EnableZBuffer(false, false);
        SetTrans3DFilter(m_Device, D3DTEXF_LINEAR);
        const FloatRect quarter{0, 0, static_cast<float>(m_Quarter.cx), static_cast<float>(m_Quarter.cy)};
        picture->Draw(quarter, m_Full, kTrans3DOpaque);
        // The first pass reads m_Second, which must no longer be bound as the render target by
        // then.
        target.Restore();
        CD3DTexture* source = m_Second;
        CD3DTexture* destination = m_First;
        const auto s = static_cast<float>(sigma);
        // After each pass the swap makes the fresh result the next source. Both axes go m_Second,
        // m_First, m_Second; a single axis ends in m_First. Either way source holds the finished
        // picture.
        if (m_Axes.width) {
            GaussianBlurHorizontal(m_Device, destination, source, s);
            std::swap(source, destination);
        }
        if (m_Axes.height) {
            GaussianBlurVertical(m_Device, destination, source, s);
            std::swap(source, destination);
        }
        source->Draw(m_Full, quarter, colour);
    }

private:
    CD3DDevice* m_Device;
    Trans3DShrinkAxes m_Axes;
    FloatRect m_Full{};
    SIZE m_Quarter{};
    CD3DViewport m_Viewport;
    CD3DTexture* m_First = nullptr;
    CD3DTexture* m_Second = nullptr;
};

void DrawShaded(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress, Trans3DShrinkAxes axes) {
    QuarterBlur blur(device, axes);
    // Without both textures the frame shows what the capture left.
    if (!blur.IsReady()) return;
    // Made while the screen is still the render target, and declared after blur so that it is
    // destroyed before the textures go back to the pool.
    CRenderTargetKeeper target(device);
    // At progress 256 the old picture has sigma 6 and the new one sigma 18 with alpha 64; at 512
    // both have sigma 12. The old one is drawn first and opaque, as the ground the new one appears
    // over.
    blur.Draw(target, oldPicture, Trans3DBlurSigma(progress), kTrans3DOpaque);
    blur.Draw(target, newPicture, Trans3DBlurSigma(1024 - progress), Trans3DAlphaIn(progress));
    SetTrans3DFilter(device, D3DTEXF_POINT);
}

}  // namespace

bool DrawTrans3DBlur(CD3DDevice* device, ITexture* oldPicture, ITexture* newPicture, int progress,
                     Trans3DShrinkAxes axes) {
    if (device == nullptr || oldPicture == nullptr || newPicture == nullptr) return false;
    // Past this line progress is 1 to 1022, so neither picture's sigma is ever zero.
    if (IsTrans3DEnd(progress)) return DrawTrans3DEnd(oldPicture, newPicture, progress);
    if (!HasShaderPath(device, oldPicture, newPicture)) {
        return DrawTrans3DShrunkPair(device, oldPicture, newPicture, progress, axes, 3, D3DTEXF_LINEAR);
    }
    // DrawShaded reports nothing back, so a frame it skips for want of textures counts as drawn
    // too.
    DrawShaded(device, oldPicture, newPicture, progress, axes);
    return true;
}

}  // namespace DuruZudo
