// One script frame kept for the process on the headless screen
// (fuzz/HeadlessScreen.h), pointed at with a scripted mouse whose buttons
// are the virtual keys 0 and 1: for the targets that open the frame's
// screens or give it settings.  Each input puts it back as a first run
// finds it with fuzz/FrameReset.h.
#pragma once

#include "engine/base/Mouse.h"
#include "engine/base/VirtualKey.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "fuzz/HeadlessScreen.h"

namespace gloam::fuzz {

class ScreenFrame {
public:
    // Made at the first call, on the screen of that size, with the settings
    // "cfg\init.ini" then gives.  Never destroyed: the screen's device goes
    // at exit, and the frame's pictures would be released after it.
    static ScreenFrame& Get(int width, int height) {
        static ScreenFrame& kept = *new ScreenFrame(HeadlessScreen::Get(width, height));
        return kept;
    }
    ScreenFrame(const ScreenFrame&) = delete;
    ScreenFrame& operator=(const ScreenFrame&) = delete;

    DuruZudo::CGameFrameWithScript& Game() { return m_Game; }
    ScriptedMouse& Pointer() { return *m_Pointer; }

private:
    explicit ScreenFrame(HeadlessScreen& screen) : m_Pointer(new ScriptedMouse), m_Mouse(m_Pointer) {
        m_Keys.Bind(0, &m_Mouse, 0);
        m_Keys.Bind(1, &m_Mouse, 1);
        m_Game.SetApp(screen.App());
        m_Game.SetDrawFrame(screen.Frame());
        m_Game.SetMouse(&m_Mouse);
        m_Game.SetVirtualKey(&m_Keys);
    }

    ScriptedMouse* m_Pointer;  // the mouse's own
    TovoGameSDK4th::Base::Input::CMouse m_Mouse;
    TovoGameSDK4th::Base::Input::CVirtualKey m_Keys;
    DuruZudo::CGameFrameWithScript m_Game;
};

}  // namespace gloam::fuzz
