// Vertex shaders drawn by the device: each instruction's result seen through
// the diffuse colour (or a coordinate set), expected values from the model.
#include <cmath>

#include "ShaderFixture.h"

namespace d3d8test {
namespace {

// Clip-space quad over the whole 64 x 48 viewport: the pixel-centre rule puts
// its edges half a pixel outside.
struct PosUv {
    // The order and types must match Declaration: three floats for v0, then two for v1.
    float x, y, z, u, v;
};
// Half a pixel in clip space, which is 2 units across: one pixel is 2/64 wide and 2/48 high.
constexpr float kDx = 1.0f / 64, kDy = 1.0f / 48;
std::vector<DWORD> Declaration() {
    return {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END()};
}

// c4 to c7 double as the rows of the matrix cases, c1.w = 2 feeds rcp and rsq, and c2.x fills the
// component m3x3 leaves unwritten. Changing a value means checking the expectations that use
// literals.
constexpr V kConst[8] = {{0.25f, 0.5f, 0.75f, 1.0f}, {0.5f, 0.25f, -0.5f, 2.0f}, {0.125f, 0, 0, 0},
                         {0, 0.5f, 0, 0},            {1, 0, 0, 0.5f},            {0, 1, 0, 0},
                         {0, 0, 0.5f, 0.25f},        {0.25f, 0.25f, 0.25f, 0.25f}};
// Must agree with the u and v that every vertex of the test's quad carries.
constexpr V kV1 = {0.125f, 0.375f, 0.0f, 1.0f};  // FLOAT2 (0.125, 0.375) with z 0, w 1

struct Case {
    // Appended to a common header that sets the version and writes oPos, so it holds only the
    // instructions under test.
    const char* vs;
    // Null selects the shader that passes the diffuse colour through.
    const char* ps;
    V (*expect)();
};

// Applies f to c0 and c1 component by component; the first argument is c0 even where the
// instruction names c1 first, as in the sub case.
V Op(float (*f)(float, float)) {
    return Each([&](int i) { return f(kConst[0][i], kConst[1][i]); });
}

// Components of oD0 a program does not write are expected as 1, as the mov oD0.xz case shows. In
// the coordinate case oT1 gets blue 0 - 0.5 and alpha 1 + 2, which texcoord holds to 0 and 1.
const Case kCases[] = {
    {"mov oD0, c0", nullptr, [] { return kConst[0]; }},
    {"add oD0, c0, c1", nullptr, [] { return Op([](float a, float b) { return a + b; }); }},
    {"sub oD0, c1, c0", nullptr, [] { return Op([](float a, float b) { return b - a; }); }},
    {"mul oD0, c0, c1", nullptr, [] { return Op([](float a, float b) { return a * b; }); }},
    {"mad oD0, c0, c1, v1", nullptr, [] { return Each([](int i) { return kConst[0][i] * kConst[1][i] + kV1[i]; }); }},
    {"max oD0, c0, c1", nullptr, [] { return Op([](float a, float b) { return a >= b ? a : b; }); }},
    {"min oD0, c0, -c1", nullptr, [] { return Op([](float a, float b) { return a < -b ? a : -b; }); }},
    {"slt oD0, c0, c1", nullptr, [] { return Op([](float a, float b) { return a < b ? 1.0f : 0.0f; }); }},
    {"sge oD0, c0, c1", nullptr, [] { return Op([](float a, float b) { return a >= b ? 1.0f : 0.0f; }); }},
    {"dp3 oD0, c0, v1", nullptr, [] {
         // 0.03125 + 0.1875 = 0.21875, copied to all four components; the w product is left out.
         const float d = 0.25f * 0.125f + 0.5f * 0.375f + 0.75f * 0.0f;
         return V{d, d, d, d};
     }},
    {"dp4 r0, c0, v1\nmul oD0, r0, c0", nullptr, [] {
         // The w product lifts the sum to 1.21875, more than a colour can show. Multiplying by c0
         // brings red, green and blue back below 1, where the value can be told apart.
         const float d = 0.25f * 0.125f + 0.5f * 0.375f + 0.75f * 0.0f + 1.0f * 1.0f;
         return Each([&](int i) { return d * kConst[0][i]; });
     }},
    {"rcp oD0.xy, c1.w\nrsq oD0.zw, c1.w", nullptr, [] {
         const float r = 1.0f / std::sqrt(2.0f);
         return V{0.5f, 0.5f, r, r};
     }},
    {"mov oD0.xz, c0", nullptr, [] { return V{0.25f, 1.0f, 0.75f, 1.0f}; }},
    {"mov r1, v1\nmov oD0, r1.yxwz", nullptr, [] { return V{0.375f, 0.125f, 1.0f, 0.0f}; }},
    {"m4x4 oD0, c0, c4", nullptr, [] {
         // Component r is the dot product of the vector with constant 4 + r. For r = 0 that is
         // 0.25 * 1 + 1 * 0.5 = 0.75.
         return Each([](int r) {
             const V& m = kConst[4 + r];
             return kConst[0][0] * m[0] + kConst[0][1] * m[1] + kConst[0][2] * m[2] + kConst[0][3] * m[3];
         });
     }},
    {"m3x3 r0, c0, c4\nmov r0.w, c2.x\nmov oD0, r0", nullptr, [] {
         return Each([](int r) {
             // m3x3 writes x, y and z only; w comes from the separate mov of c2.x.
             if (r == 3) return 0.125f;
             const V& m = kConst[4 + r];
             return kConst[0][0] * m[0] + kConst[0][1] * m[1] + kConst[0][2] * m[2];
         });
     }},
    // A coordinate set: texcoord shows it held to [0, 1].
    {"add oT0, v1, c0\nadd oT1, v1, c1", "ps.1.1\ntexcoord t0\ntexcoord t1\nmov r0.rg, t0\nmov r0.ba, t1",
     [] { return V{0.375f, 0.875f, 0.0f, 1.0f}; }},
};

class VertexShaders : public ShaderFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(VertexShaders, WriteTheModelsOutputs) {
    const Case& c = GetParam();
    // Loads c0 to c7, which the case's program reads at the draw.
    ASSERT_EQ(device->SetVertexShaderConstant(0, kConst, 8), D3D_OK);
    PixelShader(c.ps != nullptr ? c.ps : "ps.1.1\nmov r0, v0");
    VertexShader(Declaration(), std::string("vs.1.1\nmov oPos, v0\n") + c.vs);
    // Strip order: bottom left, top left, bottom right, top right. All four share one u, v, so v1
    // and hence the result are constant over the viewport.
    const PosUv quad[4] = {{-1 - kDx, -1 + kDy, 0, 0.125f, 0.375f},
                           {-1 - kDx, 1 + kDy, 0, 0.125f, 0.375f},
                           {1 - kDx, -1 + kDy, 0, 0.125f, 0.375f},
                           {1 - kDx, 1 + kDy, 0, 0.125f, 0.375f}};
    Clear(0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PosUv)), D3D_OK);
    const uint32_t want = Pack(c.expect());
    // Every pixel of the viewport, and only those, is drawn.
    const std::vector<uint32_t> px = BackPixels();
    // std::count returns a signed number, hence the cast of the size.
    EXPECT_EQ(std::count(px.begin(), px.end(), want), static_cast<long>(px.size())) << c.vs;
    // Repeats the check on one pixel so that a failure prints the colour actually drawn.
    EXPECT_EQ(px[0], want) << c.vs;
}

