// The compiled pixel programs against the reference interpreter: every
// instruction, modifier, register file and sampling state, and random
// programs, drawn both ways over the same inputs; every pixel must match.
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "ShaderFixture.h"
#include "platform/d3d8/PixelProgram.h"
#include "platform/d3d8/ShaderCompilers.h"

namespace d3d8test {
namespace {

constexpr UINT kW = 150, kH = 12;  // rows of two blocks and a partial one

// Texels over every byte value in every channel.
std::vector<uint32_t> Texels(UINT w, UINT h, uint32_t seed) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (uint32_t i = 0; i < out.size(); ++i) {
        const uint32_t k = i * 73 + seed;
        out[i] = Argb(k & 0xFF, (k * 7 + 3) & 0xFF, (255 - k) & 0xFF, (k * 29 + seed) & 0xFF);
    }
    return out;
}

class CompiledPrograms : public ShaderFixture {
protected:
    void SetUp() override {
        ShaderFixture::SetUp();
        NewDevice(kW, kH);
        Bind(0, 16, 16, Texels(16, 16, 0));
        Bind(1, 8, 4, Texels(8, 4, 5));
        Bind(2, 4, 4, Texels(4, 4, 11));
        Bind(3, 3, 5, Texels(3, 5, 17));  // not a power of two
        PixelConstants({{0.25f, -0.5f, 2.0f, 0.75f}, {0.5f, 0.5f, -0.25f, 1.0f}, {-3.0f, 0.1f, 0.6f, -0.2f},
                        {0.01f, 0.02f, -0.7f, 0.5f}, {1.0f, 0.0f, -1.0f, 0.3f}, {0.9f, -0.9f, 0.45f, 0.55f},
                        {0.0f, 0.0f, 0.0f, 0.0f}, {0.33f, 0.66f, 0.99f, -0.01f}});
    }

    // The device made again with a w x h target, nothing bound.
    void NewDevice(UINT w, UINT h, D3DFORMAT format = D3DFMT_A8R8G8B8) {
        ASSERT_EQ(device->Release(), 0u);
        device = nullptr;
        width_ = w;
        height_ = h;
        CreateDevice(w, h, format);
    }

    void TearDown() override {
        d3d8::SetPixelShaderCompiler(nullptr);
        d3d8::SetPixelCode(d3d8::PixelCode::Auto);
        d3d8::SetRowCodeTuning(d3d8::kRowCodeTuning);
        d3d8::SetRowCodeBoundsTuning(d3d8::kRowCodeBoundsTuning);
        ShaderFixture::TearDown();
    }

    // A quad with a colour and coordinates per corner and a varying rhw, so
    // diffuse, coordinates and the perspective division all vary per pixel.
    // With `straight_`, set 0 runs one texel a pixel along the rows (of a
    // texture 128 wide), from a different texel in each row; `slope_` and
    // `tilt_` put its planes a little off that (u advancing slope_ texels a
    // pixel, v changing by tilt_ across the quad).
    // With `far_`, coordinates run far beyond the texture (to +-3e9 and
    // then NaN in set 0).
    // With `column_` as well, u and v of set 0 trade places: v runs one
    // texel a pixel (of a texture `along_` texels tall) down a column.
    void Quad(float rhw) {
        if (taps_) return TapQuad(rhw);
        const float l = 2.5f, t = 0.5f, r = static_cast<float>(width_) - 3.5f, b = kH - 1.5f;
        float u0 = straight_ ? offset_ / along_ : -0.3f, u1 = straight_ ? u0 + (r - l) / along_ * slope_ : 1.7f;
        float v1 = straight_ ? 3.0f : 1.4f;
        if (far_) {
            u0 = -3e9f;
            u1 = far_ == 1 ? 3e9f : std::numeric_limits<float>::quiet_NaN();
            v1 = 2e9f;
        }
        TwoSetVertex v[4] = {{l, t, 0, 1, 0xFF102030, u0, -0.2f, 0.0f, 0.0f},
                             {r, t, 0, rhw, 0x80F0E0D0, u1, -0.2f + tilt_, 1.0f, 0.0f},
                             {l, b, 0, 1, 0x40FF00FF, u0 + 0.25f, v1, 0.0f, 1.0f},
                             {r, b, 0, rhw, 0xC0008000, u1 + 0.25f, v1 + tilt_, 1.0f, 1.0f}};
        if (column_) {
            for (TwoSetVertex& corner : v) std::swap(corner.u0, corner.v0);
        }
        ASSERT_EQ(device->SetVertexShader(kTwoSetFvf), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TwoSetVertex)), D3D_OK);
    }

    // With `taps_`: four coordinate sets a blur's taps read along the rows
    // of one texture (bound to every stage), `tap_[k]` texels from
    // offset_, each stepping slope_ + `tapSlope_[k]` texels a pixel (the
    // blur's clamped taps step 798/800 or 799/800 a texel), v on one texel
    // row (the same for all, moved by `tapRow_[k]`) but for tilt_, the rows
    // going down the texture.  With `vertical_` the taps run down the
    // columns instead (v from offset_ + tap_[k] texels of a texture
    // `along_` tall, stepping slope_ + tapSlope_[k] texels a row), u one
    // texel a pixel on texel centres.  `drift_` moves u of the lower corners
    // (each row's u plane its own) and `nudge_` every u by that many ulps.
    // The quad reaches down to row height_ - 2 (cover_ below).
    void TapQuad(float rhw) {
        struct Vertex {
            float x, y, z, rhw;
            DWORD color;
            float uv[4][2];
        };
        const float l = 2.5f, t = 0.5f, r = static_cast<float>(width_) - 3.5f, b = static_cast<float>(height_) - 1.5f;
        Vertex v[4] = {{l, t, 0, 1, 0xFF102030, {}},
                       {r, t, 0, rhw, 0x80F0E0D0, {}},
                       {l, b, 0, 1, 0x40FF00FF, {}},
                       {r, b, 0, rhw, 0xC0008000, {}}};
        // With `centres_`, the coordinate across the taps on texel centres
        // for bilinear reads: v of a texture `down_` tall one texel a row,
        // or u (vertical_) one texel a pixel of a texture `across_` wide.
        const float top = centres_ ? (t + 0.5f) / down_ : 0.1f, bottom = centres_ ? (b + 0.5f) / down_ : 0.9f;
        const float across = centres_ ? 3.5f : 3.0f, wide = centres_ ? across_ : 128.0f;
        for (int k = 0; k < 4; ++k) {
            const float u0 = (offset_ + tap_[k]) / along_, u1 = u0 + (r - l) / along_ * (slope_ + tapSlope_[k]);
            for (int corner = 0; corner < 4; ++corner) {
                v[corner].uv[k][0] = corner % 2 == 0 ? u0 : u1;
                v[corner].uv[k][1] = (corner < 2 ? top : bottom) + (corner % 2 == 0 ? 0.0f : tilt_) + tapRow_[k];
            }
            if (!vertical_) continue;
            const float v0 = (offset_ + tap_[k]) / along_, v1 = v0 + (b - t) / along_ * (slope_ + tapSlope_[k]);
            for (int corner = 0; corner < 4; ++corner) {
                v[corner].uv[k][0] = (corner % 2 == 0 ? l + across : r + across) / wide;
                v[corner].uv[k][1] = corner < 2 ? v0 : v1;
            }
        }
        for (int corner = 2; corner < 4; ++corner) {
            for (float(&uv)[2] : v[corner].uv) uv[0] += drift_;
        }
        // With `cover_`, one triangle over the quad's planes (its corners
        // four times as far from the first) whose rows all run from the
        // quad's left edge past the target's right one.
        const int corners = cover_ ? 3 : 4;
        if (cover_) {
            for (const int corner : {1, 2}) {
                Vertex& to = v[corner];
                to.x = v[0].x + 4.0f * (to.x - v[0].x);
                to.y = v[0].y + 4.0f * (to.y - v[0].y);
                for (int k = 0; k < 4; ++k) {
                    for (int c = 0; c < 2; ++c) to.uv[k][c] = v[0].uv[k][c] + 4.0f * (to.uv[k][c] - v[0].uv[k][c]);
                }
            }
        }
        for (int corner = 0; corner < corners; ++corner) {
            for (float(&uv)[2] : v[corner].uv) {
                for (int n = 0; n < std::abs(nudge_); ++n) uv[0] = std::nextafter(uv[0], nudge_ * 1.0f);
            }
        }
        ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX4), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, corners - 2, v, sizeof(Vertex)), D3D_OK);
    }

    // The pixels `text` draws through `compiler` (empty when it does not
    // assemble or the device refuses it).
    std::vector<uint32_t> Draw(const std::string& text, d3d8::IPixelShaderCompiler& compiler, float rhw) {
        const std::vector<DWORD> tokens = Assemble(text);
        if (tokens.empty()) return {};
        d3d8::SetPixelShaderCompiler(&compiler);
        DWORD h = 0;
        if (device->CreatePixelShader(tokens.data(), &h) != D3D_OK) return {};
        device->SetPixelShader(h);
        Clear(0x80406080);
        Quad(rhw);
        device->SetPixelShader(0);
        device->DeletePixelShader(h);
        return BackPixels();
    }

    // Draws `text` with the interpreter and with the compiled program (the
    // widest code the processor has, generated code included; the AVX-512
    // step loops, AVX2 and the baseline; the generated row code also made for
    // the draw's constants at its first row) under every sampling state;
    // false when it does not assemble.
    bool Matches(const std::string& text) {
        struct State {
            DWORD address, filter;
            bool blend;
            float rhw;
        };
        static const State kStates[] = {{D3DTADDRESS_WRAP, D3DTEXF_POINT, false, 1.0f},
                                        {D3DTADDRESS_CLAMP, D3DTEXF_POINT, true, 0.5f},
                                        {D3DTADDRESS_MIRROR, D3DTEXF_LINEAR, false, 1.0f},
                                        {D3DTADDRESS_BORDER, D3DTEXF_POINT, true, 2.0f},
                                        {D3DTADDRESS_CLAMP, D3DTEXF_POINT, false, 1.0f},
                                        // Bilinear reads of the vector sampler: rows (q = 1) and
                                        // blocks (perspective).
                                        {D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, false, 1.0f},
                                        {D3DTADDRESS_WRAP, D3DTEXF_LINEAR, true, 0.5f}};
        for (const State& s : kStates) {
            for (DWORD stage = 0; stage < 4; ++stage) {
                Address(stage, s.address);
                Filter(stage, s.filter);
                device->SetTextureStageState(stage, D3DTSS_BORDERCOLOR, 0x20406080);
            }
            if (restate_) restate_();
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, s.blend);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            const std::vector<uint32_t> want = Draw(text, d3d8::ReferencePixelShaderCompiler(), s.rhw);
            if (want.empty()) return false;
            // Row code: the program's own, made for the draw's constants, or
            // for the bounds they lie in.
            enum class Rows { Own, Tuned, Bounded };
            struct Code {
                d3d8::PixelCode code;
                Rows rows;
            };
            for (const Code code :
                 {Code{d3d8::PixelCode::Auto, Rows::Own}, Code{d3d8::PixelCode::Avx512, Rows::Own},
                  Code{d3d8::PixelCode::Avx2, Rows::Own}, Code{d3d8::PixelCode::Baseline, Rows::Own},
                  Code{d3d8::PixelCode::Avx2Generated, Rows::Own}, Code{d3d8::PixelCode::Auto, Rows::Tuned},
                  Code{d3d8::PixelCode::Avx2Generated, Rows::Tuned}, Code{d3d8::PixelCode::Auto, Rows::Bounded},
                  Code{d3d8::PixelCode::Avx2Generated, Rows::Bounded}}) {
                d3d8::SetPixelCode(code.code);
                if (code.rows == Rows::Tuned) d3d8::SetRowCodeTuning(0);
                d3d8::SetRowCodeBoundsTuning(code.rows == Rows::Bounded ? 0 : INT64_MAX);
                const std::vector<uint32_t> got = Draw(text, d3d8::BuiltInPixelShaderCompiler(), s.rhw);
                d3d8::SetPixelCode(d3d8::PixelCode::Auto);
                d3d8::SetRowCodeTuning(d3d8::kRowCodeTuning);
                d3d8::SetRowCodeBoundsTuning(d3d8::kRowCodeBoundsTuning);
                EXPECT_EQ(got.size(), want.size());
                for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
                    if (got[i] == want[i]) continue;
                    ADD_FAILURE() << text << "\naddress " << s.address << " filter " << s.filter << " code "
                                  << static_cast<int>(code.code) << " rows " << static_cast<int>(code.rows)
                                  << " pixel (" << i % width_ << ", " << i / width_ << "): " << std::hex << got[i]
                                  << " instead of " << want[i];
                    break;
                }
            }
        }
        return true;
    }

    // Draws `text` with c0 at 0.25, 0.75 and 0.25 again, with the
    // interpreter and compiled: the same pixels, and the first two differ.
    void ExpectDrawsFollowConstants(const char* text);

    // The shaded blur's program with its weights, stage 0 read bilinearly
    // and stages 1-3 by point.
    std::string ShadedBlur() {
        PixelConstants({{0.12f, 0.12f, 0.12f, 0.12f},
                        {0.23f, 0.23f, 0.23f, 0.23f},
                        {0.3f, 0.3f, 0.3f, 0.3f},
                        {0.23f, 0.23f, 0.23f, 0.23f}});
        restate_ = [this] {
            Filter(0, D3DTEXF_LINEAR);
            for (DWORD s = 1; s < 4; ++s) Filter(s, D3DTEXF_POINT);
        };
        return "ps.1.0\ntex t0\ntex t1\ntex t2\ntex t3\n"
               "mul r0, t0, c0\nmad r0, t1, c1, r0\nmad r0, t2, c2, r0\nmad r0, t3, c3, r0";
    }

    bool straight_ = false, column_ = false, taps_ = false, vertical_ = false, cover_ = false, centres_ = false;
    float down_ = 64.0f, across_ = 128.0f;  // with centres_: the texture's height and width
    float tap_[4] = {-2.0f, -1.0f, 0.0f, 1.0f}, tapSlope_[4] = {}, tapRow_[4] = {}, drift_ = 0.0f;
    int nudge_ = 0;
    std::function<void()> restate_;  // a stage's states changed after each state Matches sets

    // Stage `stage`'s `type` set to `a` where stage 0's is `b`, else to `b`.
    void Other(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD a, DWORD b) {
        DWORD first = 0;
        device->GetTextureStageState(0, type, &first);
        device->SetTextureStageState(stage, type, first == b ? a : b);
    }
    float along_ = 128.0f;  // with straight_: the texels a run walks along
    float offset_ = 0.5f;  // with straight_: u of the quad's left edge, in texels
    float slope_ = 1.0f, tilt_ = 0.0f;
    int far_ = 0;      // 1: far coordinates, 2: NaN ones too
    UINT width_ = kW, height_ = kH;  // the target's size
};

