/*
 * Moves a position of category, entry and variation through the gallery list in search of seen
 * pictures. _Forward and _Backward shift a copy by one place without asking whether it is seen;
 * _Walk repeats them until IsAcceptable agrees or the round is used up, and only then stores the
 * copy. List sizes and seen flags are asked from the catalog at every step.
 */
#include "game/CgViewStepper.h"

#include <algorithm>

int CConfigCgViewCatalog::VariationCount(int category, int index) const {
    const DuruZudo::CgViewEntry* entry = m_Config->GetCgViewEntry(category, index);
    return entry == nullptr ? -1 : static_cast<int>(entry->images.size());
}

bool CConfigCgViewCatalog::IsSeen(int category, int index, int variation) const {
    const DuruZudo::CgViewEntry* entry = m_Config->GetCgViewEntry(category, index);
    if (entry == nullptr || variation < 0 || variation >= static_cast<int>(entry->images.size())) return false;
    return m_Config->IsCgSeen(entry->images[static_cast<size_t>(variation)].seenIndex);
}

bool CCgViewStepper::IsAcceptable(const CgViewPosition& pos) const {
    const int count = m_Catalog->VariationCount(pos.category, pos.index);
    return pos.variation >= 0 && pos.variation < count && m_Catalog->IsSeen(pos.category, pos.index, pos.variation);
}

// An entry adds 1 beyond its variations because one without any still costs a step. A category
// with entries of 3 and 0 variations, and a second empty category, give 1 + (1 + 4 + 1) + 1 = 8.
int CCgViewStepper::_RoundLength() const {
    int length = 1;
    const int categories = m_Catalog->CategoryCount();
    for (int c = 0; c < categories; ++c) {
        const int entries = m_Catalog->EntryCount(c);
        length += 1;
        for (int i = 0; i < entries; ++i) length += 1 + std::max(0, m_Catalog->VariationCount(c, i));
    }
    return length;
}

int CCgViewStepper::_WrapCategory(int category) const {
    const int count = m_Catalog->CategoryCount();
    if (count <= 0) return 0;
    // A negative number leaves a negative remainder in C++, hence the added count: with 8
    // categories, -1 becomes 7.
    return ((category % count) + count) % count;
}

// v + 1; past the entry's variations the next entry; past the category's
// entries the next category that has any; past the last one the first.
void CCgViewStepper::_Forward(CgViewPosition& pos) const {
    ++pos.variation;
    if (pos.variation < m_Catalog->VariationCount(pos.category, pos.index)) return;
    pos.variation = 0;
    ++pos.index;
    const int categories = m_Catalog->CategoryCount();
    for (int tries = 0; tries <= categories && pos.index >= m_Catalog->EntryCount(pos.category); ++tries) {
        pos.category = pos.category + 1 >= categories ? 0 : pos.category + 1;
        pos.index = 0;
    }
}

void CCgViewStepper::_Backward(CgViewPosition& pos) const {
    --pos.variation;
    if (pos.variation >= 0 && m_Catalog->VariationCount(pos.category, pos.index) >= 0) return;
    --pos.index;
    const int categories = m_Catalog->CategoryCount();
    for (int tries = 0; tries <= categories && pos.index < 0; ++tries) {
        pos.category = _WrapCategory(pos.category - 1);
        pos.index = m_Catalog->EntryCount(pos.category) - 1;
    }
    // An entry without variations gives -1 here, which IsAcceptable refuses; the next backward
    // step then goes on to the entry before it.
    pos.variation = m_Catalog->VariationCount(pos.category, pos.index) - 1;
}

bool CCgViewStepper::Open(int category, int index, int variation) {
    m_Pos = CgViewPosition{category, index, variation};
    // m_Pos is already set, so it keeps the requested place when Next finds nothing.
    return IsAcceptable(m_Pos) || Next();
}

bool CCgViewStepper::_Walk(void (CCgViewStepper::*step)(CgViewPosition&) const) {
    CgViewPosition pos = m_Pos;
    for (int n = _RoundLength(); n > 0; --n) {
        (this->*step)(pos);
        if (!IsAcceptable(pos)) continue;
        m_Pos = pos;
        return true;
    }
    return false;
}

bool CCgViewStepper::Next() { return _Walk(&CCgViewStepper::_Forward); }

bool CCgViewStepper::Prev() { return _Walk(&CCgViewStepper::_Backward); }

bool CCgViewStepper::NextVariation() {
    const int count = m_Catalog->VariationCount(m_Pos.category, m_Pos.index);
    if (count < 0) return Next();
    CgViewPosition pos = m_Pos;
    // The last try comes back to the starting variation, so an entry with one seen picture returns
    // true without moving.
    for (int n = 0; n < count; ++n) {
        pos.variation = pos.variation + 1 >= count ? 0 : pos.variation + 1;
        if (!IsAcceptable(pos)) continue;
        m_Pos = pos;
        return true;
    }
    return IsAcceptable(m_Pos) || Next();
}
