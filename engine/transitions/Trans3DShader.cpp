/*
 * Owns the program pair of a shaded effect and draws its quad. The caller fills a buffer with
 * FillTrans3DQuad, then passes it with a created pair to DrawTrans3DShaded.
 */
#include "engine/transitions/Trans3DShader.h"

#include <cstring>

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/D3DVertexBuffer.h"

namespace DuruZudo {

// Failure is not reported here; it shows as a zero handle, which Trans3DShaderOf checks through
// IsCreated.
CTrans3DShader::CTrans3DShader(const Trans3DShaderText& text) {
    m_Vertex.CreateShader(text.declaration, text.vertexText, text.vertexLength);
    m_Pixel.CreateShader(text.pixelText, text.pixelLength);
}

CTrans3DShader::~CTrans3DShader() {
    m_Vertex.Release();
    m_Pixel.Release();
}

bool FillTrans3DQuad(CD3DVertexBuffer* buffer, DWORD fvf, const void* vertices, DWORD vertexSize) {
    // Lock is tried only once the buffer exists, and a failure of either leaves nothing to unlock.
    if (!buffer->Create(vertexSize, fvf, 4, D3DPOOL_DEFAULT, true, false) || !buffer->Lock()) return false;
    // Reads exactly four vertices: one coordinate set makes 20 bytes each, 80 in all.
    std::memcpy(buffer->GetLockedData(), vertices, static_cast<size_t>(vertexSize) * 4);
    buffer->Unlock();
    return true;
}

void DrawTrans3DShaded(CD3DDevice* device, const CTrans3DShader& shader, CD3DVertexBuffer* buffer, CD3DTexture* stage0,
                       CD3DTexture* stage1, const float (*constants)[4], DWORD count) {
    device->SetTexture(0, stage0);
    device->SetTexture(1, stage1);
    device->SetVertexShader(shader.GetVertexShader());
    device->SetPixelShader(shader.GetPixelShader());
    device->SetVertexBuffer(buffer);
    device->SetPixelShaderConstant(0, constants, count);
    device->EnableAlphaBlend(true);
    device->SetAlphaBlendMode(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 0);
    // Unbinding keeps later draws from running through these programs or sampling these textures.
    device->SetVertexShader(0);
    device->SetPixelShader(0);
    device->SetVertexBuffer(nullptr);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
}

}  // namespace DuruZudo
