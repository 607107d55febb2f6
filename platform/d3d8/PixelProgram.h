// Pixel programs inside the device: the checks every decoded ps.1.x program
// passes, the reference interpreter and the compiled form the device runs.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3d8/ShaderCompilers.h"
#include "platform/d3d8/ShaderTokens.h"
#include "platform/os/Cpu.h"

namespace d3d8 {

// Whether the device can run a decoded pixel program (instructions,
// registers, co-issue pairs, an r0 write).
bool ValidPixelProgram(const shader::Program& program);

// The reference: the decoded instructions interpreted one after another.
std::shared_ptr<const IPixelCombiner> InterpretPixelProgram(shader::Program program);

// The program translated once into operations over register lanes; the same
// bits as the interpreter.
std::shared_ptr<const IPixelCombiner> CompilePixelProgram(const shader::Program& program);

// byte / 255 without a division: byte * 257 / 65536 is exact, and adding
// byte * 0x1.010102p-24 rounds to the quotient for every byte (the tests check
// all 256; the sum must not be contracted into a fused multiply-add).
inline float ByteToUnit(uint32_t byte) {
    const float b = static_cast<float>(static_cast<int32_t>(byte));
    return b * 0x1.01p-8f + b * 0x1.010102p-24f;
}

// Which code the compiled programs run: that of os::ChosenSimdLevel()
// (AVX-512 or AVX2 with code generated for each program, or the baseline
// (SSE2) loops; at the reference level the device interprets the programs
// instead), the AVX-512 step loops without generated code, the AVX2 step
// loops at most, the baseline loops whatever the processor has, or AVX2 at
// most with its generated code (tests cover each).
enum class PixelCode { Auto, Avx512, Avx2, Baseline, Avx2Generated };
void SetPixelCode(PixelCode code);
// A program's generated row code is made again for one draw's constants
// (the holds their values make idle left out) once rows have shaded this
// many pixels with them (kRowCodeTuning unless set; tests set 0).
constexpr int64_t kRowCodeTuning = int64_t{1} << 21;
void SetRowCodeTuning(int64_t pixels);
// Before that, once the program's rows have shaded this many pixels with
// any constants, it is made for the bounds a draw's constants lie in (small
// weights of either sign, zeros), shared by every draw whose constants lie
// in the same bounds (kRowCodeBoundsTuning unless set; tests set 0).
constexpr int64_t kRowCodeBoundsTuning = int64_t{1} << 16;
void SetRowCodeBoundsTuning(int64_t pixels);

// The texels a program's texture read of `stage` takes at (u[i], v[i]) for
// the first `count` (up to kShadeBlock) pixels, into `texels` (kShadeBlock
// of them; those from `count` on 0 or any texel), with the vectors of
// `level` where the processor has them: each is SampleTexture's.
void SampleProgramTexels(const StageState& stage, const float* u, const float* v, int count, os::SimdLevel level,
                         uint32_t* texels);

// Pixels px..px + n - 1 of a row reading texel columns column, column + 1,
// ... (neither wrapped nor clamped).
struct TexelPiece {
    int32_t px, column, n;
};
constexpr int kMostTexelPieces = 64;
// The texel columns point samples read over pixels x0..x1 of a row (|x| <
// 2^20) at u = a * px + row (q = 1, the multiply and the add each rounded
// once) on a texture `size` texels wide (a power of two): floor(u * size)
// as pieces of straight runs, when u steps within 1/16 of one texel a pixel,
// or within 1/2 where that drifts by at most kMostTexelPieces - 16 texels
// over the pixels (a small target's blur taps).  Their number, at most
// kMostTexelPieces; -1 when u steps otherwise, lies too far out or would
// need more pieces.
int TexelPieces(float a, float row, int32_t size, int32_t x0, int32_t x1, TexelPiece* pieces);
// TexelPieces of pixels x0..x1 cut out of its answer over lo..hi (widened to
// hold x0..x1: the pixels a draw may write), that answer remembered per
// thread for the last kRememberedPieces planes (a, row, size): a pixel's
// column depends on those and px alone, so the rows of a triangle whose u
// does not vary down it work their pieces out once.  The same pieces as
// TexelPieces of x0..x1 gives where it gives any (-1 where neither gives).
// With `columns`, where the answer is of several pieces and x0..x1 reads two
// or more of them, *columns is set to their pixels' columns instead (pixel
// x0's first, then each pixel's, and 16 more lanes; held until the next
// call) and the pieces are not written; their number is returned.
constexpr int kRememberedPieces = 16;
int RememberedPieces(float a, float row, int32_t size, int32_t x0, int32_t x1, int32_t lo, int32_t hi,
                     TexelPiece* pieces, const int32_t** columns = nullptr);
// One pixel as a block of one.
PixelBlock SinglePixel(const PixelInput& in);

}  // namespace d3d8
