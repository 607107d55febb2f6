/*
 * Edits the system values through option buttons, voice toggles and sliders, with constant tables
 * tying each layout key to a button index or a value. Data runs in a circle: OnUpdateConfig sets
 * the controls from the values, Update reads the controls, and _WriteSettings stores what differs
 * and has it applied. Because the sliders are compared with the stored values on every update, a
 * change made elsewhere has to reach them through OnUpdateConfig first. Initialize must have run
 * before the controls exist, and a missing menu button 0 serves as the test for that.
 */
#include "engine/scriptframe/ExecuteConfigScene.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "engine/base/DataValue.h"
#include "engine/base/VirtualKey.h"

namespace DuruZudo {

namespace {

constexpr const char* kLayoutFile = "cfg\\ConfigScene.ini";
constexpr int kMenuButtonEnd = 8;  // the menu buttons are 0..7
constexpr int kFirstPreview = 31;
constexpr int kPreviewCount = 3;
// Voice k has its own system value at 100 + k, so the twenty voices use 100 to 119.
constexpr int kVoiceValueBase = 100;
constexpr int kVoiceOn = 100;
constexpr int kWaitSlider = 3;
constexpr int kWaitScale = 200;
constexpr int kPercentScale = 100;
// Entries of the number pictures after the digits 0 to 9, which makes the 12 entries read by
// _ReadNumber.
constexpr int kSignTimes = 10, kSignPoint = 11;

// When an option button shows down: its value is the system value, the
// system value is not 0, or it is one of the full-screen depths.
enum class DownWhen { Equal, NonZero, FullScreen };

// One option button: a press writes `value` into system value `valueIndex`, while `down` decides
// which stored values show it pressed. The two can differ: the full-screen button writes 32 but
// also shows down for 16 and 24.
struct SettingButton {
    const char* key;
    int valueIndex;  // into the system values A
    int value;       // what a press writes
    DownWhen down;
};

// Buttons 11..30 in index order.
constexpr SettingButton kSettings[] = {
    {"#cfg_button_window", 0, 0, DownWhen::Equal},
    {"#cfg_button_full", 0, 32, DownWhen::FullScreen},
    {"#cfg_button_16bit", 0, 16, DownWhen::Equal},
    {"#cfg_button_24bit", 0, 24, DownWhen::Equal},
    {"#cfg_button_32bit", 0, 32, DownWhen::Equal},
    {"#cfg_button_effect_on", 1, 1, DownWhen::NonZero},
    {"#cfg_button_effect_off", 1, 0, DownWhen::Equal},
    {"#cfg_button_wait_on", 2, 1, DownWhen::NonZero},
    {"#cfg_button_wait_off", 2, 0, DownWhen::Equal},
    {"#cfg_button_tutorial_on", 13, 1, DownWhen::NonZero},
    {"#cfg_button_tutorial_off", 13, 0, DownWhen::Equal},
    {"#cfg_button_confirm_win_on", 14, 1, DownWhen::NonZero},
    {"#cfg_button_confirm_win_off", 14, 0, DownWhen::Equal},
    {"#cfg_button_skip_part", 7, 1, DownWhen::NonZero},
    {"#cfg_button_skip_all", 7, 0, DownWhen::Equal},
    {"#cfg_button_rclick_win", 11, 0, DownWhen::Equal},
    {"#cfg_button_rclick_skip", 11, 2, DownWhen::Equal},
    {"#cfg_button_rclick_save", 11, 3, DownWhen::Equal},
    {"#cfg_button_rclick_load", 11, 4, DownWhen::Equal},
    {"#cfg_button_rclick_config", 11, 1, DownWhen::Equal},
};
// The position in the table is the button index minus 11, so an entry added or removed shifts the
// later ones. This checks the count only; the order has to be kept by hand.
static_assert(std::size(kSettings) == CExecuteConfigScene::kLastSetting - CExecuteConfigScene::kFirstSetting + 1);

struct NamedButton {
    const char* key;
    int index;
};
constexpr NamedButton kOwnButtons[] = {
    {"#button_init", CExecuteConfigScene::kInit},   {"#button_cancel", CExecuteConfigScene::kCancel},
    {"#button_ok", CExecuteConfigScene::kOk},       {"#button_bgm_preview", kFirstPreview},
    {"#button_se_preview", kFirstPreview + 1},      {"#button_voice_preview", kFirstPreview + 2},
};

// Ties a slider to its number display and to one system value; `scale` is the value reached at the
// slider's maximum.
struct Slider {
    const char* key;
    const char* numberKey;
    int valueIndex;
    int scale;
};
constexpr Slider kSliders[CExecuteConfigScene::kUsedSliders] = {
    {"#mater_win_bright", "#number_win_bright", 6, kPercentScale},
    {"#mater_msg_speed", "#number_msg_speed", 4, kPercentScale},
    {"#mater_auto_speed", "#number_auto_speed", 5, kPercentScale},
    {"#mater_wait_speed", "#number_wait_speed", 12, kWaitScale},
    {"#mater_bgm_volume", "#number_bgm_volume", 8, kPercentScale},
    {"#mater_se_volume", "#number_se_volume", 9, kPercentScale},
    {"#mater_voice_volume", "#number_voice_volume", 10, kPercentScale},
};

// With 24 stored in value 0, the full-screen and the 24-bit button are both down while the window,
// 16-bit and 32-bit ones are up.
bool Matches(const SettingButton& s, int value) {
    switch (s.down) {
        case DownWhen::Equal: return value == s.value;
        case DownWhen::NonZero: return value != 0;
        case DownWhen::FullScreen: return value == 16 || value == 24 || value == 32;
    }
    return false;
}

// Whether some button of the value's group shows it (a value no button
// shows leaves the group's buttons as they are).
bool GroupShows(int valueIndex, int value) {
    // A 7 in value 11, for example, matches none of the five right-click buttons, and
    // OnUpdateConfig then leaves all five alone.
    return std::any_of(std::begin(kSettings), std::end(kSettings),
                       [&](const SettingButton& s) { return s.valueIndex == valueIndex && Matches(s, value); });
}

// "#cfg_button_voice01" .. "#cfg_button_voice20": 0 .. 19, else -1.
int VoiceOfKey(const std::string& key) {
    static const std::string prefix = "#cfg_button_voice";
    // Exactly two digits are required: "voice07" gives 6, while "voice7", "voice00" and "voice21"
    // give -1.
    if (key.size() != prefix.size() + 2 || key.compare(0, prefix.size(), prefix) != 0) return -1;
    const char tens = key[prefix.size()], units = key[prefix.size() + 1];
    if (tens < '0' || tens > '9' || units < '0' || units > '9') return -1;
    const int k = (tens - '0') * 10 + (units - '0');
    return k >= 1 && k <= CExecuteConfigScene::kVoiceCount ? k - 1 : -1;
}

bool InSlider(int i) { return i >= 0 && i < CExecuteConfigScene::kUsedSliders; }

}  // namespace

// The sliders take hover slots from 100 up, above the button indices, which end at 59; ten sliders
// would just fill the 110 slots.
CExecuteConfigScene::CExecuteConfigScene() : m_Menu(false, kHoverSlots) {}

CExecuteConfigScene::~CExecuteConfigScene() { Finalize(); }

// ---- tables ----

int CExecuteConfigScene::IndexOfKey(const std::string& key) {
    const int standard = StandardButton::IndexOfKey(key);
    // Standard keys count here only for the menu buttons 0 to 7. From 8 on the indices belong to
    // this screen's own buttons, so a higher standard index is not returned.
    if (standard >= 0 && standard < kMenuButtonEnd) return standard;
    for (const NamedButton& b : kOwnButtons) {
        if (key == b.key) return b.index;
    }
    for (int i = 0; i < int(std::size(kSettings)); ++i) {
        if (key == kSettings[i].key) return kFirstSetting + i;
    }
    const int voice = VoiceOfKey(key);
    return voice >= 0 ? kFirstVoice + voice : -1;
}

// The ranges leave 34 to 39 unused; those give -1, as does anything past the last voice button,
// 59.
int CExecuteConfigScene::KindOfIndex(int index) {
    if (index >= 0 && index < kMenuButtonEnd) return 3;
    if (index >= kInit && index <= kOk) return 4;
    if (index >= kFirstSetting && index <= kLastSetting) return 0;
    if (index >= kFirstPreview && index < kFirstPreview + kPreviewCount) return 2;
    if (index >= kFirstVoice && index < kFirstVoice + kVoiceCount) return 2;
    return -1;
}

const char* CExecuteConfigScene::SliderKey(int i) { return InSlider(i) ? kSliders[i].key : ""; }
const char* CExecuteConfigScene::NumberKey(int i) { return InSlider(i) ? kSliders[i].numberKey : ""; }
int CExecuteConfigScene::SliderValueIndex(int i) { return InSlider(i) ? kSliders[i].valueIndex : -1; }
int CExecuteConfigScene::SliderScale(int i) { return InSlider(i) ? kSliders[i].scale : kPercentScale; }

int CExecuteConfigScene::SliderToValue(int i, int v, int maximum) {
    // Multiplied in 64 bits so that a large position cannot overflow, then cut towards zero.
    // Position 50 of 100 on the wait slider (scale 200) gives 100. A maximum of 0 or less gives 0
    // instead of a division by zero.
    return maximum > 0 ? static_cast<int>(int64_t{v} * SliderScale(i) / maximum) : 0;
}

int CExecuteConfigScene::ValueToSlider(int i, int value, int maximum) {
    // The stored value may be any integer, so the 64-bit result is clamped before it is narrowed.
    // A volume of 40 on a slider with maximum 200 gives position 80. The divisor is 100 or 200,
    // never 0.
    return static_cast<int>(std::clamp<int64_t>(int64_t{maximum} * value / SliderScale(i), INT32_MIN, INT32_MAX));
}

// Fills the digits from the units up. There are at most four, which is exactly the room in Digits,
// so another sign would need a larger array.
CExecuteConfigScene::Digits CExecuteConfigScene::DigitsOf(int i, int value) {
    Digits d;
    const auto put = [&d](int entry, int position) { d.digit[d.count++] = Digit{entry, position}; };
    if (i == kWaitSlider) {
        // The value is a setting a script may write anything into.
        const int w = std::max(TovoGameSDK4th::Base::DataValue::Sub(kWaitScale, value), 0);
        // Value 50 gives w = 150: the times sign at position 3, 1 at 2, the point at 1 and 5 at 0.
        // The last digit of w is dropped, so 125 shows 1 and 2. Values of 200 and more show 0 and
        // 0.
        put(kSignTimes, 3);
        put(w / 100 % 10, 2);
        put(kSignPoint, 1);
        put(w / 10 % 10, 0);
        return d;
    }
    // Negative values show as 0, and 0 still gets its one digit. 100 gives 0, 0 and 1 at positions
    // 0 to 2; above 999 only the last three digits are shown.
    const int n = std::max(value, 0);
    put(n % 10, 0);
    if (n > 9) put(n / 10 % 10, 1);
    if (n >= 100) put(n / 100 % 10, 2);
    return d;
}

CConfigMater* CExecuteConfigScene::GetSlider(int i) {
    return i >= 0 && i < kSliderCount ? m_Sliders[size_t(i)].get() : nullptr;
}

CConfigNumber* CExecuteConfigScene::GetNumber(int i) {
    return i >= 0 && i < kSliderCount ? m_Numbers[size_t(i)].get() : nullptr;
}

POINT CExecuteConfigScene::GetDigitPos(int number, int position) const {
    if (number < 0 || number >= kSliderCount || position < 0 || position >= kDigitPositions) return POINT{0, 0};
    return m_DigitPos[size_t(number)][size_t(position)];
}

// ---- Initialize ----

void CExecuteConfigScene::Initialize() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr) return;
    m_Menu.Initialize(frame, this);
    // Taken before any control can write, since the cancel button puts exactly this copy back.
    m_EntryCopy = *frame->GetConfigData();
    // All ten sliders and numbers are made, though the layout fills only the first seven. They
    // must exist before ReadLayout, whose callback uses them without a test.
    for (auto& slider : m_Sliders) slider = std::make_unique<CConfigMater>(frame->GetTexturePool());
    for (auto& number : m_Numbers) number = std::make_unique<CConfigNumber>(frame->GetTexturePool());
    m_Menu.ReadLayout(kLayoutFile, [this](const std::string& key, CLayoutReader& reader) {
        return _ReadRecord(key, reader);
    });
    if (auto* own = m_Menu.GetButton(StandardButton::kGotoConfig)) own->PushDown();
    // Has to follow the layout: the slider positions are computed from the maxima read there.
    OnUpdateConfig(frame->GetConfigData());
}

