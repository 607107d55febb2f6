/*
 * Lays out and draws one page of up to 500 slots, each made of a back button, a thumbnail and a
 * frame button. SlotGrid and SlotPictures take their numbers from layout lines; LoadButtons and
 * LoadThumbnail combine the two, with SlotGrid::Place giving each layer its position. The layer
 * objects live as long as the page, and Clear releases only what they have loaded, so a page can
 * be filled again.
 */
#include "engine/scriptframe/SlotPage.h"

#include <algorithm>

#include "engine/base/DataValue.h"
#include "engine/base/DebugLog.h"
#include "engine/scriptframe/LayoutReader.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::DebugLog;
namespace DataValue = TovoGameSDK4th::Base::DataValue;

namespace {

constexpr int kButtonKind = 0;

void ReadCells(const std::vector<LayoutLine>& lines, size_t first, int cells[10]) {
    for (size_t i = 0; i < 5; ++i) {
        cells[2 * i] = lines[first + i].Int(0);
        cells[2 * i + 1] = lines[first + i].Int(1);
    }
}

}  // namespace

// ---- the grid ----

SlotGrid SlotGrid::Clamped(int columns, int rows) {
    SlotGrid grid;
    grid.columns = std::clamp(columns, 1, kMaxSlots);
    // The limit for rows depends on the columns already clamped: 30 x 20 becomes 30 x 16, since
    // 500 / 30 is 16. Columns never exceed 500, so the limit is at least 1.
    grid.rows = std::clamp(rows, 1, kMaxSlots / grid.columns);
    return grid;
}

SlotGrid SlotGrid::Read(const LayoutLine& line, const char* source) {
    const SlotGrid grid = Clamped(line.Int(0), line.Int(1));
    // An empty line reads as 0 x 0, so it becomes 1 x 1 and is logged.
    if (grid.columns != line.Int(0) || grid.rows != line.Int(1)) {
        DebugLog("%s: a page of %d x %d slots is kept to %d x %d", source, line.Int(0), line.Int(1), grid.columns,
                 grid.rows);
    }
    return grid;
}

int SlotGrid::PageCount(int entries) const {
    const int perPage = std::max(PerPage(), 1);
    // Rounds up: 25 entries at 12 a page give 36 / 12 = 3 pages, and 0 entries give 11 / 12 = 0,
    // raised to 1.
    return std::max((entries + perPage - 1) / perPage, 1);
}

// Origins and steps come from a layout: a far slot stops at the range's end.
POINT SlotGrid::Place(int slot, POINT origin, POINT step) const {
    // With 3 columns, slot 7 lies at column 1, row 2; an origin of (10, 20) and a step of (100,
    // 80) put it at (110, 180).
    const int column = slot % std::max(columns, 1);
    const int row = slot / std::max(columns, 1);
    return POINT{DataValue::Add(origin.x, DataValue::Mul(column, step.x)),
                 DataValue::Add(origin.y, DataValue::Mul(row, step.y))};
}

void SlotPictures::ReadFrom(const std::vector<LayoutLine>& lines, size_t first) {
    backImage = lines[first].Name();
    frameImage = lines[first + 1].Name();
    backGrid = lines[first + 2].Size();
    ReadCells(lines, first + 3, backCells);
    frameGrid = lines[first + 8].Size();
    ReadCells(lines, first + 9, frameCells);
    // The order of this array is the order of the lines from first + 14 to first + 19, the last of
    // the twenty.
    POINT* points[] = {&backOrigin, &backStep, &frameOrigin, &frameStep, &thumbnailOrigin, &thumbnailStep};
    for (size_t i = 0; i < std::size(points); ++i) *points[i] = lines[first + 14 + i].Point();
}

// ---- the slots ----

CSlotPage::CSlotPage(CTexturePool* pool) {
    // All 500 slots get their objects here, loaded or not, so the other methods dereference them
    // without a null test.
    for (int i = 0; i < kSlotCount; ++i) {
        m_FrameButtons[i] = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
        m_BackButtons[i] = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
        m_Thumbnails[i] = std::make_unique<CGameScript_DivideSpriteTask>(pool);
    }
}

