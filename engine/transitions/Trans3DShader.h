// The vertex and pixel program pair of a shaded transition, and the
// clip-space screen quad its draws are made of.
#pragma once

#include <memory>

#include "engine/graphics/D3DShader.h"

#include "engine/transitions/Trans3DBase.h"

namespace TovoGameSDK4th::Base::Graphics::Graphics3D {
class CD3DTexture;
class CD3DVertexBuffer;
}  // namespace TovoGameSDK4th::Base::Graphics::Graphics3D

namespace DuruZudo {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture;
using TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DVertexBuffer;

// The program texts of a pair, laid out as stored, with their lengths.
struct Trans3DShaderText {
    const DWORD* declaration;
    const char* vertexText;
    DWORD vertexLength;
    const char* pixelText;
    DWORD pixelLength;
};

class CTrans3DShader {
public:
    // Assembles and makes both programs on the current window's device.
    explicit CTrans3DShader(const Trans3DShaderText& text);
    virtual ~CTrans3DShader();
    CTrans3DShader(const CTrans3DShader&) = delete;
    CTrans3DShader& operator=(const CTrans3DShader&) = delete;

    // Both programs were made (and are alive on the device).
    bool IsCreated() const { return m_Vertex.GetHandle() != 0 && m_Pixel.GetHandle() != 0; }
    DWORD GetVertexShader() const { return m_Vertex.GetHandle(); }
    DWORD GetPixelShader() const { return m_Pixel.GetHandle(); }

private:
    TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DVertexShader m_Vertex;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CD3DPixelShader m_Pixel;
};

// The pair of one effect (Kind tells them apart, Kind::kShaderText gives
// the texts): made at the first shaded frame and kept to the end of the
// program, made again once the device it was made on has gone. Null when
// the programs cannot be made, so that the effect draws its other way.
template <class Kind>
CTrans3DShader* Trans3DShaderOf() {
    static std::unique_ptr<CTrans3DShader> shader;
    if (shader == nullptr || !shader->IsCreated()) {
        shader.reset();
        shader = std::make_unique<CTrans3DShader>(Kind::kShaderText);
    }
    return shader->IsCreated() ? shader.get() : nullptr;
}

// A vertex of the clip-space quads: position, then `Sets` coordinate pairs.
template <int Sets>
struct Trans3DClipVertex {
    float x, y, z;
    float uv[Sets][2];
};

// Fills a new four-vertex buffer (default pool, dynamic) of the vertices;
// false when it cannot be made or filled.
bool FillTrans3DQuad(CD3DVertexBuffer* buffer, DWORD fvf, const void* vertices, DWORD vertexSize);

// The screen quad from (-1, -1) to (1, 1) moved by (-dx, dy) (half a texel
// of the target up and to the left: 1 / W, 1 / H), as a triangle strip
// (bottom-left, top-left, bottom-right, top-right), with the corners' first
// coordinate set spanning (0, 0) to (u, v).
template <int Sets>
void Trans3DScreenQuad(Trans3DClipVertex<Sets> (&quad)[4], float dx, float dy, float u, float v) {
    const float xs[4] = {-1 - dx, -1 - dx, 1 - dx, 1 - dx}, ys[4] = {-1 + dy, 1 + dy, -1 + dy, 1 + dy};
    const float us[4] = {0, 0, u, u}, vs[4] = {v, 0, v, 0};
    for (int i = 0; i < 4; ++i) {
        quad[i] = Trans3DClipVertex<Sets>{xs[i], ys[i], 0, {}};
        quad[i].uv[0][0] = us[i];
        quad[i].uv[0][1] = vs[i];
    }
}

// The quad of the buffer through the pair, with the textures on stages 0
// and 1 and `count` pixel constants from register 0, blended by source
// alpha; then the programs, the buffer and both stages are unbound.
void DrawTrans3DShaded(CD3DDevice* device, const CTrans3DShader& shader, CD3DVertexBuffer* buffer, CD3DTexture* stage0,
                       CD3DTexture* stage1, const float (*constants)[4], DWORD count);

}  // namespace DuruZudo
