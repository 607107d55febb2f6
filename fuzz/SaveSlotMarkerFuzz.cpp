// The marker of a save slot ("save\save%03d.set"): decoded, and a decoded
// marker encodes to the very bytes it came from.
#include <cstdlib>
#include <string>

#include "engine/scenario/SaveSlot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DuruZudo::SlotMarker marker;
    if (!DuruZudo::SlotMarker::Decode(data, size, "fuzz", &marker)) return 0;
    if (marker.Encode() != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return 0;
}
