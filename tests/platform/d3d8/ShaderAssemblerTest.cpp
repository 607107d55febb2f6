// The shader assembler: text to Direct3D 8 tokens, and its errors.
#include "ShaderFixture.h"
#include "platform/d3d8/D3DXErrors.h"

namespace d3d8test {
namespace {

// Parameter tokens written out field by field: register type in bits 28-30,
// write mask 16-19, swizzle 16-23, source modifier 24-27, result modifier
// 20-23, shift 24-27; bit 31 set.
constexpr DWORD Dst(DWORD type, DWORD n, DWORD mask = 0xF, DWORD mods = 0) {
    // Fields are ORed in without masking, so each argument must already fit. `mods` arrives
    // shifted into bits 20-27, while `mask` and `type` are shifted here. `Dst(kOD, 0, 0x8)` gives
    // 0xD0080000: bit 31, type 5, and the w bit of the mask.
    return 0x80000000u | type << 28 | mask << 16 | mods | n;
}
// The swizzle holds two bits per component, x lowest, so 0xE4 (11 10 01 00) reads xyzw unchanged.
// Unlike `mods` in `Dst`, `modifier` is passed as a bare number and shifted here.
constexpr DWORD Src(DWORD type, DWORD n, DWORD swizzle = 0xE4, DWORD modifier = 0) {
    return 0x80000000u | type << 28 | swizzle << 16 | modifier << 24 | n;
}
constexpr DWORD kR = 0, kV = 1, kC = 2, kT = 3, kPos = 4, kOD = 5, kOT = 6;

TEST(ShaderAssembler, VertexTextWithTabsSpacesAndComments) {
    const std::string text =
        "vs.1.1\t\t\n"
        "// a comment line\n"
        "\n"
        "mov oPos, v0\t\t\n"
        "add r0, v1 , c0 ; trailing comment\n"
        "\tmax r1.xy, -r0 , c4.yxzw\n"
        "m4x4 oT0, v0, c8\n"
        "rcp oD0.w, r1.y\n"
        "\t\t\n";
    // `.yxzw` becomes 0xE1 (11 10 00 01), and a single `.y` is replicated into all four fields as
    // 0x55. Comments and blank lines must leave no token between the version token and the closing
    // 0x0000FFFF.
    const std::vector<DWORD> want = {
        0xFFFE0101,
        0x00000001, Dst(kPos, 0), Src(kV, 0),
        0x00000002, Dst(kR, 0), Src(kV, 1), Src(kC, 0),
        0x0000000B, Dst(kR, 1, 0x3), Src(kR, 0, 0xE4, 1), Src(kC, 4, 0xE1),
        0x00000014, Dst(kOT, 0), Src(kV, 0), Src(kC, 8),
        0x00000006, Dst(kOD, 0, 0x8), Src(kR, 1, 0x55),
        0x0000FFFF,
    };
    // Comparing whole vectors also catches a surplus or missing token, not just a wrong one.
    EXPECT_EQ(Assemble(text), want);
}

TEST(ShaderAssembler, PixelModifiersMasksCoIssueAndDef) {
    const std::string text =
        "ps.1.1\n"
        "def c7, 1.0, -0.5, 0.25, 0\n"
        "tex t0\n"
        "texcoord t1\n"
        "sub r1.a, c0, t1\n"
        "add_sat r1.a, r1, c0\n"
        "mul_x2 r0.rgb, t0_bx2, -t1_bias\n"
        "+ mov r0.a, 1-r1\n"
        "mad_d2 r0.rg, t0.a, c7.b, -r0_bx2\n";
    // `def` stores its constants as raw float bits, so they are copied rather than converted:
    // -0.5f must come out as 0xBF000000, where a cast to an integer would give 0.
    const auto f = [](float v) {
        DWORD d;
        std::memcpy(&d, &v, 4);
        return d;
    };
    // `_sat` sets 0x00100000, and the result scale is a signed four-bit shift: 1 for `_x2`, 0xF
    // (-1) for `_d2`. The `+` pairing sets bit 30 of the second instruction's own token, turning
    // 0x00000001 into 0x40000001.
    const std::vector<DWORD> want = {
        0xFFFF0101,
        0x00000051, Dst(kC, 7), f(1.0f), f(-0.5f), f(0.25f), f(0.0f),
        0x00000042, Dst(kT, 0),
        0x00000040, Dst(kT, 1),
        0x00000003, Dst(kR, 1, 0x8), Src(kC, 0), Src(kT, 1),
        0x00000002, Dst(kR, 1, 0x8, 0x00100000), Src(kR, 1), Src(kC, 0),
        0x00000005, Dst(kR, 0, 0x7, 0x01000000), Src(kT, 0, 0xE4, 4), Src(kT, 1, 0xE4, 3),
        0x40000001, Dst(kR, 0, 0x8), Src(kR, 1, 0xE4, 6),
        0x00000004, Dst(kR, 0, 0x3, 0x0F000000), Src(kT, 0, 0xFF), Src(kC, 7, 0xAA), Src(kR, 0, 0xE4, 5),
        0x0000FFFF,
    };
    EXPECT_EQ(Assemble(text), want);
}

TEST(ShaderAssembler, Ps14TexcrdTexldPhaseAndCmp) {
    const std::string text =
        "ps.1.4\n"
        "texcrd r0.rgb, t0.xyz\n"
        "texld r1, t1\n"
        "cmp r1.rgb, r0, r1, r2\n"
        "phase\n"
        "texld r0, r1\n"
        "texcrd r2, t3.xyw\n";
    // Three-component selectors repeat their last component in the fourth field: `.xyz` is 0xA4
    // and `.xyw` is 0xF4. A `texld` source written without a selector gets 0xA4 too, not the usual
    // 0xE4.
    const std::vector<DWORD> want = {
        0xFFFF0104,
        0x00000040, Dst(kR, 0, 0x7), Src(kT, 0, 0xA4),
        0x00000042, Dst(kR, 1), Src(kT, 1, 0xA4),
        0x00000058, Dst(kR, 1, 0x7), Src(kR, 0), Src(kR, 1), Src(kR, 2),
        0x0000FFFD,
        0x00000042, Dst(kR, 0), Src(kR, 1, 0xA4),
        0x00000040, Dst(kR, 2), Src(kT, 3, 0xF4),
        0x0000FFFF,
    };
    EXPECT_EQ(Assemble(text), want);
}

// Everything the device cannot run is an error naming its line.
TEST(ShaderAssembler, UnsupportedTextFailsNamingTheLine) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"", "line 1"},
        {"vs.2.0\nmov oPos, v0\n", "line 1"},
        {"mov oPos, v0\n", "line 1"},
        {"vs.1.1\nmov oPos, v0\nlit r0, v1\n", "line 3"},
        {"vs.1.1\nfrc r0, v1\n", "line 2"},
        {"vs.1.1\nmov oPos, c[a0.x]\n", "line 2"},
        {"vs.1.1\nmov oFog, v0\n", "line 2"},
        {"vs.1.1\nmov oT8, v0\n", "line 2"},
        {"vs.1.1\nmov r12, v0\n", "line 2"},
        {"vs.1.1\nmov oPos, v0_bx2\n", "line 2"},
        {"vs.1.1\nmov oPos, v0\nmov v1, r0\n", "line 3"},
        {"vs.1.0\nmov r0.yx, v0\n", "line 2"},
        {"ps.1.1\ntex t0\ntexbem t1, t0\n", "line 3"},
        {"ps.1.1\nmov r0, t0.xy\n", "line 2"},
        {"ps.1.1\nmov r2, t0\n", "line 2"},
        {"ps.1.1\ncmp r0, t0, t1, t2\n", "line 2"},
        {"ps.1.1\ntexld r0, t0\n", "line 2"},
        {"ps.1.3\nmul_x8 r0, t0, t1\n", "line 2"},
        {"ps.1.1\nmul_x3 r0, t0, t1\n", "line 2"},
        {"ps.1.1\n+mov r0, t0\n", "line 2"},
        {"ps.1.1\nmov r0, c0, c1\n", "line 2"},
        {"ps.1.1\nmov r0 , \n", "line 2"},
        {"ps.1.1\ndef c0, 1, 2, x, 4\n", "line 2"},
        {"ps.1.4\ntex t0\n", "line 2"},
        {"ps.1.4\ntexld r0, r1\n", "line 2"},
        {"ps.1.4\nmov r0, t0\n", "line 2"},
        {"ps.1.4\ntexld r0, t0_bx2\n", "line 2"},
        {"ps.1.4\ntexcrd r0, t0.xy\n", "line 2"},
        {"ps.1.4\nphase\nphase\n", "line 3"},
        {"ps.1.4\ntexld r6, t0\n", "line 2"},
        {"ps.1.1\nmov r0, 1-t0_bx2\n", "line 2"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(Assemble(c.text, &error).empty()) << c.text;
        EXPECT_EQ(error.rfind(std::string(c.line) + ":", 0), 0u) << c.text << " -> " << error;
    }
}

