// Stepping through the gallery's pictures: the entries of every category in
// list order, the variations of each entry in turn, and only the pictures
// the player has seen.  Categories without entries are passed over, and a
// step that finds no seen picture in one full round stays where it was.
#pragma once

#include "engine/scenario/ConfigData.h"

// The gallery list as the stepping sees it.
class ICgViewCatalog {
public:
    virtual int CategoryCount() const = 0;
    virtual int EntryCount(int category) const = 0;
    // -1 when the entry does not exist.
    virtual int VariationCount(int category, int index) const = 0;
    virtual bool IsSeen(int category, int index, int variation) const = 0;
    virtual ~ICgViewCatalog() = default;
};

// The system data's gallery list and seen flags.
class CConfigCgViewCatalog : public ICgViewCatalog {
public:
    explicit CConfigCgViewCatalog(const DuruZudo::CConfigData* config) : m_Config(config) {}
    int CategoryCount() const override { return m_Config->GetCgViewPageCount(); }
    int EntryCount(int category) const override { return m_Config->CountCgViewEntries(category); }
    int VariationCount(int category, int index) const override;
    bool IsSeen(int category, int index, int variation) const override;

private:
    const DuruZudo::CConfigData* m_Config;
};

struct CgViewPosition {
    int category = 0;
    int index = 0;
    int variation = 0;
    bool operator==(const CgViewPosition&) const = default;
};

class CCgViewStepper {
public:
    explicit CCgViewStepper(const ICgViewCatalog* catalog) : m_Catalog(catalog) {}

    const CgViewPosition& GetPosition() const { return m_Pos; }
    bool IsAcceptable(const CgViewPosition& pos) const;
    // The position, or the next seen picture after it.
    bool Open(int category, int index, int variation);
    // The next / previous seen picture in list order, round the whole list.
    // False (and the position stays) when no picture at all is seen.
    bool Next();
    bool Prev();
    // The next seen variation of the same entry, round it.
    bool NextVariation();
    bool NextEntry() { return Open(m_Pos.category, m_Pos.index + 1, 0); }

private:
    // Steps through every place of the list plus the empty categories: a
    // round that long has seen every picture once.
    int _RoundLength() const;
    void _Forward(CgViewPosition& pos) const;
    void _Backward(CgViewPosition& pos) const;
    int _WrapCategory(int category) const;
    // Steps until a seen picture, at most one round.
    bool _Walk(void (CCgViewStepper::*step)(CgViewPosition&) const);

    const ICgViewCatalog* m_Catalog;
    CgViewPosition m_Pos;
};
