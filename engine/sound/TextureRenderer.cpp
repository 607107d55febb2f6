/*
 * Checks the video format, makes two textures of the picture size and converts each sample into
 * the one not shown. DoRenderSample picks the hidden texture, writes it under that texture's own
 * lock and then makes it the front one, which GetTexture returns. m_Lock guards only the front
 * index, so a caller of GetTexture does not wait for a conversion. Device loss sets a flag that
 * makes further samples fail until the device is reset.
 */
#include "engine/sound/TextureRenderer.h"

#include <cstdlib>
#include <cstring>

namespace TovoGameSDK4th::Base::Multimedia {

using Graphics::Graphics3D::CD3DTexture;
using Thread::CCriticalLock;

namespace {

// One source pixel (B, G, R bytes) in a texture format.
uint32_t PackA8R8G8B8(const uint8_t* p) { return 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]; }
// Keeps the top five bits of each colour and sets alpha: bytes 0, 128, 255 give 0x8000, 0x7C00 and
// 0x0200, together 0xFE00.
uint16_t PackA1R5G5B5(const uint8_t* p) {
    return static_cast<uint16_t>(0x8000 | (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
}
// Keeps the top four bits of each colour: bytes 0, 128, 255 give 0xFF80.
uint16_t PackA4R4G4B4(const uint8_t* p) {
    return static_cast<uint16_t>(0xF000 | (p[2] >> 4) << 8 | (p[1] >> 4) << 4 | p[0] >> 4);
}

// A row, four pixels a step, then the rest one by one.
template <class Pixel, Pixel (*Pack)(const uint8_t*)>
void ConvertRow(const uint8_t* source, uint8_t* target, int width) {
    auto put = [&](int x) {
        const Pixel pixel = Pack(source + x * 3);
        std::memcpy(target + x * static_cast<int>(sizeof(Pixel)), &pixel, sizeof(Pixel));
    };
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        put(x);
        put(x + 1);
        put(x + 2);
        put(x + 3);
    }
    for (; x < width; ++x) put(x);
}

using RowConverter = void (*)(const uint8_t*, uint8_t*, int);

struct FormatEntry {
    int format;
    RowConverter convert;
};

// The texture formats frames are written in; others stay unwritten.
constexpr FormatEntry kFormats[] = {
    {D3DFMT_A8R8G8B8, &ConvertRow<uint32_t, &PackA8R8G8B8>},
    {D3DFMT_A1R5G5B5, &ConvertRow<uint16_t, &PackA1R5G5B5>},
    {D3DFMT_A4R4G4B4, &ConvertRow<uint16_t, &PackA4R4G4B4>},
};

RowConverter ConverterFor(int format) {
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == format) return entry.convert;
    }
    return nullptr;
}

}  // namespace

CTextureRenderer::CTextureRenderer(void*, HRESULT* result) {
    Graphics::Graphics3D::RegisterRestore3DResource(this);
    if (result != nullptr) *result = S_OK;
}

CTextureRenderer::~CTextureRenderer() { Graphics::Graphics3D::UnregisterRestore3DResource(this); }

HRESULT CTextureRenderer::CheckMediaType(const dshow::CMediaType* type) {
    if (type == nullptr || type->formattype != dshow::FORMAT_VideoInfo) return E_INVALIDARG;
    if (type->majortype != dshow::MEDIATYPE_Video || type->subtype != dshow::MEDIASUBTYPE_RGB24) return E_FAIL;
    return S_OK;
}

HRESULT CTextureRenderer::SetMediaType(const dshow::CMediaType* type) {
    if (type == nullptr) return E_POINTER;
    m_Width = type->video.width;
    // The height in a picture header may be negative, which marks the row order; only its size is
    // kept.
    m_Height = std::abs(type->video.height);
    // Source rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a pitch of
    // 16.
    m_Pitch = (m_Width * 3 + 3) & ~3;
    for (int i = 0; i < 2; ++i) {
        CCriticalLock lock(m_TextureLock[i]);
        m_Texture[i].Create(m_Width, m_Height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
    }
    return S_OK;
}

HRESULT CTextureRenderer::DoRenderSample(dshow::IMediaSample* sample) {
    BYTE* source = nullptr;
    // _Write reads m_Pitch * m_Height bytes, so a shorter sample is refused and the shown picture
    // stays.
    if (sample == nullptr || FAILED(sample->GetPointer(&source)) || m_Width <= 0 ||
        sample->GetActualDataLength() < m_Pitch * m_Height) {
        return E_FAIL;
    }
    int back = 0;
    {
        CCriticalLock lock(m_Lock);
        back = 1 - m_Front;
    }
    {
        CCriticalLock lock(m_TextureLock[back]);
        // m_Lost is read under the texture lock, so it cannot change before the write is finished.
        if (m_Lost || !_Write(m_Texture[back], source)) return E_FAIL;
    }
    // Shown only once complete: the texture that was shown is written next.
    CCriticalLock lock(m_Lock);
    m_Front = back;
    return S_OK;
}

bool CTextureRenderer::_Write(CD3DTexture& texture, const uint8_t* source) {
    if (!texture.Lock()) return false;
    const SIZE size = texture.GetSize();
    const RowConverter convert = ConverterFor(texture.GetFormat());
    // A larger texture is accepted and filled from its top left corner.
    const bool fits = size.cx >= m_Width && size.cy >= m_Height;
    if (fits && convert != nullptr) {
        const int pitch = texture.GetPitch();
        // Bottom-up rows: the last texture row takes the first source row.
        uint8_t* row = texture.GetBits() + static_cast<ptrdiff_t>(m_Height - 1) * pitch;
        // The two pitches differ, so each pointer moves by its own.
        for (int y = 0; y < m_Height; ++y, row -= pitch, source += m_Pitch) convert(source, row, m_Width);
    }
    texture.Unlock();
    return fits;
}

CD3DTexture* CTextureRenderer::GetTexture() {
    CCriticalLock lock(m_Lock);
    return &m_Texture[m_Front];
}

void CTextureRenderer::_SetLost(bool lost) {
    // Taking both locks waits for a write in progress. Once OnLostDevice returns, nothing is
    // writing and later samples see the flag.
    CCriticalLock first(m_TextureLock[0]);
    CCriticalLock second(m_TextureLock[1]);
    m_Lost = lost;
}

void CTextureRenderer::OnLostDevice() { _SetLost(true); }
void CTextureRenderer::OnResetDevice() { _SetLost(false); }
void CTextureRenderer::OnDestroyDevice() { _SetLost(true); }

}  // namespace TovoGameSDK4th::Base::Multimedia
