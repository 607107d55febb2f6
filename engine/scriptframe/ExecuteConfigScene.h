// Scene kind 3 of the script frame: the settings screen, laid out by
// "cfg\ConfigScene.ini".  Its option buttons, sliders and numbers edit the
// frame's system data in place; every change is applied at once
// (CGameFrameWithScript::ApplyConfig), so the game and this screen follow
// it.  The cancel button puts back the values of the moment it opened.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/scenario/ConfigData.h"
#include "engine/scriptframe/ConfigMater.h"
#include "engine/scriptframe/ConfigNumber.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/LayoutMenu.h"

namespace DuruZudo {

class CExecuteConfigScene : public IExecuteScene, public INotifyUpdateConfig {
public:
    static constexpr int kSliderCount = 10;
    static constexpr int kUsedSliders = 7;
    static constexpr int kDigitPositions = 4;
    static constexpr int kHoverSlots = 110;
    static constexpr int kSliderHoverBase = 100;
    // Buttons of the screen's own list (besides the menu buttons 0..7).
    enum Button {
        kInit = 8,
        kCancel = 9,
        kOk = 10,
        kFirstSetting = 11,
        kLastSetting = 30,
        kFirstVoice = 40,
        kVoiceCount = 20,
    };
    // One digit to draw: the number entry at one of the four positions.
    struct Digit {
        int entry;
        int position;
    };
    struct Digits {
        Digit digit[kDigitPositions];
        int count = 0;
    };

    CExecuteConfigScene();
    ~CExecuteConfigScene() override;

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override;
    void OnUpdateConfig(CConfigData* config) override;

    // The button index and button task kind of a key of the layout; -1
    // for a key that is not one of the screen's buttons.
    static int IndexOfKey(const std::string& key);
    static int KindOfIndex(int index);
    // Slider i's key and number key, the system value it shows and its
    // scale (the value at the slider's maximum).
    static const char* SliderKey(int i);
    static const char* NumberKey(int i);
    static int SliderValueIndex(int i);
    static int SliderScale(int i);
    // The system value of slider position v on a slider with that maximum,
    // and back.
    static int SliderToValue(int i, int v, int maximum);
    static int ValueToSlider(int i, int value, int maximum);
    // What number i shows for its system value: the value right-aligned
    // (units at position 0), or, for the wait speed, its length factor
    // 200 - value with one decimal and two signs.
    static Digits DigitsOf(int i, int value);

    CLayoutMenu& GetMenu() { return m_Menu; }
    CConfigMater* GetSlider(int i);
    CConfigNumber* GetNumber(int i);
    POINT GetDigitPos(int number, int position) const;
    const CConfigData& GetEntryCopy() const { return m_EntryCopy; }

private:
    bool _ReadRecord(const std::string& key, CLayoutReader& reader);
    void _ReadSlider(int i, CLayoutReader& reader);
    void _ReadNumber(int i, CLayoutReader& reader);
    bool _UpdateSliders(const CLayoutMenu::Input& input);
    void _HandleOwnButtons();
    bool _WriteSettings();
    void _SetDown(int index, bool down);
    void _DrawNumbers();

    CConfigData m_EntryCopy;
    CLayoutMenu m_Menu;
    std::array<std::unique_ptr<CConfigMater>, kSliderCount> m_Sliders;
    std::array<std::unique_ptr<CConfigNumber>, kSliderCount> m_Numbers;
    std::array<std::array<POINT, kDigitPositions>, kSliderCount> m_DigitPos{};
};

}  // namespace DuruZudo
