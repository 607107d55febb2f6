/*
 * Draws single cells of grid pictures chosen by entry number. Setting or reading entries only
 * records names and cells; Load then fetches the pictures, so it has to run again before a changed
 * name shows.
 */
#include "engine/scriptframe/ConfigNumber.h"

#include <algorithm>

#include "engine/scriptframe/GameScript_SpriteTask.h"
#include "engine/scriptframe/LayoutReader.h"

namespace DuruZudo {

namespace {

bool Inside(int i) { return i >= 0 && i < CConfigNumber::kEntryCount; }

}  // namespace

void CConfigNumber::SetEntry(int i, const std::string& name, int cols, int rows, int col, int row) {
    if (!Inside(i)) return;
    Entry& e = m_Entries[i];
    e.name = name;
    e.cols = cols;
    e.rows = rows;
    e.col = col;
    e.row = row;
}

// Entries read before an early end stay set, so a caller that needs a known state blanks them
// first.
bool CConfigNumber::ReadEntries(CLayoutReader& reader, int first, int count) {
    for (int i = 0; i < count; ++i) {
        LayoutLine line;
        if (!reader.ReadLine(5, &line)) return false;
        SetEntry(first + i, line.Name(), line.Int(1), line.Int(2), line.Int(3), line.Int(4));
    }
    return true;
}

void CConfigNumber::Load() {
    Release();
    if (m_Pool == nullptr) return;
    for (Entry& e : m_Entries) {
        if (e.name.empty()) continue;
        e.texture = m_Pool->GetTexture(e.name, true, kScriptColorKey);
        if (e.texture != nullptr) e.cells.SetTexture(e.texture, e.cols, e.rows);
    }
}

void CConfigNumber::Release() {
    for (Entry& e : m_Entries) {
        // The cells were given this texture, so they are cleared before it goes back to the pool.
        e.cells.Clear();
        if (e.texture != nullptr && m_Pool != nullptr) m_Pool->ReleaseTexture(e.texture);
        e.texture = nullptr;
    }
}

void CConfigNumber::DrawDigit(int i, int x, int y, int alpha) {
    if (!Inside(i) || m_Entries[i].texture == nullptr) return;
    const Entry& e = m_Entries[i];
    // Clamped before the shift, since higher bits would be lost: 300 would otherwise come out as
    // alpha 44 instead of 255.
    const D3DCOLOR color = (uint32_t(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu;
    m_Entries[i].cells.DrawCell(e.col, e.row, float(x), float(y), color);
}

const std::string& CConfigNumber::GetName(int i) const {
    // Static, so the reference returned for a bad index stays valid.
    static const std::string kNone;
    return Inside(i) ? m_Entries[i].name : kNone;
}

bool CConfigNumber::IsLoaded(int i) const { return Inside(i) && m_Entries[i].texture != nullptr; }

}  // namespace DuruZudo
