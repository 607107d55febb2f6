// The script frame's confirmation box laid out by "cfg\MessageBox.ini" (the
// input past its first byte), read on its own without a frame: the box of
// one kind (the first byte chooses it, the kinds past either end included)
// is loaded, opened, pointed at its buttons, drawn and closed on the
// headless screen.
//
// Nothing is kept from input to input but the screen and its pictures: the
// box and its texture pool are made and gone within the input.
#include <string_view>

#include "engine/base/DataValue.h"
#include "engine/scriptframe/GameScript_MessageBoxTask.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/HeadlessScreen.h"

namespace {

namespace G = DuruZudo;
namespace DataValue = TovoGameSDK4th::Base::DataValue;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kKinds = G::CGameScript_MessageBoxTask::kKindCount + 2;

void RunBox(int kind) {
    G::CTexturePool pool;
    G::CGameScript_MessageBoxTask box(&pool, kWidth, kHeight);
    if (!box.Load(kind)) return;
    box.Show();
    for (int frame = 0; frame < 3; ++frame) {
        const auto& b = box.GetLayout(kind).buttons[frame];
        box.SetInput(DataValue::Add(b.pos.x, 1), DataValue::Add(b.pos.y, 1), frame == 2);
        box.Update();
    }
    box.IsButtonPressed(0);
    box.IsButtonEntered(1);
    auto* frame = gloam::fuzz::HeadlessScreen::Get(kWidth, kHeight).Frame();
    if (frame->BeginScene()) {
        box.Draw();
        frame->EndScene();
    }
    box.Hide();
    box.Update();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = gloam::fuzz::HeadlessScreen::Get(kWidth, kHeight).Ready();
    if (!ready || size == 0) return 0;
    gloam::fuzz::WriteFile("cfg/MessageBox.ini", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    RunBox(data[0] % kKinds - 1);
    gloam::fuzz::RemoveFile("cfg/MessageBox.ini");
    return 0;
}