INSTANTIATE_TEST_SUITE_P(Instructions, VertexShaders, ::testing::ValuesIn(kCases));

class VertexPrograms : public ShaderFixture {};

// The texture coordinates of the clip-space quad land on texel centres: a
// 64 x 48 texture is copied one to one.
TEST_F(VertexPrograms, ClipSpaceQuadMapsTexelsOneToOne) {
    std::vector<uint32_t> texels(64 * 48);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000 | static_cast<uint32_t>(i * 2654435761u >> 8);
    Bind(0, 64, 48, texels);
    PixelShader("ps.1.1\ntex t0\nmov r0, t0");
    VertexShader(Declaration(), "vs.1.0\nmov oPos, v0\nmov oT0, v1");
    // Clip-space y points up and v down, so the top vertices have v = 0. With the half-pixel shift
    // pixel 0 reads u = 0.5/64, the centre of texel 0.
    const PosUv quad[4] = {{-1 - kDx, -1 + kDy, 0, 0, 1}, {-1 - kDx, 1 + kDy, 0, 0, 0},
                           {1 - kDx, -1 + kDy, 0, 1, 1},  {1 - kDx, 1 + kDy, 0, 1, 0}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PosUv)), D3D_OK);
    EXPECT_EQ(BackPixels(), texels);
}

