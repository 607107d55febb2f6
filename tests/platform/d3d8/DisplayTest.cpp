// The device on a real display.  Skipped unless GLOAM_DISPLAY_TEST names a
// folder for screenshots; run it under a virtual display, for example
//   GLOAM_DISPLAY_TEST=/tmp/shots ASAN_OPTIONS=detect_leaks=0 xvfb-run -s "-screen 0 1024x768x24"
//   build/debug/tests/test_platform_d3d8 --gtest_filter=RealDisplay*
// It presents a frame to an SDL window at the top-left of the screen, takes a
// screenshot (ImageMagick's import) and reads pixels of it back.  For a
// richer picture to look at, see tools/d3d8demo.  (Leak checking is off in
// the example because SDL and X11 keep some allocations until exit.)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "D3D8Fixture.h"

namespace d3d8test {
namespace {

class RealDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("GLOAM_DISPLAY_TEST");
        if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "no display test folder";
        folder_ = folder;
        window::Shutdown();
        ASSERT_TRUE(window::Startup(window::Backend::kSdl));
        d3d8::ResetSettings();
    }
    void TearDown() override {
        if (folder_.empty()) return;
        window::Shutdown();
        HeadlessDesktop::Pin();
    }

    // Lets the display thread show the picture (a test run by hand, not a timing test).
    static void Settle() {
        for (int i = 0; i < 20; ++i) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    // The screen pixel (x, y) of the screenshot, as 0xRRGGBB.
    uint32_t ShotPixel(const std::string& shot, int x, int y) {
        const std::string command = "convert '" + shot + "' -format '%[hex:p{" + std::to_string(x) + "," +
                                    std::to_string(y) + "}]' info:";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return 0xFFFFFFFFu;
        char text[32] = {};
        const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
        pclose(pipe);
        return read ? static_cast<uint32_t>(std::strtoul(std::string(text, 6).c_str(), nullptr, 16)) : 0xFFFFFFFFu;
    }
    std::string folder_;
};

TEST_F(RealDisplay, PresentedFrameAppearsOnTheScreen) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "D3D8Display";
    RegisterClassExA(&wc);
    HWND hwnd = CreateWindowExA(0, "D3D8Display", "d3d8", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = TRUE;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetVertexShader(kColorFvf);
    // Blue, and over its right half red blended half and half.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    const ColorVertex v[4] = {{159.5f, -0.5f, 0, 1, 0x80FF0000},
                              {319.5f, -0.5f, 0, 1, 0x80FF0000},
                              {159.5f, 239.5f, 0, 1, 0x80FF0000},
                              {319.5f, 239.5f, 0, 1, 0x80FF0000}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Settle();

    const std::string shot = folder_ + "/d3d8-present.png";
    ASSERT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
    EXPECT_EQ(ShotPixel(shot, 80, 120), 0x0000FFu);
    // 0x80 of red over blue: mul(255, 128) = 128, mul(255, 127) = 127.
    EXPECT_EQ(ShotPixel(shot, 240, 120), 0x80007Fu);
    EXPECT_EQ(window::LastFrame(hwnd).pixels[160], 0x80007Fu);
    device->Release();
    d3d->Release();
    DestroyWindow(hwnd);
}

}  // namespace
}  // namespace d3d8test
