// The device on the window layer (headless): presented frames reach the
// window, display-mode changes lose the device, the mode list is the layer's.
#include <algorithm>
#include <random>
#include <string>

#include "D3D8Fixture.h"

namespace d3d8test {
namespace {

// Drives a Direct3D 8 device against a 40x30 popup window on a headless desktop and checks the
// pictures, device states and display modes that result. The fixture makes the window and the
// Direct3D object before each test, while the device waits for a test to call CreateDevice.
// Clears, draws and copies fill the back buffer, Present hands it on, and window::LastFrame reads
// back what a window last received. The display mode, the desktop and the presenter are set
// through free functions outside the fixture, so they have to be put back before the next test
// runs.
class WindowLink : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessDesktop::Pin();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "D3D8WindowLink";
        // The class is not unregistered, so in later tests of the same process the name is already
        // taken and this call fails. The result goes unchecked because the earlier registration
        // still serves CreateWindowExA.
        RegisterClassExA(&wc);
        // A WS_POPUP window has no caption or border, so its client area is the full 40x30 that
        // the pixel checks count on.
        hwnd = CreateWindowExA(0, "D3D8WindowLink", "device", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    // Runs after a failed assertion too, hence the null checks. The device goes before the
    // Direct3D object it came from, and the window goes after both. A count of 0 shows that
    // neither the test nor the device left a reference behind.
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
        // Width and height stay zero, which for a windowed device means the size of the client
        // area, here 40x30.
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferFormat = format;
        p.SwapEffect = D3DSWAPEFFECT_COPY;
        p.Windowed = TRUE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
    }

    HWND hwnd = nullptr;
    IDirect3D8* d3d = nullptr;
    // Null until CreateDevice succeeds. A test that releases it must set it back to null, or
    // TearDown would release it again.
    IDirect3DDevice8* device = nullptr;
};

TEST_F(WindowLink, PresentedFramesBecomeTheWindowsPictureInEveryTargetFormat) {
    // Full and empty channels read back the same from every format.
    const D3DCOLOR left = 0xFFFF0000, right = 0xFF00FFFF;
    // The five-bit formats are why the colours use just 0x00 and 0xFF: a channel of 0x66 would be
    // stored as 12 of 31 and widen to 0x63, failing an exact comparison.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}) {
        SCOPED_TRACE(format);
        CreateDevice(format);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, left, 1.0f, 0), D3D_OK);
        // The right and bottom edges are exclusive, so this covers columns 20 to 39 and leaves 0
        // to 19 in the first colour.
        const D3DRECT half{20, 0, 40, 30};
        ASSERT_EQ(device->Clear(1, &half, D3DCLEAR_TARGET, right, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const window::Picture shown = window::LastFrame(hwnd);
        ASSERT_EQ(shown.width, 40);
        ASSERT_EQ(shown.height, 30);
        // Visits rows 0 and 29 alone. In each, columns 0 and 39 check the outer edges and 19 and
        // 20 the seam between the halves. The mask drops alpha, which the window's picture does
        // not carry.
        for (int y = 0; y < 30; y += 29) {
            EXPECT_EQ(shown.pixels[static_cast<size_t>(y * 40)], left & 0xFFFFFF);
            EXPECT_EQ(shown.pixels[static_cast<size_t>(y * 40 + 19)], left & 0xFFFFFF);
            EXPECT_EQ(shown.pixels[static_cast<size_t>(y * 40 + 20)], right & 0xFFFFFF);
            EXPECT_EQ(shown.pixels[static_cast<size_t>(y * 40 + 39)], right & 0xFFFFFF);
        }
        // The next pass overwrites the pointer, so each device has to be gone, with no references
        // left, before another is created on the same window.
        EXPECT_EQ(device->Release(), 0u);
        device = nullptr;
    }
}

TEST_F(WindowLink, AnotherPresenterOrWindowTakesTheFrameInstead) {
    CreateDevice(D3DFMT_X8R8G8B8);
    HWND other = CreateWindowExA(0, "D3D8WindowLink", "other", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), D3D_OK);
    // The third argument replaces the device's own window for this one call. The empty picture
    // expected for hwnd relies on nothing having been presented there earlier in the test.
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
    // The presenter lives on this test's stack, so it is taken out before it goes out of scope.
    // The window's picture is still empty afterwards, which shows that the presenter received the
    // frame in the window's place.
    d3d8::SetPresenter(nullptr);
    EXPECT_EQ(counting.frames, 1);
    EXPECT_TRUE(window::LastFrame(hwnd).pixels.empty());
    DestroyWindow(other);
}