// Declarations and programs the interpreter cannot run create shaders that
// draw nothing.
TEST_F(VertexPrograms, UnrunnableShadersDrawNothing) {
    const std::vector<DWORD> vs = Assemble("vs.1.1\nmov oPos, v0");
    const std::vector<DWORD> noPosition = Assemble("vs.1.1\nmov oD0, v0");
    // The first declaration reads stream 1 while DrawPrimitiveUP supplies stream 0, the second
    // names a register before selecting a stream, and the last pairs a good declaration with a
    // program that never writes oPos.
    const std::vector<std::pair<std::vector<DWORD>, std::vector<DWORD>>> cases = {
        {{D3DVSD_STREAM(1), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()}, vs},
        {{D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()}, vs},
        {{D3DVSD_STREAM(0), D3DVSD_REG(0, 7), D3DVSD_END()}, vs},
        {Declaration(), noPosition},
    };
    // A white texel makes a pixel that is drawn after all differ from the black clear.
    Bind(0, 1, 1, {0xFFFFFFFF});
    PixelShader("ps.1.1\ntex t0\nmov r0, t0");
    for (const auto& [decl, function] : cases) {
        DWORD h = 0;
        ASSERT_EQ(device->CreateVertexShader(decl.data(), function.data(), &h, 0), D3D_OK);
        device->SetVertexShader(h);
        Clear(0);
        const PosUv quad[4] = {{-1, -1, 0, 0, 0}, {-1, 1, 0, 0, 0}, {1, -1, 0, 0, 0}, {1, 1, 0, 0, 0}};
        // The draw still reports success; only the untouched target tells that nothing was drawn.
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PosUv)), D3D_OK);
        EXPECT_EQ(Pixel(3, 3), 0u);
        device->SetVertexShader(0);
        device->DeleteVertexShader(h);
    }
}

// A stride shorter than the declaration reads the missing fields as absent
// instead of past the vertex.
TEST_F(VertexPrograms, FieldsBeyondTheStrideReadAsMissing) {
    PixelShader("ps.1.1\nmov r0, v0");
    // The declared fields take 12 + 16 = 28 bytes, but the stride below is 12, so v1 would start
    // where the next vertex does and, for the last vertex, past the array.
    VertexShader({D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT4), D3DVSD_END()},
                 "vs.1.1\nmov oPos, v0\nmov oD0, v1");
    const float quad[4][3] = {{-1 - kDx, -1 + kDy, 0}, {-1 - kDx, 1 + kDy, 0}, {1 - kDx, -1 + kDy, 0}, {1 - kDx, 1 + kDy, 0}};
    Clear(0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    EXPECT_EQ(Pixel(10, 10), 0xFF000000u);  // v1 = (0, 0, 0, 1)
}

}  // namespace
}  // namespace d3d8test
