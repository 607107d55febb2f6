/*
 * Turns the gallery and replay lists into one common item form and spreads one page of one
 * category over a fixed set of slots. The grid and frame records have to be read before Fill,
 * which uses them to place every picture. Each frame UpdateButtons feeds the input and reports
 * what happened as Events, leaving the reaction to the caller, and UpdateLayers then advances
 * thumbnails and hover effects.
 */
#include "engine/scriptframe/EntryPages.h"

#include <algorithm>

#include "engine/scriptframe/CgViewInnerCursor.h"
#include "engine/scriptframe/LayoutReader.h"

namespace DuruZudo {

namespace {

bool Inside(POINT p, const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

std::vector<EntryPageItem> CgViewPageItems(const CConfigData& config) {
    std::vector<EntryPageItem> items;
    for (const CgViewEntry& entry : config.GetCgViewList()) {
        // The seen state is copied when the list is built, so an entry seen later needs a new list
        // to unlock.
        items.push_back({entry.category, entry.thumbnail, entry.secondName, IsCgViewEntrySeen(config, entry)});
    }
    return items;
}

std::vector<EntryPageItem> PlayViewPageItems(const CConfigData& config) {
    std::vector<EntryPageItem> items;
    for (const PlayViewEntry& entry : config.GetPlayViewList()) {
        items.push_back({entry.id, entry.name, entry.secondName, config.IsPlayViewSeen(entry.firstValue)});
    }
    return items;
}

EntryFrameRecord EntryFrameRecord::Read(CLayoutReader& reader) {
    const std::vector<LayoutLine> lines = reader.ReadRecord(kLines);
    EntryFrameRecord r;
    r.ReadFrom(lines, 0);
    // The three hover lines follow directly after those that SlotPictures reads from index 0.
    r.hoverOrigin = lines[SlotPictures::kLines].Point();
    r.hoverStep = lines[SlotPictures::kLines + 1].Point();
    r.hoverKind = lines[SlotPictures::kLines + 2].Int(0);
    return r;
}

// ---- the pages ----

CEntryPages::CEntryPages(CTexturePool* pool) : m_Slots(pool), m_Hover(pool, kSlotCount) {}

bool CEntryPages::ReadRecord(const std::string& key, CLayoutReader& reader) {
    if (key == "#page_frame_num") {
        m_Grid = SlotGrid::Read(reader.ReadRecord(1)[0], key.c_str());
        return true;
    }
    if (key == "#frame") {
        m_Frame = EntryFrameRecord::Read(reader);
        return true;
    }
    return false;
}

// Unseen entries count as well, since they take up locked slots.
int CEntryPages::PageCount(const std::vector<EntryPageItem>& list, int category) const {
    const auto entries = std::count_if(list.begin(), list.end(),
                                       [category](const EntryPageItem& item) { return item.category == category; });
    return m_Grid.PageCount(static_cast<int>(entries));
}

// The layers have different types, so f has to accept each of them, as the generic lambdas below
// do.
template <class F>
void CEntryPages::_ForEachLayer(F f) {
    m_Slots.ForEachLayer(f);
    f(m_Hover);
}

void CEntryPages::Clear() {
    _ForEachLayer([](auto& layer) { layer.Release(); });
    m_Filled = 0;
}

void CEntryPages::Fill(const std::vector<EntryPageItem>& list, int category, int page) {
    Clear();
    const int perPage = m_Grid.PerPage();
    // A negative page counts as page 0. With 12 slots per page, page 2 starts at 24, and the
    // product is taken in 64 bits so a large page number cannot overflow.
    const long long first = static_cast<long long>(std::max(page, 0)) * perPage;
    long long k = 0;
    for (const EntryPageItem& item : list) {
        if (m_Filled >= perPage) break;
        if (item.category != category) continue;
        // k counts only entries of this category, so other categories mixed into the list do not
        // shift the page.
        if (k++ < first) continue;
        _FillSlot(m_Filled++, item);
    }
}

void CEntryPages::_FillSlot(int slot, const EntryPageItem& item) {
    m_Slots.LoadButtons(slot, m_Grid, m_Frame);
    // The slot was emptied by Clear, so returning here leaves it without thumbnail and hover
    // effect. The buttons are loaded before that because Lock acts on them.
    if (!item.seen) {
        m_Slots.Lock(slot);
        return;
    }
    m_Slots.LoadThumbnail(slot, item.thumbnail, m_Grid, m_Frame);
    m_Hover.Set(slot, item.hover, m_Grid.Place(slot, m_Frame.hoverOrigin, m_Frame.hoverStep), m_Frame.hoverKind, true);
}

CEntryPages::Events CEntryPages::UpdateButtons(POINT cursor, bool decide, bool allowed, bool transition,
                                               bool showWhileHiding) {
    Events events;
    // Without permission the buttons still get input, but with the cursor parked at (-1, -1), so
    // one that was lit can notice that the cursor has gone.
    const POINT at = allowed ? cursor : POINT{-1, -1};
    const bool click = allowed && decide;
    bool hovered = false;
    for (int i = 0; i < kSlotCount; ++i) {
        CGameScript_ButtonSpriteTask& frame = *m_Slots.GetFrameButton(i);
        frame.SetInput(at.x, at.y, click);
        // A locked (unseen) entry has no effect and keeps none lit.
        if (frame.HasButton() && !frame.IsDown() && !frame.IsDisable() && Inside(at, frame.GetRect())) hovered = true;
        frame.Update();
        // The button has already been updated, so its picture keeps moving during a transition and
        // only the events are dropped.
        if (transition) continue;
        if (frame.IsEntered()) {
            ++events.entered;
            m_Hover.ShowOnly(i, showWhileHiding);
        }
        // Keeps the lowest slot when several frames are pressed at once.
        if (frame.IsPressed() && events.pressed < 0) events.pressed = i;
    }
    // Back buttons get the same input for their looks, but their presses are not reported.
    for (int i = 0; i < kSlotCount; ++i) {
        CGameScript_ButtonSpriteTask& back = *m_Slots.GetBackButton(i);
        back.SetInput(at.x, at.y, click);
        back.Update();
    }
    if (!hovered) m_Hover.HideAll();
    return events;
}

void CEntryPages::UpdateLayers() {
    m_Hover.Update();
    m_Slots.UpdateThumbnails();
}

// The hover effects are left out: the caller places them in its own drawing order through
// DrawHoverEffects.
void CEntryPages::Draw() { m_Slots.Draw(); }

void CEntryPages::Restore() {
    _ForEachLayer([](auto& layer) { layer.Restore(); });
}

void CEntryPages::Sleep() {
    _ForEachLayer([](auto& layer) { layer.Sleep(); });
}

void CEntryPages::Wakeup() {
    _ForEachLayer([](auto& layer) { layer.Wakeup(); });
}

}  // namespace DuruZudo
