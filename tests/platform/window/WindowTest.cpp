/*
 * Drives the window layer, mostly headless, through creation, activation, minimising, list boxes,
 * window text and start-up. The WindowTest fixture starts the layer and registers a class whose
 * procedure stores its messages in the Recorder. A test then creates windows or injects native
 * events, pumps the queue with PumpAll and checks what was stored. Reading the Recorder also
 * empties it, so a check covers what arrived since the last read. The two start-up tests shut the
 * layer down and start it again themselves.
 */
#include <cstring>
#include <future>
#include <thread>

#include "WindowFixture.h"
#include "platform/os/ShiftJis.h"
#include "tests/support/TempDir.h"

namespace window::testing {
namespace {

using WindowsTest = WindowTest;

TEST_F(WindowsTest, GameWindowHasTheRequestedClientAreaAndBecomesActive) {
    HWND h = MakeWindow(800, 600);
    ASSERT_NE(h, nullptr);
    RECT client;
    ASSERT_TRUE(GetClientRect(h, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(GetActiveWindow(), h);
    // No pump has run yet, so WM_CREATE and both activation messages must reach the procedure
    // inside CreateWindowExA itself.
    const auto seen = Recorder::Get().Take();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].message, WM_CREATE);
    // Activation arrives in the order the engine's hooks expect.
    std::vector<UINT> activation;
    for (const Seen& s : seen)
        if (s.message == WM_ACTIVATEAPP || s.message == WM_ACTIVATE) activation.push_back(s.message);
    EXPECT_EQ(activation, (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE}));
}

TEST_F(WindowsTest, ClientOriginFollowsTheFrame) {
    HWND h = MakeWindow(320, 240);
    RECT r;
    GetWindowRect(h, &r);
    POINT p{0, 0};
    ClientToScreen(h, &p);
    RECT adjusted{0, 0, 0, 0};
    // Adjusting an empty rectangle leaves the frame alone, with left and top negative. If left
    // came out as -3, a window at x 100 would have its client area at 100 + 3 = 103.
    AdjustWindowRectEx(&adjusted, 0x90CA0000, FALSE, 0);
    EXPECT_EQ(p.x, r.left - adjusted.left);
    EXPECT_EQ(p.y, r.top - adjusted.top);
    ScreenToClient(h, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

// Filters both kinds in one pass because Recorder::Only keeps a single kind and throws the rest
// away, which would lose the order between the two.
std::vector<Seen> Activation() {
    std::vector<Seen> out;
    for (const Seen& s : Recorder::Get().Take())
        if (s.message == WM_ACTIVATE || s.message == WM_ACTIVATEAPP) out.push_back(s);
    return out;
}

TEST_F(WindowsTest, FocusLossAndGainDeliverActivationMessages) {
    HWND h = MakeWindow();
    PumpAll();
    // Creating the window already produced activation messages; they are dropped here so that the
    // count of two below belongs to the focus loss.
    Recorder::Get().Take();
    events::Focus(h, false);
    PumpAll();
    auto seen = Activation();
    ASSERT_EQ(seen.size(), 2u);
    // Losing focus tells the window first and the application second; gaining it runs the other
    // way round. The low word of WM_ACTIVATE's wparam holds the state, so the high word is left
    // out of the comparison.
    EXPECT_EQ(seen[0].message, WM_ACTIVATE);
    EXPECT_EQ(LOWORD(seen[0].wparam), WA_INACTIVE);
    EXPECT_EQ(seen[1].message, WM_ACTIVATEAPP);
    EXPECT_EQ(seen[1].wparam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    events::Focus(h, true);
    PumpAll();
    seen = Activation();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(seen[0].wparam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(seen[1].message, WM_ACTIVATE);
    EXPECT_EQ(LOWORD(seen[1].wparam), WA_ACTIVE);
}

TEST_F(WindowsTest, NativeMinimiseAsksThroughSystemCommandAndRestores) {
    HWND h = MakeWindow();
    PumpAll();
    Recorder::Get().Take();
    events::Minimized(h);
    PumpAll();
    EXPECT_TRUE(IsIconic(h));
    // Only empties the whole recorder, so a WM_SYSCOMMAND sent while minimising is gone after this
    // line. The single one counted further down therefore comes from the restore.
    auto sizes = Recorder::Get().Only(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wparam, SIZE_MINIMIZED);
    events::Restored(h);
    PumpAll();
    EXPECT_FALSE(IsIconic(h));
    EXPECT_EQ(Recorder::Get().Only(WM_SYSCOMMAND).size(), 1u);
    // The echo of our own restore asks nothing.
    events::Restored(h);
    PumpAll();
    EXPECT_TRUE(Recorder::Get().Only(WM_SYSCOMMAND).empty());
}

TEST_F(WindowsTest, ClassesRegisterOnceAndTheListBoxIsASystemClass) {
    WNDCLASSEXA wc{};
    EXPECT_TRUE(GetClassInfoExA(nullptr, "LISTBOX", &wc));
    EXPECT_NE(wc.lpfnWndProc, nullptr);
    EXPECT_TRUE(GetClassInfoExA(nullptr, "Recording", &wc));
    // The fixture has already registered this name, so offering the filled-in structure again must
    // fail with 0.
    wc.lpszClassName = "Recording";
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    EXPECT_FALSE(GetClassInfoExA(nullptr, "Missing", &wc));
    EXPECT_EQ(CreateWindowExA(0, "Missing", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

// The list box's own procedure, to which SubclassProc forwards what it receives. It must be set
// before SubclassProc is installed, or the first message would be forwarded to null.
WNDPROC g_listBoxProc = nullptr;
int g_hooked = 0;

LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == LB_ADDSTRING) ++g_hooked;
    return CallWindowProcA(g_listBoxProc, h, m, w, l);
}

TEST_F(WindowsTest, SubclassedListBoxKeepsItsStrings) {
    HWND lb = CreateWindowExA(0, "LISTBOX", SJIS("デバッグ表示"), 0x10EF0100, 0, 0, 300, 150, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(lb, nullptr);
    g_listBoxProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(lb, GWLP_WNDPROC));
    SetWindowLongPtrA(lb, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc));
    g_hooked = 0;
    // LB_ADDSTRING answers with the index of the new string, so two additions to an empty box give
    // 0 and then 1.
    EXPECT_EQ(SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one")), 0);
    EXPECT_EQ(SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(SJIS("二"))), 1);
    EXPECT_EQ(g_hooked, 2);
    const LRESULT count = SendMessageA(lb, LB_GETCOUNT, 0, 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0), 1);
    EXPECT_EQ(ListBoxSelection(lb), 1);
    EXPECT_EQ(ListBoxStrings(lb), (std::vector<std::string>{"one", SJIS("二")}));
    // Two strings make 0 and 1 the valid indexes, so 5 is refused with LB_ERR.
    EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, 5, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_RESETCONTENT, 0, 0), LB_OKAY);
    EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(ListBoxSelection(lb), -1);
}

TEST_F(WindowsTest, ListBoxTakesLinesFromOtherThreads) {
    HWND lb = CreateWindowExA(0, "LISTBOX", "", WS_VISIBLE, 0, 0, 300, 150, nullptr, nullptr,
                              nullptr, nullptr);
    // The worker's SendMessageA waits until the thread that owns the box handles the message.
    // Calling sender.get() without pumping first would leave both threads waiting for each other,
    // hence the loop that polls with a zero timeout.
    auto sender = std::async(std::launch::async, [lb] {
        return SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("from worker"));
    });
    // The owner answers while it pumps.
    while (sender.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) PumpAll();
    EXPECT_EQ(sender.get(), 0);
    EXPECT_EQ(ListBoxStrings(lb), (std::vector<std::string>{"from worker"}));
}

TEST_F(WindowsTest, ListBoxPainterDrawsTheStrings) {
    // This painter fills the picture with the number of strings, so a first pixel of 2 shows that
    // it ran after both additions.
    SetListBoxPainter([](const std::vector<std::string>& strings, int, int width, int height) {
        Picture p;
        p.width = width;
        p.height = height;
        p.pixels.assign(static_cast<size_t>(width * height), static_cast<uint32_t>(strings.size()));
        return p;
    });
    HWND lb = CreateWindowExA(0, "LISTBOX", "", WS_VISIBLE, 0, 0, 30, 20, nullptr, nullptr,
                              nullptr, nullptr);
    SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
    SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
    PumpAll();
    const Picture shown = LastFrame(lb);
    // Stops the test here if no picture was made, because the next line reads pixels[0].
    ASSERT_EQ(shown.width, 30);
    EXPECT_EQ(shown.pixels[0], 2u);
}

TEST_F(WindowsTest, WindowTextRoundTripsAndTruncates) {
    HWND h = MakeWindow();
    SetWindowTextA(h, SJIS("ゲーム"));
    char buffer[260];
    EXPECT_EQ(GetWindowTextA(h, buffer, sizeof buffer), static_cast<int>(std::strlen(SJIS("ゲーム"))));
    EXPECT_STREQ(buffer, SJIS("ゲーム"));
    // A buffer of 3 holds two bytes and the terminator. The first character takes two bytes in
    // Shift-JIS, so the cut falls after it and the result is 2.
    EXPECT_EQ(GetWindowTextA(h, buffer, 3), 2);
    // A null window reports length 0 and still writes the terminator, which clears the two bytes
    // left by the call above.
    EXPECT_EQ(GetWindowTextA(nullptr, buffer, 3), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(WindowsTest, StyleReadsVisibilityAndUserDataHoldsAPointer) {
    HWND h = MakeWindow();
    // MakeWindow's default style 0x90CA0000 includes the WS_VISIBLE bit 0x10000000; hiding the
    // window must clear that bit in the stored style.
    EXPECT_TRUE(GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE);
    int object = 0;
    SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtrA(h, GWLP_USERDATA)), &object);
    ShowWindow(h, SW_HIDE);
    EXPECT_FALSE(GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE);
}

// One thread starts the layer while another already calls into it (which
// starts the layer itself when nobody has): both find it started, and it
// makes windows of its own classes after.  Run under the thread sanitizer.
TEST_F(WindowsTest, StartsOnceWhileAnotherThreadCallsIn) {
    // The fixture has already started the layer, so it is shut down first; otherwise neither
    // thread would meet a layer that is not running.
    window::Shutdown();
    std::thread starter([] { EXPECT_TRUE(window::Startup(window::Backend::kHeadless)); });
    std::thread caller([] { EXPECT_TRUE(window::IsHeadless()); });
    starter.join();
    caller.join();
    EXPECT_TRUE(window::IsHeadless());
    const HWND h = CreateWindowExA(0, "LISTBOX", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(IsWindow(h));
}

// SDL asked for on a display it cannot use (no server there): the layer
// makes no window, so that a program never runs unseen, and says why.  The
// next start (after Shutdown) has forgotten it.
TEST_F(WindowsTest, ADisplayThatCannotBeUsedMakesNoWindowAndSaysWhy) {
    const auto makeList = [] {
        return CreateWindowExA(0, "LISTBOX", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    };
    window::Shutdown();
    {
        const ScopedEnv driver("SDL_VIDEODRIVER", "x11"), display("DISPLAY", ":65000"),
            bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/gloam-test-bus");
        EXPECT_FALSE(window::Startup(window::Backend::kSdl));
    }
    // The failed start is remembered: a plain Startup still returns false after the block with the
    // changed variables has ended, and does not fall back to a headless layer.
    EXPECT_FALSE(window::Startup());
    EXPECT_NE(window::StartupFailure().find("SDL video failed"), std::string::npos) << window::StartupFailure();
    EXPECT_EQ(makeList(), nullptr);
    window::Shutdown();
    EXPECT_TRUE(window::Startup(window::Backend::kHeadless));
    EXPECT_EQ(window::StartupFailure(), "");
    EXPECT_TRUE(IsWindow(makeList()));
}

}  // namespace
}  // namespace window::testing
