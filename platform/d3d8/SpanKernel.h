// Specialised inner loops for the common textured-quad states.
//
// A span kernel draws one row of a triangle for the state class below and
// gives exactly the bits of the general path (README.md): the same float
// operations in the same order per pixel, the same integer arithmetic.  The
// kernels are compiled three times from one source, for the SSE2 baseline,
// AVX2 and AVX-512 (byte and word instructions), and chosen at run time.
#pragma once

#include <cstdint>

#include "platform/d3d8/Format.h"

namespace d3d8 {

// Everything a span needs; constant over a triangle except the row fields.
struct SpanJob {
    // Row: pixels x0 .. x0 + count - 1, `dst` pointing at pixel x0 (32-bit ARGB).
    int x0;
    int count;
    uint32_t* dst;
    float rowU, rowV, rowQ;  // b * py + c of the u*rhw, v*rhw and rhw planes

    // Texture coordinates: u = (ua * px + rowU) / (qa * px + rowQ).
    float ua, va, qa;
    // The change of u and v a row down (rowU and rowV of the next row less
    // this row's): where the rows below read.
    float ub, vb;
    // Texture (null: opaque white, no sampling).  32-bit texels are read
    // directly; other formats through their expansion (`textureFormat`).
    const uint8_t* texture;
    const FormatInfo* textureFormat;
    const RowCodec* textureCodec;
    int pitch;
    int width, height;  // powers of two when wrapping
    bool wrapU, wrapV;  // else clamp
    bool linear;        // bilinear, else point
    bool direct;        // A8R8G8B8 or X8R8G8B8 texels
    bool textureAlpha;  // X8R8G8B8 reads alpha 255 (direct texels only)
    // Direct texels paired for bilinear reads, or null: one 128-bit read at
    // qword y * width + x gives T(x, y), T(x, y + 1), T(x + 1, y), T(x + 1, y + 1)
    // (rows 0 to height - 2; the pitch is width * 4 bytes).
    const uint32_t* pairs;

    // Stage 0: colour = texture or texture x diffuse; alpha = texture,
    // texture x diffuse or diffuse.  The diffuse colour is constant, or with
    // `gouraud` the planes a * px + row of alpha, red, green and blue.
    uint32_t diffuse;
    bool gouraud;
    float colorA[4], rowColor[4];
    bool modulateColor;
    int alphaMode;  // 0 texture, 1 texture x diffuse, 2 diffuse

    // Blending: 0 none, 1 source alpha over inverse source alpha, 2 one + one,
    // 3 source alpha + one, 4 any other pair of the factors below (ADD).
    int blend;
    DWORD srcBlend, destBlend;  // ZERO .. INVDESTCOLOR except SRCALPHASAT
    bool targetAlpha;  // A8R8G8B8 target; X8R8G8B8 stores 0 in the X byte