// Every instruction, source and destination modifier, selector, mask,
// co-issue and register file, including registers read before any write.
TEST_F(CompiledPrograms, EveryInstructionMatchesTheInterpreter) {
    const char* const kPrograms[] = {
        "ps.1.1\nmov r0, v0",
        "ps.1.0\ntex t0\nadd r0, t0, c0",
        "ps.1.1\ntex t0\ntex t1\nsub r0, t0, t1",
        "ps.1.1\ntex t0\ntex t1\nmul_x2 r0, t0, t1",
        "ps.1.1\ntex t0\ntex t1\nmad_x4 r0, t0, c0, t1",
        "ps.1.1\ntex t0\ntex t1\nmad_d2 r0, t0_bias, v0, -t1",
        "ps.1.1\ntex t0\ntex t1\ndp3 r0, t0_bx2, t1_bx2",
        "ps.1.2\ntex t0\ndp4_sat r0, t0, c1\nmov r0.a, -t0_bx2",
        "ps.1.2\ntex t0\ntex t1\ncmp r0, c1_bias, t0, t1",
        "ps.1.2\ntex t0\ntex t1\ncmp r0, t0_bx2, t0, -t1_bias",
        "ps.1.1\ntex t0\ntex t1\nmov r0, c0\ncnd r0, r0.a, t0, t1",
        "ps.1.1\ntex t0\ntex t1\nmov r0, t1\ncnd r0, r0.a, t0, 1-v0",
        "ps.1.1\ntex t0\ntex t1\nlrp r0, c0, t0, t1",
        "ps.1.1\ntex t0\ntex t1\nlrp_sat r0, t1.a, t0, v0",
        "ps.1.1\ntex t0\nmov r0, 1-t0\nmul r0.rgb, r0, t0.b",
        "ps.1.1\ntex t2\ntex t3\nadd r1, t2, -t3_bx2\nmul_x2 r0, r1, r1.g",
        "ps.1.1\ntex t0\nmov r0, r1\nadd r0.a, r0, t0",
        "ps.1.1\ntex t0\ntex t1\nmov r0, t1\nmov r0.rgb, t0\n+ mov r0.a, r0.b",
        "ps.1.1\ntex t0\ntex t1\nmul r0.rgb, t0, t1\n+ add_sat r0.a, t0, t1",
        "ps.1.1\ntex t0\nmov r0, t0\nmov r0.rg, r0.b\nmov t0, r0\nmul r0, t0, r0",
        "ps.1.1\ntexcoord t0\ntexcoord t1\nmov r0.rg, t0\n+ mov r0.a, t1.a\nmov r0.b, t1.r",
        "ps.1.3\ntex t0\nmad r0.rgb, t0, c2, c3\n+ mov_x4 r0.a, c3",
        "ps.1.4\ntexld r0, t0\ntexld r1, t1\nadd r2, r0, r1\nsub_x2 r0, r2, r1",
        "ps.1.4\ntexld r1, t1\nmul_x8 r2, r1, c0\nmul_d8 r0, r2, c1",
        "ps.1.4\ntexcrd r0.rgb, t0.xyz\ntexcrd r1, t1.xyw\nadd r0.a, r1.r, c1.r",
        "ps.1.4\ntexcrd r0.rgb, t2\nmov r0.a, c1",
        "ps.1.4\ndef c1, 0.0, 1.0, 0.5, 0.25\ntexld r0, t0\nmul r0, r0, c1",
        "ps.1.4\ntexcrd r1.rgb, t0\nadd r1.rg, r1, c0\nphase\ntexld r0, r1",
        "ps.1.4\ntexcrd r1.rgb, t1\nmad r1.rg, r1_bx2, c2, r1\nphase\ntexld r2, r1\ntexld r3, t0\nlrp r0, r2.a, r3, v0",
        "ps.1.4\ntexld r0, t0\ntexld r1, t1\ntexld r2, t0\ntexld r3, t1\ndp3 r4, r0, r1\ncmp r5, r4_bias, r2, r3\n"
        "cnd r0, r4.b, r5, -r2\nmov r0.a, r4",
        "ps.1.4\ntexld r0, t0\nmov r1, r2\nmov_sat r0.rgb, r0_bx2\n+ mov_x4 r0.a, 1-r1",
        // Two reads at computed coordinates and one at a texture's own, after the phase.
        "ps.1.4\ntexcrd r1.rgb, t0\ntexcrd r2.rgb, t1\nadd r1.rg, r1, c0\nmad r2.rg, r2, c4, c1\nphase\n"
        "texld r0, r1\ntexld r2, r2\ntexld r3, t1\nmul r0.rgb, r0, r2\n+ add r0.a, r0, r3",
        // Components computed from one texel channel or from constants alone.
        "ps.1.1\nmov r0, c1",
        "ps.1.1\nmov r0, c6",
        "ps.1.1\ntex t0\nmov r0.rgb, c1\n+ mul_x2 r0.a, t0.b, c3",
        "ps.1.4\ntexld r1, t0\nmov r0, r1\nmov r0.rg, c6\nmad_sat r0.b, r1.a, c1, c2",
        "ps.1.1\ntex t0\ntex t1\nmov r0.rg, t1.a\n+ sub r0.a, t0.b, c0\nmov r0.b, c2",
        // The diffuse colour moved as it is (alone and beside texels), and
        // components computed from one of its channels.
        "ps.1.1\ntex t0\nmov r0.rgb, v0\n+ mov r0.a, t0",
        "ps.1.1\nmov r0.rgb, v0.a\n+ mov r0.a, v0.b",
        "ps.1.1\nmul_x2 r0, v0, c1",
        "ps.1.1\nadd r0.rgb, 1-v0, c2\n+ mad r0.a, v0_bx2, c1, c3",
        "ps.1.1\ntex t0\nmul r0.rgb, v0_bias, t0\n+ mov r0.a, -v0",
        // Results of constants alone (computed once a draw), read by
        // per-pixel operations, partly overwritten, paired, dotted.
        "ps.1.4\ntexld r0, t0\nsub r2.rgb, c1, c3\n+ mov r2.a, c2\ndp3 r3, c0, c5\nmad r0, r0, r2, r3\nmov r2.rg, r0\n"
        "mul r0.rgb, r0, r2",
        "ps.1.1\ntex t0\nmul r1, c0, c1\nadd r1.a, r1, t0\nlrp r0, r1, t0, -c2_bx2",
        "ps.1.3\ntexcoord t0\nmov t1, c3\nmad t1.rg, t1, c4, c5\nmad r0, t0, t1_bias, 1-t1",
        // The engine's noise and rule-fade programs.
        "ps.1.4\ntexcrd r0.rgb , t0.xyz\ntexld r1 , t1\nmad r1.rgb , c0 , r1_bx2 , r0\nsub r0.rgb , c1 , r1\n"
        "sub r2.rgb , c1 , c3\ncmp r1.rgb , r0 , r1 , r2\ncmp r1.rgb , r1 , r1 , c2\nphase\ntexld r0 , r1",
        "ps.1.0\ntex t0\ntex t1\nsub r1.a , c0 , t1\nadd_sat r1.a , r1 , c0\nmov r0.rgb , t0\n+ mov r0.a , 1-r1",
    };
    for (const char* text : kPrograms) EXPECT_TRUE(Matches(text)) << "does not assemble:\n" << text;
}