// What the device's clears and draws know of their targets (the background,
// what changed since the last present), and what the window converts of a
// frame that tells its changes, never change a pixel: a device that knows
// nothing (its targets written before every step) shows the same pictures
// through a run of random clears, draws, copies, target switches and
// presents to its window and to another.
TEST_F(WindowLink, WhatTheDeviceKnowsOfItsPixelsChangesNoPictureShown) {
    CreateDevice(D3DFMT_X8R8G8B8);
    const auto makeWindow = [](const char* title) {
        return CreateWindowExA(0, "D3D8WindowLink", title, WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr,
                               nullptr, nullptr);
    };
    // Index 0 belongs to the device under test and index 1 to the forgetful one, in these and all
    // the arrays below. The side windows receive the presents that name another window.
    const HWND windows[2] = {hwnd, makeWindow("forgetful")}, sides[2] = {makeWindow("side"), makeWindow("side 2")};
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = TRUE;
    IDirect3DDevice8* forgetful = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, windows[1], D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &forgetful),
              D3D_OK);
    IDirect3DDevice8* const devices[2] = {device, forgetful};
    // Each device's texture, its back buffer, a render-target texture's
    // surface, a surface to copy from and a pixel to copy through.
    IDirect3DTexture8* textures[2] = {};
    IDirect3DTexture8* targetTextures[2] = {};
    IDirect3DSurface8* backs[2] = {};
    IDirect3DSurface8* targets[2] = {};
    IDirect3DSurface8* scratch[2] = {};
    IDirect3DSurface8* pixels[2] = {};
    for (int d = 0; d < 2; ++d) {
        IDirect3DDevice8* dev = devices[d];
        ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[d]), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(textures[d]->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Alpha depends on the column: 0x00, 0x40, 0x80, 0xC0. Texel 5, for example, is 0x40000000
        // + 5 * 0x10305 = 0x40050F19. The colour part peaks at 0xF2D4B for texel 15, so it does
        // not carry into alpha.
        for (int i = 0; i < 16; ++i)
            static_cast<uint32_t*>(lr.pBits)[i] = 0x40000000u * static_cast<uint32_t>(i % 4) + 0x10305u * i;
        textures[d]->UnlockRect(0);
        ASSERT_EQ(dev->CreateTexture(40, 30, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                     &targetTextures[d]),
                  D3D_OK);
        ASSERT_EQ(targetTextures[d]->GetSurfaceLevel(0, &targets[d]), D3D_OK);
        ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backs[d]), D3D_OK);
        // CopyRects does not convert formats, so the scratch and pixel surfaces share the X8R8G8B8
        // of the back buffer and the target texture.
        ASSERT_EQ(dev->CreateImageSurface(40, 30, D3DFMT_X8R8G8B8, &scratch[d]), D3D_OK);
        ASSERT_EQ(dev->CreateImageSurface(1, 1, D3DFMT_X8R8G8B8, &pixels[d]), D3D_OK);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The blend factors and the alpha comparison are set once here; the steps merely switch
        // blending and testing on and off. With the test on, alpha 0x80 passes and 0x40 is
        // dropped.
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetRenderState(D3DRS_ALPHAREF, 0x80);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // The format must match the order of TexVertex: screen position with rhw, colour, then one
        // texture coordinate pair. Such vertices skip transformation, so the quads below are given
        // in pixels.
        dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    }
    // A surface's pixels, through the scratch surface.
    const auto pixelsOf = [&](int d, IDirect3DSurface8* surface) {
        std::vector<uint32_t> out;
        const RECT all{0, 0, 40, 30};
        const POINT at{0, 0};
        EXPECT_EQ(devices[d]->CopyRects(surface, &all, 1, scratch[d], &at), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(scratch[d]->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < 30; ++y) {
            // Pitch is in bytes and may exceed 160, so rows are found by pitch and just their 40
            // pixels are kept.
            const auto* row = static_cast<const uint32_t*>(lr.pBits) + y * lr.Pitch / 4;
            out.insert(out.end(), row, row + 40);
        }
        scratch[d]->UnlockRect();
        return out;
    };
    const D3DCOLOR colors[] = {0xFF000000, 0xFF000000, 0x00000000, 0x80000000, 0xFF336699, 0x80FFFFFF, 0x00FFFFFF};
    // The fixed seed repeats the same run each time, so a failing step number can be reproduced.
    // Taking the remainder avoids the standard distributions, whose results differ between
    // libraries.
    std::mt19937 random(75);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 2000; ++step) {
        // One step, the same on both devices: mostly whole clears, draws and
        // presents, which keep what is known.
        constexpr int kKinds[] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 5, 6, 6, 6, 7, 8, 9, 9, 10, 11};
        // The repeats are weights out of 24: whole clears have 4, draws 7 and presents of some
        // sort 6, so about 500 of the 2000 steps end in a comparison.
        const int kind = kKinds[pick(std::size(kKinds))];
        // All random values are drawn before the loop over the devices; drawing inside it would
        // give the two different steps. Corners run from -5 to 44 and -5 to 34 and sizes start at
        // 0, so areas may be empty or partly or wholly off the 40x30 target.
        const int x0 = pick(50) - 5, y0 = pick(40) - 5, x1 = x0 + pick(30), y1 = y0 + pick(25);
        const D3DCOLOR color = colors[pick(std::size(colors))];
        const bool flag = pick(2) == 1, textured = pick(3) == 0, shaded = pick(4) == 0;
        const int px = pick(40), py = pick(30);
        SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(kind));
        for (int d = 0; d < 2; ++d) {
            IDirect3DDevice8* dev = devices[d];
            D3DLOCKED_RECT lr;
            // The forgetful device locks its back buffer on each step without the read-only flag,
            // so it has to assume that the pixels changed. Kind 8 really writes one pixel, on both
            // devices.
            if (d == 1 || kind == 8) {
                ASSERT_EQ(backs[d]->LockRect(&lr, nullptr, 0), D3D_OK);
                if (kind == 8) static_cast<uint32_t*>(lr.pBits)[py * lr.Pitch / 4 + px] = color;
                backs[d]->UnlockRect();
            }
            if (d == 1) {
                // The target texture's first pixel copied out and back.
                const RECT first{0, 0, 1, 1};
                const POINT at{0, 0};
                // The value written back is the one just read, so the picture stays the same while
                // the surface counts as written.
                ASSERT_EQ(dev->CopyRects(targets[d], &first, 1, pixels[d], &at), D3D_OK);
                ASSERT_EQ(dev->CopyRects(pixels[d], &first, 1, targets[d], &at), D3D_OK);
            }
            const D3DRECT area{x0, y0, x1, y1};
            const RECT rect{x0, y0, x1, y1};
            const float l = static_cast<float>(x0), t = static_cast<float>(y0), r = static_cast<float>(x1),
                        b = static_cast<float>(y1);
            // Corners in strip order, making two triangles. Shading changes the last corner alone:
            // 0xFF336699 becomes 0x7FCC6666, so colour and alpha vary across the quad.
            const TexVertex quad[4] = {{l, t, 0, 1, color, 0, 0},
                                       {r, t, 0, 1, color, 1, 0},
                                       {l, b, 0, 1, color, 0, 1},
                                       {r, b, 0, 1, shaded ? color ^ 0x80FF00FFu : color, 1, 1}};
            const D3DVIEWPORT8 part{5, 4, 30, 20, 0, 1}, whole{0, 0, 40, 30, 0, 1};
            // Clamped to the surface for the copy. A corner pair of 44 and 54 becomes 39 to 40, a
            // single column, while 10 and 10 stays empty.
            const RECT inside{std::clamp(x0, 0, 39), std::clamp(y0, 0, 29), std::clamp(x1, 1, 40),
                              std::clamp(y1, 1, 30)};
            const POINT to{px / 2, py / 2};  // a copy that would leave the buffer is refused
            switch (kind) {
                case 0: dev->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0); break;
                case 1: dev->Clear(1, &area, D3DCLEAR_TARGET, color, 1.0f, 0); break;
                case 2:
                case 3:
                    dev->SetTexture(0, textured ? textures[d] : nullptr);
                    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, flag);
                    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex));
                    break;
                case 4: dev->SetRenderState(D3DRS_ALPHATESTENABLE, flag); break;
                case 5: dev->SetViewport(flag && textured ? &part : &whole); break;
                case 6: ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); break;
                // The rectangle is passed unclamped, so Present has to succeed for sources that
                // are empty or reach outside the back buffer.
                case 7: ASSERT_EQ(dev->Present(&rect, nullptr, nullptr, nullptr), D3D_OK); break;
                case 9: ASSERT_EQ(dev->Present(nullptr, nullptr, sides[d], nullptr), D3D_OK); break;
                // The choice lasts into later steps. While the texture's surface is bound, clears
                // and draws land there and presents still show the back buffer.
                case 10: ASSERT_EQ(dev->SetRenderTarget(flag ? targets[d] : backs[d], nullptr), D3D_OK); break;
                case 11:
                    // The result is not asserted because refusals are expected: 30 columns copied
                    // to x = 15 would end at 45, past the width of 40. Both devices must then
                    // leave the buffer alike.
                    dev->CopyRects(flag ? targets[d] : scratch[d], &inside, 1, backs[d], &to);
                    break;
                default: break;
            }
        }
        // The other kinds do not send a frame to a window. After any present both window pairs are
        // compared, so a frame that reached the wrong window shows up as well.
        if (kind != 6 && kind != 7 && kind != 9) continue;
        for (const HWND* w : {windows, sides}) {
            const window::Picture shown = window::LastFrame(w[0]);
            ASSERT_EQ(shown.pixels, window::LastFrame(w[1]).pixels);
        }
    }
    // Two empty pictures would also compare equal, so the sizes prove that frames did arrive in
    // both pairs.
    EXPECT_EQ(window::LastFrame(windows[0]).pixels.size(), 40u * 30u);
    EXPECT_EQ(window::LastFrame(sides[0]).pixels.size(), 40u * 30u);
    // Catches differences left since the last present, and those in the target texture, which the
    // window comparisons do not look at directly.
    EXPECT_EQ(pixelsOf(0, backs[0]), pixelsOf(1, backs[1]));
    EXPECT_EQ(pixelsOf(0, targets[0]), pixelsOf(1, targets[1]));
    for (int d = 0; d < 2; ++d) {
        // The run may end with the texture's surface bound. Binding the back buffer makes the
        // device let go of it before the test drops its own references.
        ASSERT_EQ(devices[d]->SetRenderTarget(backs[d], nullptr), D3D_OK);
        for (ID3D8Unknown* object : std::initializer_list<ID3D8Unknown*>{textures[d], targets[d], targetTextures[d],
                                                                  backs[d], scratch[d], pixels[d]}) {
            object->Release();
        }
    }
    // TearDown knows nothing of this device, and the Direct3D object's count could not reach 0
    // while it lived. It also goes before the window it presents to.
    EXPECT_EQ(forgetful->Release(), 0u);
    for (HWND w : {windows[1], sides[0], sides[1]}) DestroyWindow(w);
}

