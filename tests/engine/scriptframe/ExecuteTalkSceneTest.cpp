// The script frame's talk scene and the message window's buttons: a click
// acts once however long a push button stays down, PREV pages the backlog
// back and NEXT forward, and the bar's buttons that the frame has no work
// for are locked.
#include "engine/scriptframe/ExecuteTalkScene.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/scenario/TalkManager.h"
#include "engine/scenario/TalkMessageManager.h"
#include "tests/engine/scriptframe/MenuFrameFixture.h"
#include "tools/scenariowriter/ScenarioListing.h"

namespace gloam::testing {
namespace {

using DuruZudo::CTalkManager;

constexpr int kTalkKind = 1;
constexpr int kSaveKind = 7;

// Where the test's buttons lie: the bar's along y 570 (shown while the
// pointer is on the plate, from y 560), the window's own at y 420.
constexpr POINT kSave{65, 574}, kBack{45, 574};
constexpr POINT kPrev{685, 424}, kNext{725, 424};
constexpr POINT kStory{400, 300};

// The message window of init.ini: shown and hidden at once, its plate from
// y 560 shown at once while the pointer is on it.
constexpr std::pair<const char*, const char*> kWindowKeys[] = {
    {"MsgWinFilename", "win.bmp"},  {"MsgWinPosX", "0"},
    {"MsgWinPosY", "400"},          {"MsgWinShowType", "0"},
    {"MsgWinButtonShowType", "0"},  {"MsgWinButtonPlateFilename", "plate.bmp"},
    {"MsgWinButtonPlatePosX", "0"}, {"MsgWinButtonPlatePosY", "560"},
    {"MsgFontSize", "20"},          {"MsgMaxCharNum", "40"},
    {"MsgMaxLineNum", "3"},         {"MsgStringPosX", "40"},
    {"MsgStringPosY", "460"},
};

class FrameTalkTest : public MenuFrameFixtureT<800, 600> {
protected:
    void SetUp() override {
        MenuFrameFixtureT::SetUp();
        PutPicture("win.bmp", 800, 200, Bgr{90, 30, 30});
        PutPicture("plate.bmp", 400, 40, Bgr{30, 90, 30});
        PutPicture("btn.bmp", 32, 40, Bgr{30, 30, 90});
        auto& init = TovoGameSDK4th::Base::AppFrame::GetInitializerScript();
        for (const auto& [key, value] : kWindowKeys) init.Add(key, value);
        this->dir.Write("cfg/msg_button.ini", Button("#under", "QuickSave", 5) + Button("#under", "QuickLoad", 25) +
                                                  Button("#under", "BackSelection", kBack.x - 5) +
                                                  Button("#under", "Save", kSave.x - 5) +
                                                  Button("#inner", "BackText", kPrev.x - 5, 420) +
                                                  Button("#inner", "NextText", kNext.x - 5, 420));
        std::vector<DuruZudo::ScriptCommand> records;
        scenariolisting::Failure failure;
        ASSERT_TRUE(scenariolisting::Compile("start\n3\n5 s1=\"一\"\n5 s1=\"二\"\n5 s1=\"三\"\n", &records, &failure))
            << failure.message;
        this->dir.Write("scr/T0010.txt", DuruZudo::EncodeScenario(records));
        MakeGame();
        DuruZudo::CConfigData* config = game->GetConfigData();
        config->SetMessageSpeed(100);
        config->SetEffect(false);
        config->NotifyUpdate();
        game->_CallTalkScene("scr\\T0010.txt", false, 0, 0);
        Step();
        ASSERT_EQ(SceneId(), kTalkKind);
    }
    // A push button's record in the button file: cells 16 x 8 of
    // "btn.bmp", 2 x 5.
    static std::string Button(const std::string& group, const std::string& function, int x, int y = 570) {
        return group + "\n" + function + "\nbtn.bmp\n1\n" + std::to_string(x) + " " + std::to_string(y) +
               "\n2 5\n0 0\n0 1\n0 2\n0 3\n0 4\n##\n";
    }
    CTalkManager* Talk() { return game->GetTalkManager(); }
    DuruZudo::CTalkMessageManager* Message() { return Talk()->GetMessageManager(); }
    // Frames until the message on screen stands whole.
    void UntilShown() {
        for (int i = 0; i < 120 && (Message()->IsMessageRevealing() || !Message()->GetMsgTask().IsShow()); ++i) Step();
    }
    // The story read to its third message.
    void ReadToTheThird() {
        for (int m = 0; m < 2; ++m) {
            UntilShown();
            Click(kStory.x, kStory.y);
        }
        UntilShown();
        ASSERT_FALSE(Message()->IsLogOpen());
    }
    // A click, then as many frames as a push button takes to spring back.
    void Press(POINT at) {
        Click(at.x, at.y);
        Steps(10);
    }
    int LogPage() { return Message()->IsLogOpen() ? Message()->GetLogIndex() : -1; }
};

TEST_F(FrameTalkTest, PrevPagesBackAndNextForwardOnePageAClick) {
    ReadToTheThird();
    Press(kPrev);
    EXPECT_EQ(LogPage(), 1) << "the line before the one on screen";
    Press(kPrev);
    EXPECT_EQ(LogPage(), 2);
    Press(kNext);
    EXPECT_EQ(LogPage(), 1);
    Press(kNext);
    EXPECT_EQ(LogPage(), -1) << "back at the line on screen, the backlog closes";
    EXPECT_EQ(SceneId(), kTalkKind);
}

TEST_F(FrameTalkTest, OneClickOnSaveCallsTheSaveScreenOnce) {
    UntilShown();
    const size_t scenes = game->GetGameData()->GetSceneStack().size();
    MoveTo(kSave.x, kSave.y);
    Press(kSave);
    Steps(20);
    ASSERT_EQ(SceneId(), kSaveKind);
    EXPECT_EQ(game->GetGameData()->GetSceneStack().size(), scenes + 1) << "one save screen above the talk";
    Cancel();
    Steps(30);
    EXPECT_EQ(SceneId(), kTalkKind);
}

TEST_F(FrameTalkTest, ButtonsTheFrameHasNoWorkForAreLocked) {
    UntilShown();
    for (int function : {DuruZudo::kMsgQuickSave, DuruZudo::kMsgQuickLoad, DuruZudo::kMsgBackSelection}) {
        EXPECT_TRUE(Talk()->IsMsgButtonDisabled(function)) << function;
    }
    EXPECT_FALSE(Talk()->IsMsgButtonDisabled(DuruZudo::kMsgSave));
    MoveTo(kBack.x, kBack.y);
    Press(kBack);
    EXPECT_TRUE(Talk()->IsMsgButtonDisabled(DuruZudo::kMsgBackSelection));
    EXPECT_EQ(SceneId(), kTalkKind);
}

}  // namespace
}  // namespace gloam::testing
