/*
 * Shows the save slots a page at a time and either saves into the pressed slot or loads from it,
 * depending on m_Load. The menu's page selection calls _RebuildPage, which reads each slot's files
 * into m_Slots; hovering, drawing and the overwrite question then work from these summaries. A
 * press only requests a save or starts a load: _DoSave and _UpdateLoad carry it out in later
 * updates, while the request flags block further input. The slot concerned waits in m_Pending,
 * which the overwrite box also relies on.
 */
#include "engine/scriptframe/ExecuteDataScene.h"

#include <algorithm>
#include <cstdio>

#include "engine/base/DebugLog.h"
#include "engine/base/FindFile.h"
#include "engine/base/Utility.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/scenario/SaveSlot.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

namespace Aux = TovoGameSDK4th::Base::Auxiliary;
using TovoGameSDK4th::Base::DebugLog;

namespace {

constexpr const char* kLayoutFile = "cfg\\DataScene.ini";
// A cursor coordinate that stands for "over nothing" while input is blocked.
constexpr int kFarAway = -1;
constexpr int kNumberEntries = 10;
constexpr int kDateEntries = 13;
constexpr int kSign10 = 10;

// Right and bottom edges are outside, so two slots that share an edge are not both hit.
bool Inside(POINT p, const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

// ---- layout ----

CExecuteDataScene::CExecuteDataScene(bool load) : m_Load(load) {}

CExecuteDataScene::~CExecuteDataScene() { Finalize(); }

std::string CExecuteDataScene::SlotFile(int slot, const char* extension) {
    char name[32];
    // Slots count from 0 and files from 1: slot 0 is save001. The name starts with a backslash,
    // and a doubled one after the directory is removed below.
    std::snprintf(name, sizeof name, "\\save\\save%03d.%s", slot + 1, extension);
    return Aux::RemoveDoubleBackslash(Aux::GetUserDataDirectory() + name);
}

CSaveSlot CExecuteDataScene::SlotSet(int slot) {
    const std::string record = SlotFile(slot, "sav");
    // Drops the four characters of ".sav", leaving the base path common to the files of the slot.
    return CSaveSlot(record.substr(0, record.size() - 4));
}

// Handles one layout record and returns false for a key this screen does not know. The position
// counts follow from the drawing: 11 for the date is 4 + 2 + 2 digits and three signs, 9 for the
// time is three times two digits and a sign.
bool CExecuteDataScene::ReadRecord(const std::string& key, CLayoutReader& reader) {
    if (key == "#frame") {
        _ReadFrame(reader);
    } else if (key == "#data_bg") {
        _ReadBackground(reader);
    } else if (key == "#number_data_no") {
        _ReadNumber(reader, kNumberDrawer, kNumberEntries, 3, m_Layout.numberPos);
    } else if (key == "#number_date") {
        _ReadNumber(reader, kDateDrawer, kDateEntries, 11, m_Layout.datePos);
    } else if (key == "#number_time") {
        _ReadNumber(reader, kTimeDrawer, kDateEntries, 9, m_Layout.timePos);
    } else if (key == "#number_phase") {
        _ReadPhase(reader);
    } else {
        return false;
    }
    return true;
}

void CExecuteDataScene::_ReadFrame(CLayoutReader& reader) {
    const std::vector<LayoutLine> lines = reader.ReadRecord(1 + SlotPictures::kLines);
    m_Layout.grid = SlotGrid::Read(lines[0], kLayoutFile);
    m_Layout.ReadFrom(lines, 1);
}

void CExecuteDataScene::_ReadBackground(CLayoutReader& reader) {
    const std::vector<LayoutLine> l = reader.ReadRecord(8);
    // Two groups of four lines: 0 to 3 for the save screen, 4 to 7 for the load screen. Initialize
    // picks one by m_Load.
    for (int screen = 0; screen < 2; ++screen) {
        DataSceneLayout::Picture& p = m_Layout.background[screen];
        p.image = l[4 * screen].Name();
        p.pos = l[4 * screen + 1].Point();
        p.grid = l[4 * screen + 2].Size();
        p.cell = l[4 * screen + 3].Point();
    }
}

void CExecuteDataScene::_ReadNumber(CLayoutReader& reader, int drawer, int entries, int positions, POINT* out) {
    CConfigNumber& number = *m_Drawers[drawer];
    // Positions are read only after a complete set of entries, and a short list leaves the
    // remaining ones as they were.
    if (number.ReadEntries(reader, 0, entries)) {
        LayoutLine line;
        for (int i = 0; i < positions && reader.ReadLine(2, &line); ++i) out[i] = line.Point();
    }
    reader.EndRecord();
    number.Load();
}

void CExecuteDataScene::_ReadPhase(CLayoutReader& reader) {
    CConfigNumber& phase = *m_Drawers[kPhaseDrawer];
    LayoutLine line;
    if (reader.ReadLine(2, &line)) {
        m_Layout.phasePos = line.Point();
        // The number of phase pictures is not fixed: entries are added until ReadLine fails, and a
        // save's value 6 later selects among them by this index.
        for (int k = 0; reader.ReadLine(5, &line); ++k) {
            phase.SetEntry(k, line.Name(), line.Int(1), line.Int(2), line.Int(3), line.Int(4));
        }
    }
    phase.Load();
}

// ---- Initialize ----

void CExecuteDataScene::Initialize() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr) return;
    m_Menu.SetCategoriesEnabled(false);
    // The callbacks are in place before the menu starts. They use m_Page without a test, so it has
    // to exist before the first SelectPage.
    m_Menu.onSelectPage = [this](int, int page) { _RebuildPage(page); };
    m_Menu.onBoxClosed = [this] { m_Page->PushUpAll(); };
    m_Menu.onBoxYes = [this](int kind) {
        if (kind == CLayoutMenu::kBoxSaveFailed || kind == CLayoutMenu::kBoxLoadFailed) m_Menu.CloseBox();
        if (kind != CLayoutMenu::kBoxOverwrite) return;
        // The slot was put into m_Pending by _PressSlot before the question was asked.
        RequestSave(m_Pending);
        if (m_Menu.GetBox() != nullptr) m_Menu.GetBox()->Hide();
    };
    m_Menu.Initialize(frame, this);
    CTexturePool* pool = frame->GetTexturePool();
    // Made ahead of ReadLayout, because the record readers write straight into the drawers.
    for (auto& drawer : m_Drawers) drawer = std::make_unique<CConfigNumber>(pool);
    m_Page = std::make_unique<CSlotPage>(pool);
    m_Layout = DataSceneLayout{};
    m_LayoutRead = m_Menu.ReadLayout(kLayoutFile, [this](const std::string& key, CLayoutReader& reader) {
        return ReadRecord(key, reader);
    });
    if (!m_LayoutRead) return;
    const DataSceneLayout::Picture& bg = m_Layout.background[m_Load ? 1 : 0];
    auto background = std::make_unique<CGameScript_DivideSpriteTask>(pool);
    // Without a picture m_Background stays null, and each use of it tests for that.
    if (!bg.image.empty() && background->Load(bg.image, true, bg.grid.cx, bg.grid.cy)) {
        background->SetPos(bg.pos.x, bg.pos.y);
        background->SetCell(bg.cell.x, bg.cell.y);
        background->SetBright(255);
        m_Background = std::move(background);
    }
    m_Menu.GetButton(m_Load ? StandardButton::kGotoLoad : StandardButton::kGotoSave)->PushDown();
    // Builds the first page through onSelectPage, so the layout and m_Page must be ready by now.
    m_Menu.SelectPage(0);
}

