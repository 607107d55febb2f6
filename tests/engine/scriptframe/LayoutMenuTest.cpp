// The shared parts of the layout-driven menu screens on a real frame: the
// standard buttons and their hover effects, the first-button-only rule, the
// confirmation box with the title and exit buttons and the cancel key, the
// exit fade, page selection with the page-show objects, damaged layouts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/scriptframe/GameScript_MessageBoxTask.h"
#include "engine/scriptframe/LayoutMenu.h"
#include "engine/tasks/ZoomMotionTexture.h"
#include "tests/engine/scriptframe/MenuFrameFixture.h"
#include "tests/support/LogCapture.h"

namespace gloam::testing {
namespace {

using DuruZudo::CLayoutMenu;

// A screen made of nothing but the shared parts.
class MenuUnderTest : public DuruZudo::IExecuteScene, public DuruZudo::INotifyUpdateConfig {
public:
    void Initialize() override {
        menu.pagesOfCategory = [this](int) { return pages; };
        menu.Initialize(Get(), this);
        read = menu.ReadLayout("cfg\\Menu.ini", nullptr);
        menu.SelectCategory(0);
    }
    void Update() override { menu.Update(); }
    void Draw() override { menu.Draw(); }
    void Restore() override { menu.Restore(); }
    void Finalize() override { menu.Finalize(); }
    void OnUpdateConfig(DuruZudo::CConfigData*) override {}

    CLayoutMenu menu;
    int pages = 3;
    bool read = false;
};

// A button record at (x, y) on "btn.bmp" (1 x 5 cells of 16 x 8), with the
// hover picture `hover` at (hx, hy).
std::string Button(const std::string& key, int x, int y, const std::string& hover = "hov.bmp", int hx = 100,
                   int hy = 0, int kind = 1) {
    return key + "\nbtn.bmp\n" + std::to_string(x) + " " + std::to_string(y) +
           "\n1 5\n0 0\n0 1\n0 2\n0 3\n0 4\n" + hover + "\n" + std::to_string(hx) + " " + std::to_string(hy) +
           "\n0 0\n0 0\n" + std::to_string(kind) + "\n##\n";
}

constexpr const char* kBox =
    "#msgbox_exit\nbox.bmp\n20 20\n1 1\n0 0\nyes.bmp\n30 60\n1 3\n0 0\n0 1\n0 2\n0 2\n0 2\n"
    "no.bmp\n80 60\n1 3\n0 0\n0 1\n0 2\n0 2\n0 2\n##\n"
    "#msgbox_gototitle\nbox.bmp\n20 20\n1 1\n0 0\nyes.bmp\n30 60\n1 3\n0 0\n0 1\n0 2\n0 2\n0 2\n"
    "no.bmp\n80 60\n1 3\n0 0\n0 1\n0 2\n0 2\n0 2\n##\n";

class LayoutMenuTest : public MenuFrameFixture {
protected:
    void SetUp() override {
        MenuFrameFixture::SetUp();
        PutMenuPictures();
        PutPicture("ps.bmp", 8, 8, Bgr{0, 0, 250});
        dir.Write("cfg/MessageBox.ini", kBox);
        factory.make = [this] {
            auto* screen = new MenuUnderTest;
            screen->Set(game.get());
            screen->pages = pages;
            return screen;
        };
    }
    // The frame with the layout, the menu opened as user scene 1.
    void OpenMenu(const std::string& layout, int confirm = 0) {
        dir.Write("cfg/Menu.ini", layout);
        MakeGame();
        game->GetConfigData()->SetConfigData(14, confirm);
        game->GetConfigData()->SetConfigData(13, 1);
        Open(-1);
        ASSERT_NE(Screen(), nullptr);
    }
    MenuUnderTest* Screen() { return dynamic_cast<MenuUnderTest*>(Scene()); }
    CLayoutMenu& Menu() { return Screen()->menu; }
    int TopKind() {
        const auto* top = game->GetGameData()->GetSceneStackTop();
        return top != nullptr ? top->kind : -100;
    }

