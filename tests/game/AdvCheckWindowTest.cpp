#include "game/AdvCheckWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tasks/StringTexture.h"
#include "game/App.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/WinUser.h"
#include "platform/window/Window.h"
#include "tests/engine/graphics/TextureFixture.h"

namespace {

// A confirmation whose pictures do not load (there are none here) asks
// through the system's message box, in English too (alone where no face
// covers Japanese): the answer is the window's result at once, and the
// window, never drawn, closes without its animation.
TEST(AdvCheckWindowTest, WithoutItsPicturesTheQuestionGoesToAMessageBox) {
    struct Case {
        int kind;
        int answer;
        const char* japanese;
        const char* english;
        int result;
    } cases[] = {
        {CAdvCheckWindow::kExit, IDYES, "ゲームを終了します。\nよろしいですか？", "Quit the game?",
         CAdvCheckWindow::kYes},
        {CAdvCheckWindow::kTitle, IDNO, "タイトルに戻ります。\nよろしいですか？", "Return to the title?",
         CAdvCheckWindow::kNo},
        {CAdvCheckWindow::kLoadFailed, IDNO, "ロードできませんでした。", "The save could not be loaded.",
         CAdvCheckWindow::kYes},
    };
    const bool japanese = gdi::HasJapaneseFace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        std::vector<std::string> asked;
        window::SetMessageBoxPolicy([&](const window::MessageBoxRequest& request) {
            asked.push_back(os::SjisToUtf8(request.text));
            return (request.type & MB_TYPEMASK) == MB_YESNO ? c.answer : IDOK;
        });
        CAdvCheckWindow check;
        check.Open(c.kind);
        window::SetMessageBoxPolicy(nullptr);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(c.english), std::string::npos) << asked[0];
        EXPECT_EQ(asked[0].find(c.japanese) != std::string::npos, japanese) << asked[0];
        EXPECT_EQ(check.GetResult(), c.result);
        EXPECT_FALSE(check.IsAnimating());
        check.Close();
        EXPECT_FALSE(check.IsOpen());
    }
}

// Characters of a Shift-JIS text, line feeds left out.
int Characters(const std::string& text) {
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if ((byte >= 0x81 && byte <= 0x9f) || byte >= 0xe0) ++i;
        if (byte != '\n') ++n;
    }
    return n;
}

// The window on the application of the test thread, on a screen of the
// game's size, with the real fonts and button sheets of its own colours.
class AdvCheckWindowScreenTest : public gloam::testing::TextureFixtureT<800, 600> {
protected:
    static constexpr gloam::testing::Bgr kYesColour{0, 0, 200}, kNoColour{200, 0, 0}, kOkColour{0, 200, 0};
    void SetUp() override {
        TextureFixtureT::SetUp();
        const std::pair<const char*, gloam::testing::Bgr> sheets[] = {
            {"obj/c_001_000", kYesColour}, {"obj/c_001_001", kNoColour}, {"obj/c_000_014", kOkColour}};
        for (const auto& [name, colour] : sheets) {
            gloam::testing::BmpSpec spec{160, 120};
            spec.colour = [colour = colour](int, int) { return colour; };
            PutBmp(name, spec);
        }
        cwd = std::make_unique<ScopedCurrentDirectory>(dir.Path());
        app = std::make_unique<CApp>();
    }
    void TearDown() override {
        app.reset();
        cwd.reset();
        TextureFixtureT::TearDown();
    }
    // The window opened and drawn frame by frame, as the game does, until
    // its animation is over.
    void OpenAndDraw(CAdvCheckWindow& check, int kind) {
        check.Open(kind);
        for (int i = 0; i < 20 && check.IsAnimating(); ++i) {
            Render(0xff000000, [&] { check.Draw(); });
            check.Update();
        }
        ASSERT_EQ(check.GetState(), CAdvCheckWindow::kOpen);
        Render(0xff000000, [&] { check.Draw(); });
    }
    uint32_t ButtonColourAt(POINT button) { return capture.At(button.x + 80, button.y + 20); }

    std::unique_ptr<ScopedCurrentDirectory> cwd;
    std::unique_ptr<CApp> app;
};

// Each notice the game can show lays out all of its text, with the real
// font, inside the part of its panel kept for the text.
TEST_F(AdvCheckWindowScreenTest, EveryNoticeFitsItsPanelWhole) {
    const RECT area = CAdvCheckWindow::kNoticeArea;
    ASSERT_FALSE(CAdvCheckWindow::Notices().empty());
    for (const CAdvCheckWindow::Notice& notice : CAdvCheckWindow::Notices()) {
        // In the languages the installed fonts draw, as its message box would say it.
        const std::string shown = window::BoxText(notice.japanese, notice.english);
        SCOPED_TRACE(os::SjisToUtf8(shown));
        CAdvCheckWindow check(app.get());
        OpenAndDraw(check, notice.kind);
        EXPECT_FALSE(check.HasResult()) << "shown, not asked by a message box";
        DuruZudo::CStringTexture& text = check.GetNoticeText();
        int laidOut = 0;
        for (int line = 0; line < text.GetLineNum(); ++line) laidOut += text.GetCharNum(line);
        EXPECT_EQ(laidOut, Characters(shown));
        int x = 0, y = 0, width = 0, height = 0;
        text.GetPos(&x, &y);
        text.GetSize(&width, &height);
        EXPECT_GT(width, 0);
        EXPECT_GE(x, area.left);
        EXPECT_GE(y, area.top);
        EXPECT_LE(x + width, area.right);
        EXPECT_LE(y + height, area.bottom);
        // The comment the player typed last stays the field's own.
        EXPECT_EQ(app->GetEditTextTexture()->GetText(), "");
    }
}

// A notice's one button is the OK picture; a question keeps yes and no.
TEST_F(AdvCheckWindowScreenTest, ANoticeAnswersWithOkAndAQuestionWithYesAndNo) {
    constexpr POINT kFirst{320, 306}, kSecond{320, 364};
    for (const CAdvCheckWindow::Notice& notice : CAdvCheckWindow::Notices()) {
        CAdvCheckWindow check(app.get());
        OpenAndDraw(check, notice.kind);
        EXPECT_EQ(ButtonColourAt(kFirst), gloam::testing::Rgb(kOkColour)) << notice.kind;
        EXPECT_NE(ButtonColourAt(kSecond), gloam::testing::Rgb(kNoColour)) << notice.kind;
    }
    app->GetConfigData()->SetConfirmWindow(true);
    CAdvCheckWindow question(app.get());
    PutBmp("obj/d_000_001", gloam::testing::BmpSpec{576, 360});
    OpenAndDraw(question, CAdvCheckWindow::kExit);
    EXPECT_EQ(ButtonColourAt(kFirst), gloam::testing::Rgb(kYesColour));
    EXPECT_EQ(ButtonColourAt(kSecond), gloam::testing::Rgb(kNoColour));
}

}  // namespace
