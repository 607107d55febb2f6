// Seeds of the save-slot marker target: markers the slot's own writer makes.
#include "engine/scenario/SaveSlot.h"
#include "fuzz/SeedRegistry.h"

namespace {

std::string Marker(uint32_t record, uint32_t thumbnail, uint32_t snapshot) {
    DuruZudo::SlotMarker marker;
    marker.parts[0] = {record, 0x12345678u};
    marker.parts[1] = {thumbnail, 0x9abcdef0u};
    marker.parts[2] = {snapshot, 0u};
    return marker.Encode();
}

// The same as a marker of the first kind: "SLT1" and no check of its own.
std::string FirstKind(std::string marker) {
    marker[3] = '1';
    marker.resize(DuruZudo::SlotMarker::kFirstKindBytes);
    return marker;
}

const gloam::fuzz::SeedGroup kSeeds{"save_slot_marker", [] {
    constexpr uint32_t kAbsent = DuruZudo::SlotMarker::kAbsent;
    return gloam::fuzz::Seeds{{"whole", Marker(4021, 23094, 3980)},
                              {"without_snapshot", Marker(4021, 23094, kAbsent)},
                              {"empty", DuruZudo::SlotMarker{}.Encode()},
                              {"first_kind", FirstKind(Marker(4021, 23094, 3980))}};
}};

}  // namespace
