// A compiled pixel program's block steps as AVX-512 or AVX2 machine code
// generated when the program is created: one function runs every step over
// each vector of sixteen (AVX2: eight) pixels with the values kept in
// registers, where the
// step loops (PixelSteps.inc) dispatch each step over the whole block and
// pass every value through memory.  The same operations in the same order:
// the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8/PixelStep.h"
#include "platform/d3d8/X64Emitter.h"

namespace d3d8::pixel {

// At most this many texture reads a program (six a phase).
constexpr int kMaxSamples = 2 * kTextures;
// Texels read side by side from which a vector's texels are picked by
// permutes instead of a gather when they all lie there.
constexpr int kWindow = 128;
// The narrower window tried first: one permute of two vectors.
constexpr int kNarrowWindow = 32;
// Vectors a loop round works on, their steps interleaved (each vector's
// chain of dependent operations is long); one when registers run short.
// The masks of the vectors past the pixels, up to a round's, must be 0.
constexpr int kWays = 2;
// A round past a block's or a run's last vector would write colours past
// its buffer.
static_assert(kBlock / 16 % kWays == 0 && kShadeRun / 16 % kWays == 0, "whole rounds a block and a run");
// The widest and tallest image the code reads, and the largest coordinate
// whose floor it takes without pinning: 512 * 2^20 keeps below 2^30.
constexpr int kMaxImageSize = 1 << 20;
constexpr float kPlainReach = 512.0f;
// Row code has a second form for runs whose coordinates all lie within
// +-kNearReach / 2 (checked on the planes): the holds and pinnings that
// range makes idle left out.
constexpr float kNearReach = 6.0f;

// Row code reading texel planes (BlockCode::RunPlanes): the floats
// ByteToUnit gives a read's channel c lie at its vector's pointer + c *
// kPlaneFloats.
constexpr int kPlaneFloats = kShadeRun + 512;

// One texture read of a block: a point sample of a 32-bit texture, clamped,
// or wrapped on a power-of-two size.
struct SampleFrame {
    const uint32_t* run = nullptr;    // the block's texels side by side in a row, or null: read at (u, v)
    const uint32_t* image = nullptr;  // the texels, rows `stride` apart
    // Where the next texel row's lines are asked for ahead: the run's, or
    // the image's, one row on (never read, so it may lie past the image).
    uintptr_t runAhead = 0, imageAhead = 0;
    // The image when it holds at least kWindow texels, else null; its last
    // window's first texel.
    const uint32_t* window = nullptr;
    int32_t windowLast = 0;
    const float* u = nullptr;         // the coordinates when the code has them in no register
    const float* v = nullptr;
    float width = 0, height = 0;
    int32_t wrapU = -1, wrapV = -1;  // size - 1 on a wrapped axis, -1 on a clamped one
    int32_t lastU = 0, lastV = 0;    // size - 1
    int32_t stride = 0;              // texels from a row to the next
    uint32_t alpha = 0;              // or'ed into every texel (formats without alpha)
    // Nonzero on a clamped axis (else wrapped), and when `alpha` is not 0.
    uint16_t clampU = 0, clampV = 0, opaque = 0;
};

// Everything the code reads.
struct BlockFrame {
    float* lanes = nullptr;       // workspace slot s at lanes + s * kBlock
    uint32_t* texels = nullptr;   // block code: texel set t at texels + t * kBlock
    uint32_t* out = nullptr;      // row code: the colours
    const float* coords[kTextures * 2] = {};  // block code: the places from kCoordPlace on
    // Row code: the first pixel's column, and the planes of those places
    // (u = a * px + row, q being 1).
    int32_t x = 0;
    float planeA[kTextures * 2] = {}, planeRow[kTextures * 2] = {};
    int64_t end = 0;              // bytes of a lane the pixels cover: 64 a vector
    // Each sixteen pixels' (bit i: pixel i; AVX2 reads a byte a vector).
    uint16_t masks[kShadeRun / 16] = {};
    SampleFrame sample[kMaxSamples];      // the Sample steps' in order
    // Row code reading planes: each read's channel planes at each vector
    // (the vectors of the run's rounds, eight pixels or sixteen).
    const float* planeAt[kMaxSamples][kShadeRun / 8] = {};
    // The code's own: the texel offsets of reads at computed coordinates,
    // worked out a loop ahead of their texels (BlockCode).
    int32_t ahead[kTextures][kShadeRun];
};

// The code runs the steps over every vector of the block or run in one
// loop, or in two where a texture read's coordinates are computed (a
// dependent read): the first loop runs the steps before it and works out
// where its texels lie, the second reads them and runs the rest.  The reads
// then start from offsets stored long before, not from the end of the long
// chain of work that computes them, so their loads and the branches on
// their windows wait on little.  Taken when nothing else the first loop
// computes is read after it.
class BlockCode {
public:
    // The code for `steps` (after `draw`, run once a draw): for blocks,
    // storing the r0 components of
    // `keepLanes` (bit c) and the texel sets of `keepTexels` (bit t) for the
    // output; for rows when `rowTexels` is a texel set (the colours) or
    // kPackLanes (the colours packed from r0's `keepLanes`), the steps read
    // no lanes but coordinates and constants, and the texture reads are
    // point samples.  Null when a step or its register needs are beyond the
    // generator, or executable memory is refused.
    // `isa` names the code's instruction set (null where the processor
    // lacks it).  With `constants` (kConstants * 4 values as read, held),
    // row code only (null without it), made for exactly those constants:
    // the holds and pinnings their values leave idle are left out, so it
    // must run with those constants alone.  With `constantsHi` as well, made
    // for any constants within [constants, constantsHi] component by
    // component: it runs with every such set.
    enum class Isa : uint8_t { Avx2, Avx512 };
    static std::unique_ptr<BlockCode> Compile(const std::vector<Step>& steps, const std::vector<Step>& draw,
                                              uint32_t keepLanes, uint32_t keepTexels, int rowTexels, Isa isa,
                                              const float* constants = nullptr, const float* constantsHi = nullptr);
    static constexpr int kPackLanes = -1, kNoRows = -2;

