/*
 * Runs the message layer by posting requests and carrying them out later. The request methods fill
 * one slot for the window and one for the message; Update begins with _ProcessRequests, which
 * empties a slot once the window and text tasks are in a fitting state. Until then the request
 * waits, and the predicates count most waiting requests as if they had begun. Setters write to the
 * tasks and to m_Data alike, so that GetData can hand out a state from which SetData rebuilds the
 * layer. Reset goes past the slots and acts on the tasks directly.
 */
#include "engine/scenario/TalkMessageManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/base/AppInitializer.h"
#include "engine/base/DataValue.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/TextSurface.h"

namespace DuruZudo {

using TovoGameSDK4th::Base::AppFrame::GetInitializerScript;

namespace {

// The plate keys that the replay's player reads with "PlayView" inserted.
std::string PlateKey(bool playView, const char* rest) {
    // For example, "PosX" gives "MsgWinButtonPlatePosX" in the normal player and
    // "MsgWinButtonPlatePlayViewPosX" in the replay's.
    return std::string("MsgWinButtonPlate") + (playView ? "PlayView" : "") + rest;
}

// Builds an opaque colour from three keys, the prefix followed by R, G and B. Each is asked for
// between 0 and 255 so that it fits its own eight bits: R 255, G 128, B 0 gives 0xffff8000.
uint32_t KeyColor(const char* prefix) {
    auto& init = GetInitializerScript();
    auto channel = [&](const char* c) { return static_cast<uint32_t>(init.GetInt(std::string(prefix) + c, 0, 255)); };
    return 0xff000000u | (channel("R") << 16) | (channel("G") << 8) | channel("B");
}

// The ranges of the kinds the keys choose: window animations 0 none, 1 fade,
// 2 fade and slide; the plate's also 3 slide from the bottom; the faces, the
// text variants (sampled 1, 2 or 4 times) and the text kinds.
constexpr int kLastWindowShowType = 2;
constexpr int kLastPlateShowType = 3;
constexpr int kLastFontType = TovoGameSDK4th::Base::Graphics::Graphics2D::FontPMincho;
constexpr int kLastTextVariant = 2;
constexpr int kLastTextKind = TovoGameSDK4th::Base::Graphics::Graphics2D::TextOutlineOpenEnds;

}  // namespace

CTalkMessageManager::CTalkMessageManager(CConfigData* config, bool playView, ITexturePool* pictures)
    : m_Config(config),
      m_PlayView(playView),
      m_MsgTask(std::make_unique<CTalkMsgTask>(config)),
      m_LogTask(std::make_unique<CTalkMsgLogTask>(config)),
      m_WinTask(std::make_unique<CTalkMsgWinTask>(config, pictures)),
      m_WaitMark(std::make_unique<CTalkMsgWaitMarkTask>(pictures)) {
    // -1 stands for a function without a button. The table must be filled before _ReadButtons,
    // which overwrites only the entries that the button file names.
    std::fill(std::begin(m_ButtonTable), std::end(m_ButtonTable), -1);
    m_MsgTask->Set(this);
    m_LogTask->Set(this);
    m_WinTask->Set(this);
    _ReadKeys();
    _ReadButtons(playView ? "cfg\\msg_button_playview.ini" : "cfg\\msg_button.ini");
    // Sets the capacity in the backlog task and in m_Data together, so the two lists start with
    // the same limit.
    SetLogCapacity(TalkMessageManagerData::kDefaultBacklogCapacity);
}

CTalkMessageManager::~CTalkMessageManager() = default;

void CTalkMessageManager::_ReadKeys() {
    auto& init = GetInitializerScript();
    // No more cells than a picture has columns of pixels; 0 is one cell.
    m_WaitMark->Setup(init.GetString("MsgWaitMarkFilename"),
                      init.GetInt("MsgWaitMarkPattern", 0, TovoGameSDK4th::Base::DataValue::kFarthestPlace),
                      init.GetFloat("MsgWaitMarkSpeed"));
    m_WaitMark->SetPos(init.GetPlace("MsgWaitMarkPosX"), init.GetPlace("MsgWaitMarkPosY"));
    m_WinTask->SetFrame(init.GetString("MsgWinFilename"), init.GetPlace("MsgWinPosX"), init.GetPlace("MsgWinPosY"));
    // The key says "Disable" while SetPlate takes the opposite, hence the comparison with 0. The
    // bottom position is read without "PlayView", so both players share it.
    m_WinTask->SetPlate(init.GetInt(PlateKey(m_PlayView, "Disable")) == 0,
                        init.GetString(PlateKey(m_PlayView, "Filename")), init.GetPlace(PlateKey(m_PlayView, "PosX")),
                        init.GetPlace(PlateKey(m_PlayView, "PosY")), init.GetPlace("MsgWinButtonPlateBottomPosX"),
                        init.GetPlace("MsgWinButtonPlateBottomPosY"));
    m_WinTask->SetShowTypes(init.GetInt("MsgWinShowType", 0, kLastWindowShowType),
                            init.GetInt("MsgWinButtonShowType", 0, kLastPlateShowType));
    _SetupStrings(m_MsgTask->GetNameString(), m_MsgTask->GetTextString(), "MsgNameColor", "MsgColor");
    _SetupStrings(m_LogTask->GetNameString(), m_LogTask->GetTextString(), "MsgLogColor", "MsgLogColor");
}

int CTalkMessageManager::_ScreenWidth() const {
    // Without a configuration the side passed on is 0, and ScreenSide decides what that stands
    // for.
    return TovoGameSDK4th::Base::DataValue::ScreenSide(m_Config != nullptr ? m_Config->GetWindowWidth() : 0);
}

int CTalkMessageManager::_ScreenHeight() const {
    return TovoGameSDK4th::Base::DataValue::ScreenSide(m_Config != nullptr ? m_Config->GetWindowHeight() : 0);
}

void CTalkMessageManager::_SetupStrings(CStringTexture& name, CStringTexture& text, const char* nameColor,
                                        const char* textColor) {
    auto& init = GetInitializerScript();
    // A font taller than the screen or lines further apart show nothing more
    // than the screen's height does; so do more lines than the screen has
    // rows of the font's height (one more for a line it shows in part), and
    // more columns than its width holds at a quarter of the font's size each
    // (a half-width character is wider).  So the characters of a text never
    // cover much more than the screen, whatever their size.  The user value
    // is not used by the layout: a place.
    const int screen = _ScreenHeight();
    const int fontSize = init.GetInt("MsgFontSize", -screen, screen);
    // The font size may be negative, so its absolute value is used, and at least 1 because it
    // divides below. On a 1280 by 720 screen, size 24 allows 720 / 24 + 1 = 31 lines and 1280 * 4
    // / 24 = 213 columns; size 1 would give 5120 columns and is held to 1280. The product is taken
    // in 64 bits so that a large width can't overflow.
    const int size = std::max(std::abs(fontSize), 1);
    const int lines = screen / size + 1;
    const int columns = static_cast<int>(std::min<int64_t>(int64_t{_ScreenWidth()} * 4 / size, _ScreenWidth()));
    const struct {
        CStringTexture& string;
        const char* color;
        const char* posX;
        const char* posY;
    } strings[] = {{name, nameColor, "MsgNamePosX", "MsgNamePosY"}, {text, textColor, "MsgStringPosX", "MsgStringPosY"}};
    // Name and text differ only in their colour and position keys; font, effect, spacing and
    // limits are shared.
    for (const auto& s : strings) {
        CStringTexture& t = s.string;
        t.SetFontType(init.GetInt("MsgFont", 0, kLastFontType));
        t.SetTextVariant(init.GetInt("MsgFontQuality", 0, kLastTextVariant));
        t.SetTextKind(init.GetInt("MsgFontType", 0, kLastTextKind));
        t.GetFont().SetSize(fontSize, 0);
        t.SetFontColor(KeyColor(s.color));
        t.SetEffectOffset(1, 1);
        t.SetEffectColor(0xff000000);
        t.SetEffectAlpha(255);
        t.SetUserValue(init.GetPlace("MsgCharInterval"));
        t.SetLineInterval(init.GetInt("MsgLineInterval", -screen, screen));
        t.SetMaxCharNum(init.GetInt("MsgMaxCharNum", 0, columns));
        t.SetMaxLineNum(init.GetInt("MsgMaxLineNum", 0, lines));
        t.SetPos(init.GetPlace(s.posX), init.GetPlace(s.posY));
    }
}

void CTalkMessageManager::_ReadButtons(const std::string& path) {
    for (const MsgButtonRecord& record : ReadMsgButtonFile(path)) {
        m_WinTask->CreateButton(record);
        // A record with a negative function still gets its button, but can't be reached by
        // function. When two records name the same function, the later one takes the entry.
        if (record.function >= 0) m_ButtonTable[record.function] = record.number;
    }
}

// ---- tasks ----

template <class F>
void CTalkMessageManager::_ForEachTask(F f) {
    // Update and Draw don't go through this list, because they leave out the wait mark and the
    // text while the backlog is open.
    ITask* tasks[] = {m_WinTask.get(), m_WaitMark.get(), m_MsgTask.get(), m_LogTask.get()};
    for (ITask* task : tasks) f(*task);
}

void CTalkMessageManager::Initialize() {
    _ForEachTask([](ITask& t) { t.Initialize(); });
}

void CTalkMessageManager::Finalize() {
    _ForEachTask([](ITask& t) { t.Finalize(); });
}

void CTalkMessageManager::Restore() {
    _ForEachTask([](ITask& t) { t.Restore(); });
}

void CTalkMessageManager::Sleep() {
    _ForEachTask([](ITask& t) { t.Sleep(); });
}

void CTalkMessageManager::Wakeup() {
    _ForEachTask([](ITask& t) { t.Wakeup(); });
}

void CTalkMessageManager::_ProcessRequests() {
    // The wait mark stands beside a text that is whole on the screen (not
    // while it is revealed or hidden).
    CTalkMsgTask& text = *m_MsgTask;
    if (text.IsShow() && !text.IsRevealing() && !text.IsHiding() && !m_WaitMark->IsShow()) m_WaitMark->Show();
    if (m_WindowRequest == kWindowOpen || m_WindowRequest == kWindowOpenNow) {
        if (m_WindowRequest == kWindowOpen) m_WinTask->Open();
        else m_WinTask->OpenNow();
        m_WindowRequest = kWindowNone;
        // Recorded as soon as the opening starts, so a state saved during the animation already
        // counts the window as shown.
        m_Data.windowShown = true;
    }
    if (m_MessageRequest == kMessageHide || m_MessageRequest == kMessageHideNow) {
        m_WaitMark->Hide();
        if (m_MessageRequest == kMessageHide) text.Hide();
        else text.HideNow();
        m_MessageRequest = kMessageNone;
        m_Data.messageShown = false;
        text.StopVoice();
    }
    const bool closing = m_WindowRequest == kWindowClose || m_WindowRequest == kWindowCloseNow;
    // While the text is still on the screen the close request stays in its slot and is tried again
    // at the next Update, so a fading text is not left without its window.
    if (closing && !text.IsShow()) {
        if (m_WindowRequest == kWindowClose) m_WinTask->Close();
        else m_WinTask->CloseNow();
        m_WindowRequest = kWindowNone;
        m_Data.windowShown = false;
    }
    const bool showing = m_MessageRequest == kMessageReveal || m_MessageRequest == kMessageWhole;
    // Looked at again because the step above may just have emptied the slot. A close that is still
    // waiting holds back a new message.
    const bool closePending = m_WindowRequest == kWindowClose || m_WindowRequest == kWindowCloseNow;
    // An opening window is not enough: the message request waits until the window is fully shown.
    if (showing && m_WinTask->GetState() == CTalkMsgWinTask::kShown && !closePending) {
        if (m_MessageRequest == kMessageReveal) text.ShowReveal();
        else text.ShowWhole();
        m_MessageRequest = kMessageNone;
        m_Data.messageShown = true;
        // m_VoiceDone lets a message start its voice once. Hiding the message and showing it again
        // does not start the voice a second time; SetCurrentMessage clears the flag for the next
        // message.
        if (!m_VoiceDone) {
            text.PlayVoice();
            m_VoiceDone = true;
        }
    }
}

void CTalkMessageManager::Update() {
    // Requests come before the task updates, so a window that starts to open here gets its first
    // update in the same frame. They are carried out even while the backlog is open.
    _ProcessRequests();
    m_WinTask->Update();
    // An open backlog freezes the text and the wait mark where they are, while the window itself
    // goes on updating.
    if (!m_LogTask->IsOpen()) {
        m_WaitMark->Update();
        m_MsgTask->Update();
    }
    m_LogTask->Update();
}

void CTalkMessageManager::Draw() {
    m_WinTask->Draw();
    if (!m_LogTask->IsOpen()) {
        m_WaitMark->Draw();
        m_MsgTask->Draw();
    }
    m_LogTask->Draw();
    // The plate is drawn apart from the window and last, so that it lies over the backlog too.
    m_WinTask->DrawPlate();
}

// ---- requests ----

void CTalkMessageManager::RequestOpenWindow() {
    const int state = m_WinTask->GetState();
    const bool up = state == CTalkMsgWinTask::kOpening || state == CTalkMsgWinTask::kShown;
    // A waiting kWindowOpenNow is not weakened to an animated opening. A window that is closing
    // doesn't count as up, so it can be asked to open again.
    if (m_WindowRequest == kWindowOpenNow || up) return;
    m_WindowRequest = kWindowOpen;
}

void CTalkMessageManager::RequestOpenWindowNow() {
    // Only a fully shown window is passed over; one that is still opening takes the request, which
    // cuts its animation short.
    if (m_WinTask->GetState() == CTalkMsgWinTask::kShown) return;
    m_WindowRequest = kWindowOpenNow;
}

void CTalkMessageManager::HideWindow() {
    // The text is asked to hide first, since _ProcessRequests doesn't close the window while the
    // text is on the screen.
    HideMessage();
    const int state = m_WinTask->GetState();
    const bool up = state == CTalkMsgWinTask::kOpening || state == CTalkMsgWinTask::kShown;
    if (m_WindowRequest != kWindowCloseNow && up) m_WindowRequest = kWindowClose;
}

void CTalkMessageManager::HideWindowNow() {
    HideMessageNow();
    // Also posted while the window is already closing, so that a running animation is ended.
    if (m_WinTask->GetState() != CTalkMsgWinTask::kHidden) m_WindowRequest = kWindowCloseNow;
}

void CTalkMessageManager::ShowMessage() {
    RequestOpenWindow();
    // A request for the whole text is stronger than a reveal and stays. A text already on the
    // screen and not hiding needs no request at all.
    if (m_MessageRequest == kMessageWhole) return;
    if (!m_MsgTask->IsShow() || m_MsgTask->IsHiding()) m_MessageRequest = kMessageReveal;
}

void CTalkMessageManager::ShowMessageNow() {
    RequestOpenWindow();
    // A text still being revealed gets past this test, so the request turns the reveal into the
    // whole text.
    if (m_MsgTask->IsShow() && !m_MsgTask->IsRevealing()) return;
    m_MessageRequest = kMessageWhole;
}

void CTalkMessageManager::HideMessage() {
    // An immediate hide that is already waiting is not softened to an animated one.
    if (m_MessageRequest == kMessageHideNow) return;
    if (m_MsgTask->IsShow() && !m_MsgTask->IsHiding()) m_MessageRequest = kMessageHide;
}

void CTalkMessageManager::HideMessageNow() {
    if (m_MsgTask->IsShow()) m_MessageRequest = kMessageHideNow;
}

// ---- predicates ----

bool CTalkMessageManager::IsWindowActive() const {
    // Waiting requests count so that a caller who has just posted one sees its effect before the
    // next Update. kWindowCloseNow is left out, as the window's own state tells whether there is
    // still something to close.
    return m_WinTask->GetState() != CTalkMsgWinTask::kHidden || m_WindowRequest == kWindowOpen ||
           m_WindowRequest == kWindowOpenNow || m_WindowRequest == kWindowClose;
}

bool CTalkMessageManager::IsWindowMoving() const {
    // The immediate requests are not counted, because they involve no movement.
    return m_WinTask->IsMoving() || m_WindowRequest == kWindowOpen || m_WindowRequest == kWindowClose;
}

bool CTalkMessageManager::IsWindowOpening() const {
    return m_WinTask->GetState() == CTalkMsgWinTask::kOpening || m_WindowRequest == kWindowOpen;
}

bool CTalkMessageManager::IsWindowClosing() const {
    return m_WinTask->GetState() == CTalkMsgWinTask::kClosing || m_WindowRequest == kWindowClose;
}

bool CTalkMessageManager::IsMessageActive() {
    return m_MsgTask->IsShow() || m_MessageRequest == kMessageReveal || m_MessageRequest == kMessageWhole ||
           m_MessageRequest == kMessageHide;
}

bool CTalkMessageManager::IsMessageRevealing() {
    return m_MsgTask->IsRevealing() || m_MessageRequest == kMessageReveal;
}

bool CTalkMessageManager::IsMessageHiding() { return m_MsgTask->IsHiding() || m_MessageRequest == kMessageHide; }

bool CTalkMessageManager::IsVoicePlaying() {
    // A voice that has not started yet counts as playing, from SetCurrentMessage until the text is
    // shown. Otherwise a caller waiting for the voice would go on before it began.
    return m_MsgTask->IsVoicePlaying() || (!m_VoiceDone && m_MsgTask->HasVoice());
}

int CTalkMessageManager::GetVoiceType() const {
    return m_Config != nullptr ? m_Config->GetVoiceType(m_Data.current.voiceFile) : 0;
}

// ---- the text ----

void CTalkMessageManager::SetShowWait(int frames) {
    // This setter and the three after it write the value twice: to the text string, where it takes
    // effect, and to m_Data, from which a saved state is restored.
    m_MsgTask->GetTextString().SetShowWait(frames);
    m_Data.showWait = frames;
}

void CTalkMessageManager::SetHideWait(int frames) {
    m_MsgTask->GetTextString().SetHideWait(frames);
    m_Data.hideWait = frames;
}

void CTalkMessageManager::SetShowMotion(int kind, int frames) {
    m_MsgTask->GetTextString().SetShowMotion(kind);
    m_MsgTask->GetTextString().SetShowMotionFrame(frames);
    m_Data.showMotionKind = kind;
    m_Data.showMotionFrames = frames;
}

void CTalkMessageManager::SetHideMotion(int kind, int frames) {
    m_MsgTask->GetTextString().SetHideMotion(kind);
    m_MsgTask->GetTextString().SetHideMotionFrame(frames);
    m_Data.hideMotionKind = kind;
    m_Data.hideMotionFrames = frames;
}

void CTalkMessageManager::SetMessage(const MSG_INFO& message) {
    SetCurrentMessage(message);
    PushLog(message);
}

void CTalkMessageManager::SetCurrentMessage(const MSG_INFO& message) {
    m_MsgTask->SetMessage(message);
    m_Data.current = message;
    // Arms the voice, which _ProcessRequests plays when the message is shown.
    m_VoiceDone = false;
}

void CTalkMessageManager::PushLog(const MSG_INFO& message) {
    m_LogTask->Add(message);
    _AddToRecordedLog(message);
}

void CTalkMessageManager::_AddToRecordedLog(const MSG_INFO& message) {
    // The newest entry stands at the front, so cutting the list at its end drops the oldest ones.
    m_Data.backlog.insert(m_Data.backlog.begin(), message);
    _TrimRecordedLog();
}

void CTalkMessageManager::_TrimRecordedLog() {
    // A negative capacity counts as 0, which empties the list; without this the conversion to
    // size_t would make it huge.
    const size_t capacity = static_cast<size_t>(std::max(m_Data.backlogCapacity, 0));
    if (m_Data.backlog.size() > capacity) m_Data.backlog.resize(capacity);
}

void CTalkMessageManager::StopMessageVoice() {
    m_MsgTask->StopVoice();
    // Also keeps a voice that has not started from being played when the message is shown.
    m_VoiceDone = true;
}

void CTalkMessageManager::UpdateText() { m_MsgTask->Update(); }

// ---- the backlog ----

void CTalkMessageManager::SetLogCapacity(int capacity) {
    m_LogTask->SetCapacity(capacity);
    // Read back from the task rather than copied from the argument, so that m_Data holds the limit
    // the task really uses.
    m_Data.backlogCapacity = m_LogTask->GetCapacity();
    _TrimRecordedLog();
}

void CTalkMessageManager::ClearLog() {
    m_LogTask->Clear();
    m_Data.backlog.clear();
}

int CTalkMessageManager::GetFirstLogPage() {
    const std::vector<MSG_INFO>& entries = m_LogTask->GetEntries();
    // A message that is hiding or gone no longer repeats the newest entry, so the pages begin at
    // 0.
    if (entries.empty() || !IsMessageActive() || IsMessageHiding()) return 0;
    const MSG_INFO& newest = entries.front();
    const MSG_INFO& shown = m_Data.current;
    // Entries carry no identity, so every field is compared. After SetMessage the newest entry
    // equals the current message and the answer is 1 while it is shown; after a PushLog of a
    // different line it is 0.
    const bool same = newest.text == shown.text && newest.name == shown.name && newest.voiceFile == shown.voiceFile &&
                      newest.voiceType == shown.voiceType && newest.param[0] == shown.param[0] &&
                      newest.param[1] == shown.param[1];
    return same ? 1 : 0;
}

void CTalkMessageManager::OpenLog() {
    m_MsgTask->StopVoice();
    m_LogTask->OpenAt(GetFirstLogPage());
}

void CTalkMessageManager::OpenLogAt(int index) { m_LogTask->OpenAt(index); }

void CTalkMessageManager::CloseLog() { m_LogTask->Close(); }

// The first page is worked out anew at each step, as it depends on whether the message is showing
// at that moment.
void CTalkMessageManager::LogNewer() { m_LogTask->Newer(GetFirstLogPage()); }

void CTalkMessageManager::LogOlder() { m_LogTask->Older(GetFirstLogPage()); }

// ---- buttons by function ----

int CTalkMessageManager::GetButtonNumber(int function) const {
    // An unknown function and one without a button both give -1, which the button methods below
    // pass on to the window task.
    return function >= 0 && function < kMsgButtonFunctionCount ? m_ButtonTable[function] : -1;
}

CButtonEx* CTalkMessageManager::_Button(int function) {
    return m_WinTask->GetButton(GetButtonNumber(function));
}

bool CTalkMessageManager::IsButtonHover(int function) { return m_WinTask->IsButtonHover(GetButtonNumber(function)); }

bool CTalkMessageManager::IsButtonTurnedOn(int function) {
    return m_WinTask->IsButtonDown(GetButtonNumber(function));
}

bool CTalkMessageManager::IsButtonPressed(int function) {
    return m_WinTask->IsButtonPressed(GetButtonNumber(function));
}

bool CTalkMessageManager::IsButtonTurnedOff(int function) {
    return m_WinTask->IsButtonReleased(GetButtonNumber(function));
}

bool CTalkMessageManager::IsButtonDisabled(int function) {
    return m_WinTask->IsButtonLocked(GetButtonNumber(function));
}

bool CTalkMessageManager::SetButtonTurnedOn(int function) {
    CButtonEx* button = _Button(function);
    // The null test covers functions without a button, and the result tells the caller whether
    // there was one to change. The two setters below work the same way.
    if (button != nullptr) button->SetDown();
    return button != nullptr;
}

bool CTalkMessageManager::SetButtonNormal(int function) {
    CButtonEx* button = _Button(function);
    if (button != nullptr) button->SetUp();
    return button != nullptr;
}

bool CTalkMessageManager::SetButtonDisabled(int function) {
    CButtonEx* button = _Button(function);
    if (button != nullptr) button->SetLock();
    return button != nullptr;
}

// ---- state ----

void CTalkMessageManager::Reset() {
    m_LogTask->Clear();
    m_LogTask->StopVoice();
    // The tasks are called directly instead of through requests, so that this takes effect at once
    // and not at the next Update.
    m_MsgTask->HideNow();
    m_WinTask->CloseNow();
    m_LogTask->Close();
    m_WaitMark->Hide();
    m_Data = TalkMessageManagerData();
    // m_Data has just gone back to its defaults, so the task must be given the same capacity
    // again.
    m_LogTask->SetCapacity(m_Data.backlogCapacity);
    m_MsgTask->StopVoice();
    m_VoiceDone = false;
    // Requests posted before the reset are dropped; otherwise the next Update would carry them out
    // on the cleared layer.
    m_WindowRequest = kWindowNone;
    m_MessageRequest = kMessageNone;
}

void CTalkMessageManager::SetData(TalkMessageManagerData data) {
    Reset();
    // Only posted here: the window opens, and windowShown becomes true again, at the next Update.
    if (data.windowShown) RequestOpenWindowNow();
    SetShowWait(data.showWait);
    SetHideWait(data.hideWait);
    SetShowMotion(data.showMotionKind, data.showMotionFrames);
    SetHideMotion(data.hideMotionKind, data.hideMotionFrames);
    SetLogCapacity(data.backlogCapacity);
    // SetCurrentMessage is used instead of SetMessage because the saved backlog is restored
    // separately, and the message would otherwise be added to it again.
    SetCurrentMessage(data.current);
    // Must follow SetCurrentMessage, which clears the flag; in the other order the restored
    // message would play its voice.
    m_VoiceDone = true;
    if (data.messageShown) ShowMessageNow();
    // The saved backlog comes back as it was (newest first), held to the
    // capacity, in one piece: a save may hold as many entries as its list
    // allows, and putting each at the front in turn was quadratic in them.
    m_LogTask->SetEntries(std::move(data.backlog));
    // Copied back from the task, so that the recorded list matches what the task kept.
    m_Data.backlog = m_LogTask->GetEntries();
}

}  // namespace DuruZudo