// Texels read one to one along the rows (runs copied whole, and runs that
// wrap or end inside a block), alone and under arithmetic, also from planes
// a little off one texel a pixel (as clipping leaves them: some blocks still
// provably run one to one, others not).
TEST_F(CompiledPrograms, TexelRunsMatchTheInterpreter) {
    Bind(0, 128, 8, Texels(128, 8, 3));
    straight_ = true;
    struct Planes {
        float slope, tilt;
    };
    for (const char* text : {"ps.1.1\ntex t0\nmov r0, t0", "ps.1.1\ntex t0\ntex t1\nmul r0.rgb, t0, t1\n+ mov r0.a, 1-t0",
                             "ps.1.4\ntexld r0, t0\ntexld r1, t1\nmad r0.rgb, r0, c1, r1",
                             // u read as lanes too, v by the texture read alone.
                             "ps.1.4\ntexcrd r1.rgb, t0\ntexld r0, t0\nadd r0.g, r0, r1.r",
                             "ps.1.4\ntexcrd r1.rgb, t1\nphase\ntexld r0, r1\nmul r0.a, r0, r1.g",
                             "ps.1.0\ntex t0\ntex t1\nsub r1.a, c0, t0\nadd_sat r1.a, r1, c0\nmov r0.rgb, t0\n+ mov r0.a, 1-r1"}) {
        for (const Planes planes : {Planes{1.0f, 0.0f}, Planes{1.0003f, 0.0f}, Planes{0.9997f, 1e-5f}, Planes{1.0f, -0.02f}}) {
            slope_ = planes.slope;
            tilt_ = planes.tilt;
            // Texel centres on pixel centres, and coordinates a fraction off them.
            for (float offset : {0.5f, 0.25f, 0.9999f}) {
                offset_ = offset;
                EXPECT_TRUE(Matches(text)) << text << " offset " << offset << " slope " << slope_ << " tilt " << tilt_;
            }
        }
    }
}

// Texels read about one a pixel along the rows, u stepping a little under or
// over one texel (the blur's clamped taps): pieces of straight runs, their
// step points where the floor of u changes by the pixel's own rounding
// (offsets putting exact whole numbers on pixel centres: every 32 pixels at
// 31/32 a pixel, every 16, block edges, at 17/16), runs past the texture's
// edge clamped and wrapped, rows on and off one texel row (tilted), rows
// and blocks; a steeper slope (0.9) in short pieces over the target's 150
// pixels (their columns gathered), one beyond the pieces' reach (0.5)
// read as before.
TEST_F(CompiledPrograms, TexelRunPiecesMatchTheInterpreter) {
    Bind(0, 128, 8, Texels(128, 8, 3));
    straight_ = true;
    struct Planes {
        float slope, tilt, exact;  // exact: an offset putting whole numbers on pixel centres
    };
    static const Planes kPlanes[] = {{31.0f / 32, 0.0f, 2.421875f},
                                     {0.9975f, 1e-5f, 2.49375f},
                                     {17.0f / 16, 0.0f, 2.65625f},
                                     {0.9f, 0.0f, 0.5f},
                                     {0.5f, 0.0f, 0.5f}};
    for (const char* text : {"ps.1.1\ntex t0\nmov r0, t0", "ps.1.1\ntex t0\nmul r0, t0, v0",
                             "ps.1.0\ntex t0\ntex t1\nmul r0, t0, c0\nmad r0, t1, c1, r0"}) {
        for (const Planes& planes : kPlanes) {
            slope_ = planes.slope;
            tilt_ = planes.tilt;
            for (float offset : {0.5f, 0.9999f, -3.3f, 100.5f, planes.exact}) {
                offset_ = offset;
                EXPECT_TRUE(Matches(text)) << text << " offset " << offset << " slope " << slope_ << " tilt " << tilt_;
            }
        }
    }
}

// Bilinear reads along rows as a blur's passes make them: u stepping 0.5 to
// 1 texel a pixel (horizontal taps) or one on texel centres (vertical
// ones), v on one pair of texel rows across each row (exactly, or moving a
// little: the triangles of a quad) or crossing rows (tilted), clamped and
// wrapped, reads near the texture's last texels among them.
TEST_F(CompiledPrograms, BilinearRowsMatchTheInterpreter) {
    straight_ = true;
    struct Planes {
        float slope, tilt;
    };
    static const Planes kPlanes[] = {{0.82f, 0.0f}, {0.82f, 1e-5f}, {0.5f, 0.0f}, {0.9f, 2e-6f},
                                     {1.0f, 0.0f},  {1.0f, 1e-5f},  {0.97f, 0.3f}};
    for (const UINT height : {8u, 2u}) {
        Bind(0, 128, height, Texels(128, height, 3));
        for (const char* text :
             {"ps.1.1\ntex t0\nmov r0, t0", "ps.1.0\ntex t0\ntex t1\nmul r0, t0, c0\nmad r0, t1, c1, r0"}) {
            for (const Planes& planes : kPlanes) {
                slope_ = planes.slope;
                tilt_ = planes.tilt;
                for (const float offset : {0.5f, 0.3f, -3.3f, 100.5f, 0.0f}) {
                    offset_ = offset;
                    EXPECT_TRUE(Matches(text)) << text << " height " << height << " offset " << offset << " slope "
                                               << slope_ << " tilt " << tilt_;
                }
            }
        }
    }
}

// Bilinear reads along rows longer than the sampler works out in one part
// (a 600-pixel target): u stepping 0.82 and 1 texel a pixel along a texture
// 1024 wide, inside it and past either end.
TEST_F(CompiledPrograms, LongBilinearRowsMatchTheInterpreter) {
    NewDevice(600, kH);
    Bind(0, 1024, 8, Texels(1024, 8, 3));
    Bind(1, 8, 4, Texels(8, 4, 5));
    straight_ = true;
    along_ = 1024.0f;
    for (const float slope : {0.82f, 1.0f}) {
        slope_ = slope;
        for (const float offset : {0.3f, -3.3f, 700.5f}) {
            offset_ = offset;
            EXPECT_TRUE(Matches("ps.1.0\ntex t0\ntex t1\nmul r0, t0, c0\nmad r0, t1, c1, r0"))
                << "offset " << offset << " slope " << slope;
        }
    }
}

