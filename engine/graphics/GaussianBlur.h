// Separable Gaussian blur on the device: each direction renders a source
// texture into a render-target texture, four weighted taps a pass through
// four texture stages and a pixel shader, the passes added together.
// Needs pixel shader 1.0 and four texture stages; otherwise nothing is drawn
// and the calls return false.
#pragma once

#include <vector>

#include "engine/graphics/D3DShader.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {

class CD3DDevice;
class ID3DTexture;
class ITexture;

// The shaders of one blur direction, made at its first use.
class GaussianBlurInfo {
public:
    GaussianBlurInfo();
    virtual ~GaussianBlurInfo();
    GaussianBlurInfo(const GaussianBlurInfo&) = delete;
    GaussianBlurInfo& operator=(const GaussianBlurInfo&) = delete;

    bool IsCreated() const { return m_VertexShader.GetHandle() != 0 && m_PixelShader.GetHandle() != 0; }
    DWORD GetVertexShader() const { return m_VertexShader.GetHandle(); }
    DWORD GetPixelShader() const { return m_PixelShader.GetHandle(); }

private:
    CD3DVertexShader m_VertexShader;
    CD3DPixelShader m_PixelShader;
};

// The tap weights of a blur: w[i] = exp(-i^2 / (2 sigma^2)) for i = 0 to the
// radius (3 |sigma| truncated), and their total over both sides,
// w[0] + 2 (w[1] + ... + w[r]).
struct GaussianBlurWeights {
    int radius = 0;
    std::vector<float> weight;
    float total = 1.0f;
};
// False for a sigma that is not a number or whose radius is absurd.
bool MakeGaussianBlurWeights(float sigma, GaussianBlurWeights* weights);

// The device can blur: four stages, pixel shader 1.0, and the programs of
// both directions made (they are made here when they are not yet).
bool IsGaussianBlurReady(CD3DDevice* device);
// One direction from `source` into `destination` (both used sizes; the
// destination must be a render target).
bool GaussianBlurHorizontal(CD3DDevice* device, ID3DTexture* destination, ID3DTexture* source, float sigma);
bool GaussianBlurVertical(CD3DDevice* device, ID3DTexture* destination, ID3DTexture* source, float sigma);
// Scales the picture into a borrowed render texture of the destination's
// size (bilinear), then blurs it horizontally into `destination`.
bool GaussianBlur(CD3DDevice* device, ID3DTexture* destination, ITexture* source, float sigma);

}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D
