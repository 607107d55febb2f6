// The entry pages of the script frame's gallery and replay screens: a list
// shown one category at a time as pages of slots laid out in a grid, each
// slot a back picture, a thumbnail, a frame picture that takes the clicks
// and a thumbnail hover effect.  An entry the player has not seen yet shows
// the locked cells of its frame and back pictures and nothing else.
#pragma once

#include <string>
#include <vector>

#include "engine/scenario/ConfigData.h"
#include "engine/scriptframe/GameScript_SpriteTask.h"
#include "engine/scriptframe/LayoutHoverSet.h"
#include "engine/scriptframe/SlotPage.h"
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

// "#frame": the slots' pictures and places, then where slot 0's hover
// effect lies, how far the next column's and row's are, and its kind.
struct EntryFrameRecord : SlotPictures {
    static constexpr int kLines = SlotPictures::kLines + 3;
    POINT hoverOrigin{0, 0}, hoverStep{0, 0};
    int hoverKind = 0;

    static EntryFrameRecord Read(CLayoutReader& reader);
};

class CEntryPages {
public:
    static constexpr int kSlotCount = CSlotPage::kSlotCount;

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
    const SlotGrid& GetGrid() const { return m_Grid; }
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
    void PushUpAll() { m_Slots.PushUpAll(); }
    void PushDown(int slot) { m_Slots.PushDown(slot); }

    CGameScript_ButtonSpriteTask* GetFrameButton(int slot) { return m_Slots.GetFrameButton(slot); }
    CGameScript_ButtonSpriteTask* GetBackButton(int slot) { return m_Slots.GetBackButton(slot); }
    CGameScript_DivideSpriteTask* GetThumbnail(int slot) { return m_Slots.GetThumbnail(slot); }
    CMotionTextureBase* GetHoverEffect(int slot) { return m_Hover.GetEffect(slot); }
    int GetFilledCount() const { return m_Filled; }

private:
    void _FillSlot(int slot, const EntryPageItem& item);
    // Every button, thumbnail and the hover effects.
    template <class F>
    void _ForEachLayer(F f);

    SlotGrid m_Grid;
    EntryFrameRecord m_Frame;
    CSlotPage m_Slots;
    CLayoutHoverSet m_Hover;
    int m_Filled = 0;
};

}  // namespace DuruZudo
