// A menu screen's layout of the script frame (settings, save, load,
// gallery, viewer, replay or sound view, chosen by the input's first byte;
// the rest is the layout).  The screen is made by the factory of one frame
// kept from input to input (fuzz/ScreenFrame.h) and run for a few frames
// with the pointer on the places the layout names, clicking now and then.  The frame's own settings and its confirmation box have targets of
// their own (frame_settings, message_box); here they are fixed.
//
// Each input begins on the frame put back as a first run finds it (no saved
// file, game data cleared, talk managers reset, seeds fixed) and ends with
// every scene it opened finished.  The layout is not written to the disk:
// the file layer finds it where it would find an archive member (no loose
// file of the name), so the screen opens it as it opens any file, without a
// write and a read of the disk per input; no other name is in an archive.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/base/CompressFileBase.h"
#include "engine/base/File.h"
#include "engine/base/Utility.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/GameScript_SpriteTask.h"
#include "fuzz/FrameReset.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ScreenFrame.h"

namespace {

namespace G = DuruZudo;
namespace F = TovoGameSDK4th::Base::File;

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Two clicks and a right click at the end: a screen's clicks cost the most
// (a save screen saves), its frames little.
constexpr int kFrames = 6;
// The frame drawn, of the run: drawing costs much.
constexpr int kDrawnFrame = 3;
constexpr size_t kMaxPoints = 16;

constexpr struct {
    int kind;
    const char* layout;
} kScreens[] = {
    {G::kSceneConfig, "cfg\\ConfigScene.ini"},         {G::kSceneSave, "cfg\\DataScene.ini"},
    {G::kSceneLoad, "cfg\\DataScene.ini"},             {G::kSceneCgView, "cfg\\CgViewScene.ini"},
    {G::kSceneCgViewInner, "cfg\\CgViewSceneInner.ini"}, {G::kScenePlayView, "cfg\\PlayViewScene.ini"},
    {G::kSceneSoundView, "cfg\\SoundViewScene.ini"},
};

// Read-only bytes held elsewhere, read as a file.
class CBytesFile : public F::IFile {
public:
    void Serve(std::string_view bytes) {
        m_Bytes = bytes;
        m_Position = 0;
        m_Open = true;
    }
    bool Create(const std::string&, bool) override { return false; }
    int Load(const std::string&) override { return 0; }
    void Close() override { m_Open = false; }
    uint32_t Read(void* buffer, uint32_t size, uint32_t count) override {
        if (!m_Open || size == 0 || m_Position >= m_Bytes.size()) return 0;
        const uint64_t left = m_Bytes.size() - m_Position;
        const uint32_t whole = static_cast<uint32_t>(std::min<uint64_t>(count, left / size));
        std::memcpy(buffer, m_Bytes.data() + m_Position, size_t{whole} * size);
        m_Position += size_t{whole} * size;
        return whole;
    }
    uint32_t Write(const void*, uint32_t, uint32_t) override { return 0; }
    uint32_t GetSize() override { return static_cast<uint32_t>(m_Bytes.size()); }
    bool Seek(int32_t offset, int origin) override {
        const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m_Position) : int64_t(m_Bytes.size());
        if (origin < 0 || origin > 2 || base + offset < 0) return false;
        m_Position = static_cast<size_t>(base + offset);
        return true;
    }
    uint32_t Tell() override { return static_cast<uint32_t>(m_Position); }
    void SeekToBegin() override { m_Position = 0; }
    bool IsOpen() override { return m_Open; }

private:
    std::string_view m_Bytes;
    size_t m_Position = 0;
    bool m_Open = false;
};

// The archives of the file layer while the target runs: the input's layout
// under the full path of the screen's layout file, and nothing else.  The
// workspace holds no archive, so any other name that is not a loose file
// (the missing pictures a mutated layout names by the hundred) is missing
// at once, instead of after a look for an archive in every folder up to
// the root, which cost most of such an input.
class CLayoutArchive : public F::CFileForwarder {
public:
    static void Install() {
        F::SArchiveBackends backends;  // no single-file archives
        backends.newFolderArchive = [] { return static_cast<F::IFile*>(new CLayoutArchive); };
        F::SetArchiveBackends(backends);
    }
    // The layout the next opens of `file` (engine path) find, until Withdraw.
    static void Offer(const char* file, std::string_view bytes) {
        s_Path = TovoGameSDK4th::Base::Auxiliary::GetFullPath(file);
        s_Bytes = bytes;
        s_Opened = false;
    }
    static void Withdraw() { s_Path.clear(), s_Bytes = {}; }
    // Whether the screen opened the layout since it was offered: every
    // screen reads its layout as it starts, so a screen that did not was
    // given the input under a name it does not read, and the run tests
    // nothing of it.
    static bool Opened() { return s_Opened; }

    bool Create(const std::string&, bool) override { return false; }
    int Load(const std::string& path) override {
        Close();
        if (s_Path.empty() || path != s_Path) return 0;
        m_Layout.Serve(s_Bytes);
        s_Opened = true;
        m_Target = &m_Layout;
        return 1;
    }
    void Close() override {
        m_Layout.Close();
        m_Target = nullptr;
    }

private:
    F::IFile* Target() const override { return m_Target; }