    // Alpha test on the stage's alpha (32-bit targets only).
    bool alphaTest;
    DWORD alphaFunc, alphaRef;
};

using SpanKernel = void (*)(const SpanJob& job);

void DrawSpanSse2(const SpanJob& job);
void DrawSpanAvx2(const SpanJob& job);
void DrawSpanAvx512(const SpanJob& job);

// The row fields of one span of a run drawn with one job.
struct SpanRow {
    int x0;
    int count;
    uint32_t* dst;
    float rowU, rowV, rowQ;
    float rowColor[4];
};

// Whether point samples of pixels x0 .. x1 of a row whose u is ua * px +
// rowU (one rounding) read the texel columns px + shift of a texture
// `width` texels wide, each inside it, and the shift.  The float coordinate
// u * width of pixel px is px + o rounded once (u scaled by a power of two),
// so its floor is px + floor(o) whenever o's fraction keeps clear of 0 and 1
// by more than that rounding.  A range passing passes over any part of it
// (a narrower range only lowers the rounding).
bool StraightColumns(float ua, float rowU, int width, int x0, int x1, int& shift);

// The same for rows stepping half a texel a pixel (a texture drawn at twice
// its size): whether pixels x0 .. x1 read texel columns first + ((k + odd)
// >> 1) for pixel x0 + k, each inside the texture, and first and odd.  Here
// u * width is px / 2 + o rounded once, whose floor is floor(o) + ((px + b)
// >> 1) (b: o's fraction at least a half) whenever that fraction keeps clear
// of 0, 1/2 and 1 by more than the rounding, or lies on 0 or 1/2 (the sum
// then exact).
bool HalfStepColumns(float ua, float rowU, int width, int x0, int x1, int& first, int& odd);

// The most rows a run holds.
constexpr int kSpanRows = 64;

// Draws up to kSpanRows rows one after the other, `job` giving every field
// but the row fields: the bits of the span kernel drawing each row in turn,
// with the set-up shared (a narrow quad's rows are a few pixels each).
using RowsKernel = void (*)(const SpanJob& job, const SpanRow* rows, int n);

void DrawRowsSse2(const SpanJob& job, const SpanRow* rows, int n);
void DrawRowsAvx2(const SpanJob& job, const SpanRow* rows, int n);
void DrawRowsAvx512(const SpanJob& job, const SpanRow* rows, int n);

// Rows y0 .. y0 + rows - 1 of the same pixels x0 .. x0 + count - 1 (inside
// a rectangle), each row's terms from the planes' b and c as the rasterizer
// works them out: b * py + c.
struct SpanRect {
    int x0, count;
    int y0, rows;
    uint32_t* dst;   // pixel x0 of row y0
    long stride;     // pixels from one row to the next
    float u[2], v[2], q[2];  // b, c
    float color[4][2];
};

// The most rectangles drawn together.
constexpr int kSpanRects = 16;

// Draws the rows of up to kSpanRects rectangles, `jobs[i]` giving every
// field of rectangle i's job but the row fields: the bits of the span kernel
// drawing each rectangle's rows in turn, the rectangles in order.
using RectsKernel = void (*)(const SpanJob* jobs, const SpanRect* rects, int n);

void DrawRectsSse2(const SpanJob* jobs, const SpanRect* rects, int n);
void DrawRectsAvx2(const SpanJob* jobs, const SpanRect* rects, int n);
void DrawRectsAvx512(const SpanJob* jobs, const SpanRect* rects, int n);

// The kernels' last step alone: `colors` (0xAARRGGBB, one a pixel, as the
// colour stage left them: a pixel program's output) alpha-tested and blended
// into `job.dst` by the job's blend, alpha test and target fields.  The job
// stands for untextured pixels of a white diffuse colour whose alpha is the
// texture's: `texture` null, `diffuse` 0xFFFFFFFF, `gouraud` and
// `modulateColor` false, `alphaMode` 0; `direct` says the colours lie in a
// texture row (asked for ahead), not in a buffer.
using ColorSpan = void (*)(const SpanJob& job, const uint32_t* colors);

void BlendColorsSse2(const SpanJob& job, const uint32_t* colors);
void BlendColorsAvx2(const SpanJob& job, const uint32_t* colors);
void BlendColorsAvx512(const SpanJob& job, const uint32_t* colors);

// Which inner loops draw: those of os::ChosenSimdLevel() (none at the
// reference level), or a forced choice (tests compare each with the general
// path; a form the processor lacks leaves the general path drawing).
enum class SpanMode { Auto, General, Sse2, Avx2, Avx512 };
void SetSpanMode(SpanMode mode);
// The kernel for the current mode, or null when the general path draws.
SpanKernel CurrentSpanKernel();
// The colour step of the same kernel, or null.
ColorSpan CurrentColorSpan();
// The runs of rows and the rectangles of a span kernel (null for null).
RowsKernel RowsKernelOf(SpanKernel kernel);
RectsKernel RectsKernelOf(SpanKernel kernel);

}  // namespace d3d8
