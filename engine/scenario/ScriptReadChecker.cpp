/*
 * Keeps, for each scenario name, the serials already read as inclusive ranges, and moves that
 * record to and from an archive. Marking and asking both go through _Find to the entry, then work
 * on its range list. A whole scenario uses the same list under one reserved serial, so it needs no
 * field of its own in the stream. Loading replaces the record: _Read fills the entries, and both
 * of its callers empty them again when it reports damage.
 */
#include "engine/scenario/ScriptReadChecker.h"

#include <algorithm>

#include "engine/base/DebugLog.h"
#include "engine/scenario/ArchiveFile.h"
#include "engine/scenario/ScenarioFile.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::DebugLog;
using TovoGameSDK4th::Base::File::CArchive;
using TovoGameSDK4th::Base::File::IArchive;

namespace {

// Smallest stream size of an entry (name length, range count) and a range.
constexpr uint32_t kEntryMinSize = 8;
// The two 32-bit ends of one range.
constexpr uint32_t kRangeSize = 8;

}  // namespace

// Names are compared byte for byte in a linear search. The pointer leads into m_Entries, so it
// holds only until an entry is added or the list is cleared.
CScriptReadChecker::Entry* CScriptReadChecker::_Find(const std::string& name) {
    auto found = std::find_if(m_Entries.begin(), m_Entries.end(),
                              [&name](const Entry& e) { return e.name == name; });
    return found == m_Entries.end() ? nullptr : &*found;
}

const CScriptReadChecker::Entry* CScriptReadChecker::_Find(const std::string& name) const {
    // The search writes nothing, so shedding const here only saves a second copy of it.
    return const_cast<CScriptReadChecker*>(this)->_Find(name);
}

void CScriptReadChecker::MarkRead(const std::string& name, uint32_t serial, bool read) {
    Entry* entry = _Find(name);
    if (!read) {
        // Unmarking an unknown name creates no entry. An entry that loses its last range stays in
        // the list and is saved with a range count of zero.
        if (entry != nullptr) _Unmark(entry->ranges, serial);
        return;
    }
    if (entry == nullptr) {
        m_Entries.push_back({name, {}});
        // The new entry is taken from the vector itself, since push_back stores a copy and may
        // move the older entries.
        entry = &m_Entries.back();
    }
    _Mark(entry->ranges, serial);
}

// Serial arithmetic is unsigned and wraps, as the ranges' ends do.
void CScriptReadChecker::_Mark(std::vector<Range>& ranges, uint32_t a) {
    // A serial next to a range extends it, and one that closes a gap joins two ranges. With [1,3]
    // and [5,8], marking 4 grows the first to [1,4]; the second then touches it, becomes [1,8],
    // and the first is erased. A serial that no range holds or touches becomes a range of its own
    // at the end.
    for (size_t r = 0; r < ranges.size(); ++r) {
        Range& grown = ranges[r];
        if (grown.from <= a && a <= grown.to) return;
        const bool down = grown.from - 1 == a;
        const bool up = !down && grown.to + 1 == a;
        if (!down && !up) continue;
        if (down) {
            grown.from = a;
        } else {
            grown.to = a;
        }
        // Merge with a neighbour that now touches the grown range; the merged
        // range stays where the neighbour stood.
        for (size_t q = 0; q < ranges.size(); ++q) {
            if (q == r) continue;
            Range& other = ranges[q];
            // Only the end that just moved can meet a neighbour, so the other end is not tested.
            const bool touches = down ? (other.to == grown.from || other.to + 1 == grown.from)
                                      : (other.from == grown.to || other.from - 1 == grown.to);
            if (!touches) continue;
            if (down) {
                other.to = grown.to;
            } else {
                other.from = grown.from;
            }
            // The neighbour has to take over the far end before this erase, which shifts the later
            // elements and leaves both references unusable; hence the return right after it.
            ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(r));
            return;
        }
        return;
    }
    ranges.push_back({a, a});
}

