// One frame of a typical talk scene at 800 x 600 on the software device:
// the background and two characters under a fade transition in progress,
// then the message window with a three-line message, as the talk scene
// draws its stage (pictures, then the message layer), with the update of
// both layers; the demo game's own pictures and init.ini.  The frame is not
// presented (the device's present waits for its 60 Hz blank).  Goal: under
// 3 ms on one core (run it pinned: taskset -c 2 build/release/bench/bench_TalkSceneFrame).
//
// Latest figures (release build, pinned to one core of a shared 8-core
// machine at a load average near 20, 2026-12-15, three runs): 2.1, 2.5 and
// 2.9 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/base/AppBase.h"
#include "engine/base/AppInitializer.h"
#include "engine/base/AppManager.h"
#include "engine/base/Window.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/pixel/MulTable.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "engine/scenario/TalkMessageManager.h"
#include "engine/tasks/TexturePool.h"
#include "platform/d3d8/Settings.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"
#include "platform/window/WinUser.h"
#include "tests/support/NotSkipping.h"
#include "tests/support/WindowOnlyApp.h"

namespace {

namespace AppFrame = TovoGameSDK4th::Base::AppFrame;
namespace G3D = TovoGameSDK4th::Base::Graphics::Graphics3D;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTransitionFrames = 120;

// The stage of a talk scene in the demo game's folder.
class TalkStage {
public:
    TalkStage() : m_Old(std::filesystem::current_path()) {
        std::filesystem::current_path(GLOAM_DEMO_DIR);
        window::Startup(window::Backend::kHeadless);
        d3d8::ResetSettings();
        AppFrame::GetInitializerScript().Load("cfg\\init.ini");
        AppFrame::CWindowInfo info;
        info.m_Width = kWidth;
        info.m_Height = kHeight;
        m_Window.Create(info);
        m_Hwnd = m_Window.GetHWnd();
        SetActiveWindow(m_Hwnd);
        AppFrame::RegisterApp(&m_App);
        d3d8::ResetSettings();
        d3d8::CurrentSettings().clientSize = [](HWND) { return SIZE{kWidth, kHeight}; };
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        m_Frame = std::make_unique<G3D::CDirect3DDrawFrame>();
        m_Config = std::make_unique<DuruZudo::CConfigData>();
        m_Config->ResetSystemValues();
        m_Config->SetEffect(true);
        m_Pictures = std::make_unique<DuruZudo::CTalkCgImageManager>(m_Config.get(), &m_Pool);
        m_Message = std::make_unique<DuruZudo::CTalkMessageManager>(m_Config.get(), false);
        m_Message->Set(&m_Host);
        m_Message->Initialize();
    }
    ~TalkStage() {
        m_Message.reset();
        m_Pictures.reset();
        m_Frame.reset();
        G3D::CDirect3DManager::Release(m_Hwnd);
        AppFrame::UnregisterApp(&m_App);
        m_Window.Destroy();
        d3d8::ResetSettings();
        window::Shutdown();
        std::filesystem::current_path(m_Old);
    }
    bool Ready() const { return m_Frame->GetDevice() != nullptr; }

    // The stage of the scene: the previous background leaves under a long
    // fade while the new one and two characters come in; the window shows
    // a message of three lines in full.
    void Set() {
        m_Pictures->LoadImage(100, true, "bg\\bg_001.bmp");
        m_Pictures->ShowNow(100);
        m_Pictures->Update();
        const struct {
            int id, x;
            const char* file;
        } joining[] = {{100, 0, "bg\\bg_000.bmp"}, {500, 80, "sc\\ch_a.bmp"}, {501, 420, "sc\\ch_b.bmp"}};
        for (const auto& j : joining) {
            m_Pictures->LoadImage(j.id, false, j.file);
            m_Pictures->SetPosition(j.id, j.x, j.id == 100 ? 0 : 40);
            m_Pictures->ShowNow(j.id);
        }
        DuruZudo::MSG_INFO message;
        message.name = SJIS("灯");
        message.text = SJIS("日が沈むころ、町の鐘がゆっくりと鳴りはじめた。\n"
                            "長い影が石畳の上にのびて、風が少し冷たくなる。\n"
                            "――今日も、灯台に明かりがともる時間だ。");
        m_Message->RequestOpenWindowNow();
        m_Message->SetMessage(message);
        m_Message->ShowMessageNow();
        m_Pictures->BeginTransition(1, kTransitionFrames);
        for (int i = 0; i < 40; ++i) Frame();
    }
    void Frame() {
        m_Pictures->Update();
        m_Message->Update();
        if (!m_Frame->BeginScene()) return;
        m_Frame->Clear(0xff000000);
        m_Pictures->Draw();
        m_Message->Draw();
        m_Frame->EndScene();
    }
    bool InTransition() { return m_Pictures->IsTransition(); }

private:
    std::filesystem::path m_Old;
    AppFrame::CWindow m_Window;
    gloam::testing::WindowOnlyApp m_App{&m_Window};
    HWND m_Hwnd = nullptr;
    std::unique_ptr<G3D::CDirect3DDrawFrame> m_Frame;
    std::unique_ptr<DuruZudo::CConfigData> m_Config;
    DuruZudo::CTexturePool m_Pool;
    std::unique_ptr<DuruZudo::CTalkCgImageManager> m_Pictures;
    std::unique_ptr<DuruZudo::CTalkMessageManager> m_Message;
    gloam::testing::NotSkipping m_Host;
};

void BM_TalkSceneFrame(benchmark::State& state) {
    TalkStage stage;
    if (!stage.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    stage.Set();
    int frames = 0;
    for (auto _ : state) {
        stage.Frame();
        // A new transition before the running one ends (outside the timing).
        if (++frames % (kTransitionFrames / 2) == 0) {
            state.PauseTiming();
            stage.Set();
            state.ResumeTiming();
        }
    }
    if (!stage.InTransition()) state.SkipWithError("the transition ended");
}
BENCHMARK(BM_TalkSceneFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