void CExecuteDataScene::_RebuildPage(int page) {
    // The old index would otherwise point at a slot of the new page that the cursor may not be
    // over.
    m_Hovered = -1;
    m_Page->Clear();
    m_Slots.fill(SlotSummary{});
    if (!m_LayoutRead) return;
    const DataSceneLayout& d = m_Layout;
    // A slot shows empty unless its files are of one save and it has a
    // record (a missing record reads as a cleared game would); a record
    // that does not load shows damaged, and stays open to a click on the
    // load screen, which tells the player.  A game state is made for the
    // first slot with one and cleared for the next: making or clearing one
    // costs its ten thousand strings.
    std::unique_ptr<CGameData> game;
    for (int j = 0; j < d.SlotsPerPage(); ++j) {
        m_Page->LoadButtons(j, d.grid, d);
        // With 10 slots a page, place 3 of page 1 is slot 13, whose file is save014.
        const int slot = page * d.SlotsPerPage() + j;
        SlotSummary& summary = m_Slots[j];
        if (SlotSet(slot).Settle() && TovoGameSDK4th::Base::File::FileExists(SlotFile(slot, "sav"))) {
            if (game) game->Clear();
            else game = std::make_unique<CGameData>();
            summary.damaged = !game->Load(SlotFile(slot, "sav"));
            summary.status = game->status;
            // Values 0 to 2 are year, month and day, 3 to 5 hour, minute and second, and 6 the
            // phase, as SlotDataDraws uses them.
            for (int v = 0; v < 7; ++v) summary.values[v] = game->GetLocalSystemData(v);
        }
        if (summary.status) {
            m_Page->LoadThumbnail(j, SlotFile(slot, "bmp"), d.grid, d);
        } else if (m_Load && !summary.damaged) {
            // Only the load screen locks an empty slot; on the save screen it has to stay open to
            // be saved into.
            m_Page->Lock(j);
        }
    }
}

