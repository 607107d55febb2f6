// Packed blend kernels. Each kernel is a row walk whose block region runs in
// one of three forms: the scalar reference, SSE2 and AVX2. The packed bodies
// (BlendKernelsPacked.inc) are written once over a small set of vector
// operations and compiled twice, once with the SSE2 intrinsics and once with
// the AVX2 ones, and chosen at run time.
#include <immintrin.h>

#include <cstring>
#include <type_traits>

#include "engine/pixel/BlendBlit.h"
#include "platform/os/CodeTarget.h"

namespace TovoGameSDK4th::Base::Graphics {

namespace {

// from + floor((to - from) * f / 256), f at most 256.
inline uint8_t LerpFloor(int from, int to, int f) { return static_cast<uint8_t>(from + (((to - from) * f) >> 8)); }

// Field layout of the two 16-bit fast formats.
struct Layout16 {
    // The masks apply after the shift, so a six-bit green has mask 63 and not its mask in place.
    // Blue starts at bit 0 and needs no shift.
    int rs, gs, rm, gm, bm;
};
// Every P other than R5G6B5 gets the 10/5/0 layout, 32-bit formats included, so use it only in
// branches that handle the 16-bit layouts.
template <class P>
constexpr Layout16 kLayout16 = std::is_same_v<P, CPixelR5G6B5> ? Layout16{11, 5, 31, 63, 31}
                                                                : Layout16{10, 5, 31, 31, 31};

// Moves each field from d towards s by f/256. Only f = 256 lands on s: red from 0 to 31 gives 31 *
// 255 >> 8 = 30 at f = 255. Bits outside the three fields come out 0, so bit 15 of an X1R5G5B5
// pixel is cleared even when f is 0.
uint16_t LerpPixel16(const Layout16& l, unsigned d, unsigned s, int f) {
    const int r = LerpFloor((d >> l.rs) & l.rm, (s >> l.rs) & l.rm, f);
    const int g = LerpFloor((d >> l.gs) & l.gm, (s >> l.gs) & l.gm, f);
    const int b = LerpFloor(d & l.bm, s & l.bm, f);
    return static_cast<uint16_t>((r << l.rs) | (g << l.gs) | b);
}
// Reads low byte first, one byte at a time, so a row may start at an odd address.
inline uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void SetWord(uint8_t* p, unsigned v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Opacity is subtracted from, not multiplied into, the plane's alpha: 200 with op 128 gives 73,
// and 100 with op 128 gives 0. At op 255 the result is alpha itself.
inline int SrcAlphaStrength(int alpha, int op) { return alpha + op - 255 > 0 ? alpha + op - 255 : 0; }
inline bool AllZero(const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// ---- Block regions: scalar references ----

// n bytes (a multiple of 8): s + floor((d - s) * f / 256).
void ConstBytesRef(uint8_t* d, const uint8_t* s, int n, int f) {
    // The lerp starts at the source, so f is the destination's weight. The direction matters
    // because the floor rounds down from the start value: s 10, d 20, f 127 gives 14, while going
    // from d with weight 128 gives 15.
    for (int i = 0; i < n; ++i) d[i] = LerpFloor(s[i], d[i], f);
}

// n pixels (a multiple of 4), every field d + floor((s - d) * f / 256).
void Const16Ref(const Layout16& l, uint8_t* d, const uint8_t* s, int n, int f) {
    for (int i = 0; i < n; ++i) SetWord(d + 2 * i, LerpPixel16(l, Word(d + 2 * i), Word(s + 2 * i), f));
}

// n pixels (a multiple of 8) of X8R8G8B8, every byte with its pixel's strength.
void SrcAlpha32Ref(uint8_t* d, const uint8_t* s, const uint8_t* alpha, int n, int op) {
    for (int p = 0; p < n; p += 8) {
        // A zero alpha gives strength 0 at any op up to 255, which would write the destination
        // back unchanged, so here the skip only saves work.
        if (AllZero(alpha + p, 8)) continue;
        for (int i = p; i < p + 8; ++i) {
            const int g = SrcAlphaStrength(alpha[i], op);
            // The strength goes in unwidened, at most 255, so a byte going from 0 to 255 at full
            // strength becomes 254. The fourth byte of the pixel is blended like the colours. A
            // packed form has to reproduce both to match.
            for (int k = 0; k < 4; ++k) d[4 * i + k] = LerpFloor(d[4 * i + k], s[4 * i + k], g);
        }
    }
}

// n pixels (a multiple of 8) of a 16-bit format; a block of 4 with any
// non-zero alpha byte is rewritten whole.
void SrcAlpha16Ref(const Layout16& l, uint8_t* d, const uint8_t* s, const uint8_t* alpha, int n, int op) {
    for (int p = 0; p < n; p += 4) {
        // Here the skip shows in the result: a block that is not skipped passes through
        // LerpPixel16, which clears bit 15 of X1R5G5B5 even in pixels of strength 0. The group
        // must therefore stay at four pixels in any other form of this kernel.
        if (AllZero(alpha + p, 4)) continue;
        for (int i = p; i < p + 4; ++i) {
            const int g = SrcAlphaStrength(alpha[i], op);
            // Widening 1..255 to 2..256 lets full strength reach the source field exactly, while 0
            // stays 0 and keeps the destination's fields.
            SetWord(d + 2 * i, LerpPixel16(l, Word(d + 2 * i), Word(s + 2 * i), g > 0 ? g + 1 : 0));
        }
    }
}

// ---- The vector operations of each instruction set ----

namespace sse2 {
using V = __m128i;
// The packed bodies are included inside this namespace and pick up the names defined here, so an
// operation they use needs the same contract in each namespace that includes them.
constexpr int kLanes32 = 4, kLanes16 = 8;
inline V Load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
inline void Store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
inline V Zero() { return _mm_setzero_si128(); }
inline V Set16(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
inline V Set32(int v) { return _mm_set1_epi32(v); }
inline V Add16(V a, V b) { return _mm_add_epi16(a, b); }
inline V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
// Stops at 0 instead of wrapping: 228 - 255 gives 0, the same floor as in SrcAlphaStrength.
inline V SubSat16u(V a, V b) { return _mm_subs_epu16(a, b); }
inline V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
// High half of the unsigned 16 x 16 product; Mullo16 gives the low half, which is the same for
// signed and unsigned lanes.
inline V Mulhi16u(V a, V b) { return _mm_mulhi_epu16(a, b); }
inline V And(V a, V b) { return _mm_and_si128(a, b); }
// Inverts the first operand, (~a) & b, so the mask goes first.
inline V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
inline V Or(V a, V b) { return _mm_or_si128(a, b); }
inline V Cmpeq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
inline V Cmpeq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
// The count travels in a vector register so that it can be a run-time value; one count serves all
// lanes.
inline V Srl16(V v, int n) { return _mm_srl_epi16(v, _mm_cvtsi32_si128(n)); }
// Copies the sign bit in, so a negative product is floored as by the >> 8 in LerpFloor; Srl16
// would turn it into a large positive value.
inline V Sra16(V v, int n) { return _mm_sra_epi16(v, _mm_cvtsi32_si128(n)); }
inline V Sll16(V v, int n) { return _mm_sll_epi16(v, _mm_cvtsi32_si128(n)); }
// The avx2 namespace has no counterpart, so a packed body shared with it cannot call this;
// TopByteEverywhere below does.
inline V Srl32(V v, int n) { return _mm_srl_epi32(v, _mm_cvtsi32_si128(n)); }
inline V Sll32(V v, int n) { return _mm_sll_epi32(v, _mm_cvtsi32_si128(n)); }
inline V Select(V mask, V yes, V no) { return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no)); }
// kLanes32 bytes widened to 32-bit lanes, kLanes16 bytes to 16-bit lanes.
inline V LoadFourBytes(const uint8_t* p) {
    // The copy reads exactly four bytes at any alignment, so a load at the end of the alpha plane
    // does not run past it.
    uint32_t four;
    std::memcpy(&four, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), Zero());
}
inline V LoadBytesAs32(const uint8_t* p) { return _mm_unpacklo_epi16(LoadFourBytes(p), Zero()); }
inline V LoadBytesAs16(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), Zero());
}
// The top byte of each 32-bit lane in both of its 16-bit halves.
inline V TopBytePairs(V v) {
    // The shift by 8 leaves each word's high byte, then the shuffle copies the odd word of every
    // lane over the even one: 0x80112233 becomes 0x00800022, then 0x00800080.
    constexpr int kOddWords = _MM_SHUFFLE(3, 3, 1, 1);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_srli_epi16(v, 8), kOddWords), kOddWords);
}
// kLanes32 bytes, each in both 16-bit halves of its 32-bit lane.
inline V LoadBytePairs(const uint8_t* p) {
    const V words = LoadFourBytes(p);
    return _mm_unpacklo_epi16(words, words);
}
inline V Add8(V a, V b) { return _mm_add_epi8(a, b); }
inline V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }
// 2 kLanes32 plane bytes in 16-bit lanes: 32-bit lane i holds byte
// kLanes32 + i in its low half and byte i in its high half.
inline V LoadPlanePairs(const uint8_t* p) {
    // With bytes b0..b7 widened to words, the byte shift brings b4..b7 down, and the interleave
    // puts b4 below b0 in lane 0, b5 below b1 in lane 1, and so on.
    const V words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), Zero());
    return _mm_unpacklo_epi16(_mm_srli_si128(words, 8), words);
}
// The top byte of each 32-bit lane in all four of its bytes.
inline V TopByteEverywhere(V v) {
    // Doubles the byte twice: 0x80112233 gives 0x80, then 0x8080, then 0x80808080.
    const V low = Srl32(v, 24), pair = Or(low, Sll32(low, 8));
    return Or(pair, Sll32(pair, 16));
}
// Byte 1 of each 32-bit lane from green (whose other bytes are ignored), the
// rest from others (whose byte 1 is 0).
inline V TakeGreen(V others, V green) { return Or(others, And(green, Set32(0x0000FF00))); }
// Whole-pixel masks for the A8R8G8B8 blend: a vector of 32-bit lanes.
using PixelMask = V;
inline PixelMask EqualPixels(V a, V b) { return Cmpeq32(a, b); }
inline V SelectPixels(PixelMask mask, V yes, V no) { return Select(mask, yes, no); }
inline V ClearPixels(PixelMask mask, V v) { return AndNot(mask, v); }
// Keeps a loaded vector in its register: without it the compiler folds the
// load into every instruction that uses the value and reads memory again.
inline void KeepInRegister(V& v) { asm("" : "+x"(v)); }
// SSE2 leaves no upper register halves to clear; the wider sets do that work under this name.
inline void End() {}
#include "engine/pixel/BlendKernelsPacked.inc"
#include "engine/pixel/BlendArgbPacked.inc"
}  // namespace sse2

