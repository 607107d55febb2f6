// The staff roll of an ending: a fixed background and frame, the ending's
// seven pictures fading in and out under a flickering overlay, and eight
// credit pictures dissolving into and out of a horizontal wave, all timed by
// the length of the roll's music.  The story chart starts it (inner ids 5 to
// 13, one variant per ending) and is called again when it ends.  A roll seen
// once (B[50]) can be cut short with the right mouse button.
#pragma once

#include "engine/base/WinMsgHook.h"
#include "engine/graphics/TextureMulti.h"
#include "engine/sound/SoundEx.h"
#include "game/AdvMainScene.h"

// Where the roll stands at a progress of 0..1: the ending picture and its
// grey level, and the credit picture with its place in its segment.
struct StaffrollEnding {
    int picture = 0;  // 0..6
    int grey = 0;     // 0..255
};
struct StaffrollCredit {
    int picture = 0;     // 0..7
    float segment = 0;   // 0..1 inside the picture's eighth
    bool whole = false;  // drawn unwaved
    float wave = 0;      // 1 fully waved .. 0 in place
};
StaffrollEnding StaffrollEndingAt(double progress);
StaffrollCredit StaffrollCreditAt(double progress);

class CAdvStaffrollScene : public IInnerGameTask, public TovoGameSDK4th::Base::AppFrame::IWinMsgHook {
public:
    static constexpr int kEndingPictures = 7;
    static constexpr int kCreditPictures = 8;

    explicit CAdvStaffrollScene(int variant) : m_Variant(variant) {}
    ~CAdvStaffrollScene() override;

    void Initialize() override;
    void Update() override;
    void Draw() override;
    void Restore() override {}
    void Sleep() override {}
    void Wakeup() override {}
    void Finalize() override {}
    // A thumbnail taken during the roll shows the cleared screen.
    void DrawSnapshot() override {}
    LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

    int GetVariant() const { return m_Variant; }
    bool IsRunning() const { return m_Running; }

private:
    using CTextureMulti = TovoGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti;
    double _Progress();
    void _End();
    void _DrawEnding(double progress);
    void _DrawCredit(double progress);

    int m_Variant;
    CTextureMulti m_Background;
    CTextureMulti m_Frame;
    CTextureMulti m_Flicker;
    CTextureMulti m_Credits[kCreditPictures];
    CTextureMulti m_Endings[kEndingPictures];
    TovoGameSDK4th::Base::Sound::CSoundEx m_Music;
    double m_MusicLength = 0;
    int m_Frames = 0;
    int m_FadeLevel = 255;
    bool m_Updated = false;
    bool m_Running = false;
    bool m_Hooked = false;
    double m_Progress = 0;
};