    static inline std::string s_Path;
    static inline std::string_view s_Bytes;
    static inline bool s_Opened = false;
    CBytesFile m_Layout;
    F::IFile* m_Target = nullptr;
};

// The confirmation box of every kind: the box and its two buttons on the
// workspace's pictures.
std::string BoxFile() {
    constexpr const char* kKinds[] = {"exit", "gototitle", "moresave", "savefailed", "loadfailed"};
    const std::string box = "p2.bmp\n300 200\n1 1\n0 0\n";
    const std::string button = "1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n";
    std::string text;
    for (const char* kind : kKinds) {
        text.append("#msgbox_").append(kind).append("\n").append(box);
        text.append("p0.bmp\n320 306\n").append(button).append("p0.bmp\n420 306\n").append(button).append("##\n");
    }
    return text;
}

// The files read besides the layout: the lists of the system data, so that
// the screens have entries to show, and the box.  The frame is made after
// them, with an empty "cfg\init.ini": its settings are the defaults.
void WriteFixedFiles() {
    gloam::fuzz::WriteFile("cfg/init.ini", "");
    gloam::fuzz::WriteFile("cfg/cg_view.ini", "#p 0 p0.bmp\n1 p1.bmp\n2 p2.bmp p3.bmp\n##\n#p 1 p1.bmp\n3 p0.bmp\n##\n");
    gloam::fuzz::WriteFile("cfg/play_view.ini", "#p 0 p0.bmp p1.bmp\n1\n2\n##\n#p 2 p2.bmp\n3\n##\n");
    gloam::fuzz::WriteFile("cfg/sound_view.ini", "bgm\\01.ogg a p3.bmp 1 2\nbgm\\02.ogg b p3.bmp\n");
    gloam::fuzz::WriteFile("cfg/MessageBox.ini", BoxFile());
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

// The pictures of the workspace loaded once into the frame's pool and held
// there, as a game's common pictures stay: the screens take them from the
// pool instead of reading them anew.
void HoldPictures(G::CGameFrameWithScript& game) {
    for (const auto& picture : gloam::fuzz::kPictures) {
        for (bool key : {false, true}) game.GetTexturePool()->GetTexture(picture.name, key, G::kScriptColorKey);
    }
}

void Draw(G::CGameFrameWithScript& game, G::ITask& screen) {
    auto* frame = game.GetDrawFrame();
    if (!frame->BeginScene()) return;
    frame->Clear(0xff000000);
    screen.Draw();
    frame->EndScene();
}

// The screen made by the frame's own factory and run as the scene control
// runs its scene (no transition): what its buttons ask of the frame is
// queued there and dropped by EndFrameInput.
void RunScreen(gloam::fuzz::ScreenFrame& kept, int kind, const std::vector<POINT>& places) {
    G::CGameFrameWithScript& game = kept.Game();
    G::ITask* screen = game.GetTaskFactory()->CreateTask(kind);
    if (screen == nullptr) return;
    screen->Initialize();
    if (!CLayoutArchive::Opened()) {
        std::fprintf(stderr, "script_layouts: screen %d did not open the layout it was given\n", kind);
        std::abort();
    }
    for (int frame = 0; frame < kFrames; ++frame) {
        const POINT at = places[static_cast<size_t>(frame) % places.size()];
        kept.Pointer().Set(at.x, at.y, frame % 3 == 1, frame == kFrames - 1);
        screen->Update();
        if (frame == kDrawnFrame) Draw(game, *screen);
    }
    screen->Finalize();
    game.GetTaskFactory()->ReleaseTask(screen);
    // The pointer as the next input finds it.
    kept.Pointer().Set(0, 0, false, false);
    kept.Pointer().Set(0, 0, false, false);
}

}  // namespace

// A screen's frames reach thousands of features: libFuzzer's plain schedule
// spares the look-up of every rare one in every run, which took more than a
// quarter of the loop.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    gloam::fuzz::PreferPlainSchedule(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        if (!gloam::fuzz::HeadlessScreen::Get(kWidth, kHeight).Ready()) return false;
        WriteFixedFiles();
        CLayoutArchive::Install();
        G::CGameFrameWithScript& game = gloam::fuzz::ScreenFrame::Get(kWidth, kHeight).Game();
        HoldPictures(game);
        // The save thumbnail, taken once: the save screen writes it with
        // every save (a frame opening a menu from a scene takes it anew).
        game._CaptureSaveImage();
        return true;
    }();
    if (!ready || size == 0) return 0;
    gloam::fuzz::ScreenFrame& kept = gloam::fuzz::ScreenFrame::Get(kWidth, kHeight);
    gloam::fuzz::BeginFrameInput(kept.Game());
    const auto& screen = kScreens[data[0] % std::size(kScreens)];
    const std::string_view layout(reinterpret_cast<const char*>(data + 1), size - 1);
    CLayoutArchive::Offer(screen.layout, layout);
    RunScreen(kept, screen.kind, PlacesOf(layout));
    if (gloam::fuzz::StateDigestWanted()) gloam::fuzz::NoteStateDigest(gloam::fuzz::FrameDigest(kept.Game()));
    gloam::fuzz::EndFrameInput(kept.Game());
    CLayoutArchive::Withdraw();
    return 0;
}