bool CExecuteConfigScene::_ReadRecord(const std::string& key, CLayoutReader& reader) {
    // Buttons are looked up first; a key that is no button is then compared with each slider's two
    // keys, one for the slider and one for its number.
    const int index = IndexOfKey(key);
    if (index >= 0) {
        m_Menu.LoadButton(index, KindOfIndex(index), LayoutButtonRecord::Read(reader));
        return true;
    }
    for (int i = 0; i < kUsedSliders; ++i) {
        if (key == kSliders[i].key) {
            _ReadSlider(i, reader);
            return true;
        }
        if (key == kSliders[i].numberKey) {
            _ReadNumber(i, reader);
            return true;
        }
    }
    // The screen knows "#object" besides its own keys: a page-show record
    // is not one of its records, so its lines are passed over one by one.
    return key != "#object";
}

void CExecuteConfigScene::_ReadSlider(int i, CLayoutReader& reader) {
    const std::vector<LayoutLine> l = reader.ReadRecord(12);
    CConfigMater& slider = *m_Sliders[size_t(i)];
    slider.SetFrame(l[0].Name(), l[3].Int(0), l[3].Int(1));
    slider.SetFill(l[1].Name(), l[4].Int(0), l[4].Int(1));
    slider.SetKnob(l[2].Name(), l[5].Int(0), l[5].Int(1));
    // A record that ends before its maximum gives 0 here, which counts as
    // the default maximum.
    slider.SetMaximum(l[6].Int(0));
    slider.LoadPictures();
    if (auto* hover = m_Menu.GetHoverSet()) hover->Set(kSliderHoverBase + i, l[7].Name(), l[8].Point(), l[11].Int(0));
}

