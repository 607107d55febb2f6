// The message manager: the order in which its Update carries out the
// requests, the backlog, the wait mark, the buttons by function and what a
// save records and restores.
#include "engine/scenario/TalkMessageManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "MessageLayerFixture.h"
#include "tests/support/IntegerFieldVariants.h"
#include "platform/os/ShiftJis.h"

namespace {

using DuruZudo::CTalkMessageManager;
using DuruZudo::CTalkMsgWinTask;
using DuruZudo::MSG_INFO;
using DuruZudo::TalkMessageManagerData;
using os::Utf8ToSjis;

// The literals of this source are UTF-8 while the layer keeps Shift-JIS, so both strings are
// converted here. A check on a stored Japanese text must convert its literal too; plain ASCII such
// as "m60" has the same bytes in both and is compared directly.
MSG_INFO Message(const std::string& utf8Text, const std::string& name = "") {
    MSG_INFO m;
    m.name = Utf8ToSjis(name);
    m.text = Utf8ToSjis(utf8Text);
    m.param[0] = 100;
    return m;
}

// The host the manager asks whether the player is skipping. A test sets the flag directly, and the
// answer changes with the next question.
class Skipper : public DuruZudo::ITalkMessageHost {
public:
    bool IsSkipping() override { return skipping; }
    bool skipping = false;
};

// Each test gets a new manager over a small window layout and drives it by calling Update itself,
// so every frame count below is a count of updates. Tests that need other keys or another button
// file build a further manager on the same configuration.
class TalkMessageManagerTest : public msgtest::MessageLayerTest {
protected:
    // The keys and the button file are written before the configuration and the manager are made,
    // because a manager takes its layout from them when it is built. A test that changes them
    // later has to build a new manager to see the change.
    void SetUp() override {
        MessageLayerTest::SetUp();
        // The tests' screen points come from these places: the window starts at y 400, its plate
        // at y 560 and the wait mark at 700, 560. Four mark cells at a speed of 0.25 give the cell
        // test its pattern.
        Keys({{"MsgWinFilename", frameFile}, {"MsgWinPosX", "0"}, {"MsgWinPosY", "400"},
              {"MsgWinShowType", "2"}, {"MsgWinButtonShowType", "1"},
              {"MsgWinButtonPlateFilename", plateFile}, {"MsgWinButtonPlatePosX", "0"},
              {"MsgWinButtonPlatePosY", "560"}, {"MsgWaitMarkFilename", markFile},
              {"MsgWaitMarkPattern", "4"}, {"MsgWaitMarkSpeed", "0.25"}, {"MsgWaitMarkPosX", "700"},
              {"MsgWaitMarkPosY", "560"}, {"MsgFontSize", "20"}, {"MsgMaxCharNum", "40"},
              {"MsgMaxLineNum", "3"}, {"MsgStringPosX", "40"}, {"MsgStringPosY", "460"}});
        // The inner buttons are numbered from 20 in file order, Skip 20 and Voice 21, and those
        // under the window from 0, Save 0. Auto is left out on purpose of the lookups that must
        // fail.
        PutCfg("msg_button.ini", ButtonRecord("#inner", "Skip", 2, 600, 420, 0) +
                                     ButtonRecord("#under", "Save", 1, 10, 570, 1) +
                                     ButtonRecord("#inner", "Voice", 1, 640, 420, 1));
        config = MakeConfig();
        manager = std::make_unique<CTalkMessageManager>(config.get(), false);
        manager->Set(&host);
        // Every character at once, so a reveal takes a frame or two.
        manager->SetShowWait(0);
    }
    // The manager holds plain pointers to the configuration and the host, so it goes first, before
    // the configuration and the base fixture.
    void TearDown() override {
        manager.reset();
        config.reset();
        MessageLayerTest::TearDown();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) manager->Update();
    }
    int WindowState() { return manager->GetWinTask().GetState(); }
    // Updates until the text stands whole (a guard of 60 frames).
    void UntilShown() {
        // Running out of the 60 frames reports nothing by itself; the expectations after the call
        // have to catch a text that never stood whole.
        for (int i = 0; i < 60 && (manager->IsMessageRevealing() || !manager->GetMsgTask().IsShow()); ++i) Frames(1);
    }

    // Declared before the manager, so that it outlives it even without TearDown.
    Skipper host;
    std::unique_ptr<DuruZudo::CConfigData> config;
    std::unique_ptr<CTalkMessageManager> manager;
};