// A blur's taps: four reads of one texture along its rows at nearby
// columns, each in pieces of its own (row code reading the texel row's
// channels converted once, as floats: the vectors inside a piece read
// them where they lie, those reading two pieces a patch of their own),
// under arithmetic with weights (also made for them, whose sums then
// need no holds), modifiers, a channel replicated, coordinates read as
// lanes too, reads on other texel rows (v tilted, or other stages' rows:
// read otherwise), runs ending inside a vector; clamped and wrapped past
// both ends of the texture, slopes giving steps every 32 or 16 pixels
// (more patches than a run has: read otherwise), far-apart taps and taps
// whose pieces are as short as a read along a row takes (a vector of eight
// reading across two or more of them).
TEST_F(CompiledPrograms, BlurTapsMatchTheInterpreter) {
    taps_ = true;
    const std::string taps = "ps.1.0\ntex t0\ntex t1\ntex t2\ntex t3\n";
    const std::string blur = taps + "mul r0, t0, c0\nmad r0, t1, c1, r0\nmad r0, t2, c2, r0\nmad r0, t3, c3, r0";
    const std::string programs[] = {
        blur,
        "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nmad r0, t0_bx2, c0, -t1\nmad r0, 1-t2, c1, r0\n"
        "mul r0.a, t3_bias, t0.b",
        "ps.1.1\ntex t1\ntex t3\nmul r0, t1.a, t3",
        "ps.1.4\ntexcrd r2.rgb, t2\ntexld r0, t0\ntexld r1, t3\nmad r0, r0, c1, r1\nadd r0.g, r0, r2.r",
    };
    struct Case {
        float slope, tilt, offset;
        float taps[4], slopes[4];
    };
    static const Case kCases[] = {
        {1.0f, 0.0f, 0.5f, {-2, -1, 0, 1}, {-2.0f / 800, -1.0f / 800, 0, 0}},
        {1.0f, 0.0f, 0.25f, {-2, -1, 0, 1}, {-2.0f / 144, -1.0f / 144, 0, 1.0f / 144}},
        {0.9975f, 1e-5f, 2.49375f, {-2, -1, 0, 1}, {0, 0.001f, -0.002f, 0}},
        {1.0f, 0.0f, -3.3f, {-2, -1, 0, 1}, {-3.0f / 144, 0, 0, 2.0f / 144}},
        {1.0f, 0.0f, 100.5f, {-2, -1, 0, 1}, {0, 1.0f / 144, 0, -1.0f / 144}},
        {31.0f / 32, 0.0f, 2.421875f, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {17.0f / 16, 0.0f, 2.65625f, {-2, -1, 0, 1}, {0, 0, 0, 0}},
        {1.0f, 0.0f, 0.5f, {-40, -1, 30, 60}, {0, 0, 0, 0}},
        {1.0f, 0.3f, 0.5f, {-2, -1, 0, 1}, {0, 0, 0, 0}},
        {1.0f, 0.0f, 0.3f, {-2, -1, 0, 1}, {0.0625f, 0, 0, -0.0625f}},
        {1.0f, 0.0f, 7.7f, {-2, -1, 0, 1}, {0.06f, 0, 0, -0.06f}},
    };
    // Textures with alpha and without (alpha read as 1).
    for (const D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        IDirect3DTexture8* texture = MakeTexture(128, 8, Texels(128, 8, 7), format);
        for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, texture);
        texture->Release();
        for (const Case& c : kCases) {
            slope_ = c.slope;
            tilt_ = c.tilt;
            offset_ = c.offset;
            std::copy(std::begin(c.taps), std::end(c.taps), tap_);
            std::copy(std::begin(c.slopes), std::end(c.slopes), tapSlope_);
            for (const std::string& text : programs) {
                EXPECT_TRUE(Matches(text)) << text << " offset " << c.offset << " slope " << c.slope << " tap "
                                           << c.taps[0] << " format " << format;
            }
        }
    }
    // The blur's weights, summing to 0.88 and to 1.
    for (const float last : {0.23f, 0.35f}) {
        PixelConstants({{0.12f, 0.12f, 0.12f, 0.12f},
                        {0.23f, 0.23f, 0.23f, 0.23f},
                        {0.3f, 0.3f, 0.3f, 0.3f},
                        {last, last, last, last}});
        EXPECT_TRUE(Matches(blur)) << "weights to " << last;
    }
    // A read takes the first read's texel row only where it reads that row
    // as the first does: one read a texel row down, clamped where the others
    // wrap, of another texture of the same size, or filtered otherwise;
    // past the texture's left end and inside it.
    const std::function<void()> others[] = {
        [&] { tapRow_[2] = 1.0f / 8; },
        [&] { restate_ = [&] { Other(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP); }; },
        [&] { Bind(3, 128, 8, Texels(128, 8, 11)); },
        [&] { restate_ = [&] { Other(2, D3DTSS_MAGFILTER, D3DTEXF_POINT, D3DTEXF_LINEAR); }; },
    };
    slope_ = 1.0f;
    tilt_ = 0.0f;
    std::fill(std::begin(tapSlope_), std::end(tapSlope_), 0.0f);
    for (size_t k = 0; k < std::size(others); ++k) {
        IDirect3DTexture8* texture = MakeTexture(128, 8, Texels(128, 8, 7));
        for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, texture);
        texture->Release();
        std::fill(std::begin(tapRow_), std::end(tapRow_), 0.0f);
        others[k]();
        for (const float offset : {-3.3f, 0.5f}) {
            offset_ = offset;
            EXPECT_TRUE(Matches(blur)) << "other read " << k << " offset " << offset;
        }
        restate_ = nullptr;
    }
}

// A shaded blur's passes: stage 0 read bilinearly, stages 1-3 by point,
// four taps of one texture along the rows (u stepping 0.82 to 1 texel a
// pixel: the outer taps' pieces a few pixels long) or down the columns (v
// stepping so, u on texel centres), clamped and wrapped past both ends, on
// a target 150 pixels wide (the pieces of the steep taps fit); the blur's
// weights; draws of one span each, clamped and wrapped.  Every code level
// against the interpreter.
TEST_F(CompiledPrograms, ShadedBlurTapsMatchTheInterpreter) {
    taps_ = true;
    const std::string blur = ShadedBlur();
    IDirect3DTexture8* texture = MakeTexture(128, 32, Texels(128, 32, 7));
    for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, texture);
    texture->Release();
    struct Case {
        bool vertical;
        float offset;
        float taps[4], slopes[4];
    };
    static const Case kCases[] = {
        {false, 0.5f, {0, -36, -20, 30}, {0, -0.18f, -0.1f, -0.06f}},
        {false, -3.3f, {0, -36, -20, 30}, {-0.03f, -0.18f, -0.12f, 0}},
        {false, 100.5f, {0, -36, -20, 30}, {-0.18f, -0.1f, -0.06f, -0.01f}},
        {false, 0.35f, {0, -1, 1, 2}, {-0.18f, -0.14f, -0.09f, -0.18f}},
        {true, 0.5f, {0, -3, -2, 4}, {0, -0.18f, -0.1f, -0.06f}},
        {true, -1.7f, {0, -3, -2, 4}, {-0.18f, -0.18f, -0.12f, 0}},
        {true, 24.3f, {0, -3, -2, 4}, {-0.06f, -0.1f, -0.18f, -0.01f}},
    };
    for (const Case& c : kCases) {
        vertical_ = c.vertical;
        along_ = c.vertical ? 32.0f : 128.0f;
        offset_ = c.offset;
        std::copy(std::begin(c.taps), std::end(c.taps), tap_);
        std::copy(std::begin(c.slopes), std::end(c.slopes), tapSlope_);
        EXPECT_TRUE(Matches(blur)) << (c.vertical ? "vertical" : "horizontal") << " offset " << c.offset;
    }
    // One span a draw (a viewport one row tall inside the upper triangle):
    // the draws under each address mode read the same plane over the same
    // pixels, past the texture's left end.
    vertical_ = false;
    along_ = 128.0f;
    offset_ = -3.3f;
    D3DVIEWPORT8 row{3, 1, 100, 1, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&row), D3D_OK);
    EXPECT_TRUE(Matches(blur)) << "one span";
    restate_ = nullptr;
}

// Passes of many rows whose point taps' runs are kept from row to row, as a
// shaded blur's (stage 0 bilinear, 1-3 point): along the rows (steep taps'
// columns gathered, long pieces copied, runs in place) and down the columns
// (in place), clamped and wrapped past both ends, on textures 128 and 4
// texels wide, v tilted across texel rows too, and u drifting down the quad
// (each row's plane its own); then one program's draws whose rows must not
// take the last draw's runs.  Every level against the interpreter.
TEST_F(CompiledPrograms, KeptTapRunsFollowEachRow) {
    NewDevice(200, 40);
    taps_ = cover_ = true;
    const std::string blur = ShadedBlur();
    const auto bindAll = [&](UINT w, UINT h, uint32_t seed) {
        IDirect3DTexture8* texture = MakeTexture(w, h, Texels(w, h, seed));
        for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, texture);
        return texture;
    };
    struct Case {
        bool vertical;
        UINT width;
        float offset, tilt, drift;
        float taps[4], slopes[4];
    };
    static const Case kCases[] = {
        {false, 128, 0.5f, 0, 0, {0, -36, -20, 30}, {0, -0.18f, -1.0f / 32, -0.06f}},
        {false, 128, -3.3f, 0, 0, {0, -36, -20, 30}, {-0.03f, -0.18f, -0.12f, 0}},
        {false, 128, 100.5f, 0, 0, {0, -36, -20, 30}, {-0.18f, -0.1f, -1.0f / 32, -0.01f}},
        {false, 128, 0.5f, 0.02f, 0, {0, -36, -20, 30}, {0, -0.18f, -0.1f, -0.06f}},
        {false, 4, 0.35f, 0, 0, {0, -1, 1, 2}, {-0.18f, -0.14f, -0.09f, 0}},
        {true, 128, 0.5f, 0, 0, {0, -3, -2, 4}, {0, -0.18f, -0.1f, -0.06f}},
        {true, 128, -1.7f, 0, 0, {0, -3, -2, 4}, {-0.18f, -0.18f, -0.12f, 0}},
        {true, 128, 40.3f, 0, 0, {0, -3, -2, 4}, {-0.06f, -0.1f, -0.18f, -0.01f}},
        {false, 128, 0.5f, 0, 0.37f / 128, {0, -36, -20, 30}, {0, -0.18f, -1.0f / 32, -0.06f}},
        {true, 128, 0.5f, 0, 0.37f / 128, {0, -3, -2, 4}, {0, -0.18f, -0.1f, -0.06f}},
    };
    for (const Case& c : kCases) {
        bindAll(c.width, 64, 7)->Release();
        vertical_ = c.vertical;
        along_ = c.vertical ? 64.0f : static_cast<float>(c.width);
        offset_ = c.offset;
        tilt_ = c.tilt;
        drift_ = c.drift;
        std::copy(std::begin(c.taps), std::end(c.taps), tap_);
        std::copy(std::begin(c.slopes), std::end(c.slopes), tapSlope_);
        SCOPED_TRACE(testing::Message() << (c.vertical ? "vertical" : "horizontal") << " width " << c.width
                                        << " offset " << c.offset << " tilt " << c.tilt << " drift " << c.drift);
        EXPECT_TRUE(Matches(blur));
    }
    // One program's draws in turn, whose rows must not take the runs the
    // draw before kept: u a few ulps either side of where pixel 100 of each
    // tap lies on a texel's edge (moving its column, or not); the texture's
    // texels replaced in place; the texture swapped for one half as wide.
    // Each code against the interpreter.
    vertical_ = false;
    along_ = 128.0f;
    tilt_ = drift_ = 0.0f;
    std::fill(std::begin(tapSlope_), std::end(tapSlope_), 0.0f);
    slope_ = 0.9975f;
    offset_ = 2.74375f;
    for (DWORD s = 0; s < 4; ++s) Address(s, D3DTADDRESS_CLAMP);
    restate_();
    IDirect3DTexture8* texture = nullptr;
    const std::function<void()> steps[] = {
        [&] { texture = bindAll(128, 64, 7); },
        [&] { nudge_ = -1; },
        [&] { nudge_ = 1; },
        [&] { nudge_ = -2; },
        [&] { nudge_ = 0; },
        [&] {
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
            const std::vector<uint32_t> other = Texels(128, 64, 29);
            for (UINT y = 0; y < 64; ++y) {
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                            &other[y * 128], 128 * sizeof(uint32_t));
            }
            ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        },
        [&] { bindAll(64, 64, 7)->Release(); },
    };
    const auto drawSteps = [&](d3d8::IPixelShaderCompiler& compiler) {
        std::vector<std::vector<uint32_t>> pixels;
        d3d8::SetPixelShaderCompiler(&compiler);
        const std::vector<DWORD> tokens = Assemble(blur);
        DWORD h = 0;
        EXPECT_EQ(device->CreatePixelShader(tokens.data(), &h), D3D_OK);
        device->SetPixelShader(h);
        for (const std::function<void()>& step : steps) {
            step();
            Clear(0x80406080);
            Quad(1.0f);
            pixels.push_back(BackPixels());
        }
        device->SetPixelShader(0);
        device->DeletePixelShader(h);
        texture->Release();
        nudge_ = 0;
        return pixels;
    };
    const std::vector<std::vector<uint32_t>> want = drawSteps(d3d8::ReferencePixelShaderCompiler());
    for (const d3d8::PixelCode code : {d3d8::PixelCode::Auto, d3d8::PixelCode::Avx2, d3d8::PixelCode::Avx2Generated}) {
        d3d8::SetPixelCode(code);
        const std::vector<std::vector<uint32_t>> got = drawSteps(d3d8::BuiltInPixelShaderCompiler());
        d3d8::SetPixelCode(d3d8::PixelCode::Auto);
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_TRUE(got[k] == want[k]) << "step " << k << " code " << static_cast<int>(code);
        }
    }
    restate_ = nullptr;
}

