/*
 * Exercises the Direct3D 8 objects through their public interfaces, from creating the interface
 * and device, through resources, locks, copies and shaders, to loss, reset and presentation. Much
 * of the behaviour is steered by state outside the device: the d3d8 settings, the video memory
 * total, the application's active flag and the display mode. The plain Direct3DObject tests
 * therefore start from ResetSettings, while the others get a ready device from the fixture. Two
 * presenters record what Present hands over, so that later checks can compare it with what was
 * drawn. Reference counts are checked by the values Release returns, which makes the order of
 * binding, unbinding and releasing matter.
 */
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "D3D8Fixture.h"
#include "platform/d3d8/D3DXErrors.h"
#include "platform/d3d8/Objects.h"
#include "platform/ddraw/ddraw.h"
#include "platform/os/Clock.h"
#include "platform/os/VideoMemory.h"

namespace d3d8test {
namespace {

TEST(Direct3DObject, CreationNeedsTheSdkVersionAndCanBeMadeToFail) {
    d3d8::ResetSettings();
    // The function returns a pointer and no error code, so null is how a refused version shows.
    EXPECT_EQ(Direct3DCreate8(120), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(220);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
    // The switch wins over a correct version: the same 220 that worked above now gives null. It is
    // global, so it has to be reset before the next test.
    d3d8::CurrentSettings().failDirect3DCreate = true;
    EXPECT_EQ(Direct3DCreate8(220), nullptr);
    d3d8::ResetSettings();
}

TEST(Direct3DObject, ReportsDesktopModesAndCaps) {
    d3d8::ResetSettings();
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.RefreshRate, 60u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);

    std::vector<std::string> listed;
    // The modes are written as size and format number, which checks their order as well as their
    // presence.
    for (UINT i = 0; i < d3d->GetAdapterModeCount(0); ++i) {
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &mode), D3D_OK);
        listed.push_back(std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "/" +
                         std::to_string(mode.Format));
    }
    // Sizes ascend, and each comes first in R5G6B5 (23), then in X8R8G8B8 (22). Three sizes in two
    // formats take the indexes 0 to 5, so 6 below is the first one past the end.
    EXPECT_EQ(listed, (std::vector<std::string>{"640x480/23", "640x480/22", "800x600/23", "800x600/22",
                                                "1024x768/23", "1024x768/22"}));
    EXPECT_EQ(d3d->EnumAdapterModes(0, 6, &mode), D3DERR_INVALIDCALL);

    D3DCAPS8 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The low word holds major and minor version: pixel shaders 1.4 here, vertex shaders 1.1 on
    // the next line.
    EXPECT_EQ(caps.PixelShaderVersion, 0xFFFF0104u);
    EXPECT_EQ(caps.VertexShaderVersion, 0xFFFE0101u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    EXPECT_EQ(caps.MaxTextureWidth, 2048u);
    // The bit must be clear by default for textures such as 16 x 4 to be accepted; a later test
    // sets it and sees them refused.
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY, 0u);
    EXPECT_NE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    d3d->Release();
}

TEST(Direct3DObject, CheckDeviceFormatKnowsTheColourAndDepthFormats) {
    d3d8::ResetSettings();
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    for (uint32_t f = 20; f <= 30; ++f) {
        // Number 28 is D3DFMT_A8, the one format in this range that is refused, both as a plain
        // texture and as a render target.
        const HRESULT expected = f == 28 ? D3DERR_NOTAVAILABLE : D3D_OK;
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                         static_cast<D3DFORMAT>(f)), expected) << f;
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                         static_cast<D3DFORMAT>(f)), expected) << f;
    }
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE,
                                     D3DFMT_D16), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3DERR_NOTAVAILABLE);
    // The loop above accepted this format (26), so the refusal below comes from the setting alone.
    d3d8::CurrentSettings().refusedFormats.insert(D3DFMT_A4R4G4B4);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
              D3DERR_NOTAVAILABLE);
    d3d->Release();
    d3d8::ResetSettings();
}

TEST(Direct3DObject, CreateDeviceForEachTypeAndItsFailures) {
    d3d8::ResetSettings();
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    for (D3DDEVTYPE t : {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF}) {
        IDirect3DDevice8* dev = nullptr;
        // CreateDevice writes the size it chose back into the parameters. A fresh copy keeps the
        // size zero for each type; otherwise the second pass would ask for 800 x 600 outright.
        D3DPRESENT_PARAMETERS p = pp;
        ASSERT_EQ(d3d->CreateDevice(0, t, nullptr, D3DCREATE_MULTITHREADED | D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                    &dev), D3D_OK);
        // A zero size takes the window's client area.
        EXPECT_EQ(p.BackBufferWidth, 800u);
        EXPECT_EQ(p.BackBufferHeight, 600u);
        // A count of zero shows that nothing else still holds the device when the next type is
        // tried.
        EXPECT_EQ(dev->Release(), 0u);
    }
    IDirect3DDevice8* dev = nullptr;
    // The failure is set per device type, so a program's fallback from one type to another can be
    // tested.
    d3d8::CurrentSettings().failingDeviceTypes.insert(D3DDEVTYPE_HAL);
    D3DPRESENT_PARAMETERS p = pp;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &p, &dev), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(dev, nullptr);
    d3d8::ResetSettings();
    // Without device caps, hardware vertex processing (0x44, which is 0x40 with the multithreaded
    // flag 0x04) is refused, while software processing (0x24, which is 0x20 with 0x04) still
    // succeeds.
    d3d8::CurrentSettings().caps.DevCaps = 0;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &p, &dev), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x24, &p, &dev), D3D_OK);
    dev->Release();
    EXPECT_EQ(d3d->Release(), 0u);
    d3d8::ResetSettings();
}

