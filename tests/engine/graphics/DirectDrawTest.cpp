/*
 * Exercises the DirectDraw wrappers: the manager that keeps one DirectDraw per window, and the
 * surfaces made from it. The fixture sets up a window with its DirectDraw before each test, and
 * the tests use ddraw::CurrentSettings() and the video memory total to force failures and
 * fallbacks. Surfaces depend on their DirectDraw, so releasing it through the manager empties
 * them. Log text is compared exactly, which is why the log is cleared before the calls under
 * check.
 */
#include <gtest/gtest.h>

#include "engine/graphics/DirectDraw.h"
#include "engine/graphics/DirectDrawSurface.h"
#include "platform/os/ShiftJis.h"
#include "platform/os/VideoMemory.h"
#include "platform/window/Window.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics::Graphics2D;

class DirectDrawTest : public ::testing::Test {
protected:
    // The window backend has to be started before the window is created, and the window must exist
    // before DirectDraw can be attached to it. A failed assertion here makes gtest skip the test
    // body, so tests may use dd without checking it.
    void SetUp() override {
        window::Startup(window::Backend::kHeadless);
        os::ResetVideoMemory();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "DirectDrawOwner";
        RegisterClassExA(&wc);
        hwnd = CreateWindowExA(0, "DirectDrawOwner", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ASSERT_TRUE(Manager()->Initialize(hwnd));
        dd = Manager()->Get(hwnd);
        ASSERT_NE(dd, nullptr);
    }
    // Releases DirectDraw while the window system is still running, then resets the settings so
    // that a failure forced by one test does not reach the next.
    void TearDown() override {
        Manager()->Release(hwnd);
        ddraw::ResetSettings();
        os::ResetVideoMemory();
        window::Shutdown();
    }
    static CDirectDrawManager* Manager() { return CDirectDrawManager::GetInstance(); }

    gloam::testing::LogCapture log;
    HWND hwnd = nullptr;
    // Belongs to the manager and is valid until the window's DirectDraw is released.
    CDirectDraw* dd = nullptr;
};

TEST_F(DirectDrawTest, OnePerWindow) {
    ASSERT_NE(dd->GetClipper(), nullptr);
    // The first check is for the wrapper object, this one for the DirectDraw clipper inside it.
    EXPECT_NE(dd->GetClipper()->GetClipper(), nullptr);
    log.Clear();
    EXPECT_FALSE(Manager()->Initialize(hwnd));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               SJIS("CDirectDrawManager::Initialize() hWndにDirectDrawが複数作成されようとしました")});
    EXPECT_EQ(Manager()->Get(hwnd), dd);
}

TEST_F(DirectDrawTest, CreationFailuresAreLogged) {
    // A second window is needed because the fixture's window already has a DirectDraw and would be
    // refused as a duplicate.
    HWND other = CreateWindowExA(0, "DirectDrawOwner", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                                 nullptr, nullptr);
    log.Clear();
    ddraw::CurrentSettings().failHardware = true;
    ASSERT_TRUE(Manager()->Initialize(other));  // the emulation driver serves
    Manager()->Release(other);
    // Hardware failure is still on, so this attempt fails at both drivers. The log then holds four
    // lines: one hardware failure from the first attempt, and the hardware, emulation and final
    // failure from this one.
    ddraw::CurrentSettings().failEmulation = true;
    EXPECT_FALSE(Manager()->Initialize(other));
    EXPECT_EQ(Manager()->Get(other), nullptr);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               SJIS("CDirectDraw::_Initialize() HALでのInitializeに失敗しました"),
                               SJIS("CDirectDraw::_Initialize() HALでのInitializeに失敗しました"),
                               SJIS("CDirectDraw::_Initialize() HELでのInitializeに失敗しました"),
                               SJIS("CDirectDraw::CDirectDraw() DirectDraw作成に失敗しました")}));
}

TEST_F(DirectDrawTest, VideoSurfaceFallsBackToSystemMemory) {
    CDirectDrawSurface video(dd);
    ASSERT_TRUE(video.CreateOffscreen(16, 16, 22, false));
    EXPECT_FALSE(video.IsSystemMemory());
    // 16 x 16 pixels at 4 bytes each, 1024 bytes in total.
    EXPECT_EQ(os::VideoMemoryUsed(), 16u * 16 * 4);

    os::SetVideoMemoryTotal(os::VideoMemoryUsed());  // nothing left
    CDirectDrawSurface fallback(dd);
    // Creation still returns true when video memory runs out, so a caller who needs to know where
    // the surface ended up has to ask IsSystemMemory().
    ASSERT_TRUE(fallback.CreateOffscreen(16, 16, 23, false));
    EXPECT_TRUE(fallback.IsSystemMemory());
    EXPECT_FALSE(fallback.IsLost());
    EXPECT_EQ(fallback.GetFormat(), 23);

    ddraw::LoseSurfaces();
    EXPECT_TRUE(video.IsLost());
    EXPECT_FALSE(fallback.IsLost());  // system memory is never lost
    EXPECT_TRUE(video.Restore());
    EXPECT_FALSE(video.IsLost());
}