void CExecuteConfigScene::_ReadNumber(int i, CLayoutReader& reader) {
    CConfigNumber& number = *m_Numbers[size_t(i)];
    constexpr int kEntries = 12;
    number.ReadEntries(reader, 0, kEntries);
    for (int p = 0; p < kDigitPositions; ++p) {
        // A new line object for each position, so a record that ends early cannot repeat the
        // previous position.
        LayoutLine line;
        reader.ReadLine(2, &line);
        m_DigitPos[size_t(i)][size_t(p)] = line.Point();
    }
    reader.EndRecord();
    number.Load();
}

// ---- the controls follow the system data ----

void CExecuteConfigScene::_SetDown(int index, bool down) {
    // Indices without a button are passed over, so a layout may leave out option or voice buttons
    // as far as this step goes.
    if (CGameScript_ButtonSpriteTask* button = m_Menu.GetButton(index)) button->SetDown(down);
}

// Brings every control in line with the stored values. It can be called while the screen has no
// controls, hence the test for menu button 0.
void CExecuteConfigScene::OnUpdateConfig(CConfigData* config) {
    if (config == nullptr || m_Menu.GetButton(0) == nullptr) return;
    for (int i = 0; i < int(std::size(kSettings)); ++i) {
        const SettingButton& s = kSettings[i];
        const int value = config->GetConfigData(s.valueIndex);
        if (GroupShows(s.valueIndex, value)) _SetDown(kFirstSetting + i, Matches(s, value));
    }
    // Any value other than 0 shows a voice button down, though a press writes 100.
    for (int k = 0; k < kVoiceCount; ++k) _SetDown(kFirstVoice + k, config->GetConfigData(kVoiceValueBase + k) != 0);
    for (int i = 0; i < kUsedSliders; ++i) {
        CConfigMater* slider = m_Sliders[size_t(i)].get();
        if (slider == nullptr) continue;
        slider->SetValue(ValueToSlider(i, config->GetConfigData(kSliders[i].valueIndex), slider->GetMaximum()));
    }
}