// Code from here to GLOAM_TARGET_END uses AVX2 instructions, which fault on a processor without
// them, so it is entered only through the level choices further down.
GLOAM_TARGET_BEGIN("avx2")
namespace avx2 {
using V = __m256i;
constexpr int kLanes32 = 8, kLanes16 = 16;
inline V Load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
inline void Store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
inline V Zero() { return _mm256_setzero_si256(); }
inline V Set16(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
inline V Set32(int v) { return _mm256_set1_epi32(v); }
inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
inline V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
inline V SubSat16u(V a, V b) { return _mm256_subs_epu16(a, b); }
inline V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
inline V Mulhi16u(V a, V b) { return _mm256_mulhi_epu16(a, b); }
inline V And(V a, V b) { return _mm256_and_si256(a, b); }
inline V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
inline V Cmpeq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
inline V Cmpeq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
inline V Srl16(V v, int n) { return _mm256_srl_epi16(v, _mm_cvtsi32_si128(n)); }
inline V Sra16(V v, int n) { return _mm256_sra_epi16(v, _mm_cvtsi32_si128(n)); }
inline V Sll16(V v, int n) { return _mm256_sll_epi16(v, _mm_cvtsi32_si128(n)); }
inline V Sll32(V v, int n) { return _mm256_sll_epi32(v, _mm_cvtsi32_si128(n)); }
// The blend looks only at the top bit of each mask byte, while the SSE2 form mixes bit by bit.
// They agree only for masks whose bytes are all ones or all zeros, as the comparisons produce.
inline V Select(V mask, V yes, V no) { return _mm256_blendv_epi8(no, yes, mask); }
inline V LoadBytesAs32(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline V LoadBytesAs16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline V TopBytePairs(V v) {
    // The byte shuffle works within each 128-bit half, hence the same sixteen indices twice; an
    // index of -1 writes a zero byte, which widens the picked byte to 16 bits.
    const V pick = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,  //
                                    3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    return _mm256_shuffle_epi8(v, pick);
}
inline V LoadBytePairs(const uint8_t* p) {
    // The eight bytes are repeated in both 128-bit halves because the shuffle cannot cross between
    // them: the lower half spreads bytes 0..3 and the upper one 4..7.
    int64_t eight;
    std::memcpy(&eight, p, 8);
    const V pick = _mm256_setr_epi8(0, -1, 0, -1, 1, -1, 1, -1, 2, -1, 2, -1, 3, -1, 3, -1,  //
                                    4, -1, 4, -1, 5, -1, 5, -1, 6, -1, 6, -1, 7, -1, 7, -1);
    return _mm256_shuffle_epi8(_mm256_set1_epi64x(eight), pick);
}
inline V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
inline V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
inline V LoadPlanePairs(const uint8_t* p) {
    // Reads 16 bytes, the plane of two pixel vectors. Lane 0 gets byte 8 low and byte 0 high, the
    // order the SSE2 form has with its bytes 4 and 0.
    const V bytes = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const V pick = _mm256_setr_epi8(8, -1, 0, -1, 9, -1, 1, -1, 10, -1, 2, -1, 11, -1, 3, -1,  //
                                    12, -1, 4, -1, 13, -1, 5, -1, 14, -1, 6, -1, 15, -1, 7, -1);
    return _mm256_shuffle_epi8(bytes, pick);
}
inline V TopByteEverywhere(V v) {
    const V pick = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,  //
                                    3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    return _mm256_shuffle_epi8(v, pick);
}
// Replaces byte 1 whatever others holds there, whereas the SSE2 form ORs it in. Shared bodies must
// still keep that byte 0 in others.
inline V TakeGreen(V others, V green) { return _mm256_blendv_epi8(others, green, Set32(0x0000FF00)); }
// Whole-pixel masks for the A8R8G8B8 blend: a vector of 32-bit lanes.
using PixelMask = V;
inline PixelMask EqualPixels(V a, V b) { return Cmpeq32(a, b); }
inline V SelectPixels(PixelMask mask, V yes, V no) { return Select(mask, yes, no); }
inline V ClearPixels(PixelMask mask, V v) { return AndNot(mask, v); }
inline void KeepInRegister(V& v) { asm("" : "+x"(v)); }
inline void End() { _mm256_zeroupper(); }
#include "engine/pixel/BlendKernelsPacked.inc"
#include "engine/pixel/BlendArgbPacked.inc"
}  // namespace avx2
GLOAM_TARGET_END

// AVX-512 runs the A8R8G8B8 blend only; its pixel masks are mask registers.
GLOAM_TARGET_BEGIN("avx512f,avx512bw")
namespace avx512 {
// GCC 12 warns on the unmasked forms of some operations (broadcast, and-not,
// shift); the all-lanes masked forms are the same instructions.
constexpr __mmask16 kAll16 = 0xFFFF;
using V = __m512i;
// Only part of the operations exist here (no Select or Sra16, for instance), so
// BlendArgbPacked.inc has to keep to the names that all three namespaces define.
// BlendKernelsPacked.inc is not included here and may use more.
constexpr int kLanes32 = 16;
inline V Load(const void* p) { return _mm512_loadu_si512(p); }
inline void Store(void* p, V v) { _mm512_storeu_si512(p, v); }
inline V Set16(int v) { return _mm512_set1_epi16(static_cast<int16_t>(v)); }
inline V Set32(int v) { return _mm512_set1_epi32(v); }
inline V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
inline V Mullo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
inline V Mulhi16u(V a, V b) { return _mm512_mulhi_epu16(a, b); }
inline V And(V a, V b) { return _mm512_and_si512(a, b); }
inline V Or(V a, V b) { return _mm512_or_si512(a, b); }
inline V AndNot(V a, V b) { return _mm512_maskz_andnot_epi32(kAll16, a, b); }
inline V Add8(V a, V b) { return _mm512_add_epi8(a, b); }
inline V Sub8(V a, V b) { return _mm512_sub_epi8(a, b); }
inline V Srl16(V v, int n) { return _mm512_srl_epi16(v, _mm_cvtsi32_si128(n)); }
inline V TopBytePairs(V v) {
    // The arguments run from the highest lane to the lowest, so the last one serves lane 0: it
    // takes byte 3 twice, each followed by a zero, since an index byte with its top bit set writes
    // 0.
    const V pick = _mm512_set4_epi32(static_cast<int>(0xFF0FFF0Fu), static_cast<int>(0xFF0BFF0Bu),
                                     static_cast<int>(0xFF07FF07u), static_cast<int>(0xFF03FF03u));
    return _mm512_shuffle_epi8(v, pick);
}
inline V LoadBytePairs(const uint8_t* p) {
    // The 16 bytes in every 128-bit lane; lane k spreads bytes 4k .. 4k + 3.
    const V pick = _mm512_set_epi32(0xFF0FFF0F, 0xFF0EFF0E, 0xFF0DFF0D, 0xFF0CFF0C, 0xFF0BFF0B, 0xFF0AFF0A, 0xFF09FF09,
                                    0xFF08FF08, 0xFF07FF07, 0xFF06FF06, 0xFF05FF05, 0xFF04FF04, 0xFF03FF03, 0xFF02FF02,
                                    0xFF01FF01, 0xFF00FF00);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm512_shuffle_epi8(_mm512_maskz_broadcast_i32x4(kAll16, bytes), pick);
}
inline V Sll32(V v, int n) { return _mm512_maskz_sll_epi32(kAll16, v, _mm_cvtsi32_si128(n)); }
inline V LoadPlanePairs(const uint8_t* p) {
    // Reads 32 bytes, the plane of two 16-pixel vectors. The word permutation crosses 128-bit
    // lanes, which the byte shuffle used elsewhere cannot do.
    const V words = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    // Word 2i takes byte 16 + i, word 2i + 1 byte i.
    const V order = _mm512_set_epi16(15, 31, 14, 30, 13, 29, 12, 28, 11, 27, 10, 26, 9, 25, 8, 24,  //
                                     7, 23, 6, 22, 5, 21, 4, 20, 3, 19, 2, 18, 1, 17, 0, 16);
    return _mm512_permutexvar_epi16(order, words);
}
inline V TopByteEverywhere(V v) {
    return _mm512_shuffle_epi8(v, _mm512_set4_epi32(0x0F0F0F0F, 0x0B0B0B0B, 0x07070707, 0x03030303));
}
// Each hex digit 2 covers one pixel's four bytes and sets only the bit of byte 1, the green one.
inline V TakeGreen(V others, V green) { return _mm512_mask_blend_epi8(0x2222222222222222ULL, others, green); }
using PixelMask = __mmask16;
// The result is one bit per pixel, not a vector, so a shared body must handle masks through these
// three functions and not with And or Or.
inline PixelMask EqualPixels(V a, V b) { return _mm512_cmpeq_epi32_mask(a, b); }
inline V SelectPixels(PixelMask mask, V yes, V no) { return _mm512_mask_blend_epi32(mask, no, yes); }
// A zeroing move under the inverted mask clears the pixels whose bit is set. The cast is there
// because ~ promotes the 16-bit mask to int.
inline V ClearPixels(PixelMask mask, V v) { return _mm512_maskz_mov_epi32(static_cast<PixelMask>(~mask), v); }
// The v constraint also admits registers 16 to 31, which x would exclude.
inline void KeepInRegister(V& v) { asm("" : "+v"(v)); }
// Clears everything above the low 128 bits of the first sixteen registers, so that SSE code run
// afterwards does not pay for mixing with wide registers.
inline void End() { _mm256_zeroupper(); }
#include "engine/pixel/BlendArgbPacked.inc"
}  // namespace avx512
GLOAM_TARGET_END

// ---- Level choice ----

void ConstBytes(uint8_t* d, const uint8_t* s, int n, int f, SimdLevel level) {
    // The >= sends the AVX-512 level here too, which relies on the enumeration rising with the
    // instruction sets. A level that is neither this nor SSE2 falls through to the scalar form;
    // the three functions below choose alike.
    if (level >= SimdLevel::AVX2) return avx2::ConstBytesPacked(d, s, n, f);
    if (level == SimdLevel::SSE2) return sse2::ConstBytesPacked(d, s, n, f);
    ConstBytesRef(d, s, n, f);
}
void Const16(const Layout16& l, uint8_t* d, const uint8_t* s, int n, int f, SimdLevel level) {
    if (level >= SimdLevel::AVX2) return avx2::Const16Packed(l, d, s, n, f);
    if (level == SimdLevel::SSE2) return sse2::Const16Packed(l, d, s, n, f);
    Const16Ref(l, d, s, n, f);
}
void SrcAlpha32(uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int op, SimdLevel level) {
    if (level >= SimdLevel::AVX2) return avx2::SrcAlpha32Packed(d, s, a, n, op);
    if (level == SimdLevel::SSE2) return sse2::SrcAlpha32Packed(d, s, a, n, op);
    SrcAlpha32Ref(d, s, a, n, op);
}
void SrcAlpha16(const Layout16& l, uint8_t* d, const uint8_t* s, const uint8_t* a, int n, int op, SimdLevel level) {
    if (level >= SimdLevel::AVX2) return avx2::SrcAlpha16Packed(l, d, s, a, n, op);
    if (level == SimdLevel::SSE2) return sse2::SrcAlpha16Packed(l, d, s, a, n, op);
    SrcAlpha16Ref(l, d, s, a, n, op);
}

// ---- Row walks ----

struct Rows {
    uint8_t* dst;
    const uint8_t* src;
    // Null when the blit has no source alpha plane.
    const uint8_t* alpha;
    int w, h;
};

template <class P>
Rows FirstRows(const BlitArgs& a) {
    // The plane holds one byte per pixel and is addressed with the source rectangle, so left is
    // added unscaled. The cast widens the row product before it can overflow int.
    const uint8_t* alpha = a.srcAlphaBits ? a.srcAlphaBits + static_cast<ptrdiff_t>(a.srcRect.top) * a.srcAlphaPitch +
                                                a.srcRect.left
                                          : nullptr;
    return Rows{PixelAddress<P>(a.dstBits, a.dstPitch, a.x, a.y),
                PixelAddress<P>(a.srcBits, a.srcPitch, a.srcRect.left, a.srcRect.top), alpha,
                a.srcRect.right - a.srcRect.left, a.srcRect.bottom - a.srcRect.top};
}

// Takes the rows by value and advances its own copy, handing each row's start to the callback. A
// height of zero or less calls nothing.
template <class Row>
void ForEachRow(const BlitArgs& a, Rows r, Row row) {
    for (int i = 0; i < r.h; ++i) {
        row(r.dst, r.src, r.alpha, r.w);
        r.dst += a.dstPitch;
        r.src += a.srcPitch;
        // A null plane has to stay null, since callbacks test the pointer to tell whether there is
        // a plane.
        if (r.alpha) r.alpha += a.srcAlphaPitch;
    }
}

}  // namespace

template <class P>
void BlendBlitConstantKernel(const BlitArgs& a, SimdLevel level) {
    const int op = a.param1;
    ForEachRow(a, FirstRows<P>(a), [&](uint8_t* d, const uint8_t* s, const uint8_t*, int w) {
        // Stops a negative width before the remainder test below: -1 % 2 is not zero and would
        // address a pixel left of the row.
        if (w <= 0) return;
        if constexpr (std::is_same_v<P, CPixelR8G8B8>) {
            // Blocks may end inside a pixel, which is harmless as all bytes share one weight: five
            // pixels are 15 bytes, 8 in the block and 7 after it.
            const int bytes = 3 * w, blocks = bytes / 8 * 8;
            // The block takes the destination's weight, 255 - op. Opacity 0 passes 256 because 255
            // would darken: d 100 over s 0 gives 99 instead of 100. Opacity 255 passes 0 and
            // yields the source.
            ConstBytes(d, s, blocks, op == 0 ? 256 : 255 - op, level);
            // These bytes start from the destination with weight op, so their rounding is not the
            // block's: d 20, s 10, op 128 gives 15 here and 14 there.
            for (int i = blocks; i < bytes; ++i) d[i] = LerpFloor(d[i], s[i], op);
        } else if constexpr (std::is_same_v<P, CPixelX8R8G8B8>) {
            // Two pixels make a block of 8 bytes, so at most one pixel, the last of an odd width,
            // is left for Blend.
            ConstBytes(d, s, w / 2 * 8, op == 0 ? 256 : 255 - op, level);
            if (w % 2) PixelAt<P>(d + 4 * (w - 1)).Blend(PixelAt<P>(s + 4 * (w - 1)), static_cast<uint8_t>(op));
        } else {
            const int blocks = w / 4 * 4;
            // The weight is the source's here, so the end to widen is 255: 256 reaches the source
            // fields exactly, and 0 already keeps the destination's.
            Const16(kLayout16<P>, d, s, blocks, op == 255 ? 256 : op, level);
            for (int i = blocks; i < w; ++i) PixelAt<P>(d + 2 * i).Blend(PixelAt<P>(s + 2 * i), static_cast<uint8_t>(op));
        }
    });
}

template <class P>
void BlendBlitSrcAlphaKernel(const BlitArgs& a, SimdLevel level) {
    const int op = a.param1;
    ForEachRow(a, FirstRows<P>(a), [&](uint8_t* d, const uint8_t* s, const uint8_t* alpha, int w) {
        const int steps = w / 8 * 8;
        if constexpr (std::is_same_v<P, CPixelR8G8B8>) {
            // R8G8B8 runs this scalar loop at every level. Dividing the byte index by 3 finds its
            // pixel: the block at p = 8 covers bytes 24..47 and alpha bytes 8..15.
            for (int p = 0; p < steps; p += 8) {
                if (AllZero(alpha + p, 8)) continue;
                for (int i = 3 * p; i < 3 * (p + 8); ++i) d[i] = LerpFloor(d[i], s[i], SrcAlphaStrength(alpha[i / 3], op));
            }
            for (int i = 3 * steps; i < 3 * w; ++i) {
                const int t = SrcAlphaStrength(alpha[i / 3], op);
                if (t <= 0) continue;
                // The tail weighs both sides with t and 255 - t through MulT, not with the /256
                // lerp of the blocks; strengths 0 and 255 bypass the arithmetic and keep or copy
                // the byte.
                d[i] = t == 255 ? s[i] : static_cast<uint8_t>(MulT(255 - t, d[i]) + MulT(t, s[i]));
            }
            (void)level;
        } else {
            if constexpr (std::is_same_v<P, CPixelX8R8G8B8>) SrcAlpha32(d, s, alpha, steps, op, level);
            else SrcAlpha16(kLayout16<P>, d, s, alpha, steps, op, level);
            // Up to seven pixels remain, each decided by its own strength: zero leaves the pixel
            // untouched and 255 copies all its bytes, the unused bits included.
            for (int i = steps; i < w; ++i) {
                const int g = SrcAlphaStrength(alpha[i], op);
                if (g <= 0) continue;
                P& dp = PixelAt<P>(d + i * P::kBytes);
                const P& sp = PixelAt<P>(s + i * P::kBytes);
                if (g == 255) std::memcpy(&dp, &sp, P::kBytes);
                else dp.Blend(sp, static_cast<uint8_t>(g));
            }
        }
    });
}

namespace {

// The packed forms cover whole blocks of 16 (AVX-512) and 8 pixels from the
// left; the last few pixels of a row go through the pixel operation.
int ArgbOntoXrgbBlocks(uint8_t* d, const uint8_t* s, const uint8_t* plane, int w, int op, SimdLevel level) {
    // Reporting no pixels done sends the whole row through the caller's pixel operation, which is
    // the reference.
    if (level == SimdLevel::Reference) return 0;
    int done = 0;
    if (level == SimdLevel::AVX512) {
        done = w / 16 * 16;
        avx512::ArgbOntoXrgbPacked(d, s, plane, done, op);
    }
    // After AVX-512 the remainder can still fill a block of 8: a width of 45 runs 32 pixels there,
    // 8 through AVX2, and leaves 5 to the caller.
    const int n = (w - done) / 8 * 8;
    // Offsetting a null plane would make it look present to the packed body, which would then read
    // from it.
    const uint8_t* rest = plane ? plane + done : nullptr;
    if (level == SimdLevel::SSE2) sse2::ArgbOntoXrgbPacked(d + 4 * done, s + 4 * done, rest, n, op);
    else avx2::ArgbOntoXrgbPacked(d + 4 * done, s + 4 * done, rest, n, op);
    return done + n;
}

}  // namespace

void BlendBlitArgbOntoXrgb(const BlitArgs& a, SimdLevel level) {
    const uint8_t op = static_cast<uint8_t>(a.param1);
    // The source layout also serves to find the destination's first pixel; this holds because both
    // formats take four bytes a pixel.
    ForEachRow(a, FirstRows<CPixelA8R8G8B8>(a), [&](uint8_t* d, const uint8_t* s, const uint8_t* plane, int w) {
        for (int i = ArgbOntoXrgbBlocks(d, s, plane, w, op, level); i < w; ++i) {
            CPixelX8R8G8B8& dp = PixelAt<CPixelX8R8G8B8>(d + 4 * i);
            const CPixelA8R8G8B8& sp = PixelAt<CPixelA8R8G8B8>(s + 4 * i);
            // Plane and opacity are combined by MulAlpha here, not by the subtraction in
            // SrcAlphaStrength, so this path and the /256 kernels cannot share a strength
            // calculation.
            dp.Blend(sp, plane ? MulAlpha(plane[i], op) : op);
        }
    });
}

// The templates are defined in this source file, so callers link only against the instantiations
// listed here; a further layout needs its own line as well as a place in kHasFastKernels.
#define GLOAM_FAST_KERNELS(P)                                                \
    template void BlendBlitConstantKernel<P>(const BlitArgs&, SimdLevel); \
    template void BlendBlitSrcAlphaKernel<P>(const BlitArgs&, SimdLevel);
GLOAM_FAST_KERNELS(CPixelR8G8B8)
GLOAM_FAST_KERNELS(CPixelX8R8G8B8)
GLOAM_FAST_KERNELS(CPixelR5G6B5)
GLOAM_FAST_KERNELS(CPixelX1R5G5B5)
#undef GLOAM_FAST_KERNELS

}  // namespace TovoGameSDK4th::Base::Graphics