// ---- Update ----

bool CExecuteDataScene::_Busy() const { return m_Menu.IsInputBlocked() || m_SaveRequested || m_LoadRunning; }

// Only notes the wish. The presses that lead here are handled after _DoSave in Update, so the save
// itself runs in the next update, and _Busy holds off other slot input until then.
void CExecuteDataScene::RequestSave(int slot) {
    m_Pending = slot;
    m_SaveRequested = true;
}

void CExecuteDataScene::_DoSave() {
    if (!m_SaveRequested || Get() == nullptr) return;
    CGameFrameWithScript* frame = Get();
    // The record and the thumbnail as one set; a game snapshot of the slot
    // is not of this save and goes.
    const bool saved = SlotSet(m_Pending).Save({
        [frame](const std::string& path) { return frame->SaveGame(path); },
        [frame](const std::string& path) { return frame->SaveSmallImage(path); },
        nullptr,
    });
    // The system data is written only along with a successful save.
    if (saved) {
        frame->GetConfigData()->Save();
    } else {
        DebugLog(SJIS("CExecuteDataScene::_DoSave() セーブに失敗、スロットはそのまま[%d]"), m_Pending + 1);
    }
    m_SaveRequested = false;
    // Selecting the current page again rereads the files, so the slot shows what is now on disk,
    // after a failed save too.
    m_Menu.SelectPage(m_Menu.GetPage());
    m_Page->PushUpAll();
    // The player is told, whatever the confirmation setting.
    if (!saved) m_Menu.Ask(CLayoutMenu::kBoxSaveFailed);
}

// Tries the record on a game state of its own first, so a file that fails to load is found out
// before the running game is touched. Only then do the fade and the blocking of input begin.
void CExecuteDataScene::StartLoad(int slot) {
    // A save that no longer loads (its files changed since the page was
    // read) is told; the running game and this screen stay.
    CGameData game;
    if (!SlotSet(slot).Settle() || !game.Load(SlotFile(slot, "sav"))) {
        m_Menu.SelectPage(m_Menu.GetPage());
        m_Page->PushUpAll();
        m_Menu.Ask(CLayoutMenu::kBoxLoadFailed);
        return;
    }
    m_Pending = slot;
    m_LoadRunning = true;
    m_LoadFade.Set(0, 255, kLoadFadeSteps);
    m_LoadStep = 0;
    if (Get() != nullptr) Get()->StopTalkSounds();
}

// Step 0 runs the fade and, at its end, returns the scene and loads the game. Step 1 lets one more
// update pass, and in step 2 nothing is left to do. m_LoadRunning stays set throughout, so the
// input remains blocked and the black cover remains drawn.
void CExecuteDataScene::_UpdateLoad() {
    if (!m_LoadRunning || Get() == nullptr) return;
    if (m_LoadStep == 1) {
        m_LoadStep = 2;
        return;
    }
    if (m_LoadStep != 0) return;
    m_LoadFade.Next();
    if (!m_LoadFade.IsEnd()) return;
    Get()->_ReturnScene(0, 0);
    // Checked again because the files could have changed during the fade.
    if (SlotSet(m_Pending).Settle()) Get()->LoadGame(SlotFile(m_Pending, "sav"));
    m_LoadStep = 1;
}

void CExecuteDataScene::_UpdateSlots(const CLayoutMenu::Input& input) {
    CGameFrameWithScript* frame = Get();
    const bool busy = _Busy();
    const bool transition = frame->IsSceneTransition();
    // When busy, the buttons still get their updates, but with the cursor far away and no click.
    const POINT at = busy ? POINT{kFarAway, kFarAway} : input.cursor;
    const bool click = !busy && input.decide;
    bool held = false;
    for (int j = 0; j < kSlotCount; ++j) {
        CGameScript_ButtonSpriteTask& button = *m_Page->GetFrameButton(j);
        if (!button.HasButton()) continue;
        button.SetInput(at.x, at.y, click);
        // A locked slot is disabled and so does not become the hovered one.
        if (!button.IsDisable() && Inside(at, button.GetRect())) {
            m_Hovered = j;
            held = true;
        }
        button.Update();
        // During a scene transition the buttons go on updating, only their sounds are left out.
        if (transition) continue;
        if (button.IsEntered()) frame->PlayCursorSound();
        if (button.IsPressed()) frame->PlayDecideSound();
    }
    // While busy the last hovered slot is kept, so its data stays visible behind a question box.
    if (!held && !busy) m_Hovered = -1;
    // The back buttons get the same input but neither play sounds nor decide which slot is
    // hovered.
    for (int j = 0; j < kSlotCount; ++j) {
        CGameScript_ButtonSpriteTask& button = *m_Page->GetBackButton(j);
        if (!button.HasButton()) continue;
        button.SetInput(at.x, at.y, click);
        button.Update();
    }
}

