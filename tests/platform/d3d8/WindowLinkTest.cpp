// The device on the window layer (headless): presented frames reach the
// window, display-mode changes lose the device, the mode list is the layer's.
#include "D3D8Fixture.h"

namespace d3d8test {
namespace {

class WindowLink : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessDesktop::Pin();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "D3D8WindowLink";
        RegisterClassExA(&wc);
        hwnd = CreateWindowExA(0, "D3D8WindowLink", "device", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    void TearDown() override {
        if (device != nullptr) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d != nullptr) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        DestroyWindow(hwnd);
        window::RestoreDisplayMode();
        HeadlessDesktop::Pin();
    }

    // A windowed device on the window, its back buffer sized by the client area.
    void CreateDevice(D3DFORMAT format) {
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferFormat = format;
        p.SwapEffect = D3DSWAPEFFECT_COPY;
        p.Windowed = TRUE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    }

    HWND hwnd = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

TEST_F(WindowLink, PresentedFramesBecomeTheWindowsPictureInEveryTargetFormat) {
    // Full and empty channels read back the same from every format.
    const D3DCOLOR left = 0xFFFF0000, right = 0xFF00FFFF;
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}) {
        SCOPED_TRACE(format);
        CreateDevice(format);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, left, 1.0f, 0), D3D_OK);
        const D3DRECT half{20, 0, 40, 30};
        ASSERT_EQ(device->Clear(1, &half, D3DCLEAR_TARGET, right, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const window::Picture shown = window::LastFrame(hwnd);
        ASSERT_EQ(shown.width, 40);
        ASSERT_EQ(shown.height, 30);
        for (int y = 0; y < 30; y += 29) {
            EXPECT_EQ(shown.pixels[static_cast<size_t>(y * 40)], left & 0xFFFFFF);
            EXPECT_EQ(shown.pixels[static_cast<size_t>(y * 40 + 19)], left & 0xFFFFFF);
            EXPECT_EQ(shown.pixels[static_cast<size_t>(y * 40 + 20)], right & 0xFFFFFF);
            EXPECT_EQ(shown.pixels[static_cast<size_t>(y * 40 + 39)], right & 0xFFFFFF);
        }
        EXPECT_EQ(device->Release(), 0u);
        device = nullptr;
    }
}

TEST_F(WindowLink, AnotherPresenterOrWindowTakesTheFrameInstead) {
    CreateDevice(D3DFMT_X8R8G8B8);
    HWND other = CreateWindowExA(0, "D3D8WindowLink", "other", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, other, nullptr), D3D_OK);
    EXPECT_TRUE(window::LastFrame(hwnd).pixels.empty());
    ASSERT_EQ(window::LastFrame(other).pixels.size(), 40u * 30u);
    EXPECT_EQ(window::LastFrame(other).pixels[0], 0x336699u);

    struct Counting : d3d8::IPresenter {
        void PresentFrame(const d3d8::PresentedFrame&) override { ++frames; }
        int frames = 0;
    } counting;
    d3d8::SetPresenter(&counting);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    d3d8::SetPresenter(nullptr);
    EXPECT_EQ(counting.frames, 1);
    EXPECT_TRUE(window::LastFrame(hwnd).pixels.empty());
    DestroyWindow(other);
}

TEST_F(WindowLink, DisplayModeChangesLoseTheDeviceAndSetTheDisplayFormat) {
    CreateDevice(D3DFMT_UNKNOWN);
    ASSERT_TRUE(window::SetDisplayMode(800, 600, 16));
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 600;
    p.BackBufferFormat = mode.Format;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = FALSE;
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // Back to the desktop: lost again, and windowed devices get its format.
    ASSERT_TRUE(window::RestoreDisplayMode());
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    p = D3DPRESENT_PARAMETERS{};
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = TRUE;
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Width, 40u);
}

TEST_F(WindowLink, AdapterModesAreTheWindowLayersModes) {
    window::SetHeadlessDesktop(1280, 720, 16);
    d3d8::ResetSettings();
    std::vector<std::string> listed;
    D3DDISPLAYMODE mode{};
    for (UINT i = 0; i < d3d->GetAdapterModeCount(0); ++i) {
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &mode), D3D_OK);
        listed.push_back(std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "/" + std::to_string(mode.Format));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"640x480/23", "640x480/22", "800x600/23", "800x600/22", "1280x720/23",
                                                "1280x720/22"}));
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1280u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
}

}  // namespace
}  // namespace d3d8test