TEST_F(DirectDrawTest, FormatsAndTheirReportedDepths) {
    struct Case {
        int format;
        bool created;
        int reported;
    };
    // The reported format can differ from the one asked for: 21 and 103 come back as 22, and 25 as
    // 24. A refused format such as 26 reports 0.
    const Case cases[] = {{20, true, 20}, {21, true, 22}, {22, true, 22}, {23, true, 23},
                          {24, true, 24}, {25, true, 24}, {26, false, 0}, {103, true, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        log.Clear();
        CDirectDrawSurface s(dd);
        EXPECT_EQ(s.CreateOffscreen(4, 4, c.format, true), c.created);
        EXPECT_EQ(s.GetFormat(), c.reported);
        EXPECT_FALSE(s.HasAlpha());
        EXPECT_TRUE(log.Lines().empty());  // a refused format is not logged
    }
    // Without the surface's description the depth comes from the format asked for.
    ddraw::CurrentSettings().failGetSurfaceDesc = true;
    CDirectDrawSurface s(dd);
    ASSERT_TRUE(s.CreateOffscreen(4, 4, 25, true));
    // Creation succeeds without the description; the failure is logged and format 25 gives a depth
    // of 15.
    EXPECT_EQ(s.GetBitDepth(), 15);
    EXPECT_TRUE(log.Has(SJIS("CDirectDrawSurface::Create() GetSurfaceDescに失敗しました")));
}

TEST_F(DirectDrawTest, LockAndDeviceContextRules) {
    CDirectDrawSurface s(dd);
    EXPECT_FALSE(s.Lock());  // not created: no log
    ASSERT_TRUE(s.CreateOffscreen(8, 2, 22, false));
    EXPECT_EQ(s.GetBits(), nullptr);
    ASSERT_TRUE(s.Lock());
    EXPECT_NE(s.GetBits(), nullptr);
    // 8 pixels of 4 bytes each. The pitch is valid during the lock and goes back to 0 after it.
    EXPECT_EQ(s.GetPitch(), 32);
    log.Clear();
    EXPECT_FALSE(s.Lock());
    EXPECT_EQ(s.GetDC(), nullptr);  // asked anyway, refused by the surface
    ASSERT_TRUE(s.Unlock());
    EXPECT_EQ(s.GetPitch(), 0);
    const HDC dc = s.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(s.GetDC(), dc);  // the same context again
    EXPECT_FALSE(s.Lock());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               SJIS("CDirectDrawSurface::Lock() Lock中に再度lockしようとしました"),
                               SJIS("CDirectDrawSurface::GetDC() Lock中にデバイスコンテキストを取得できません"),
                               SJIS("CDirectDrawSurface::Lock() デバイスコンテキスト取得中にLockはできません")}));
    // One release is enough although GetDC succeeded twice, because the second call returned the
    // context already held.
    EXPECT_TRUE(s.ReleaseDC());
    EXPECT_FALSE(s.ReleaseDC());
}

TEST_F(DirectDrawTest, BlitsCopyBetweenSurfaces) {
    CDirectDrawSurface src(dd), dst(dd);
    ASSERT_TRUE(src.CreateOffscreen(2, 1, 22, true));
    ASSERT_TRUE(dst.CreateOffscreen(4, 1, 22, true));
    ASSERT_TRUE(src.Lock());
    static_cast<uint32_t*>(src.GetBits())[0] = 0x123456;
    static_cast<uint32_t*>(src.GetBits())[1] = 0x654321;
    ASSERT_TRUE(src.Unlock());
    // Without rectangles the whole source is stretched over the whole target, so the two pixels A
    // and B become A A B B.
    ASSERT_TRUE(dst.Blt(&src, nullptr, nullptr, false));
    // Copies at original size to the left edge and overwrites the first two pixels with A B. The
    // result is A B B B, which shows that both copies took place.
    ASSERT_TRUE(dst.BltFast(&src, 0, 0, nullptr, false));
    ASSERT_TRUE(dst.Lock());
    const auto* px = static_cast<const uint32_t*>(dst.GetBits());
    EXPECT_EQ(px[0], 0x123456u);
    EXPECT_EQ(px[1], 0x654321u);
    EXPECT_EQ(px[2], 0x654321u);
    EXPECT_EQ(px[3], 0x654321u);
    ASSERT_TRUE(dst.Unlock());
    CDirectDrawSurface empty(dd);
    EXPECT_FALSE(dst.Blt(&empty, nullptr, nullptr, false));
}

TEST_F(DirectDrawTest, ReleasingTheDirectDrawEmptiesItsSurfaces) {
    HWND other = CreateWindowExA(0, "DirectDrawOwner", "", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(Manager()->Initialize(other));
    CDirectDraw* second = Manager()->Get(other);
    CDirectDrawSurface mine(second), theirs(dd);
    ASSERT_TRUE(mine.CreateOffscreen(4, 4, 22, false));
    ASSERT_TRUE(theirs.CreateOffscreen(4, 4, 22, false));
    // Frees the object behind second, which must not be used afterwards. The surface made from it
    // is emptied but can still be queried, while the one from the fixture's DirectDraw keeps its 4
    // x 4 x 4 = 64 bytes.
    Manager()->Release(other);
    EXPECT_FALSE(mine.IsCreated());
    EXPECT_TRUE(theirs.IsCreated());
    EXPECT_EQ(os::VideoMemoryUsed(), 4u * 4 * 4);
}

}  // namespace
