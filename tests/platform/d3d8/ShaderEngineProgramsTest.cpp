// The engine's own shader texts (Gaussian blur, rule fade, noise distortion),
// laid out as the engine stores them (tabs after each line, a blank last
// line), assembled and drawn; expected pictures from the model.
#include <cmath>

#include "ShaderFixture.h"

namespace d3d8test {
namespace {

// Joins the lines into one text, ending each with three tabs and a newline, then adds a line of
// two tabs. The assembler therefore has to skip trailing blanks and a last line that holds no
// instruction.
std::string EngineText(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* l : lines) text += std::string(l) + "\t\t\t\n";
    return text + "\t\t\n";
}

// The field order and the lack of padding matter: PosUvDeclaration describes these 20 bytes and
// ClipQuad passes sizeof(PosUv) as the stride.
struct PosUv {
    float x, y, z, u, v;
};

// Stream 0 feeds v0 with three floats and v1 with the next two, in the order of PosUv. Direct3D
// fills the absent v0.w with 1, so a plain mov to oPos gives a valid clip position.
std::vector<DWORD> PosUvDeclaration() {
    return {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()};
}

// The engine's full-target quad in clip space, half a pixel of a W x H
// target to the upper left, with coordinates up to (umax, vmax).
void ClipQuad(IDirect3DDevice8* device, float W, float H, float umax, float vmax) {
    // Clip space is 2 units wide, so a pixel is 2 / W and half a pixel 1 / W. The shift puts pixel
    // centres on texel centres: pixel x gets u = (x + 0.5) / W * umax.
    const float dx = 1.0f / W, dy = 1.0f / H;
    // Strip order is bottom left, top left, bottom right, top right. Clip y points up while
    // texture rows run down, so the lower corners take vmax.
    const PosUv v[4] = {{-1 - dx, -1 + dy, 0, 0, vmax},
                        {-1 - dx, 1 + dy, 0, 0, 0},
                        {1 - dx, -1 + dy, 0, umax, vmax},
                        {1 - dx, 1 + dy, 0, umax, 0}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(PosUv)), D3D_OK);
}

// A 64 x 64 picture: every texel different, alpha opaque unless asked.
std::vector<uint32_t> Picture(uint32_t alpha = 0xFF) {
    std::vector<uint32_t> t(64 * 64);
    for (uint32_t y = 0; y < 64; ++y) {
        // Red and green alone identify the texel, and no channel overflows: blue peaks at 63 * 3 =
        // 189. Texel (5, 2) with opaque alpha is 0xFF140815.
        for (uint32_t x = 0; x < 64; ++x) t[y * 64 + x] = alpha << 24 | (x * 4) << 16 | (y * 4) << 8 | ((x ^ y) * 3 & 0xFF);
    }
    return t;
}

class EnginePrograms : public ShaderFixture {};

