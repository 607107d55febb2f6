// The video renderer of the movie texture: it takes uncompressed 24-bit RGB
// pictures and copies each one into the hidden one of two textures, which
// then becomes the one shown.
#pragma once

#include "engine/base/CriticalSection.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Restore3DResource.h"
#include "platform/dshow/DShow.h"

namespace TovoGameSDK4th::Base::Multimedia {

// {71771540-2017-11CF-AE26-0020AFD79767}
inline constexpr char kTextureRendererClassId[] = "{71771540-2017-11CF-AE26-0020AFD79767}";

class CTextureRenderer : public dshow::CBaseVideoRenderer, public Graphics::Graphics3D::IRestore3DResource {
public:
    // `outer` is unused; `result` (when given) receives S_OK.
    CTextureRenderer(void* outer, HRESULT* result);
    ~CTextureRenderer() override;
    CTextureRenderer(const CTextureRenderer&) = delete;
    CTextureRenderer& operator=(const CTextureRenderer&) = delete;

    // Creates both textures for the picture size.
    HRESULT SetMediaType(const dshow::CMediaType* type) override;
    // Runs on the decoding thread.
    HRESULT DoRenderSample(dshow::IMediaSample* sample) override;
    // Only video with a picture header in 24-bit RGB.
    HRESULT CheckMediaType(const dshow::CMediaType* type) override;

    // The texture holding the newest complete frame.
    Graphics::Graphics3D::CD3DTexture* GetTexture();

    // While the device is lost, frames are dropped so that nothing writes
    // into a texture being released or made again.
    void OnLostDevice() override;
    void OnResetDevice() override;
    void OnDestroyDevice() override;

private:
    // Source rows, bottom-up, into the texture, upright; false when it
    // cannot be locked or is smaller than the picture.
    bool _Write(Graphics::Graphics3D::CD3DTexture& texture, const uint8_t* source);
    void _SetLost(bool lost);

    int m_Width = 0;
    int m_Height = 0;
    int m_Pitch = 0;
    Graphics::Graphics3D::CD3DTexture m_Texture[2];
    // Held while a texture's pixels are written.
    Thread::CCriticalSection m_TextureLock[2];
    bool m_Lost = false;
    int m_Front = 0;
    Thread::CCriticalSection m_Lock;
};

}  // namespace TovoGameSDK4th::Base::Multimedia