void CExecuteDataScene::_PressSlot(int j) {
    const int slot = m_Menu.GetPage() * m_Layout.SlotsPerPage() + j;
    if (m_Load) {
        StartLoad(slot);
        return;
    }
    // System value 14 is the one set by the confirmation buttons of the settings screen.
    const bool confirm = Get()->GetConfigData()->GetConfigData(14) != 0;
    // A damaged slot counts as occupied, so it is not overwritten without the question either. If
    // the box cannot be opened, Ask returns false and the save goes ahead unasked.
    if ((m_Slots[j].status || m_Slots[j].damaged) && confirm) {
        m_Pending = slot;
        if (m_Menu.Ask(CLayoutMenu::kBoxOverwrite)) return;
    }
    RequestSave(slot);
}

// The order matters: a save or load requested earlier is carried out before new input is handled,
// and the slots get their input before their presses are read. The request flags are read again
// after _DoSave, which may just have cleared them.
void CExecuteDataScene::Update() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr) return;
    const CLayoutMenu::Input input = m_Menu.ReadInput();
    const bool hindered = m_SaveRequested || m_LoadRunning;
    if (m_Background) m_Background->Update();
    m_Menu.UpdateBox(input, hindered);
    m_Menu.UpdateExitFade();
    _DoSave();
    _UpdateLoad();
    m_Menu.UpdateLayers();
    m_Page->UpdateThumbnails();
    m_Menu.HandleCancel(input, m_SaveRequested || m_LoadRunning);
    _UpdateSlots(input);
    m_Menu.UpdateButtons(input, m_SaveRequested || m_LoadRunning);
    m_Menu.HandleBoxButtons();
    m_Menu.HandleCategoryAndPageButtons();
    // Bounded twice: the layout may use fewer places than the page has buttons, or ask for more.
    for (int j = 0; j < m_Layout.SlotsPerPage() && j < kSlotCount; ++j) {
        if (m_Page->GetFrameButton(j)->IsPressed()) _PressSlot(j);
    }
    m_Menu.HandleMenuButtons();
}

// ---- Draw ----

namespace {

// The digits of `value` from the units up at `positions`; leading digits
// only where the value reaches them, unless `always`.
void AddNumber(std::vector<CExecuteDataScene::DigitDraw>* out, int drawer, int value, const POINT* positions,
               int digits, bool always) {
    int power = 1;
    for (int d = 0; d < digits; ++d, power *= 10) {
        // Value 7 with two digits gives just 7, or 7 and then 0 with `always`. The test starts at
        // the second digit, so 0 still draws one. Digits beyond `digits` are cut off.
        if (!always && d > 0 && value < power) break;
        out->push_back({drawer, value / power % 10, positions[d].x, positions[d].y});
    }
}

}  // namespace

std::vector<CExecuteDataScene::DigitDraw> CExecuteDataScene::SlotDataDraws() const {
    std::vector<DigitDraw> out;
    // Nothing is drawn without a hovered slot, nor for one that is empty or whose record gave no
    // status.
    if (m_Hovered < 0 || m_Hovered >= kSlotCount || !m_Slots[m_Hovered].status) return out;
    const int* f = m_Slots[m_Hovered].values;
    const DataSceneLayout& d = m_Layout;
    // Place 4 on page 2 with 10 slots a page is number 25, drawn as 025.
    AddNumber(&out, kNumberDrawer, m_Menu.GetPage() * d.SlotsPerPage() + m_Hovered + 1, d.numberPos, 3, true);
    // Year, month and day, each followed by its sign.
    const int dateDigits[3] = {4, 2, 2};
    const POINT* at = d.datePos;
    for (int part = 0; part < 3; ++part) {
        AddNumber(&out, kDateDrawer, f[part], at, dateDigits[part], false);
        // Moves on by the full width even if fewer digits were drawn: the year has positions 0 to
        // 3 and its sign 4, the month 5 and 6 and its sign 7, the day 8 and 9 and its sign 10.
        at += dateDigits[part];
        out.push_back({kDateDrawer, kSign10 + part, at->x, at->y});
        ++at;
    }
    // Hour, minute and second, two digits each (a clock reads 00:07:50).
    for (int part = 0; part < 3; ++part) {
        const POINT* place = d.timePos + 3 * part;
        AddNumber(&out, kTimeDrawer, f[3 + part], place, 2, true);
        out.push_back({kTimeDrawer, kSign10 + part, place[2].x, place[2].y});
    }
    out.push_back({kPhaseDrawer, f[6], d.phasePos.x, d.phasePos.y});
    return out;
}

