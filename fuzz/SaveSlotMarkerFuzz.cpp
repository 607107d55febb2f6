// The marker of a save slot ("save\save%03d.set"): decoded, and a decoded
// marker encodes to the very bytes it came from (a marker of an earlier
// kind to one of the present kind that decodes alike).
#include <cstdlib>
#include <string>

#include "engine/scenario/SaveSlot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DuruZudo::SlotMarker marker;
    if (!DuruZudo::SlotMarker::Decode(data, size, "fuzz", &marker)) return 0;
    const std::string bytes = marker.Encode();
    if (size == DuruZudo::SlotMarker::kBytes && bytes != std::string(reinterpret_cast<const char*>(data), size)) {
        std::abort();
    }
    DuruZudo::SlotMarker again;
    const auto* encoded = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!DuruZudo::SlotMarker::Decode(encoded, bytes.size(), "fuzz", &again) || again.parts != marker.parts ||
        again.order != marker.order) {
        std::abort();
    }
    return 0;
}
