/*
 * Runs the settings screen: buttons, sliders and test sounds that edit the application's system
 * values at once, with a copy taken on entry for undoing. Each frame Update handles the menu bar,
 * the three extra entries, the setting buttons and the sliders in that order, and stops early when
 * one of the first two ends the frame. Setting buttons write the config, and _Changed then applies
 * it and derives the button states from it, so the config decides what is down. The tables at the
 * top tie buttons, sliders and labels to value numbers and places, which makes their row order
 * part of the logic.
 */
#include "game/ConfigScene.h"

#include <iterator>

#include "engine/base/DataValue.h"
#include "engine/scenario/TalkManager.h"
#include "game/App.h"

using TovoGameSDK4th::Base::DataValue::Mul;

namespace {

constexpr int kOff = -9999;
constexpr int kMotionFrames = 15;
constexpr int kLabelWidth = 94;
constexpr int kLabelHeight = 100;

// A button that sets one system value: down when the value equals `down`,
// or, with `down` = kNonZero, when it is not 0.
constexpr int kNonZero = -1;
// A press writes `value`, which may differ from what `down` tests. When system value 0 holds 16,
// the buttons at {254, 97} (non-zero) and {177, 127} (16) are both down; at 32 the one at {254,
// 127} takes over from the second; at 0 only the one at {177, 97} is down.
struct Setting {
    int column;
    POINT pos;
    int label;
    int index;
    int value;
    int down;
};

constexpr Setting kSettings[] = {
    {0, {177, 97}, 0, 0, 0, 0},        {1, {254, 97}, 0, 0, 32, kNonZero},  {2, {177, 127}, 1, 0, 16, 16},
    {3, {254, 127}, 1, 0, 32, 32},     {4, {177, 157}, 2, 1, 1, kNonZero},  {5, {254, 157}, 2, 1, 0, 0},
    {4, {177, 187}, 3, 2, 1, kNonZero}, {5, {254, 187}, 3, 2, 0, 0},        {4, {177, 266}, 5, 13, 1, kNonZero},
    {5, {254, 266}, 5, 13, 0, 0},      {4, {177, 296}, 6, 14, 1, kNonZero}, {5, {254, 296}, 6, 14, 0, 0},
    {6, {455, 97}, 10, 7, 1, kNonZero}, {8, {532, 97}, 10, 7, 0, 0},        {7, {455, 129}, 11, 11, 0, 0},
    {9, {532, 129}, 11, 11, 2, 2},     {10, {378, 147}, 11, 11, 3, 3},      {11, {455, 147}, 11, 11, 4, 4},
    {12, {532, 147}, 11, 11, 1, 1},
};
// Button k is row k of kSettings, so kFirstVoice and the button numbers after it have to agree
// with this count.
constexpr int kValueButtons = static_cast<int>(std::size(kSettings));

// Place i belongs to the button that switches system value 100 + i.
constexpr POINT kVoicePos[CConfigScene::kVoiceCount] = {
    {455, 404}, {532, 404}, {378, 428}, {455, 428}, {532, 428}, {378, 452}, {455, 452},
    {532, 452}, {378, 476}, {455, 476}, {532, 476}, {378, 500}, {455, 500},
};
constexpr int kVoiceLabel = 15;
constexpr int kPlaceHolder = 32;
constexpr POINT kTestPos[CConfigScene::kTestSoundCount] = {{435, 242}, {435, 293}, {435, 346}};
const char* const kTestFiles[CConfigScene::kTestSoundCount] = {"bgm\\bgm_009.ogg", "se\\se_696a.ogg",
                                                               "voice\\kon1_0000.ogg"};
// The system values holding the volume of each test sound, in the order of kTestFiles.
constexpr int kTestVolumeIndex[CConfigScene::kTestSoundCount] = {8, 9, 10};

// Minus and plus pairs: the slider they step, their places.
struct StepPair {
    int slider;
    POINT minus, plus;
};
constexpr StepPair kSteps[] = {
    {0, {84, 243}, {306, 243}}, {1, {84, 387}, {306, 387}},   {2, {84, 439}, {306, 439}},   {3, {84, 493}, {306, 493}},
    {4, {366, 267}, {588, 267}}, {5, {366, 320}, {588, 320}}, {6, {366, 370}, {588, 370}},
};

constexpr CConfigSlider::Layout kSliders[CConfigScene::kSliderCount] = {
    {6, 100, {99, 242}, {104, 242}, 91, 4},    {4, 100, {99, 386}, {104, 386}, 91, 7},
    {5, 100, {99, 438}, {104, 438}, 91, 8},    {12, 200, {99, 491}, {104, 491}, 91, 9},
    {8, 100, {382, 267}, {387, 267}, 374, 12}, {9, 100, {382, 317}, {387, 317}, 374, 13},
    {10, 100, {382, 369}, {387, 369}, 374, 14},
};
// Sliders are drawn with the wait speed last.
constexpr int kDrawOrder[CConfigScene::kSliderCount] = {0, 1, 2, 4, 5, 6, 3};
// A row number of kSliders. The same row of kDigitPlaces is zero because _DrawValue places this
// slider's digits from kWaitDigitPlaces.
constexpr int kWaitSlider = 3;
// Places of the hundreds, tens and units digits, in that order, on one shared line.
struct Digits {
    int x[3];
    int y;
};
constexpr Digits kDigitPlaces[CConfigScene::kSliderCount] = {
    {{252, 268, 284}, 226}, {{250, 268, 286}, 365}, {{250, 268, 286}, 418}, {{0, 0, 0}, 0},
    {{526, 544, 562}, 244}, {{526, 544, 562}, 297}, {{526, 544, 562}, 349},
};
// The wait speed's factor, "x" d "." d d.
constexpr POINT kWaitDigitPlaces[5] = {{232, 471}, {250, 471}, {268, 471}, {286, 471}, {304, 471}};
constexpr POINT kLabelPos[CConfigScene::kLabelCount] = {
    {64, 8},   {64, 40},  {64, 72},  {64, 100}, {64, 128}, {64, 176}, {64, 208},  {64, 272},
    {64, 328}, {64, 376}, {352, 8},  {352, 40}, {352, 152}, {352, 200}, {352, 256}, {352, 312},
};
constexpr POINT kExtraPos[3] = {{664, 464}, {664, 494}, {664, 524}};
// Each hover picture stands 88 left of its entry and 20 above it: 664 - 576 and 464 - 444.
constexpr POINT kExtraHoverPos[3] = {{576, 444}, {576, 474}, {576, 504}};

bool IsDown(const DuruZudo::CConfigData& config, int index, int down) {
    const int value = config.GetConfigData(index);
    return down == kNonZero ? value != 0 : value == down;
}

}  // namespace