TEST(D3DXErrorString, NamesKnownCodesAndFormatsOthers) {
    char text[2048];
    ASSERT_EQ(D3DXGetErrorStringA(D3DERR_DEVICELOST, text, sizeof text), D3D_OK);
    EXPECT_STREQ(text, "D3DERR_DEVICELOST");
    D3DXGetErrorStringA(D3DERR_INVALIDCALL, text, sizeof text);
    EXPECT_STREQ(text, "D3DERR_INVALIDCALL");
    D3DXGetErrorStringA(D3DERR_OUTOFVIDEOMEMORY, text, sizeof text);
    EXPECT_STREQ(text, "D3DERR_OUTOFVIDEOMEMORY");
    // Unknown codes are printed as eight lowercase hex digits padded with zeros. The second one,
    // 0x12, has the sign bit clear and so is formally a success code, yet it gets the same
    // wording.
    D3DXGetErrorStringA(static_cast<HRESULT>(0x8123ABCDu), text, sizeof text);
    EXPECT_STREQ(text, "Unrecognized error: 0x8123abcd");
    D3DXGetErrorStringA(static_cast<HRESULT>(0x12), text, sizeof text);
    EXPECT_STREQ(text, "Unrecognized error: 0x00000012");
}

// ---- Device and resources ----------------------------------------------------

using Device = DeviceFixture;

TEST_F(Device, DefaultStatesAreDirect3DsDefaults) {
    DWORD v = 0;
    device->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, D3DBLEND_ONE);
    device->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, 0u);  // no automatic depth buffer
    device->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, D3DTOP_MODULATE);
    // A disabled stage ends the chain, so by default stage 0 alone takes part in the colour.
    device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, D3DTOP_DISABLE);
    // Stage n starts out reading coordinate set n.
    device->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 3u);
    D3DVIEWPORT8 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, kWidth);
    EXPECT_EQ(vp.Height, kHeight);
    EXPECT_EQ(vp.MaxZ, 1.0f);
    // The pointer starts as a non-null dummy, so finding it null afterwards proves that the
    // failing call wrote it.
    IDirect3DSurface8* depth = reinterpret_cast<IDirect3DSurface8*>(1);
    EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    EXPECT_EQ(depth, nullptr);
    // Stages run from 0 to 7, matching MaxTextureBlendStages, so 8 is the first invalid one.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTexture(8, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(Device, ReferencesAreCountedOnEveryObject) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);
    // The level shares its container's count.
    EXPECT_EQ(tex->AddRef(), 3u);
    tex->Release();
    // The count goes from 2, held by tex and level, to 3 as the device takes its own reference;
    // releasing the level then leaves 2.
    ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
    EXPECT_EQ(level->Release(), 2u);
    IDirect3DBaseTexture8* bound = nullptr;
    // GetTexture adds a reference for the caller, so bound has to be released even though it is
    // the same object as tex.
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, tex);
    bound->Release();
    EXPECT_EQ(tex->Release(), 1u);  // the device still holds it
    // This drops the last reference, so tex must not be touched after it.
    device->SetTexture(0, nullptr);

    IDirect3DDevice8* owner = nullptr;
    IDirect3DTexture8* other = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &other);
    // GetDevice also hands out a reference of its own; without the Release below, the device would
    // outlive its last user.
    ASSERT_EQ(other->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    owner->Release();
    EXPECT_EQ(other->Release(), 0u);
}

TEST_F(Device, TextureCreationFollowsTheCaps) {
    IDirect3DTexture8* tex = nullptr;
    // The width 4096 exceeds the 2048 that the caps report.
    EXPECT_EQ(device->CreateTexture(4096, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &tex), D3DERR_INVALIDCALL);
    // Render targets must be in the default pool; the same request with D3DPOOL_DEFAULT succeeds
    // in the loop below.
    EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex),
              D3DERR_INVALIDCALL);
    // The caps are consulted at each creation, so changing them affects a device that already
    // exists.
    d3d8::CurrentSettings().caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    EXPECT_EQ(device->CreateTexture(32, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3DERR_INVALIDCALL);
    // This leaves 1000 bytes free, just short of the 16 * 16 * 4 = 1024 the texture needs.
    os::SetVideoMemoryTotal(static_cast<uint32_t>(os::VideoMemoryUsed()) + 1000);
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3DERR_OUTOFVIDEOMEMORY);
    // System memory does not count against video memory.
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &tex), D3D_OK);
    tex->Release();
    for (uint32_t f : {20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 29u, 30u}) {
        // The square-only bit set above would refuse the 8 x 4 textures made here, so the settings
        // go back to their defaults first.
        d3d8::ResetSettings();
        ASSERT_EQ(device->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, static_cast<D3DFORMAT>(f), D3DPOOL_DEFAULT,
                                        &tex), D3D_OK) << f;
        D3DSURFACE_DESC desc{};
        tex->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, static_cast<D3DFORMAT>(f));
        EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(desc.Width, 8u);
        tex->Release();
    }
}