TEST_F(EnginePrograms, GaussianBlurSumsItsWeightedTaps) {
    const std::vector<uint32_t> picture = Picture();
    Bind(0, 64, 64, picture);
    // All four stages must sample the one picture, since each tap is a separate stage with its own
    // shifted coordinates.
    for (DWORD s = 1; s < 4; ++s) device->SetTexture(s, nullptr);
    IDirect3DTexture8* tex = nullptr;
    // GetTexture adds a reference, which the Release below gives back once the other stages are
    // set; the fixture still holds its own.
    device->GetTexture(0, reinterpret_cast<IDirect3DBaseTexture8**>(&tex));
    for (DWORD s = 1; s < 4; ++s) device->SetTexture(s, tex);
    tex->Release();
    // Each oTn is the quad's coordinate plus offset cn, held between c4 and c5 so that no tap
    // leaves the texture.
    VertexShader(PosUvDeclaration(), EngineText({"vs.1.0", "mov oPos, v0", "add r0, v1, c0", "add r1, v1, c1",
                                                 "add r2, v1, c2", "add r3, v1, c3", "max r0, r0 , c4",
                                                 "max r1, r1 , c4", "max r2, r2 , c4", "max r3, r3 , c4",
                                                 "min oT0, r0 , c5", "min oT1, r1 , c5", "min oT2, r2 , c5",
                                                 "min oT3, r3 , c5"}));
    PixelShader(EngineText({"ps.1.0", "tex t0", "tex t1", "tex t2", "tex t3", "mul r0 , t0 , c0",
                            "mad r0 , t1 , c1 , r0", "mad r0 , t2 , c2 , r0", "mad r0 , t3 , c3 , r0"}));
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // A used part of 32 x 48 texels; two passes of four taps, the second
    // added to the first.
    const float umax = 0.5f, vmax = 0.75f, du = 1.0f / 64;
    // The weights add up to 0.9125, and the last tap adds nothing.
    const float weights[8] = {0.0625f, 0.25f, 0.375f, 0.125f, 0.05f, 0.03f, 0.02f, 0.0f};
    std::vector<uint32_t> want(64 * 48, 0);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<V> vc;
        // Offsets are whole texels: 0 to 3 in the first pass, 4 to 7 in the second. The two
        // constants after them are the bounds, 0 and 1.
        for (int k = 0; k < 4; ++k) vc.push_back({du * static_cast<float>(pass * 4 + k), 0, 0, 0});
        vc.push_back({0, 0, 0, 0});
        vc.push_back({1, 1, 0, 0});
        ASSERT_EQ(device->SetVertexShaderConstant(0, vc.data(), 6), D3D_OK);
        std::vector<V> pc;
        for (int k = 0; k < 4; ++k) pc.push_back(Each([&](int) { return weights[pass * 4 + k]; }));
        PixelConstants(pc);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        // The first pass overwrites whatever the target held, so no clear is needed; the second
        // adds to it.
        device->SetRenderState(D3DRS_DESTBLEND, pass == 0 ? D3DBLEND_ZERO : D3DBLEND_ONE);
        ClipQuad(device, 64, 48, umax, vmax);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                V r0{};
                for (int k = 0; k < 4; ++k) {
                    const V t = Texel(picture[static_cast<size_t>(y * 64 + x / 2 + pass * 4 + k)]);
                    // Mirrors the program step by step: the first tap is a mul, the others mad,
                    // and every result is held to [-1, 1] before the next.
                    r0 = Range(Each([&](int i) { return t[i] * pc[static_cast<size_t>(k)][i] + (k == 0 ? 0.0f : r0[i]); }), 1.0f);
                }
                // Each pass is rounded to bytes before it is added, so the expected sum is one of
                // rounded values, not a rounded sum.
                const uint32_t s = Pack(r0);
                uint32_t& d = want[static_cast<size_t>(y * 64 + x)];
                d = Argb(std::min(255u, A(s) + A(d)), std::min(255u, R(s) + R(d)), std::min(255u, G(s) + G(d)),
                         std::min(255u, B(s) + B(d)));
            }
        }
    }
    EXPECT_EQ(BackPixels(), want);
}

TEST_F(EnginePrograms, RuleFadeThresholdsTheRuleAlpha) {
    const std::vector<uint32_t> picture = Picture();
    std::vector<uint32_t> rule(64 * 64);
    // The rule lies in alpha, 3x + y, at most 252, so it fits a byte; the colour is white and must
    // not show up in the result.
    for (uint32_t i = 0; i < rule.size(); ++i) rule[i] = ((i % 64) * 3 + (i / 64)) << 24 | 0x00FFFFFF;
    Bind(0, 64, 64, picture);
    Bind(1, 64, 64, rule);
    VertexShader(PosUvDeclaration(), EngineText({"vs.1.0", "mov oPos, v0", "mov oT0 , v1", "mov oT1 , v1"}));
    // Gives alpha = 1 - saturate(2 * c0 - rule). At progress 300, c0 is about 0.293, so rule bytes
    // from 150 up stay opaque while rule 0 gets alpha 106.
    PixelShader(EngineText({"ps.1.0", "tex t0", "tex t1", "sub r1.a , c0 , t1", "add_sat r1.a , r1 , c0",
                            "mov r0.rgb , t0", "+ mov r0.a , 1-r1"}));
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    constexpr uint32_t kBack = 0x80204060;
    int shown = 0, gone = 0, partial = 0;
    for (int progress : {0, 300, 512, 1000}) {
        const float q = static_cast<float>(progress) / 1024.0f;
        PixelConstants({{q, q, q, q}});
        // The blend reads the target, so each progress value has to start from the same
        // background.
        Clear(kBack);
        // One texel a pixel, which lets the same index i address the pixel, the picture and the
        // rule.
        ClipQuad(device, 64, 48, 1.0f, 0.75f);
        const std::vector<uint32_t> px = BackPixels();
        for (size_t i = 0; i < px.size(); ++i) {
            const V t0 = Texel(picture[i]);
            const float r1 = Hold(Hold(q - Unit(A(rule[i])), -1, 1) + q, 0, 1);
            const uint32_t s = Pack({t0[0], t0[1], t0[2], 1.0f - r1});
            const uint32_t a = A(s);
            // Alpha goes through the same factors as the colours, so the background's own alpha
            // counts too.
            auto blend = [&](uint32_t sc, uint32_t dc) { return std::min(255u, Mul(sc, a) + Mul(dc, 255 - a)); };
            const uint32_t want = Argb(blend(A(s), A(kBack)), blend(R(s), R(kBack)), blend(G(s), G(kBack)),
                                       blend(B(s), B(kBack)));
            ASSERT_EQ(px[i], want) << progress << " at " << i;
            // Counted over all four progress values, to prove that opaque, vanished and half-shown
            // pixels were all compared.
            shown += a == 255;
            gone += a == 0;
            partial += a != 0 && a != 255;
        }
    }
    // Dark rule texels go first: a soft threshold runs through the picture.
    EXPECT_GT(shown, 0);
    EXPECT_GT(gone, 0);
    EXPECT_GT(partial, 0);
}