// The config would otherwise keep a pointer to a destroyed scene. m_Registered covers a scene that
// was never initialized, and the null test an application that is already gone.
CConfigScene::~CConfigScene() {
    if (m_Registered && Get() != nullptr) Get()->GetConfigData()->RemoveObserver(this);
}

// The bar comes before the extra entries, which are added to its manager, and the buttons come
// before _RefreshButtons and AddObserver, since both lead to code that sets their states. The
// backup is taken before the player can change anything, so undoing returns to the values found on
// entry.
void CConfigScene::Initialize() {
    CApp* app = Get();
    m_CheckWindow.Set(app);
    m_Settings.Set(app);
    LoadSceneImage(m_Background, "obj\\c_000_088.bmp");
    m_Bar.Create(app, &m_CheckWindow, CMenuBar::kConfig, false);
    m_Bar.ApplyLocks();
    _BuildExtraEntries();
    m_Bar.GetManager().SetButtonDown(CMenuBar::kConfig);
    m_Bar.GetManager().Activate();
    _BuildSettingButtons();
    _BuildSliders();
    m_Backup = *app->GetConfigData();
    _RefreshButtons();
    app->GetConfigData()->AddObserver(this);
    m_Registered = true;
    // Keeps the music test from sounding over music that is already playing. This is decided once,
    // on entry.
    if (_IsMusicPlaying()) m_Buttons[kTestMusic].SetLock();
}