// 0 levels make the whole chain down to 1 x 1, n make n; each level has its
// own size, description, surface, lock and bytes, and draws read the top one.
TEST_F(Device, TexturesHaveTheLevelsAsked) {
    // The field levels is what CreateTexture is asked for, and made is what GetLevelCount must
    // then report. A 16 x 4 chain runs 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1, which is five levels,
    // so asking for six fails; 10 x 6 rounds down through 5 x 3 and 2 x 1 to 1 x 1, which is four.
    struct Case {
        UINT width, height, levels;
        HRESULT result;
        UINT made;
    } cases[] = {
        {16, 4, 0, D3D_OK, 5},  {16, 4, 3, D3D_OK, 3}, {16, 4, 1, D3D_OK, 1},           {10, 6, 0, D3D_OK, 4},
        {1, 1, 0, D3D_OK, 1},   {4, 16, 5, D3D_OK, 5}, {16, 4, 6, D3DERR_INVALIDCALL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << ", " << c.levels << " levels");
        const uint64_t before = os::VideoMemoryUsed();
        IDirect3DTexture8* tex = nullptr;
        ASSERT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex),
                  c.result);
        if (c.result != D3D_OK) {
            EXPECT_EQ(tex, nullptr);
            continue;
        }
        ASSERT_EQ(tex->GetLevelCount(), c.made);
        uint64_t bytes = 0;
        for (UINT level = 0; level < c.made; ++level) {
            // The shorter side reaches zero before the longer one, as 4 >> 3 does for 16 x 4, so
            // each side is held at one or more.
            const UINT w = std::max(1u, c.width >> level), h = std::max(1u, c.height >> level);
            // Summed over the chain this is the exact charge expected below: for the full 16 x 4
            // chain, 64 + 16 + 4 + 2 + 1 = 87 texels, or 348 bytes.
            bytes += w * h * 4;
            D3DSURFACE_DESC desc{};
            ASSERT_EQ(tex->GetLevelDesc(level, &desc), D3D_OK);
            EXPECT_EQ(desc.Width, w);
            EXPECT_EQ(desc.Height, h);
            EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
            EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
            IDirect3DSurface8* surface = nullptr;
            ASSERT_EQ(tex->GetSurfaceLevel(level, &surface), D3D_OK);
            D3DSURFACE_DESC same{};
            surface->GetDesc(&same);
            EXPECT_EQ(same.Width, w);
            EXPECT_EQ(same.Height, h);
            // The surface counts on the texture, so keeping it would stop the final Release from
            // returning zero.
            surface->Release();
            // Every texel of the level holds the level's number.
            D3DLOCKED_RECT lr{};
            ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), D3D_OK);
            for (UINT y = 0; y < h; ++y) {
                // Rows are stepped by Pitch, which is in bytes and may be larger than the row's
                // texels.
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
                std::fill(row, row + w, 0xFF000000u | level);
            }
            EXPECT_EQ(tex->UnlockRect(level), D3D_OK);
        }
        EXPECT_EQ(os::VideoMemoryUsed() - before, bytes);
        // Reading starts only after every level has been written, so levels that shared memory
        // would show a later level's number in an earlier one.
        for (UINT level = 0; level < c.made; ++level) {
            D3DLOCKED_RECT lr{};
            ASSERT_EQ(tex->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
            EXPECT_EQ(*static_cast<uint32_t*>(lr.pBits), 0xFF000000u | level);
            tex->UnlockRect(level);
        }
        D3DSURFACE_DESC desc{};
        IDirect3DSurface8* surface = nullptr;
        D3DLOCKED_RECT lr{};
        // The count of levels is also the first index past the end, and every per-level call must
        // refuse it.
        EXPECT_EQ(tex->GetLevelDesc(c.made, &desc), D3DERR_INVALIDCALL);
        EXPECT_EQ(tex->GetSurfaceLevel(c.made, &surface), D3DERR_INVALIDCALL);
        EXPECT_EQ(tex->LockRect(c.made, &lr, nullptr, 0), D3DERR_INVALIDCALL);
        EXPECT_EQ(tex->UnlockRect(c.made), D3DERR_INVALIDCALL);
        // Drawn at half its size, the texture still shows its top level.
        Clear(0xFF808080);
        device->SetTexture(0, tex);
        UseStage0(D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
        DrawQuad(-0.5f, -0.5f, std::max(1u, c.width / 2) - 0.5f, std::max(1u, c.height / 2) - 0.5f, 0xFFFFFFFF);
        // The top level was filled with number 0, so black proves it was sampled. The next level
        // would give a blue of 1, and a missed draw would leave the grey of the clear.
        EXPECT_EQ(BackPixel(0, 0), 0u);
        // The device's own reference has to go first, or the Release below would return 1.
        device->SetTexture(0, nullptr);
        EXPECT_EQ(tex->Release(), 0u);
        EXPECT_EQ(os::VideoMemoryUsed(), before);
    }
}