// ShowMessage alone is enough to bring up the window: it puts in the request to open as well as
// the one to reveal, and the reveal stays pending until the window stands.
TEST_F(TalkMessageManagerTest, ShowMessageWaitsForTheOpeningWindow) {
    manager->SetMessage(Message("こんにちは"));
    manager->ShowMessage();
    EXPECT_EQ(manager->GetWindowRequest(), CTalkMessageManager::kWindowOpen);
    EXPECT_EQ(manager->GetMessageRequest(), CTalkMessageManager::kMessageReveal);
    EXPECT_TRUE(manager->IsMessageActive());
    EXPECT_TRUE(manager->IsWindowOpening());
    // The window needs 15 updates to open. The reveal request must survive each of them, or the
    // text would be lost while the window moves.
    for (int frame = 1; frame <= 15; ++frame) {
        Frames(1);
        EXPECT_FALSE(manager->GetMsgTask().IsShow()) << frame;
        EXPECT_EQ(manager->GetMessageRequest(), CTalkMessageManager::kMessageReveal) << frame;
    }
    // The 15th update brings the window to its place, but the text is taken up only by the 16th.
    // With a show wait of 0 that one update is enough.
    EXPECT_EQ(WindowState(), CTalkMsgWinTask::kShown);
    EXPECT_TRUE(manager->GetData().windowShown);
    Frames(1);
    EXPECT_TRUE(manager->GetMsgTask().IsShow());
    EXPECT_EQ(manager->GetMessageRequest(), CTalkMessageManager::kMessageNone);
    EXPECT_TRUE(manager->GetData().messageShown);
    // A message without a voice file counts as having finished its voice.
    EXPECT_TRUE(manager->IsVoiceDone());
}

TEST_F(TalkMessageManagerTest, HideWindowHidesTheTextFirst) {
    // The hide's look is laid out with the text.
    manager->SetHideWait(0);
    manager->SetHideMotion(1, 4);
    // Both requests are of the kind that acts at once, so a single update gives a standing window
    // with a whole text to start from.
    manager->RequestOpenWindowNow();
    manager->SetMessage(Message("一行目"));
    manager->ShowMessageNow();
    Frames(1);
    ASSERT_EQ(WindowState(), CTalkMsgWinTask::kShown);
    ASSERT_TRUE(manager->GetMsgTask().IsShow());
    // One call leaves two requests. The text's is carried out first, and the window's has to stay
    // pending until the text is gone.
    manager->HideWindow();
    EXPECT_EQ(manager->GetWindowRequest(), CTalkMessageManager::kWindowClose);
    EXPECT_EQ(manager->GetMessageRequest(), CTalkMessageManager::kMessageHide);
    Frames(1);
    EXPECT_TRUE(manager->IsMessageHiding());
    EXPECT_EQ(WindowState(), CTalkMsgWinTask::kShown);
    EXPECT_EQ(manager->GetWindowRequest(), CTalkMessageManager::kWindowClose);
    // The hide's length is not fixed here. It must only take at least one frame, with the window
    // still standing in the update that removes the text.
    int frames = 0;
    while (manager->GetMsgTask().IsShow() && frames < 30) Frames(1), ++frames;
    EXPECT_GT(frames, 0);
    EXPECT_EQ(WindowState(), CTalkMsgWinTask::kShown);
    Frames(1);
    EXPECT_EQ(WindowState(), CTalkMsgWinTask::kClosing);
    // The saved state follows the request and not the motion: a save made while the window is
    // still closing already records it as gone.
    EXPECT_FALSE(manager->GetData().windowShown);
    // Closing is over within 15 more updates, the length of the opening.
    Frames(15);
    EXPECT_EQ(WindowState(), CTalkMsgWinTask::kHidden);
    EXPECT_FALSE(manager->IsWindowActive());
}