// Music of the game (its ten music slots, the replay's too) or of the menus.
bool CConfigScene::_IsMusicPlaying() {
    CApp* app = Get();
    for (DuruZudo::CTalkManager* talk : {app->GetTalkManager(), app->GetReplayTalkManager()}) {
        if (talk == nullptr) continue;
        for (int slot = 0; slot < 10; ++slot) {
            if (talk->IsSoundPlaying(0, slot)) return true;
        }
    }
    return app->GetMusic()->IsPlay();
}

// The three entries join the menu bar's manager instead of m_Settings, which is why
// _HandleExtraEntries asks the bar about them. They are numbered there by the order of adding,
// after the bar's own entries.
void CConfigScene::_BuildExtraEntries() {
    LoadSceneImage(m_ExtraSheet, "obj\\c_000_089.bmp");
    LoadSceneImage(m_ExtraHover, "obj\\c_000_090.bmp");
    for (int e = 0; e < 3; ++e) {
        DuruZudo::CButtonEx& button = m_Extras[e];
        button.Create(&m_ExtraSheet, 3, 5, e, 0, e, 1, e, 2, e, 3, e, 4);
        button.SetAutoRelease(e == 0);
        button.SetEnableDown(false);
        button.SetPos(kExtraPos[e].x, kExtraPos[e].y);
        SetHoverCell(m_ExtraHovers[e], m_ExtraHover, e, kExtraHoverPos[e].x, kExtraHoverPos[e].y);
        m_Bar.GetManager().Add(&button, &m_ExtraHovers[e]);
    }
}

void CConfigScene::_BuildSettingButtons() {
    LoadSceneImage(m_SettingSheet, "obj\\c_000_091.bmp");
    LoadSceneImage(m_TestSheet, "obj\\c_000_092.bmp");
    LoadSceneImage(m_StepSheet, "obj\\c_000_093.bmp");
    LoadSceneImage(m_LabelStrip, "obj\\c_000_099.bmp");
    for (int m = 0; m < kLabelCount; ++m) {
        DuruZudo::CMotionTextureBase& label = m_Labels[m];
        label.SetTexture(&m_LabelStrip);
        // Label m is the m-th cell of one horizontal strip; label 3 covers x from 282 to 376.
        label.SetSrcRect(m * kLabelWidth, 0, m * kLabelWidth + kLabelWidth, kLabelHeight);
        label.SetAlpha(255);
        label.SetFrame(kMotionFrames);
        label.SetPos(kLabelPos[m].x, kLabelPos[m].y);
        label.HideNow();
    }
    const auto make = [](DuruZudo::CButtonEx& button, CSceneImage& sheet, int cols, int col, POINT pos) {
        button.Create(&sheet, cols, 5, col, 0, col, 1, col, 2, col, 3, col, 4);
        button.SetPos(pos.x, pos.y);
    };
    for (int k = 0; k < kValueButtons; ++k) make(m_Buttons[k], m_SettingSheet, 27, kSettings[k].column, kSettings[k].pos);
    for (int i = 0; i < kVoiceCount; ++i) {
        // The value buttons use sheet columns 0 to 12. Voices 0 to 10 take columns 13 to 23, and
        // voices 11 and 12 take 25 and 26, passing over column 24.
        const int column = i <= 10 ? 13 + i : 14 + i;
        make(m_Buttons[kFirstVoice + i], m_SettingSheet, 27, column, kVoicePos[i]);
    }
    for (int i = 0; i < kTestSoundCount; ++i) make(m_Buttons[kTestMusic + i], m_TestSheet, 1, 0, kTestPos[i]);
    for (int p = 0; p < static_cast<int>(std::size(kSteps)); ++p) {
        // Minus sits at the even offset from kFirstStep and plus at the odd one; _PressSetting
        // splits the button number the same way.
        make(m_Buttons[kFirstStep + 2 * p], m_StepSheet, 2, 0, kSteps[p].minus);
        make(m_Buttons[kFirstStep + 2 * p + 1], m_StepSheet, 2, 1, kSteps[p].plus);
    }
    // Adding in number order makes the manager's button number equal to the index in m_Buttons,
    // which the handlers below rely on.
    for (int k = 0; k < kButtonCount; ++k) {
        DuruZudo::CButtonEx& button = m_Buttons[k];
        button.SetEnableUp(true);
        // Voice and test buttons can be clicked while down, which releases them and so works as a
        // switch. A value button in its down state is left only by choosing another value.
        button.SetEnableDown(k >= kFirstVoice && k <= kTestVoice);
        button.SetAutoRelease(k >= kFirstStep);
        DuruZudo::CMotionTextureBase* label = nullptr;
        // Several buttons share one label, such as both choices of a setting. Test and step
        // buttons get none.
        if (k < kValueButtons) label = &m_Labels[kSettings[k].label];
        else if (k <= kPlaceHolder) label = &m_Labels[kVoiceLabel];
        m_Settings.Add(&button, label);
    }
    m_Settings.Activate();
}