// A texture made again after one of its size was filled and released (its
// memory kept for reuse) reads zero everywhere as a new one, render targets
// of the blur's size and textures of other sizes alike, many at a time.
TEST_F(Device, TexturesMadeAgainReadAsNew) {
    struct Case {
        UINT width, height;
        DWORD usage;
        D3DPOOL pool;
    };
    static const Case kCases[] = {{256, 256, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT},
                                  {256, 256, 0, D3DPOOL_MANAGED},
                                  {128, 200, 0, D3DPOOL_MANAGED},
                                  {1024, 1024, 0, D3DPOOL_MANAGED},
                                  {16, 16, 0, D3DPOOL_MANAGED}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        for (int round = 0; round < 3; ++round) {
            // Ten textures are alive together before any is released, so a later round can draw on
            // as many kept blocks, each of which must be cleared.
            IDirect3DTexture8* made[10] = {};
            for (IDirect3DTexture8*& tex : made) {
                ASSERT_EQ(device->CreateTexture(c.width, c.height, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, &tex), D3D_OK);
                IDirect3DSurface8* surface = nullptr;
                ASSERT_EQ(tex->GetSurfaceLevel(0, &surface), D3D_OK);
                // The bytes are reached through the implementation's image because a default-pool
                // texture refuses LockRect. The reference stays valid after the surface is
                // released, since the texture still holds the level.
                d3d8::Image& img = static_cast<d3d8::Surface*>(surface)->image();
                surface->Release();
                EXPECT_TRUE(std::all_of(img.bits.begin(), img.bits.end(), [](uint8_t b) { return b == 0; }))
                    << "round " << round;
                // The non-zero fill is what would show up in the next round if reused memory were
                // not cleared.
                std::fill(img.bits.begin(), img.bits.end(), uint8_t{0xA5});
            }
            for (IDirect3DTexture8* tex : made) EXPECT_EQ(tex->Release(), 0u);
        }
    }
}

