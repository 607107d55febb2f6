#include "game/AdvCheckWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graphics/DIBSection.h"
#include "engine/graphics/TextSurface.h"
#include "engine/pixel/MulTable.h"
#include "engine/tasks/StringTexture.h"
#include "game/App.h"
#include "platform/gdi/Gdi.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/WinUser.h"
#include "platform/window/Window.h"
#include "tests/engine/graphics/TextureFixture.h"
#include "tests/support/FontSetUps.h"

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
        // The text is rendered through the blend tables, as the game sets them up.
        TovoGameSDK4th::Base::Graphics::InitBlendTables();
        TextureFixtureT::SetUp();
        const std::pair<const char*, gloam::testing::Bgr> sheets[] = {
            {"obj/c_001_000", kYesColour}, {"obj/c_001_001", kNoColour}, {"obj/c_000_014", kOkColour}};
        for (const auto& [name, colour] : sheets) {
            gloam::testing::BmpSpec spec{160, 120};
            spec.colour = [colour = colour](int, int) { return colour; };
            PutBmp(name, spec);
        }
        cwd = std::make_unique<ScopedCurrentDirectory>(dir.Path());
        // The window draws on the application's frame: the only one a
        // window may have.
        frame.reset();
        app = std::make_unique<CApp>();
        ASSERT_NE(app->GetDrawFrame()->GetDevice(), nullptr);
    }
    void TearDown() override {
        app.reset();
        cwd.reset();
        TextureFixtureT::TearDown();
    }
    // One frame of the application's, captured.
    void Draw(CAdvCheckWindow& check) {
        auto* appFrame = app->GetDrawFrame();
        ASSERT_TRUE(appFrame->BeginScene());
        appFrame->Clear(0xff000000);
        check.Draw();
        ASSERT_TRUE(appFrame->EndScene());
        ASSERT_TRUE(appFrame->Present());
    }
    // The window opened and drawn frame by frame, as the game does, until
    // its animation is over.
    void OpenAndDraw(CAdvCheckWindow& check, int kind) {
        check.Open(kind);
        for (int i = 0; i < 20 && check.IsAnimating(); ++i) {
            Draw(check);
            check.Update();
        }
        ASSERT_EQ(check.GetState(), CAdvCheckWindow::kOpen);
        Draw(check);
    }
    uint32_t ButtonColourAt(POINT button) { return capture.At(button.x + 80, button.y + 20); }

    std::unique_ptr<ScopedCurrentDirectory> cwd;
    std::unique_ptr<CApp> app;
};

// Each notice the game can show lays out all of its text, with the real
// font, inside the part of its panel kept for the text: one part a language,
// in the languages the installed fonts draw, the first above the second.
TEST_F(AdvCheckWindowScreenTest, EveryNoticeFitsItsPanelWhole) {
    const RECT area = CAdvCheckWindow::kNoticeArea;
    ASSERT_FALSE(CAdvCheckWindow::Notices().empty());
    for (const CAdvCheckWindow::Notice& notice : CAdvCheckWindow::Notices()) {
        const std::vector<std::string_view> texts = window::BoxTextParts(notice.japanese, notice.english);
        SCOPED_TRACE(notice.english);
        CAdvCheckWindow check(app.get());
        OpenAndDraw(check, notice.kind);
        EXPECT_FALSE(check.HasResult()) << "shown, not asked by a message box";
        const std::span<DuruZudo::CStringTexture> parts = check.GetNoticeParts();
        ASSERT_EQ(parts.size(), texts.size());
        int above = area.top;
        for (size_t i = 0; i < parts.size(); ++i) {
            DuruZudo::CStringTexture& part = parts[i];
            int laidOut = 0;
            for (int line = 0; line < part.GetLineNum(); ++line) laidOut += part.GetCharNum(line);
            EXPECT_EQ(laidOut, Characters(std::string(texts[i]))) << os::SjisToUtf8(std::string(texts[i]));
            int x = 0, y = 0, width = 0, height = 0;
            part.GetPos(&x, &y);
            part.GetSize(&width, &height);
            EXPECT_GT(width, 0);
            EXPECT_GE(x, area.left);
            EXPECT_GE(y, above);
            EXPECT_LE(x + width, area.right);
            EXPECT_LE(y + height, area.bottom);
            above = y + height;
        }
        // The comment the player typed last stays the field's own.
        EXPECT_EQ(app->GetEditTextTexture()->GetText(), "");
    }
}

// The rows of a notice's area that hold ink (a pixel other than the panel's
// own), in runs from top to bottom: one run a line of text.
struct InkRun {
    int top, bottom;  // the first row and the row past the last
};

std::vector<InkRun> InkRuns(const gloam::testing::FrameCapture& capture, const RECT& area) {
    const uint32_t panel = capture.At(area.left, area.top);
    std::vector<InkRun> runs;
    for (int y = area.top; y < area.bottom; ++y) {
        bool ink = false;
        for (int x = area.left; x < area.right && !ink; ++x) ink = capture.At(x, y) != panel;
        if (!ink) continue;
        if (!runs.empty() && runs.back().bottom == y)
            ++runs.back().bottom;
        else
            runs.push_back({y, y + 1});
    }
    return runs;
}

int Lines(const char* text) { return 1 + static_cast<int>(std::count(text, text + std::strlen(text), '\n')); }

