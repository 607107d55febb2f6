// Seeds of the save-slot marker target: markers the slot's own writer makes.
#include <zlib.h>

#include "engine/scenario/SaveSlot.h"
#include "fuzz/SeedRegistry.h"
#include "platform/os/LittleEndian.h"

namespace {

std::string Marker(uint32_t record, uint32_t thumbnail, uint32_t snapshot, uint32_t order = 0) {
    DuruZudo::SlotMarker marker;
    marker.parts[0] = {record, 0x12345678u};
    marker.parts[1] = {thumbnail, 0x9abcdef0u};
    marker.parts[2] = {snapshot, 0u};
    marker.order = order;
    return marker.Encode();
}

// The same as a marker of the first kind: "SLT1", no order and no check of
// its own.
std::string FirstKind(std::string marker) {
    marker[3] = '1';
    marker.resize(DuruZudo::SlotMarker::kFirstKindBytes);
    return marker;
}

// The same as a marker of the second kind: "SLT2", no order, and its check
// in the order's place.
std::string SecondKind(const std::string& marker) {
    std::string second = marker.substr(0, DuruZudo::SlotMarker::kFirstKindBytes);
    second[3] = '2';
    const auto* bytes = reinterpret_cast<const Bytef*>(second.data());
    const auto check = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(second.size())));
    os::le::Append32(second, check);
    return second;
}

const gloam::fuzz::SeedGroup kSeeds{"save_slot_marker", [] {
    constexpr uint32_t kAbsent = DuruZudo::SlotMarker::kAbsent;
    return gloam::fuzz::Seeds{{"whole", Marker(4021, 23094, 3980)},
                              {"without_snapshot", Marker(4021, 23094, kAbsent)},
                              {"empty", DuruZudo::SlotMarker{}.Encode()},
                              {"quick_save", Marker(4021, 23094, 3980, 57)},
                              {"last_order", Marker(4021, 23094, 3980, 0xffffffffu)},
                              {"second_kind", SecondKind(Marker(4021, 23094, 3980))},
                              {"first_kind", FirstKind(Marker(4021, 23094, 3980))}};
}};

}  // namespace