// A shaded blur's passes whose bilinear tap reads on texel centres along
// both axes (every weight 0: its texels alone, in place where the columns
// run one by one) and rows where some pixels' weights are not 0: along
// the rows and down the columns, clamped and wrapped past either end of
// the texture (clamped columns), u drifting off the centres along the row
// (the first pixels on them) or down the quad, v tilted along the rows
// (the first pixels on centres), the tap stepping two texels a pixel, a
// texture whose width is not a power of two and one without alpha; then
// the texels replaced between draws.
// Every level against the interpreter.
TEST_F(CompiledPrograms, CentredBilinearTapsMatchTheInterpreter) {
    NewDevice(200, 40);
    taps_ = cover_ = centres_ = true;
    const std::string blur = ShadedBlur();
    // Texels whose rows differ (those of a texture 256 wide would repeat).
    const auto rows = [](UINT w, uint32_t seed) {
        std::vector<uint32_t> texels = Texels(w, 64, seed);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] ^= static_cast<uint32_t>(i / w) * 0x01030507u;
        return texels;
    };
    IDirect3DTexture8* texture = nullptr;
    const auto bindAll = [&](UINT w, D3DFORMAT format, uint32_t seed) {
        if (texture != nullptr) texture->Release();
        texture = MakeTexture(w, 64, rows(w, seed), format);
        for (DWORD s = 0; s < 4; ++s) device->SetTexture(s, texture);
    };
    struct Case {
        bool vertical;
        UINT width;
        D3DFORMAT format;
        float offset;
        // The bilinear tap's slope past one texel a pixel; u's drift down
        // the quad, v's tilt along it, in texels.
        float slope, drift, tilt;
    };
    static const Case kCases[] = {
        {false, 256, D3DFMT_A8R8G8B8, 1.0f, 0.0f, 0.0f, 0.0f},
        {false, 256, D3DFMT_X8R8G8B8, 1.0f, 0.0f, 0.0f, 0.0f},
        {false, 128, D3DFMT_A8R8G8B8, 1.0f, 0.0f, 0.0f, 0.0f},
        {false, 256, D3DFMT_X8R8G8B8, -3.0f, 0.0f, 0.0f, 0.0f},
        {false, 256, D3DFMT_A8R8G8B8, 1.0f, 1.0f / 1024, 0.0f, 0.0f},
        {false, 256, D3DFMT_A8R8G8B8, 0.5f, 1.0f, 0.0f, 0.0f},
        {false, 100, D3DFMT_A8R8G8B8, 1.0f, 0.0f, 0.0f, 0.0f},
        {false, 256, D3DFMT_A8R8G8B8, 1.0f, 0.0f, 0.0f, 0.1f},
        {true, 256, D3DFMT_A8R8G8B8, 1.0f, 0.0f, 0.0f, 0.0f},
        {true, 256, D3DFMT_X8R8G8B8, -3.0f, 0.0f, 0.0f, 0.0f},
        {true, 128, D3DFMT_A8R8G8B8, 1.0f, 0.0f, 0.0f, 0.0f},
        {true, 256, D3DFMT_A8R8G8B8, 1.0f, 0.0f, 0.1f, 0.0f},
    };
    for (const Case& c : kCases) {
        bindAll(c.width, c.format, 7);
        vertical_ = c.vertical;
        along_ = c.vertical ? 64.0f : static_cast<float>(c.width);
        across_ = static_cast<float>(c.width);
        offset_ = c.offset;
        drift_ = c.drift / static_cast<float>(c.width);
        tilt_ = c.tilt / down_;
        const float taps[2][4] = {{0, -36, -20, 30}, {0, -3, -2, 4}};
        std::copy(std::begin(taps[c.vertical]), std::end(taps[c.vertical]), tap_);
        std::fill(std::begin(tapSlope_), std::end(tapSlope_), 0.0f);
        tapSlope_[0] = c.slope;
        SCOPED_TRACE(testing::Message() << (c.vertical ? "vertical" : "horizontal") << " width " << c.width
                                        << " format " << c.format << " offset " << c.offset << " slope " << c.slope
                                        << " drift " << c.drift << " tilt " << c.tilt);
        EXPECT_TRUE(Matches(blur));
        // The same texture's texels replaced: the next draws read them.
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const std::vector<uint32_t> other = rows(c.width, 29);
        for (UINT y = 0; y < 64; ++y) {
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                        &other[y * c.width], c.width * sizeof(uint32_t));
        }
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        EXPECT_TRUE(Matches(blur)) << "texels replaced";
    }
    texture->Release();
    drift_ = tilt_ = 0.0f;
    restate_ = nullptr;
}

// The pieces remembered from row to row follow what each draw reads: the
// same rows drawn again after the texture's texels change, after the
// constants change, inside a narrower viewport (spans the remembered pixels
// hold and the viewport's own) and over other planes; rows tilted across
// texel rows (read otherwise) among them.
TEST_F(CompiledPrograms, RememberedPiecesFollowEachDraw) {
    straight_ = true;
    slope_ = 0.9975f;
    const char* text = "ps.1.0\ntex t0\ntex t1\nmul r0, t0, c0\nmad r0, t1, c1, r0";
    for (const float tilt : {1e-5f, 0.3f}) {
        tilt_ = tilt;
        for (const float offset : {2.49375f, 0.5f}) {
            offset_ = offset;
            Bind(0, 128, 8, Texels(128, 8, 3));
            EXPECT_TRUE(Matches(text)) << "first draw, tilt " << tilt << " offset " << offset;
            Bind(0, 128, 8, Texels(128, 8, 21));
            EXPECT_TRUE(Matches(text)) << "other texels, tilt " << tilt << " offset " << offset;
            PixelConstants({{0.75f, 0.1f, -0.5f, 0.2f}, {0.125f, 0.9f, 0.3f, -0.6f}});
            EXPECT_TRUE(Matches(text)) << "other constants, tilt " << tilt << " offset " << offset;
            D3DVIEWPORT8 narrow{20, 2, 81, 8, 0.0f, 1.0f};
            ASSERT_EQ(device->SetViewport(&narrow), D3D_OK);
            EXPECT_TRUE(Matches(text)) << "narrow viewport, tilt " << tilt << " offset " << offset;
            D3DVIEWPORT8 whole{0, 0, kW, kH, 0.0f, 1.0f};
            ASSERT_EQ(device->SetViewport(&whole), D3D_OK);
        }
    }
}

// Texels read one to one down a texture's columns: rows wrapping around a
// column (several times a row) or lying inside it, alone, under arithmetic
// and as the noise read of a dependent read; from planes a little off too.
TEST_F(CompiledPrograms, TexelColumnsMatchTheInterpreter) {
    straight_ = column_ = true;
    struct Case {
        UINT width, height;
        float slope, tilt, offset;
    };
    static const Case kCases[] = {
        {8, 64, 1.0f, 0.0f, 0.5f},       {8, 64, 1.0f, 0.0f, 0.25f},       {32, 64, 1.0003f, 0.0f, 0.5f},
        {8, 256, 1.0f, 0.0f, 0.5f},      {16, 256, 0.9997f, 1e-5f, 0.75f}, {8, 256, 1.0f, -0.02f, 0.5f},
        {8, 256, 1.0f, 0.0f, 200.5f},    {4, 128, 1.0f, 0.0f, 0.9999f},
    };
    // The stage each program reads through set 0.
    struct Program {
        const char* text;
        DWORD stage;
    };
    static const Program kPrograms[] = {
        {"ps.1.1\ntex t0\nmov r0, t0", 0},
        {"ps.1.1\ntex t0\nmul r0, t0, v0", 0},  // blocks (the diffuse colour), not rows
        {"ps.1.4\ntexld r0, t0\ntexld r1, t1\nmad r0.rgb, r0, c1, r1", 0},
        {"ps.1.4\ntexcrd r0.rgb, t1.xyz\ntexld r1, t0\nmad r1.rgb, c0, r1_bx2, r0\nsub r0.rgb, c1, r1\n"
         "sub r2.rgb, c1, c3\ncmp r1.rgb, r0, r1, r2\ncmp r1.rgb, r1, r1, c2\nphase\ntexld r0, r1",
         1},
    };
    for (const Program& p : kPrograms) {
        for (const Case& c : kCases) {
            Bind(p.stage, c.width, c.height, Texels(c.width, c.height, 9));
            along_ = static_cast<float>(c.height);
            slope_ = c.slope;
            tilt_ = c.tilt;
            offset_ = c.offset;
            EXPECT_TRUE(Matches(p.text)) << p.text << " texture " << c.width << "x" << c.height << " offset "
                                         << c.offset << " slope " << c.slope << " tilt " << c.tilt;
        }
    }
}