void CSlotPage::Clear() {
    ForEachLayer([](auto& layer) { layer.Release(); });
}

namespace {

void LoadButton(CGameScript_ButtonSpriteTask& button, const std::string& image, SIZE grid, const int cells[10],
                POINT pos) {
    // With no picture named or after a failed load, position and brightness are not set.
    if (image.empty() || !button.Load(kButtonKind, image, true, grid.cx, grid.cy, cells)) return;
    button.SetPos(pos.x, pos.y);
    button.SetBright(255);
}

}  // namespace

void CSlotPage::LoadButtons(int slot, const SlotGrid& grid, const SlotPictures& pictures) {
    if (slot < 0 || slot >= kSlotCount) return;
    LoadButton(*m_FrameButtons[slot], pictures.frameImage, pictures.frameGrid, pictures.frameCells,
               grid.Place(slot, pictures.frameOrigin, pictures.frameStep));
    LoadButton(*m_BackButtons[slot], pictures.backImage, pictures.backGrid, pictures.backCells,
               grid.Place(slot, pictures.backOrigin, pictures.backStep));
}

bool CSlotPage::LoadThumbnail(int slot, const std::string& file, const SlotGrid& grid, const SlotPictures& pictures) {
    if (slot < 0 || slot >= kSlotCount) return false;
    CGameScript_DivideSpriteTask& thumbnail = *m_Thumbnails[slot];
    // The file is loaded as a 1 x 1 grid, so cell (0, 0) chosen below is the whole picture.
    if (!thumbnail.Load(file, false, 1, 1)) return false;
    const POINT at = grid.Place(slot, pictures.thumbnailOrigin, pictures.thumbnailStep);
    thumbnail.SetCell(0, 0);
    thumbnail.SetPos(at.x, at.y);
    thumbnail.SetBright(255);
    return true;
}

void CSlotPage::Lock(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    m_FrameButtons[slot]->Disable();
    m_BackButtons[slot]->Disable();
}

void CSlotPage::PushUpAll() {
    for (int i = 0; i < kSlotCount; ++i) {
        for (auto* button : {m_FrameButtons[i].get(), m_BackButtons[i].get()}) {
            if (!button->IsDisable()) button->PushUp();
        }
    }
}

void CSlotPage::PushDown(int slot) {
    // Only the frame goes down, and unlike PushUpAll this does not test for a locked slot.
    if (slot >= 0 && slot < kSlotCount) m_FrameButtons[slot]->PushDown();
}

void CSlotPage::UpdateThumbnails() {
    for (auto& thumbnail : m_Thumbnails) thumbnail->Update();
}

void CSlotPage::Draw(const std::function<void()>& overThumbnails) {
    // Drawn layer by layer, not slot by slot, so where neighbouring slots overlap, no back picture
    // covers a thumbnail and no thumbnail covers a frame.
    for (auto& back : m_BackButtons) back->Draw();
    for (auto& thumbnail : m_Thumbnails) thumbnail->Draw();
    if (overThumbnails) overThumbnails();
    for (auto& frame : m_FrameButtons) frame->Draw();
}

// The page keeps ownership; for a valid slot the pointer is not null even when no picture was
// loaded.
CGameScript_ButtonSpriteTask* CSlotPage::GetFrameButton(int slot) {
    return slot >= 0 && slot < kSlotCount ? m_FrameButtons[slot].get() : nullptr;
}

CGameScript_ButtonSpriteTask* CSlotPage::GetBackButton(int slot) {
    return slot >= 0 && slot < kSlotCount ? m_BackButtons[slot].get() : nullptr;
}

CGameScript_DivideSpriteTask* CSlotPage::GetThumbnail(int slot) {
    return slot >= 0 && slot < kSlotCount ? m_Thumbnails[slot].get() : nullptr;
}

}  // namespace DuruZudo
