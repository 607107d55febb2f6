/*
 * Shows gallery pictures one at a time under a plate of buttons that can slide away. Initialize
 * reads the layout and places the cursor from the shared selection record; after that each move of
 * the cursor is followed by _LoadPictures, which swaps the pictures shown. Update handles the
 * plate, cancel, the buttons and automatic stepping in that order, and nothing during a scene
 * change. Leaving writes the place back into the shared record. m_Cursor doubles as the mark that
 * the scene is set up, which Update, Draw and Finalize test.
 */
#include "engine/scriptframe/ExecuteCgViewInnerScene.h"

#include "engine/base/Matrix.h"
#include "engine/base/Mouse.h"
#include "engine/base/VirtualKey.h"
#include "engine/pixel/Pixel.h"
#include "engine/scriptframe/GameScript_SpriteTask.h"
#include "engine/scriptframe/LayoutMenu.h"
#include "engine/scriptframe/LayoutReader.h"

namespace DuruZudo {

namespace {

namespace PixelFormat = TovoGameSDK4th::Base::Graphics::PixelFormat;

constexpr const char* kLayout = "cfg\\CgViewSceneInner.ini";
constexpr int kPoolManaged = 1;
constexpr int kSeparator = 10;
// The ten digits and the separator at entry 10.
constexpr int kNumberEntries = 11;
constexpr int kMoveTransition = 1;
constexpr int kMoveFrames = 20;

// Ties a layout record to the button it fills and the kind that button is loaded with.
struct ViewerKey {
    const char* key;
    int index;
    int kind;
};
// Auto stays down until clicked again; the others come up by themselves.
constexpr ViewerKey kViewerKeys[] = {
    {"#button_auto", CExecuteCgViewInnerScene::kAuto, 5},
    {"#button_nextsub", CExecuteCgViewInnerScene::kNextVariation, 4},
    {"#button_nextcg", CExecuteCgViewInnerScene::kNextEntry, 4},
    {"#button_win", CExecuteCgViewInnerScene::kHidePlate, 4},
    {"#button_exit", CExecuteCgViewInnerScene::kExit, 4},
};

bool Inside(POINT p, const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

CExecuteCgViewInnerScene::CExecuteCgViewInnerScene() = default;
// Finalize may already have run; it then returns at once because m_Cursor is gone.
CExecuteCgViewInnerScene::~CExecuteCgViewInnerScene() { Finalize(); }

CGameScript_ButtonSpriteTask* CExecuteCgViewInnerScene::GetButton(int index) {
    return index >= 0 && index < kButtonCount ? m_Buttons[index].get() : nullptr;
}

void CExecuteCgViewInnerScene::Initialize() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr) return;
    // Finalize takes this observer off again, so the frame does not keep a pointer to a destroyed
    // scene.
    frame->AddConfigObserver(this);
    CTexturePool* pool = frame->GetTexturePool();
    m_Number = std::make_unique<CConfigNumber>(pool);
    // Every button has to exist before the layout is read, since the records load into them. One
    // without a record stays in place without a picture, and the loops in Update and Draw need no
    // null check.
    for (auto& button : m_Buttons) button = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
    m_Hover = std::make_unique<CLayoutHoverSet>(pool, kButtonCount);
    _ReadLayout();
    if (m_Plate) {
        // Step 0 is the plate fully shown; the last step has it 20 pixels lower and fully
        // transparent.
        m_PlateX.Set(0, 0, kPlateSteps);
        m_PlateY.Set(0, 20, kPlateSteps);
        m_PlateAlpha.Set(255, 0, kPlateSteps);
    }
    const CgViewSelectionRecord& record = CgViewSelection();
    m_Cursor = std::make_unique<CCgViewInnerCursor>(frame->GetConfigData());
    // Each search works inside the place found by the one before, so the order matters. The
    // record's variation is not used: the viewer opens on the entry's first seen one.
    m_Cursor->_FindCategory(record.category);
    m_Cursor->_FindEntry(record.entry);
    m_Cursor->_FindVariation(0);
    _LoadPictures();
}

void CExecuteCgViewInnerScene::_ReadLayout() {
    CLayoutReader reader;
    if (!reader.Load(kLayout)) {
        TovoGameSDK4th::Base::DebugLog("layout %s not found: the viewer only leaves on cancel", kLayout);
        return;
    }
    std::string key;
    while (reader.NextKey(&key)) _ReadRecord(key, reader);
}

bool CExecuteCgViewInnerScene::_ReadRecord(const std::string& key, CLayoutReader& reader) {
    if (key == "#plate") {
        const std::vector<LayoutLine> l = reader.ReadRecord(4);
        m_Plate = MakeLayoutPicture(Get()->GetTexturePool(), l[0], l[1], l[2], l[3]);
        return true;
    }
    if (key == "#number") {
        _ReadNumber(reader);
        return true;
    }
    for (const ViewerKey& k : kViewerKeys) {
        if (key != k.key) continue;
        LoadLayoutButton(m_Buttons[k.index].get(), m_Hover.get(), k.index, k.kind, LayoutButtonRecord::Read(reader));
        return true;
    }
    return false;
}

void CExecuteCgViewInnerScene::_ReadNumber(CLayoutReader& reader) {
    // Blanked first, so a record with fewer lines leaves no entries from an earlier one; Load
    // skips empty names.
    for (int i = 0; i < kNumberEntries; ++i) m_Number->SetEntry(i, "", 0, 0, 0, 0);
    // False means the record has already been closed, so there are no position lines left to read.
    if (m_Number->ReadEntries(reader, 0, kNumberEntries)) {
        LayoutLine line;
        for (int i = 0; i < kDigitCount && reader.ReadLine(2, &line); ++i) m_DigitPos[i] = line.Point();
        // When all positions were read the end mark has not been reached yet, and the record is
        // closed here before the next key is looked for. After a short record ReadLine has already
        // closed it.
        if (reader.IsRecordOpen()) reader.EndRecord();
    }
    m_Number->Load();
}

void CExecuteCgViewInnerScene::_LoadPictures() {
    const CgViewVariation* variation = m_Cursor ? m_Cursor->GetCurrentVariation() : nullptr;
    m_PictureName = variation != nullptr ? variation->name : std::string();
    // The alternate picture takes the second place and is therefore drawn over the first.
    const std::string names[2] = {m_PictureName, variation != nullptr ? variation->alternateName : std::string()};
    for (int i = 0; i < 2; ++i) {
        // Released even when the new name is empty; otherwise the previous variation's picture
        // would stay on screen.
        m_Pictures[i].Release();
        if (!names[i].empty()) m_Pictures[i].Load(names[i], PixelFormat::A8R8G8B8, kPoolManaged, false);
    }
}

// Gives the digits units first: the total in 0 and 1, the separator in 2, the current number in 3
// and 4. The third of 12 variations gives 2, 1, 10, 3, 0, so a leading zero is drawn too. Above 99
// only the last two digits show. The -1 for other positions is ignored by DrawDigit.
int CExecuteCgViewInnerScene::DigitEntry(int i) const {
    const int count = m_Cursor ? m_Cursor->GetVariationCount() : 0;
    const int number = m_Cursor ? m_Cursor->GetVariation() + 1 : 0;
    switch (i) {
        case 0: return count % 10;
        case 1: return count / 10 % 10;
        case 2: return kSeparator;
        case 3: return number % 10;
        case 4: return number / 10 % 10;
        default: return -1;
    }
}

void CExecuteCgViewInnerScene::_Leave() {
    // The final 1 sets the returned flag, which marks the place as handed back by the viewer.
    CgViewSelection() = CgViewSelectionRecord{m_Cursor->GetCategory(), m_Cursor->GetEntry(), m_Cursor->GetVariation(), 1};
    Get()->_ReturnScene(kMoveTransition, kMoveFrames);
}

void CExecuteCgViewInnerScene::Update() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr || !m_Cursor || frame->IsSceneTransition()) return;
    m_Hover->Update();
    // Stays outside the buttons and away from the bottom edge when there is no mouse.
    POINT cursor{-1, -1};
    if (frame->GetMouse() != nullptr) frame->GetMouse()->GetCursorPos(&cursor);
    TovoGameSDK4th::Base::Input::CVirtualKey* keys = frame->GetVirtualKey();
    // Goes before the buttons, because they accept input only at the step set here.
    _UpdatePlate(cursor);
    if (keys != nullptr && keys->IsPush(1)) {
        frame->PlayCancelSound();
        _Leave();
        // Returns at once so that neither a button nor automatic stepping acts after the place has
        // been recorded.
        return;
    }
    _UpdateButtons(cursor, keys != nullptr && keys->IsPush(0));
    if (!m_Auto) return;
    // The picture changes on the update after kAutoFrames counted ones, and the count then starts
    // again.
    if (++m_AutoCount <= kAutoFrames) return;
    m_AutoCount = 0;
    // Runs on into the next seen entry after the last variation, unlike the next-variation button,
    // which goes round within one entry.
    m_Cursor->_FindVariation(m_Cursor->GetVariation() + 1);
    _LoadPictures();
}

