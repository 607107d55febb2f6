/*
 * Exercises the Direct3D 8 wrappers with settings that make chosen calls fail, then compares
 * return values, recorded states and exact log text. CDirect3DManager makes one Direct3D per
 * window, and CD3DDeviceReference finds its device and capabilities through the current window.
 * Settings that shape creation, such as failing device types, video memory and refresh rate, must
 * be in place before Initialize, because the device is made there; failures of single calls can be
 * switched on later. Tests that initialize repeatedly release the window in between, since a
 * second Initialize for the same window is refused.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics/D3DDevice.h"
#include "engine/graphics/D3DDeviceCaps.h"
#include "engine/graphics/D3DDeviceReference.h"
#include "engine/graphics/D3DVertexBuffer.h"
#include "engine/graphics/Direct3D8.h"
#include "engine/graphics/Direct3DDrawFrame.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"
#include "tests/engine/graphics/D3DFixture.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics3D;

// Adds two text helpers to the shared fixture, which supplies the window, the captured log, the
// recorded message boxes and the system report.
class Direct3DTest : public gloam::testing::D3DFixture {
protected:
    // Builds the log line expected for a failed API call. The parentheses after the method name
    // are added here, while the API call brings its own: "CD3DDevice::BeginScene" with
    // "BeginScene()" starts the line as "CD3DDevice::BeginScene() BeginScene()", followed by the
    // failure text and the error name.
    static std::string Failed(const char* where, const char* call, const char* error) {
        return std::string(where) + "() " + call + SJIS("に失敗[APIReturnValue:") + error + "]";
    }
    // Splits at CR LF and keeps empty lines, so indexes match the report's layout. Text after the
    // last line end is dropped: "a", two line ends and "b" give "a" and an empty line, without
    // "b".
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
};

// Pointers are compared rather than contents: the current-window lookup must reach the very device
// and capabilities that the manager's Direct3D holds. A refused second Initialize must also leave
// the first object in place.
TEST_F(Direct3DTest, OneDirect3DPerWindowFoundThroughTheCurrentWindow) {
    EXPECT_EQ(CD3DDeviceReference::GetDevice(), nullptr);
    ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
    CDirect3D8* d3d = CDirect3DManager::Get(hwnd);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(CD3DDeviceReference::GetDevice(), d3d->GetDevice());
    EXPECT_EQ(CD3DDeviceReference::GetDeviceCaps(), d3d->GetCaps());
    EXPECT_EQ(d3d->GetDevice()->GetCaps(), d3d->GetCaps());
    log.Clear();
    EXPECT_FALSE(CDirect3DManager::Initialize(hwnd));
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{SJIS("CDirect3DManager::Initialize() hWndにDirect3Dが複数作成されようとしました")});
    EXPECT_EQ(CDirect3DManager::Get(hwnd), d3d);
    CDirect3DManager::Release(hwnd);
    EXPECT_EQ(CDirect3DManager::Get(hwnd), nullptr);
    EXPECT_EQ(CD3DDeviceReference::GetDevice(), nullptr);
    CDirect3DManager::Release(hwnd);  // nothing left: nothing happens
}

TEST_F(Direct3DTest, Direct3DThatCannotBeMadeLogsOnceAndShowsTheBox) {
    // Stays on for the whole test, so the frame built further down cannot get a Direct3D of its
    // own either.
    d3d8::CurrentSettings().failDirect3DCreate = true;
    log.Clear();
    EXPECT_FALSE(CDirect3DManager::Initialize(hwnd));
    EXPECT_EQ(CDirect3DManager::Get(hwnd), nullptr);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{SJIS("CDirect3D8::CDirect3D8() Direct3D作成に失敗しました")});
    ASSERT_EQ(boxes.size(), 1u);
    // In English too, and in English alone where no face covers Japanese.
    const std::string& text = boxes[0].text;
    EXPECT_NE(text.find("The game's drawing device could not be made."), std::string::npos) << text;
    // The English part gives the same advice as the Japanese one.
    EXPECT_NE(text.find("A display driver that supports DirectX 8 drawing is needed"), std::string::npos) << text;
    // Compares two truth values, so both kinds of machine are covered: the Japanese text has to be
    // present where a face can show it and absent where none can.
    EXPECT_EQ(text.find(SJIS("CDirect3D8::CDirect3D8() Direct3D作成に失敗しました\n"
                             "DirectX8に対応したデバイスドライバが必要です。")) != std::string::npos,
              gdi::HasJapaneseFace());
    EXPECT_EQ(boxes[0].caption, "error");
    EXPECT_EQ(boxes[0].owner, nullptr);

    CDirect3DDrawFrame frame;  // the frame copes without a device
    EXPECT_EQ(frame.GetDevice(), nullptr);
    EXPECT_FALSE(frame.BeginScene());
    // Having no device at all does not count as lost here. That differs from a CD3DDevice whose
    // creation failed, which does report itself lost.
    EXPECT_FALSE(frame.IsDeviceLost());
}

// Creation goes from HAL with hardware vertex processing to HAL with software, then SW, then REF,
// and stops at the first success. A failed attempt writes two lines, one for the API error and one
// naming the combination. With HAL failing, that makes four lines before SW succeeds; with the
// three types failing it makes eight, plus a closing line saying Direct3D cannot be used.
TEST_F(Direct3DTest, DeviceTypesAreTriedInOrderWithTheirLogLines) {
    const std::string hal = SJIS("CD3DDevice::CreateDevice() D3D_HAL/HardwareVertex での作成に失敗");
    const std::string halSoft = SJIS("CD3DDevice::CreateDevice() D3D_HAL/SoftwareVertex での作成に失敗");
    const std::string sw = SJIS("CD3DDevice::CreateDevice() D3D_SW/SoftwareVertex での作成に失敗");
    const std::string ref = SJIS("CD3DDevice::CreateDevice() D3D_REF/SoftwareVertex での作成に失敗");
    const std::string create = Failed("CDirect3D8::CreateDevice", "CreateDevice()", "D3DERR_NOTAVAILABLE");
    struct Case {
        std::set<D3DDEVTYPE> failing;
        std::vector<std::string> lines;
        bool created;
    };
    const Case cases[] = {
        {{D3DDEVTYPE_HAL}, {create, hal, create, halSoft}, true},
        {{D3DDEVTYPE_HAL, D3DDEVTYPE_SW}, {create, hal, create, halSoft, create, sw}, true},
        {{D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF},
         {create, hal, create, halSoft, create, sw, create, ref,
          SJIS("CD3DDevice::CreateDevice() 以降Direct3Dを使用することができません")},
         false},
    };
    for (const Case& c : cases) {
        d3d8::CurrentSettings().failingDeviceTypes = c.failing;
        log.Clear();
        // Succeeds even in the last case, where no device type works: Initialize reports on the
        // Direct3D object, not on the device. The wrapper then exists with a null GetD3DDevice()
        // and counts as lost, so callers have to check the device separately.
        ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
        CD3DDevice* device = CDirect3DManager::Get(hwnd)->GetDevice();
        EXPECT_EQ(log.Lines(), c.lines);
        EXPECT_EQ(device->GetD3DDevice() != nullptr, c.created);
        EXPECT_EQ(device->IsDeviceLost(), !c.created);
        log.Clear();
        EXPECT_EQ(device->ClearTarget(0xffffffff), c.created);  // refused silently without a device
        EXPECT_TRUE(log.Lines().empty());
        CDirect3DManager::Release(hwnd);
    }
}

TEST_F(Direct3DTest, CreationAppliesTheDefaultStates) {
    ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(device->GetScreenSize().cx, kWidth);
    EXPECT_EQ(device->GetScreenSize().cy, kHeight);
    ASSERT_FALSE(device->IsDeviceLost());
    EXPECT_EQ(device->GetBackBufferFormat(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(device->GetCullMode(), D3DCULL_CCW);
    EXPECT_FALSE(device->IsAlphaBlendEnabled());
    EXPECT_FALSE(device->IsZBufferEnabled());
    // The wrapper keeps its own record of the states for the 8 texture stages, 0 to 7. The record
    // is checked for four states, and COLOROP is also read back from Direct3D to show that the
    // value was really sent.
    for (DWORD stage = 0; stage < 8; ++stage) {
        EXPECT_EQ(device->GetTextureStageRecord(stage, D3DTSS_COLOROP), D3DTOP_DISABLE);
        EXPECT_EQ(device->GetTextureStageRecord(stage, D3DTSS_ALPHAOP), D3DTOP_DISABLE);
        EXPECT_EQ(device->GetTextureStageRecord(stage, D3DTSS_MINFILTER), D3DTEXF_POINT);
        EXPECT_EQ(device->GetTextureStageRecord(stage, D3DTSS_ADDRESSU), D3DTADDRESS_CLAMP);
        DWORD value = 0;
        device->GetD3DDevice()->GetTextureStageState(stage, D3DTSS_COLOROP, &value);
        EXPECT_EQ(value, D3DTOP_DISABLE);
    }
    // The back buffer is cleared to opaque black.
    IDirect3DSurface8* back = device->GetBackBuffer();
    ASSERT_NE(back, nullptr);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
    // The format has no alpha, so the top byte carries no meaning. Setting it on the value read
    // lets 0x00000000 and 0xff000000 both pass as black, while a colour bit in the lower three
    // bytes still fails.
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0] | 0xff000000u, 0xff000000u);
    back->UnlockRect();
    // GetBackBuffer hands out a reference that the caller has to give back.
    back->Release();
    const CD3DViewport viewport = device->GetViewport();
    EXPECT_EQ(viewport.Width, static_cast<DWORD>(kWidth));
    EXPECT_EQ(viewport.Height, static_cast<DWORD>(kHeight));
    CDirect3DManager::Release(hwnd);
}

// The cases sit on both sides of each limit. Vsync needs a 60 Hz desktop and at least 0x5000000
// bytes (80 MB) of video memory, so 0x4FFFFFF is refused. The texture pool gets 0x1800000 bytes
// (24 MB) from 0x4100000 (65 MB) up, 0x1000000 (16 MB) from 0x2800000 (40 MB) up, and 0x800000 (8
// MB) below that.
TEST_F(Direct3DTest, VSyncAndPoolBudgetFollowTheVideoMemory) {
    struct Case {
        uint32_t videoMemory;
        UINT refresh;
        bool vsync;
        DWORD budget;
    };
    const Case cases[] = {
        {0x10000000, 60, true, 0x1800000}, {0x10000000, 75, false, 0x1800000}, {0x5000000, 60, true, 0x1800000},
        {0x4FFFFFF, 60, false, 0x1800000}, {0x4100000, 60, false, 0x1800000}, {0x40FFFFF, 60, false, 0x1000000},
        {0x2800000, 60, false, 0x1000000}, {0x27FFFFF, 60, false, 0x800000},
    };
    for (const Case& c : cases) {
        os::SetVideoMemoryTotal(c.videoMemory);
        d3d8::CurrentSettings().desktop.RefreshRate = c.refresh;
        ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
        CD3DDevice* device = CD3DDeviceReference::GetDevice();
        EXPECT_EQ(device->IsVSync(), c.vsync) << c.videoMemory << " " << c.refresh;
        EXPECT_EQ(device->GetTexturePoolBudget(), c.budget) << c.videoMemory;
        CDirect3DManager::Release(hwnd);
    }
    // Without pixel shaders the figure drops to 32 bytes: smallest budget, no vsync.
    os::ResetVideoMemory();
    d3d8::CurrentSettings().desktop.RefreshRate = 60;
    d3d8::CurrentSettings().caps.PixelShaderVersion = 0;
    ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
    EXPECT_EQ(CD3DDeviceReference::GetDeviceCaps()->GetTotalVideoMemory(), 32u);
    EXPECT_FALSE(CD3DDeviceReference::GetDevice()->IsVSync());
    EXPECT_EQ(CD3DDeviceReference::GetDevice()->GetTexturePoolBudget(), 0x800000u);
    CDirect3DManager::Release(hwnd);
}

// Separates two kinds of refusal. What the wrapper rejects itself, such as texture stage 8 or a
// depth clear without a depth buffer, returns false or null and logs nothing. What reaches
// Direct3D and fails there is logged with its error name.
TEST_F(Direct3DTest, WrappersRefuseLogAndRecordAsTheyShould) {
    ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    log.Clear();
    EXPECT_TRUE(device->SetVertexShader(0));
    EXPECT_FALSE(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 0));  // no vertex buffer: no call
    EXPECT_EQ(device->GetTexture(8), nullptr);
    EXPECT_FALSE(device->SetTexture(8, nullptr));
    EXPECT_FALSE(device->ClearZBuffer(1.0f));  // no depth buffer
    EXPECT_FALSE(device->EnableZBuffer(true, true));
    EXPECT_EQ(device->GetRenderZBufferSurface(), nullptr);
    EXPECT_TRUE(log.Lines().empty());

    ASSERT_TRUE(device->BeginScene());
    EXPECT_TRUE(device->IsInScene());
    EXPECT_FALSE(device->BeginScene());
    CD3DViewport tooWide;
    // One pixel wider than the render target is enough for Direct3D to reject the viewport.
    tooWide.SetSize(kWidth + 1, kHeight);
    EXPECT_FALSE(device->SetViewport(&tooWide));
    EXPECT_FALSE(device->SetPixelShader(12345));
    EXPECT_EQ(device->GetPixelShader(), 0u);  // the record keeps the last value that was set
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               Failed("CD3DDevice::BeginScene", "BeginScene()", "D3DERR_INVALIDCALL"),
                               Failed("CD3DDevice::SetViewport", "SetViewport()", "D3DERR_INVALIDCALL"),
                               Failed("CD3DTexture::SetPixelShader", "SetPixelShader()", "D3DERR_INVALIDCALL"),
                           }));

    // A lost device: everything refuses silently, EndScene still leaves the scene.
    log.Clear();
    d3d8::LoseDevices();
    EXPECT_TRUE(device->IsDeviceLost());
    // The false result reports that the device is lost, yet the in-scene flag is cleared all the
    // same. Otherwise the wrapper would still believe it was inside a scene that can no longer be
    // ended.
    EXPECT_FALSE(device->EndScene());
    EXPECT_FALSE(device->IsInScene());
    // A refused change must not touch the record, so the cull mode still reads as the default CCW.
    EXPECT_FALSE(device->SetRenderState(D3DCULL_NONE));
    EXPECT_EQ(device->GetCullMode(), D3DCULL_CCW);
    // A lost device answers with an empty viewport of width 0 and MaxZ 1.0, not with the size that
    // was in force before the loss.
    const CD3DViewport lost = device->GetViewport();
    EXPECT_EQ(lost.Width, 0u);
    EXPECT_EQ(lost.MaxZ, 1.0f);
    EXPECT_TRUE(log.Lines().empty());
    CDirect3DManager::Release(hwnd);
}

TEST_F(Direct3DTest, FailedStateCallStopsItsMethodAndTheDefaultsGoOn) {
    ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    // Puts both states at values other than those requested next, so that an unwanted later call
    // would show up in the fill mode.
    ASSERT_TRUE(device->SetShadeMode(D3DSHADE_FLAT, D3DFILL_WIREFRAME));
    d3d8::CurrentSettings().failingRenderStates = {D3DRS_SHADEMODE};
    log.Clear();
    // SetShadeMode sends the shade mode first and the fill mode second, and returns at the first
    // failure. The fill mode therefore remains wireframe.
    EXPECT_FALSE(device->SetShadeMode(D3DSHADE_GOURAUD, D3DFILL_SOLID));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{Failed("CD3DDevice::SetShadeMode",
                                                           "SetRenderState(D3DRS_SHADEMODE)", "D3DERR_INVALIDCALL")});
    DWORD fill = 0;
    device->GetD3DDevice()->GetRenderState(D3DRS_FILLMODE, &fill);
    EXPECT_EQ(fill, static_cast<DWORD>(D3DFILL_WIREFRAME));  // the later value is not sent

    // The defaults log the failing call and apply the rest.
    d3d8::CurrentSettings().failingRenderStates = {D3DRS_CULLMODE};
    ASSERT_TRUE(device->SetRenderState(D3DCULL_NONE) == false);
    // Moves alpha blending away from its default, which gives SetDefaultStates something visible
    // to undo after the cull mode has failed.
    ASSERT_TRUE(device->EnableAlphaBlend(true));
    log.Clear();
    // Returns true despite the failed cull mode: a single refused state is logged but does not
    // make the defaults as a whole fail.
    EXPECT_TRUE(device->SetDefaultStates());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{Failed("CD3DDevice::SetRenderState",
                                                           "SetRenderState(D3DRS_CULLMODE)", "D3DERR_INVALIDCALL")});
    EXPECT_FALSE(device->IsAlphaBlendEnabled());
    d3d8::CurrentSettings().failingRenderStates.clear();
    CDirect3DManager::Release(hwnd);
}

TEST_F(Direct3DTest, FailedResetRecreatesTheDevice) {
    ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    // A default-pool texture nobody released keeps Reset from succeeding.
    IDirect3DTexture8* stray = device->CreateTexture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true, false);
    ASSERT_NE(stray, nullptr);
    IDirect3DDevice8* before = device->GetD3DDevice();
    // The extra reference keeps the old device alive after the wrapper drops it. Without it the
    // new device could be placed at the same address, and the pointer comparison below would prove
    // nothing.
    before->AddRef();
    d3d8::LoseDevices();
    log.Clear();
    // Restore tries Reset first and, when that fails, makes a new device, so the caller sees
    // success and one logged error. The new device must have the same screen size and be ready to
    // draw.
    EXPECT_TRUE(device->Restore());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               Failed("CD3DDevice::ResetDevice", "Reset()", "D3DERR_INVALIDCALL")});
    EXPECT_NE(device->GetD3DDevice(), before);
    EXPECT_FALSE(device->IsDeviceLost());
    EXPECT_EQ(device->GetScreenSize().cx, kWidth);
    EXPECT_TRUE(device->ClearTarget(0xff000000));
    stray->Release();
    before->Release();
    CDirect3DManager::Release(hwnd);
}

TEST_F(Direct3DTest, FrameClearsTheTargetAndReportsTheMissingDepthBuffer) {
    // No Initialize comes before this: the frame obtains the window's Direct3D itself.
    CDirect3DDrawFrame frame;
    CD3DDevice* device = frame.GetDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(frame.Clear(0xff102030));  // the target is cleared; the depth buffer refuses
    IDirect3DSurface8* back = device->GetBackBuffer();
    ASSERT_NE(back, nullptr);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0] & 0xffffff, 0x102030u);
    back->UnlockRect();
    back->Release();
    // Lights set through the device are switched off and forgotten by the defaults.
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0, 0, 1};
    ASSERT_TRUE(device->SetLight(0, &light));
    // Light 3 leaves a gap after light 0, so the defaults have to reach lights by their index and
    // not stop at the first unused one.
    ASSERT_TRUE(device->SetLight(3, &light));
    ASSERT_TRUE(device->EnableLightObject(3, true));
    EXPECT_TRUE(device->SetDefaultStates());
    // Starts as TRUE so that a query which writes nothing fails the check instead of passing by
    // accident.
    BOOL enabled = TRUE;
    device->GetD3DDevice()->GetLightEnable(3, &enabled);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Direct3DTest, VertexBufferUsageLockAndUnbinding) {
    ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
    CD3DDevice* device = CD3DDeviceReference::GetDevice();
    CD3DVertexBuffer dynamic;
    // The vertex size is 20 bytes: 12 for the XYZ position and 8 for one pair of texture
    // coordinates. Four vertices make the 80 bytes checked below. The last two flags select
    // dynamic and write-only usage.
    ASSERT_TRUE(dynamic.Create(20, D3DFVF_XYZ | D3DFVF_TEX1, 4, D3DPOOL_DEFAULT, true, false));
    EXPECT_EQ(dynamic.GetUsage(), D3DUSAGE_DYNAMIC);
    D3DVERTEXBUFFER_DESC desc{};
    dynamic.GetBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 80u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_DYNAMIC);
    ASSERT_TRUE(dynamic.Lock());
    EXPECT_NE(dynamic.GetLockedData(), nullptr);
    EXPECT_FALSE(dynamic.Lock());  // a second lock: no call
    dynamic.Unlock();
    EXPECT_EQ(dynamic.GetLockedData(), nullptr);

    CD3DVertexBuffer writeOnly;
    ASSERT_TRUE(writeOnly.Create(20, D3DFVF_XYZ | D3DFVF_TEX1, 4, D3DPOOL_MANAGED, false, true));
    EXPECT_EQ(writeOnly.GetUsage(), D3DUSAGE_WRITEONLY);
    ASSERT_TRUE(device->SetVertexBuffer(&writeOnly));
    EXPECT_EQ(device->GetVertexBuffer(), &writeOnly);
    // Releasing a buffer that is still bound must also clear it from the device. Otherwise the
    // device would keep a pointer to a buffer without contents; as it is, the next draw is refused
    // without a log line.
    writeOnly.Release();
    EXPECT_EQ(device->GetVertexBuffer(), nullptr);
    EXPECT_FALSE(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 0));
    EXPECT_TRUE(log.Lines().empty());
    // The dynamic buffer is still created here, so its destructor runs after the window's Direct3D
    // has gone.
    CDirect3DManager::Release(hwnd);
}

TEST_F(Direct3DTest, CapabilitiesAnswerFromTheRecord) {
    struct Case {
        DWORD version;
        DWORD major, minor;
        bool expected;
    };
    // Versions are ordered: 2.0 offers everything 1.4 does.
    const Case cases[] = {
        {D3DPS_VERSION(1, 4), 1, 0, true},  {D3DPS_VERSION(1, 4), 1, 2, true}, {D3DPS_VERSION(1, 4), 1, 4, true},
        {D3DPS_VERSION(1, 4), 1, 5, false}, {D3DPS_VERSION(1, 4), 2, 0, false}, {D3DPS_VERSION(2, 0), 1, 4, true},
        {D3DPS_VERSION(1, 1), 1, 2, false}, {0, 1, 0, false},
    };
    for (const Case& c : cases) {
        d3d8::CurrentSettings().caps.PixelShaderVersion = c.version;
        d3d8::CurrentSettings().caps.MaxTextureWidth = 2048;
        d3d8::CurrentSettings().caps.MaxTextureHeight = 512;
        ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
        CD3DDeviceCaps* caps = CD3DDeviceReference::GetDeviceCaps();
        // A request passes when it is not above the device's version: 1.4 satisfies 1.2 but not
        // 1.5, and 2.0 satisfies 1.4 although its minor number is smaller. Version 0 offers no
        // pixel shader, not even 1.0.
        EXPECT_EQ(caps->IsPixelShaderVersion(c.major, c.minor), c.expected)
            << std::hex << c.version << " " << c.major << "." << c.minor;
        // Texture sizes are capped at 1024, so the 2048 set above is reported as 1024, while 512
        // is under the cap and passes through unchanged.
        EXPECT_EQ(caps->GetMaxTextureWidth(), 1024u);
        EXPECT_EQ(caps->GetMaxTextureHeight(), 512u);
        CDirect3DManager::Release(hwnd);
    }
    // Bits per pixel by format. DXT1 is compressed in blocks and gives 0, so callers must not use
    // the result as a divisor unchecked.
    EXPECT_EQ(GetFormatBitCount(D3DFMT_D16), 16);
    EXPECT_EQ(GetFormatBitCount(D3DFMT_R8G8B8), 24);
    EXPECT_EQ(GetFormatBitCount(D3DFMT_A8), 8);
    EXPECT_EQ(GetFormatBitCount(D3DFMT_DXT1), 0);

    ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
    CD3DDeviceCaps* caps = CD3DDeviceReference::GetDeviceCaps();
    caps->AddTextureMemory(256, 128);
    caps->AddTextureMemory(64, 64);
    caps->SubTextureMemory(256, 128);
    // The account assumes 4 bytes per texel. Adding and subtracting 256 x 128 cancels out, which
    // leaves 64 x 64 x 4 = 16384 bytes.
    EXPECT_EQ(caps->GetUsedTextureMemory(), 64 * 64 * 4);
    // Takes effect although the device already exists, so the format check asks Direct3D at the
    // time of the call.
    d3d8::CurrentSettings().refusedFormats = {D3DFMT_A4R4G4B4};
    log.Clear();
    EXPECT_TRUE(caps->IsTextureFormat(D3DFMT_A8R8G8B8, true, false));
    EXPECT_FALSE(caps->IsTextureFormat(D3DFMT_A4R4G4B4, false, false));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{Failed("CD3DDeviceCaps::IsTextureFormat", "CheckDeviceFormat()",
                                                           "D3DERR_NOTAVAILABLE")});
    CDirect3DManager::Release(hwnd);
}

TEST_F(Direct3DTest, SystemReportHasThisMachinesFactsInItsLayout) {
    d3d8::CurrentSettings().caps.PixelShaderVersion = 0;  // the report shows the figure as read
    ASSERT_TRUE(CDirect3DManager::Initialize(hwnd));
    // The report is read after the release, so its text does not depend on a live device.
    CDirect3DManager::Release(hwnd);
    const std::vector<std::string> lines = Lines(InfoText());
    ASSERT_GT(lines.size(), 83u);
    // Right-aligns a label in 40 bytes. The minimum keeps the unsigned subtraction from wrapping
    // round when a label is longer than that, in which case it gets no padding.
    auto label = [](const char* text) {
        std::string padded(text);
        return std::string(40 - std::min<size_t>(40, padded.size()), ' ') + padded + " : ";
    };
    EXPECT_EQ(lines[0], SJIS("■■■■■システム情報■■■■■"));
    EXPECT_FALSE(lines[1].empty());
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "----------System----------");
    EXPECT_EQ(lines[4], label(SJIS("OS名")) + SJIS("WindowsVista Later ServicePack 0"));
    // A position of 0 means the line starts with the label. The processor's name differs between
    // machines, so the rest of the line is left open.
    EXPECT_EQ(lines[5].rfind(label(SJIS("CPU名")), 0), 0u);
    EXPECT_EQ(lines[6].rfind(label(SJIS("CPUベンダID")), 0), 0u);
    EXPECT_GT(lines[6].size(), label(SJIS("CPUベンダID")).size());  // the processor's own vendor string
    EXPECT_NE(lines[7].find(" MHz ( "), std::string::npos);
    EXPECT_NE(lines[8].find("SSE2  "), std::string::npos);  // every x86-64 processor has it
    EXPECT_NE(lines[9].find("MB"), std::string::npos);
    EXPECT_EQ(lines[14], "----------Display----------");
    EXPECT_EQ(lines[17], label(SJIS("最大VRAM量")) + "   256 MB");
    // The heading has 8 double-byte characters, which take 16 bytes in Shift-JIS, hence 24 spaces
    // in front.
    EXPECT_EQ(lines[20], std::string(40 - 16, ' ') + SJIS("○現在の画面構成"));
    EXPECT_EQ(lines[24], label("Format") + "X8R8G8B8");
    EXPECT_EQ(lines[26], "----------Display Device Caps----------");
    EXPECT_EQ(lines[27], label("DeviceType") + "HAL");
    EXPECT_EQ(lines[28], label("AdapterOrdinal") + "0x00000000");
    char value[32];
    std::snprintf(value, sizeof value, "%f", static_cast<double>(d3d8::CurrentSettings().caps.MaxPixelShaderValue));
    // The capability fields follow one per line after AdapterOrdinal at index 28, which puts this
    // last one at 79.
    EXPECT_EQ(lines[28 + 51], label("MaxPixelShaderValue") + value);
    EXPECT_EQ(lines[28 + 50], label("PixelShaderVersion") + "0x00000000");
    EXPECT_EQ(lines[80], "");
    EXPECT_EQ(lines[81], "----------Display Format----------");
    const auto& modes = d3d8::CurrentSettings().modes;
    // The display modes end the report, one line each from index 82. An added or missing line
    // anywhere above shifts this total.
    ASSERT_EQ(lines.size(), 82 + modes.size());
    char expected[64];
    std::snprintf(expected, sizeof expected, SJIS("%5d×%5d : %3dHz : %s"), modes[0].Width, modes[0].Height,
                  modes[0].RefreshRate, modes[0].Format == D3DFMT_R5G6B5 ? "R5G6B5" : "X8R8G8B8");
    EXPECT_EQ(lines[82], expected);
}

}  // namespace
