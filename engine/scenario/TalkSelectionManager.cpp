/*
 * Holds the answers of a choice and, while open, shows them as buttons on a plate. SetChoices
 * stores the texts, Open turns them into textures and buttons, and HitTest passes the pointer to
 * those buttons so that GetPressedAnswer can name the one pressed. m_Data mirrors the count, texts
 * and shown flag; GetData hands it out and SetData rebuilds the layer from it through SetChoices
 * and Open. Pictures are fetched on opening and given back on closing, to the caller's pool or the
 * manager's own.
 */
#include "engine/scenario/TalkSelectionManager.h"

#include <algorithm>

#include "engine/base/AppInitializer.h"
#include "engine/base/DataValue.h"
#include "engine/base/DebugLog.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/D3DTexture.h"

namespace DuruZudo {

namespace Graphics3D = TovoGameSDK4th::Base::Graphics::Graphics3D;
using TovoGameSDK4th::Base::DebugLog;
using TovoGameSDK4th::Base::AppFrame::GetInitializerScript;

namespace {

constexpr int kDefaultDivide = 3;

// n counts from 1 while the arrays count from 0: index 0 reads "SelectButton1PosX", index 8
// "SelectButton9PosX".
std::string AnswerKey(int n, const char* axis) {
    return "SelectButton" + std::to_string(n) + "Pos" + axis;
}

}  // namespace

CTalkSelectionManager::CTalkSelectionManager(CConfigData* config, ITexturePool* pictures)
    : m_Config(config), m_Plate(pictures), m_Pictures(pictures != nullptr ? pictures : &m_Pool) {
    auto& init = GetInitializerScript();
    m_PlateFile = init.GetString("SelectPlateFilename");
    m_PlatePos = POINT{init.GetPlace("SelectPlatePosX"), init.GetPlace("SelectPlatePosY")};
    for (int i = 0; i < kConfiguredPositions; ++i) {
        m_AnswerPos[i] = POINT{init.GetPlace(AnswerKey(i + 1, "X")), init.GetPlace(AnswerKey(i + 1, "Y"))};
    }
}

// The textures must go back here in the body, because m_Pool is a member and is destroyed only
// after it.
CTalkSelectionManager::~CTalkSelectionManager() { _ReleasePlates(); }

POINT CTalkSelectionManager::GetAnswerPos(int i) const {
    if (i < 0 || i >= kMaxChoices) return POINT{0, 0};
    if (i < kConfiguredPositions) return m_AnswerPos[i];
    // With the eighth answer at y 300 and the ninth at y 340, index 9 is one step beyond and
    // stands at 380, index 11 three steps beyond at 460. The same rule holds for x.
    const POINT last = m_AnswerPos[kConfiguredPositions - 1];
    const POINT before = m_AnswerPos[kConfiguredPositions - 2];
    const int beyond = i - (kConfiguredPositions - 1);
    return POINT{last.x + beyond * (last.x - before.x), last.y + beyond * (last.y - before.y)};
}

CButton* CTalkSelectionManager::GetButton(int i) {
    return i >= 0 && i < kMaxChoices ? &m_Buttons[i] : nullptr;
}

void CTalkSelectionManager::SetChoices(int count, const std::string* texts) {
    // Closing first gives back the old pictures, so the next Open finds no plate and builds the
    // buttons from the new texts.
    Close();
    if (count < 0 || count > kMaxChoices) {
        DebugLog("CTalkSelectionManager::SetChoices() %d answers held to 0..%d", count, kMaxChoices);
        count = std::clamp(count, 0, kMaxChoices);
    }
    m_Count = count;
    m_Data = TalkSelectionManagerData();
    m_Data.count = count;
    for (int i = 0; i < kMaxChoices; ++i) {
        // After the count is held, texts must have at least that many strings. A null texts keeps
        // the count but leaves each answer empty, and so without a button.
        m_Texts[i] = i < count && texts != nullptr ? texts[i] : std::string();
        m_Data.texts[i] = m_Texts[i];
    }
}

void CTalkSelectionManager::Open() {
    m_State = kOpen;
    // The plate stands for the whole set: while it exists, a second Open keeps the buttons as they
    // are.
    if (!m_Plate.IsCreated()) _BuildPlates();
    m_Data.shown = true;
}

void CTalkSelectionManager::Close() {
    m_State = kClosed;
    _ReleasePlates();
    m_Data.shown = false;
}

void CTalkSelectionManager::SetData(const TalkSelectionManagerData& data) {
    // A state saved with the layer hidden changes nothing here, neither the current answers nor
    // whether they are shown.
    if (!data.shown) return;
    SetChoices(data.count, data.texts);
    Open();
}

void CTalkSelectionManager::_BuildPlates() {
    _ReleasePlates();
    // No more rows than a picture has rows of pixels; 0 is the default.
    auto& init = GetInitializerScript();
    int rows = init.GetInt("SelectPlateDivideNum", 0, TovoGameSDK4th::Base::DataValue::kFarthestPlace);
    init.ReportHeld();
    if (rows <= 0) rows = kDefaultDivide;
    m_Plate.Load(m_PlateFile);
    for (int i = 0; i < m_Count; ++i) {
        // An empty text leaves a gap instead of moving later answers up, so button index, position
        // and answer number stay the same.
        if (m_Texts[i].empty()) continue;
        m_Textures[i] = m_Pictures->GetTexture(m_Texts[i], true, kColorKey);
        CButton& button = m_Buttons[i];
        // The texture is already in m_Textures, so _ReleasePlates returns it even when the button
        // could not be made.
        if (!button.Create(m_Textures[i], 1, rows, 0, 0, 0, 1, 0, 2, 0, 2, 0, 2)) continue;
        const POINT pos = GetAnswerPos(i);
        button.SetPos(pos.x, pos.y);
        button.SetAutoRelease(false);
        button.SetEnableUp(true);
        button.SetEnableDown(false);
    }
}

// Each button lets go before its texture returns to the pool, and the cleared pointer keeps a
// repeated call from returning a texture twice. It walks all 20 entries, whatever the current
// count is.
void CTalkSelectionManager::_ReleasePlates() {
    m_Plate.Release();
    for (int i = 0; i < kMaxChoices; ++i) {
        m_Buttons[i].Release();
        if (m_Textures[i] != nullptr) m_Pictures->ReleaseTexture(m_Textures[i]);
        m_Textures[i] = nullptr;
    }
}

bool CTalkSelectionManager::HitTest(int x, int y, bool click) {
    for (CButton& button : m_Buttons) {
        if (button.Update(x, y, click)) return true;
    }
    // No button took the input, but a pointer resting on one still counts as used.
    return std::any_of(std::begin(m_Buttons), std::end(m_Buttons), [](CButton& b) { return b.IsOver(); });
}

int CTalkSelectionManager::GetPressedAnswer() {
    for (int i = 0; i < m_Count; ++i) {
        if (m_Buttons[i].IsPressed()) return i;
    }
    return -1;
}

void CTalkSelectionManager::Update() {
    for (CButton& button : m_Buttons) button.UpdateAutoRelease();
}

void CTalkSelectionManager::Draw() {
    if (m_State != kOpen) return;
    // Without a config the darkening rectangle has no size; the plate and buttons are drawn all
    // the same.
    const float width = m_Config != nullptr ? static_cast<float>(m_Config->GetWindowWidth()) : 0.0f;
    const float height = m_Config != nullptr ? static_cast<float>(m_Config->GetWindowHeight()) : 0.0f;
    Graphics3D::DrawFillRect(Graphics3D::CD3DDeviceReference::GetDevice(), 0, 0, width, height, kDimColor);
    m_Plate.Draw(static_cast<float>(m_PlatePos.x), static_cast<float>(m_PlatePos.y), 0xffffffff);
    for (CButton& button : m_Buttons) button.Draw(0xffffffff);
}

void CTalkSelectionManager::Restore() {
    for (CButton& button : m_Buttons) button.Restore();
}

// Only the manager's own pool is emptied and restored; pictures from a caller's pool are left to
// that pool's owner.
void CTalkSelectionManager::Sleep() { m_Pool.ReleaseAllTexture(); }

void CTalkSelectionManager::Wakeup() { m_Pool.RestoreAllTexture(); }

}  // namespace DuruZudo
