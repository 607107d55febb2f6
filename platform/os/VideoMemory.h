// The display adapter's video memory: one figure for every graphics layer.
//
// DirectDraw's free/total query and the Direct3D device's capabilities and
// resource accounting read the same pool, so a test that shrinks it reaches
// every fallback at once.  The default is 256 MiB.
#pragma once

#include <cstdint>

namespace os {

constexpr uint32_t kDefaultVideoMemoryBytes = 256u * 1024u * 1024u;

uint32_t VideoMemoryTotal();
// Sets the total (tests); the bytes in use are kept.
void SetVideoMemoryTotal(uint32_t bytes);
// Total minus what is in use (0 when over-committed).
uint32_t VideoMemoryFree();
uint64_t VideoMemoryUsed();
// Takes `bytes` from the pool; false (nothing taken) when they do not fit.
bool ReserveVideoMemory(uint64_t bytes);
void FreeVideoMemory(uint64_t bytes);
// Back to the default total with nothing in use (tests).
void ResetVideoMemory();

}  // namespace os
