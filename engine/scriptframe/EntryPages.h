// The entry pages of the script frame's gallery and replay screens: a list
// shown one category at a time as pages of slots laid out in a grid, each
// slot a back picture, a thumbnail, a frame picture that takes the clicks
// and a thumbnail hover effect.  An entry the player has not seen yet shows
// the locked cells of its frame and back pictures and nothing else.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/scenario/ConfigData.h"
#include "engine/scriptframe/GameScript_SpriteTask.h"
#include "engine/scriptframe/LayoutHoverSet.h"
#include "platform/os/WinTypes.h"

namespace DuruZudo {

class CLayoutReader;

// One list entry as the pages show it.
struct EntryPageItem {
    int category = 0;
    std::string thumbnail;
    std::string hover;
    bool seen = false;
    bool operator==(const EntryPageItem&) const = default;
};

// The gallery list (seen: a variation is seen) and the replay list (seen:
// its flag in E is set), in file order.
std::vector<EntryPageItem> CgViewPageItems(const CConfigData& config);
std::vector<EntryPageItem> PlayViewPageItems(const CConfigData& config);

// The slots of a page, "#page_frame_num": columns x rows, each at least 1
// and together at most 500, so a page always holds an entry and the slot
// tables are never overrun.
struct EntryPageGrid {
    static constexpr int kMaxSlots = 500;
    int columns = 1;
    int rows = 1;

    static EntryPageGrid Clamped(int columns, int rows);
    static EntryPageGrid Read(CLayoutReader& reader);
    int PerPage() const { return columns * rows; }
    // Pages for that many entries, at least 1.
    int PageCount(int entries) const;
    // Slot i lies at column i mod columns, row i div columns.
    POINT Place(int slot, POINT origin, POINT step) const;
};

// "#frame": the pictures of a slot and where each layer of slot 0 lies and
// how far the next column and row are.
struct EntryFrameRecord {
    static constexpr int kLines = 23;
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
    POINT hoverOrigin{0, 0}, hoverStep{0, 0};
    int hoverKind = 0;

    static EntryFrameRecord Read(CLayoutReader& reader);
};

class CEntryPages {
public:
    static constexpr int kSlotCount = EntryPageGrid::kMaxSlots;

    // What this frame's frame buttons did.
    struct Events {
        int entered = 0;   // frame buttons the cursor entered
        int pressed = -1;  // the first slot pressed, or -1
    };

    explicit CEntryPages(CTexturePool* pool);
    CEntryPages(const CEntryPages&) = delete;
    CEntryPages& operator=(const CEntryPages&) = delete;

    // "#page_frame_num" and "#frame"; false (nothing read) for other keys.
    bool ReadRecord(const std::string& key, CLayoutReader& reader);
    const EntryPageGrid& GetGrid() const { return m_Grid; }
    const EntryFrameRecord& GetFrame() const { return m_Frame; }
    // Pages of a category of the list.
    int PageCount(const std::vector<EntryPageItem>& list, int category) const;

    // Empties every slot, then fills the slots with the entries of page p of
    // category c.
    void Fill(const std::vector<EntryPageItem>& list, int category, int page);
    void Clear();

    // The frame and back buttons: the cursor and the decide key when input
    // is allowed (every frame button may react, not only the first), the
    // hover effect of an entered seen entry shown (also while it still fades
    // out when `showWhileHiding`), the others hidden; no events while a
    // transition runs.
    Events UpdateButtons(POINT cursor, bool decide, bool allowed, bool transition, bool showWhileHiding);
    // The thumbnails and their hover effects.
    void UpdateLayers();
    // Back pictures, thumbnails, frame pictures.
    void Draw();
    void DrawHoverEffects() { m_Hover.Draw(); }
    void Restore();
    void Sleep();
    void Wakeup();

    // Sets every frame and back button up that is not locked.
    void PushUpAll();
    void PushDown(int slot);

    CGameScript_ButtonSpriteTask* GetFrameButton(int slot);
    CGameScript_ButtonSpriteTask* GetBackButton(int slot);
    CGameScript_DivideSpriteTask* GetThumbnail(int slot);
    CMotionTextureBase* GetHoverEffect(int slot) { return m_Hover.GetEffect(slot); }
    int GetFilledCount() const { return m_Filled; }

private:
    void _FillSlot(int slot, const EntryPageItem& item);
    void _LoadButton(CGameScript_ButtonSpriteTask& button, const std::string& image, SIZE grid,
                     const int cells[10], POINT pos);
    template <class F>
    void _ForEachButton(F f);
    // Every button, thumbnail and the hover effects.
    template <class F>
    void _ForEachLayer(F f);

    CTexturePool* m_Pool;
    EntryPageGrid m_Grid;
    EntryFrameRecord m_Frame;
    std::array<std::unique_ptr<CGameScript_ButtonSpriteTask>, kSlotCount> m_FrameButtons;
    std::array<std::unique_ptr<CGameScript_ButtonSpriteTask>, kSlotCount> m_BackButtons;
    std::array<std::unique_ptr<CGameScript_DivideSpriteTask>, kSlotCount> m_Thumbnails;
    CLayoutHoverSet m_Hover;
    int m_Filled = 0;
};

}  // namespace DuruZudo
