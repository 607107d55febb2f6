#include <algorithm>

#include "WindowFixture.h"
#include "platform/os/ShiftJis.h"

namespace window::testing {
namespace {

using PresentTest = WindowTest;

TEST_F(PresentTest, X8R8G8B8FramesAreKeptRowByRowDespitePadding) {
    HWND h = MakeWindow(4, 2);
    // Two rows of three pixels, pitch 16 bytes (one pixel of padding).
    const uint8_t pixels[32] = {
        0x11, 0x22, 0x33, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0xAA,
        0x01, 0x02, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0xAA,
    };
    ASSERT_TRUE(Present(h, Frame{pixels, 3, 2, 16, FrameFormat::kX8R8G8B8}));
    const Picture p = LastFrame(h);
    ASSERT_EQ(p.width, 3);
    ASSERT_EQ(p.height, 2);
    EXPECT_EQ(p.pixels, (std::vector<uint32_t>{0x332211, 0xFF0000, 0x00FF00, 0x030201, 0xFFFFFF, 0}));
}

TEST_F(PresentTest, R5G6B5FramesExpandToFullRange) {
    HWND h = MakeWindow(4, 1);
    const uint16_t pixels[4] = {0xF800, 0x07E0, 0x001F, 0x8410};
    ASSERT_TRUE(Present(h, Frame{pixels, 4, 1, 8, FrameFormat::kR5G6B5}));
    EXPECT_EQ(LastFrame(h).pixels, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x848284}));
}

// A frame that tells where it differs from its source's last one is converted
// only there, into the picture the window kept of the frame before that one,
// so the last frame's changes are converted too.  (The frames below claim
// less than they change, which shows what was converted.)  A frame from
// another source, or one that does not tell, is converted whole.
TEST_F(PresentTest, FramesThatTellTheirChangesAreConvertedOnlyThere) {
    HWND h = MakeWindow(3, 2);
    const int device = 0, other = 0;
    uint32_t pixels[6];
    const auto present = [&](uint32_t value, const void* source, const RowSpans* changed) {
        std::fill(std::begin(pixels), std::end(pixels), value);
        return Present(h, Frame{pixels, 3, 2, 12, FrameFormat::kX8R8G8B8, source, changed});
    };
    RowSpans first(2), second(2);
    first.Add(RECT{0, 0, 1, 1});
    second.Add(RECT{2, 1, 3, 2});
    ASSERT_TRUE(present(0xFF000011, &device, nullptr));
    ASSERT_TRUE(present(0xFF000022, &device, &first));  // no picture to reuse yet: whole
    EXPECT_EQ(LastFrame(h).pixels, (std::vector<uint32_t>(6, 0x22)));
    ASSERT_TRUE(present(0xFF000033, &device, &second));  // into the first frame's picture
    EXPECT_EQ(LastFrame(h).pixels, (std::vector<uint32_t>{0x33, 0x11, 0x11, 0x11, 0x11, 0x33}));
    ASSERT_TRUE(present(0xFF000044, &other, &second));
    EXPECT_EQ(LastFrame(h).pixels, (std::vector<uint32_t>(6, 0x44)));
    ASSERT_TRUE(present(0xFF000055, &other, &first));
    ASSERT_TRUE(present(0xFF000066, &other, nullptr));
    EXPECT_EQ(LastFrame(h).pixels, (std::vector<uint32_t>(6, 0x66)));
    ASSERT_TRUE(present(0xFF000077, &other, &first));  // the frame before the last did not tell
    EXPECT_EQ(LastFrame(h).pixels, (std::vector<uint32_t>(6, 0x77)));
}

TEST_F(PresentTest, BadFramesAndWindowsAreRefused) {
    HWND h = MakeWindow(4, 1);
    const uint32_t pixels[4] = {};
    EXPECT_FALSE(Present(h, Frame{nullptr, 4, 1, 16, FrameFormat::kX8R8G8B8}));
    EXPECT_FALSE(Present(h, Frame{pixels, 4, 1, 12, FrameFormat::kX8R8G8B8}));
    EXPECT_FALSE(Present(h, Frame{pixels, 0, 1, 16, FrameFormat::kX8R8G8B8}));
    EXPECT_FALSE(Present(h, Frame{pixels, 4, 1, 16, static_cast<FrameFormat>(21)}));
    EXPECT_FALSE(Present(nullptr, Frame{pixels, 4, 1, 16, FrameFormat::kX8R8G8B8}));
    EXPECT_TRUE(LastFrame(h).pixels.empty());
}

using MessageBoxTest = WindowTest;

TEST_F(MessageBoxTest, PolicySeesTheShiftJisTextAndAnswers) {
    std::vector<MessageBoxRequest> asked;
    SetMessageBoxPolicy([&](const MessageBoxRequest& r) {
        asked.push_back(r);
        return (r.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    });
    EXPECT_EQ(MessageBoxA(nullptr, SJIS("終了しますか？"), SJIS("確認"), MB_YESNO | MB_ICONINFORMATION), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL), IDOK);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, SJIS("終了しますか？"));
    EXPECT_EQ(asked[0].caption, SJIS("確認"));
    EXPECT_EQ(asked[1].type, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
    EXPECT_EQ(asked[1].text, "");
}

TEST_F(MessageBoxTest, UnattendedAnswersNeverRetry) {
    const std::pair<UINT, int> cases[] = {{MB_OK, IDOK},        {MB_OKCANCEL, IDOK},
                                          {MB_YESNO, IDYES},    {MB_RETRYCANCEL, IDCANCEL},
                                          {MB_YESNOCANCEL, IDYES}};
    for (auto [type, answer] : cases) EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", type), answer);
}

// Callers with an answer of their own for a box nobody saw (the installer
// asks on the terminal) learn that none was shown.
TEST_F(MessageBoxTest, TryingTellsWhenNoBoxWasShown) {
    const MessageBoxRequest request{nullptr, "text", "caption", MB_YESNO};
    EXPECT_EQ(TryMessageBox(request), 0);
    SetMessageBoxPolicy([](const MessageBoxRequest&) { return IDNO; });
    EXPECT_EQ(TryMessageBox(request), IDNO);
}

// A box's buttons answer alike in both languages; the English labels draw
// without a face for Japanese.
TEST_F(MessageBoxTest, ButtonsAnswerAlikeAndTheEnglishLabelsAreAscii) {
    const std::pair<UINT, std::vector<int>> cases[] = {
        {MB_OK, {IDOK}},
        {MB_OKCANCEL, {IDOK, IDCANCEL}},
        {MB_YESNO, {IDYES, IDNO}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
    };
    for (const auto& [type, answers] : cases) {
        for (const bool japanese : {true, false}) {
            std::vector<int> given;
            for (const BoxButton& button : BoxButtons(type | MB_ICONWARNING, japanese)) {
                given.push_back(button.answer);
                const std::string label = button.label;
                const bool ascii = std::all_of(label.begin(), label.end(),
                                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
                EXPECT_FALSE(label.empty());
                EXPECT_TRUE(japanese || ascii) << label;
            }
            EXPECT_EQ(given, answers) << type << " " << japanese;
        }
    }
}

}  // namespace
}  // namespace window::testing
