// The message window of the demo game drawn by the message manager: the
// frame, the name and two lines of Japanese text, the wait mark, the plate
// waiting at its bottom position and the window's buttons, on the headless
// device from the demo folder the build wrote.  The picture is the same in
// two runs, with every span kernel, and in a run of this program at
// GLOAM_SIMD=reference.  A display test shows it on a real screen; it is
// skipped unless GLOAM_DISPLAY_TEST names a folder for the screenshot:
//   GLOAM_DISPLAY_TEST=/tmp/shots ASAN_OPTIONS=detect_leaks=0 xvfb-run -s "-screen 0 1024x768x24"
//   build/debug/tests/test_endtoend --gtest_filter=MessageWindowDisplay*
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "engine/base/AppInitializer.h"
#include "engine/pixel/MulTable.h"
#include "engine/scenario/ConfigData.h"
#include "engine/scenario/TalkMessageManager.h"
#include "platform/d3d8/SpanKernel.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"
#include "tests/endtoend/Screenshot.h"
#include "tests/engine/graphics/TextureFixture.h"

extern char** environ;

namespace {

using DuruZudo::CTalkMessageManager;

// FNV-1a over the pixels.
std::string Hash(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels) {
        for (int i = 0; i < 4; ++i) {
            h ^= (p >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

class MessageWindowRender : public gloam::testing::TextureFixtureT<800, 600> {
protected:
    void SetUp() override {
        // The text pictures blend through the program's tables.
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        TextureFixtureT::SetUp();
        inside = std::make_unique<ScopedCurrentDirectory>(GLOAM_DEMO_DIR);
        Init().Clear();
        Init().Load("cfg\\init.ini");
    }
    void TearDown() override {
        Init().Clear();
        inside.reset();
        TextureFixtureT::TearDown();
    }
    static TovoGameSDK4th::Base::AppFrame::CInitializerScript& Init() {
        return TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
    }

    // A fresh message layer with the window open, a speaker and two lines
    // shown whole, drawn over a dark blue background; the frame's pixels.
    std::vector<uint32_t> RenderWindow() {
        DuruZudo::CConfigData config;
        config.ResetSystemValues();
        CTalkMessageManager manager(&config, false);
        DuruZudo::MSG_INFO message;
        message.name = os::Utf8ToSjis("ミオ");
        message.text = os::Utf8ToSjis("今日はいい天気ですね。\n少し散歩に出かけませんか？");
        manager.RequestOpenWindowNow();
        manager.SetMessage(message);
        manager.ShowMessageNow();
        for (int i = 0; i < 12; ++i) manager.Update();
        EXPECT_EQ(manager.GetWinTask().GetState(), DuruZudo::CTalkMsgWinTask::kShown);
        EXPECT_TRUE(manager.GetMsgTask().IsShow());
        EXPECT_EQ(manager.GetMsgTask().GetTextString().GetLineNum(), 2);
        EXPECT_TRUE(manager.GetWaitMark().IsShow());
        EXPECT_NE(manager.GetButtonNumber(DuruZudo::kMsgSkip), -1);
        Render(0xff101830, [&] { manager.Draw(); });
        if (const char* ppm = std::getenv("GLOAM_MESSAGE_WINDOW_PPM")) {
            std::ofstream out(ppm, std::ios::binary);
            out << "P6\n800 600\n255\n";
            for (uint32_t p : capture.pixels) out << char(p >> 16) << char(p >> 8) << char(p);
        }
        return capture.pixels;
    }

    std::unique_ptr<ScopedCurrentDirectory> inside;
};

// The hash as GLOAM_SIMD=reference gives it, from another run of this program.
std::string HashInAnotherProcess(const std::string& simd) {
    TempDir work;
    const std::string out = work.Path() + "/hash.txt";
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
    entries.push_back("GLOAM_SIMD=" + simd);
    entries.push_back("GLOAM_MESSAGE_WINDOW_HASH=" + out);
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=MessageWindowRender.WritesItsHash";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return "no process";
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    std::string hash;
    in >> hash;
    return hash;
}

TEST_F(MessageWindowRender, SameInTwoRunsAndAtEverySimdLevel) {
    const std::vector<uint32_t> first = RenderWindow();
    ASSERT_EQ(first.size(), 800u * 600u);
    EXPECT_EQ(RenderWindow(), first);
    // Something of every part reached the screen: the frame's body, the
    // plate at its bottom position and text pixels brighter than the frame.
    EXPECT_NE(capture.At(400, 560), 0x101830u);
    EXPECT_NE(capture.At(400, 598), 0x101830u);
    int bright = 0;
    for (int y = 470; y < 540; ++y) {
        for (int x = 56; x < 400; ++x) bright += (capture.At(x, y) & 0xff) > 0xd0 ? 1 : 0;
    }
    EXPECT_GT(bright, 200);
    for (d3d8::SpanMode mode : {d3d8::SpanMode::General, d3d8::SpanMode::Sse2, d3d8::SpanMode::Avx2}) {
        d3d8::SetSpanMode(mode);
        EXPECT_EQ(Hash(RenderWindow()), Hash(first)) << "span mode " << static_cast<int>(mode);
    }
    d3d8::SetSpanMode(d3d8::SpanMode::Auto);
    EXPECT_EQ(HashInAnotherProcess("reference"), Hash(first));
}

// Run by the test above in another process.
TEST_F(MessageWindowRender, WritesItsHash) {
    const char* out = std::getenv("GLOAM_MESSAGE_WINDOW_HASH");
    if (out == nullptr || *out == '\0') GTEST_SKIP() << "run by SameInTwoRunsAndAtEverySimdLevel";
    std::ofstream(out) << Hash(RenderWindow()) << "\n";
}

// The same picture in a real window, and a screenshot of the screen.
class MessageWindowDisplay : public MessageWindowRender {
protected:
    void SetUp() override {
        const char* folder = std::getenv("GLOAM_DISPLAY_TEST");
        if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "no display test folder";
        shots = folder;
        window::Shutdown();
        ASSERT_TRUE(window::Startup(window::Backend::kSdl));
        MessageWindowRender::SetUp();
    }
    void TearDown() override {
        if (shots.empty()) return;
        MessageWindowRender::TearDown();
    }
    std::string shots;
};

TEST_F(MessageWindowDisplay, MessageWindowReachesTheScreen) {
    std::filesystem::create_directories(shots);
    const std::string headless = Hash(RenderWindow());
    // Presented to the window this time, not only captured.
    d3d8::SetPresenter(nullptr);
    // At the screen's top-left corner, whole on a 1024 x 768 screen.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(hwnd, SW_SHOW);
    RenderWindow();
    const window::Picture shown = window::LastFrame(hwnd);
    ASSERT_EQ(shown.pixels.size(), 800u * 600u);
    std::vector<uint32_t> pixels = shown.pixels;
    for (uint32_t& p : pixels) p &= 0xffffff;
    EXPECT_EQ(Hash(pixels), headless);
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const std::string shot = shots + "/message-window.png";
    ASSERT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
    EXPECT_GT(gloam::testing::ScreenshotColours(shot), 16) << shot;
}

}  // namespace
