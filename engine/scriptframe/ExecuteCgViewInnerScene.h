// Scene kind 9, the script frame's picture viewer ("cfg\CgViewSceneInner.ini"):
// the gallery's chosen picture full screen, with a plate of buttons at the
// bottom to step through the variations of the entry and the following
// entries (by hand or every 301 frames), to hide the plate (it comes back
// when the cursor touches the bottom edge) and to go back to the gallery.
#pragma once

#include <array>
#include <memory>

#include "engine/base/Counter.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/scriptframe/CgViewInnerCursor.h"
#include "engine/scriptframe/ConfigNumber.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/LayoutHoverSet.h"

namespace DuruZudo {

class CGameScript_ButtonSpriteTask;
class CGameScript_DivideSpriteTask;
class CLayoutReader;

class CExecuteCgViewInnerScene : public IExecuteScene, public INotifyUpdateConfig {
public:
    static constexpr int kButtonCount = 10;
    static constexpr int kDigitCount = 5;
    static constexpr int kPlateSteps = 10;
    static constexpr int kAutoFrames = 300;
    enum Button { kAuto = 0, kNextVariation = 1, kNextEntry = 2, kHidePlate = 3, kExit = 4 };
    enum PlateState { kPlateIdle = 0, kPlateHiding = 1, kPlateShowing = 2 };

    CExecuteCgViewInnerScene();
    ~CExecuteCgViewInnerScene() override;

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override;
    void OnUpdateConfig(CConfigData*) override {}

    const CCgViewInnerCursor* GetCursor() const { return m_Cursor.get(); }
    CGameScript_ButtonSpriteTask* GetButton(int index);
    CGameScript_DivideSpriteTask* GetPlate() { return m_Plate.get(); }
    CLayoutHoverSet* GetHoverSet() { return m_Hover.get(); }
    POINT GetDigitPos(int i) const { return i >= 0 && i < kDigitCount ? m_DigitPos[i] : POINT{0, 0}; }
    int GetPlateStep() const { return m_Step; }
    int GetPlateState() const { return m_PlateState; }
    bool IsAuto() const { return m_Auto; }
    // The first picture of the variation shown, "" for none.
    const std::string& GetPictureName() const { return m_PictureName; }
    // Entry of CConfigNumber drawn at digit position i: the two digits of
    // the variation count, the separator, the two digits of the variation's
    // number.
    int DigitEntry(int i) const;

private:
    void _ReadLayout();
    bool _ReadRecord(const std::string& key, CLayoutReader& reader);
    void _ReadNumber(CLayoutReader& reader);
    void _LoadPictures();
    void _Leave();
    void _UpdatePlate(POINT cursor);
    void _UpdateButtons(POINT cursor, bool decide);
    void _Press(int index);
    // The plate, the buttons and their hover effects.
    template <class F>
    void _ForEachLayer(F f);

    std::unique_ptr<CCgViewInnerCursor> m_Cursor;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Pictures[2];
    std::string m_PictureName;
    std::unique_ptr<CGameScript_DivideSpriteTask> m_Plate;
    std::unique_ptr<CConfigNumber> m_Number;
    std::array<std::unique_ptr<CGameScript_ButtonSpriteTask>, kButtonCount> m_Buttons;
    std::unique_ptr<CLayoutHoverSet> m_Hover;
    POINT m_DigitPos[kDigitCount] = {};
    int m_Step = 0;
    int m_PlateState = kPlateIdle;
    TovoGameSDK4th::Base::Math::CQuadraticCounter m_PlateX, m_PlateY;
    TovoGameSDK4th::Base::Math::CLinearCounter m_PlateAlpha;
    bool m_Auto = false;
    int m_AutoCount = 0;
};

}  // namespace DuruZudo