// Direct3D textures and DirectDraw surfaces take from one pool, and both
// report what the other left.
TEST_F(Device, VideoMemoryIsSharedWithDirectDraw) {
    // The fixture's own objects may already take some memory, so the later checks are relative to
    // this figure.
    const uint32_t start = os::VideoMemoryFree();
    EXPECT_EQ(os::VideoMemoryTotal(), 256u << 20);
    EXPECT_EQ(device->GetAvailableTextureMem(), start);
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectDraw, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7, &object), DD_OK);
    auto* dd = static_cast<IDirectDraw7*>(object);
    ASSERT_EQ(dd->Initialize(nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    DDSCAPS2 caps{DDSCAPS_TEXTURE, 0, 0, 0};
    DWORD total = 0, free = 0;
    // Each call asks DirectDraw afresh. It also fills total, so it has to run before total is
    // checked.
    auto ddFree = [&] {
        EXPECT_EQ(dd->GetAvailableVidMem(&caps, &total, &free), DD_OK);
        return free;
    };
    EXPECT_EQ(ddFree(), start);
    EXPECT_EQ(total, 256u << 20);

    IDirect3DTexture8* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    // The managed texture is charged 64 * 32 * 4 = 8192 bytes.
    EXPECT_EQ(ddFree(), start - 64 * 32 * 4);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = desc.dwHeight = 64;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* surface = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DD_OK);
    DDSURFACEDESC2 got{};
    got.dwSize = sizeof got;
    ASSERT_EQ(surface->GetSurfaceDesc(&got), DD_OK);
    // No pixel format was asked for, so the row size is read back from the surface instead of
    // being assumed.
    const uint32_t surfaceBytes = static_cast<uint32_t>(got.lPitch) * 64;
    EXPECT_EQ(device->GetAvailableTextureMem(), start - 64 * 32 * 4 - surfaceBytes);
    EXPECT_EQ(ddFree(), device->GetAvailableTextureMem());

    // What DirectDraw holds is missing for textures, and the other way round.
    os::SetVideoMemoryTotal(static_cast<uint32_t>(os::VideoMemoryUsed()) + 4096);
    IDirect3DTexture8* tex = nullptr;
    // Only 4096 bytes are free and the texture needs 8192. At four bytes a pixel the surface gives
    // back 16384, after which the texture fits but leaves 12288, too little for the surface to be
    // made again.
    EXPECT_EQ(device->CreateTexture(64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3DERR_OUTOFVIDEOMEMORY);
    surface->Release();
    ASSERT_EQ(device->CreateTexture(64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    EXPECT_EQ(dd->CreateSurface(&desc, &surface, nullptr), DDERR_OUTOFVIDEOMEMORY);
    tex->Release();
    managed->Release();
    // The figure in start was measured against the 256 MB total, so the bytes used at that time
    // are that total less start. The smaller total set above must not enter the sum.
    EXPECT_EQ(os::VideoMemoryUsed(), (256u << 20) - start);
    dd->Release();
}

// A default-pool vertex buffer lives in video memory; the other pools do not.
TEST_F(Device, DefaultPoolVertexBuffersTakeVideoMemory) {
    const uint64_t start = os::VideoMemoryUsed();
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(128, D3DUSAGE_DYNAMIC, 0x204, D3DPOOL_DEFAULT, &vb), D3D_OK);
    EXPECT_EQ(os::VideoMemoryUsed(), start + 128);
    // One byte less than the buffer needs is left, which tests the exact limit.
    os::SetVideoMemoryTotal(static_cast<uint32_t>(os::VideoMemoryUsed()) + 127);
    IDirect3DVertexBuffer8* more = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(128, D3DUSAGE_DYNAMIC, 0x204, D3DPOOL_DEFAULT, &more),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(more, nullptr);
    // These succeed although 127 bytes remain, because nothing is charged for them. Managed
    // textures differ: they do count, as the tests above show.
    for (D3DPOOL pool : {D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM}) {
        ASSERT_EQ(device->CreateVertexBuffer(128, 0, 0x204, pool, &more), D3D_OK) << pool;
        more->Release();
    }
    EXPECT_EQ(os::VideoMemoryUsed(), start + 128);
    vb->Release();
    EXPECT_EQ(os::VideoMemoryUsed(), start);
}

TEST_F(Device, LockRules) {
    IDirect3DTexture8* def = nullptr;
    IDirect3DTexture8* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &def), D3D_OK);
    ASSERT_EQ(device->CreateTexture(10, 8, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    D3DLOCKED_RECT lr{};
    // A default-pool texture cannot be locked, neither directly nor through its level's surface.
    EXPECT_EQ(def->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface8* level = nullptr;
    def->GetSurfaceLevel(0, &level);
    EXPECT_EQ(level->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
    level->Release();

    ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, 32);  // 30 bytes, rows 4-byte aligned
    // The address is kept past the unlock, and the check on the sub-rectangle relies on the pixels
    // staying in place between locks.
    uint8_t* base = static_cast<uint8_t*>(lr.pBits);
    // A level takes one lock at a time, and likewise an unlock needs a lock to end: the second
    // UnlockRect below fails.
    EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(managed->UnlockRect(0), D3D_OK);
    EXPECT_EQ(managed->UnlockRect(0), D3DERR_INVALIDCALL);
    const RECT sub{2, 3, 5, 6};
    ASSERT_EQ(managed->LockRect(0, &lr, &sub, 0), D3D_OK);
    // The pointer is that of the rectangle's first pixel, not of the level: row 3 and column 2 at
    // three bytes a pixel give 96 + 6 = 102 bytes.
    EXPECT_EQ(static_cast<uint8_t*>(lr.pBits), base + 3 * 32 + 2 * 3);
    managed->UnlockRect(0);
    // The right edge 11 lies past the width of 10; such a rectangle is refused, not clipped.
    const RECT outside{8, 0, 11, 2};
    EXPECT_EQ(managed->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    def->Release();
    managed->Release();

    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(80, D3DUSAGE_DYNAMIC, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT, &vb), D3D_OK);
    BYTE* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    // The range would end at 60 + 40 = 100, beyond the buffer's 80 bytes.
    EXPECT_EQ(vb->Lock(60, 40, &data, 0), D3DERR_INVALIDCALL);
    D3DVERTEXBUFFER_DESC vd{};
    vb->GetDesc(&vd);
    EXPECT_EQ(vd.Size, 80u);
    EXPECT_EQ(vd.Usage, D3DUSAGE_DYNAMIC);
    vb->Release();
}

TEST_F(Device, CopyRectsNeedsEqualFormatsAndRectanglesInside) {
    IDirect3DSurface8* a = nullptr;
    IDirect3DSurface8* b = nullptr;
    IDirect3DSurface8* c = nullptr;
    ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &a), D3D_OK);
    ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &b), D3D_OK);
    ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_R5G6B5, &c), D3D_OK);
    D3DLOCKED_RECT lr;
    a->LockRect(&lr, nullptr, 0);
    for (int y = 0; y < 8; ++y) {
        // Each pixel holds its own index, y * 8 + x, so a copied value tells where it came from.
        for (int x = 0; x < 8; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = y * 8 + x;
    }
    a->UnlockRect();
    const RECT r[2] = {{1, 1, 3, 2}, {6, 6, 8, 8}};
    const POINT p[2] = {{0, 0}, {4, 5}};
    ASSERT_EQ(device->CopyRects(a, r, 2, b, p), D3D_OK);
    auto px = Pixels32(b);
    // The first rectangle is two pixels wide and one high, from (1, 1), whose index is 9. The
    // second moves (6, 6), index 54, to (4, 5), and (7, 7), index 63, to (5, 6). Pixel 2 lies
    // outside both and keeps its zero.
    EXPECT_EQ(px[0], 9u);
    EXPECT_EQ(px[1], 10u);
    EXPECT_EQ(px[5 * 8 + 4], 54u);
    EXPECT_EQ(px[6 * 8 + 5], 63u);
    EXPECT_EQ(px[2], 0u);

    // Formats are not converted, and on the next line a surface is refused as its own source.
    EXPECT_EQ(device->CopyRects(a, nullptr, 0, c, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CopyRects(a, nullptr, 0, a, nullptr), D3DERR_INVALIDCALL);
    // One bad rectangle fails the whole call before anything is copied.
    const RECT bad[2] = {{0, 0, 1, 1}, {7, 7, 9, 8}};
    const POINT to[2] = {{7, 0}, {0, 0}};
    EXPECT_EQ(device->CopyRects(a, bad, 2, b, to), D3DERR_INVALIDCALL);
    EXPECT_EQ(Pixels32(b)[7], 0u);
    // The rectangle fits the source, but placed at (7, 7) it would reach column and row 9 of an 8
    // x 8 destination.
    const RECT off[1] = {{0, 0, 2, 2}};
    const POINT edge[1] = {{7, 7}};
    EXPECT_EQ(device->CopyRects(a, off, 1, b, edge), D3DERR_INVALIDCALL);
    a->Release();
    b->Release();
    c->Release();
}

TEST_F(Device, ShaderObjectsKeepTokensAndHandles) {
    const DWORD decl[] = {0x20000000, 0x40020000, 0xFFFFFFFF};
    const DWORD vs[] = {0xFFFE0101, 0x0000FFFF};
    const DWORD ps[] = {0xFFFF0104, 0x0000FFFF};
    DWORD vh = 0, ph = 0;
    ASSERT_EQ(device->CreateVertexShader(decl, vs, &vh, 0), D3D_OK);
    // Bit 0 marks a shader handle. FVF codes leave it clear, so SetVertexShader can take either
    // kind in one argument.
    EXPECT_EQ(vh & 1, 1u);
    ASSERT_EQ(device->SetVertexShader(vh), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(ps, &ph), D3D_OK);
    // Tokens that begin with a vertex shader version are refused here, and ph must keep its
    // earlier value because the next line binds it.
    EXPECT_EQ(device->CreatePixelShader(vs, &ph) == D3D_OK, false);
    ASSERT_EQ(device->SetPixelShader(ph), D3D_OK);
    EXPECT_EQ(device->SetPixelShader(ph + 2), D3DERR_INVALIDCALL);
    const float c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(device->SetPixelShaderConstant(6, c, 2), D3D_OK);
    // There are eight pixel constants, 0 to 7: two from 6 just fit, two from 7 do not.
    EXPECT_EQ(device->SetPixelShaderConstant(7, c, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetVertexShaderConstant(95, c, 1), D3D_OK);
    float back[4] = {};
    device->GetPixelShaderConstant(7, back, 1);
    // Register 7 holds the second vector, which starts with 5. It would read 1 if the refused call
    // had written its first vector there before failing.
    EXPECT_EQ(back[0], 5.0f);
    EXPECT_EQ(device->DeleteVertexShader(vh), D3D_OK);
    DWORD current = 1;
    device->GetVertexShader(&current);
    // Deleting the bound shader also unbinds it, so the device is not left with a dead handle.
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(device->DeletePixelShader(ph), D3D_OK);
    EXPECT_EQ(device->DeletePixelShader(ph), D3DERR_INVALIDCALL);
}

// ---- Loss and reset ----------------------------------------------------------

TEST_F(Device, LossReportsLostThenNotResetAndResetNeedsDefaultPoolReleased) {
    IDirect3DTexture8* def = nullptr;
    IDirect3DTexture8* managed = MakeTexture(2, 1, {0xFF102030, 0xFF405060});
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &def), D3D_OK);

    // The application is made inactive before the loss. While it stays so the device reports
    // itself lost and Reset cannot succeed; becoming active moves it on to the state where Reset
    // may be tried.
    d3d8::SetApplicationActive(false);
    d3d8::LoseDevices();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&params), D3DERR_DEVICELOST);
    d3d8::SetApplicationActive(true);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The default-pool texture is still held, which blocks the reset. The failure leaves the
    // device waiting, so the caller can release the texture and try again.
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    def->Release();
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // The managed texture survived with its contents.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(managed->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The second texel is the one compared, against the value MakeTexture was given.
    EXPECT_EQ(static_cast<uint32_t*>(lr.pBits)[1], 0xFF405060u);
    managed->UnlockRect(0);
    managed->Release();
}