void CExecuteCgViewInnerScene::_UpdatePlate(POINT cursor) {
    // Touching the last pixel row brings the plate back: with a window height of 600 that is y =
    // 599 or more.
    if (cursor.y >= Get()->GetConfigData()->GetWindowHeight() - 1) m_PlateState = kPlateShowing;
    // One step per update in either direction, so a change of mind halfway continues from the
    // current step without a jump.
    if (m_PlateState == kPlateHiding && m_Step < kPlateSteps) ++m_Step;
    if (m_PlateState == kPlateShowing && m_Step > 0) --m_Step;
}

void CExecuteCgViewInnerScene::_UpdateButtons(POINT cursor, bool decide) {
    bool reacted = false, hovered = false;
    for (int i = 0; i < kButtonCount; ++i) {
        CGameScript_ButtonSpriteTask& button = *m_Buttons[i];
        // Buttons react only while the plate is fully shown, and where two overlap the first in
        // order takes the cursor. The others still get an update, with the cursor parked outside.
        const bool fed = m_Step == 0 && !reacted;
        const POINT at = fed ? cursor : POINT{-1, -1};
        button.SetInput(at.x, at.y, fed && decide);
        // Set after this button has had its input, so it shuts out only the ones that follow.
        if (fed && button.HasButton() && Inside(cursor, button.GetRect())) reacted = hovered = true;
        button.Update();
        if (button.IsEntered()) {
            Get()->PlayCursorSound();
            m_Hover->ShowOnly(i, false);
        }
        if (button.IsPressed()) _Press(i);
        // The auto button stays down after a click, so its release is the second click that ends
        // automatic stepping.
        if (i == kAuto && button.IsReleased()) {
            Get()->PlayCancelSound();
            m_AutoCount = 0;
            m_Auto = false;
        }
    }
    if (!hovered) m_Hover->HideAll();
}

