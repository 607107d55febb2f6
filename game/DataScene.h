// Scenes 5 and 6 (7 and 8): loading and saving.  A page shows 20 numbered
// slots with their thumbnails; the slot under the cursor shows its number,
// save date and comment.  Pages 0 to 5 hold slots 1 to 120; the load screen
// has a seventh page with the quick saves 121 to 140.  Saving into a free
// slot asks for a comment first; an occupied slot asks before it is
// overwritten.
#pragma once

#include <string>

#include "engine/scenario/GameData.h"
#include "engine/tasks/Button.h"
#include "engine/tasks/DamagedSlotMark.h"
#include "engine/tasks/DivideTexture.h"
#include "engine/tasks/StringTexture.h"
#include "game/AdvCheckWindow.h"
#include "game/ButtonManager.h"
#include "game/GameTask.h"
#include "game/MenuBar.h"
#include "game/SceneImage.h"

class CDataScene : public IGameTask {
public:
    static constexpr int kSlotsPerPage = 20;
    static constexpr int kSavePages = 6;
    static constexpr int kQuickSavePage = 6;
    static constexpr int kPageCount = 7;

    explicit CDataScene(bool load) : m_Load(load) {}

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override {}

    void SelectPage(int page);
    // Saves the running game into the slot; false, the slot as it was and
    // the player told in the confirmation window, when a file could not be
    // written (logged by its writer).
    bool SaveSlot(int page, int position);
    // The slot's records become the running game's and the restore scene
    // rebuilds the game from them; false, the player told, when the slot is
    // damaged or the story cannot go on from the saved step (the running
    // game is kept).
    bool LoadGame(int position);
    // The slot's files belong together but its records do not load.
    bool IsDamaged(int position) const { return m_Damaged[position]; }
    bool IsLoad() const { return m_Load; }
    int GetPage() const { return m_Page; }
    bool IsCommenting() const { return m_Commenting; }
    int GetCommentPosition() const { return m_CommentPos; }
    DuruZudo::CGameData& GetSlotGame(int position) { return m_Games[position]; }
    CMenuBar& GetMenuBar() { return m_Bar; }
    CButtonManager& GetSlotButtons() { return m_SlotManager; }
    CButtonManager& GetPageButtons() { return m_PageManager; }
    CAdvCheckWindow& GetCheckWindow() { return m_CheckWindow; }

    // The page the screen opens on for the last slot saved (B[0]); page 0
    // when none was saved or the value is not a slot of the save pages.
    static int FirstPage(int lastSaved);
    // A save comment: over 48 bytes it is cut on a character boundary at
    // or below 46 bytes and the ellipsis added.
    static std::string MakeComment(const std::string& text);
    // Slot number n's files in the save folder.
    static std::string SlotPath(int number, const char* suffix, const char* extension);

private:
    static POINT _FramePos(int i) { return POINT{85 + 106 * (i % 5), 92 + 86 * (i / 5)}; }
    bool _IsOccupied(int i) const { return m_Games[i].status; }
    void _LoadSlot(int page, int i);
    void _UpdateSlotButtons();
    void _HandleSlots();
    void _PressSlot(int i);
    void _StartComment(int i);
    void _HandleComment();
    void _DrawDigit(int digit, int x);
    void _DrawSlotInfo(int i);
    void _LayOutCommentLabel();
    void _DrawCommentEntry();

    bool m_Load;
    int m_Page = 0;
    int m_PendingSlot = 0;
    bool m_Commenting = false;
    int m_CommentPos = -1;
    DuruZudo::CGameData m_Games[kSlotsPerPage];
    DuruZudo::CGameData m_Snapshots[kSlotsPerPage];
    CSceneImage m_Thumbnails[kSlotsPerPage];
    bool m_Damaged[kSlotsPerPage] = {};
    DuruZudo::CDamagedSlotMark m_DamagedMark;
    // What the comment field is for, in the languages the fonts draw.
    DuruZudo::CStringTexture m_CommentLabel;
    CAdvCheckWindow m_CheckWindow;
    CMenuBar m_Bar;
    CSceneImage m_Background, m_PageSheet, m_FrameSheet, m_SlotSheet, m_Digits, m_Indicator, m_OkSheet;
    DuruZudo::CDivideTexture m_DigitCells;
    DuruZudo::CButton m_Pages[kPageCount];
    DuruZudo::CButton m_Frames[kSlotsPerPage];
    DuruZudo::CButton m_Slots[kSlotsPerPage];
    DuruZudo::CButtonEx m_Ok;
    CButtonManager m_PageManager, m_FrameManager, m_SlotManager, m_OkManager;
};