// Coordinates far outside the texture and NaN ones, read directly and
// through dependent reads, on every address mode.
TEST_F(CompiledPrograms, FarAndNanCoordinatesMatchTheInterpreter) {
    for (int far : {1, 2}) {
        far_ = far;
        for (const char* text : {"ps.1.1\ntex t0\ntex t3\nmad r0, t0, c1, t3", "ps.1.4\ntexld r0, t0\ntexld r1, t3\nadd r0, r0, r1",
                                 "ps.1.4\ntexcrd r1.rgb, t0\ntexcrd r2.rgb, t0\nmul_x8 r2.rg, r2, c4.r\nphase\n"
                                 "texld r0, r1\ntexld r3, r2\nmul r0, r0, r3"}) {
            EXPECT_TRUE(Matches(text)) << text;
        }
    }
}

// Modified texel channels (every modifier, in arithmetic, dot products and
// co-issued pairs) and results at the ends of the register range and past
// them (x8 scales, -8 and 8, sums of held values), with _sat and -0, and
// coordinates (far and NaN ones too) through selections and dependent reads.
TEST_F(CompiledPrograms, TexelModifiersAndRangeEndsMatchTheInterpreter) {
    const char* const kPrograms[] = {
        "ps.1.1\ntex t0\ntex t1\nmul r0.rgb, t0_bx2, 1-t1\n+ mad_sat r0.a, -t0_bias, t1_bx2, c2",
        "ps.1.2\ntex t0\ntex t1\ndp4_x2 r1, -t0_bx2, t1_bias\ncmp r0, r1, t0, -t1_bx2",
        "ps.1.4\ntexld r0, t0\ntexld r1, t1\nmul_x8 r2, r0_bx2, c2\ncmp r3, r2, r2, -r2\ncnd_sat r0, r1.a, r3, c5\n"
        "mov r0.a, r2.b",
        "ps.1.4\ntexld r0, t0\nmul r1, r0, -c6\ncmp_sat r0, r1, r1, r0\nmov r0.a, -r1",
        "ps.1.4\ntexld r0, t0\nmul_x8 r1, r0, c2.b\nsub r2, -r1, r1\ncmp r3, r2, r1, -r1\nmov_d8 r0, r3",
        "ps.1.4\ntexld r0, t0\nmul_x8 r1, r0_bx2, c2\nadd r2, r1, r1\nsub r0, r2, r1",
        "ps.1.4\ntexcrd r1.rgb, t0\ntexld r2, t1\ncmp r3.rg, r1, r1, c0\nmad r3.rg, r2_bx2, c4, r3\nphase\n"
        "texld r0, r3\nlrp r0.a, r2.r, r0, -r3.r",
    };
    for (int far : {0, 1, 2}) {
        far_ = far;
        for (const char* text : kPrograms) EXPECT_TRUE(Matches(text)) << text;
    }
}

// `cmp d, x, x, 0` keeps x at or above 0, else 0 (row code made for the
// draw's constants takes it as a maximum, and floors the coordinates it
// gives by truncation): negative values, -0 (from -c6), NaN and far
// coordinates, one source modified alike and unalike, a -0 constant, and
// dependent reads through the kept coordinates.
TEST_F(CompiledPrograms, SourcesPickedByTheirOwnSignMatchTheInterpreter) {
    const char* const kPrograms[] = {
        "ps.1.4\ntexld r0, t0\nmul_x8 r1, r0_bx2, c2\ncmp r2, r1, r1, c6\nmov_d8 r0, r2",
        "ps.1.4\ntexld r0, t0\nmul r1, r0, -c6\ncmp r0, r1, r1, c6\ncmp r0.a, r1.a, r1.a, -c6",
        "ps.1.4\ntexld r0, t0\nmad r1, r0_bx2, c0, c7\ncmp r2, -r1, -r1, c6\ncmp r3, r1, -r1, c6\nadd r0, r2, r3",
        "ps.1.4\ntexcrd r1.rgb, t0\ntexld r2, t1\nmad r3.rg, r2_bx2, c0, r1\ncmp r3.rg, r3, r3, c6\nphase\n"
        "texld r0, r3\nmov r0.a, r3.r",
        "ps.1.4\ntexcrd r1.rgb, t0\nmul_x2 r1.rg, r1, c5\ncmp r1.rg, r1, r1, c6\nphase\ntexld r0, r1",
    };
    for (int far : {0, 1, 2}) {
        far_ = far;
        for (const char* text : kPrograms) EXPECT_TRUE(Matches(text)) << text;
    }
}

// One shader drawn again after its constants change (what it computes
// from a texel channel and constants follows the new values).
// Row code made for a draw's constants follows them too: made for the
// first, again for the second (the sums then need their holds), found again
// for the first; so does code made for the bounds they lie in (the
// second's, past them, runs the program's own).
TEST_F(CompiledPrograms, DrawsFollowChangedConstants) {
    for (const char* text :
         {"ps.1.0\ntex t0\ntex t1\nsub r1.a, c0, t1\nadd_sat r1.a, r1, c0\nmov r0.rgb, t0\n+ mov r0.a, 1-r1",
          "ps.1.0\ntex t0\ntex t1\nmul r0, t0, c0\nmad r0, t1, c0, r0\nmad r0, t0, c0, r0"}) {
        for (const bool tuned : {false, true}) {
            d3d8::SetRowCodeTuning(tuned ? 0 : d3d8::kRowCodeTuning);
            ExpectDrawsFollowConstants(text);
            d3d8::SetRowCodeTuning(d3d8::kRowCodeTuning);
        }
        d3d8::SetRowCodeBoundsTuning(0);
        ExpectDrawsFollowConstants(text);
        d3d8::SetRowCodeBoundsTuning(d3d8::kRowCodeBoundsTuning);
    }
}

// Sums of weighed texels as a blur's, drawn with row code made for each
// set of weights: sums within the register range (whose holds that code
// leaves out), ending exactly at 1, past it, negative weights and -0.
TEST_F(CompiledPrograms, WeighedSumsMatchTheInterpreter) {
    const char* const text =
        "ps.1.0\ntex t0\ntex t1\ntex t2\ntex t3\nmul r0, t0, c0\nmad r0, t1, c1, r0\n"
        "mad r0, t2, c2, r0\nmad r0, t3, c3, r0";
    static const float kWeights[][4] = {{0.12f, 0.23f, 0.3f, 0.23f}, {0.25f, 0.25f, 0.25f, 0.25f},
                                        {0.5f, 0.5f, 0.5f, 0.5f},    {-0.0f, 0.3f, 1.0f, -1.0f},
                                        {1.0f, 1.0f, -1.0f, 1.0f},   {-0.25f, -0.25f, -0.25f, -0.25f}};
    for (const auto& w : kWeights) {
        PixelConstants(
            {{w[0], w[0], w[0], w[0]}, {w[1], w[1], w[1], w[1]}, {w[2], w[2], w[2], w[2]}, {w[3], w[3], w[3], w[3]}});
        EXPECT_TRUE(Matches(text)) << w[0] << " " << w[1] << " " << w[2] << " " << w[3];
    }
}

// On a target without alpha, draws whose blending and alpha test leave the
// colours' alpha unused run row code made without r0's alpha: the same
// pixels as the interpreter's, and as the code with it where alpha is read
// (source-alpha factors, the alpha test).
TEST_F(CompiledPrograms, RowCodeWithoutAlphaMatchesTheInterpreter) {
    NewDevice(kW, kH, D3DFMT_X8R8G8B8);
    Bind(0, 16, 16, Texels(16, 16, 0));
    Bind(1, 8, 4, Texels(8, 4, 5));
    PixelConstants({{0.12f, 0.23f, 0.3f, 0.9f}, {0.23f, 0.2f, 0.1f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}});
    struct Blend {
        BOOL enable;
        DWORD src, dest;
        BOOL alphaTest;
    };
    static const Blend kBlends[] = {{FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, FALSE},
                                    {TRUE, D3DBLEND_ONE, D3DBLEND_ONE, FALSE},
                                    {TRUE, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, FALSE},
                                    {TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, FALSE},
                                    {TRUE, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, FALSE},
                                    {FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, TRUE}};
    for (DWORD stage = 0; stage < 2; ++stage) {
        Address(stage, D3DTADDRESS_CLAMP);
        Filter(stage, D3DTEXF_POINT);
    }
    for (const char* text : {"ps.1.0\ntex t0\ntex t1\nmul r0, t0, c0\nmad r0, t1, c1, r0",
                             "ps.1.1\ntex t0\ntex t1\nmul r0.rgb, t0, c0\n+ mul r0.a, t1.b, c2\nmad r0.rgb, t1, c1, r0",
                             "ps.1.4\ntexld r0, t0\ntexld r1, t1\nmul r2.a, r1.a, c2\nmad r0, r0, r2.a, c0"}) {
        for (const Blend& b : kBlends) {
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, b.enable);
            device->SetRenderState(D3DRS_SRCBLEND, b.src);
            device->SetRenderState(D3DRS_DESTBLEND, b.dest);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, b.alphaTest);
            device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            device->SetRenderState(D3DRS_ALPHAREF, 0x30);
            const std::vector<uint32_t> want = Draw(text, d3d8::ReferencePixelShaderCompiler(), 1.0f);
            ASSERT_FALSE(want.empty()) << text;
            d3d8::SetRowCodeTuning(0);
            for (d3d8::PixelCode code : {d3d8::PixelCode::Auto, d3d8::PixelCode::Avx2Generated}) {
                d3d8::SetPixelCode(code);
                EXPECT_EQ(Draw(text, d3d8::BuiltInPixelShaderCompiler(), 1.0f), want)
                    << text << "\nblend " << b.enable << " " << b.src << " " << b.dest << " alpha test " << b.alphaTest
                    << " code " << static_cast<int>(code);
            }
            d3d8::SetPixelCode(d3d8::PixelCode::Auto);
            d3d8::SetRowCodeTuning(d3d8::kRowCodeTuning);
        }
    }
}

