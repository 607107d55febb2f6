/*
 * Builds one headless game for the whole process: a workspace filled with generated pictures and
 * sounds and the demo's texts, a clock stepped by the caller, and a window of fixed size. The
 * constructor does this in order, since the files and the clock must be there before the window
 * and the app. Callers then run a scene through Frame, which updates it, draws it if asked and
 * moves the time on. The fixture name lists come from the same tables the files are written from,
 * so the two cannot drift apart.
 */
#include "fuzz/HeadlessGame.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/base/AppManager.h"
#include "engine/base/Window.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/tasks/Task.h"
#include "engine/pixel/MulTable.h"
#include "fuzz/FuzzSupport.h"
#include "platform/d3d8/Settings.h"
#include "platform/os/Clock.h"
#include "platform/window/Window.h"
#include "platform/window/WinUser.h"
#include "tests/engine/sound/SoundFixtures.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/WindowOnlyApp.h"

namespace gloam::fuzz {

namespace {

// The name is in the engine's spelling, with backslashes; the size is in pixels.
struct Picture {
    const char* name;
    int width, height;
};

// Sizes fit what the scripts cut them into: the title's button sheet is
// 10 x 5 cells, the message window's buttons 16 x 5 and their tips 16 x 1,
// "cells.bmp" 2 x 3 and "button.bmp" 1 x 3.
constexpr Picture kPictures[] = {
    {"obj\\b_000_000.bmp", 16, 12}, {"obj\\b_000_001.bmp", 8, 4},  {"obj\\b_000_002.bmp", 6, 2},
    {"obj\\b_000_004.bmp", 40, 20}, {"eff\\ptc_000.bmp", 4, 4},    {"eff\\ptc_001.bmp", 4, 4},
    {"eff\\ptc_002.bmp", 3, 3},     {"eff\\ptc_003.bmp", 2, 2},    {"eff\\ptc_004.bmp", 2, 2},
    {"obj\\f_000_000.bmp", 20, 6},  {"obj\\f_000_001.bmp", 16, 2}, {"obj\\f_000_002.bmp", 20, 4},
    {"obj\\f_000_003.bmp", 20, 4},  {"obj\\f_000_004.bmp", 20, 6}, {"obj\\e_000_001.bmp", 12, 9},
    {"obj\\f_001_000.bmp", 32, 10}, {"obj\\f_001_001.bmp", 32, 2},
    {"bg\\bg01.bmp", 20, 15},       {"ch\\ch01.bmp", 6, 10},       {"a.bmp", 8, 4},
    {"cells.bmp", 8, 6},            {"button.bmp", 4, 6},
};

// Both sound tables also use the engine's spelling and pass through Native when written.
constexpr const char* kOggSounds[] = {"bgm\\bgm_005.ogg", "bgm\\bgm01.ogg", "voice\\v001.ogg"};
constexpr const char* kWaveSounds[] = {"se\\se01.wav", "s.wav"};

// The demo's texts the scenes read: its settings and layouts, and the
// script frame's scripts (the entry and title scripts chain from the start).
constexpr const char* kDemoTexts[] = {
    "cfg/DataScene.ini", "cfg/msg_button.ini", "cfg/MessageBox.ini",     "cfg/play_view2.ini",
    "cfg/sound_view.ini", "cfg/PlayViewScene.ini", "cfg/SoundViewScene.ini", "cfg/msg_button_playview.ini",
    "cfg/voice_type.ini", "cfg/ConfigScene.ini", "cfg/play_view.ini",     "cfg/CgViewSceneInner.ini",
    "cfg/CgViewScene.ini", "cfg/story.ini",      "cfg/cg_view.ini",       "pg/title.txt",
    "pg/common.txt",      "pg/main.txt",         "pg/entry.txt",
};

// Turns "obj\\a.bmp" into "obj/a.bmp". Without it the backslash would be an ordinary character of
// a file name here, and no folder would be made.
std::string Native(std::string engine) {
    for (char& c : engine) {
        if (c == '\\') c = '/';
    }
    return engine;
}

// The demo's settings with the window the size of the headless screen.
std::string InitFile() {
    std::istringstream lines(DemoText("cfg/init.ini"));
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 tests only the start of the line, and the space in the key keeps
        // longer keys with the same beginning from matching. The whole line is replaced, including
        // anything after the old value.
        if (line.rfind("WindowWidth ", 0) == 0) line = "WindowWidth " + std::to_string(kScreenWidth);
        if (line.rfind("WindowHeight ", 0) == 0) line = "WindowHeight " + std::to_string(kScreenHeight);
        out += line + "\n";
    }
    return out;
}

void WriteFixtures() {
    for (const Picture& p : kPictures) {
        gloam::testing::BmpSpec spec;
        spec.width = p.width;
        spec.height = p.height;
        WriteFile(Native(p.name), gloam::testing::MakeBmp(spec));
    }
    // The sounds are made once and the same bytes written under each name.
    const std::string ogg = soundfix::Ogg(0.25, 22050, 1);
    for (const char* name : kOggSounds) WriteFile(Native(name), ogg);
    const std::string wave = soundfix::Wave(soundfix::Ramp(2000), 1, 8000);
    for (const char* name : kWaveSounds) WriteFile(Native(name), wave);
    for (const char* name : kDemoTexts) WriteFile(name, DemoText(name));
    // Written apart from the table of demo texts because its window size is changed on the way.
    WriteFile("cfg/init.ini", InitFile());
}

// The virtual clock, except that where the game's own thread sleeps (the
// device measures the processor that way) time moves on to the end of the
// sleep at once; the other threads wait on the virtual clock as in tests.
class GameThreadClock final : public os::IClock {
public:
    os::Millis Now() override { return m_Clock.Now(); }
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, os::Millis deadline) override {
        // A wait without a deadline is passed on even from the game's thread, as there is no
        // moment to move the time to.
        if (std::this_thread::get_id() != m_Game || deadline == os::kNever) return m_Clock.WaitUntil(lock, cv, deadline);
        const os::Millis now = m_Clock.Now();
        // With the time at 1000 and a deadline of 1016 the clock moves on by 16; a deadline
        // already past moves nothing. Either way the call returns at once, with the lock still
        // held and the condition variable not waited on.
        if (deadline > now) m_Clock.Advance(deadline - now);
        return false;
    }
    void BeginLockWait(LockWaiter& waiter) override { m_Clock.BeginLockWait(waiter); }
    void EndLockWait(LockWaiter& waiter) override { m_Clock.EndLockWait(waiter); }
    void Advance(os::Millis ms) { m_Clock.Advance(ms); }

private:
    os::VirtualClock m_Clock{1000};
    // The thread that constructs the clock counts as the game's thread, so the first call of
    // HeadlessGame::Get must come from the thread that will run the scenes.
    std::thread::id m_Game = std::this_thread::get_id();
};

}  // namespace