TEST_F(Device, ResetDropsBindingsSoATextureBoundAtLossDoesNotBlockIt) {
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
    device->SetTexture(1, target);
    // After these two releases the device's bindings, as render target and on stage 1, are all
    // that keeps the texture alive. Reset has to drop them before it looks for default-pool
    // objects still in use.
    level->Release();
    target->Release();
    d3d8::LoseDevices();
    EXPECT_EQ(device->Reset(&params), D3D_OK);
    IDirect3DSurface8* rt = nullptr;
    device->GetRenderTarget(&rt);
    D3DSURFACE_DESC desc;
    rt->GetDesc(&desc);
    // The device draws to its back buffer again, not to the 8 x 8 texture bound before the loss.
    EXPECT_EQ(desc.Width, kWidth);
    rt->Release();
}

TEST_F(Device, SixteenBitModeChangeGivesAnR5G6B5BackBuffer) {
    // A change of display mode alone is enough to require a reset; LoseDevices is not called here.
    d3d8::ChangeDisplayMode(D3DDISPLAYMODE{800, 600, 60, D3DFMT_R5G6B5});
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DDISPLAYMODE mode{};
    d3d->GetAdapterDisplayMode(0, &mode);
    D3DPRESENT_PARAMETERS p{};
    // The back buffer follows the new desktop format, while the size is left at zero for Reset to
    // fill in.
    p.BackBufferFormat = mode.Format;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.Windowed = TRUE;
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(desc.Width, 800u);
    back->Release();

    // Full screen needs a listed mode.
    p.Windowed = FALSE;
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 601;
    // A height of 601 matches no listed mode. The refusal does no lasting harm, since the same
    // call with 600 succeeds right after.
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    p.BackBufferHeight = 600;
    EXPECT_EQ(device->Reset(&p), D3D_OK);
}

