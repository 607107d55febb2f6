/*
 * Checks DirectDraw objects and surfaces on a headless window backend, through the public COM
 * interfaces. Each test gets its own IDirectDraw7, already initialised at the normal cooperative
 * level, and makes its surfaces from it. The window system, the video memory pool and the ddraw
 * settings are shared by the whole process, so the fixture resets them around each test. Pixels
 * are written and read back through Lock, which makes the pitch part of what is checked.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ddraw/ddraw.h"
#include "platform/os/VideoMemory.h"
#include "platform/window/Window.h"

namespace {

// Holds one reference to the DirectDraw object; surfaces returned by Make belong to the test,
// which must release them.
class DirectDrawTest : public ::testing::Test {
protected:
    // The window system starts first, before any DirectDraw call. A failed ASSERT here skips the
    // test body, but TearDown still runs, which is why that one checks dd for null.
    void SetUp() override {
        window::Startup(window::Backend::kHeadless);
        os::ResetVideoMemory();
        void* object = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7,
                                   &object),
                  DD_OK);
        dd = static_cast<IDirectDraw7*>(object);
        ASSERT_EQ(dd->Initialize(nullptr), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL | DDSCL_MULTITHREADED), DD_OK);
    }
    void TearDown() override {
        // Released before the window system it works with shuts down.
        if (dd) dd->Release();
        // Undoes switches such as failCreate even when a test stopped early at an ASSERT, so they
        // cannot spoil the next one.
        ddraw::ResetSettings();
        os::ResetVideoMemory();
        window::Shutdown();
    }

    // A 16- or 32-bit offscreen surface in the given memory.
    IDirectDrawSurface7* Make(DWORD width, DWORD height, DWORD bits, DWORD memory) {
        // A failure is recorded with EXPECT and the null surface is returned, because ASSERT
        // cannot be used in a function that returns a value.
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | memory;
        desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = bits;
        // Masks for 5-6-5 pixels at 16 bits; any other depth gets 8-8-8.
        desc.ddpfPixelFormat.dwRBitMask = bits == 16 ? 0xF800 : 0xFF0000;
        desc.ddpfPixelFormat.dwGBitMask = bits == 16 ? 0x07E0 : 0x00FF00;
        desc.ddpfPixelFormat.dwBBitMask = bits == 16 ? 0x001F : 0x0000FF;
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
        return s;
    }

    // For 32-bit surfaces only: the offset counts 4 bytes a pixel. Rows are stepped by lPitch,
    // which need not equal the width times 4.
    static void Put(IDirectDrawSurface7* s, int x, int y, uint32_t value) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, &value, 4);
        s->Unlock(nullptr);
    }
    static uint32_t Get(IDirectDrawSurface7* s, int x, int y) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        uint32_t v = 0;
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
        s->Unlock(nullptr);
        return v;
    }

    IDirectDraw7* dd = nullptr;
};

TEST_F(DirectDrawTest, VideoMemoryIsTheSharedPool) {
    DDSCAPS2 caps{DDSCAPS_TEXTURE, 0, 0, 0};
    DWORD total = 0, free = 0;
    ASSERT_EQ(dd->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    EXPECT_EQ(total, 256u << 20);
    EXPECT_EQ(free, total);

    IDirectDrawSurface7* video = Make(64, 32, 32, DDSCAPS_VIDEOMEMORY);
    ASSERT_EQ(dd->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    // 64 x 32 pixels of 4 bytes take 8192 bytes from the pool, with no rounding; the release gives
    // them all back.
    EXPECT_EQ(free, total - 64 * 32 * 4);
    video->Release();
    ASSERT_EQ(dd->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    EXPECT_EQ(free, total);

    // A pool too small: video memory is refused, no placement falls back.
    os::SetVideoMemoryTotal(1024);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // 64 x 64 pixels need 4096 bytes even at one byte each, so they cannot fit in a pool of 1024.
    desc.dwWidth = desc.dwHeight = 64;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &s, nullptr), DDERR_OUTOFVIDEOMEMORY);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    ASSERT_EQ(dd->CreateSurface(&desc, &s, nullptr), DD_OK);
    DDSURFACEDESC2 got{};
    got.dwSize = sizeof got;
    ASSERT_EQ(s->GetSurfaceDesc(&got), DD_OK);
    // The description names the memory really used, though the request named none.
    EXPECT_TRUE(got.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    s->Release();
}

TEST_F(DirectDrawTest, DisplayModeNeedsExclusiveLevelAndLosesVideoSurfaces) {
    IDirectDrawSurface7* video = Make(8, 8, 32, DDSCAPS_VIDEOMEMORY);
    IDirectDrawSurface7* system = Make(8, 8, 32, DDSCAPS_SYSTEMMEMORY);
    // The fixture only took the normal level.
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 32, 0, 0), DDERR_NOEXCLUSIVEMODE);
    // Exclusive level needs a window, and none is given.
    EXPECT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_INVALIDPARAMS);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DDrawTest";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    HWND hwnd = CreateWindowExA(0, "DDrawTest", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_MULTITHREADED),
              DD_OK);
    // A refresh rate of 85 is refused, while 0 leaves the choice open.
    EXPECT_EQ(dd->SetDisplayMode(800, 600, 32, 85, 0), DDERR_INVALIDMODE);
    EXPECT_EQ(dd->SetDisplayMode(1000, 700, 32, 0, 0), DDERR_INVALIDMODE);
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
    EXPECT_EQ(window::CurrentDisplayMode().bitsPerPixel, 16u);
    // The mode change loses only the surface in video memory; it cannot be locked until Restore
    // succeeds.
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(system->IsLost(), DD_OK);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(video->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(video->Restore(), DD_OK);
    EXPECT_EQ(video->IsLost(), DD_OK);

    // The display's own format follows the mode.
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    // Neither caps nor a pixel format is given, so the surface takes the display's 16-bit format.
    desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = desc.dwHeight = 4;
    IDirectDrawSurface7* screen = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &screen, nullptr), DD_OK);
    ASSERT_EQ(screen->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, 0xF800u);
    screen->Release();

    ASSERT_EQ(dd->RestoreDisplayMode(), DD_OK);
    EXPECT_FALSE(window::IsDisplayModeChanged());
    video->Release();
    system->Release();
}

TEST_F(DirectDrawTest, LockAndDeviceContextExcludeEachOther) {
    IDirectDrawSurface7* s = Make(4, 4, 32, DDSCAPS_SYSTEMMEMORY);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(d.lPitch, 16);
    // Even with DDLOCK_WAIT a second lock fails at once; waiting would hang, as this same thread
    // holds the first.
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    HDC dc = nullptr;
    EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACEBUSY);
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);

    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    ddraw::SurfacePixels px;
    ASSERT_TRUE(ddraw::SurfaceOfDC(dc, &px));
    EXPECT_EQ(px.width, 4);
    EXPECT_EQ(px.bitCount, 32u);
    EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    ASSERT_EQ(s->ReleaseDC(dc), DD_OK);
    // The device context leads to its surface only between GetDC and ReleaseDC.
    EXPECT_FALSE(ddraw::SurfaceOfDC(dc, &px));
    s->Release();
}

// Doubling 2 x 2 to 4 x 4 maps target pixel x to source pixel x / 2, and y likewise: (1, 1) reads
// (0, 0), (3, 0) reads (1, 0), and (3, 3) reads the keyed (1, 1).
TEST_F(DirectDrawTest, BltStretchesByNearestPixelAndHonoursTheSourceKey) {
    IDirectDrawSurface7* src = Make(2, 2, 32, DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* dst = Make(4, 4, 32, DDSCAPS_SYSTEMMEMORY);
    Put(src, 0, 0, 0x111111);
    Put(src, 1, 0, 0x222222);
    Put(src, 0, 1, 0x333333);
    Put(src, 1, 1, 0x00FF00);  // the key
    DDBLTFX fx{sizeof(DDBLTFX), 0xABCDEF};
    // Fills the target with a colour found nowhere in the source, so a pixel the key skips can be
    // recognised.
    ASSERT_EQ(dst->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    EXPECT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DDERR_NOCOLORKEY);
    // Low and high ends are equal, so exactly one colour is keyed.
    DDCOLORKEY key{0x00FF00, 0x00FF00};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_KEYSRC | DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Get(dst, 0, 0), 0x111111u);
    EXPECT_EQ(Get(dst, 1, 1), 0x111111u);
    EXPECT_EQ(Get(dst, 3, 0), 0x222222u);
    EXPECT_EQ(Get(dst, 0, 3), 0x333333u);
    EXPECT_EQ(Get(dst, 3, 3), 0xABCDEFu);  // keyed out

    // Right and bottom are exclusive: this is the single pixel (1, 0), holding 0x222222.
    RECT one{1, 0, 2, 1};
    ASSERT_EQ(dst->BltFast(3, 3, src, &one, DDBLTFAST_WAIT), DD_OK);
    EXPECT_EQ(Get(dst, 3, 3), 0x222222u);
    // Reaches past the 2 x 2 source and is refused, not clipped.
    RECT outside{1, 1, 3, 3};
    EXPECT_EQ(dst->Blt(nullptr, src, &outside, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    IDirectDrawSurface7* other = Make(2, 2, 16, DDSCAPS_SYSTEMMEMORY);
    // Blt does not convert between 16 and 32 bits.
    EXPECT_EQ(dst->Blt(nullptr, other, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
    other->Release();
    src->Release();
    dst->Release();
}

TEST_F(DirectDrawTest, InitializeFailuresFollowTheSettings) {
    IDirectDraw7* second = nullptr;
    void* object = nullptr;
    ddraw::CurrentSettings().failCreate = true;
    EXPECT_NE(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7, &object),
              DD_OK);
    EXPECT_EQ(object, nullptr);
    ddraw::ResetSettings();
    ASSERT_EQ(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7, &object),
              DD_OK);
    second = static_cast<IDirectDraw7*>(object);
    // Fails only the default device; emulation still initialises.
    ddraw::CurrentSettings().failHardware = true;
    EXPECT_NE(second->Initialize(nullptr), DD_OK);
    // Succeeds on the same object, so the failed attempt before it left nothing half done.
    EXPECT_EQ(second->Initialize(DDCREATE_EMULATIONONLY), DD_OK);
    // failHardware is still set, so the answer shows that being initialised already takes
    // precedence over the hardware failure.
    EXPECT_EQ(second->Initialize(nullptr), DDERR_ALREADYINITIALIZED);
    second->Release();
}

}  // namespace
