// A layout-animation text ("anim.txt") with a part image ("p.bmp"), loaded
// as a talk picture on the headless software device and updated and drawn
// for a bounded number of frames, looping and playing once, at one speed
// the input chooses: a whole frame per update, a third of one or the
// number its last four bytes make.  The input is the text, then the
// separator line and the image when there is one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/graphics/Direct3DDrawFrame.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/TalkCgImageManager.h"
#include "engine/tasks/TexturePool.h"
#include "fuzz/FuzzSupport.h"
#include "platform/window/WinUser.h"
#include "tests/support/HeadlessDevice.h"

namespace {

using TovoGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame;

constexpr int kScreenW = 64, kScreenH = 48;
constexpr int kUpdates = 24;
constexpr int kPictureId = 50;

// The headless window, its software device and a picture manager over a
// real texture pool, made once for the whole run and kept to its end.
struct Stage {
    Stage() {
        gloam::fuzz::Workspace();
        setenv("XDG_DATA_HOME", gloam::fuzz::Workspace().c_str(), 1);
        device = std::make_unique<gloam::testing::HeadlessDevice>(kScreenW, kScreenH);
        SetActiveWindow(device->Window());
        frame = &device->Frame();
        config.SetEffect(true);
        manager = std::make_unique<DuruZudo::CTalkCgImageManager>(&config, &pool);
    }

    std::unique_ptr<gloam::testing::HeadlessDevice> device;
    CDirect3DDrawFrame* frame = nullptr;
    DuruZudo::CConfigData config;
    DuruZudo::CTexturePool pool;
    std::unique_ptr<DuruZudo::CTalkCgImageManager> manager;
};

// A speed from the input's last four bytes, so that a mutation reaches
// every value.
int SpeedOf(const uint8_t* data, size_t size) {
    uint32_t bits = 0;
    for (size_t i = size >= 4 ? size - 4 : 0; i < size; ++i) bits = (bits << 8) | data[i];
    int32_t speed = 0;
    std::memcpy(&speed, &bits, sizeof speed);
    return speed;
}

void Play(Stage& stage, int speed, bool loop) {
    if (!stage.manager->LoadAnime2(kPictureId, true, "anim.txt", speed, loop)) return;
    DuruZudo::ITalkCgImageTaskBase* picture = stage.manager->FindImage(kPictureId);
    if (picture == nullptr) return;
    picture->SetPosition(speed % kScreenW, 3);
    picture->SetParam((speed & 0x300) >> 8);
    for (int i = 0; i < kUpdates; ++i) {
        picture->Update();
        if (!stage.frame->BeginScene()) continue;
        stage.frame->Clear(0xff000000);
        picture->Draw();
        stage.frame->EndScene();
    }
    picture->GetSize();
    stage.manager->RemoveImage(kPictureId, true);
    // The picture deleted now, not at the next input's first update: an
    // input frees all it made, so the fuzzer's leak check stays quiet.
    stage.manager->GetInnerControl()->Update();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Stage& stage = *new Stage;
    if (stage.frame == nullptr || stage.frame->GetDevice() == nullptr) return 0;
    const auto parts = gloam::fuzz::SplitParts(data, size, 2);
    gloam::fuzz::WriteFile("anim.txt", parts[0]);
    if (parts[1].empty()) {
        gloam::fuzz::RemoveFile("p.bmp");
    } else {
        gloam::fuzz::WriteFile("p.bmp", parts[1]);
    }
    // One speed per input (each load reads the text and the image again).
    const int raw = SpeedOf(data, size);
    const int speeds[] = {1000, 333, raw, raw};
    const int speed = speeds[static_cast<uint32_t>(raw) >> 30];
    for (const bool loop : {true, false}) Play(stage, speed, loop);
    return 0;
}
