// What the script frame's layout-driven menu screens (settings, gallery,
// viewer, replay, sound view, save and load) have in common, as one piece
// each executor owns: the standard buttons and their hover effects with the
// per-frame discipline (input gating, only the first button under the
// pointer reacts), the confirmation box, the cancel key, the menu buttons'
// scene moves, category and page selection, the "#object" and
// "#page_show_object" pictures, and the exit fade.
//
// An executor calls the pieces from its own Initialize, Update and Draw in
// the order its screen needs and keeps its own records and layers in
// between; the hooks tell it about a page change and about box answers.
#pragma once

#include <array>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "engine/base/Counter.h"
#include "engine/scriptframe/GameScript_MessageBoxTask.h"
#include "engine/scriptframe/GameScript_SpriteTask.h"
#include "engine/scriptframe/LayoutHoverSet.h"
#include "engine/scriptframe/LayoutReader.h"

namespace DuruZudo {

class CConfigData;
class CGameFrameWithScript;
class INotifyUpdateConfig;

// A divide sprite of a layout record: picture (with the colour key), grid,
// position and shown cell; null when the picture does not load.
std::unique_ptr<CGameScript_DivideSpriteTask> MakeLayoutPicture(CTexturePool* pool, const LayoutLine& name,
                                                                const LayoutLine& pos, const LayoutLine& grid,
                                                                const LayoutLine& cell);
// A button record into a button task of that kind (picture with the colour
// key) and the record's hover picture into hover slot `index`.
void LoadLayoutButton(CGameScript_ButtonSpriteTask* button, CLayoutHoverSet* hover, int index, int kind,
                      const LayoutButtonRecord& record);

class CLayoutMenu {
public:
    static constexpr int kButtonCount = 100;
    static constexpr int kPageShowCount = 100;
    static constexpr int kDefaultHoverSlots = 110;
    static constexpr int kExitFadeSteps = 60;
    static constexpr int kSoundFadeMs = 1000;
    // The confirmation box's message kinds; the last two are notices of a
    // save that could not be written and one that could not be loaded.
    enum BoxKind { kBoxExit = 0, kBoxTitle = 1, kBoxOverwrite = 2, kBoxSaveFailed = 3, kBoxLoadFailed = 4 };

    // This frame's pointer and keys.
    struct Input {
        POINT cursor{-1, -1};
        bool decide = false;
        bool cancel = false;
    };

    // standardButtons: the layout's standard button keys are read into the
    // standard indexes (an executor with a button list of its own reads
    // its keys itself, with LoadButton).
    explicit CLayoutMenu(bool standardButtons = true, int hoverSlots = kDefaultHoverSlots);
    ~CLayoutMenu();
    CLayoutMenu(const CLayoutMenu&) = delete;
    CLayoutMenu& operator=(const CLayoutMenu&) = delete;

    // ---- hooks ----
    // After a page was selected (category, page): the executor rebuilds its
    // entries.
    std::function<void(int, int)> onSelectPage;
    // The number of entry pages of a category (at least 1 is used).
    std::function<int(int)> pagesOfCategory;
    // The box was closed by its second button or the cancel key (the title
    // and exit buttons are already up again).
    std::function<void()> onBoxClosed;
    // The box's first button for a message kind other than exit and title.
    std::function<void(int)> onBoxYes;
    // The screen is being left: a scene move of the menu buttons, the
    // return, the title or the exit fade has just been asked for.
    std::function<void()> onLeave;
    // Buttons that play neither the cursor nor the decide sound.
    std::function<bool(int)> isQuiet;

    // ---- Initialize ----
    // Registers the observer with the frame and makes the confirmation box.
    void Initialize(CGameFrameWithScript* frame, INotifyUpdateConfig* observer);
    // Reads the layout file record by record: the executor's handler first
    // (true when it took the key and read its record), then the standard
    // records.  False for a missing file.
    bool ReadLayout(const std::string& file, const std::function<bool(const std::string&, CLayoutReader&)>& own);
    bool ReadLayout(CLayoutReader& reader, const std::function<bool(const std::string&, CLayoutReader&)>& own);
    // "#object", "#page_show_object" and (when on) the standard buttons.
    bool ReadStandardRecord(const std::string& key, CLayoutReader& reader);
    // Button `index` from a button record, as button task `kind`, and its
    // hover slot.
    void LoadButton(int index, int kind, const LayoutButtonRecord& record);
    void ReadObject(CLayoutReader& reader);
    void ReadPageShowObject(CLayoutReader& reader);

