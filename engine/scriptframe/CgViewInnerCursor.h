// Where the script frame's picture viewer stands in the gallery list: a
// category, an entry of it and a variation of that entry, moved only onto
// pictures the player has seen.  Stepping past the last seen entry of the
// last category comes back to the first seen entry of that category; a step
// that finds nothing seen after the current place stays where it is.
#pragma once

#include <cstdint>

#include "engine/scenario/ConfigData.h"

namespace DuruZudo {

// The choice the gallery hands to the viewer and the viewer hands back: one
// per process, kept in memory only.
struct CgViewSelectionRecord {
    int category = 0;
    int entry = 0;
    int variation = 0;
    uint8_t returned = 0;
};
CgViewSelectionRecord& CgViewSelection();

// An entry is seen when one of its variations is (an entry without
// variations never is).
bool IsCgViewEntrySeen(const CConfigData& config, const CgViewEntry& entry);

class CCgViewInnerCursor {
public:
    explicit CCgViewInnerCursor(const CConfigData* config) : m_Config(config) {}

    int GetCategory() const { return m_Category; }
    int GetEntry() const { return m_Entry; }
    int GetVariation() const { return m_Variation; }
    int GetVariationCount() const { return m_VariationCount; }
    // The variation shown now, or null when the place holds no seen one.
    const CgViewVariation* GetCurrentVariation() const;

    // Some entry of the category is seen.
    bool _HasSeenEntry(int category) const;
    // Entry n of the current category is seen.
    bool _IsEntrySeen(int n) const;
    // The first category / entry at or after n with something seen; false
    // (and the place kept) when there is none.
    bool _FindCategory(int n);
    bool _FindEntry(int n);
    // The first seen variation at or after n, else the first of the next
    // seen entry; with no seen entry later, this entry's first seen one.
    // False only when the current entry has nothing seen either.
    bool _FindVariation(int n);
    // The next seen variation of this entry, round to its first.
    bool _NextVariationInEntry(int n);
    bool _NextEntry();

private:
    const CgViewEntry* _Entry(int category, int n) const;
    // The first seen variation of the current entry at or after n, or -1.
    int _SeenVariationFrom(int n) const;
    void _SetVariation(int v);

    const CConfigData* m_Config;
    int m_Category = 0;
    int m_Entry = 0;
    int m_Variation = 0;
    int m_VariationCount = 0;
};

}  // namespace DuruZudo