void CConfigScene::_BuildSliders() {
    LoadSceneImage(m_Frame, "obj\\c_000_094.bmp");
    LoadSceneImage(m_Fill, "obj\\c_000_095.bmp");
    LoadSceneImage(m_Knob, "obj\\c_000_096.bmp");
    LoadSceneImage(m_Digits, "obj\\c_000_097.bmp");
    LoadSceneImage(m_Ornament, "obj\\c_000_098.bmp");
    m_DigitCells.SetTexture(&m_Digits, 12, 1);
    m_OrnamentCells.SetTexture(&m_Ornament, 10, 1);
    for (int s = 0; s < kSliderCount; ++s) {
        m_Sliders[s] = CConfigSlider(kSliders[s]);
        m_Sliders[s].SetSizes(m_Frame.GetSize(), m_Fill.GetSize(), m_Knob.GetSize());
    }
}

int CConfigScene::_Value(int s) const {
    return Get()->GetConfigData()->GetConfigData(m_Sliders[s].GetLayout().valueIndex);
}

// The clamp lets callers pass a value just outside the range, as the step buttons do at either
// end.
void CConfigScene::_SetValue(int s, int value) {
    Get()->GetConfigData()->SetConfigData(m_Sliders[s].GetLayout().valueIndex, m_Sliders[s].Clamp(value));
}

// Called by the config as its observer, so a test sound that is already playing follows a volume
// change.
void CConfigScene::OnUpdateConfig(DuruZudo::CConfigData* config) {
    for (int i = 0; i < kTestSoundCount; ++i) {
        m_TestSounds[i].SetVolumeEx(Mul(config->GetConfigData(kTestVolumeIndex[i]), 10));
    }
    _RefreshButtons();
}

// Rebuilds the states from the config instead of from the click: choosing one value also raises
// the button of the value it replaces. Test and step buttons stand for no stored value and are
// left alone.
void CConfigScene::_RefreshButtons() {
    const DuruZudo::CConfigData& config = *Get()->GetConfigData();
    const auto show = [&](int k, bool down) {
        if (down) m_Settings.SetButtonDown(k);
        else m_Settings.SetButtonUp(k);
    };
    for (int k = 0; k < kValueButtons; ++k) show(k, IsDown(config, kSettings[k].index, kSettings[k].down));
    for (int i = 0; i < kVoiceCount; ++i) show(kFirstVoice + i, config.GetConfigData(100 + i) != 0);
    // Value 113 comes right after the thirteen voice values, 100 to 112.
    show(kPlaceHolder, config.GetConfigData(113) != 0);
}