    // A block's steps (frame.lanes, texels, coords, end, masks, sample).
    void Run(BlockFrame& frame) const { block_.entry(&frame); }
    // Whether there is code for rows.
    bool Rows() const { return row_.entry != nullptr; }
    // The colours of up to kShadeRun pixels of a row (frame.lanes, out, x,
    // planes, end, masks, sample).
    void RunRow(BlockFrame& frame) const {
        if (runs_.entry != nullptr && Runs(frame)) return RunRuns(frame);
        (near_.entry != nullptr && Near(frame) ? near_ : row_).entry(&frame);
    }
    // Whether every texture read of the frame is a run of texels with
    // alpha (the row code's form without the checks and the reads at
    // coordinates).
    bool Runs(const BlockFrame& frame) const;
    // Whether the frame's planes keep every coordinate the row code works
    // out (up to a round past the pixels) within half of kNearReach.
    static bool Near(const BlockFrame& frame);
    // Whether there is row code reading every texture read's channels as
    // floats from planes (frame.planeAt; AVX2 code, with FMA3), and the
    // channels it reads (bit c).
    bool Planes() const { return planes_.entry != nullptr; }
    unsigned PlaneChannels() const { return planes_.channels | nearPlanes_.channels; }
    // RunRow's colours from the planes of frame.planeAt instead of texels.
    void RunPlanes(BlockFrame& frame) const {
        (nearPlanes_.entry != nullptr && Near(frame) ? nearPlanes_ : planes_).entry(&frame);
    }

private:
    BlockCode() = default;
    // The runs' form of the row code, the next texel rows asked for first.
    void RunRuns(BlockFrame& frame) const;
    friend class BlockCodeGenerator;

    struct Entry {
        std::unique_ptr<x64::ExecutableCode> code;
        void (*entry)(BlockFrame*) = nullptr;
        // Constants the code reads (AVX-512: broadcast; AVX2: each spread
        // over eight entries), their bits; row code starts with the lanes'
        // offsets 0-15 (AVX2: 0-7, then the lanes' mask bits).
        alignas(64) uint32_t pool[512] = {};
        unsigned channels = 0;  // reading planes: the channels read (bit c)
    };
    Entry block_, row_, near_, planes_, nearPlanes_, runs_;
    int reads_ = 0;  // the steps' texture reads
};

}  // namespace d3d8::pixel