// ---- Presentation ------------------------------------------------------------

class RecordingPresenter : public d3d8::IPresenter {
public:
    // The values are copied out and no pointer into the frame is kept, so the checks do not depend
    // on its memory after the call.
    void PresentFrame(const d3d8::PresentedFrame& f) override {
        ++frames;
        width = f.width;
        first = *static_cast<const uint32_t*>(f.bits);
        dirty = f.dirty;
    }
    int frames = 0;
    UINT width = 0;
    uint32_t first = 0;
    RECT dirty{};
};

TEST_F(Device, PresentHandsTheFrameToThePresenterAndKeepsItAsFrontBuffer) {
    RecordingPresenter presenter;
    d3d8::SetPresenter(&presenter);
    Clear(0xFF123456);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(presenter.frames, 1);
    EXPECT_EQ(presenter.width, kWidth);
    // The mask keeps the top byte, which is not part of the colour, out of the comparison.
    EXPECT_EQ(presenter.first & 0xFFFFFF, 0x123456u);
    // Only the given rectangle reaches the front buffer.
    Clear(0xFF000000);
    const RECT part{0, 0, 4, 2};
    ASSERT_EQ(device->Present(&part, &part, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(presenter.dirty.right, 4);
    IDirect3DSurface8* front = nullptr;
    ASSERT_EQ(device->CreateImageSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, &front), D3D_OK);
    ASSERT_EQ(device->GetFrontBuffer(front), D3D_OK);
    auto px = Pixels32(front);
    // Pixel 0 lies inside the 4 x 2 rectangle and is black. Pixel 4 is just to its right and 2 *
    // kWidth just below it, so both keep the colour of the first present.
    EXPECT_EQ(px[0], 0xFF000000u);
    EXPECT_EQ(px[4], 0xFF123456u);
    EXPECT_EQ(px[2 * kWidth], 0xFF123456u);
    // A destination partly off the frame shows the matching part of the source.
    const D3DRECT corner{2, 2, 3, 3};
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    const RECT from{0, 0, 4, 4}, to{-2, -2, 2, 2};
    ASSERT_EQ(device->Present(&from, &to, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(device->GetFrontBuffer(front), D3D_OK);
    px = Pixels32(front);
    // The destination starts at -2, so frame pixel (0, 0) shows source pixel (2, 2), the single
    // green one, and (1, 0) shows (3, 2), which is black.
    EXPECT_EQ(px[0], 0xFF00FF00u);
    EXPECT_EQ(px[1], 0xFF000000u);
    front->Release();
}

// The back buffer's background and what changed since the last present, as
// the device's own clears and draws leave them: a clear to the colour the
// buffer is known to hold is written only where it may not hold it, a draw
// that leaves that colour as it is is drawn only there, and the presenter is
// told which pixels changed.
class ChangesPresenter : public d3d8::IPresenter {
public:
    void PresentFrame(const d3d8::PresentedFrame& f) override {
        // A null list means that the changes are not known, which differs from a list whose rows
        // are all empty.
        told = f.changed != nullptr;
        std::memcpy(&first, f.bits, sizeof first);
        runs.clear();
        if (!told) return;
        for (int y = 0; y < f.changed->Height(); ++y) {
            // A run includes x0 but not x1: pixels 10 to 19 appear as 10-20, and a row without
            // changes as a dot.
            const window::RowSpans::Run r = f.changed->At(y);
            runs.push_back(r.Empty() ? "." : std::to_string(r.x0) + "-" + std::to_string(r.x1));
        }
    }
    bool told = false;
    uint32_t first = 0;             // the frame's first pixel
    std::vector<std::string> runs;  // one a row
};

TEST_F(Device, KnownBackgroundIsNotWrittenAgainAndPresentsTellWhatChanged) {
    ChangesPresenter presenter;
    d3d8::SetPresenter(&presenter);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The image's version serves as a count of writes, so an equal value before and after a call
    // shows that the call touched no pixels. The cast reaches past the public interface to get it.
    const auto writes = [&] { return dynamic_cast<d3d8::Surface*>(back)->image().version.load(); };
    const auto present = [&] { ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); };
    UseStage0(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const float right = kWidth, bottom = kHeight;

    Clear(0xFF000000);
    present();
    EXPECT_FALSE(presenter.told);  // the front buffer was not the back buffer before
    // This is the reference for the next three calls, each of which would leave black as it is and
    // so must not raise the version.
    const uint64_t cleared = writes();
    Clear(0xFF000000);
    DrawQuad(0, 0, right, bottom, 0xFF000000);  // opaque black over black
    DrawQuad(0, 0, right, bottom, 0x00FFFFFF);  // transparent
    EXPECT_EQ(writes(), cleared);
    present();
    ASSERT_TRUE(presenter.told);
    EXPECT_EQ(presenter.runs, std::vector<std::string>(kHeight, "."));

    // A red rectangle, then black over everything: drawn only around the red
    // (the pixels that may have changed), of which the presenter is told the
    // ones that did.
    DrawQuad(10, 4, 20, 6, 0xFFFF0000);
    EXPECT_NE(writes(), cleared);
    EXPECT_EQ(BackPixel(10, 4), 0xFF0000u);
    present();
    std::vector<std::string> red(kHeight, ".");
    // The bottom edge 6 is exclusive, so the red covers rows 4 and 5.
    for (int y = 4; y < 6; ++y) red[static_cast<size_t>(y)] = "10-20";
    EXPECT_EQ(presenter.runs, red);
    DrawQuad(0, 0, right, bottom, 0xFF000000);
    present();
    // The black quad spans the whole buffer, yet the red pixels are the ones whose colour it
    // changed.
    EXPECT_EQ(presenter.runs, red);
    EXPECT_EQ(BackPixel(10, 4), 0u);
    // Only around the red is the background not known as black: the next
    // clear writes there alone, and nothing changes.
    uint64_t before = writes();
    Clear(0xFF000000);
    // One step of the version stands for the one clear that wrote. After it the whole buffer is
    // known to be black, so the clear that follows is skipped.
    EXPECT_EQ(writes(), before + 1);
    before = writes();
    Clear(0xFF000000);
    EXPECT_EQ(writes(), before);
    present();
    EXPECT_EQ(presenter.runs, std::vector<std::string>(kHeight, "."));
    EXPECT_EQ(BackPixels(), std::vector<uint32_t>(kWidth * kHeight, BackPixels()[0]));

    // Another colour is written everywhere; a lock makes nothing known any more.
    Clear(0xFF123456);
    present();
    // With a new colour every pixel of the row differs, so the run spans the full width of 64.
    EXPECT_EQ(presenter.runs, std::vector<std::string>(kHeight, "0-64"));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[0] = 0xFF000000;
    back->UnlockRect();
    // This is the colour the buffer was last cleared to. Skipping it as already there would leave
    // the black pixel written through the lock.
    Clear(0xFF123456);
    EXPECT_EQ(BackPixel(0, 0), 0x123456u);
    present();
    EXPECT_FALSE(presenter.told);
    // Nor does anything become known while the lock lasts: its writes come
    // between the clears and presents unseen.
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
    Clear(0xFF123456);
    present();
    static_cast<uint32_t*>(locked.pBits)[0] = 0xFF000000;
    // If the clear under the lock had made its colour known, this present could pass over the
    // pixel just written, and the presenter would still see 0x123456.
    present();
    EXPECT_FALSE(presenter.told);
    EXPECT_EQ(presenter.first & 0xFFFFFFu, 0u);
    Clear(0xFF123456);
    back->UnlockRect();
    EXPECT_EQ(BackPixel(0, 0), 0x123456u);
    back->Release();
}

TEST_F(Device, VerticalSyncPresentReturnsOnTheNextSixtiethOfASecond) {
    // The virtual clock has to be in place before the device is made again, because the ticks
    // count from its creation at 1000. A sixtieth is about 16.67 ms, and rounding up gives 1017
    // and 1034.
    os::VirtualClock clock(1000);
    os::ScopedClock scope(&clock);
    device->Release();
    CreateDevice(16, 16, D3DFMT_X8R8G8B8, D3DSWAPEFFECT_COPY_VSYNC);  // ticks at 1000, 1017, 1034, 1050 ...
    // At 1020 the tick of 1017 has passed, so Present has to wait for the one at 1034.
    clock.Advance(20);
    std::atomic<bool> done{false};
    std::thread t([&] {
        device->Present(nullptr, nullptr, nullptr, nullptr);
        done = true;
    });
    // The clock may move only once the thread is waiting on it; otherwise Present could read a
    // later time and aim for another tick.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(13);  // 1033
    // Waiting again makes sure the thread has gone back to sleep at 1033, so the check that it is
    // not done does not race with it.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    EXPECT_FALSE(done.load());
    clock.Advance(1);  // 1034
    t.join();
    EXPECT_TRUE(done.load());
    // The time moves by Advance alone: 1000 + 20 + 13 + 1.
    EXPECT_EQ(os::Now(), 1034u);
}

TEST_F(Device, LoaderThreadsCreateAndLockWhileTheApplicationDraws) {
    IDirect3DTexture8* tex = MakeTexture(1, 1, {0xFFFFFFFF});
    device->SetTexture(0, tex);
    std::atomic<bool> failed{false};
    // The loader reports through an atomic flag, which is judged after the join. It creates, fills
    // and releases textures while the main thread draws with the same device.
    std::thread loader([&] {
        for (int i = 0; i < 50; ++i) {
            IDirect3DTexture8* t = nullptr;
            if (device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t) != D3D_OK) {
                failed = true;
                return;
            }
            D3DLOCKED_RECT lr;
            if (t->LockRect(0, &lr, nullptr, 0) != D3D_OK) failed = true;
            // The single memset relies on rows without padding, a pitch of 32 * 4 = 128 bytes.
            std::memset(lr.pBits, i, 32 * 32 * 4);
            t->UnlockRect(0);
            t->Release();
        }
    });
    for (int i = 0; i < 50; ++i) DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    loader.join();
    EXPECT_FALSE(failed.load());
    // Unbinding before the release lets that Release drop the last reference.
    device->SetTexture(0, nullptr);
    tex->Release();
}

}  // namespace
}  // namespace d3d8test