// The requests and predicates as the player sees them, frame by frame.
TEST_F(TalkMessageManagerTest, RequestsAndPredicates) {
    // The rows build on each other, with no update between them, so the requests only pile up. A
    // request to act at once (2) is not weakened by a later ordinary one (1), and a hide finds no
    // shown text to act on and leaves the request to show it.
    const struct {
        const char* name;
        void (CTalkMessageManager::*call)();
        int windowRequest, messageRequest;
        bool windowActive, messageActive;
    } steps[] = {
        {"open", &CTalkMessageManager::RequestOpenWindow, 1, 0, true, false},
        {"open at once wins", &CTalkMessageManager::RequestOpenWindowNow, 2, 0, true, false},
        {"open again keeps at once", &CTalkMessageManager::RequestOpenWindow, 2, 0, true, false},
        {"reveal", &CTalkMessageManager::ShowMessage, 2, 1, true, true},
        {"whole", &CTalkMessageManager::ShowMessageNow, 2, 2, true, true},
        {"reveal keeps whole", &CTalkMessageManager::ShowMessage, 2, 2, true, true},
        {"hide does nothing before the text shows", &CTalkMessageManager::HideMessage, 2, 2, true, true},
    };
    manager->SetMessage(Message("テキスト"));
    for (const auto& s : steps) {
        (manager.get()->*s.call)();
        EXPECT_EQ(manager->GetWindowRequest(), s.windowRequest) << s.name;
        EXPECT_EQ(manager->GetMessageRequest(), s.messageRequest) << s.name;
        EXPECT_EQ(manager->IsWindowActive(), s.windowActive) << s.name;
        EXPECT_EQ(manager->IsMessageActive(), s.messageActive) << s.name;
    }
    // One update carries out both: the window stands and the text is whole, with no motion or
    // reveal left over.
    Frames(1);
    EXPECT_EQ(WindowState(), CTalkMsgWinTask::kShown);
    EXPECT_TRUE(manager->GetMsgTask().IsShow());
    EXPECT_FALSE(manager->IsMessageRevealing());
    EXPECT_FALSE(manager->IsWindowMoving());
    // Unlike HideWindow, which spreads over many frames, this takes text and window away in the
    // same update.
    manager->HideWindowNow();
    EXPECT_EQ(manager->GetWindowRequest(), CTalkMessageManager::kWindowCloseNow);
    EXPECT_EQ(manager->GetMessageRequest(), CTalkMessageManager::kMessageHideNow);
    Frames(1);
    EXPECT_FALSE(manager->GetMsgTask().IsShow());
    EXPECT_EQ(WindowState(), CTalkMsgWinTask::kHidden);
    EXPECT_FALSE(manager->IsMessageActive());
    EXPECT_FALSE(manager->IsWindowActive());
}

// The wait mark stands beside a whole text only: not while it is revealed,
// nor while it is hidden.
TEST_F(TalkMessageManagerTest, WaitMarkBesideAWholeTextOnly) {
    // The window is opened beforehand, so the reveal can begin with the first update after
    // ShowMessage.
    manager->RequestOpenWindowNow();
    Frames(1);
    // The fixture's wait of 0 would show the ten characters whole at once; with 1 the text is
    // still being revealed after one update.
    manager->SetShowWait(1);
    // A hide that takes frames: its look is laid out with the text.
    manager->SetHideWait(1);
    manager->SetHideMotion(1, 4);
    manager->SetMessage(Message("あいうえおかきくけこ"));
    manager->ShowMessage();
    Frames(1);
    ASSERT_TRUE(manager->IsMessageRevealing());
    EXPECT_FALSE(manager->GetWaitMark().IsShow());
    UntilShown();
    // The mark may come one update later than the whole text.
    Frames(1);
    EXPECT_TRUE(manager->GetWaitMark().IsShow());
    manager->HideMessage();
    Frames(1);
    EXPECT_TRUE(manager->IsMessageHiding());
    // The mark is checked after each update of the hide, including the one in which the text goes,
    // and once more after it.
    for (int i = 0; i < 40 && manager->GetMsgTask().IsShow(); ++i) {
        Frames(1);
        EXPECT_FALSE(manager->GetWaitMark().IsShow()) << "frame " << i;
    }
    EXPECT_FALSE(manager->GetMsgTask().IsShow());
    Frames(1);
    EXPECT_FALSE(manager->GetWaitMark().IsShow());
}

TEST_F(TalkMessageManagerTest, WaitMarkCellsFollowItsSpeed) {
    auto& mark = manager->GetWaitMark();
    // Shown directly, as the mark would otherwise wait for a whole text.
    mark.Show();
    std::string cells;
    // At 0.25 of a cell per update each cell lasts four updates, so the four cells take 16. The
    // cell is read before the update, so 20 readings make one full round and the first cell again.
    for (int i = 0; i < 20; ++i) {
        cells += static_cast<char>('0' + mark.GetCell());
        mark.Update();
    }
    EXPECT_EQ(cells, "00001111222233330000");
}

