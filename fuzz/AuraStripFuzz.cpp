// An aura strip file ("ev\aura.txt") read by the aura's own reader, its
// strips made and pre-rolled on the headless 800 x 600 device, then drawn
// for a few frames at places up to the ends of the integers.  The colour
// kind follows the input's length.
#include <climits>
#include <memory>

#include "engine/base/AppManager.h"
#include "engine/base/Window.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/pixel/MulTable.h"
#include "engine/scenario/Aura.h"
#include "fuzz/FuzzSupport.h"
#include "platform/d3d8/Settings.h"
#include "platform/os/VideoMemory.h"
#include "platform/window/Window.h"
#include "tests/support/WindowOnlyApp.h"

namespace {

namespace AppFrame = TovoGameSDK4th::Base::AppFrame;
namespace G3 = TovoGameSDK4th::Base::Graphics::Graphics3D;

constexpr int kW = 800, kH = 600;
constexpr POINT kPlaces[] = {{0, 0}, {200, 100}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}};

// The headless window and device, made once and kept for the process.
struct Stage {
    Stage() {
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        window::Startup(window::Backend::kHeadless);
        os::ResetVideoMemory();
        d3d8::ResetSettings();
        AppFrame::CWindowInfo info;
        info.m_Width = kW;
        info.m_Height = kH;
        window.Create(info);
        AppFrame::RegisterApp(&app);
        d3d8::ResetSettings();
        window.SetClientSize(kW, kH);
        d3d8::CurrentSettings().clientSize = [](HWND) { return SIZE{kW, kH}; };
        frame = std::make_unique<G3::CDirect3DDrawFrame>();
    }
    AppFrame::CWindow window;
    gloam::testing::WindowOnlyApp app{&window};
    std::unique_ptr<G3::CDirect3DDrawFrame> frame;
};

Stage& TheStage() {
    static Stage* stage = new Stage;  // lives as long as the process
    return *stage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gloam::fuzz::Workspace();
    Stage& stage = TheStage();
    gloam::fuzz::WriteFile("ev/aura.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    DuruZudo::CAura aura;
    if (!aura.Load("ev\\aura.txt", static_cast<int>(size % 3))) return 0;
    for (const POINT at : kPlaces) {
        aura.SetPosition(at);
        aura.ClearDrawn();
        if (!stage.frame->BeginScene()) continue;
        stage.frame->Clear(0xff000000);
        aura.Draw();
        stage.frame->EndScene();
    }
    return 0;
}