void CConfigScene::_Changed() {
    Get()->ApplyConfig();
    _RefreshButtons();
}

// ---- test sounds ----

void CConfigScene::_PlayTest(int i) {
    TovoGameSDK4th::Base::Sound::CSoundEx& sound = m_TestSounds[i];
    // Music heard here is offered in the music room.
    Get()->GetConfigData()->MarkSoundHeard(kTestFiles[i]);
    sound.Open(kTestFiles[i]);
    // Set between opening and playing, so that the sound starts at the stored volume.
    sound.SetVolumeEx(Mul(Get()->GetConfigData()->GetConfigData(kTestVolumeIndex[i]), 10));
    sound.Play(true, 0.0);
}

void CConfigScene::_StopTest(int i) {
    m_TestSounds[i].Stop();
    m_TestSounds[i].Close();
}

void CConfigScene::_StopTests() {
    for (int i = 0; i < kTestSoundCount; ++i) _StopTest(i);
}

// ---- the frame ----

void CConfigScene::Update() {
    CApp* app = Get();
    // No input is taken while the scene fades, so a click cannot leave it twice or change a value
    // on the way out.
    if (app->IsTransition()) return;
    m_Bar.FeedCursor({&m_Settings});
    // The slider labels belong to no button and are not in m_Settings, so the scene has to advance
    // them itself.
    for (int s = 0; s < kSliderCount; ++s) m_Labels[kSliders[s].label].Update();
    const CMenuBar::Result bar = m_Bar.HandleInput();
    // Test sounds are stopped on every way out of the scene, here and in _HandleExtraEntries.
    if (bar.left) _StopTests();
    if (bar.endFrame) return;
    if (_HandleExtraEntries()) return;
    _HandleSettingButtons();
    // Cleared before _HandleSliders, which would otherwise move the knob once more after the
    // button was let go.
    if (!app->IsPressDecide()) m_Dragging = false;
    _HandleSliders();
}

// True when the scene is left.
bool CConfigScene::_HandleExtraEntries() {
    CApp* app = Get();
    CButtonManager& bar = m_Bar.GetManager();
    bool left = false;
    for (int entry = kDefaults; entry <= kLeave; ++entry) {
        if (bar.IsButtonEntered(entry)) app->PlayCursorSound();
        if (!bar.IsButtonPressed(entry)) continue;
        app->PlayDecideSound();
        if (entry == kDefaults) {
            // Resetting does not leave the scene, and the backup stays as it was, so the undo
            // entry can still bring back the values from before.
            app->GetConfigData()->ResetSystemValues();
            _Changed();
            app->GetMouse()->Lock(60);
            continue;
        }
        if (entry == kUndoAndLeave) {
            *app->GetConfigData() = m_Backup;
            // The whole config was replaced without SetConfigData, so the button states and the
            // running application are brought in line by hand. Leaving by the other entry skips
            // this and keeps the changes.
            _RefreshButtons();
            app->ApplyConfig();
        }
        app->ReturnScene(1, 30);
        _StopTests();
        left = true;
    }
    return left;
}

// Finds the button's group from its number. A voice button stores 100 for on, against 0 in
// _ReleaseSetting.
void CConfigScene::_PressSetting(int k) {
    DuruZudo::CConfigData& config = *Get()->GetConfigData();
    if (k < kValueButtons) {
        config.SetConfigData(kSettings[k].index, kSettings[k].value);
    } else if (k < kFirstVoice + kVoiceCount) {
        config.SetConfigData(100 + k - kFirstVoice, 100);
    } else if (k >= kTestMusic && k <= kTestVoice) {
        _PlayTest(k - kTestMusic);
    } else if (k >= kFirstStep) {
        // Two buttons per row of kSteps: offset 5 from kFirstStep is row 5 / 2 = 2, and the odd
        // remainder makes it the plus.
        const int s = kSteps[(k - kFirstStep) / 2].slider;
        const bool plus = (k - kFirstStep) % 2 == 1;
        _SetValue(s, _Value(s) + (plus ? 1 : -1));
    }
}

