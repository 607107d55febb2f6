// An aura strip file ("ev\aura.txt") read by the aura's own reader, its
// strips made and pre-rolled on the headless 800 x 600 device, then drawn
// for a few frames at places up to the ends of the integers.  The colour
// kind follows the input's length.
#include <climits>
#include <memory>

#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/scenario/Aura.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/HeadlessDevice.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr POINT kPlaces[] = {{0, 0}, {200, 100}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}};

// The headless window and device, made once and kept for the process.
TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame& Frame() {
    static auto* device = new gloam::testing::HeadlessDevice(kW, kH);
    return device->Frame();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gloam::fuzz::Workspace();
    auto& frame = Frame();
    gloam::fuzz::WriteFile("ev/aura.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    DuruZudo::CAura aura;
    if (!aura.Load("ev\\aura.txt", static_cast<int>(size % 3))) return 0;
    for (const POINT at : kPlaces) {
        aura.SetPosition(at);
        aura.ClearDrawn();
        if (!frame.BeginScene()) continue;
        frame.Clear(0xff000000);
        aura.Draw();
        frame.EndScene();
    }
    return 0;
}
