// Triangle rasterisation of the software device (the general path).
//
// Everything here follows the numeric model in README.md; the conformance
// tests derive their expected pixels from that text, not from this code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/Objects.h"

namespace d3d8 {

constexpr int kMaxTexCoordSets = 8;

// A vertex in screen space, after transformation (or as given, for
// pre-transformed vertices).
struct RasterVertex {
    float x, y, z, rhw;
    uint32_t diffuse;  // 0xAARRGGBB
    float tex[kMaxTexCoordSets][2];
    // Made by clipping: its attributes are those of (x, y) itself, which
    // snapping moves (the planes are solved there, see Prepare()).
    bool clipped = false;
};

struct StageState {
    DWORD colorOp, colorArg1, colorArg2;
    DWORD alphaOp, alphaArg1, alphaArg2;
    DWORD addressU, addressV;
    DWORD magFilter, minFilter;
    DWORD texCoordIndex;
    DWORD borderColor;
    const Image* texture;  // null: the texture argument is opaque white
};

// What a pixel's colour stage is given: the interpolated diffuse colour and
// the perspective-corrected texture coordinates of every set.
struct PixelInput {
    uint32_t diffuse;
    float tex[kMaxTexCoordSets][2];
};

struct RenderContext;

constexpr int kShadeBlock = 64;
// The most pixels of a row a combiner shades at once from the row's planes
// alone (IPixelCombiner::ShadeRun).
constexpr int kShadeRun = 16 * kShadeBlock;

// Up to kShadeBlock pixels of one row in structure-of-arrays form: pixel i's
// diffuse colour and the coordinates of the sets the vertices carry, those
// the colour stage reads (the lanes from `count` on hold 0).
struct PixelBlock {
    int count = 0;
    // With `planar`, the row's planes: pixel i lies in column x + i, and u
    // of set s is (ua[s] * px + urow[s]) / (qa * px + qrow), v likewise (no
    // division when `unitQ`), as the lanes are filled (FillCoordinates).
    bool planar = false;
    bool unitQ = true;
    int x = 0;
    float qa = 0, qrow = 1;
    float ua[kMaxTexCoordSets], urow[kMaxTexCoordSets], va[kMaxTexCoordSets], vrow[kMaxTexCoordSets];
    alignas(64) uint32_t diffuse[kShadeBlock];
    alignas(64) float u[kMaxTexCoordSets][kShadeBlock];
    alignas(64) float v[kMaxTexCoordSets][kShadeBlock];
};

// The colour stage of the pixel pipeline.  The fixed-function texture stage
// cascade is one; a pixel program plugs in as another.
class IPixelCombiner {
public:
    virtual ~IPixelCombiner() = default;
    // The pixel's colour (0xAARRGGBB) before alpha test and blending.
    virtual uint32_t Shade(const RenderContext& ctx, const PixelInput& in) const = 0;
    // The colours of a block of pixels at once (`out` has room for
    // kShadeBlock colours and is 64-byte aligned; those from `in.count` on
    // are not used); programs that run faster on blocks of pixels override it.
    virtual void ShadeBlock(const RenderContext& ctx, const PixelBlock& in, uint32_t* out) const;
    // The colours of up to kShadeRun pixels of a row from the block's planes
    // alone (`in.planar`; no lanes filled), into `out` (room for
    // kShadeRun colours, 64-byte aligned) or wherever they already lie: the
    // colours, or null when the combiner cannot (the pixels are then shaded
    // a block at a time).  Asked of combiners that read no diffuse colour.
    virtual const uint32_t* ShadeRun(const RenderContext&, const PixelBlock&, uint32_t*) const { return nullptr; }
    // Whether the colours depend on the diffuse colour (the block's diffuse
    // lanes are left unset when not).
    virtual bool ReadsDiffuse() const { return true; }
    // The coordinates the colours depend on: bit n for u and bit 8 + n for v
    // of t register n (the set stage n's TEXCOORDINDEX selects), or
    // kEveryCoordinate for every set the vertices carry.  The lanes of the
    // sets not read are left unset.
    virtual uint32_t ReadsCoordinates() const { return kEveryCoordinate; }
    // Of those, the ones read only through the block's planes (left out of
    // the lanes when the block has them).
    virtual uint32_t ReadsPlanesOnly() const { return 0; }
    static constexpr uint32_t kEveryCoordinate = 0xFFFFFFFFu;
};

// The u and v lanes of set `set` of a planar block, as the pixel pipeline
// fills them (lanes from `count` on 0).
void FillCoordinates(const PixelBlock& block, int set, float* u, float* v);

// Pixel i of a block as a single pixel's input.
PixelInput PixelAt(const PixelBlock& block, int i, int sets);

// Turns pixel-shader tokens into a colour stage; null when the program cannot
// be run.  The device's own interpreter serves while none is registered.
class IPixelShaderCompiler {
public:
    virtual ~IPixelShaderCompiler() = default;
    virtual std::shared_ptr<const IPixelCombiner> Compile(const std::vector<DWORD>& tokens) = 0;
};
void SetPixelShaderCompiler(IPixelShaderCompiler* compiler);
IPixelShaderCompiler* PixelShaderCompiler();

// What a vertex program writes: the clip-space position (oPos), the diffuse
// colour (oD0, 0-1 per channel: r, g, b, a) and the texture coordinates (oTn).
struct VertexProgramOutput {
    float position[4];
    float diffuse[4];
    float tex[kMaxTexCoordSets][4];
};

// One compiled vertex shader: runs on one vertex of stream 0.
class IVertexProgram {
public:
    virtual ~IVertexProgram() = default;
    virtual void Run(const uint8_t* vertex, UINT stride, const float (*constants)[4], VertexProgramOutput& out) const = 0;
    // How many texture coordinate sets (oT0 onwards) the program writes.
    virtual int TexCoordSets() const { return kMaxTexCoordSets; }
};

// Turns a vertex declaration and shader tokens into a program; null when the
// program cannot be run.  The device's own interpreter serves while none is
// registered.
class IVertexShaderCompiler {
public:
    virtual ~IVertexShaderCompiler() = default;
    virtual std::shared_ptr<const IVertexProgram> Compile(const std::vector<DWORD>& declaration,
                                                          const std::vector<DWORD>& function) = 0;
};
void SetVertexShaderCompiler(IVertexShaderCompiler* compiler);
IVertexShaderCompiler* VertexShaderCompiler();

struct RenderContext {
    Image* target = nullptr;
    Image* depth = nullptr;
    // Pixels that may be written: the viewport inside the target.
    RECT clip{};
    DWORD cullMode = D3DCULL_CCW;
    DWORD shadeMode = D3DSHADE_GOURAUD;
    bool alphaBlend = false;
    DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS, alphaRef = 0;
    bool zTest = false, zWrite = false;
    DWORD zFunc = D3DCMP_LESSEQUAL;
    DWORD colorWriteMask = 0xF;
    DWORD textureFactor = 0xFFFFFFFF;
    StageState stages[kD3DTextureStages]{};
    // Texture coordinate sets the vertices carry.
    int texCoordSets = 0;
    const IPixelCombiner* combiner = nullptr;  // null: the stage cascade
    const float (*pixelConstants)[4] = nullptr;  // the pixel shader's c registers
};

// The fixed-function stage cascade.
const IPixelCombiner& StageCascade();

// Samples stage `stage`'s texture at (u, v) with the given filter.
uint32_t SampleTexture(const StageState& stage, DWORD filter, float u, float v);

// Draws `count` primitives of `type` (triangle list, strip or fan) from
// `vertices` (enough for the count).
void DrawTriangles(const RenderContext& ctx, D3DPRIMITIVETYPE type, const RasterVertex* vertices, UINT count);

// 8-bit arithmetic of the model.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

}  // namespace d3d8