// The first message shows that the mark does appear beside a whole text, so its absence later is
// due to the unfinished second one.
TEST_F(TalkMessageManagerTest, WithTheBacklogOpenTextAndWaitMarkStandStill) {
    manager->RequestOpenWindowNow();
    manager->SetMessage(Message("古いメッセージ"));
    manager->ShowMessageNow();
    Frames(2);
    EXPECT_TRUE(manager->GetWaitMark().IsShow());
    manager->HideMessageNow();
    Frames(1);
    manager->SetShowWait(1);
    manager->SetMessage(Message("新しいメッセージです"));
    manager->ShowMessage();
    Frames(1);
    ASSERT_TRUE(manager->IsMessageRevealing());
    manager->OpenLog();
    ASSERT_TRUE(manager->IsLogOpen());
    // Ten characters at a wait of 1 would be done long before 50 updates, so a text that is still
    // being revealed has really stood still.
    Frames(50);
    EXPECT_TRUE(manager->IsMessageRevealing());
    EXPECT_FALSE(manager->GetWaitMark().IsShow());
    // Closing the backlog lets the held reveal run on to its end, without a new request.
    manager->CloseLog();
    UntilShown();
    EXPECT_FALSE(manager->IsMessageRevealing());
}

TEST_F(TalkMessageManagerTest, BacklogKeepsTheNewestSixty) {
    // SetMessage itself makes the backlog entry; nothing needs to be shown. The 61st message
    // pushes out the oldest, m0.
    for (int i = 0; i < 61; ++i) manager->SetMessage(Message("m" + std::to_string(i)));
    const auto& entries = manager->GetLogTask().GetEntries();
    ASSERT_EQ(entries.size(), 60u);
    EXPECT_EQ(entries.front().text, "m60");
    EXPECT_EQ(entries.back().text, "m1");
    const TalkMessageManagerData data = manager->GetData();
    ASSERT_EQ(data.backlog.size(), 60u);
    EXPECT_EQ(data.backlog.front().text, "m60");
    EXPECT_EQ(data.backlog.back().text, "m1");
    EXPECT_EQ(data.current.text, "m60");
    // PushLog adds an entry but leaves the current message alone, so the newest entry and the
    // message on screen can differ.
    manager->PushLog(Message("pushed"));
    EXPECT_EQ(manager->GetData().backlog.front().text, "pushed");
    EXPECT_EQ(manager->GetData().current.text, "m60");
    // The push after the smaller capacity drops as many old entries as needed, not just one: 60
    // become 5. The entries shown and those saved must stay equally long.
    manager->SetLogCapacity(5);
    manager->PushLog(Message("six"));
    EXPECT_EQ(manager->GetLogTask().GetEntries().size(), 5u);
    EXPECT_EQ(manager->GetData().backlog.size(), 5u);
}

// A step while the backlog is closed opens it at the newest entry, whichever direction is asked
// for. Older stops at the last entry, while newer from entry 0 closes the backlog.
TEST_F(TalkMessageManagerTest, BacklogNavigation) {
    for (const char* text : {"a", "b", "c"}) manager->SetMessage(Message(text));
    // newest first: c (0), b (1), a (2)
    const struct {
        void (CTalkMessageManager::*step)();
        bool open;
        int index;
        bool hasOlder;
    } steps[] = {
        {&CTalkMessageManager::LogOlder, true, 0, true},  {&CTalkMessageManager::LogOlder, true, 1, true},
        {&CTalkMessageManager::LogOlder, true, 2, false}, {&CTalkMessageManager::LogOlder, true, 2, false},
        {&CTalkMessageManager::LogNewer, true, 1, true},  {&CTalkMessageManager::LogNewer, true, 0, true},
        {&CTalkMessageManager::LogNewer, false, 0, true}, {&CTalkMessageManager::LogNewer, true, 0, true},
        {&CTalkMessageManager::CloseLog, false, 0, true}, {&CTalkMessageManager::OpenLog, true, 0, true},
    };
    int i = 0;
    // Each step goes on from the state the one before left. HasOlderLog looks at the index alone,
    // so it also answers while the backlog is closed: at index 0 of three entries it is true, at
    // index 2 false.
    for (const auto& s : steps) {
        (manager.get()->*s.step)();
        EXPECT_EQ(manager->IsLogOpen(), s.open) << "step " << i;
        EXPECT_EQ(manager->GetLogIndex(), s.index) << "step " << i;
        EXPECT_EQ(manager->HasOlderLog(), s.hasOlder) << "step " << i;
        ++i;
    }
    // The last step left the backlog open. An index with no entry, here 7 of three, closes it and
    // does not fall back to the nearest entry.
    manager->OpenLogAt(7);
    EXPECT_FALSE(manager->IsLogOpen());
    manager->ClearLog();
    EXPECT_FALSE(manager->HasOlderLog());
    EXPECT_TRUE(manager->GetData().backlog.empty());
}

