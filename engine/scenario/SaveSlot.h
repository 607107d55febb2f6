// A save slot is a set of files written together: the game record
// ("save%03d.sav"), its thumbnail (".bmp") and the snapshot of the game at
// its last choice ("s.sav").  Each file is replaced whole on its own; the
// marker beside them ("save%03d.set") names the size and CRC-32 of every
// part and is the one step that moves the slot from its old set to the new:
//   1. every part is written to "<part>.new"; a part that fails removes the
//      pending files and the slot keeps its old set;
//   2. the marker of the new set replaces the old marker;
//   3. the pending files take the parts' names (a part the new set lacks is
//      removed).
// A program ended after 2 leaves a committed set that Settle finishes;
// ended before, the pending files are dropped.  A slot without a marker was
// saved before markers existed and is taken as it stands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace DuruZudo {

struct SlotMarker {
    enum Part { kRecord, kThumbnail, kSnapshot, kPartCount };
    // The size of a part the set does not have.
    static constexpr uint32_t kAbsent = 0xffffffffu;
    // "SLT3", the size and CRC-32 of every part, the set's order, then the
    // CRC-32 of the bytes before it, little-endian.  Markers of the earlier
    // kinds are still read, as sets without an order: "SLT2" (no order) and
    // "SLT1" (no order and no check of their own).
    static constexpr size_t kBytes = 4 + 8 * kPartCount + 4 + 4;
    static constexpr size_t kSecondKindBytes = 4 + 8 * kPartCount + 4;
    static constexpr size_t kFirstKindBytes = 4 + 8 * kPartCount;

    struct Entry {
        uint32_t size = kAbsent;
        uint32_t crc = 0;
        bool operator==(const Entry&) const = default;
    };
    std::array<Entry, kPartCount> parts;
    // The place of the set among the saves that count theirs (the quick
    // saves): a later save has a greater order, whatever the clock and the
    // file times say.  0 for a set not counted.
    uint32_t order = 0;

    std::string Encode() const;
    // False (one log line naming `where`) for anything but a marker, and for
    // a marker that fails its own check.
    static bool Decode(const uint8_t* data, size_t size, const std::string& where, SlotMarker* out);
    // The same without the log line.
    static bool Parse(const uint8_t* data, size_t size, SlotMarker* out);
};

class CSaveSlot {
public:
    // Writes one part to the path given; false (logged) when it could not.
    using Writer = std::function<bool(const std::string& path)>;

    // `base`: the slot's path without suffix ("<user data>\save\save005").
    explicit CSaveSlot(std::string base) : m_Base(std::move(base)) {}

    // The parts' suffixes after the base.
    static const char* Suffix(int part);
    std::string PartPath(int part) const { return m_Base + Suffix(part); }
    std::string MarkerPath() const { return m_Base + ".set"; }

    // One writer per part; an empty writer leaves the part out of the set,
    // whose marker holds `order` (SlotMarker::order).  False (the old set
    // kept) when any part or the marker was not written.
    bool Save(const std::array<Writer, SlotMarker::kPartCount>& writers, uint32_t order = 0);
    // Finishes a committed save or drops an uncommitted one; true when the
    // slot's files belong together or the slot has no marker.  A slot whose
    // files do not match its marker gets one log line.
    bool Settle();

    // The order the slot's set was saved with; 0 without one, and for a
    // slot whose marker does not read (Settle tells of that).
    uint32_t Order() const;

    // When the slot's set was saved: the modification time of its marker
    // (of its record for a slot without one), in nanoseconds; -1 when the
    // slot has neither.
    int64_t SaveTime() const;

    // At start: every "*.tmp" in `folder` removed and every slot with a
    // marker or a pending file settled.
    static void Tidy(const std::string& folder);

private:
    std::string _PendingPath(int part) const { return PartPath(part) + ".new"; }
    bool _Commit(const SlotMarker& marker);
    void _DropPending();

    std::string m_Base;
};

// The size and CRC-32 of the file at `path`; absent when it cannot be read.
SlotMarker::Entry MeasureSlotPart(const std::string& path);

}  // namespace DuruZudo