void CExecuteCgViewInnerScene::_Press(int index) {
    // Buttons after kExit do nothing, not even play the sound.
    if (index > kExit) return;
    Get()->PlayDecideSound();
    switch (index) {
        case kAuto:
            m_AutoCount = 0;
            m_Auto = true;
            break;
        case kNextVariation:
            m_Cursor->_NextVariationInEntry(m_Cursor->GetVariation() + 1);
            _LoadPictures();
            break;
        case kNextEntry:
            m_Cursor->_NextEntry();
            _LoadPictures();
            break;
        // Only the direction is set here; _UpdatePlate does the moving from the next update on,
        // and input to the buttons stops once the step leaves 0.
        case kHidePlate: m_PlateState = kPlateHiding; break;
        case kExit: _Leave(); break;
        default: break;
    }
}

void CExecuteCgViewInnerScene::Draw() {
    if (!m_Cursor) return;
    // All three take the same step, so shift and fade run together.
    m_PlateX.SetCount(m_Step);
    m_PlateY.SetCount(m_Step);
    m_PlateAlpha.SetCount(m_Step);
    const POINT offset{m_PlateX.GetValue(), m_PlateY.GetValue()};
    const int alpha = m_PlateAlpha.GetValue();
    for (auto& picture : m_Pictures) {
        if (picture.IsCreated()) picture.Draw(0.0f, 0.0f, 0xffffffff);
    }
    D3DMATRIX parent;
    // Plate and buttons move with this matrix, while the digits have the same offset added by hand
    // because DrawDigit takes no parent.
    TovoGameSDK4th::Base::Math::MatrixTranslation(&parent, static_cast<float>(offset.x), static_cast<float>(offset.y),
                                                  0.0f);
    if (m_Plate) m_Plate->DrawWithParent(&parent, alpha);
    for (auto& button : m_Buttons) button->DrawWithParent(&parent, alpha);
    // The hover effects depend on the tutorial setting and do not follow the plate's shift.
    if (Get() != nullptr && Get()->GetConfigData()->IsTutorialOn()) m_Hover->Draw();
    for (int i = 0; i < kDigitCount; ++i) {
        m_Number->DrawDigit(DigitEntry(i), m_DigitPos[i].x + offset.x, m_DigitPos[i].y + offset.y, alpha);
    }
}

// Skips layers that do not exist, so the callers below also work before Initialize and after
// Finalize.
template <class F>
void CExecuteCgViewInnerScene::_ForEachLayer(F f) {
    if (m_Plate) f(*m_Plate);
    for (auto& button : m_Buttons) {
        if (button) f(*button);
    }
    if (m_Hover) f(*m_Hover);
}

void CExecuteCgViewInnerScene::Restore() {
    _ForEachLayer([](auto& layer) { layer.Restore(); });
}

void CExecuteCgViewInnerScene::Sleep() {
    _ForEachLayer([](auto& layer) { layer.Sleep(); });
}

void CExecuteCgViewInnerScene::Wakeup() {
    _ForEachLayer([](auto& layer) { layer.Wakeup(); });
}

void CExecuteCgViewInnerScene::Finalize() {
    if (!m_Cursor) return;
    // The frame may be gone by now, and there is then no observer list to leave.
    if (Get() != nullptr) Get()->RemoveConfigObserver(this);
    m_Plate.reset();
    m_Number.reset();
    for (auto& button : m_Buttons) button.reset();
    if (m_Hover) m_Hover->Release();
    m_Hover.reset();
    for (auto& picture : m_Pictures) picture.Release();
    // Cleared last, as the mark that makes a second Finalize return early.
    m_Cursor.reset();
}

}  // namespace DuruZudo
