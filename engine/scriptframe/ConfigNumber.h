// The digit drawer of the layout-driven menus: up to 200 entries, each one
// fixed cell of a picture cut into a grid.  Entries 0 to 9 are the digits;
// the further ones are signs (separators, units) of each screen.
#pragma once

#include <array>
#include <string>

#include "engine/tasks/DivideTexture.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

class CLayoutReader;

class CConfigNumber {
public:
    static constexpr int kEntryCount = 200;

    explicit CConfigNumber(CTexturePool* pool) : m_Pool(pool) {}
    virtual ~CConfigNumber() { Release(); }
    CConfigNumber(const CConfigNumber&) = delete;
    CConfigNumber& operator=(const CConfigNumber&) = delete;

    // An index outside 0..199 is ignored.
    void SetEntry(int i, const std::string& name, int cols, int rows, int col, int row);
    // Entry lines "name cols rows col row" of the open record into entries
    // first, first + 1, ...: up to `count` lines; false when the record's
    // "##" came first (the record is then closed).
    bool ReadEntries(CLayoutReader& reader, int first, int count);
    // Every entry's picture from the pool, with the colour key.
    void Load();
    void Release();
    // The entry's cell at (x, y); nothing for an entry without a picture.
    void DrawDigit(int i, int x, int y, int alpha);

    const std::string& GetName(int i) const;
    bool IsLoaded(int i) const;

private:
    struct Entry {
        std::string name;
        int cols = 0, rows = 0;
        int col = 0, row = 0;
        ITexturePool::ITexture* texture = nullptr;
        CDivideTexture cells;
    };

    CTexturePool* m_Pool;
    std::array<Entry, kEntryCount> m_Entries;
};

}  // namespace DuruZudo