// The counterpart of _PressSetting for buttons that can be switched off: a voice goes back to 0
// and a test sound stops.
void CConfigScene::_ReleaseSetting(int k) {
    CApp* app = Get();
    if (k < kTestVoice) app->PlayCancelSound();
    if (k >= kFirstVoice && k < kFirstVoice + kVoiceCount) {
        app->GetConfigData()->SetConfigData(100 + k - kFirstVoice, 0);
    }
    if (k >= kTestMusic && k <= kTestVoice) _StopTest(k - kTestMusic);
}

void CConfigScene::_HandleSettingButtons() {
    CApp* app = Get();
    for (int k = 0; k < kButtonCount; ++k) {
        if (m_Settings.IsButtonEntered(k)) app->PlayCursorSound();
        if (m_Settings.IsButtonPressed(k)) {
            app->PlayDecideSound();
            _PressSetting(k);
            _Changed();
        }
        if (m_Settings.IsButtonReleased(k)) {
            _ReleaseSetting(k);
            _Changed();
        }
    }
}

// A click on a knob starts a drag that lasts over later frames; a click elsewhere in the frame
// makes a single step towards or at the cursor, as CConfigSlider::Step decides.
void CConfigScene::_HandleSliders() {
    CApp* app = Get();
    // Starts far outside the screen, so that a cursor position left unwritten does not touch a
    // slider.
    POINT cursor{kOff, kOff};
    app->GetMouse()->GetCursorPos(&cursor);
    const bool windowUp = m_CheckWindow.IsOpen() || m_CheckWindow.IsAnimating();
    bool buttonHit = false;
    for (int k = 0; k < kButtonCount; ++k) {
        buttonHit = buttonHit || m_Settings.IsButtonOver(k) || m_Settings.IsButtonPressed(k);
    }
    // Buttons take precedence over sliders, so one click cannot work both. An open or moving check
    // window blocks new clicks as well.
    const bool click = app->IsPushDecide() && !buttonHit && !m_Dragging && !windowUp;
    for (int s = 0; s < kSliderCount; ++s) {
        const CConfigSlider& slider = m_Sliders[s];
        DuruZudo::CMotionTextureBase& label = m_Labels[slider.GetLayout().label];
        const bool inFrame = slider.InFrame(cursor.x, cursor.y);
        if (inFrame && !label.IsShow()) label.Show();
        if (!inFrame && label.IsShow() && !label.IsHiding()) label.Hide();
        // Once a knob is caught, the remaining sliders ignore the click, but the loop goes on so
        // that their labels still show and hide.
        if (!click || m_Dragging) continue;
        if (slider.OnKnob(_Value(s), cursor.x, cursor.y)) {
            m_Dragging = true;
            m_DragSlider = s;
        } else if (inFrame) {
            _SetValue(s, slider.Step(_Value(s), cursor.x));
            _Changed();
        }
    }
    if (!m_Dragging) return;
    // Only x counts, so the cursor may leave the frame vertically during a drag. No setting button
    // shows a slider's value, hence ApplyConfig without _RefreshButtons.
    _SetValue(m_DragSlider, m_Sliders[m_DragSlider].Drag(cursor.x));
    app->ApplyConfig();
}

// ---- drawing ----

void CConfigScene::_DrawDigit(int digit, int x, int y) {
    m_DigitCells.DrawCell(digit, 0, static_cast<float>(x), static_cast<float>(y), 0xffffffff);
}