// With the real fonts, the two languages of a notice read as two parts: every
// line stands on its own, and a blank line's height (at least the height of
// a line of the Japanese) parts the Japanese from the English, more than any
// two lines of one language are apart.
TEST_F(AdvCheckWindowScreenTest, ANoticesLanguagesStandABlankLineApart) {
    if (!gdi::HasJapaneseFace()) GTEST_SKIP() << "no face for Japanese: the notice is in English alone";
    for (const CAdvCheckWindow::Notice& notice : CAdvCheckWindow::Notices()) {
        SCOPED_TRACE(notice.english);
        CAdvCheckWindow check(app.get());
        OpenAndDraw(check, notice.kind);
        const std::vector<InkRun> runs = InkRuns(capture, CAdvCheckWindow::kNoticeArea);
        const int japanese = Lines(notice.japanese);
        ASSERT_EQ(static_cast<int>(runs.size()), japanese + Lines(notice.english)) << "a line touches another";
        int lineHeight = 0, widestGapInAPart = 0;
        for (int i = 0; i < japanese; ++i) lineHeight = std::max(lineHeight, runs[i].bottom - runs[i].top);
        for (size_t i = 1; i < runs.size(); ++i)
            if (static_cast<int>(i) != japanese)
                widestGapInAPart = std::max(widestGapInAPart, runs[i].top - runs[i - 1].bottom);
        const int between = runs[japanese].top - runs[japanese - 1].bottom;
        EXPECT_GE(between, lineHeight);
        EXPECT_GT(between, widestGapInAPart);
    }
}

namespace Graphics2D = TovoGameSDK4th::Base::Graphics::Graphics2D;

// Where the ink of a text drawn in `font` lies, relative to its first cell's
// top-left corner: drawn white on black with room all round, nothing cut.
RECT InkOf(const Graphics2D::CFont& font, const std::string& text) {
    const SIZE size = font.GetTextSize(text);
    const int room = static_cast<int>(size.cy);
    Graphics2D::CDIBSection dib;
    dib.SetAutoRestore(false);
    const int width = static_cast<int>(size.cx) + 2 * room, height = static_cast<int>(size.cy) + 2 * room;
    if (!dib.Create(width, height, false, false, TovoGameSDK4th::Base::Graphics::PixelFormat::R8G8B8, true) ||
        !dib.Fill(0xff000000))
        return RECT{};
    Graphics2D::CFont white = font;
    white.SetColor(0xffffffff);
    white.SetTransparent(true);
    white.DrawText(dib.GetDC(), room, room, text);
    dib.ReleaseDC();
    GdiFlush();
    Graphics2D::CSurfaceLocker lock(&dib);
    RECT ink{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (dib.GetBits()[y * dib.GetPitch() + 3 * x] == 0) continue;
            ink = RECT{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x + 1),
                       std::max<LONG>(ink.bottom, y + 1)};
        }
    return RECT{ink.left - room, ink.top - room, ink.right - room, ink.bottom - room};
}

// Every character of every notice, in the languages the fonts of this
// process draw, is rendered as the notice lays it out (its font and its
// style's supersampling) into a picture that holds all of its ink from top
// to bottom: the Latin letters of a Japanese face reach below the face's
// cell.  (Across, a character's picture is its advance wide: a crossbar may
// lose a sample of the supersampling there.)
TEST_F(AdvCheckWindowScreenTest, EveryNoticeCharacterKeepsItsInk) {
    for (const CAdvCheckWindow::Notice& notice : CAdvCheckWindow::Notices()) {
        SCOPED_TRACE(notice.english);
        CAdvCheckWindow check(app.get());
        OpenAndDraw(check, notice.kind);
        std::string cut;
        for (DuruZudo::CStringTexture& part : check.GetNoticeParts()) {
            const int scale = 1 << part.GetTextVariant();
            Graphics2D::CFont font = part.GetFont();
            for (int line = 0; line < part.GetLineNum(); ++line) {
                for (int i = 0; i < part.GetCharNum(line); ++i) {
                    std::string character;
                    part.GetCharString(line, i, &character);
                    Graphics2D::CTextSurface surface;
                    surface.m_Font = font;
                    ASSERT_TRUE(surface.Create(character, Graphics2D::TextPlain, part.GetTextVariant(),
                                               TovoGameSDK4th::Base::Graphics::PixelFormat::X8R8G8B8, false));
                    Graphics2D::CFont large = font;
                    large.SetSize(font.GetSize().cy * scale, font.GetSize().cx * scale);
                    const RECT ink = InkOf(large, character);
                    const SIZE size = surface.GetSize();
                    if (ink.top < 0 || ink.bottom > size.cy * scale)
                        cut += " \"" + os::SjisToUtf8(character) + "\" (ink rows " + std::to_string(ink.top) + " to " +
                               std::to_string(ink.bottom) + " of " + std::to_string(size.cy * scale) + ")";
                }
            }
        }
        EXPECT_EQ(cut, "") << "characters whose ink is cut";
    }
}

// The same with DejaVu alone and with DejaVu and the IPA faces.
TEST(AdvCheckWindowInkTest, InEitherFontSetUp) {
    if (!gloam::testing::PassInEachFontSetUp("AdvCheckWindowScreenTest.EveryNoticeCharacterKeepsItsInk"))
        GTEST_SKIP() << "DejaVu Sans or an IPA face is missing";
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
