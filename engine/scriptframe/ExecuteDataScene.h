// Scene kinds 7 and 8: the save screen and the load screen of the script
// frame, laid out by "cfg\DataScene.ini".  One page of save slots at a time,
// each a back picture, the slot's thumbnail and a frame picture that takes
// the clicks; while the pointer rests on a slot holding a game, its number,
// save date, time and phase picture show.  Saving writes the frame's game
// and its last captured thumbnail into the slot's files; loading fades to
// black and hands the slot's file to the frame.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Counter.h"
#include "engine/scenario/SaveSlot.h"
#include "engine/scriptframe/ConfigNumber.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/LayoutMenu.h"
#include "engine/scriptframe/SlotPage.h"
#include "engine/tasks/DamagedSlotMark.h"

namespace DuruZudo {

// What "cfg\DataScene.ini" gives besides the shared records: "#frame" is
// the page's grid, then the slots' pictures and places.
struct DataSceneLayout : SlotPictures {
    SlotGrid grid;
    // "#data_bg": the save screen's picture, then the load screen's.
    struct Picture {
        std::string image;
        POINT pos{0, 0};
        SIZE grid{0, 0};
        POINT cell{0, 0};
    } background[2];
    // Digit positions: slot number (units, tens, hundreds), date (year
    // units .. thousands, sign 10, month units, tens, sign 11, day units,
    // tens, sign 12), time (hour units, tens, sign 10, minute units, tens,
    // sign 11, second units, tens, sign 12), the phase picture.
    POINT numberPos[3]{};
    POINT datePos[11]{};
    POINT timePos[9]{};
    POINT phasePos{0, 0};
    int SlotsPerPage() const { return grid.PerPage(); }
};

class CExecuteDataScene : public IExecuteScene, public INotifyUpdateConfig {
public:
    static constexpr int kSlotCount = CSlotPage::kSlotCount;
    static constexpr int kLoadFadeSteps = 60;
    static constexpr int kHoverSlots = 110;
    // Drawers: slot number, date, time, phase.
    enum Drawer { kNumberDrawer = 0, kDateDrawer = 1, kTimeDrawer = 2, kPhaseDrawer = 3, kDrawerCount = 4 };
    // What the screen shows of a slot's game.  A damaged slot's files
    // belong together but its record does not load: it shows the damaged
    // mark and, chosen on the load screen, tells that it cannot be loaded.
    struct SlotSummary {
        bool status = false;
        bool damaged = false;
        int values[7] = {};
    };

    // One digit or sign of the hovered slot's data: drawer, entry, place.
    struct DigitDraw {
        int drawer, entry, x, y;
        bool operator==(const DigitDraw&) const = default;
    };

    explicit CExecuteDataScene(bool load);
    ~CExecuteDataScene() override;

    // The slot's files: "<user data>\save\saveNNN.sav" and ".bmp", NNN the
    // slot number + 1.
    static std::string SlotFile(int slot, const char* extension);
    // The slot's files as one set.
    static CSaveSlot SlotSet(int slot);
    // Reads one record of the layout; false for a key it does not know.
    bool ReadRecord(const std::string& key, CLayoutReader& reader);

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override;
    void OnUpdateConfig(CConfigData*) override {}

    bool IsLoadScreen() const { return m_Load; }
    const DataSceneLayout& GetLayout() const { return m_Layout; }
    CLayoutMenu& GetMenu() { return m_Menu; }
    int GetPage() const { return m_Menu.GetPage(); }
    int GetHoveredSlot() const { return m_Hovered; }
    int GetPendingSlot() const { return m_Pending; }
    bool IsSaveRequested() const { return m_SaveRequested; }
    bool IsLoadRunning() const { return m_LoadRunning; }
    int GetLoadStep() const { return m_LoadStep; }
    int GetLoadFadeValue() const { return m_LoadFade.GetValue(); }
    const SlotSummary& GetSlot(int j) const;
    CGameScript_ButtonSpriteTask* GetFrameButton(int j);
    CGameScript_ButtonSpriteTask* GetBackButton(int j);
    CGameScript_DivideSpriteTask* GetThumbnail(int j);
    CGameScript_DivideSpriteTask* GetBackground() { return m_Background.get(); }
    CConfigNumber* GetDrawer(int which);
    // What the hovered slot's data draws (nothing without a hovered game).
    std::vector<DigitDraw> SlotDataDraws() const;

    // Requests a save of slot s (done at the next Update).
    void RequestSave(int slot);
    // Fades out and loads slot s; a slot that does not load is told in the
    // box instead.
    void StartLoad(int slot);

private:
    void _ReadNumber(CLayoutReader& reader, int drawer, int entries, int positions, POINT* out);
    void _ReadPhase(CLayoutReader& reader);
    void _ReadBackground(CLayoutReader& reader);
    void _ReadFrame(CLayoutReader& reader);
    void _RebuildPage(int page);
    bool _Busy() const;
    void _DrawDamagedSlots();
    // The background's and every slot task's Restore, Sleep or Wakeup.
    void _ForEachTask(void (ITask::*slot)());
    void _DoSave();
    void _UpdateLoad();
    void _UpdateSlots(const CLayoutMenu::Input& input);
    void _PressSlot(int j);

    bool m_Load;
    DataSceneLayout m_Layout;
    CLayoutMenu m_Menu{true, kHoverSlots};
    bool m_LayoutRead = false;
    std::array<std::unique_ptr<CConfigNumber>, kDrawerCount> m_Drawers;
    std::unique_ptr<CSlotPage> m_Page;
    std::array<SlotSummary, kSlotCount> m_Slots;
    std::unique_ptr<CGameScript_DivideSpriteTask> m_Background;
    CDamagedSlotMark m_DamagedMark;
    int m_Hovered = -1;
    int m_Pending = -1;
    bool m_SaveRequested = false;
    bool m_LoadRunning = false;
    int m_LoadStep = 0;
    TovoGameSDK4th::Base::Math::CLinearCounter m_LoadFade;
};

}  // namespace DuruZudo
