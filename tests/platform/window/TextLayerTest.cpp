// The window layer's use of the text layer: the screen mode, device contexts
// and the list box picture.
#include "WindowFixture.h"
#include "platform/gdi/WinGdi.h"
#include "platform/os/ShiftJis.h"

using namespace window;
using namespace window::testing;
using WindowTextTest = WindowTest;

// One device context is held across both mode changes, so the sizes and depth it reports must
// follow the current mode and not the one in force when GetDC ran.
TEST_F(WindowTextTest, TextLayerHearsEveryScreenMode) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const DisplayMode desktop = DesktopMode();
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), static_cast<int>(desktop.width));
    ASSERT_TRUE(SetDisplayMode(800, 600, 16));
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 800);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 600);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    ASSERT_TRUE(RestoreDisplayMode());
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), static_cast<int>(desktop.width));
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);  // already gone
    // No window in this test has the handle 0x7777, so GetDC must refuse it with null rather than
    // fall back to the screen.
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x7777)), nullptr);
}

TEST_F(WindowTextTest, ListBoxShowsItsJapaneseStringsByDefault) {
    HWND lb = CreateWindowExA(0, "LISTBOX", "", WS_VISIBLE, 0, 0, 120, 60, nullptr, nullptr,
                              nullptr, nullptr);
    SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(SJIS("デバッグ表示")));
    PumpAll();
    const Picture shown = LastFrame(lb);
    ASSERT_EQ(shown.width, 120);
    int ink = 0;
    // The mask drops the top byte so that colour alone counts, and the comparison adds 0 or 1,
    // which makes ink the number of non-white pixels.
    for (uint32_t p : shown.pixels) ink += (p & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(ink, 20) << "the text left no mark on the white box";
}