TEST_F(WindowLink, DisplayModeChangesLoseTheDeviceAndSetTheDisplayFormat) {
    CreateDevice(D3DFMT_UNKNOWN);
    ASSERT_TRUE(window::SetDisplayMode(800, 600, 16));
    // This code means that the device is lost but can be reset at once, unlike D3DERR_DEVICELOST,
    // which asks the caller to wait.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    D3DPRESENT_PARAMETERS p{};
    // Full screen has no client area to take a size from, so size and format are spelled out to
    // match the 800x600, 16-bit mode just set.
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
    // Released at once because Reset fails while a reference to a back buffer is still held.
    back->Release();
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // Back to the desktop: lost again, and windowed devices get its format.
    ASSERT_TRUE(window::RestoreDisplayMode());
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Clearing the structure drops the full-screen values. Zero size and D3DFMT_UNKNOWN make the
    // device take the 40-pixel client width and the desktop's 32-bit format, as checked below.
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
    // The Direct3D object already exists from SetUp, so its mode list has to follow a desktop that
    // changes later. No device is needed to ask for modes.
    window::SetHeadlessDesktop(1280, 720, 16);
    d3d8::ResetSettings();
    std::vector<std::string> listed;
    D3DDISPLAYMODE mode{};
    for (UINT i = 0; i < d3d->GetAdapterModeCount(0); ++i) {
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &mode), D3D_OK);
        listed.push_back(std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "/" + std::to_string(mode.Format));
    }
    // 23 is D3DFMT_R5G6B5 and 22 is D3DFMT_X8R8G8B8. Sizes rise up to the desktop's own, each with
    // its 16-bit entry first, and the comparison fixes the order as well as the contents.
    EXPECT_EQ(listed, (std::vector<std::string>{"640x480/23", "640x480/22", "800x600/23", "800x600/22", "1280x720/23",
                                                "1280x720/22"}));
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1280u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
}

}  // namespace
}  // namespace d3d8test
