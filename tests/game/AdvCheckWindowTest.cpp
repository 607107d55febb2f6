#include "game/AdvCheckWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/ShiftJis.h"
#include "platform/window/WinUser.h"
#include "platform/window/Window.h"

namespace {

// A confirmation whose pictures do not load (there are none here) asks
// through the system's message box: the answer is the window's result at
// once, and the window, never drawn, closes without its animation.
TEST(AdvCheckWindowTest, WithoutItsPicturesTheQuestionGoesToAMessageBox) {
    struct Case {
        int kind;
        int answer;
        const char* question;
        int result;
    } cases[] = {
        {CAdvCheckWindow::kExit, IDYES, "ゲームを終了します。\nよろしいですか？", CAdvCheckWindow::kYes},
        {CAdvCheckWindow::kTitle, IDNO, "タイトルに戻ります。\nよろしいですか？", CAdvCheckWindow::kNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        std::vector<std::string> asked;
        window::SetMessageBoxPolicy([&](const window::MessageBoxRequest& request) {
            asked.push_back(os::SjisToUtf8(request.text));
            return (request.type & MB_TYPEMASK) == MB_YESNO ? c.answer : IDOK;
        });
        CAdvCheckWindow check;
        check.Open(c.kind);
        window::SetMessageBoxPolicy(nullptr);
        EXPECT_EQ(asked, std::vector<std::string>{c.question});
        EXPECT_EQ(check.GetResult(), c.result);
        EXPECT_FALSE(check.IsAnimating());
        check.Close();
        EXPECT_FALSE(check.IsOpen());
    }
}

}  // namespace