TEST_F(EnginePrograms, NoiseDistortionReadsThroughTheDisplacement) {
    const std::vector<uint32_t> picture = Picture();
    std::vector<uint32_t> noise(64 * 256);
    for (uint32_t y = 0; y < 256; ++y) {
        // Only red varies, from 124 to 132; green stays at 128. Expanded by _bx2 and scaled by 64
        // texels, red moves the read by about -1.76 to 2.26 texels, green by 0.25, which stays in
        // the same row.
        for (uint32_t x = 0; x < 64; ++x) noise[y * 64 + x] = 0x80008080 | (128 + (x * 7 + y * 3) % 9 - 4) << 16;
    }
    Bind(0, 64, 64, picture);
    Bind(1, 64, 256, noise);
    Address(0, D3DTADDRESS_WRAP);
    Address(1, D3DTADDRESS_WRAP);
    // The first phase computes the displaced coordinate, the second reads the picture through it.
    // The first cmp replaces a coordinate beyond c1 by c1 - c3, the second replaces a negative one
    // by c2.
    PixelShader(EngineText({"ps.1.4", "texcrd r0.rgb , t0.xyz", "texld r1 , t1", "mad r1.rgb , c0 , r1_bx2 , r0",
                            "sub r0.rgb , c1 , r1", "sub r2.rgb , c1 , c3", "cmp r1.rgb , r0 , r1 , r2",
                            "cmp r1.rgb , r1 , r1 , c2", "phase", "texld r0 , r1"}));
    // The engine's constants for a 64 x 48 picture in a 64 x 64 texture: c0
    // (100 / 64) is held to 1.
    const float umax = 1.0f, vmax = 0.75f;
    const V c0 = Each([](int) { return 100.0f / 64.0f; });
    // c1 is the end of the used part and c3 one texel, so c1 - c3 is the start of the last used
    // texel, (63/64, 47/64).
    const V c1 = {umax, vmax, 0, 0}, c2 = {0, 0, 0, 0}, c3 = {umax / 64, vmax / 48, 0, 0};
    PixelConstants({c0, c1, c2, c3});
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Clear(0);
    // The second set ends at 48 / 256, so the noise too is read one texel a pixel.
    TwoSetQuad(0, 0, 64, 48, 0xFFFFFFFF, {0, 0, umax, vmax, 0, 0, 1, 48.0f / 256});
    const std::vector<uint32_t> px = BackPixels();
    const V k = Constant(c0);
    int moved = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const V r0 = {(static_cast<float>(x) + 0.5f) / 64, (static_cast<float>(y) + 0.5f) / 64, 0, 0};
            const V n = Texel(noise[static_cast<size_t>(y * 64 + x)]);
            // The limit is 8 here because ps.1.4 registers have a wider range than the 1 used for
            // the ps.1.0 programs.
            V r1 = Range(Each([&](int i) { return k[i] * (2.0f * n[i] - 1.0f) + r0[i]; }), 8);
            const V over = Range(Each([&](int i) { return c1[i] - r1[i]; }), 8);
            const V edge = Range(Each([&](int i) { return c1[i] - c3[i]; }), 8);
            // Pixel (63, 2) has red 130 and lands at 64.76 texels, past the edge, so it reads
            // column 63.
            r1 = Each([&](int i) { return over[i] >= 0 ? r1[i] : edge[i]; });
            r1 = Each([&](int i) { return r1[i] >= 0 ? r1[i] : c2[i]; });
            // A coordinate of exactly 1 passes the edge test; the mask then wraps it to texel 0,
            // like the address mode.
            const int tx = static_cast<int>(std::floor(r1[0] * 64)) & 63, ty = static_cast<int>(std::floor(r1[1] * 64)) & 63;
            const uint32_t want = picture[static_cast<size_t>(ty * 64 + tx)];
            ASSERT_EQ(px[static_cast<size_t>(y * 64 + x)], want) << x << "," << y;
            // Since every texel differs, another value means another texel. Only red 127 and 128
            // leave a pixel in place, so well over half must move.
            moved += want != picture[static_cast<size_t>(y * 64 + x)];
        }
    }
    EXPECT_GT(moved, 64 * 48 / 2);
}

}  // namespace
}  // namespace d3d8test