void CompiledPrograms::ExpectDrawsFollowConstants(const char* text) {
    const std::vector<DWORD> tokens = Assemble(text);
    ASSERT_FALSE(tokens.empty());
    const auto draw = [&](d3d8::IPixelShaderCompiler& compiler) {
        d3d8::SetPixelShaderCompiler(&compiler);
        DWORD h = 0;
        EXPECT_EQ(device->CreatePixelShader(tokens.data(), &h), D3D_OK);
        device->SetPixelShader(h);
        std::vector<std::vector<uint32_t>> frames;
        for (float c : {0.25f, 0.75f, 0.25f}) {
            PixelConstants({{c, c, c, c}});
            Clear(0x80406080);
            Quad(1.0f);
            frames.push_back(BackPixels());
        }
        device->SetPixelShader(0);
        device->DeletePixelShader(h);
        return frames;
    };
    const auto want = draw(d3d8::ReferencePixelShaderCompiler());
    EXPECT_NE(want[0], want[1]);
    EXPECT_EQ(draw(d3d8::BuiltInPixelShaderCompiler()), want) << text;
}

// Random programs over both instruction sets.
TEST_F(CompiledPrograms, RandomProgramsMatchTheInterpreter) {
    std::mt19937 random(6);
    const auto pick = [&](std::initializer_list<const char*> from) {
        return std::string(from.begin()[random() % from.size()]);
    };
    bool phased = false;  // ps.1.4 reads v registers in the second phase only
    const auto source = [&](bool legacy) {
        const std::string reg = legacy   ? pick({"r0", "r1", "t0", "t1", "t2", "v0", "v1", "c0", "c2", "c5"})
                                : phased ? pick({"r0", "r1", "r2", "r3", "r4", "v0", "c0", "c2", "c5", "c7"})
                                         : pick({"r0", "r1", "r2", "r3", "r4", "c1", "c0", "c2", "c5", "c7"});
        const std::string selector = pick({"", "", "", ".r", ".g", ".b", ".a"});
        switch (random() % 7) {
            case 0: return "-" + reg + selector;
            case 1: return "1-" + reg + selector;
            case 2: return reg + "_bias" + selector;
            case 3: return "-" + reg + "_bx2" + selector;
            case 4: return reg + "_bx2" + selector;
            default: return reg + selector;
        }
    };
    const auto arithmetic = [&](bool legacy, const std::string& dest) {
        const std::string op = pick({"mov", "add", "sub", "mul", "mad", "lrp", "cnd", "cmp", "dp3", "dp4"});
        const int sources = op == "mov" ? 1 : (op == "mad" || op == "lrp" || op == "cnd" || op == "cmp") ? 3 : 2;
        std::string line = op + pick({"", "", "_sat", "_x2", "_x4", "_d2"}) + " " + dest;
        for (int k = 0; k < sources; ++k) line += ", " + source(legacy);
        return line + "\n";
    };
    int assembled = 0;
    for (int n = 0; n < 60; ++n) {
        const bool legacy = n % 2 == 0;
        std::string text = legacy ? "ps.1.3\ntex t0\ntex t1\ntexcoord t2\n" : "ps.1.4\ntexld r0, t0\ntexcrd r1.rgb, t1\n";
        phased = !legacy && n % 4 == 1;
        if (phased) text += "mad r1.rg, r1, c2, r0\nphase\ntexld r2, r1\ntexld r3, t1\n";
        for (int k = 0; k < 5; ++k) {
            const std::string dest = (legacy ? pick({"r0", "r1", "t0"}) : pick({"r0", "r1", "r2", "r4"}));
            if (random() % 4 == 0) {
                text += arithmetic(legacy, dest + ".rgb") + "+ " + arithmetic(legacy, dest + ".a");
            } else {
                text += arithmetic(legacy, dest + pick({"", "", ".rgb", ".a", ".rg", ".b"}));
            }
        }
        text += arithmetic(legacy, "r0");
        assembled += Matches(text);
    }
    EXPECT_GT(assembled, 50);
}

// Source alpha over inverse source alpha on 32-bit targets, rows of any
// length: the blend of the model over the colour the program draws.
TEST_F(CompiledPrograms, BlendedProgramsFollowTheModel) {
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        const std::string text = "ps.1.1\nmov r0, v0";
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        const std::vector<uint32_t> source = Draw(text, d3d8::BuiltInPixelShaderCompiler(), 0.5f);
        NewDevice(kW, kH, format);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        const std::vector<uint32_t> blended = Draw(text, d3d8::BuiltInPixelShaderCompiler(), 0.5f);
        ASSERT_EQ(blended.size(), source.size());
        const uint32_t back = 0x80406080 | (format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0);
        for (size_t i = 0; i < source.size(); ++i) {
            const uint32_t s = source[i], a = A(s);
            if (s == 0x80406080u) continue;  // outside the quad
            const auto over = [&](uint32_t sc, uint32_t dc) { return std::min(255u, Mul(sc, a) + Mul(dc, 255 - a)); };
            uint32_t want = Argb(over(A(s), A(back)), over(R(s), R(back)), over(G(s), G(back)), over(B(s), B(back)));
            if (format == D3DFMT_X8R8G8B8) want &= 0x00FFFFFF;
            ASSERT_EQ(blended[i], want) << format << " pixel " << i % kW << ", " << i / kW;
        }
    }
}

// The division-free byte / 255 the compiled programs read texels and the
// diffuse colour with.
TEST(CompiledPixelPrograms, ByteToUnitIsTheQuotientForEveryByte) {
    for (uint32_t b = 0; b < 256; ++b) {
        volatile float quotient = static_cast<float>(b) / 255.0f;
        EXPECT_EQ(d3d8::ByteToUnit(b), quotient) << b;
        // Held and converted back as r0 is, it is the byte again (programs
        // ending in a texture read output the texels as read).
        EXPECT_EQ(static_cast<uint32_t>(Hold(quotient, 0.0f, 1.0f) * 255.0f + 0.5f), b);
    }
}

// The generated code takes red and green where they lie in the texel (byte
// * 2^shift) with ByteToUnit's constants 2^shift smaller: the same bits as
// the byte shifted down, for every byte and every modifier's scale.
TEST(CompiledPixelPrograms, ChannelsTakenInPlaceGiveTheSameUnits) {
    for (const int shift : {8, 16}) {
        for (const float scale : {1.0f, -1.0f, 2.0f, -2.0f}) {
            const float unit = std::ldexp(1.0f, -shift);
            for (uint32_t b = 0; b < 256; ++b) {
                const auto plain = static_cast<float>(b), placed = static_cast<float>(b << shift);
                const float want = std::fma(plain, scale * 0x1.01p-8f, plain * (scale * 0x1.010102p-24f));
                const float got =
                    std::fma(placed, scale * unit * 0x1.01p-8f, placed * (scale * unit * 0x1.010102p-24f));
                ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << b << " << " << shift;
                ASSERT_EQ(want, scale * d3d8::ByteToUnit(b));
            }
        }
    }
}

// The column a point sample reads at pixel px: floor(u * size) of u = a *
// px + row, the multiply and the add each rounded once (size a power of two,
// u * size within 2^22).
int32_t ColumnAt(float a, float row, int32_t size, int32_t px) {
    volatile float product = a * static_cast<float>(px);
    volatile float u = product + row;
    return static_cast<int32_t>(std::floor(u * static_cast<float>(size)));
}

// The pieces of straight runs of rows whose u steps a little under or over
// one texel a pixel give every pixel's own floor, rows placed so that whole
// numbers fall within the rounding of pixel centres (where the floor of the
// rounded u differs from the exact value's) included, and steeper slopes
// (up to 1/2 off one texel) over rows short enough for few pieces: the
// shaded blurs' outer taps on their 200-pixel targets; slopes beyond those
// are refused.
TEST(CompiledPixelPrograms, TexelPiecesGiveEveryPixelsFloor) {
    std::mt19937 random(7);
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    const auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int rounded = 0;  // pixels whose floor differs from the exact value's
    for (int trial = 0; trial < 3000; ++trial) {
        const int32_t size = 1 << whole(3, 11);
        // Every seventh trial a steep slope over a short row (the blur's
        // taps 0.82 a pixel over 200 among them).
        const bool steep = trial % 7 == 3;
        const double d = steep            ? (trial % 2 ? -0.18 : uniform(-0.5, 0.5))
                         : trial % 5 == 0 ? -2.0 / 800
                         : trial % 5 == 1 ? 1.0 / 16 * (trial % 2 ? 1 : -1)
                                          : uniform(-0.06, 0.06);
        const auto a = static_cast<float>((1.0 + d) / size);
        const int32_t x0 = whole(-1500, 1500);
        const int32_t x1 =
            x0 + (steep ? (trial % 2 ? 199 : whole(0, static_cast<int>(std::min(1023.0, 40 / std::fabs(d)))))
                        : whole(0, 1023));
        // Even trials put a whole number on a pixel centre, up to the
        // rounding of the row.
        const int32_t at = whole(x0, x1);
        const double k = std::floor(uniform(-3.0, 3.0) * size);
        const auto row = static_cast<float>(trial % 2 == 0 ? (k + at * (1.0 + d)) / size - a * static_cast<double>(at)
                                                           : uniform(-2.0, 2.0));
        d3d8::TexelPiece pieces[d3d8::kMostTexelPieces];
        const int count = d3d8::TexelPieces(a, row, size, x0, x1, pieces);
        if (trial % 5 == 0 || (steep && trial % 2 == 1)) {
            EXPECT_GE(count, 0) << "the blur's taps: " << a << " " << row;
        }
        if (count < 0) continue;
        int32_t px = x0;
        for (int p = 0; p < count; ++p) {
            ASSERT_EQ(pieces[p].px, px);
            ASSERT_GT(pieces[p].n, 0);
            for (int32_t i = 0; i < pieces[p].n; ++i, ++px) {
                const int32_t want = ColumnAt(a, row, size, px);
                ASSERT_EQ(pieces[p].column + i, want)
                    << "a " << a << " row " << row << " size " << size << " px " << px;
                const double exact = static_cast<double>(size) * (static_cast<double>(a) * px + row);
                if (std::floor(exact) != want) ++rounded;
            }
        }
        ASSERT_EQ(px, x1 + 1);
    }
    EXPECT_GT(rounded, 0);  // the rows reached pixels where rounding decides
    d3d8::TexelPiece pieces[d3d8::kMostTexelPieces];
    EXPECT_GE(d3d8::TexelPieces(0.9f / 64, 0.3f, 64, 0, 100, pieces), 0);
    EXPECT_EQ(d3d8::TexelPieces(0.9f / 64, 0.3f, 64, 0, 1000, pieces), -1);  // too many pieces
    EXPECT_EQ(d3d8::TexelPieces(0.4f / 64, 0.3f, 64, 0, 20, pieces), -1);    // too steep
    EXPECT_EQ(d3d8::TexelPieces(1.0f / 48, 0.3f, 48, 0, 100, pieces), -1);   // not a power of two
}