TEST_F(TalkMessageManagerTest, ButtonsByFunction) {
    EXPECT_EQ(manager->GetButtonNumber(DuruZudo::kMsgSkip), 20);
    EXPECT_EQ(manager->GetButtonNumber(DuruZudo::kMsgSave), 0);
    EXPECT_EQ(manager->GetButtonNumber(DuruZudo::kMsgVoice), 21);
    // The button file has no Auto record and 99 is no function in it; both give -1. Setting the
    // state of such a button returns false and changes nothing, so callers need not look first.
    EXPECT_EQ(manager->GetButtonNumber(DuruZudo::kMsgAuto), -1);
    EXPECT_EQ(manager->GetButtonNumber(99), -1);
    EXPECT_FALSE(manager->SetButtonDisabled(DuruZudo::kMsgAuto));
    EXPECT_FALSE(manager->IsButtonDisabled(DuruZudo::kMsgAuto));
    EXPECT_TRUE(manager->SetButtonDisabled(DuruZudo::kMsgVoice));
    EXPECT_TRUE(manager->IsButtonDisabled(DuruZudo::kMsgVoice));
    EXPECT_TRUE(manager->SetButtonTurnedOn(DuruZudo::kMsgSkip));
    EXPECT_TRUE(manager->IsButtonTurnedOn(DuruZudo::kMsgSkip));
    EXPECT_TRUE(manager->SetButtonNormal(DuruZudo::kMsgSkip));
    EXPECT_TRUE(manager->SetButtonNormal(DuruZudo::kMsgVoice));
    EXPECT_FALSE(manager->IsButtonTurnedOn(DuruZudo::kMsgSkip));
    EXPECT_FALSE(manager->IsButtonDisabled(DuruZudo::kMsgVoice));

    // A click on the inner toggle, with the window shown.
    manager->RequestOpenWindowNow();
    // The buttons are hit only while the window is shown, so it has to stand before the clicks.
    Frames(1);
    // The point lies 5 and 4 pixels inside the button at 600, 420. One click both reports the
    // press and turns the toggle on.
    EXPECT_TRUE(manager->HitTest(605, 424, true));
    EXPECT_TRUE(manager->IsButtonPressed(DuruZudo::kMsgSkip));
    EXPECT_TRUE(manager->IsButtonTurnedOn(DuruZudo::kMsgSkip));
    // A miss clears the press but not the toggle, which is why the next click turns it off.
    EXPECT_FALSE(manager->HitTest(300, 100, false));
    EXPECT_FALSE(manager->IsButtonPressed(DuruZudo::kMsgSkip));
    EXPECT_TRUE(manager->HitTest(605, 424, true));
    EXPECT_TRUE(manager->IsButtonTurnedOff(DuruZudo::kMsgSkip));
}

TEST_F(TalkMessageManagerTest, SkippingStartsNoVoice) {
    // A volume above zero, so that the pending voice counts as audible.
    config->SetVoiceVolume(80);
    MSG_INFO voiced = Message("声つき");
    voiced.voiceFile = "voice\\none.ogg";
    host.skipping = true;
    manager->SetMessage(voiced);
    EXPECT_TRUE(manager->IsVoicePlaying());  // still to be started and audible
    manager->RequestOpenWindowNow();
    manager->ShowMessageNow();
    // The update that shows the text asks the host. As it is skipping, the voice is marked as done
    // without being started, so it no longer counts as playing.
    Frames(1);
    EXPECT_TRUE(manager->IsVoiceDone());
    EXPECT_FALSE(manager->IsVoicePlaying());
}

