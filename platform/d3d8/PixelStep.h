// The steps compiled pixel programs run over blocks of pixels, and the
// workspace slots they read and write: shared by the step loops
// (PixelShader.cpp) and the code generated for them (BlockCode.cpp).
#pragma once

#include <cstdint>

#include "platform/d3d8/Rasterizer.h"
#include "platform/d3d8/ShaderTokens.h"

namespace d3d8::pixel {

using shader::kModNone;
using shader::kNop;

constexpr int kBlock = kShadeBlock;
constexpr int kTemps = 6, kTextures = 6, kConstants = 8;

// Lane slots of a block's workspace, four a register.
constexpr int kTempSlot = 0;                            // r0-r5
constexpr int kTexSlot = kTempSlot + kTemps * 4;        // t0-t5 of ps.1.0-1.3
constexpr int kDiffuseSlot = kTexSlot + kTextures * 4;  // v0
constexpr int kResultSlot = kDiffuseSlot + 4;           // results held back for a pair: 2 x 4
constexpr int kStageSlot = kResultSlot + 8;             // modified or spread sources: 3 x 4
constexpr int kSlots = kStageSlot + 12;
// Past the registers, the workspace keeps the constants as read (held to
// [-1, 1]) spread over a block, then 0 and 1, then what is computed from
// those alone, once a draw.
constexpr int kConstSlot = kSlots;
constexpr int kZeroSlot = kConstSlot + kConstants * 4;
constexpr int kOneSlot = kZeroSlot + 1;
constexpr int kFoldSlot = kOneSlot + 1;
constexpr int kFolds = 16;
constexpr int kWorkSlots = kFoldSlot + kFolds;
// What a step reads: a workspace slot, or the block's coordinates (u then v
// of t0-t5).
constexpr int kCoordPlace = kWorkSlots;

// Texel reads keep their texels for the output (the last one is scratch for
// reads beyond that); after them, the diffuse colours stand as one more set
// (v0's channels are bytes / 255 as texels' are).
constexpr int kTexelSets = 8;
constexpr int kDiffuseTexels = kTexelSets + 1;
constexpr int kAllTexels = kDiffuseTexels + 1;
// Liveness marks: lane slots, then texel sets.
constexpr int kLive = kSlots + kAllTexels;

constexpr int kChannelShift[4] = {16, 8, 0, 24};  // x y z w = r g b a

// What a block runs: the operations broken into steps over whole blocks of
// lanes, each component on its own, sources as places (workspace slots or
// coordinates) with their modifiers.
enum class StepKind : uint8_t { Arith, Dot, Copy, Unpack, Sample };

struct Step {
    StepKind kind = StepKind::Copy;
    bool modified = false;  // some source has a modifier
    DWORD opcode = kNop;    // Arith: the instruction; Dot: kDp3 or kDp4
    uint8_t sources = 0;
    uint16_t src[8] = {};   // places (Dot: a.xyzw, then b.xyzw; Sample: u, v)
    // Source modifiers as (x * mul + add) * sign, the same operations.
    float mul[8], add[8], sign[8];
    uint16_t out[4] = {};   // slots written (Dot: each component; else one)
    uint8_t outs = 1;
    float scale = 1.0f, lo = 0.0f, hi = 0.0f;  // Arith, Dot: the results' scale and range
    uint8_t texels = 0;   // Unpack, Sample: the texel set
    uint8_t channel = 0;  // Unpack
    uint8_t modifier = kModNone;  // Unpack
    DWORD stage = 0;      // Sample
    unsigned mask = 0;    // Sample: the channels unpacked, into out[0] + c
    // Sample: the t register whose (u, v) it reads as they are, or kTextures.
    uint8_t planar = kTextures;
};

}  // namespace d3d8::pixel
