// Shader tests: assembling text, a device with an A8R8G8B8 back buffer (so
// the shaded alpha can be read back), and the shader numeric model of
// platform/d3d8/README.md written out independently of the interpreter.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "D3D8Fixture.h"
#include "platform/d3d8/ShaderAssembler.h"

namespace d3d8test {

// Tokens of `text`, or empty with the assembler's message in `error`.
inline std::vector<DWORD> Assemble(const std::string& text, std::string* error = nullptr) {
    // Either buffer may stay null, so each is checked before it is read or released.
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &code, &errors);
    std::vector<DWORD> out;
    if (hr == D3D_OK && code != nullptr) {
        const auto* p = static_cast<const DWORD*>(code->GetBufferPointer());
        // The size is in bytes and a token takes four. Tokens and message are copied out because
        // the buffers are released before returning.
        out.assign(p, p + code->GetBufferSize() / 4);
    }
    if (error != nullptr) *error = errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "";
    if (code != nullptr) code->Release();
    if (errors != nullptr) errors->Release();
    return out;
}

// ---- The model -------------------------------------------------------------------

using V = std::array<float, 4>;  // x y z w = r g b a

inline float Unit(uint32_t byte) { return static_cast<float>(byte) / 255.0f; }
// A NaN fails the first comparison and gives lo.
inline float Hold(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }
// Reorders the packed A, R, G, B into r, g, b, a, the order in which V is indexed; Pack reverses
// it.
inline V Texel(uint32_t argb) { return {Unit(R(argb)), Unit(G(argb)), Unit(B(argb)), Unit(A(argb))}; }
// Holds first, then rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
inline uint32_t OutByte(float v) { return static_cast<uint32_t>(Hold(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
inline uint32_t Pack(const V& v) { return Argb(OutByte(v[3]), OutByte(v[0]), OutByte(v[1]), OutByte(v[2])); }

// The result is built in a separate vector, so f may read the very variable the result is then
// assigned to, as the tests do with r0 and r1.
template <class F>
V Each(F f) {
    V out{};
    for (int i = 0; i < 4; ++i) out[i] = f(i);
    return out;
}
// An arithmetic result held to the register range r.
inline V Range(const V& v, float r) { return Each([&](int i) { return Hold(v[i], -r, r); }); }
// Pixel shader constants are held to [-1, 1] whatever the program version: 1.5625 becomes 1.
inline V Constant(const V& c) { return Range(c, 1.0f); }

// A pre-transformed vertex with diffuse colour and two coordinate sets (0x244).
struct TwoSetVertex {
    // The order is fixed by the vertex format below: position, colour, then the coordinate sets,
    // 36 bytes in all.
    float x, y, z, rhw;
    DWORD color;
    float u0, v0, u1, v1;
};
// Direct3D 8 takes such a format code in SetVertexShader in place of a shader handle; the XYZRHW
// position skips the vertex transformation.
constexpr DWORD kTwoSetFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// Shaders and textures made through the helpers belong to the fixture, which records them and
// frees them in TearDown; tests must not free them.
class ShaderFixture : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        // A count of 0 shows that nothing else keeps the first device alive before one with an
        // alpha back buffer takes its place.
        ASSERT_EQ(device->Release(), 0u);
        device = nullptr;
        CreateDevice(kWidth, kHeight, D3DFMT_A8R8G8B8);
    }

    void TearDown() override {
        // The device is null if SetUp stopped before making the second one. Otherwise shaders and
        // textures are unbound before they are deleted or released, and all of it before the base
        // class's TearDown.
        if (device != nullptr) {
            device->SetPixelShader(0);
            device->SetVertexShader(0);
            for (DWORD h : pixelShaders_) device->DeletePixelShader(h);
            for (DWORD h : vertexShaders_) device->DeleteVertexShader(h);
            for (DWORD i = 0; i < 8; ++i) device->SetTexture(i, nullptr);
            for (IDirect3DTexture8* t : textures_) t->Release();
        }
        DeviceFixture::TearDown();
    }

    // Assembles, creates and selects the program. A text that does not assemble fails the test
    // with the message and the text, and returns 0 without touching the current shader.
    DWORD PixelShader(const std::string& text) {
        std::string error;
        const std::vector<DWORD> tokens = Assemble(text, &error);
        EXPECT_FALSE(tokens.empty()) << error << "\n" << text;
        if (tokens.empty()) return 0;
        DWORD h = 0;
        EXPECT_EQ(device->CreatePixelShader(tokens.data(), &h), D3D_OK);
        pixelShaders_.push_back(h);
        EXPECT_EQ(device->SetPixelShader(h), D3D_OK);
        return h;
    }

    // Works like PixelShader, with the declaration that maps the vertex stream to the input
    // registers. The shader stays selected until another is set, which TwoSetQuad does.
    DWORD VertexShader(const std::vector<DWORD>& declaration, const std::string& text) {
        std::string error;
        const std::vector<DWORD> tokens = Assemble(text, &error);
        EXPECT_FALSE(tokens.empty()) << error << "\n" << text;
        if (tokens.empty()) return 0;
        DWORD h = 0;
        EXPECT_EQ(device->CreateVertexShader(declaration.data(), tokens.data(), &h, 0), D3D_OK);
        vertexShaders_.push_back(h);
        EXPECT_EQ(device->SetVertexShader(h), D3D_OK);
        return h;
    }

    // The returned pointer is borrowed: the reference from MakeTexture goes to textures_ and is
    // released in TearDown.
    IDirect3DTexture8* Bind(DWORD stage, UINT w, UINT h, const std::vector<uint32_t>& texels) {
        IDirect3DTexture8* t = MakeTexture(w, h, texels);
        textures_.push_back(t);
        device->SetTexture(stage, t);
        return t;
    }

    void Filter(DWORD stage, DWORD filter) {
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, filter);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, filter);
    }

    void Address(DWORD stage, DWORD mode) {
        device->SetTextureStageState(stage, D3DTSS_ADDRESSU, mode);
        device->SetTextureStageState(stage, D3DTSS_ADDRESSV, mode);
    }

    // Fills registers from c0 up; those past the end of the list keep their earlier values.
    void PixelConstants(const std::vector<V>& c) {
        ASSERT_EQ(device->SetPixelShaderConstant(0, c.data(), static_cast<DWORD>(c.size())), D3D_OK);
    }

    // A pre-transformed quad over pixels [x1, x2) x [y1, y2) whose two
    // coordinate sets run from (a0, b0) to (a1, b1) and (c0, d0) to (c1, d1).
    void TwoSetQuad(float x1, float y1, float x2, float y2, DWORD color, const std::array<float, 8>& uv) {
        // Direct3D 8 has pixel centres at whole coordinates, so the edges move back by half a
        // pixel. Over 64 pixels with a coordinate from 0 to 1, pixel 0 gets 0.5 / 64.
        const float l = x1 - 0.5f, t = y1 - 0.5f, r = x2 - 0.5f, b = y2 - 0.5f;
        // The eight numbers are a0, b0, a1, b1, c0, d0, c1, d1. With rhw 1 at every corner the
        // coordinates run linearly across the quad.
        const TwoSetVertex v[4] = {{l, t, 0, 1, color, uv[0], uv[1], uv[4], uv[5]},
                                   {r, t, 0, 1, color, uv[2], uv[1], uv[6], uv[5]},
                                   {l, b, 0, 1, color, uv[0], uv[3], uv[4], uv[7]},
                                   {r, b, 0, 1, color, uv[2], uv[3], uv[6], uv[7]}};
        // This replaces any vertex shader set before, while the pixel shader stays in use.
        ASSERT_EQ(device->SetVertexShader(kTwoSetFvf), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TwoSetVertex)), D3D_OK);
    }

    // Fetches the whole back buffer for one pixel, so a loop should call BackPixels once and index
    // the result.
    uint32_t Pixel(int x, int y) { return BackPixels()[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]; }

private:
    std::vector<DWORD> pixelShaders_, vertexShaders_;
    std::vector<IDirect3DTexture8*> textures_;
};

}  // namespace d3d8test