// A test can make the assembler refuse instructions, as an older one would.
TEST(ShaderAssembler, RefusedInstructionsFailUntilTheSettingsAreReset) {
    const std::string text = "ps.1.4\ntexcrd r0.rgb, t0.xyz\nphase\ntexld r0, r0\n";
    // This proves the text is valid first, so the later failure can only come from the setting.
    ASSERT_FALSE(Assemble(text).empty());
    // The setting outlives this statement until `ResetSettings`. The checks in between are
    // EXPECTs, which carry on after a failure, so the reset is still reached.
    d3d8::CurrentSettings().refusedShaderInstructions = {"phase"};
    std::string error;
    EXPECT_TRUE(Assemble(text, &error).empty());
    EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
    // A program without the refused instruction must still assemble while the refusal is in force.
    EXPECT_FALSE(Assemble("ps.1.1\ntex t0\nmov r0, t0\n").empty());
    d3d8::ResetSettings();
    EXPECT_FALSE(Assemble(text).empty());
}

TEST(ShaderAssembler, ReportsTheFailureCodeAndHandsOutBuffers) {
    const char text[] = "ps.1.1\nbogus r0, t0\n";
    // A non-null dummy, never dereferenced, lets the check below show that a failing call
    // overwrites the pointer with null.
    ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(1);
    EXPECT_EQ(D3DXAssembleShader(text, sizeof text - 1, 0, nullptr, &code, nullptr), D3DXERR_INVALIDDATA);
    EXPECT_EQ(code, nullptr);
    char name[64];
    D3DXGetErrorStringA(D3DXERR_INVALIDDATA, name, sizeof name);
    EXPECT_STREQ(name, "D3DXERR_INVALIDDATA");
    // With nowhere to put the code, the call itself is invalid, a different error from the one for
    // bad text.
    EXPECT_EQ(D3DXAssembleShader(text, 4, 0, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // The length bounds the text: what lies beyond it is not read.
    ASSERT_EQ(D3DXAssembleShader(text, 6, 0, nullptr, &code, nullptr), D3D_OK);
    // Six characters cover just "ps.1.1", so the result is two four-byte tokens, version and end;
    // reading on into `bogus` would have failed.
    EXPECT_EQ(code->GetBufferSize(), 8u);
    // The buffer starts with one reference, so the count goes 2, 1, 0, and `code` must not be used
    // after the last release.
    code->AddRef();
    EXPECT_EQ(code->Release(), 1u);
    EXPECT_EQ(code->Release(), 0u);
}

}  // namespace
}  // namespace d3d8test
