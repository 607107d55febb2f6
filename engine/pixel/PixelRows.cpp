/*
 * Converts pixel rows between 24 and 32 bits with byte shuffles, and falls back to plain loops
 * where SSSE3 is absent or the reference level is chosen. The public functions choose the path on
 * each call from a flag that is worked out once. The packed loops hand the last pixels of a row to
 * the plain loops.
 */
#include "engine/pixel/PixelRows.h"

#include <immintrin.h>

#include "platform/os/Cpu.h"

namespace TovoGameSDK4th::Base::Graphics {

void ConvertRow32To24Reference(uint8_t* dst, const uint8_t* src, int w) {
    for (int i = 0; i < w; ++i) {
        dst[3 * i] = src[4 * i];
        dst[3 * i + 1] = src[4 * i + 1];
        dst[3 * i + 2] = src[4 * i + 2];
    }
}

void ConvertRow24To32Reference(uint8_t* dst, const uint8_t* src, int w, uint8_t fourth) {
    for (int i = 0; i < w; ++i) {
        dst[4 * i] = src[3 * i];
        dst[4 * i + 1] = src[3 * i + 1];
        dst[4 * i + 2] = src[3 * i + 2];
        dst[4 * i + 3] = fourth;
    }
}

namespace {

// Four pixels a step; a step never reads or writes past the row's w pixels
// (each 16-byte access needs 6 pixels of room in the 24-bit row), and the
// rest of the row goes through the reference.
__attribute__((target("ssse3"))) void Row32To24SSSE3(uint8_t* dst, const uint8_t* src, int w) {
    // An index of -1 yields a zero byte. Each store thus writes 12 pixel bytes and 4 zeros, and
    // the zeros are overwritten by the next step or by the tail.
    const __m128i pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;
    // With w = 6 one step stores 16 of the row's 18 bytes and leaves two pixels to the tail; with
    // w = 5 the row has 15 bytes, so no step runs.
    for (; i + 6 <= w; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i), _mm_shuffle_epi8(v, pick));
    }
    ConvertRow32To24Reference(dst + 3 * i, src + 4 * i, w - i);
}

__attribute__((target("ssse3"))) void Row24To32SSSE3(uint8_t* dst, const uint8_t* src, int w, uint8_t fourth) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    // The shuffle leaves the fourth byte of each pixel zero, so a plain OR can put the value
    // there.
    const __m128i top = _mm_set1_epi32(static_cast<int>(uint32_t{fourth} << 24));
    int i = 0;
    for (; i + 6 <= w; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_or_si128(_mm_shuffle_epi8(v, spread), top));
    }
    ConvertRow24To32Reference(dst + 4 * i, src + 3 * i, w - i, fourth);
}

bool HasSSSE3() {
    static const bool has = os::ChosenSimdLevel() != os::SimdLevel::Reference && os::ProcessorHasSsse3();
    return has;
}

}  // namespace

void ConvertRow32To24(uint8_t* dst, const uint8_t* src, int w) {
    if (HasSSSE3()) return Row32To24SSSE3(dst, src, w);
    ConvertRow32To24Reference(dst, src, w);
}

void ConvertRow24To32(uint8_t* dst, const uint8_t* src, int w, uint8_t fourth) {
    if (HasSSSE3()) return Row24To32SSSE3(dst, src, w, fourth);
    ConvertRow24To32Reference(dst, src, w, fourth);
}

}  // namespace TovoGameSDK4th::Base::Graphics
