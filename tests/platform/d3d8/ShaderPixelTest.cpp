// Pixel shaders drawn by the device: every instruction and modifier, with the
// expected pixel computed here from the shader model in README.md.
#include "ShaderFixture.h"
#include "platform/d3d8/PixelProgram.h"
#include "platform/d3d8/ShaderCompilers.h"

namespace d3d8test {
namespace {

// What each case's pixels read: two one-texel textures, the diffuse colour,
// two constants and two constant coordinate sets.
constexpr uint32_t kTex0 = 0xC040A020, kTex1 = 0x30F08010, kDiffuse = 0x80FF4000;
constexpr V kC0 = {0.25f, -0.5f, 2.0f, 0.75f};
// With _bias, red and green become exactly 0, blue -0.75 and alpha 0.5, so the cmp case takes t0,
// t0, t1, t0 and shows that zero counts as not negative. The biased alpha of 0.5 likewise shows
// that cnd needs strictly more than 0.5.
constexpr V kC1 = {0.5f, 0.5f, -0.25f, 1.0f};
// Each set is u, v at one corner and u, v at the opposite one. Both corners are equal, so a set is
// constant over the quad: (0.25, 0.75) for t0 and (1.5, -0.25), outside [0, 1] on both sides, for
// t1.
constexpr std::array<float, 8> kUv = {0.25f, 0.75f, 0.25f, 0.75f, 1.5f, -0.25f, 1.5f, -0.25f};

struct In {
    // Components are indexed 0 to 3 as red, green, blue, alpha, so index 3 is what a shader's .a
    // selects.
    V t0, t1, d, c0, c1;
};

// One row of the table: a program, and the same arithmetic done on the CPU.
struct Case {
    const char* text;
    // A plain function pointer, so the lambdas can capture nothing: an expected value depends only
    // on the In it is given and on literals.
    V (*expect)(const In&);
};

V Add(const V& a, const V& b) { return Each([&](int i) { return a[i] + b[i]; }); }
V Sub(const V& a, const V& b) { return Each([&](int i) { return a[i] - b[i]; }); }
V Mul(const V& a, const V& b) { return Each([&](int i) { return a[i] * b[i]; }); }
V Scale(const V& a, float s) { return Each([&](int i) { return a[i] * s; }); }
V Neg(const V& a) { return Each([&](int i) { return -a[i]; }); }
V Comp(const V& a) { return Each([&](int i) { return 1.0f - a[i]; }); }
// Moves the midpoint to zero: 0.5 becomes 0, 0 becomes -0.5 and 1 becomes 0.5. No range is applied
// here; the caller does that on the finished result.
V Bias(const V& a) { return Each([&](int i) { return a[i] - 0.5f; }); }
// Spreads [0, 1] over [-1, 1], so 0.25 becomes -0.5 and 0.5 becomes 0.
V Bx2(const V& a) { return Each([&](int i) { return 2.0f * a[i] - 1.0f; }); }
// In the sub_sat case only red of t1 - t0 is positive (0xF0 - 0x40); the other three channels are
// negative and become 0 before c1 is added.
V Sat(const V& a) { return Each([&](int i) { return Hold(a[i], 0.0f, 1.0f); }); }
V Rep(const V& a, int c) { return {a[c], a[c], a[c], a[c]}; }
V Splat(float v) { return {v, v, v, v}; }
// Leaves out component 3; the dp4 case adds that product itself.
float Dot3(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// ps.1.0-1.3 hold arithmetic results to [-1, 1].
V R1(const V& v) { return Range(v, 1.0f); }
// The wider range the ps.1.4 cases use for their arithmetic results.
V R8(const V& v) { return Range(v, 8.0f); }

// The range is applied after the destination scale and once per instruction, not once at the end.
// In the case adding t0 and t1 and then subtracting t1, red is 64/255 + 240/255 = 1.19, held to 1,
// which leaves 0.059 instead of t0's 0.251. The ps.1.4 case with the same sum keeps 1.19 and gets
// 0.251 back before doubling. A new case must nest R1 or R8 the same way.
const Case kCases[] = {
    {"ps.1.1\nmov r0, v0", [](const In& in) { return in.d; }},
    {"ps.1.0\ntex t0\nadd r0, t0, c0", [](const In& in) { return R1(Add(in.t0, in.c0)); }},
    {"ps.1.1\ntex t0\ntex t1\nsub r0, t0, t1", [](const In& in) { return R1(Sub(in.t0, in.t1)); }},
    {"ps.1.1\ntex t0\ntex t1\nmul r0, t0, t1", [](const In& in) { return R1(Mul(in.t0, in.t1)); }},
    {"ps.1.1\ntex t0\ntex t1\nmad r0, t0, c0, t1", [](const In& in) { return R1(Add(Mul(in.t0, in.c0), in.t1)); }},
    {"ps.1.1\ntex t0\ntex t1\ndp3 r0, t0_bx2, t1_bx2",
     [](const In& in) { return R1(Splat(Dot3(Bx2(in.t0), Bx2(in.t1)))); }},
    {"ps.1.2\ntex t0\ndp4 r0, t0, c1",
     [](const In& in) { return R1(Splat(Dot3(in.t0, in.c1) + in.t0[3] * in.c1[3])); }},
    {"ps.1.2\ntex t0\ntex t1\ncmp r0, c1_bias, t0, t1",
     [](const In& in) { return Each([&](int i) { return Bias(in.c1)[i] >= 0.0f ? in.t0[i] : in.t1[i]; }); }},
    {"ps.1.1\ntex t0\ntex t1\nmov r0, c0\ncnd r0, r0.a, t0, t1",
     [](const In& in) { return in.c0[3] > 0.5f ? in.t0 : in.t1; }},
    {"ps.1.1\ntex t0\ntex t1\nmov r0, c1_bias\ncnd r0, r0.a, t0, t1",
     [](const In& in) { return in.c1[3] - 0.5f > 0.5f ? in.t0 : in.t1; }},
    {"ps.1.1\ntex t0\ntex t1\nlrp r0, c0, t0, t1",
     [](const In& in) { return R1(Each([&](int i) { return in.c0[i] * in.t0[i] + (1.0f - in.c0[i]) * in.t1[i]; })); }},
    // Source modifiers and selectors.
    {"ps.1.1\ntex t0\nadd r0, t0, -c1", [](const In& in) { return R1(Add(in.t0, Neg(in.c1))); }},
    {"ps.1.1\ntex t0\nmov r0, 1-t0", [](const In& in) { return Comp(in.t0); }},
    {"ps.1.1\ntex t1\nadd r0, t1_bias, c1", [](const In& in) { return R1(Add(Bias(in.t1), in.c1)); }},
    {"ps.1.1\ntex t1\nadd r0, -t1_bias, c1", [](const In& in) { return R1(Add(Neg(Bias(in.t1)), in.c1)); }},
    {"ps.1.1\ntex t0\nadd r0, t0_bx2, c1", [](const In& in) { return R1(Add(Bx2(in.t0), in.c1)); }},
    {"ps.1.1\ntex t0\nadd r0, -t0_bx2, c1", [](const In& in) { return R1(Add(Neg(Bx2(in.t0)), in.c1)); }},
    {"ps.1.1\ntex t0\nmov r0, t0.a", [](const In& in) { return Rep(in.t0, 3); }},
    {"ps.1.1\ntex t0\nmov r0, t0.b", [](const In& in) { return Rep(in.t0, 2); }},
    // Destination modifiers, the range, saturation.
    {"ps.1.1\ntex t0\ntex t1\nmul_x2 r0, t0, t1", [](const In& in) { return R1(Scale(Mul(in.t0, in.t1), 2)); }},
    {"ps.1.1\ntex t0\ntex t1\nmul_x4 r0, t0, t1", [](const In& in) { return R1(Scale(Mul(in.t0, in.t1), 4)); }},
    {"ps.1.1\ntex t0\ntex t1\nadd_d2 r0, t0, t1", [](const In& in) { return R1(Scale(Add(in.t0, in.t1), 0.5f)); }},
    {"ps.1.1\ntex t0\ntex t1\nsub_sat r1, t1, t0\nadd r0, r1, c1",
     [](const In& in) { return R1(Add(Sat(Sub(in.t1, in.t0)), in.c1)); }},
    {"ps.1.1\ntex t0\ntex t1\nadd r1, t0, t1\nsub r0, r1, t1",
     [](const In& in) { return R1(Sub(R1(Add(in.t0, in.t1)), in.t1)); }},
    {"ps.1.4\ntexld r0, t0\ntexld r1, t1\nadd r2, r0, r1\nsub_x2 r0, r2, r1",
     [](const In& in) { return R8(Scale(Sub(R8(Add(in.t0, in.t1)), in.t1), 2)); }},
    {"ps.1.4\ntexld r1, t1\nmul_x8 r2, r1, c0\nmul_d8 r0, r2, c1",
     [](const In& in) { return R8(Scale(Mul(R8(Scale(Mul(in.t1, in.c0), 8)), in.c1), 0.125f)); }},
    // Write masks and co-issue: the pair reads its sources before either writes.
    {"ps.1.1\ntex t0\ntex t1\nmov r0, t1\nmov r0.rg, t0",
     [](const In& in) { return V{in.t0[0], in.t0[1], in.t1[2], in.t1[3]}; }},
    {"ps.1.1\ntex t0\ntex t1\nmov r0, t1\nmov r0.rgb, t0\n+ mov r0.a, r0.b",
     [](const In& in) { return V{in.t0[0], in.t0[1], in.t0[2], in.t1[2]}; }},
    // Texture coordinates: texcoord holds them to [0, 1] with w 1; texcrd
    // passes them; a missing set reads 0.
    {"ps.1.1\ntexcoord t0\ntexcoord t1\nmov r0.rg, t0\n+ mov r0.a, t1.a\nmov r0.b, t1.r",
     [](const In&) { return V{0.25f, 0.75f, 1.0f, 1.0f}; }},
    {"ps.1.4\ntexcrd r0.rgb, t0.xyz\ntexcrd r1, t1.xyw\nadd r0.a, r1.r, c1.r", [](const In&) {
         // Blue is 0 because the quad's sets carry only u and v. Alpha is t1's unclamped 1.5 plus
         // c1's 0.5; had the coordinate been held to [0, 1], the sum would be 1.5.
         return V{0.25f, 0.75f, 0.0f, Hold(1.5f + 0.5f, -8.0f, 8.0f)};
     }},
    {"ps.1.4\ntexcrd r0.rgb, t2\nmov r0.a, c1", [](const In&) { return V{0, 0, 0, 1}; }},
    {"ps.1.4\ndef c1, 0.0, 1.0, 0.5, 0.25\ntexld r0, t0\nmul r0, r0, c1",
     [](const In& in) { return R8(Mul(in.t0, V{0.0f, 1.0f, 0.5f, 0.25f})); }},
};

class PixelShaders : public ShaderFixture, public ::testing::WithParamInterface<Case> {};

// Draws one quad with the case's program and compares it with the expectation packed into a pixel.
TEST_P(PixelShaders, DrawTheModelsPixel) {
    const Case& c = GetParam();
    // One-texel textures give the same texel at whatever coordinate is read, so t1's position
    // outside [0, 1] cannot affect the cases that sample.
    Bind(0, 1, 1, {kTex0});
    Bind(1, 1, 1, {kTex1});
    PixelConstants({kC0, kC1});
    PixelShader(c.text);
    Clear(0x12345678);
    // Covers columns 1 to 4 and rows 1 to 3; the right and bottom limits are exclusive.
    TwoSetQuad(1, 1, 5, 4, kDiffuse, kUv);
    // The inputs go through the fixture's conversions first, so each expect function works on
    // floats as the shader does and only the final result is packed.
    const In in{Texel(kTex0), Texel(kTex1), Texel(kDiffuse), Constant(kC0), Constant(kC1)};
    EXPECT_EQ(Pixel(2, 2), Pack(c.expect(in))) << c.text;
    // The last pixel inside the quad, at its bottom right corner.
    EXPECT_EQ(Pixel(4, 3), Pack(c.expect(in))) << c.text;
    // One column past the quad: the clear colour must survive there.
    EXPECT_EQ(Pixel(5, 3), 0x12345678u) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Instructions, PixelShaders, ::testing::ValuesIn(kCases));

class PixelSampling : public ShaderFixture {};

// A dependent read in the second phase samples with the stage's filter and
// addressing.
TEST_F(PixelSampling, DependentReadsFollowTheStageStates) {
    // Only red varies, with uneven steps, so the red channel alone tells which texels were read
    // and with what weights.
    const std::vector<uint32_t> texels = {0xFF100000, 0xFF400000, 0xFF800000, 0xFFF00000};
    Bind(0, 4, 1, texels);
    Bind(1, 4, 1, texels);
    // The first phase adds c0 to the coordinates and the second samples with the sum. In texld r0,
    // r1 the destination number picks the stage, so stage 0's states apply although the
    // coordinates come from r1.
    PixelShader("ps.1.4\ntexcrd r1.rgb, t0\nadd r1.rg, r1, c0\nphase\ntexld r0, r1\n");
    struct Setting {
        DWORD address, filter;
        // Reaches the shader as c0.r and moves u only.
        float shift;
    };
    // A shift of 0.5 gives u = 0.8 and texel 3, still inside. A shift of 0.875 gives 1.175, or
    // texel 4, one past the end: wrap reads texel 0, while clamp and mirror read texel 3.
    const Setting settings[] = {{D3DTADDRESS_WRAP, D3DTEXF_POINT, 0.5f},  {D3DTADDRESS_WRAP, D3DTEXF_POINT, 0.875f},
                                {D3DTADDRESS_CLAMP, D3DTEXF_POINT, 0.875f}, {D3DTADDRESS_MIRROR, D3DTEXF_POINT, 0.875f},
                                {D3DTADDRESS_WRAP, D3DTEXF_LINEAR, 0.1f},  {D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, 0.7f}};
    for (const Setting& s : settings) {
        Address(0, s.address);
        Filter(0, s.filter);
        PixelConstants({{s.shift, 0, 0, 0}});
        TwoSetQuad(0, 0, 2, 1, 0xFFFFFFFF, {0.3f, 0.5f, 0.3f, 0.5f, 0, 0, 0, 0});
        // Follows the shader's limits: the constant is held to [-1, 1] and the ps.1.4 sum to [-8,
        // 8].
        const float u = Hold(0.3f + Hold(s.shift, -1, 1), -8, 8);
        uint32_t want = 0;
        if (s.filter == D3DTEXF_POINT) {
            const int x = static_cast<int>(std::floor(u * 4.0f));
            // The short forms hold for these settings only: clamp needs no lower bound because u
            // is positive, and 7 - x mirrors only x from 4 to 7.
            const int i = s.address == D3DTADDRESS_CLAMP ? std::min(x, 3) : s.address == D3DTADDRESS_MIRROR ? 7 - x : x & 3;
            want = texels[static_cast<size_t>(i)];
        } else {
            // Position in 1/256 texel: u * 4 * 256, less half a texel because texel centres lie at
            // halves. For u = 0.4 this is 281.6, rounded to 282, hence texel 1 with a weight of 26
            // for its right neighbour.
            const int fu = static_cast<int>(std::nearbyint(u * 1024.0f - 128.0f));
            const int x = fu >> 8, fx = fu & 255;
            auto at = [&](int i) { return texels[static_cast<size_t>(s.address == D3DTADDRESS_CLAMP ? std::clamp(i, 0, 3) : i & 3)]; };
            // The two weights add up to 256 and 128 rounds to nearest. At u = 0.4 red is (64 * 230
            // + 128 * 26 + 128) >> 8 = 71.
            const uint32_t top = (R(at(x)) * static_cast<uint32_t>(256 - fx) + R(at(x + 1)) * static_cast<uint32_t>(fx) + 128) >> 8;
            want = 0xFF000000 | top << 16;  // the two rows are the same texels
        }
        EXPECT_EQ(Pixel(1, 0), want) << s.address << " " << s.filter << " " << s.shift;
    }
}

// Bilinear reads on texel centres read those texels alone, at a size that is
// not a power of two, for a pre-transformed quad and for a clip-space quad
// half a pixel up and left of the viewport (clipped at its edges), with the
// interpreter and every form of the compiled programs.
TEST_F(PixelSampling, BilinearReadsOnTexelCentresReadThoseTexelsAlone) {
    constexpr UINT w = 61, h = 47;
    std::vector<uint32_t> texels(w * h);
    // Multiplying by an odd number and then applying xor are both reversible in 32 bits, so no two
    // texels are equal and reading a neighbour shows up.
    for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = i * 2654435761u ^ 0x5A3C96E1u;
    Bind(0, w, h, texels);
    Filter(0, D3DTEXF_LINEAR);
    Address(0, D3DTADDRESS_CLAMP);
    const std::vector<DWORD> tokens = Assemble("ps.1.4\ntexld r0, t0\n");
    ASSERT_FALSE(tokens.empty());
    // The viewport is cut to the texture's size, so clip space spans exactly one pixel per texel.
    const D3DVIEWPORT8 viewport{0, 0, w, h, 0, 1};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    struct XyzTex {
        float x, y, z, u, v;
    };
    // A pixel is 2/w wide in clip space, so 1/w is half of one. Pixel 0 then gets u = 0.5/61, the
    // centre of texel 0; without the shift it would fall on the texel's edge and blend neighbours.
    const float l = -1 - 1.0f / w, r = 1 - 1.0f / w, t = 1 + 1.0f / h, b = -1 + 1.0f / h;
    const XyzTex clipSpace[4] = {{l, t, 0.5f, 0, 0}, {r, t, 0.5f, 1, 0}, {l, b, 0.5f, 0, 1}, {r, b, 0.5f, 1, 1}};
    // Returns nothing because the ASSERT macros return from the function they stand in; a failure
    // here leaves only the lambda.
    const auto draw = [&](bool transformed) {
        if (!transformed) {
            TwoSetQuad(0, 0, w, h, 0xFFFFFFFF, {0, 0, 1, 1, 0, 0, 1, 1});
            return;
        }
        ASSERT_EQ(device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, clipSpace, sizeof(XyzTex)), D3D_OK);
    };
    const std::pair<d3d8::IPixelShaderCompiler*, d3d8::PixelCode> ways[] = {
        {&d3d8::ReferencePixelShaderCompiler(), d3d8::PixelCode::Auto},
        {&d3d8::BuiltInPixelShaderCompiler(), d3d8::PixelCode::Auto},
        {&d3d8::BuiltInPixelShaderCompiler(), d3d8::PixelCode::Avx512},
        {&d3d8::BuiltInPixelShaderCompiler(), d3d8::PixelCode::Avx2},
        {&d3d8::BuiltInPixelShaderCompiler(), d3d8::PixelCode::Baseline},
        {&d3d8::BuiltInPixelShaderCompiler(), d3d8::PixelCode::Avx2Generated}};
    // The shader is created anew after each switch of compiler and code form, always from the same
    // tokens.
    for (const auto& [compiler, code] : ways) {
        d3d8::SetPixelShaderCompiler(compiler);
        d3d8::SetPixelCode(code);
        DWORD shader = 0;
        ASSERT_EQ(device->CreatePixelShader(tokens.data(), &shader), D3D_OK);
        device->SetPixelShader(shader);
        for (bool transformed : {false, true}) {
            // Wipes the previous pass, whose correct pixels would otherwise hide a draw that did
            // nothing.
            Clear(0);
            draw(transformed);
            const auto px = BackPixels();
            int wrong = 0;
            for (UINT y = 0; y < h; ++y) {
                // The back buffer's rows are kWidth pixels apart, the texture's w. Mismatches are
                // counted so that a failure gives one message instead of up to 2867.
                for (UINT x = 0; x < w; ++x) wrong += px[y * kWidth + x] != texels[y * w + x];
            }
            EXPECT_EQ(wrong, 0) << (compiler == &d3d8::ReferencePixelShaderCompiler() ? "interpreter" : "compiled") << " code "
                                << static_cast<int>(code) << (transformed ? " clip-space" : " pre-transformed");
        }
        device->SetPixelShader(0);
        device->DeletePixelShader(shader);
    }
    // Both settings are made outside the device and would otherwise carry over into later tests.
    d3d8::SetPixelShaderCompiler(nullptr);
    d3d8::SetPixelCode(d3d8::PixelCode::Auto);
}

// Programs the device cannot run leave the target as it was.
TEST_F(PixelSampling, ProgramsTheInterpreterCannotRunDrawNothing) {
    // CreatePixelShader is given no length, so each array has to bring its own end token as its
    // last element.
    const DWORD noOutput[] = {0xFFFF0101, 0x00000042, 0x800F0000 | 3u << 28, 0x0000FFFF};
    const DWORD badRegister[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40005, 0x0000FFFF};
    const DWORD vertexOp[] = {0xFFFF0101, 0x00000006, 0x800F0000, 0xA0E40000, 0x0000FFFF};
    const DWORD threeIssued[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40000, 0x40000001, 0x80080000,
                                 0xA0E40000, 0x40000001, 0x80040000, 0xA0E40000, 0x0000FFFF};
    for (const DWORD* tokens : {noOutput, badRegister, vertexOp, threeIssued}) {
        DWORD h = 0;
        // Creation is expected to succeed; that a program cannot run shows only when something is
        // drawn with it.
        ASSERT_EQ(device->CreatePixelShader(tokens, &h), D3D_OK);
        device->SetPixelShader(h);
        Clear(0xFF203040);
        // The quad covers the pixel checked below and its diffuse is white, so output of any other
        // colour than the clear's would be noticed.
        TwoSetQuad(0, 0, 4, 4, 0xFFFFFFFF, kUv);
        EXPECT_EQ(Pixel(1, 1), 0xFF203040u);
        device->SetPixelShader(0);
        device->DeletePixelShader(h);
    }
}

}  // namespace
}  // namespace d3d8test
