// The message window: the frame image (with an optional second image over
// it), the button plate that slides or fades in when the pointer comes near,
// and up to 60 image buttons in three groups:
//   0..19   on the plate, active in button mode 0 ("#under")
//   20..39  in the frame, always with the window ("#inner")
//   40..59  on the plate, active in button mode 1 ("#under2")
// Opening and closing animate over 15 frames by the show types of init.ini:
// window 0 none, 1 fade, 2 fade and slide by the frame's height; plate 0
// none, 1 fade, 2 fade and slide, 3 slide from its bottom position.
#pragma once

#include <memory>
#include <string>

#include "engine/base/Counter.h"
#include "engine/base/Mediator.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/MsgButtonFile.h"
#include "engine/tasks/Button.h"
#include "engine/tasks/MotionTextureBase.h"
#include "engine/tasks/PoolPicture.h"
#include "engine/tasks/Task.h"
#include "engine/tasks/TexturePool.h"

namespace DuruZudo {

class CTalkMessageManager;

class ITalkMsgWinTaskBase : public ITask {
public:
    // The pointer for the window's buttons; true when the window used it.
    virtual bool HitTest(int x, int y, bool click) = 0;
};

class CTalkMsgWinTask : public ITalkMsgWinTaskBase,
                        public TovoGameSDK4th::Base::Template::mediator<CTalkMessageManager> {
public:
    using CTextureMulti = TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;
    static constexpr int kButtonCount = MsgButtonRecord::kButtonCount;
    static constexpr int kAnimationFrames = 15;
    static constexpr uint32_t kColorKey = 0xff00ff00;
    static constexpr int kAutoReleaseFrames = 7;
    // The slide of a plate without an image.
    static constexpr int kPlainPlateSlide = 30;
    enum State { kHidden = 0, kOpening = 1, kShown = 2, kClosing = 3 };

    // Pictures come from `pictures` when one is given (it must outlive the
    // task), else from the task's own textures.
    explicit CTalkMsgWinTask(CConfigData* config, ITexturePool* pictures = nullptr);
    ~CTalkMsgWinTask() override;
    CTalkMsgWinTask(const CTalkMsgWinTask&) = delete;
    CTalkMsgWinTask& operator=(const CTalkMsgWinTask&) = delete;

    void Initialize() override {}
    // Hover motions, the window's and the plate's animation, auto release.
    void Update() override;
    // The frame, the second image and the inner buttons.
    void Draw() override;
    void Restore() override;
    void Sleep() override;
    void Wakeup() override;
    void Finalize() override {}
    bool HitTest(int x, int y, bool click) override;
    // The plate, its buttons of the current mode and the hover motions.
    void DrawPlate();

    // ---- set-up ----
    void SetFrame(const std::string& file, int x, int y);
    const std::string& GetFrameFile() const { return m_FrameFile; }
    void SetSubImage(const std::string& file, int x, int y);
    void GetSubImage(std::string* file, int* x, int* y) const;
    // A disabled plate has no image; its area then reaches the screen's edge.
    void SetPlate(bool enabled, const std::string& file, int x, int y, int bottomX, int bottomY);
    void SetShowTypes(int window, int plate);
    // Button `record.number` made again from the record.
    void CreateButton(const MsgButtonRecord& record);
    void SetButtonMode(int mode) { m_ButtonMode = mode; }
    int GetButtonMode() const { return m_ButtonMode; }

    // ---- the window and the plate ----
    void Open();
    void OpenNow();
    void Close();
    void CloseNow();
    void ShowPlate();
    void ShowPlateNow();
    void HidePlate();
    void HidePlateNow();
    int GetState() const { return m_Window.state; }
    int GetPlateState() const { return m_Plate.state; }
    int GetAlpha() const { return m_Window.alpha; }
    int GetPlateAlpha() const { return m_Plate.alpha; }
    POINT GetOffset() const { return POINT{m_Window.x, m_Window.y}; }
    POINT GetPlateOffset() const { return POINT{m_Plate.x, m_Plate.y}; }
    bool IsMoving() const { return m_Window.state == kOpening || m_Window.state == kClosing; }

    // ---- buttons by number (0..59); out of range answers false ----
    CButtonEx* GetButton(int number);
    bool IsButtonHover(int number);
    bool IsButtonDown(int number);
    bool IsButtonPressed(int number);
    bool IsButtonReleased(int number);
    bool IsButtonLocked(int number);
    void SetButtonDown(int number);
    void SetButtonUp(int number);
    void SetButtonLock(int number);
    // The hover motion the button shows (its own or a shared one), or null.
    CMotionTextureBase* GetHover(int number);

private:
    // One animated part: offsets, alpha, state and the counters of its
    // running animation.
    struct Part {
        int x = 0, y = 0, alpha = 0;
        int state = kHidden;
        TovoGameSDK4th::Base::Math::CLinearCounter alphaCounter;
        TovoGameSDK4th::Base::Math::CQuadraticCounter xCounter, yCounter;
        bool fades = false, movesX = false, movesY = false;
        void Start(int newState);
        void FadeTo(int to);
        void SlideY(int from, int to, int steps);
        void SlideX(int from, int to, int steps);
        // One step; true when every counter has ended.
        bool Step();
        void Set(int newState, int newX, int newY, int newAlpha);
    };

    void _ReleaseButton(int number);
    void _MakeHover(int number, const MsgButtonRecord& record);
    void _StepWindow();
    void _StepPlate();
    POINT _PlateBottomOffset() const;
    int _PlateSlide();
    RECT _PlateArea();
    bool _InPlateArea(int x, int y);
    bool _IsPlateStill() const { return m_Plate.state == kShown; }
    // Buttons 0..19 or 40..59 by the mode.
    int _FirstPlateButton() const { return m_ButtonMode == 1 ? 2 * MsgButtonRecord::kGroupSize : 0; }
    bool _TakesPointer(int number, bool taken, bool inPlate) const;
    void _UpdateHovers();
    void _DrawButtons(int first, int alpha, int dx, int dy);
    bool _InActiveButton(int x, int y);

    CConfigData* m_Config;
    CTexturePool m_Pool;
    // m_Pool or the owner's.
    ITexturePool* m_Pictures;
    CPoolPicture m_FrameImage;
    POINT m_FramePos{0, 0};
    std::string m_FrameFile;
    CPoolPicture m_SubImage;
    std::string m_SubFile;
    POINT m_SubPos{0, 0};
    CPoolPicture m_PlateImage;
    bool m_PlateEnabled = false;
    POINT m_PlatePos{0, 0};
    POINT m_PlateBottom{0, 0};
    int m_WindowShowType = 0;
    int m_PlateShowType = 0;

    CButtonEx m_Buttons[kButtonCount];
    CTexturePool::ITexture* m_ButtonImages[kButtonCount] = {};
    std::unique_ptr<CMotionTextureBase> m_Hovers[kButtonCount];
    CTexturePool::ITexture* m_HoverImages[kButtonCount] = {};
    std::string m_HoverFiles[kButtonCount];
    POINT m_HoverPos[kButtonCount]{};
    int m_SharedHover[kButtonCount];
    int m_ButtonMode = 0;

    Part m_Window;
    Part m_Plate;
};

}  // namespace DuruZudo
