// What the fuzz targets that build screens share: the headless window, its
// application object and the software device's draw frame, made once for
// the process; a mouse the target moves and clicks; and the few small
// pictures ("p0.bmp" .. "p3.bmp") the targets' seeds name in place of the
// game's own.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/base/AppBase.h"
#include "engine/base/Mouse.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "fuzz/FuzzSupport.h"
#include "platform/d3d8/Settings.h"
#include "platform/window/WinUser.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/HeadlessDevice.h"

namespace gloam::fuzz {

// The pictures of the workspace: sizes that divide into the cells the seeds
// use (a 1 x 5 button sheet, a 2 x 5 one, a plate, a strip).
constexpr struct {
    const char* name;
    int width, height;
} kPictures[] = {{"p0.bmp", 16, 40}, {"p1.bmp", 32, 40}, {"p2.bmp", 60, 40}, {"p3.bmp", 48, 8}};

class HeadlessScreen {
public:
    // Once for the process: the user data folder and the pictures go into
    // the workspace, which becomes the current directory.  All goes at the
    // process's end, before the leak check.
    static HeadlessScreen& Get(int width, int height) {
        static HeadlessScreen screen(width, height);
        return screen;
    }
    ~HeadlessScreen() {
        m_Device.reset();
        d3d8::ResetSettings();
    }
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;
    TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame* Frame() { return &m_Device->Frame(); }
    TovoGameSDK4th::Base::AppFrame::IAppBase* App() { return m_Device->App(); }
    bool Ready() { return m_Device->Frame().GetDevice() != nullptr; }

private:
    HeadlessScreen(int width, int height) {
        setenv("XDG_DATA_HOME", (Workspace() + "/user").c_str(), 1);
        LooseFilesOnly();
        for (const auto& p : kPictures) {
            gloam::testing::BmpSpec spec;
            spec.width = p.width;
            spec.height = p.height;
            WriteFile(p.name, gloam::testing::MakeBmp(spec));
        }
        m_Device = std::make_unique<gloam::testing::HeadlessDevice>(width, height);
        SetActiveWindow(m_Device->Window());
    }

    std::unique_ptr<gloam::testing::HeadlessDevice> m_Device;
};

// A mouse the target moves: Set() gives this frame's position and buttons
// (0 left, 1 right), the frame before is kept for pushes and releases.
class ScriptedMouse : public TovoGameSDK4th::Base::Input::IMouse {
public:
    void Set(int x, int y, bool left, bool right) {
        m_Before[0] = m_Now[0], m_Before[1] = m_Now[1];
        m_Now[0] = left, m_Now[1] = right;
        m_Pos = POINT{x, y};
    }
    bool Update() override { return true; }
    bool IsPress(int c) override { return Held(c, m_Now); }
    bool IsPush(int c) override { return Held(c, m_Now) && !Held(c, m_Before); }
    bool IsRelease(int c) override { return !Held(c, m_Now) && Held(c, m_Before); }
    bool SetCursorPos(POINT p) override {
        m_Pos = p;
        return true;
    }
    bool SetCursorPosXY(int x, int y) override { return SetCursorPos(POINT{x, y}); }
    void GetCursorPos(POINT* p) override { *p = m_Pos; }
    void GetCursorPosXY(int* x, int* y) override { *x = m_Pos.x, *y = m_Pos.y; }
    bool IsLeftPress() override { return IsPress(0); }
    bool IsRightPress() override { return IsPress(1); }
    bool IsMiddlePress() override { return false; }
    bool IsLeftPush() override { return IsPush(0); }
    bool IsRightPush() override { return IsPush(1); }
    bool IsMiddlePush() override { return false; }
    bool IsLeftRelease() override { return IsRelease(0); }
    bool IsRightRelease() override { return IsRelease(1); }
    bool IsMiddleRelease() override { return false; }
    int GetWheel() override { return 0; }
    void Lock(int) override {}
    void LockFrames(int) override {}
    bool IsLocked() override { return false; }
    bool IsAvailable() override { return true; }

private:
    static bool Held(int c, const bool* state) { return (c == 0 || c == 1) && state[c]; }
    POINT m_Pos{0, 0};
    bool m_Now[2] = {};
    bool m_Before[2] = {};
};

}  // namespace gloam::fuzz
