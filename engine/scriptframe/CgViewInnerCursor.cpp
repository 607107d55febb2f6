/*
 * Keeps a place in the gallery list on seen pictures, asking the config data again on every step.
 * The searches nest: entries are looked up inside m_Category and variations inside m_Entry, so a
 * caller placing the cursor picks category, entry and variation in that order. The entry search
 * can move the category, and the variation search can move both. The variation count is refreshed
 * only when a variation is set, so a move has to end with that step.
 */
#include "engine/scriptframe/CgViewInnerCursor.h"

#include <algorithm>

namespace DuruZudo {

CgViewSelectionRecord& CgViewSelection() {
    static CgViewSelectionRecord record;
    return record;
}

bool IsCgViewEntrySeen(const CConfigData& config, const CgViewEntry& entry) {
    return std::any_of(entry.images.begin(), entry.images.end(),
                       [&config](const CgViewVariation& v) { return config.IsCgSeen(v.seenIndex); });
}

const CgViewEntry* CCgViewInnerCursor::_Entry(int category, int n) const {
    return m_Config->GetCgViewEntry(category, n);
}

const CgViewVariation* CCgViewInnerCursor::GetCurrentVariation() const {
    const CgViewEntry* entry = _Entry(m_Category, m_Entry);
    // After _FindEntry alone m_Variation can still belong to the entry left behind, so it is
    // checked against this entry's list.
    if (entry == nullptr || m_Variation < 0 || m_Variation >= static_cast<int>(entry->images.size())) return nullptr;
    const CgViewVariation& variation = entry->images[static_cast<size_t>(m_Variation)];
    return m_Config->IsCgSeen(variation.seenIndex) ? &variation : nullptr;
}

bool CCgViewInnerCursor::_HasSeenEntry(int category) const {
    for (const CgViewEntry& entry : m_Config->GetCgViewList()) {
        if (entry.category == category && IsCgViewEntrySeen(*m_Config, entry)) return true;
    }
    return false;
}

bool CCgViewInnerCursor::_IsEntrySeen(int n) const {
    const CgViewEntry* entry = _Entry(m_Category, n);
    return entry != nullptr && IsCgViewEntrySeen(*m_Config, *entry);
}

bool CCgViewInnerCursor::_FindCategory(int n) {
    const int count = m_Config->GetCgViewPageCount();
    // Past the last category the search stays on the last one, so it ends
    // there instead of trying that category forever.
    for (n = std::clamp(n, 0, std::max(count - 1, 0)); n < count; ++n) {
        if (!_HasSeenEntry(n)) continue;
        m_Category = n;
        return true;
    }
    return false;
}

// Tries the rest of the current category, then entry 0 onwards of the next one with something
// seen. With entries 1 and 4 seen in the last category, n = 5 finds nothing, _FindCategory clamps
// back to the same category and the second round stops at 1.
bool CCgViewInnerCursor::_FindEntry(int n) {
    const int startCategory = m_Category;
    n = std::max(n, 0);
    // Once a category with a seen entry is found the scan from its first
    // entry finds one, so this runs at most twice.
    for (int round = 0; round < 2; ++round) {
        const int count = m_Config->CountCgViewEntries(m_Category);
        while (n < count && !_IsEntrySeen(n)) ++n;
        if (n < count) {
            m_Entry = n;
            return true;
        }
        if (!_FindCategory(m_Category + 1)) break;
        n = 0;
    }
    // m_Entry is written only on success, so putting the category back leaves the old place whole.
    m_Category = startCategory;
    return false;
}

int CCgViewInnerCursor::_SeenVariationFrom(int n) const {
    const CgViewEntry* entry = _Entry(m_Category, m_Entry);
    if (entry == nullptr) return -1;
    for (int v = std::max(n, 0); v < static_cast<int>(entry->images.size()); ++v) {
        if (m_Config->IsCgSeen(entry->images[static_cast<size_t>(v)].seenIndex)) return v;
    }
    return -1;
}

// The count takes in unseen variations too.
void CCgViewInnerCursor::_SetVariation(int v) {
    const CgViewEntry* entry = _Entry(m_Category, m_Entry);
    m_Variation = v;
    m_VariationCount = entry != nullptr ? static_cast<int>(entry->images.size()) : 0;
}

bool CCgViewInnerCursor::_FindVariation(int n) {
    int v = _SeenVariationFrom(n);
    if (v < 0) {
        // Nothing later in the list: this entry's first seen variation.
        _FindEntry(m_Entry + 1);
        // A failed _FindEntry leaves the place alone, so its result is not needed: the search from
        // 0 then runs over the current entry.
        v = _SeenVariationFrom(0);
    }
    if (v < 0) return false;
    _SetVariation(v);
    return true;
}

bool CCgViewInnerCursor::_NextVariationInEntry(int n) {
    const int v = _SeenVariationFrom(n);
    if (v < 0) return _FindVariation(0);
    _SetVariation(v);
    return true;
}

// _FindEntry does not touch m_Variation, so the variation is chosen again even when no other entry
// was found.
bool CCgViewInnerCursor::_NextEntry() {
    _FindEntry(m_Entry + 1);
    return _FindVariation(0);
}

}  // namespace DuruZudo