// Taking out a serial removes a one-serial range, shortens a range at either end, or splits it.
// Unmarking 5 in [3,9] leaves [3,4] in place and appends [6,9]. A serial that is in no range
// changes nothing.
void CScriptReadChecker::_Unmark(std::vector<Range>& ranges, uint32_t a) {
    auto found = std::find_if(ranges.begin(), ranges.end(),
                              [a](const Range& r) { return r.from <= a && a <= r.to; });
    if (found == ranges.end()) return;
    Range& range = *found;
    if (range.from == a && range.to == a) {
        ranges.erase(found);
    } else if (range.from == a) {
        range.from = a + 1;
    } else if (range.to == a) {
        range.to = a - 1;
    } else {
        // The upper part is copied before range.to is cut, and appended last because push_back may
        // move the vector and leave range dangling.
        const Range upper{a + 1, range.to};
        range.to = a - 1;
        ranges.push_back(upper);
    }
}

void CScriptReadChecker::MarkScriptRead(const std::string& name, bool read) {
    // This does not mark the single commands: IsRead for one of their serials answers as before.
    MarkRead(name, kWholeScriptSerial, read);
}

bool CScriptReadChecker::IsRead(const std::string& name, uint32_t serial) const {
    const Entry* entry = _Find(name);
    if (entry == nullptr) return false;
    return std::any_of(entry->ranges.begin(), entry->ranges.end(),
                       [serial](const Range& r) { return r.from <= serial && serial <= r.to; });
}

bool CScriptReadChecker::IsScriptRead(const std::string& name) const {
    return IsRead(name, kWholeScriptSerial);
}

void CScriptReadChecker::Serialize(IArchive& archive) {
    if (archive.IsLoading()) {
        // The caller gets no result here; a damaged stream shows only as an empty record.
        if (!_Read(archive)) Clear();
        return;
    }
    // The order written here (entry count, then name, range count and ranges of each entry) must
    // stay the same as the one _Read expects.
    int32_t count = static_cast<int32_t>(m_Entries.size());
    archive.Serialize(count);
    for (Entry& entry : m_Entries) {
        archive.SerializeString(entry.name);
        int32_t ranges = static_cast<int32_t>(entry.ranges.size());
        archive.Serialize(ranges);
        for (Range& range : entry.ranges) {
            archive.Serialize(range.from);
            archive.Serialize(range.to);
        }
    }
}

// A stream that ends early is damaged as a whole: what its reads would give
// (empty names, zero counts and serials) is no record of what was read.
bool CScriptReadChecker::_Read(IArchive& archive) {
    // On false the entries read so far are still in the list, so the caller must clear it.
    Clear();
    int32_t count = 0;
    archive.Serialize(count);
    if (archive.IsFailed() || !IsPlausibleCount(archive, count, kEntryMinSize)) return false;
    for (int32_t n = 0; n < count; ++n) {
        Entry entry;
        archive.SerializeString(entry.name);
        int32_t ranges = 0;
        archive.Serialize(ranges);
        // The range count is tested before the resize, so that a damaged one is not used as an
        // allocation size.
        if (archive.IsFailed() || !IsPlausibleCount(archive, ranges, kRangeSize)) return false;
        entry.ranges.resize(static_cast<size_t>(ranges));
        for (Range& range : entry.ranges) {
            archive.Serialize(range.from);
            archive.Serialize(range.to);
        }
        m_Entries.push_back(std::move(entry));
    }
    // The ranges of the last entry are read after the loop's final test, so a stream cut inside
    // them is noticed only here.
    return !archive.IsFailed();
}

bool CScriptReadChecker::Save(const std::string& path) const {
    CArchive archive(true);
    // Serialize serves both directions and so is not const; with a storing archive it only reads
    // the entries.
    const_cast<CScriptReadChecker*>(this)->Serialize(archive);
    return SaveArchiveFile(archive, path);
}

bool CScriptReadChecker::Load(const std::string& path) {
    Clear();
    CArchive archive(false);
    if (!LoadArchiveFile(archive, path)) return false;
    // Calls _Read rather than Serialize, which would hide the failure that has to be logged and
    // returned.
    if (!_Read(archive)) {
        Clear();
        DebugLog(SJIS("CScriptReadChecker::Load() 既読データが壊れている[%s]"), path.c_str());
        return false;
    }
    return true;
}

}  // namespace DuruZudo
