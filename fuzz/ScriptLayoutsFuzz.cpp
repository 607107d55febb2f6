// The script frame's own files: a menu screen's layout (settings, save,
// load, gallery, viewer, replay or sound view, chosen by the input's first
// byte), "cfg\MessageBox.ini" and the frame's reading of "cfg\init.ini", the
// rest of the input cut into those three parts.  A frame is made on the
// headless device, the screen opened from a script scene and run for a few
// frames with the pointer on the places the layout names, clicking now and
// then; the confirmation box is also made on its own and opened in one
// kind, from the same first byte.
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/base/DataValue.h"
#include "engine/base/VirtualKey.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/GameScript_MessageBoxTask.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/HeadlessScreen.h"

namespace {

namespace G = DuruZudo;
namespace DataValue = TovoGameSDK4th::Base::DataValue;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kFrames = 8;
// The frame drawn, of the run: drawing costs most.
constexpr int kDrawnFrame = 5;
constexpr size_t kMaxPoints = 16;

constexpr struct {
    int kind;
    const char* layout;
} kScreens[] = {
    {G::kSceneConfig, "cfg/ConfigScene.ini"},       {G::kSceneSave, "cfg/DataScene.ini"},
    {G::kSceneLoad, "cfg/DataScene.ini"},           {G::kSceneCgView, "cfg/CgViewScene.ini"},
    {G::kSceneCgViewInner, "cfg/CgViewSceneInner.ini"}, {G::kScenePlayView, "cfg/PlayViewScene.ini"},
    {G::kSceneSoundView, "cfg/SoundViewScene.ini"},
};

// The lists of the system data, so that the screens have entries to show.
void WriteLists() {
    gloam::fuzz::WriteFile("cfg/cg_view.ini", "#p 0 p0.bmp\n1 p1.bmp\n2 p2.bmp p3.bmp\n##\n#p 1 p1.bmp\n3 p0.bmp\n##\n");
    gloam::fuzz::WriteFile("cfg/play_view.ini", "#p 0 p0.bmp p1.bmp\n1\n2\n##\n#p 2 p2.bmp\n3\n##\n");
    gloam::fuzz::WriteFile("cfg/sound_view.ini", "bgm\\01.ogg a p3.bmp 1 2\nbgm\\02.ogg b p3.bmp\n");
    auto& init = TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
    init.Add("WindowWidth", std::to_string(kWidth));
    init.Add("WindowHeight", std::to_string(kHeight));
}

// The "x y" lines of the layout that fall on the screen: where the pointer goes.
std::vector<POINT> PlacesOf(std::string_view text) {
    std::vector<POINT> places;
    while (!text.empty() && places.size() < kMaxPoints) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        int x = 0, y = 0;
        const auto first = std::from_chars(line.data(), line.data() + line.size(), x);
        if (first.ec != std::errc() || first.ptr == line.data() + line.size() || *first.ptr != ' ') continue;
        if (std::from_chars(first.ptr + 1, line.data() + line.size(), y).ec != std::errc()) continue;
        if (x > 0 && y > 0 && x < kWidth && y < kHeight) places.push_back(POINT{x + 2, y + 2});
    }
    if (places.empty()) places.push_back(POINT{kWidth / 2, kHeight / 2});
    return places;
}

void Draw(G::CGameFrameWithScript& game) {
    auto* frame = gloam::fuzz::HeadlessScreen::Get(kWidth, kHeight).Frame();
    if (!frame->BeginScene()) return;
    frame->Clear(0xff000000);
    game.Draw();
    frame->EndScene();
}

void RunScreen(int kind, const std::vector<POINT>& places) {
    auto& screen = gloam::fuzz::HeadlessScreen::Get(kWidth, kHeight);
    auto* pointer = new gloam::fuzz::ScriptedMouse;
    TovoGameSDK4th::Base::Input::CMouse mouse(pointer);
    TovoGameSDK4th::Base::Input::CVirtualKey keys;
    keys.Bind(0, &mouse, 0);
    keys.Bind(1, &mouse, 1);
    G::CGameFrameWithScript game;
    game.SetApp(screen.App());
    game.SetDrawFrame(screen.Frame());
    game.SetMouse(&mouse);
    game.SetVirtualKey(&keys);
    game._JumpScriptScene("none.txt", "scene", 0, 0);
    game.Update();
    game._CallSceneKind(kind, 0, 0);
    for (int frame = 0; frame < kFrames; ++frame) {
        const POINT at = places[static_cast<size_t>(frame) % places.size()];
        pointer->Set(at.x, at.y, frame % 3 == 1, frame == kFrames - 2);
        game.Update();
        if (frame == kDrawnFrame) Draw(game);
    }
}

// The box of one kind (the kinds past either end included), opened,
// pointed at, drawn and closed.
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
    static const bool ready = [] {
        const bool made = gloam::fuzz::HeadlessScreen::Get(kWidth, kHeight).Ready();
        WriteLists();
        return made;
    }();
    if (!ready || size == 0) return 0;
    const auto& screen = kScreens[data[0] % std::size(kScreens)];
    const auto parts = gloam::fuzz::SplitParts(data + 1, size - 1, 3);
    gloam::fuzz::WriteFile(screen.layout, parts[0]);
    gloam::fuzz::WriteFile("cfg/MessageBox.ini", parts[1]);
    gloam::fuzz::WriteFile("cfg/init.ini", parts[2]);
    RunScreen(screen.kind, PlacesOf(parts[0]));
    constexpr int kBoxKinds = G::CGameScript_MessageBoxTask::kKindCount + 2;
    RunBox(static_cast<int>(data[0] / std::size(kScreens) % kBoxKinds) - 1);
    gloam::fuzz::RemoveFile(screen.layout);
    return 0;
}