void CConfigScene::_DrawValue(int s) {
    const int value = _Value(s);
    if (s == kWaitSlider) {
        // The stored value runs against the factor shown: 75 gives 125, cells 10, 1, 11, 2, 5,
        // read as x1.25. A stored 200 gives x0.00.
        const int factor = 200 - value;
        const int cells[5] = {10, factor / 100 % 10, 11, factor / 10 % 10, factor % 10};
        for (int i = 0; i < 5; ++i) _DrawDigit(cells[i], kWaitDigitPlaces[i].x, kWaitDigitPlaces[i].y);
        return;
    }
    const Digits& d = kDigitPlaces[s];
    // Leading zeros are left out while the units stay in place: 7 draws one digit, 42 two and 100
    // three.
    if (value > 99) _DrawDigit(value / 100 % 10, d.x[0], d.y);
    if (value > 9) _DrawDigit(value / 10 % 10, d.x[1], d.y);
    _DrawDigit(value % 10, d.x[2], d.y);
}

// The five places of the wait speed come first, then three for each other slider in slider order.
// Places are listed even where the present value draws no digit.
std::vector<POINT> CConfigScene::ValueDigitPlaces() {
    std::vector<POINT> places(std::begin(kWaitDigitPlaces), std::end(kWaitDigitPlaces));
    for (int s = 0; s < kSliderCount; ++s) {
        if (s == kWaitSlider) continue;
        for (int x : kDigitPlaces[s].x) places.push_back(POINT{x, kDigitPlaces[s].y});
    }
    return places;
}

// One pass per layer, so that the frames lie over all fills, the knobs over the frames and the
// digits on top.
void CConfigScene::_DrawSliders() {
    using FloatRect = TovoGameSDK4th::Base::Graphics::Graphics3D::FloatRect;
    for (int s : kDrawOrder) {
        const CConfigSlider& slider = m_Sliders[s];
        const int width = slider.FillWidth(_Value(s));
        if (width <= 0) continue;
        const auto w = static_cast<float>(width), h = static_cast<float>(slider.FillHeight());
        const POINT o = slider.GetLayout().origin;
        const auto x = static_cast<float>(o.x), y = static_cast<float>(o.y);
        // Source and target have the same size, so a smaller value cuts the fill off at the right
        // instead of squeezing it.
        m_Fill.Draw(FloatRect{x, y, x + w, y + h}, FloatRect{0, 0, w, h}, 0xffffffff);
    }
    for (const CConfigSlider& slider : m_Sliders) {
        if (slider.IsUsable()) DrawSceneImage(m_Frame, slider.GetLayout().frame.x, slider.GetLayout().frame.y);
    }
    for (int s : kDrawOrder) {
        if (!m_Sliders[s].IsUsable()) continue;
        const POINT knob = m_Sliders[s].KnobPos(_Value(s));
        DrawSceneImage(m_Knob, knob.x, knob.y);
    }
    for (int s : kDrawOrder) {
        if (m_Sliders[s].IsUsable()) _DrawValue(s);
    }
}

void CConfigScene::Draw() {
    DrawSceneImage(m_Background, 0, 0);
    m_OrnamentCells.DrawCell(1, 0, 148, 544, 0xffffffff);
    m_OrnamentCells.DrawCell(0, 0, 184, 544, 0xffffffff);
    m_OrnamentCells.DrawCell(2, 0, 200, 544, 0xffffffff);
    _DrawSliders();
    m_Settings.Draw();
    m_Bar.Draw();
    // The slider labels follow the tutorial setting and are drawn over the buttons and the bar,
    // but under the check window, which comes last.
    if (Get()->GetConfigData()->IsTutorialOn()) {
        for (const CConfigSlider::Layout& s : kSliders) m_Labels[s.label].Draw();
    }
    m_CheckWindow.Draw();
}

// The slider labels are restored one by one because no button manager holds them.
void CConfigScene::Restore() {
    m_CheckWindow.Restore();
    m_Settings.Restore();
    m_Bar.Restore();
    for (const CConfigSlider::Layout& s : kSliders) m_Labels[s.label].Restore();
}

void CConfigScene::Sleep() {
    m_CheckWindow.Sleep();
    m_Settings.Sleep();
    m_Bar.Sleep();
}

void CConfigScene::Wakeup() {
    m_CheckWindow.Wakeup();
    m_Settings.Wakeup();
    m_Bar.Wakeup();
}
