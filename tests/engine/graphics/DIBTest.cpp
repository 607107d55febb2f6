/*
 * Checks the surfaces that hold pictures for 2D drawing: loading, creating, refusing bad requests,
 * restoring and handing out device contexts. The plain, GDI and DirectDraw surfaces and the
 * CSurface facade share the ISurface interface, so ExpectLoaded can check them alike, pixel by
 * pixel, against colours computed from the BmpSpec. Pictures are written to a temporary directory
 * and loaded by path. The screen depth is a global setting that decides what the desktop format
 * becomes, so it has to be set before Create or Restore asks for it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/DIB.h"
#include "engine/graphics/DDSurface.h"
#include "engine/graphics/DIBSection.h"
#include "engine/graphics/DirectDraw.h"
#include "engine/graphics/SurfaceImage.h"
#include "engine/pixel/Blit.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/VideoMemory.h"
#include "platform/window/Window.h"
#include "tests/support/BmpFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace TovoGameSDK4th::Base::Graphics;
using namespace TovoGameSDK4th::Base::Graphics::Graphics2D;
using gloam::testing::BmpSpec;

// The formats that pictures are converted to here. PixelFormat::A8 has no converter, and
// LoadFailuresLeaveTheSurfaceReleased expects a load into it to fail.
constexpr int kFormats[] = {20, 21, 22, 23, 24, 25, 26, 27, 29, 30};

class DIBTest : public ::testing::Test {
protected:
    // Puts the default mode back, since a depth set by SetDepth would otherwise carry over into
    // the next test.
    void TearDown() override { gdi::SetScreenMode(gdi::ScreenMode{}); }
    std::string Put(const std::string& name, const std::string& bytes) {
        dir.Write(name, bytes);
        return dir.EnginePath() + "\\" + name;
    }
    static void SetDepth(uint32_t bits) {
        gdi::ScreenMode mode;
        mode.bitsPerPixel = bits;
        gdi::SetScreenMode(mode);
    }
    TempDir dir;
    gloam::testing::LogCapture log;
};

// The surface pixel (x, y) must be the pixel class's conversion of the
// picture pixel (a same-layout 32-bit copy keeps the fourth byte).
void ExpectLoaded(ISurface& s, const BmpSpec& spec, int format) {
    // A failed ASSERT in this helper returns from the helper alone; the calling test goes on with
    // its next statement.
    ASSERT_TRUE(s.IsCreated());
    ASSERT_EQ(s.GetFormat(), format);
    ASSERT_EQ(s.GetSize().cx, spec.width);
    ASSERT_EQ(s.GetSize().cy, spec.height);
    // Keeps the surface locked for the whole walk, since GetBits is read for each pixel, and
    // unlocks it on the way out.
    CSurfaceLocker lock(&s);
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            const auto c = gloam::testing::ExpectedColour(spec, x, y);
            // The fourth byte differs from column to column, 0x43 at x = 3, so a 32-bit copy that
            // loses or shifts it is noticed.
            uint8_t source[4] = {c.b, c.g, c.r, static_cast<uint8_t>(0x40 + x)};
            // Calls the lambda with the pixel class that belongs to the format number. An ASSERT
            // inside it ends just that call, so the loops go on to the next pixel.
            WithPixelClass(format, [&]<class D>() {
                D expected;
                if (spec.bits == 32) expected.ConvertFrom(PixelAt<CPixelX8R8G8B8>(source));
                else expected.ConvertFrom(PixelAt<CPixelR8G8B8>(source));
                const uint8_t* p = s.GetBits() + y * s.GetPitch() + x * D::kBytes;
                ASSERT_EQ(std::memcmp(p, &expected, D::kBytes), 0) << "format " << format << " at " << x << "," << y;
            });
        }
    }
}

TEST_F(DIBTest, EveryFormatLoadsEveryDepthWithAndWithoutKeyAndPlane) {
    for (int bits : {8, 24, 32}) {
        BmpSpec spec;
        spec.bits = bits, spec.width = 5, spec.height = 3;
        // The same picture is stored twice. Only the q file has an .alp file of the same name
        // beside it, and that is what makes a load produce an alpha plane.
        const std::string plain = Put("p" + std::to_string(bits) + ".bmp", gloam::testing::MakeBmp(spec));
        const std::string planed = Put("q" + std::to_string(bits) + ".bmp", gloam::testing::MakeBmp(spec));
        dir.Write("q" + std::to_string(bits) + ".alp", gloam::testing::MakeAlp(5, 3));
        for (int format : kFormats) {
            for (bool key : {false, true}) {
                for (const std::string* path : {&plain, &planed}) {
                    const bool withPlane = path == &planed;
                    CDIB dib;
                    CSurface surface;
                    ASSERT_TRUE(dib.Load(*path, key, format, false));
                    ASSERT_TRUE(surface.Load(*path, key, format, false));
                    for (ISurface* s : {static_cast<ISurface*>(&dib), static_cast<ISurface*>(&surface)}) {
                        ExpectLoaded(*s, spec, format);
                        EXPECT_EQ(s->IsColorKey(), key);
                        ASSERT_EQ(s->HasAlpha(), withPlane);
                        if (!withPlane) continue;
                        // Alpha rows are not padded, unlike colour rows, so one index walks the
                        // whole plane: i = 7 is column 2 of row 1.
                        ASSERT_EQ(s->GetAlphaPitch(), 5);
                        for (int i = 0; i < 15; ++i)
                            ASSERT_EQ(s->GetAlphaBits()[i], gloam::testing::FixtureAlpha(i % 5, i / 5));
                    }
                }
            }
        }
    }
}

TEST_F(DIBTest, GdiAccessLoadsIntoADIBSection) {
    BmpSpec spec;
    spec.width = 7, spec.height = 2;
    const std::string path = Put("p.bmp", gloam::testing::MakeBmp(spec));
    for (int format : {20, 21, 22, 23, 24, 25, 26, 29, 30}) {
        CSurface surface;
        ASSERT_TRUE(surface.Load(path, false, format, true)) << format;
        // The last argument of Load asks for GDI access, which makes the facade choose a DIB
        // section inside. The facade still reports its own type to callers.
        EXPECT_EQ(surface.GetInner()->GetSurfaceType(), SurfaceDIBSection);
        EXPECT_EQ(surface.GetSurfaceType(), SurfaceFacade);
        EXPECT_NE(surface.GetBitmap(), nullptr);
        ExpectLoaded(surface, spec, format);
    }
}

TEST_F(DIBTest, CreateLaysOutPaddedRowsAndStartsCleared) {
    CDIB dib;
    ASSERT_TRUE(dib.Create(5, 2, false, false, PixelFormat::R8G8B8, false));
    // Five pixels of three bytes make 15, padded to 16, so the two rows cleared below take 32
    // bytes.
    EXPECT_EQ(dib.GetPitch(), 16);
    EXPECT_FALSE(dib.HasAlpha());
    for (int i = 0; i < 32; ++i) ASSERT_EQ(dib.GetBits()[i], 0);
    ASSERT_TRUE(dib.Create(3, 4, true, true, PixelFormat::A8R8G8B8, false));
    EXPECT_TRUE(dib.HasAlpha());
    EXPECT_TRUE(dib.IsColorKey());
    EXPECT_EQ(dib.GetAlphaPitch(), 3);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(dib.GetAlphaBits()[i], 0);
    // The second Create replaced the first surface, and the manager must still hold a single entry
    // for it.
    EXPECT_EQ(CSurfaceManager::GetInstance()->CountOf(&dib), 1);
    dib.Release();
    EXPECT_FALSE(dib.IsCreated());
    EXPECT_EQ(CSurfaceManager::GetInstance()->CountOf(&dib), 0);
    // Has to come before Create, so that the surface is not entered in the manager.
    dib.SetAutoRestore(false);
    ASSERT_TRUE(dib.Create(1, 1, false, false, PixelFormat::R5G6B5, false));
    EXPECT_EQ(CSurfaceManager::GetInstance()->CountOf(&dib), 0);
}

TEST_F(DIBTest, CreateRefusesWhatCannotHoldPixels) {
    SetDepth(8);  // a desktop depth without a format leaves 103 unresolved
    // The rows fail for different reasons: a format that gives no pixel layout, a zero or negative
    // side, or too large a size. In the last row four pixels of four bytes make 16 bytes, and 16 *
    // 0x40000000 wraps to 0 in 32 bits, so the product alone cannot be relied on to show the
    // overflow.
    struct Case {
        int w, h, format;
    } cases[] = {{4, 4, 103}, {4, 4, 99}, {4, 4, 0}, {0, 4, 22}, {4, -1, 22}, {100000, 4, 22}, {4, 0x40000000, 21}};
    for (const Case& c : cases) {
        CDIB dib;
        CDIBSection section;
        EXPECT_FALSE(dib.Create(c.w, c.h, true, false, c.format, false)) << c.w << "x" << c.h << " " << c.format;
        EXPECT_FALSE(section.Create(c.w, c.h, true, false, c.format, false));
        EXPECT_FALSE(dib.IsCreated());
        EXPECT_EQ(dib.GetPitch(), 0);
        EXPECT_EQ(CSurfaceManager::GetInstance()->CountOf(&dib), 0);
    }
}

TEST_F(DIBTest, DesktopFormatFollowsTheScreenDepthAndIsAskedAgainOnRestore) {
    struct Case {
        uint32_t depth;
        int format;
    } cases[] = {{16, 23}, {15, 23}, {24, 20}, {32, 22}};
    for (const Case& c : cases) {
        SetDepth(c.depth);
        CDIB dib;
        ASSERT_TRUE(dib.Create(2, 2, false, false, kDesktopFormat, false));
        EXPECT_EQ(dib.GetFormat(), c.format);
    }
    SetDepth(16);
    CDIB dib;
    ASSERT_TRUE(dib.Create(2, 2, true, false, kDesktopFormat, false));
    SetDepth(32);
    // The surface was made as format 23 at 16 bits. Restore must keep the request for the desktop
    // format, not the answer it once got, to arrive at 22 now.
    ASSERT_TRUE(dib.Restore());
    EXPECT_EQ(dib.GetFormat(), PixelFormat::X8R8G8B8);
    EXPECT_TRUE(dib.HasAlpha());
}

TEST_F(DIBTest, RestoreReadsALoadedPictureAgain) {
    BmpSpec spec;
    spec.width = 4, spec.height = 3;
    CDIB dib;
    ASSERT_TRUE(dib.Load(Put("p.bmp", gloam::testing::MakeBmp(spec)), false, PixelFormat::X8R8G8B8, false));
    // Wipes the pixels, so that only a new read of the file can make the check below succeed.
    dib.Clear();
    ASSERT_TRUE(dib.Restore());
    ExpectLoaded(dib, spec, PixelFormat::X8R8G8B8);
    CDIB empty;
    EXPECT_FALSE(empty.Restore());
}

TEST_F(DIBTest, LoadFailuresLeaveTheSurfaceReleased) {
    CSurface surface;
    EXPECT_FALSE(surface.Load(dir.EnginePath() + "\\missing.bmp", false, 22, false));
    EXPECT_EQ(surface.GetInner(), nullptr);
    EXPECT_FALSE(surface.IsCreated());
    const std::string path = Put("p.bmp", gloam::testing::MakeBmp(BmpSpec{}));
    CDIB dib;
    EXPECT_FALSE(dib.Load(path, false, PixelFormat::A8, false));  // a format without a converter
    EXPECT_FALSE(dib.IsCreated());
    EXPECT_EQ(CSurfaceManager::GetInstance()->CountOf(&dib), 0);
}

TEST_F(DIBTest, SectionHandsOutOneDeviceContextAtATime) {
    CDIBSection section;
    EXPECT_EQ(section.GetDC(), nullptr);
    ASSERT_TRUE(section.Create(8, 2, false, false, PixelFormat::R5G6B5, false));
    HDC first = section.GetDC();
    ASSERT_NE(first, nullptr);
    // Asking again ends the first context and makes a new one, so a caller must not keep an older
    // handle.
    HDC second = section.GetDC();
    ASSERT_NE(second, nullptr);
    // The first context is gone (its handle may come back as the second one:
    // handles are addresses, and the allocator reuses them).
    if (second != first) {
        EXPECT_EQ(GetDeviceCaps(first, BITSPIXEL), 0);
    }
    // GDI draws into the section's rows, top row first.
    HGDIOBJ brush = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(second, brush);
    PatBlt(second, 0, 0, 8, 1, PATCOPY);
    // The context goes first because GDI does not delete a brush that is still selected into one.
    section.ReleaseDC();
    DeleteObject(brush);
    // Red 255 is kept in five bits as 31 and read back as 31 * 8 = 248, or F8, with the low bits
    // zero. Row 1 is still black, which shows that y = 0 is the first row in memory.
    EXPECT_EQ(section.GetPixel(3, 0), 0xFFF80000u);
    EXPECT_EQ(section.GetPixel(3, 1), 0xFF000000u);
}

TEST_F(DIBTest, FacadeChoosesItsInnerSurface) {
    CSurface surface;
    ASSERT_TRUE(surface.Create(4, 4, false, false, 22, false));
    EXPECT_EQ(surface.GetInner()->GetSurfaceType(), SurfaceDIB);
    surface.SetUseDirectDraw(true);  // no DirectDraw object for this thread's window
    ASSERT_TRUE(surface.Create(4, 4, false, false, 22, true));
    // DirectDraw was asked for but cannot be had, so the facade falls back, and the request for
    // GDI access leads it to a section instead of a plain DIB.
    EXPECT_EQ(surface.GetInner()->GetSurfaceType(), SurfaceDIBSection);
    surface.Release();
    EXPECT_EQ(surface.GetInner(), nullptr);
    EXPECT_EQ(surface.GetSize().cx, 0);
    // Without an inner surface the facade answers calls itself, with a zero size and a failed
    // lock.
    EXPECT_FALSE(surface.Lock());
}

// With DirectDraw for the surface's window the facade keeps its pixels in a
// DirectDraw surface; the blit frame's nested locks reach it once.
TEST_F(DIBTest, DirectDrawSurfaceHoldsALoadedPicture) {
    window::Startup(window::Backend::kHeadless);
    os::ResetVideoMemory();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "SurfaceOwner";
    RegisterClassExA(&wc);
    HWND hwnd = CreateWindowExA(0, "SurfaceOwner", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(CDirectDrawManager::GetInstance()->Initialize(hwnd));
    {
        // The inner block ends the life of both surfaces before the DirectDraw object and the
        // window system are taken down.
        BmpSpec spec;
        spec.width = 5, spec.height = 3;
        dir.Write("p.alp", gloam::testing::MakeAlp(5, 3));
        CSurface surface;
        surface.SetWindow(hwnd);
        surface.SetUseDirectDraw(true);
        ASSERT_TRUE(surface.Load(Put("p.bmp", gloam::testing::MakeBmp(spec)), false, PixelFormat::R5G6B5, false));
        ASSERT_EQ(surface.GetInner()->GetSurfaceType(), SurfaceDDSurface);
        ExpectLoaded(surface, spec, PixelFormat::R5G6B5);
        EXPECT_TRUE(surface.HasAlpha());
        CDIB copy;
        ASSERT_TRUE(copy.Create(5, 3, false, false, PixelFormat::R5G6B5, false));
        ASSERT_TRUE(copy.ConvertBlit(&surface, 0, 0, surface.WholeRect(), 255));
        // The loaded surface has an alpha plane and the copy has none, so the top byte is set to
        // FF on the expected side to compare the colours alone.
        EXPECT_EQ(copy.GetPixel(4, 2), surface.GetPixel(4, 2) | 0xFF000000u);
        ASSERT_TRUE(surface.Create(2, 2, false, false, PixelFormat::X8R8G8B8, false));
        EXPECT_EQ(surface.GetPixel(1, 1), 0xFF000000u);  // starts cleared
    }
    CDirectDrawManager::GetInstance()->Release(hwnd);
    os::ResetVideoMemory();
    window::Shutdown();
}

}  // namespace
