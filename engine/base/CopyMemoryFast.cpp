/*
 * Copies memory by one of two routes: blocks of 64 KiB or more use streaming stores when the CPU
 * reports SSE2, the rest plain memcpy.
 */
#include <cstring>

#include "engine/base/CPUID.h"
#include "engine/base/File.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define GLOAM_SSE2 1
#endif

namespace TovoGameSDK4th::Base::File {
namespace {

constexpr size_t kStreamingThreshold = 64 * 1024;

#ifdef GLOAM_SSE2
// Large copies: align the destination, move 64-byte blocks with streaming
// stores (they bypass the cache), then the tail.
void CopyStreaming(uint8_t* d, const uint8_t* s, size_t n) {
    // Bytes to the next 16-byte boundary: an address ending in 5 gives 11, an aligned one 0. The
    // caller's threshold keeps n above it, so the subtraction cannot wrap.
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
    memcpy(d, s, head);
    d += head;
    s += head;
    n -= head;
    for (; n >= 64; n -= 64, d += 64, s += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(s) + 568, _MM_HINT_NTA);
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s) + k);
            // The streaming store needs the aligned d; s may still be unaligned, hence loadu.
            _mm_stream_si128(reinterpret_cast<__m128i*>(d) + k, v);
        }
    }
    memcpy(d, s, n);
    // Streaming stores are weakly ordered; the fence puts them before any later store.
    _mm_sfence();
}
#endif

}  // namespace

void* CopyMemoryFast(void* destination, const void* source, size_t n) {
#ifdef GLOAM_SSE2
    const bool sse = Auxiliary::CCPUID::GetInstance()->GetCPUFeatures() & Auxiliary::CCPUID::SSE2;
    if (sse && n >= kStreamingThreshold) {
        CopyStreaming(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(source), n);
        return destination;
    }
#endif
    if (n) memcpy(destination, source, n);
    return destination;
}

}  // namespace TovoGameSDK4th::Base::File