// The app is given the address of the window, so the window is declared before it. Living on the
// heap, the parts keep their addresses, which the constructor hands to the clock and app
// registrations.
struct HeadlessGame::Parts {
    GameThreadClock clock;
    TovoGameSDK4th::Base::AppFrame::CWindow window;
    gloam::testing::WindowOnlyApp app{&window};
};

// Never destroyed: the game's threads may still wait on its clock when the
// process ends.
HeadlessGame& HeadlessGame::Get() {
    static HeadlessGame& game = *new HeadlessGame;
    return game;
}

HeadlessGame::HeadlessGame() : m_Parts(std::make_unique<Parts>()) {
    // Creates the folder and makes it current before anything below names a file.
    Workspace();
    // Puts user data in the workspace's "user" folder, the one BeginFrameInput removes between
    // inputs.
    setenv("XDG_DATA_HOME", (Workspace() + "/user").c_str(), 1);
    LooseFilesOnly();
    WriteFixtures();
    // Installed before the window and the app are set up, so that they start on this clock.
    os::SetClock(&m_Parts->clock);
    TovoGameSDK4th::Base::Graphics::InitBlendTables();
    window::Startup(window::Backend::kHeadless);
    // Message boxes are answered with Yes at once, so a script that asks something cannot hold up
    // the run.
    window::SetMessageBoxPolicy([](const window::MessageBoxRequest&) { return IDYES; });
    d3d8::ResetSettings();
    TovoGameSDK4th::Base::AppFrame::CWindowInfo info;
    info.m_Width = kScreenWidth;
    info.m_Height = kScreenHeight;
    // No input could be played without the window, so the process stops here.
    if (!m_Parts->window.Create(info)) std::abort();
    SetActiveWindow(m_Parts->window.GetHWnd());
    TovoGameSDK4th::Base::AppFrame::RegisterApp(&m_Parts->app);
    d3d8::ResetSettings();
    // Set after the reset above, so that the reset cannot undo it. It reports the headless size
    // for whatever window is asked about.
    d3d8::CurrentSettings().clientSize = [](HWND) { return SIZE{kScreenWidth, kScreenHeight}; };
}

void HeadlessGame::Tick() { m_Parts->clock.Advance(kFrameMillis); }

// The scene is updated on every call, while drawing also needs BeginScene to succeed; EndScene is
// called only in that case. The time moves on by one frame even when nothing is drawn, so skipping
// the picture does not change the scene's timing.
void HeadlessGame::Frame(TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame& draw, DuruZudo::ITask& scene,
                         bool drawn) {
    scene.Update();
    if (drawn && draw.BeginScene()) {
        // Opaque black, so that nothing of the previous frame shows where the scene draws nothing.
        draw.Clear(0xff000000);
        scene.Draw();
        draw.EndScene();
    }
    Tick();
}

const std::vector<std::string>& FixturePictures() {
    // Built on the first call and kept, so the returned reference stays good for later calls. The
    // names keep their backslashes, as scripts write them.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Picture& p : kPictures) out.push_back(p.name);
        return out;
    }();
    return names;
}

const std::vector<std::string>& FixtureSounds() {
    static const std::vector<std::string> names = [] {
        // The Ogg names come first and the wave names after them.
        std::vector<std::string> out(std::begin(kOggSounds), std::end(kOggSounds));
        out.insert(out.end(), std::begin(kWaveSounds), std::end(kWaveSounds));
        return out;
    }();
    return names;
}

// Reads from the demo's source folder, fixed at build time, and not from the workspace. A file
// that cannot be opened gives an empty string, so WriteFixtures would then write an empty file in
// its place.
std::string DemoText(const std::string& relative) {
    std::ifstream in(std::string(GLOAM_DEMO_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace gloam::fuzz