// ---- Update ----

void CExecuteConfigScene::Update() {
    CGameFrameWithScript* frame = Get();
    if (frame == nullptr || m_Menu.GetButton(0) == nullptr) return;
    const CLayoutMenu::Input input = m_Menu.ReadInput();
    m_Menu.UpdateBox(input);
    m_Menu.UpdateExitFade();
    m_Menu.UpdateLayers();
    m_Menu.HandleCancel(input);
    const bool buttonHovered = m_Menu.UpdateButtons(input, false, false);
    const bool sliderHovered = _UpdateSliders(input);
    // The buttons and sliders share one hover set, so the effects are hidden only when neither
    // group is under the cursor.
    if (!buttonHovered && !sliderHovered && m_Menu.GetHoverSet() != nullptr) m_Menu.GetHoverSet()->HideAll();
    m_Menu.HandleBoxButtons();
    _HandleOwnButtons();
    m_Menu.HandleMenuButtons();
    if (_WriteSettings()) frame->ApplyConfig();
}

bool CExecuteConfigScene::_UpdateSliders(const CLayoutMenu::Input& input) {
    CGameFrameWithScript* frame = Get();
    const bool allowed = !m_Menu.IsInputBlocked();
    const bool held = allowed && frame->GetVirtualKey() != nullptr && frame->GetVirtualKey()->IsPress(0);
    bool hovered = false;
    for (int i = 0; i < kSliderCount; ++i) {
        CConfigMater& slider = *m_Sliders[size_t(i)];
        // While input is blocked the sliders are still fed, with a cursor at (-1, -1) and no held
        // button, so that none goes on working with the input of an earlier update.
        const POINT at = allowed ? input.cursor : POINT{-1, -1};
        slider.SetInput(at.x, at.y, held);
        if (!allowed || !slider.HitTest(at)) continue;
        hovered = true;
        // If two sliders overlap under the cursor, the effect of the later one remains.
        if (m_Menu.GetHoverSet() != nullptr) m_Menu.GetHoverSet()->ShowOnly(kSliderHoverBase + i);
    }
    return hovered;
}

