// Scene 13: the settings.  Every change goes at once into the application's
// system data and is applied; a copy taken on entry lets the player leave
// with every change undone.  Three test sounds let the volumes be heard.
#pragma once

#include <vector>

#include "engine/scenario/ConfigData.h"
#include "engine/sound/SoundEx.h"
#include "engine/tasks/Button.h"
#include "engine/tasks/DivideTexture.h"
#include "engine/tasks/ZoomMotionTexture.h"
#include "game/AdvCheckWindow.h"
#include "game/ButtonManager.h"
#include "game/ConfigSlider.h"
#include "game/GameTask.h"
#include "game/MenuBar.h"
#include "game/SceneImage.h"

class CConfigScene : public IGameTask, public DuruZudo::INotifyUpdateConfig {
public:
    static constexpr int kButtonCount = 50;
    static constexpr int kLabelCount = 16;
    static constexpr int kSliderCount = 7;
    // Setting buttons of note.
    enum { kFirstVoice = 19, kVoiceCount = 13, kTestMusic = 33, kTestSe = 34, kTestVoice = 35, kFirstStep = 36 };
    // The settings screen's own entries after the bar's nine.
    enum { kDefaults = 9, kUndoAndLeave = 10, kLeave = 11 };
    enum { kTestSoundCount = 3 };

    ~CConfigScene() override;

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override {}
    void OnUpdateConfig(DuruZudo::CConfigData* config) override;

    CMenuBar& GetMenuBar() { return m_Bar; }
    CButtonManager& GetSettingButtons() { return m_Settings; }
    const CConfigSlider& GetSlider(int s) const { return m_Sliders[s]; }
    // Every place a value's digit may be drawn at (the wait speed shows its
    // factor in five cells instead), and the size of a digit's cell.
    static std::vector<POINT> ValueDigitPlaces();
    SIZE GetValueDigitSize() const { return m_DigitCells.GetCellSize(); }
    TovoGameSDK4th::Base::Sound::CSoundEx& GetTestSound(int i) { return m_TestSounds[i]; }
    bool IsDragging() const { return m_Dragging; }

private:
    void _RefreshButtons();
    bool _IsMusicPlaying();
    void _BuildExtraEntries();
    void _BuildSettingButtons();
    void _BuildSliders();
    bool _HandleExtraEntries();
    void _HandleSettingButtons();
    void _PressSetting(int k);
    void _ReleaseSetting(int k);
    void _HandleSliders();
    void _Changed();
    void _PlayTest(int i);
    void _StopTest(int i);
    void _StopTests();
    void _DrawSliders();
    void _DrawDigit(int digit, int x, int y);
    void _DrawValue(int s);
    int _Value(int s) const;
    void _SetValue(int s, int value);

    DuruZudo::CConfigData m_Backup;
    CAdvCheckWindow m_CheckWindow;
    CMenuBar m_Bar;
    CSceneImage m_Background, m_ExtraSheet, m_ExtraHover, m_SettingSheet, m_TestSheet, m_StepSheet, m_LabelStrip;
    CSceneImage m_Frame, m_Fill, m_Knob, m_Digits, m_Ornament;
    DuruZudo::CDivideTexture m_DigitCells, m_OrnamentCells;
    DuruZudo::CButtonEx m_Extras[3];
    DuruZudo::CZoomFade12MotionTexture m_ExtraHovers[3];
    DuruZudo::CButtonEx m_Buttons[kButtonCount];
    DuruZudo::CZoomFade10MotionTexture m_Labels[kLabelCount];
    CButtonManager m_Settings;
    CConfigSlider m_Sliders[kSliderCount];
    bool m_Dragging = false;
    int m_DragSlider = 0;
    bool m_Registered = false;
    TovoGameSDK4th::Base::Sound::CSoundEx m_TestSounds[kTestSoundCount];
};