    // ---- Update pieces ----
    Input ReadInput() const;
    // A scene transition runs, the box is opening, open or closing, or the
    // exit fade runs.
    bool IsInputBlocked() const;
    // The box's input (none while `hindered`, a transition or the exit fade)
    // and its Update.
    void UpdateBox(const Input& input, bool hindered = false);
    void UpdateExitFade();
    // The objects, the page-show objects and the hover effects.
    void UpdateLayers();
    // The cancel key: closes an open box, else leaves the screen.
    void HandleCancel(const Input& input, bool hindered = false);
    // The standard loop over the 100 buttons; true when a button (other
    // than a latched one) is under the pointer.  Without hideUnhovered the
    // caller hides the effects itself (it has further hover areas).
    bool UpdateButtons(const Input& input, bool hindered = false, bool hideUnhovered = true);
    // Sounds and actions of the box's two buttons.
    void HandleBoxButtons();
    // Category buttons 10..19 (when categories are on) and page buttons 20..29.
    void HandleCategoryAndPageButtons();
    // Buttons 0..5 (jumps), 6 (title), 7 (exit) and 8 (return).
    void HandleMenuButtons();
    // Every piece above in the common order.
    void Update(bool hindered = false);

    // ---- actions ----
    void SelectCategory(int category);
    void SelectPage(int page);
    void SetCategoriesEnabled(bool on) { m_Categories = on; }
    // Title (box kind 1) and exit (kind 0): through the box when the
    // confirm-window setting is on, else at once.
    void GoToTitle();
    void GoToExit();
    // Opens the box with a message kind; false when it has no layout.
    bool Ask(int kind);
    void CloseBox();
    void StartExitFade();
    void Return();

    // ---- Draw pieces ----
    // The objects in file order, then the page-show objects.
    void DrawObjects();
    void DrawButtons();
    // The hover effects (while the setting is on), the box, the exit fade.
    void DrawTop();
    void DrawHoverEffects();
    void DrawExitFade();
    // Objects, buttons, then the top layers.
    void Draw();

    void Restore();
    void Sleep();
    void Wakeup();
    // Deletes everything, gives the textures back, unregisters the observer.
    void Finalize();

    // ---- state ----
    CGameFrameWithScript* GetFrame() const { return m_Frame; }
    CGameScript_ButtonSpriteTask* GetButton(int index);
    CGameScript_MessageBoxTask* GetBox() { return m_Box.get(); }
    CLayoutHoverSet* GetHoverSet() { return m_Hover.get(); }
    CGameScript_DivideSpriteTask* GetPageShowObject(int slot);
    const std::list<std::unique_ptr<CGameScript_DivideSpriteTask>>& GetObjects() const { return m_Objects; }
    int GetCategory() const { return m_Category; }
    int GetPage() const { return m_Page; }
    int GetPageCount() const { return m_PageCount; }
    bool IsExitFading() const { return m_ExitFading; }
    int GetExitFadeValue() const { return m_ExitFade.GetValue(); }
    CConfigData* GetConfig() const;
    CTexturePool* GetPool() const;

private:
    void _PushUpTitleAndExit();
    void _Left();
    bool _Transition() const;

    bool m_StandardButtons;
    bool m_Categories = true;
    int m_HoverSlots;
    CGameFrameWithScript* m_Frame = nullptr;
    INotifyUpdateConfig* m_Observer = nullptr;
    std::unique_ptr<CGameScript_MessageBoxTask> m_Box;
    std::array<std::unique_ptr<CGameScript_ButtonSpriteTask>, kButtonCount> m_Buttons;
    std::unique_ptr<CLayoutHoverSet> m_Hover;
    std::list<std::unique_ptr<CGameScript_DivideSpriteTask>> m_Objects;
    std::array<std::unique_ptr<CGameScript_DivideSpriteTask>, kPageShowCount> m_PageShow;
    int m_Category = 0;
    int m_Page = 0;
    int m_PageCount = 1;
    bool m_ExitFading = false;
    bool m_Closed = false;
    TovoGameSDK4th::Base::Math::CLinearCounter m_ExitFade;
};

}  // namespace DuruZudo