void CExecuteConfigScene::_HandleOwnButtons() {
    CGameFrameWithScript* frame = Get();
    if (m_Menu.GetButton(kInit)->IsPressed()) {
        frame->GetConfigData()->ResetSystemValues();
        // Applied here and not left to the end of Update: this moves the sliders to the reset
        // values. Otherwise _WriteSettings, later in the same update, would find the old positions
        // different and store them again. The cancel branch below depends on the same order.
        frame->ApplyConfig();
    }
    if (m_Menu.GetButton(kCancel)->IsPressed()) {
        *frame->GetConfigData() = m_EntryCopy;
        frame->ApplyConfig();
        m_Menu.Return();
    }
    // Nothing is stored here, because each change was written and applied when it was made.
    if (m_Menu.GetButton(kOk)->IsPressed()) m_Menu.Return();
}

// Returns whether anything was stored, so that an update without changes does not apply the
// configuration.
bool CExecuteConfigScene::_WriteSettings() {
    CConfigData* config = Get()->GetConfigData();
    bool wrote = false;
    for (int i = 0; i < int(std::size(kSettings)); ++i) {
        if (!m_Menu.GetButton(kFirstSetting + i)->IsPressed()) continue;
        config->SetConfigData(kSettings[i].valueIndex, kSettings[i].value);
        wrote = true;
    }
    for (int k = 0; k < kVoiceCount; ++k) {
        CGameScript_ButtonSpriteTask* voice = m_Menu.GetButton(kFirstVoice + k);
        // A voice button is a toggle: going down writes 100 and coming up writes 0. The comma
        // keeps both assignments under the one condition.
        if (voice->IsPressed()) config->SetConfigData(kVoiceValueBase + k, kVoiceOn), wrote = true;
        if (voice->IsReleased()) config->SetConfigData(kVoiceValueBase + k, 0), wrote = true;
    }
    for (int i = 0; i < kUsedSliders; ++i) {
        const CConfigMater& slider = *m_Sliders[size_t(i)];
        const int value = SliderToValue(i, slider.GetValue(), slider.GetMaximum());
        // Without this test every slider would count as a change on each update. Dragging the wait
        // slider to 60 of 100 gives 120, which is stored once and then found equal.
        if (value == config->GetConfigData(kSliders[i].valueIndex)) continue;
        config->SetConfigData(kSliders[i].valueIndex, value);
        wrote = true;
    }
    return wrote;
}

// ---- Draw and the rest ----

void CExecuteConfigScene::Draw() {
    if (m_Menu.GetButton(0) == nullptr) return;
    m_Menu.DrawObjects();
    m_Menu.DrawButtons();
    for (auto& slider : m_Sliders) slider->Draw();
    _DrawNumbers();
    m_Menu.DrawTop();
}

void CExecuteConfigScene::_DrawNumbers() {
    CConfigData* config = Get()->GetConfigData();
    for (int i = 0; i < kUsedSliders; ++i) {
        // The digits come from the stored value and not from the slider position, so they show
        // what the game is using.
        const Digits digits = DigitsOf(i, config->GetConfigData(kSliders[i].valueIndex));
        for (int n = 0; n < digits.count; ++n) {
            const POINT at = GetDigitPos(i, digits.digit[n].position);
            m_Numbers[size_t(i)]->DrawDigit(digits.digit[n].entry, at.x, at.y, 255);
        }
    }
}

// Unlike Draw, this and the next two methods test each slider, as they may be called when none
// exists.
void CExecuteConfigScene::Restore() {
    m_Menu.Restore();
    for (auto& slider : m_Sliders) {
        if (slider) slider->Restore();
    }
}

void CExecuteConfigScene::Sleep() {
    m_Menu.Sleep();
    for (auto& slider : m_Sliders) {
        if (slider) slider->Sleep();
    }
}

void CExecuteConfigScene::Wakeup() {
    m_Menu.Wakeup();
    for (auto& slider : m_Sliders) {
        if (slider) slider->Wakeup();
    }
}

// Also called by the destructor, so it can run a second time, with the pointers already empty.
void CExecuteConfigScene::Finalize() {
    m_Menu.Finalize();
    for (auto& slider : m_Sliders) slider.reset();
    for (auto& number : m_Numbers) number.reset();
}

}  // namespace DuruZudo