// In the thumbnails' places, under the frames.
void CExecuteDataScene::_DrawDamagedSlots() {
    const SIZE size = Get()->GetThumbnailSize();
    for (int j = 0; j < m_Layout.SlotsPerPage() && j < kSlotCount; ++j) {
        if (!m_Slots[j].damaged) continue;
        // Uses the thumbnails' own origin and step, so the mark covers the place where the picture
        // would be.
        const POINT at = m_Layout.grid.Place(j, m_Layout.thumbnailOrigin, m_Layout.thumbnailStep);
        m_DamagedMark.Draw(at.x, at.y, size.cx, size.cy);
    }
}

void CExecuteDataScene::Draw() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr) return;
    if (m_Background) m_Background->Draw();
    m_Menu.DrawObjects();
    m_Menu.DrawButtons();
    if (m_LayoutRead) {
        m_Page->Draw([this] { _DrawDamagedSlots(); });
        for (const DigitDraw& draw : SlotDataDraws()) {
            m_Drawers[draw.drawer]->DrawDigit(draw.entry, draw.x, draw.y, 255);
        }
    }
    m_Menu.DrawTop();
    // The cover comes after DrawTop, so it darkens the menu's top layer as well.
    if (!m_LoadRunning || frame->GetDrawFrame() == nullptr) return;
    CConfigData* config = frame->GetConfigData();
    // The fade value becomes the alpha byte over black: 128 gives 0x80000000, and 255 hides the
    // screen completely.
    TovoGameSDK4th::Base::Graphics::Graphics3D::DrawFillRect(
        frame->GetDrawFrame()->GetDevice(), 0.0f, 0.0f, float(config->GetWindowWidth()),
        float(config->GetWindowHeight()), uint32_t(m_LoadFade.GetValue()) << 24);
}

// ---- Restore, Sleep, Wakeup, Finalize ----

void CExecuteDataScene::_ForEachTask(void (ITask::*slot)()) {
    if (m_Background) (static_cast<ITask*>(m_Background.get())->*slot)();
    if (m_Page) m_Page->ForEachLayer([slot](ITask& task) { (task.*slot)(); });
}

void CExecuteDataScene::Restore() {
    m_Menu.Restore();
    _ForEachTask(&ITask::Restore);
}

void CExecuteDataScene::Sleep() {
    m_Menu.Sleep();
    _ForEachTask(&ITask::Sleep);
}

void CExecuteDataScene::Wakeup() {
    m_Menu.Wakeup();
    _ForEachTask(&ITask::Wakeup);
}

void CExecuteDataScene::Finalize() {
    m_Background.reset();
    for (auto& drawer : m_Drawers) drawer.reset();
    m_Menu.Finalize();
    // Goes after the menu, whose callbacks still refer to it.
    m_Page.reset();
}

// ---- state ----

const CExecuteDataScene::SlotSummary& CExecuteDataScene::GetSlot(int j) const {
    // A lasting empty summary, so that the reference returned for an index out of range stays
    // valid.
    static const SlotSummary kNone;
    return j >= 0 && j < kSlotCount ? m_Slots[j] : kNone;
}

// This and the next two return null as long as there is no page.
CGameScript_ButtonSpriteTask* CExecuteDataScene::GetFrameButton(int j) {
    return m_Page ? m_Page->GetFrameButton(j) : nullptr;
}

CGameScript_ButtonSpriteTask* CExecuteDataScene::GetBackButton(int j) {
    return m_Page ? m_Page->GetBackButton(j) : nullptr;
}

CGameScript_DivideSpriteTask* CExecuteDataScene::GetThumbnail(int j) {
    return m_Page ? m_Page->GetThumbnail(j) : nullptr;
}

CConfigNumber* CExecuteDataScene::GetDrawer(int which) {
    return which >= 0 && which < kDrawerCount ? m_Drawers[which].get() : nullptr;
}

}  // namespace DuruZudo
