#include "engine/scriptframe/EntryPages.h"

#include <algorithm>

#include "engine/scriptframe/CgViewInnerCursor.h"
#include "engine/scriptframe/LayoutReader.h"

namespace DuruZudo {

namespace {

constexpr int kFrameButtonKind = 0;

bool Inside(POINT p, const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

void ReadCells(const std::vector<LayoutLine>& lines, size_t first, int cells[10]) {
    for (size_t i = 0; i < 5; ++i) {
        cells[2 * i] = lines[first + i].Int(0);
        cells[2 * i + 1] = lines[first + i].Int(1);
    }
}

}  // namespace

std::vector<EntryPageItem> CgViewPageItems(const CConfigData& config) {
    std::vector<EntryPageItem> items;
    for (const CgViewEntry& entry : config.GetCgViewList()) {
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

// ---- the grid ----

EntryPageGrid EntryPageGrid::Clamped(int columns, int rows) {
    EntryPageGrid grid;
    grid.columns = std::clamp(columns, 1, kMaxSlots);
    grid.rows = std::clamp(rows, 1, kMaxSlots / grid.columns);
    return grid;
}

EntryPageGrid EntryPageGrid::Read(CLayoutReader& reader) {
    const std::vector<LayoutLine> lines = reader.ReadRecord(1);
    return Clamped(lines[0].Int(0), lines[0].Int(1));
}

int EntryPageGrid::PageCount(int entries) const {
    const int perPage = std::max(PerPage(), 1);
    return std::max((entries + perPage - 1) / perPage, 1);
}

POINT EntryPageGrid::Place(int slot, POINT origin, POINT step) const {
    const int column = slot % std::max(columns, 1);
    const int row = slot / std::max(columns, 1);
    return POINT{origin.x + column * step.x, origin.y + row * step.y};
}

EntryFrameRecord EntryFrameRecord::Read(CLayoutReader& reader) {
    const std::vector<LayoutLine> lines = reader.ReadRecord(kLines);
    EntryFrameRecord r;
    r.backImage = lines[0].Name();
    r.frameImage = lines[1].Name();
    r.backGrid = lines[2].Size();
    ReadCells(lines, 3, r.backCells);
    r.frameGrid = lines[8].Size();
    ReadCells(lines, 9, r.frameCells);
    POINT* points[] = {&r.backOrigin,      &r.backStep,      &r.frameOrigin, &r.frameStep,
                       &r.thumbnailOrigin, &r.thumbnailStep, &r.hoverOrigin, &r.hoverStep};
    for (size_t i = 0; i < std::size(points); ++i) *points[i] = lines[14 + i].Point();
    r.hoverKind = lines[22].Int(0);
    return r;
}

// ---- the pages ----

CEntryPages::CEntryPages(CTexturePool* pool) : m_Pool(pool), m_Hover(pool, kSlotCount) {
    for (int i = 0; i < kSlotCount; ++i) {
        m_FrameButtons[i] = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
        m_BackButtons[i] = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
        m_Thumbnails[i] = std::make_unique<CGameScript_DivideSpriteTask>(pool);
    }
}

bool CEntryPages::ReadRecord(const std::string& key, CLayoutReader& reader) {
    if (key == "#page_frame_num") {
        m_Grid = EntryPageGrid::Read(reader);
        return true;
    }
    if (key == "#frame") {
        m_Frame = EntryFrameRecord::Read(reader);
        return true;
    }
    return false;
}

int CEntryPages::PageCount(const std::vector<EntryPageItem>& list, int category) const {
    const auto entries = std::count_if(list.begin(), list.end(),
                                       [category](const EntryPageItem& item) { return item.category == category; });
    return m_Grid.PageCount(static_cast<int>(entries));
}

template <class F>
void CEntryPages::_ForEachButton(F f) {
    for (int i = 0; i < kSlotCount; ++i) f(*m_FrameButtons[i], *m_BackButtons[i]);
}

template <class F>
void CEntryPages::_ForEachLayer(F f) {
    _ForEachButton([&](CGameScript_ButtonSpriteTask& frame, CGameScript_ButtonSpriteTask& back) {
        f(frame);
        f(back);
    });
    for (auto& thumbnail : m_Thumbnails) f(*thumbnail);
    f(m_Hover);
}

void CEntryPages::Clear() {
    _ForEachLayer([](auto& layer) { layer.Release(); });
    m_Filled = 0;
}

void CEntryPages::Fill(const std::vector<EntryPageItem>& list, int category, int page) {
    Clear();
    const int perPage = m_Grid.PerPage();
    const long long first = static_cast<long long>(std::max(page, 0)) * perPage;
    long long k = 0;
    for (const EntryPageItem& item : list) {
        if (m_Filled >= perPage) break;
        if (item.category != category) continue;
        if (k++ < first) continue;
        _FillSlot(m_Filled++, item);
    }
}

void CEntryPages::_LoadButton(CGameScript_ButtonSpriteTask& button, const std::string& image, SIZE grid,
                              const int cells[10], POINT pos) {
    button.Load(kFrameButtonKind, image, true, grid.cx, grid.cy, cells);
    button.SetPos(pos.x, pos.y);
    button.SetBright(255);
}

void CEntryPages::_FillSlot(int slot, const EntryPageItem& item) {
    CGameScript_ButtonSpriteTask& frame = *m_FrameButtons[slot];
    CGameScript_ButtonSpriteTask& back = *m_BackButtons[slot];
    _LoadButton(frame, m_Frame.frameImage, m_Frame.frameGrid, m_Frame.frameCells,
                m_Grid.Place(slot, m_Frame.frameOrigin, m_Frame.frameStep));
    _LoadButton(back, m_Frame.backImage, m_Frame.backGrid, m_Frame.backCells,
                m_Grid.Place(slot, m_Frame.backOrigin, m_Frame.backStep));
    if (!item.seen) {
        frame.Disable();
        back.Disable();
        return;
    }
    CGameScript_DivideSpriteTask& thumbnail = *m_Thumbnails[slot];
    if (thumbnail.Load(item.thumbnail, false, 1, 1)) {
        const POINT at = m_Grid.Place(slot, m_Frame.thumbnailOrigin, m_Frame.thumbnailStep);
        thumbnail.SetCell(0, 0);
        thumbnail.SetPos(at.x, at.y);
        thumbnail.SetBright(255);
    }
    m_Hover.Set(slot, item.hover, m_Grid.Place(slot, m_Frame.hoverOrigin, m_Frame.hoverStep), m_Frame.hoverKind,
                true);
}

CEntryPages::Events CEntryPages::UpdateButtons(POINT cursor, bool decide, bool allowed, bool transition,
                                               bool showWhileHiding) {
    Events events;
    const POINT at = allowed ? cursor : POINT{-1, -1};
    const bool click = allowed && decide;
    bool hovered = false;
    for (int i = 0; i < kSlotCount; ++i) {
        CGameScript_ButtonSpriteTask& frame = *m_FrameButtons[i];
        frame.SetInput(at.x, at.y, click);
        // A locked (unseen) entry has no effect and keeps none lit.
        if (frame.HasButton() && !frame.IsDown() && !frame.IsDisable() && Inside(at, frame.GetRect())) hovered = true;
        frame.Update();
        if (transition) continue;
        if (frame.IsEntered()) {
            ++events.entered;
            m_Hover.ShowOnly(i, showWhileHiding);
        }
        if (frame.IsPressed() && events.pressed < 0) events.pressed = i;
    }
    for (auto& back : m_BackButtons) {
        back->SetInput(at.x, at.y, click);
        back->Update();
    }
    if (!hovered) m_Hover.HideAll();
    return events;
}

void CEntryPages::UpdateLayers() {
    m_Hover.Update();
    for (auto& thumbnail : m_Thumbnails) thumbnail->Update();
}

void CEntryPages::Draw() {
    for (auto& back : m_BackButtons) back->Draw();
    for (auto& thumbnail : m_Thumbnails) thumbnail->Draw();
    for (auto& frame : m_FrameButtons) frame->Draw();
}

void CEntryPages::Restore() {
    _ForEachLayer([](auto& layer) { layer.Restore(); });
}

void CEntryPages::Sleep() {
    _ForEachLayer([](auto& layer) { layer.Sleep(); });
}

void CEntryPages::Wakeup() {
    _ForEachLayer([](auto& layer) { layer.Wakeup(); });
}

void CEntryPages::PushUpAll() {
    // Setting a locked button up would unlock it: an unseen entry stays locked.
    _ForEachButton([](CGameScript_ButtonSpriteTask& frame, CGameScript_ButtonSpriteTask& back) {
        if (!frame.IsDisable()) frame.PushUp();
        if (!back.IsDisable()) back.PushUp();
    });
}

void CEntryPages::PushDown(int slot) {
    if (slot >= 0 && slot < kSlotCount) m_FrameButtons[slot]->PushDown();
}

CGameScript_ButtonSpriteTask* CEntryPages::GetFrameButton(int slot) {
    return slot >= 0 && slot < kSlotCount ? m_FrameButtons[slot].get() : nullptr;
}

CGameScript_ButtonSpriteTask* CEntryPages::GetBackButton(int slot) {
    return slot >= 0 && slot < kSlotCount ? m_BackButtons[slot].get() : nullptr;
}

CGameScript_DivideSpriteTask* CEntryPages::GetThumbnail(int slot) {
    return slot >= 0 && slot < kSlotCount ? m_Thumbnails[slot].get() : nullptr;
}

}  // namespace DuruZudo
