// A page of slots of the script frame's list screens (save and load,
// gallery, replay): slots laid out in a grid, each a back picture, a
// thumbnail and a frame picture that takes the clicks.  A locked slot (an
// empty save on the load screen, an entry not seen yet) shows the locked
// cells of its frame and back pictures and takes no clicks.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scriptframe/GameScript_SpriteTask.h"
#include "platform/os/WinTypes.h"

namespace DuruZudo {

class CLayoutReader;
struct LayoutLine;

// The slots of a page: columns x rows, each at least 1 and together at most
// 500, so a page always holds a slot and the slot tables are never overrun.
struct SlotGrid {
    static constexpr int kMaxSlots = 500;
    int columns = 1;
    int rows = 1;

    static SlotGrid Clamped(int columns, int rows);
    // One line "columns rows"; a grid that had to be kept within bounds is
    // logged, under `source` (the layout or record it came from).
    static SlotGrid Read(const LayoutLine& line, const char* source);
    int PerPage() const { return columns * rows; }
    // Pages for that many entries, at least 1.
    int PageCount(int entries) const;
    // Slot i lies at column i mod columns, row i div columns.
    POINT Place(int slot, POINT origin, POINT step) const;
};

// The pictures of a slot and where each layer of slot 0 lies and how far the
// next column and row are: twenty value lines of a "#frame" record.
struct SlotPictures {
    static constexpr int kLines = 20;
    std::string backImage;
    std::string frameImage;
    SIZE backGrid{0, 0};
    // Column and row of the normal, over, down, down-and-over and locked cells.
    int backCells[10] = {};
    SIZE frameGrid{0, 0};
    int frameCells[10] = {};
    POINT backOrigin{0, 0}, backStep{0, 0};
    POINT frameOrigin{0, 0}, frameStep{0, 0};
    POINT thumbnailOrigin{0, 0}, thumbnailStep{0, 0};

    // Reads lines[first] .. lines[first + kLines - 1] (the caller reads the
    // record, so the lines are there).
    void ReadFrom(const std::vector<LayoutLine>& lines, size_t first);
};

class CSlotPage {
public:
    static constexpr int kSlotCount = SlotGrid::kMaxSlots;

    explicit CSlotPage(CTexturePool* pool);
    CSlotPage(const CSlotPage&) = delete;
    CSlotPage& operator=(const CSlotPage&) = delete;

    // Releases every slot's pictures.
    void Clear();
    // The slot's frame and back buttons at their places (none where the
    // layout names no picture).
    void LoadButtons(int slot, const SlotGrid& grid, const SlotPictures& pictures);
    // The slot's thumbnail from `file`; false when it cannot be read.
    bool LoadThumbnail(int slot, const std::string& file, const SlotGrid& grid, const SlotPictures& pictures);
    void Lock(int slot);
    // Sets every frame and back button up that is not locked: setting a
    // locked button up would unlock it.
    void PushUpAll();
    void PushDown(int slot);

    void UpdateThumbnails();
    // Back pictures, thumbnails, what `overThumbnails` draws, frame pictures.
    void Draw(const std::function<void()>& overThumbnails = nullptr);
    // Every button and thumbnail.
    template <class F>
    void ForEachLayer(F f) {
        for (int i = 0; i < kSlotCount; ++i) {
            f(*m_FrameButtons[i]);
            f(*m_BackButtons[i]);
            f(*m_Thumbnails[i]);
        }
    }

    CGameScript_ButtonSpriteTask* GetFrameButton(int slot);
    CGameScript_ButtonSpriteTask* GetBackButton(int slot);
    CGameScript_DivideSpriteTask* GetThumbnail(int slot);

private:
    std::array<std::unique_ptr<CGameScript_ButtonSpriteTask>, kSlotCount> m_FrameButtons;
    std::array<std::unique_ptr<CGameScript_ButtonSpriteTask>, kSlotCount> m_BackButtons;
    std::array<std::unique_ptr<CGameScript_DivideSpriteTask>, kSlotCount> m_Thumbnails;
};

}  // namespace DuruZudo