    int pages = 3;
};

TEST_F(LayoutMenuTest, ButtonsWithTheSameHoverPictureAndPlaceShareOneEffect) {
    OpenMenu(Button("#button_sub_page01", 0, 0) + Button("#button_sub_page02", 20, 0) +
             Button("#button_sub_page03", 40, 0, "hov.bmp", 100, 20) + Button("#button_sub_page04", 60, 0, "none.bmp"));
    DuruZudo::CLayoutHoverSet& hover = *Menu().GetHoverSet();
    EXPECT_EQ(hover.GetShare(20), -1);
    EXPECT_EQ(hover.GetShare(21), 20);
    EXPECT_EQ(hover.GetShare(22), -1) << "another place";
    ASSERT_NE(hover.GetEffect(20), nullptr);
    EXPECT_EQ(hover.GetEffect(21), hover.GetEffect(20));
    EXPECT_NE(hover.GetEffect(22), hover.GetEffect(20));
    EXPECT_EQ(hover.GetEffect(23), nullptr) << "a hover picture that does not load";
    // Entering the second button shows the shared effect.
    MoveTo(24, 4);
    EXPECT_TRUE(hover.GetEffect(20)->IsShowing());
    // Over the third, the shared one hides and the third's shows.
    MoveTo(44, 4);
    EXPECT_TRUE(hover.GetEffect(20)->IsHiding());
    EXPECT_TRUE(hover.GetEffect(22)->IsShowing());
    // Away from every button everything hides.
    MoveTo(150, 110);
    EXPECT_TRUE(hover.GetEffect(22)->IsHiding());
}

TEST_F(LayoutMenuTest, OnlyTheFirstButtonUnderThePointerReacts) {
    OpenMenu(Button("#button_sub_page03", 10, 10, "hov.bmp", 100, 0) +
             Button("#button_sub_page02", 10, 10, "hov.bmp", 100, 40));
    EXPECT_EQ(Menu().GetPage(), 0);
    MoveTo(12, 12);
    EXPECT_TRUE(Menu().GetHoverSet()->GetEffect(21)->IsShowing()) << "index 21 comes first";
    EXPECT_FALSE(Menu().GetHoverSet()->GetEffect(22)->IsShow());
    Click(12, 12);
    EXPECT_EQ(Menu().GetPage(), 1);
    EXPECT_TRUE(Menu().GetButton(21)->IsDown());
    EXPECT_FALSE(Menu().GetButton(22)->IsDown());
}

TEST_F(LayoutMenuTest, TitleWithoutConfirmationJumpsAtOnce) {
    OpenMenu(Button("#button_gototitle", 0, 0), 0);
    Click(4, 4);
    EXPECT_EQ(TopKind(), DuruZudo::kSceneClearJumpTitle);
}

TEST_F(LayoutMenuTest, TitleWithConfirmationAsksAndNoSetsTitleAndExitUp) {
    OpenMenu(Button("#button_gototitle", 0, 0) + Button("#button_gotoexit", 0, 20), 1);
    Click(4, 4);
    EXPECT_EQ(TopKind(), -1);
    ASSERT_TRUE(Menu().GetBox()->IsActive());
    EXPECT_EQ(Menu().GetBox()->GetKind(), CLayoutMenu::kBoxTitle);
    EXPECT_TRUE(Menu().GetButton(6)->IsDown());
    // While the box shows, the menu buttons do not react.
    Click(4, 24);
    EXPECT_FALSE(Menu().GetButton(7)->IsDown());
    Steps(16);
    ASSERT_EQ(Menu().GetBox()->GetState(), DuruZudo::CGameScript_MessageBoxTask::Open);
    Click(85, 65);  // no
    EXPECT_EQ(Menu().GetBox()->GetState(), DuruZudo::CGameScript_MessageBoxTask::Closing);
    EXPECT_FALSE(Menu().GetButton(6)->IsDown());
    EXPECT_FALSE(Menu().GetButton(7)->IsDown());
    EXPECT_EQ(TopKind(), -1);
    // Once closed, title again and yes: the title comes.
    Steps(16);
    Click(4, 4);
    Steps(16);
    Click(35, 65);  // yes
    EXPECT_EQ(TopKind(), DuruZudo::kSceneClearJumpTitle);
}

TEST_F(LayoutMenuTest, CancelClosesAnOpenBoxInsteadOfLeaving) {
    OpenMenu(Button("#button_gotoexit", 0, 20), 1);
    Click(4, 24);
    ASSERT_TRUE(Menu().GetBox()->IsActive());
    EXPECT_EQ(Menu().GetBox()->GetKind(), CLayoutMenu::kBoxExit);
    // While it opens the cancel key does nothing.
    Cancel();
    EXPECT_EQ(Menu().GetBox()->GetState(), DuruZudo::CGameScript_MessageBoxTask::Opening);
    Steps(16);
    Cancel();
    EXPECT_EQ(Menu().GetBox()->GetState(), DuruZudo::CGameScript_MessageBoxTask::Closing);
    EXPECT_FALSE(Menu().GetButton(7)->IsDown());
    EXPECT_EQ(TopKind(), -1);
    Steps(16);
    Cancel();
    EXPECT_EQ(TopKind(), DuruZudo::kSceneNormal) << "the screen returned";
}

TEST_F(LayoutMenuTest, ExitConfirmedFadesToBlackThenClosesOnce) {
    OpenMenu(Button("#button_gotoexit", 0, 20) + Button("#button_sub_page02", 40, 0), 0);
    Click(4, 24);
    ASSERT_TRUE(Menu().IsExitFading());
    // The pointer no longer reaches any button.
    Click(44, 4);
    EXPECT_EQ(Menu().GetPage(), 0);
    Steps(60 - 4);  // the fade counted 3 frames above
    EXPECT_EQ(app.closes, 0);
    Step();
    EXPECT_EQ(Menu().GetExitFadeValue(), 255);
    EXPECT_EQ(app.closes, 1);
    Steps(5);
    EXPECT_EQ(app.closes, 1);
    DrawFrame();
    for (int y = 0; y < kScreenH; y += 7) {
        for (int x = 0; x < kScreenW; x += 7) ASSERT_EQ(capture.At(x, y), 0u) << x << "," << y;
    }
    // Cancel does not stop it.
    Cancel();
    EXPECT_TRUE(Menu().IsExitFading());
    EXPECT_EQ(TopKind(), -1);
}

std::string PageShow(int category, int page) {
    return "#page_show_object\n" + std::to_string(category) + " " + std::to_string(page) + "\nps.bmp\n70 70\n1 1\n0 0\n##\n";
}

TEST_F(LayoutMenuTest, APageShowObjectShowsOnlyOnItsCategoryAndPage) {
    // Records outside the 10 x 10 pages address no slot and are skipped.
    OpenMenu(PageShow(1, 2) + PageShow(10, 0) + PageShow(0, 10) + PageShow(-1, 5) + PageShow(3, -1) +
             Button("#button_sub_page01", 0, 0) + Button("#button_sub_page05", 0, 10));
    int held = 0;
    for (int slot = 0; slot < CLayoutMenu::kPageShowCount; ++slot) held += Menu().GetPageShowObject(slot) != nullptr;
    EXPECT_EQ(held, 1);
    auto* object = Menu().GetPageShowObject(12);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetBright(), 0);
    Menu().SelectCategory(1);
    EXPECT_EQ(Menu().GetCategory(), 1);
    EXPECT_EQ(Menu().GetPage(), 0);
    EXPECT_EQ(object->GetBright(), 0);
    Menu().SelectPage(2);
    EXPECT_EQ(object->GetBright(), 255);
    DrawFrame();
    EXPECT_EQ(capture.At(72, 72), 0xfa0000u);
    Menu().SelectCategory(0);
    Menu().SelectPage(2);
    EXPECT_EQ(object->GetBright(), 0);
    DrawFrame();
    EXPECT_EQ(capture.At(72, 72), 0u);
    // Three pages: the fifth page button is locked and dark.
    EXPECT_TRUE(Menu().GetButton(24)->IsDisable());
    EXPECT_EQ(Menu().GetButton(24)->GetBright(), 0);
    EXPECT_FALSE(Menu().GetButton(20)->IsDisable());
}

TEST_F(LayoutMenuTest, DamagedLayoutsDegrade) {
    // Objects: one loads, one names a missing picture, one is cut short
    // (no picture name at all); unknown records are passed over.
    OpenMenu("#object\nps.bmp\n1 1\n1 1\n0 0\n##\n#object\nmissing.bmp\n0 0\n1 1\n0 0\n##\n#object\n##\n"
             "#no_such_record\n#button_return\n1 1\n##\n" +
             Button("#button_return", 100, 100) + "#button_init\nbtn.bmp\n0 0\n1 5\n##\n");
    EXPECT_TRUE(Screen()->read);
    EXPECT_EQ(Menu().GetObjects().size(), 1u);
    EXPECT_TRUE(Menu().GetButton(8)->HasButton());
    EXPECT_FALSE(Menu().GetButton(0)->HasButton()) << "\"#button_init\" has no standard index";
    Click(104, 104);
    EXPECT_EQ(TopKind(), DuruZudo::kSceneNormal) << "return";
}

// A screen takes the first 100 "#object" and "#page_show_object" records of
// its layout; the rest are passed over without a look at their pictures and
// told in the file's one log line.
TEST_F(LayoutMenuTest, ObjectRecordsPastWhatAScreenHoldsAreLeftOut) {
    LogCapture logs;
    std::string layout;
    for (int i = 0; i < 150; ++i) layout += "#object\nps.bmp\n" + std::to_string(i) + " 1\n1 1\n0 0\n##\n";
    for (int i = 0; i < 120; ++i) layout += PageShow(i % 10, i / 10 % 10);
    OpenMenu(layout + Button("#button_return", 100, 100));
    EXPECT_EQ(Menu().GetObjects().size(), size_t{CLayoutMenu::kObjectCount});
    EXPECT_EQ(Menu().GetObjects().back()->GetPos().x, 99);
    EXPECT_NE(Menu().GetPageShowObject(99), nullptr);
    EXPECT_TRUE(Menu().GetButton(8)->HasButton()) << "the records after them are read";
    int told = 0;
    for (const std::string& line : logs.Lines()) {
        if (line.find("Menu.ini: left out") == std::string::npos) continue;
        ++told;
        EXPECT_NE(line.find("50 \"#object\" records past the first 100, 20 \"#page_show_object\" records past the "
                            "first 100"),
                  std::string::npos)
            << line;
    }
    EXPECT_EQ(told, 1);
}

TEST_F(LayoutMenuTest, WithoutALayoutOnlyTheCancelKeyWorks) {
    MakeGame();
    Open(-1);
    ASSERT_NE(Screen(), nullptr);
    EXPECT_FALSE(Screen()->read);
    Click(4, 4);
    DrawFrame();
    EXPECT_EQ(TopKind(), -1);
    Cancel();
    EXPECT_EQ(TopKind(), DuruZudo::kSceneNormal);
}

TEST_F(LayoutMenuTest, HoverKinds) {
    MakeGame();
    DuruZudo::CLayoutHoverSet set(game->GetTexturePool(), 8);
    const std::type_info* kinds[] = {
        &typeid(DuruZudo::CNullMotionTexture),       &typeid(DuruZudo::CFadeMotionTexture),
        &typeid(DuruZudo::CZoomFade10MotionTexture), &typeid(DuruZudo::CZoomFade9MotionTexture),
        &typeid(DuruZudo::CZoomFade12MotionTexture), &typeid(DuruZudo::CZoomFade11MotionTexture),
        &typeid(DuruZudo::CNullMotionTexture),
    };
    const int numbers[] = {0, 1, 2, 3, 4, 5, 9};
    for (int i = 0; i < 7; ++i) {
        set.Set(i, "hov.bmp", POINT{i, 0}, numbers[i]);
        ASSERT_NE(set.GetEffect(i), nullptr) << i;
        EXPECT_EQ(typeid(*set.GetEffect(i)), *kinds[i]) << numbers[i];
        EXPECT_FALSE(set.GetEffect(i)->IsShow());
        EXPECT_EQ(set.GetEffect(i)->GetFrame(), 20);
    }
    // Setting a slot again gives its old texture back; outside the table nothing.
    const size_t held = game->GetTexturePool()->GetCount();
    set.Set(0, "hov.bmp", POINT{0, 0}, 1);
    set.Set(8, "hov.bmp", POINT{0, 0}, 1);
    set.Set(-1, "hov.bmp", POINT{0, 0}, 1);
    EXPECT_EQ(game->GetTexturePool()->GetCount(), held);
    set.Release();
}

// A confirmation box placed beyond any screen is held where a screen could
// show it, and the file's line tells it; the box slides open from there
// (its place and the slide's offset overflowed before).
TEST_F(LayoutMenuTest, ABoxBeyondAnyScreenIsHeldAndSlidesOpen) {
    LogCapture logs;
    dir.Write("cfg/MessageBox.ini",
              "#msgbox_exit\nbox.bmp\n20 -2147483648\n1 1\n0 0\n"
              "yes.bmp\n2147483647 60\n1 3\n0 0\n0 1\n0 2\n0 2\n0 2\n##\n");
    DuruZudo::CTexturePool pool;
    {
        DuruZudo::CGameScript_MessageBoxTask box(&pool, 160, 120);
        EXPECT_EQ(box.GetLayout(0).pos.y, -16384);
        EXPECT_EQ(box.GetLayout(0).buttons[0].pos.x, 16384);
        ASSERT_TRUE(box.Load(0));
        box.Show();
        for (int frame = 0; frame < 20; ++frame) {
            box.Update();
            Render(0xff000000, [&] { box.Draw(); });
        }
        EXPECT_TRUE(box.IsActive());
    }
    EXPECT_TRUE(logs.Has("cfg\\MessageBox.ini: held #msgbox_exit y -2147483648 to -16384..16384, "
                         "#msgbox_exit button 0 x 2147483647 to -16384..16384"));
}

// Every number of the boxes' file at an end of int: places held to where a
// screen shows them, divisions to at least one and at most a picture's
// pixels, cells to the division's; each value told once, in lines of whole
// entries, however many there are.  The boxes open and draw on them.
TEST_F(LayoutMenuTest, EveryNumberOfTheBoxesIsHeldAndTold) {
    constexpr int kKinds = 5, kButtons = DuruZudo::CGameScript_MessageBoxTask::kButtonCount;
    const char* kinds[kKinds] = {"#msgbox_exit", "#msgbox_gototitle", "#msgbox_moresave", "#msgbox_savefailed",
                                 "#msgbox_loadfailed"};
    for (const std::string n : {"2147483647", "-2147483648"}) {
        SCOPED_TRACE(n);
        const std::string pair = n + " " + n + "\n";
        std::string file;
        for (const char* kind : kinds) {
            file += std::string(kind) + "\nbox.bmp\n" + pair + pair + pair;
            for (int b = 0; b < kButtons; ++b) file += "yes.bmp\n" + pair + pair + pair + pair + pair + pair + pair;
            file += "##\n";
        }
        dir.Write("cfg/MessageBox.ini", file);
        LogCapture logs;
        DuruZudo::CTexturePool pool;
        {
            DuruZudo::CGameScript_MessageBoxTask box(&pool, 160, 120);
            const auto& layout = box.GetLayout(0);
            const bool high = n[0] != '-';
            EXPECT_EQ(layout.grid.cx, high ? 16384 : 1);
            EXPECT_EQ(layout.cell.x, high ? 16383 : 0);
            EXPECT_EQ(layout.buttons[9].cells[4].y, high ? 16383 : 0);
            for (int kind = 0; kind < kKinds; ++kind) {
                ASSERT_TRUE(box.Load(kind));
                box.Show();
                for (int frame = 0; frame < 3; ++frame) {
                    box.SetInput(80, 60, frame == 2);
                    box.Update();
                    Render(0xff000000, [&] { box.Draw(); });
                }
            }
        }
        // Two values for each place, division and cell: of the box, and of
        // each button (five cells).
        const int values = kKinds * (2 * 3 + kButtons * 2 * 7);
        std::set<std::string> told;
        int entries = 0;
        for (const std::string& line : logs.Lines()) {
            constexpr std::string_view kHead = "cfg\\MessageBox.ini: held ";
            if (line.rfind(kHead, 0) != 0) continue;
            EXPECT_LE(line.size(), 1023u);
            std::string_view rest = std::string_view(line).substr(kHead.size());
            for (size_t end; !rest.empty(); rest = end == std::string_view::npos ? "" : rest.substr(end + 2)) {
                end = rest.find(", ");
                const std::string entry(rest.substr(0, end));
                EXPECT_NE(entry.find(" " + n + " to "), std::string::npos) << entry;
                told.insert(entry.substr(0, entry.find(" " + n)));
                ++entries;
            }
        }
        EXPECT_EQ(entries, values);
        EXPECT_EQ(static_cast<int>(told.size()), values) << "each value once";
    }
}

}  // namespace
}  // namespace gloam::testing