// Pieces remembered from row to row: rows drifting a unit in the last place
// at a time up or down (as along a triangle whose u barely varies down it)
// across step points placed on pixel centres, cut to the two spans a
// diagonal leaves in each row, some reaching past the pixels remembered;
// planes taking turns, more of them than are remembered.  Every row's pieces
// are those TexelPieces gives for its span alone, and every pixel's own
// column.
TEST(CompiledPixelPrograms, RememberedPiecesAreEachRowsOwn) {
    struct Plane {
        float a, row, toward;
        int32_t size, at;
    };
    std::vector<Plane> planes;
    for (int k = 0; k < d3d8::kRememberedPieces + 3; ++k) {
        const int32_t size = k % 3 == 0 ? 1024 : 256;
        const double d = (k % 5 - 2) / 800.0;
        const auto a = static_cast<float>((1.0 + d) / size);
        // A whole number at pixel centre `at` (up to the rounding of the row).
        const int32_t at = 37 + k * 41;
        const auto row =
            static_cast<float>((std::floor(k * 7.3) + at * (1.0 + d)) / size - a * static_cast<double>(at));
        planes.push_back({a, row, k % 2 == 0 ? 1.0f : -1.0f, size, at});
    }
    constexpr int32_t kLo = 0, kHi = 799;
    int answered = 0, changed = 0;
    const auto check = [&](Plane& p, int y) {
        const int32_t diagonal = y * 4 / 3;
        for (const auto& [x0, x1] : {std::pair{kLo, diagonal}, std::pair{diagonal + 1, y % 7 == 0 ? 900 : kHi}}) {
            if (x0 > x1) continue;
            d3d8::TexelPiece got[d3d8::kMostTexelPieces], want[d3d8::kMostTexelPieces];
            const int count = d3d8::RememberedPieces(p.a, p.row, p.size, x0, x1, kLo, kHi, got);
            const int wanted = d3d8::TexelPieces(p.a, p.row, p.size, x0, x1, want);
            if (wanted >= 0) {
                ASSERT_EQ(count, wanted) << "row " << y << " span " << x0 << ".." << x1;
                for (int k = 0; k < count; ++k) {
                    ASSERT_EQ(got[k].px, want[k].px);
                    ASSERT_EQ(got[k].column, want[k].column);
                    ASSERT_EQ(got[k].n, want[k].n);
                }
            }
            if (count < 0) continue;
            ++answered;
            int32_t px = x0;
            for (int k = 0; k < count; ++k) {
                for (int32_t i = 0; i < got[k].n; ++i, ++px) {
                    ASSERT_EQ(got[k].column + i, ColumnAt(p.a, p.row, p.size, px))
                        << "a " << p.a << " row " << p.row << " px " << px;
                }
            }
            ASSERT_EQ(px, x1 + 1);
        }
        // The row moves on (once in a while not at all).
        const float before = p.row;
        if (y % 5 != 0) p.row = std::nextafter(p.row, p.toward);
        changed += ColumnAt(p.a, before, p.size, p.at) != ColumnAt(p.a, p.row, p.size, p.at);
    };
    // A few planes row after row, then all of them in turn.
    for (int y = 0; y < 600; ++y) {
        for (int k = 0; k < 4; ++k) check(planes[static_cast<size_t>(k)], y);
    }
    for (int y = 0; y < 100; ++y) {
        for (Plane& p : planes) check(p, y);
    }
    EXPECT_GT(answered, 0);
    EXPECT_GT(changed, 0);  // rows crossed step points
}

// Steep taps on a small target (the shaded blurs' 0.82-0.94 texels a pixel
// over 200 pixels, and 1.18) remembered from row to row: asked for their
// pixels' columns, rows reading two or more pieces get every pixel's own
// column (and a vector's more: the next pixels', past the pixels
// remembered the last column again), as many pieces as TexelPieces gives;
// rows of one piece get it; the plain pieces
// stay each row's own.  Rows drift a unit in the last place at a time
// across step points on pixel centres, in two spans a row (a diagonal).
// A slope too steep for the pixels (0.6 over 200) is refused.
TEST(CompiledPixelPrograms, RememberedColumnsOfSteepTapsAreEachPixelsOwn) {
    constexpr int32_t kLo = 0, kHi = 199, kSize = 256;
    int tabled = 0, changed = 0;
    for (const double slope : {0.82, 0.88, 0.94, 1.18, 0.6}) {
        const auto a = static_cast<float>(slope / kSize);
        // A whole number of texels at pixel `at`, the row a few units in the
        // last place below it (the drift upwards crosses it).
        const int32_t at = 61;
        float row = static_cast<float>((std::floor(slope * at) + 3.0) / kSize - a * static_cast<double>(at));
        for (int k = 0; k < 40; ++k) row = std::nextafter(row, -1.0f);
        for (int y = 0; y < 300; ++y) {
            const int32_t diagonal = y * 2 / 3;
            for (const auto& [x0, x1] : {std::pair{kLo, diagonal}, std::pair{diagonal + 1, kHi}}) {
                if (x0 > x1) continue;
                d3d8::TexelPiece got[d3d8::kMostTexelPieces], want[d3d8::kMostTexelPieces];
                const int wanted = d3d8::TexelPieces(a, row, kSize, x0, x1, want);
                const int32_t* columns = nullptr;
                const int count = d3d8::RememberedPieces(a, row, kSize, x0, x1, kLo, kHi, got, &columns);
                if (slope == 0.6) {
                    ASSERT_EQ(count, -1) << "row " << y;
                    continue;
                }
                ASSERT_EQ(count, wanted) << "slope " << slope << " row " << y << " span " << x0 << ".." << x1;
                if (columns != nullptr) {
                    ++tabled;
                    ASSERT_GE(count, 2);
                    for (int32_t px = x0; px <= x1 + 8; ++px) {
                        ASSERT_EQ(columns[px - x0], ColumnAt(a, row, kSize, std::min(px, kHi)))
                            << "slope " << slope << " row " << y << " px " << px;
                    }
                    ASSERT_EQ(d3d8::RememberedPieces(a, row, kSize, x0, x1, kLo, kHi, got), count);
                } else {
                    ASSERT_EQ(count, 1) << "slope " << slope << " row " << y;
                }
                for (int k = 0; k < count; ++k) {
                    ASSERT_EQ(got[k].px, want[k].px);
                    ASSERT_EQ(got[k].column, want[k].column);
                    ASSERT_EQ(got[k].n, want[k].n);
                }
            }
            const float before = row;
            if (y % 3 != 0) row = std::nextafter(row, 1.0f);
            changed += ColumnAt(a, before, kSize, at) != ColumnAt(a, row, kSize, at);
        }
    }
    EXPECT_GT(tabled, 0);
    EXPECT_GT(changed, 0);
}

// A blur's steep taps taking turns every row (each coming back to its own
// remembered answer), whole rows and rows cut short at either end, with
// and without their columns: every row gets the pieces TexelPieces gives
// and every pixel its own column.
TEST(CompiledPixelPrograms, SteepTapsTakingTurnsGetEachRowsOwnPieces) {
    constexpr int32_t kLo = 0, kHi = 199, kSize = 256;
    const double slopes[] = {0.82, 0.865, 0.91, 0.955, 1.0, 1.045};
    float rows[std::size(slopes)];
    for (size_t k = 0; k < std::size(slopes); ++k) rows[k] = static_cast<float>((k * 3.0 + 0.25) / kSize);
    int tabled = 0;
    for (int y = 0; y < 200; ++y) {
        const int32_t x0 = y % 4 == 1 ? y / 2 : kLo, x1 = y % 4 == 2 ? kHi - y / 2 : kHi;
        for (size_t k = 0; k < std::size(slopes); ++k) {
            const auto a = static_cast<float>(slopes[k] / kSize);
            d3d8::TexelPiece got[d3d8::kMostTexelPieces], want[d3d8::kMostTexelPieces];
            const int wanted = d3d8::TexelPieces(a, rows[k], kSize, x0, x1, want);
            const int32_t* columns = nullptr;
            const int count =
                d3d8::RememberedPieces(a, rows[k], kSize, x0, x1, kLo, kHi, got, y % 2 ? &columns : nullptr);
            ASSERT_EQ(count, wanted) << "slope " << slopes[k] << " row " << y;
            if (columns != nullptr) {
                ++tabled;
                for (int32_t px = x0; px <= x1; ++px)
                    ASSERT_EQ(columns[px - x0], ColumnAt(a, rows[k], kSize, px)) << "row " << y << " px " << px;
                continue;
            }
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(got[i].px, want[i].px);
                ASSERT_EQ(got[i].column, want[i].column);
                ASSERT_EQ(got[i].n, want[i].n);
            }
        }
        // Every few rows the taps move on (a vertical drift of the quad).
        if (y % 8 == 7) {
            for (float& r : rows) r = std::nextafter(r + 1.0f / 4096, 1.0f);
        }
    }
    EXPECT_GT(tabled, 0);
}

}  // namespace
}  // namespace d3d8test