// The waits and motions all get values of their own, so that a field restored into the wrong place
// shows up.
TEST_F(TalkMessageManagerTest, SaveAndRestore) {
    manager->SetShowWait(3);
    manager->SetHideWait(2);
    manager->SetShowMotion(1, 10);
    manager->SetHideMotion(5, 7);
    manager->RequestOpenWindowNow();
    for (const char* text : {"一", "二", "三"}) manager->SetMessage(Message(text, "名前"));
    manager->ShowMessageNow();
    Frames(2);
    const TalkMessageManagerData saved = manager->GetData();
    EXPECT_TRUE(saved.windowShown);
    EXPECT_TRUE(saved.messageShown);
    EXPECT_EQ(saved.showWait, 3);
    EXPECT_EQ(saved.hideMotionKind, 5);
    EXPECT_EQ(saved.backlog.size(), 3u);

    // Reset takes effect without an update. It also ensures that whatever is found after SetData
    // comes from the save and not from the state before.
    manager->Reset();
    EXPECT_EQ(WindowState(), CTalkMsgWinTask::kHidden);
    EXPECT_FALSE(manager->GetMsgTask().IsShow());
    EXPECT_TRUE(manager->GetLogTask().GetEntries().empty());
    EXPECT_EQ(manager->GetData().backlogCapacity, 60);
    EXPECT_TRUE(manager->GetData().backlog.empty());

    manager->SetData(saved);
    // A loaded message does not speak again: its voice is done as soon as the data is set.
    EXPECT_TRUE(manager->IsVoiceDone());
    // The save records only that window and text were shown, and one update brings both back
    // whole, despite the show wait of 3.
    Frames(1);
    EXPECT_EQ(WindowState(), CTalkMsgWinTask::kShown);
    EXPECT_TRUE(manager->GetMsgTask().IsShow());
    EXPECT_FALSE(manager->IsMessageRevealing());
    EXPECT_FALSE(manager->IsVoicePlaying());
    const TalkMessageManagerData again = manager->GetData();
    ASSERT_EQ(again.backlog.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(again.backlog[i].text, saved.backlog[i].text) << i;
    EXPECT_EQ(manager->GetLogTask().GetEntries().front().text, Utf8ToSjis("三"));
    EXPECT_EQ(again.current.text, Utf8ToSjis("三"));
    EXPECT_EQ(again.showMotionFrames, 10);
    EXPECT_EQ(again.hideWait, 2);
    // A damaged save's backlog longer than its capacity is held to it.
    TalkMessageManagerData damaged = saved;
    // Three entries with room for two: since the newest stands first, cutting the end drops the
    // oldest, "一".
    damaged.backlogCapacity = 2;
    manager->SetData(damaged);
    EXPECT_EQ(manager->GetData().backlog.size(), 2u);
    EXPECT_EQ(manager->GetData().backlog.front().text, Utf8ToSjis("三"));
    ASSERT_EQ(manager->GetLogTask().GetEntries().size(), 2u);
    EXPECT_EQ(manager->GetLogTask().GetEntries()[1].text, saved.backlog[1].text) << "the newest two, in order";
}

// A hover part of the most columns an int holds, shown at its last cell:
// the cell is found inside the picture.
TEST_F(TalkMessageManagerTest, AHoverPartOfTheMostColumnsShowsItsLastCell) {
    // The hover picture is split into 2147483647 columns and shows column 2147483646, the last.
    // Multiplied by any width above 1, that column leaves the range of int.
    PutCfg("msg_button.ini", "#inner\nSkip\n" + sheetFile + "\n2\n600 420\n2 5\n0 0\n0 1\n0 2\n0 3\n0 4\n" +
                                 hoverFile + "\n600 100\n2147483647 1\n2147483646 0\n1\n##\n");
    // The fixture's manager was built on the earlier button file, so a new one takes its place.
    manager = std::make_unique<CTalkMessageManager>(config.get(), false);
    manager->Set(&host);
    manager->Initialize();
    manager->RequestOpenWindowNow();
    Frames(1);
    // Pointing at the button without a click brings up its hover part.
    manager->HitTest(605, 424, false);
    Frames(2);
    // No pixel is checked; the test asks that the drawing gets through.
    Render(0xff000000, [&] { manager->Draw(); });
}

// Every integer of the demo's button file at the ends of int and at -1
// (tests/support/IntegerFieldVariants.h): the window's buttons made,
// pointed at, clicked, set by function and drawn.
TEST_F(TalkMessageManagerTest, ButtonFileFieldsAtTheEndsOfInt) {
    std::ifstream in(std::string(GLOAM_SOURCE_DIR) + "/demo/cfg/msg_button.ini", std::ios::binary);
    // The sheet's own name is replaced before the general pattern below, which would match it too
    // and turn the sheet into a hover strip.
    const std::string demo = Utf8ToSjis(std::string(std::istreambuf_iterator<char>(in), {}));
    // The demo's pictures on the fixture's sheet and hover strip.
    const std::string base = std::regex_replace(
        std::regex_replace(demo, std::regex(R"(obj\\f_001_000\.bmp)"), sheetFile),
        std::regex(R"(obj\\[A-Za-z0-9_]+\.bmp)"), hoverFile);
    const gloam::testing::IntegerFieldVariants fields(base);
    // A file that could not be read gives an empty text and stops the test here, where otherwise
    // it would pass with nothing tried.
    ASSERT_GT(fields.FieldCount(), 100u);
    // The places to point at come from the unchanged file, as a variant may have moved its own
    // buttons far off the screen.
    const std::vector<DuruZudo::MsgButtonRecord> records = DuruZudo::ParseMsgButtonText(base);
    ASSERT_FALSE(records.empty());
    for (const auto& variant : fields.Variants()) {
        SCOPED_TRACE(variant.name);
        // Written before the window is built, so that each variant is read by a manager of its
        // own.
        PutCfg("msg_button.ini", variant.text);
        CTalkMessageManager window(config.get(), false);
        window.Set(&host);
        window.Initialize();
        window.RequestOpenWindowNow();
        window.Update();
        // Every third button keeps the run short. Those at an even index (0, 6, 12) are clicked
        // and the others (3, 9) only pointed at, then the place of the hover part is tried.
        for (size_t i = 0; i < records.size(); i += 3) {
            window.HitTest(records[i].pos.x + 1, records[i].pos.y + 1, i % 2 == 0);
            window.HitTest(records[i].hoverPos.x, records[i].hoverPos.y, false);
        }
        // A function may get both states: 6 is turned on and then disabled.
        for (int function = -1; function <= DuruZudo::kMsgButtonFunctionCount; ++function) {
            if (function % 3 == 0) window.SetButtonTurnedOn(function);
            if (function % 5 == 1) window.SetButtonDisabled(function);
        }
        // Both button modes get an update, so each has passed through the variant's values before
        // the drawing.
        for (int mode = 0; mode < 2; ++mode) {
            window.SetButtonMode(mode);
            window.Update();
        }
        Render(0xff000000, [&] { window.Draw(); });
        window.Finalize();
    }
}

// The text's keys beyond what the 800 x 600 screen can use are held to it:
// lines further apart or a taller font than the screen has rows, more lines
// than it has rows of the font's height (and one), and places beyond any
// screen.  A message laid out on them stays inside int (the sums of its
// places and lines overflowed before) and asks for no more than a screen's
// lines.
TEST_F(TalkMessageManagerTest, TextKeysBeyondTheScreenAreHeldToIt) {
    struct Case {
        const char* value;
        int lines, interval, font, x, y;
    };
    // A font held to 600 leaves the 600 rows of the screen one line, and one more makes 2. A value
    // of 65535 ends at the same limits as the largest int. Negative sizes and places keep their
    // sign, so -1 passes unchanged, but a negative number of lines becomes 0.
    const Case cases[] = {{"2147483647", 2, 600, 600, 16384, 16384},
                          {"-2147483648", 0, -600, -600, -16384, -16384},
                          {"65535", 2, 600, 600, 16384, 16384},
                          {"-1", 0, -1, -1, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Without this the fixture's keys and those of the case before would still apply.
        Init().Clear();
        for (const char* key : {"MsgMaxLineNum", "MsgLineInterval", "MsgFontSize", "MsgStringPosX", "MsgStringPosY",
                                "MsgNamePosX", "MsgNamePosY"}) {
            Keys({{key, c.value}});
        }
        Keys({{"MsgMaxCharNum", "4"}});
        CTalkMessageManager held(config.get(), false);
        // The message and the backlog read the same keys, so both texts must be held to the same
        // limits.
        for (DuruZudo::CStringTexture* t : {&held.GetMsgTask().GetTextString(), &held.GetLogTask().GetTextString()}) {
            EXPECT_EQ(t->GetMaxLineNum(), c.lines);
            EXPECT_EQ(t->GetLineInterval(), c.interval);
            EXPECT_EQ(t->GetFont().GetSize().cy, c.font);
            int x = 0, y = 0;
            t->GetPos(&x, &y);
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
        held.Set(&host);
        held.SetShowWait(0);
        // Nine wide characters on lines of four columns have to wrap, so the line interval enters
        // the sums. The name puts the name's place to use as well.
        held.SetMessage(Message("いちにさんしごろく\nなな", "名"));
        held.ShowMessageNow();
        for (int i = 0; i < 4; ++i) held.Update();
        Render(0xff000000, [&] { held.Draw(); });
        // With no lines allowed there is nothing to count; those cases only have to get through
        // layout and drawing.
        if (c.lines > 0) {
            EXPECT_GT(held.GetMsgTask().GetTextString().GetLineNum(), 1);
        }
    }
}

// At a large font a line holds no more columns than the screen's width
// holds at a quarter of the font's size, and a text no more lines than the
// screen has rows of the font (and one): a long message at the screen's
// height makes a few characters, not a screenful of screen-sized ones.  The
// demo's keys are within both.
TEST_F(TalkMessageManagerTest, AtALargeFontTheColumnsAndLinesAreThoseTheScreenHolds) {
    // At font 300 a quarter is 75, and 800 / 75 gives 10 columns, 600 / 300 + 1 gives 3 lines. At
    // -400 the size counts without its sign: 800 / 100 is 8 and 600 / 400 + 1 is 2. The largest
    // int is first held to 600, so it matches that row. At 22 the keys' own 52 and 3 are the
    // smaller.
    const struct {
        const char* font;
        int columns, lines;
    } cases[] = {{"22", 52, 3}, {"300", 10, 3}, {"-400", 8, 2}, {"600", 5, 2}, {"2147483647", 5, 2}};
    // 26 wide characters of two columns each, which fill the 52 columns exactly.
    const std::string line = "あいうえおかきくけこさしすせそたちつてとなにぬねのは";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        Init().Clear();
        Keys({{"MsgFontSize", c.font}, {"MsgMaxCharNum", "52"}, {"MsgMaxLineNum", "3"}});
        CTalkMessageManager held(config.get(), false);
        DuruZudo::CStringTexture& text = held.GetMsgTask().GetTextString();
        EXPECT_EQ(text.GetMaxCharNum(), c.columns);
        EXPECT_EQ(text.GetMaxLineNum(), c.lines);
        held.Set(&host);
        held.SetShowWait(0);
        // SetMessage already lays the text out, so the characters can be counted without showing
        // it.
        held.SetMessage(Message(line + "\n" + line + "\n" + line, "名"));
        int characters = 0;
        for (int l = 0; l < text.GetLineNum(); ++l) characters += text.GetCharNum(l);
        // A wide character may begin in the last odd column, so 5 columns take (5 + 1) / 2 = 3
        // characters, and two lines make 6. At 52 columns each line has its full 26, which makes
        // 78.
        EXPECT_EQ(characters, std::min((c.columns + 1) / 2, 26) * c.lines);
    }
}

// A manager given a pool borrows the window's, the plate's, the buttons' and
// the wait mark's pictures from it, shows the same screen as one with
// pictures of its own, leaves them to the pool over a sleep and gives every
// one back when it goes.
TEST_F(TalkMessageManagerTest, PicturesFromAGivenPool) {
    auto drawn = [&](CTalkMessageManager& layer) {
        Render(0xff000000, [&] { layer.Draw(); });
        return capture.pixels;
    };
    // Both managers go through exactly the same updates, so the wait mark stands on the same cell
    // and the two screens can be compared pixel by pixel.
    auto shown = [&](CTalkMessageManager& layer) {
        layer.Set(&host);
        layer.SetShowWait(0);
        layer.RequestOpenWindowNow();
        layer.Update();
        layer.SetMessage(Message("あい"));
        layer.ShowMessageNow();
        for (int i = 0; i < 4; ++i) layer.Update();
        // The plate is brought up at once, so that its picture is part of the comparison.
        layer.GetWinTask().ShowPlateNow();
        layer.Update();
        EXPECT_TRUE(layer.GetWaitMark().IsShow());
        return drawn(layer);
    };
    const std::vector<uint32_t> own = shown(*manager);
    // The frame, the plate and the mark are on the screen.
    EXPECT_EQ(capture.At(300, 450), 0x0000c8u);
    EXPECT_EQ(capture.At(300, 580), 0x00c800u);
    EXPECT_EQ(capture.At(705, 565), 0xc8c8c8u);
    manager.reset();
    // The pool stands outside the block, so that it outlives the manager that borrows from it and
    // can be counted afterwards.
    DuruZudo::CTexturePool pool;
    {
        CTalkMessageManager pooled(config.get(), false, &pool);
        // The frame, the plate and the mark, and the buttons' one sheet.
        EXPECT_EQ(pool.GetCount(), 4u);
        EXPECT_EQ(shown(pooled), own);
        pooled.Sleep();
        // Asking for the same picture adds a reference of the test's own. The count of 2 shows
        // that the sleeping manager still holds its one.
        auto* frame = pool.GetTexture(frameFile, false, 0);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->IsCreated());
        EXPECT_EQ(pool.GetReferenceCount(frame), 2);
        // The test's reference has to go back, or the pool would not be empty at the end.
        pool.ReleaseTexture(frame);
        pooled.Wakeup();
        // No update lies between waking and drawing, so the screen must be back from Wakeup alone.
        EXPECT_EQ(drawn(pooled), own);
    }
    EXPECT_EQ(pool.GetCount(), 0u);
}

}  // namespace
