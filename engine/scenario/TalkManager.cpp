/*
 * Plays a scenario frame by frame: Update steps the text, pictures and choices, counts the wait
 * down and then lets the interpreter run commands if no message, wait, open backlog or hidden
 * layer holds it. HandleInput takes the player's click through stages, and its last stage hides
 * the finished message, which frees the next commands. The wait, the modes and the script position
 * live in m_Data; the managers keep their own state, which GetData collects and SetData puts back
 * after a Reset. IsSkipping ties these together: it cuts waits short, advances text and makes
 * windows open and close at once.
 */
#include "engine/scenario/TalkManager.h"

#include <algorithm>
#include <climits>

#include "engine/base/AppInitializer.h"
#include "engine/base/DataValue.h"
#include "engine/base/DebugLog.h"
#include "engine/base/FilePool.h"
#include "engine/scenario/ScriptToolInterface.h"
#include "engine/scenario/TalkCgImageZangeki.h"
#include "platform/os/ShiftJis.h"

namespace DuruZudo {

namespace {

constexpr uint32_t kOpaqueBlack = 0xff000000;
// System values the player reads.
enum : int { kRightClickValue = 11, kSkipReadOnlyValue = 7 };
// Right-click actions: hide the layer, skip while held.
enum : int { kRightClickHides = 0, kRightClickSkips = 2 };
// Message speeds: at once, and the speed up to which the text fades in
// over a fixed time.
constexpr int kSpeedAtOnce = 100;
constexpr int kSpeedMiddle = 50;
constexpr int kAutoAtOnce = 100;

// The message speed is a setting a script may write any number into; the
// talk reads it within its range 0..100.
int MessageSpeed(const CConfigData& config) { return std::clamp(config.GetMessageSpeed(), 0, kSpeedAtOnce); }

}  // namespace

CTalkManager::CTalkManager(CConfigData* config, ITexturePool* pool, CVirtualKey* keys, IMouse* mouse, bool playView)
    : m_Config(config), m_Pool(pool), m_Keys(keys), m_Mouse(mouse), m_PlayView(playView) {
    m_Factory.Set(this);
    m_Config->AddObserver(this);
    m_Control = std::make_unique<CScriptCommandControl>(&m_Factory);
    m_Pictures = std::make_unique<CTalkCgImageManager>(config, pool);
    m_Message = std::make_unique<CTalkMessageManager>(config, playView);
    m_Message->Set(this);
    m_Sounds = std::make_unique<CTalkSoundManager>(config);
    m_Choices = std::make_unique<CTalkSelectionManager>(config);
    _PutBaseColor();
    BeginTransition(0, 0);
    EndTransition();
    // Called directly once m_Message exists, because OnUpdateConfig uses that pointer without a
    // check.
    OnUpdateConfig(config);
    // What the managers held of the settings, in one line.
    TovoGameSDK4th::Base::AppFrame::GetInitializerScript().ReportHeld();
}

CTalkManager::~CTalkManager() {
    // Preloads go first, while the picture and sound managers they are released through still
    // exist.
    _ReleasePreloads();
    StopMultiVoice();
    // The observer is removed before the message manager goes, since a settings notice reaches
    // straight into m_Message.
    m_Config->RemoveObserver(this);
    m_Choices.reset();
    m_Sounds.reset();
    m_Message.reset();
    m_Pictures.reset();
    m_Control.reset();
}

void CTalkManager::_PutBaseColor() {
    LoadColor(kBaseColorId, false, GetScreenWidth(), GetScreenHeight(), kOpaqueBlack);
    ShowImageNow(kBaseColorId);
}

void CTalkManager::_ReleasePreloads() {
    TovoGameSDK4th::Base::File::CFilePool::GetInstance()->ReleaseAll();
    m_Pictures->ReleasePreloads();
    m_Sounds->ReleasePreloads();
}

// The frame rate comes from the settings file, the milliseconds from the
// scenario: the frames are held to the int's range.
int CTalkManager::MsToFrames(int ms) const {
    // The product is taken in 64 bits so that it cannot overflow before the clamp. The division
    // drops the remainder: at 60 frames a second 500 ms give 30 frames, but 16 ms give 960 / 1000
    // = 0.
    const int64_t frames = static_cast<int64_t>(m_Config->GetFrameRate()) * ms / 1000;
    return static_cast<int>(std::clamp<int64_t>(frames, INT_MIN, INT_MAX));
}

// The wait speed is a setting a script may write any value into.
int CTalkManager::_ScaleByWaitSpeed(int frames) const {
    using namespace TovoGameSDK4th::Base::DataValue;
    // Speed 100 keeps the count, 0 doubles it and 200 brings it to zero; 30 frames at speed 150
    // become 30 * 0.5 = 15.
    return FromFloat<int>(frames * (Sub(200, m_Config->GetWaitSpeed()) / 100.0f));
}

// ---- scenario and state ----

bool CTalkManager::PlayScript(const std::string& name, uint32_t serial) {
    using TovoGameSDK4th::Base::DebugLogInDebugMode;
    DebugLogInDebugMode(SJIS("スクリプト再生 : %s"), name.c_str());
    _ReleasePreloads();
    m_ScriptEnd = false;
    // Name and serial are recorded before the load, so the talk state names the requested script
    // even when loading fails.
    m_Data.scriptName = name;
    m_Data.serial = serial;
    CScriptToolHelper::GetInstance()->NotifyScript(name);
    if (m_Control->Load(name)) {
        m_Control->JumpToSerial(serial);
        return true;
    }
    DebugLogInDebugMode(SJIS("スクリプト再生失敗 : %s"), name.c_str());
    return false;
}

void CTalkManager::Reset() {
    // Both modes are the player's and outlive the talk state, so they are read before m_Data is
    // replaced and set again afterwards.
    const bool skip = m_Data.skipMode;
    const bool autoMode = IsAutoMode();
    m_Data = TalkManagerData();
    SetSkipMode(skip);
    SetAutoMode(autoMode);
    m_Control->Unload();
    _ReleasePreloads();
    m_Pictures->Clear();
    m_Message->Reset();
    StopMultiVoice();
    m_Sounds->StopAll();
    _PutBaseColor();
    BeginTransition(0, 0);
    EndTransition();
    m_Choices->Close();
    _ReleasePreloads();
    // The message manager's reset forgets the speed settings of its record.
    OnUpdateConfig(m_Config);
    // The managers are stepped directly and not through Update, so no command runs and no wait is
    // counted here.
    m_Pictures->Update();
    for (int i = 0; i < 3; ++i) m_Message->Update();
}

TalkManagerData CTalkManager::GetData() {
    m_Data.pictures = m_Pictures->GetData();
    m_Data.messages = m_Message->GetData();
    m_Data.sounds = m_Sounds->GetData();
    m_Data.choices = m_Choices->GetData();
    const bool logOpen = m_Message->IsLogOpen();
    m_Data.values[kLogOpenValue] = logOpen ? 1 : 0;
    // The index is written only while the backlog is open. An older value may stay behind, which
    // SetData ignores because the open flag is then 0.
    if (logOpen) m_Data.values[kLogIndexValue] = m_Message->GetLogIndex();
    return m_Data;
}

void CTalkManager::SetData(const TalkManagerData& data) {
    Reset();
    // The script comes before the managers' data. The saved wait is not taken over: Reset has
    // cleared it, and the script goes on from the saved serial.
    if (!data.scriptName.empty()) PlayScript(data.scriptName, data.serial);
    m_Pictures->SetData(data.pictures);
    m_Message->SetData(data.messages);
    m_Sounds->SetData(data.sounds);
    m_Choices->SetData(data.choices);
    // Reset carried the current modes over; the saved ones replace them here.
    SetSkipMode(data.skipMode);
    SetAutoMode(data.values[kAutoModeValue] != 0);
    OnUpdateConfig(m_Config);
    // A backlog saved open on the page of the message on screen shows only
    // that line again: it stays closed.
    if (data.values[kLogOpenValue] != 0 && data.values[kLogIndexValue] >= m_Message->GetFirstLogPage()) {
        m_Data.values[kLogOpenValue] = 1;
        m_Data.values[kLogIndexValue] = data.values[kLogIndexValue];
        m_Message->OpenLogAt(data.values[kLogIndexValue]);
    }
}

// ---- the frame ----

void CTalkManager::Update() {
    // The text layer steps even with the backlog open, while pictures, choices and commands stand
    // still.
    m_Message->Update();
    _StepMultiVoice();
    const int speed = MessageSpeed(*m_Config);
    // Above the middle speed the text gets extra steps each frame: speed 80 gives (80 - 50) / 5 =
    // 6, while 51 to 54 give none. Speed 100 needs none, as OnUpdateConfig sets its delays to 0.
    if (speed > kSpeedMiddle && speed != kSpeedAtOnce) {
        for (int i = 0; i < (speed - kSpeedMiddle) / 5; ++i) m_Message->UpdateText();
    }
    if (!m_Message->IsLogOpen()) {
        m_Pictures->Update();
        m_Choices->Update();
    }
    // Counted before the check below, so an unskipped wait of 3 frames set by a command lets the
    // next commands run in the third Update after it.
    _CountWaitDown();
    if (!m_Message->IsLogOpen() && m_LayerShown && !IsWaiting() && !m_Message->IsMessageActive()) _RunCommands();
    // A hold lasts up to here and must be asked for again each frame; until then it blocks
    // skipping, auto mode, wheel and page keys.
    m_Hold = false;
}

void CTalkManager::_RunCommands() {
    CScriptReadChecker& checker = *m_Config->GetReadChecker();
    // This is a reference: if a command starts another script during Execute, the read marks below
    // go to the new name.
    const std::string& name = m_Data.scriptName;
    if (!m_Control->Execute()) {
        m_ScriptEnd = true;
        if (!name.empty()) {
            checker.MarkScriptRead(name, true);
            checker.MarkRead(name, m_Control->GetCurrentSerial(), true);
            checker.MarkScriptRead(name, true);
        }
    }
    // The recorded position follows the interpreter after each run; it is what SetData later hands
    // to PlayScript to resume.
    m_Data.serial = m_Control->GetCurrentSerial();
    if (!name.empty()) checker.MarkRead(name, m_Data.serial, true);
}

void CTalkManager::_CountWaitDown() {
    if (m_Message->IsLogOpen() && !m_LayerShown) return;
    // Skipping ends even a fixed wait, while the setting that turns waits off spares a fixed one.
    if (IsSkipping() || (!m_Config->IsWaitEnabled() && !m_Data.waitFixed)) {
        m_Data.waitFrames = 0;
        m_Data.waitFixed = false;
        m_Data.waitHold = false;
    }
    if (m_Data.waitFrames > 0) --m_Data.waitFrames;
}

void CTalkManager::SetWait(int frames, bool fixed, bool hold, bool clickEnds, bool rightEnds) {
    // Only a wait that is not fixed follows the player's wait speed. With hold set the scenario
    // stays stopped after the count reaches 0, until something such as a skip or a permitted click
    // clears it.
    m_Data.waitFrames = fixed ? frames : _ScaleByWaitSpeed(frames);
    m_Data.waitFixed = fixed;
    m_Data.waitHold = hold;
    m_Data.waitClickEnds = clickEnds;
    m_Data.waitRightClickEnds = rightEnds;
}

void CTalkManager::_ClearWait() {
    // The slash wait is left alone, so a click that ends a counted wait does not cut the slash
    // short.
    m_Data.waitFrames = 0;
    m_Data.waitFixed = false;
    m_Data.waitHold = false;
    m_Data.waitClickEnds = false;
    m_Data.waitRightClickEnds = false;
}

bool CTalkManager::IsWaiting() {
    // The slash effect holds the scenario until it has run its course; the
    // wait is over at once without one.
    if (m_Data.slashWait) {
        auto* slash = dynamic_cast<CTalkCgImageZangeki*>(m_Pictures->FindImage(kSlashId));
        if (slash != nullptr && !slash->IsFinished()) return true;
        // The query itself clears the flag, so a later slash holds the scenario only if
        // SetZangekiWait is called again.
        m_Data.slashWait = false;
    }
    return m_Data.waitFrames != 0 || m_Data.waitHold;
}

bool CTalkManager::_IsKeyPressed(int key) const { return m_Keys != nullptr && m_Keys->IsPress(key); }
bool CTalkManager::_IsKeyPushed(int key) const { return m_Keys != nullptr && m_Keys->IsPush(key); }
int CTalkManager::_Wheel() const { return m_Mouse != nullptr ? m_Mouse->GetWheel() : 0; }

bool CTalkManager::_IsNextUnread() {
    const std::string& name = m_Data.scriptName;
    const CScriptReadChecker& checker = *m_Config->GetReadChecker();
    const uint32_t next = m_Control->GetNextLink(m_Control->GetCurrentSerial());
    // Without a next serial the mark of the whole script decides, which _RunCommands sets when the
    // script ends.
    return next == kNoSerial ? !checker.IsScriptRead(name) : !checker.IsRead(name, next);
}

void CTalkManager::SetSkipMode(bool on) {
    // The backlog closes only on the change from off to on; setting a mode that is already on
    // leaves it open.
    if (on && !m_Data.skipMode) m_Message->CloseLog();
    m_Data.skipMode = on;
}

void CTalkManager::SetAutoMode(bool on) {
    if (on && !IsAutoMode()) m_Message->CloseLog();
    m_Data.values[kAutoModeValue] = on ? 1 : 0;
}

bool CTalkManager::IsSkipping() {
    if (m_Hold) return false;
    // With this setting at 1, neither the mode nor a held key skips past unread text. The mode
    // flag stays set, so skipping resumes once the next text is a read one.
    if (m_Config->GetConfigData(kSkipReadOnlyValue) == 1) {
        if (m_Data.scriptName.empty() || _IsNextUnread()) return false;
    }
    return m_Data.skipMode || _IsKeyPressed(kKeyControl) ||
           (m_Config->GetRightClickMode() == kRightClickSkips && _IsKeyPressed(kKeyCancel));
}

// ---- input ----

bool CTalkManager::HandleInput(int x, int y, bool left, bool right) {
    // A used input becomes the empty one, outside the window and without buttons, so that later
    // stages cannot act on the same click. The return value tests for exactly this state.
    const auto use = [&] {
        x = -1;
        y = -1;
        left = right = false;
    };
    // 1: skip mode off, choices.
    if (m_LayerShown) {
        // In skip mode a right click only leaves the mode; being used up, it does not also hide
        // the layer in stage 3.
        if (!m_Message->IsLogOpen() && m_Data.skipMode && right) {
            m_Data.skipMode = false;
            use();
        }
        // With the backlog open the choices are given a point outside the window, so the pointer
        // cannot pick one beneath it.
        const bool hit = m_Message->IsLogOpen() ? m_Choices->HitTest(-1, -1, false) : m_Choices->HitTest(x, y, left);
        if (hit) use();
    } else {
        m_Choices->HitTest(-1, -1, false);
    }
    // 2: the window's buttons.
    if (m_LayerShown ? m_Message->HitTest(x, y, left) : m_Message->HitTest(-1, -1, false)) use();
    // 3: the layer hidden and shown again.
    if (!m_LayerShown) {
        // The click that brings the layer back is used up, or it would also advance the text.
        if (left || right) {
            m_LayerShown = true;
            use();
        }
    } else if (!m_Message->IsLogOpen() && m_Config->GetRightClickMode() == kRightClickHides && right) {
        // The right click is not used up here: stage 4 may still end a wait with it, and otherwise
        // the caller gets it back as unused.
        SetMsgLayerShown(false);
    }
    // 4: a wait that a click ends.
    if (!(m_Message->IsLogOpen() && !m_LayerShown)) {
        // One click clears the count and the hold together, and is used so that it does not reach
        // the text as well.
        if ((m_Data.waitClickEnds && left) || (m_Data.waitRightClickEnds && right)) {
            _ClearWait();
            use();
        }
    }
    // 5: the backlog and the text.
    if (_Advance(left, right)) use();
    return x == -1 && y == -1 && !left && !right;
}

bool CTalkManager::_PageBacklog() {
    const bool away = _Wheel() < 0, toward = _Wheel() > 0;
    if (!m_Message->IsLogOpen()) {
        // Only a move towards older text opens the backlog. The other direction returns false,
        // which leaves it to _Advance as a request to read on.
        if (!_IsKeyPushed(kKeyPageUp) && !away) return false;
        m_Message->OpenLog();
        return true;
    }
    if (_IsKeyPushed(kKeyPageDown) || toward) {
        m_Message->LogNewer();
        return true;
    }
    if (_IsKeyPushed(kKeyPageUp) || away) {
        m_Message->LogOlder();
        return true;
    }
    return false;
}

bool CTalkManager::_Advance(bool left, bool right) {
    if (m_Message->IsLogOpen() && (left || right)) {
        m_Message->CloseLog();
        return true;
    }
    const bool windowSteady =
        m_Message->IsWindowActive() && !m_Message->IsWindowOpening() && !m_Message->IsWindowClosing();
    // Skipping reads on from the message on screen: the backlog neither
    // opens nor stays open.
    const bool skipping = IsSkipping();
    if (windowSteady && m_LayerShown && !m_Hold && !skipping && _PageBacklog()) return true;
    if (skipping && m_LayerShown) m_Message->CloseLog();
    if (m_Message->IsLogOpen() || !m_LayerShown) return false;
    // The right button is no request. Wheel and page-down count only without a hold, whereas a
    // left click counts even with one.
    bool request = left || (!m_Hold && (_Wheel() > 0 || _IsKeyPushed(kKeyPageDown))) || skipping;
    if (m_Message->IsWindowOpening() || m_Message->IsWindowClosing()) request = false;
    if (!m_Message->IsMessageActive() || m_Message->IsMessageHiding()) return false;
    // A request while the text is still appearing completes it, and the next one hides the
    // message; one click never does both.
    if (m_Message->IsMessageRevealing()) {
        if (!request) return false;
        ShowMessageNow();
        return true;
    }
    // The count starts once the text is fully shown and runs per input call, even with auto mode
    // off. Auto mode turned on late may therefore go on at once.
    if (!m_Hold && m_AutoWait > 0) --m_AutoWait;
    if (!request && !_IsAutoReady()) return false;
    m_Message->HideMessage();
    m_Message->StopMessageVoice();
    return true;
}

bool CTalkManager::_IsAutoReady() {
    if (m_Hold || !IsAutoMode() || m_AutoWait != 0) return false;
    if (!m_Message->IsMessageActive() || m_Message->IsMessageRevealing()) return false;
    // A voice holds auto mode back only if it can be heard; with either volume at 0 the count
    // alone decides.
    const bool audible = m_Config->GetVoiceVolume() != 0 &&
                         m_Config->GetCharacterVoiceVolume(m_Message->GetVoiceType()) != 0;
    return !(audible && m_Message->IsVoicePlaying());
}

// ---- the message layer ----

void CTalkManager::OnUpdateConfig(CConfigData* config) {
    const int speed = MessageSpeed(*config);
    if (speed == kSpeedAtOnce) {
        m_Message->SetShowWait(0);
        m_Message->SetShowMotion(0, 0);
    } else if (speed <= kSpeedMiddle) {
        // The delay falls as the speed rises: speed 0 gives 50 / 5 + 1 = 11, speed 25 gives 6 and
        // speed 50 gives 1.
        m_Message->SetShowWait((kSpeedMiddle - speed) / 5 + 1);
        m_Message->SetShowMotion(1, 10);
    } else {
        m_Message->SetShowWait(1);
        // Uses the same steps of five as the extra text steps in Update: speed 80 gives 30 / 5 * 5
        // / 2 = 15, and 51 to 54 give 0.
        m_Message->SetShowMotion(1, (speed - kSpeedMiddle) / 5 * 5 / 2);
    }
}

void CTalkManager::ShowMsgWindow() {
    if (IsSkipping() || !m_Config->IsEffectOn()) {
        m_Message->RequestOpenWindowNow();
    } else {
        m_Message->RequestOpenWindow();
    }
    m_LayerShown = true;
}

void CTalkManager::HideMsgWindow() {
    m_Message->CloseLog();
    if (IsSkipping() || !m_Config->IsEffectOn()) {
        m_Message->HideWindowNow();
    } else {
        m_Message->HideWindow();
    }
}

void CTalkManager::ClearMessage() {
    m_Message->CloseLog();
    m_Message->HideWindowNow();
}

void CTalkManager::ShowMessage() {
    // Only the opening of the window is hurried here; the text still goes through the normal
    // ShowMessage.
    if (IsSkipping() || !m_Config->IsEffectOn()) m_Message->RequestOpenWindowNow();
    m_Message->ShowMessage();
    m_LayerShown = true;
}

void CTalkManager::ShowMessageNow() {
    m_Message->ShowMessageNow();
    m_LayerShown = true;
}

void CTalkManager::SetMessage(const MSG_INFO& message) {
    m_Message->SetMessage(message);
    const int speed = m_Config->GetAutoSpeed();
    const int length = static_cast<int>(message.text.size());
    // Longer texts wait longer, on top of a base of 25: speed 60 and a text size of 32 give 40 *
    // 32 / 16 + 25 = 105. Speed 100 leaves no count, so only an audible voice delays the advance.
    m_AutoWait = speed == kAutoAtOnce ? 0 : (100 - speed) * length / 16 + 25;
}

void CTalkManager::SetMsgLayerShown(bool show) {
    // A hidden layer stops the commands in Update, so hiding works only while a window is up and
    // past its opening. Otherwise the layer is shown, whatever was asked.
    m_LayerShown = show || !(m_Message->IsWindowActive() && !m_Message->IsWindowOpening());
}

void CTalkManager::ReplayVoice() {
    if (m_Message->IsLogOpen()) {
        m_Message->ReplayLogVoice();
    } else {
        m_Message->ReplayMessageVoice();
    }
}

void CTalkManager::StopVoice() {
    m_Message->GetMsgTask().StopVoice();
    m_Message->StopLogVoice();
}

bool CTalkManager::IsVoiceAvailable() {
    return m_Message->IsLogOpen() ? m_Message->IsLogVoiceAvailable() : m_Message->IsMessageVoiceAvailable();
}

void CTalkManager::UpdateMsgButtons() {
    // The state is compared first, so a button that is already right is not set again. Both
    // helpers fall back to the normal state, so each button below is driven by just one of them.
    const auto turn = [&](int function, bool on) {
        if (on && !m_Message->IsButtonTurnedOn(function)) m_Message->SetButtonTurnedOn(function);
        if (!on && m_Message->IsButtonTurnedOn(function)) m_Message->SetButtonNormal(function);
    };
    const auto disable = [&](int function, bool off) {
        if (off && !m_Message->IsButtonDisabled(function)) m_Message->SetButtonDisabled(function);
        if (!off && m_Message->IsButtonDisabled(function)) m_Message->SetButtonNormal(function);
    };
    const bool logOpen = m_Message->IsLogOpen();
    turn(kMsgSkip, m_Data.skipMode);
    turn(kMsgAuto, IsAutoMode());
    disable(kMsgBackText, !m_Message->HasOlderLog());
    disable(kMsgNextText, !logOpen);
    disable(kMsgVoice, !IsVoiceAvailable());
}

// ---- pictures ----

void CTalkManager::ShowImage(int id) {
    if (m_Config->IsEffectOn()) {
        m_Pictures->Show(id);
    } else {
        m_Pictures->ShowNow(id);
    }
}

void CTalkManager::HideImage(int id) {
    if (m_Config->IsEffectOn()) {
        m_Pictures->Hide(id);
    } else {
        m_Pictures->HideNow(id);
    }
}

void CTalkManager::StartImageMotion(int id, bool loop) {
    m_Pictures->StartMotion(id, loop);
    if (!m_Config->IsEffectOn()) m_Pictures->StopMotion(id);
}

bool CTalkManager::BeginTransition(int kind, int frames) {
    return m_Pictures->BeginTransition(kind, _ScaleByWaitSpeed(frames));
}

bool CTalkManager::BeginShake(int kind) {
    // A running shake is ended first, even when the new one is then left out because of skipping.
    // The caller still gets true in that case.
    m_Pictures->EndShake(false);
    if (kind >= 4 && kind <= 6 && IsSkipping()) return true;
    return m_Pictures->BeginShake(kind);
}

void CTalkManager::ClearImages(bool immediate) {
    m_Pictures->RemoveAllImages(immediate);
    _PutBaseColor();
}

// ---- sounds ----

bool CTalkManager::LoadSound(int channel, int slot, const std::string& file) {
    // The sound is marked as heard before loading, whatever the load returns.
    m_Config->MarkSoundHeard(file);
    return m_Sounds->Load(channel, slot, file);
}

void CTalkManager::StartMultiVoice(const std::vector<std::string>& names, int volume, int pan) {
    StopMultiVoice();
    // Of 25 names the first 20 are kept. The stop above has set the index back to 0, which
    // _PlayMultiVoice needs.
    m_MultiVoice.names.assign(names.begin(), names.begin() + std::min(names.size(), kMaxMultiVoices));
    m_MultiVoice.volume = volume;
    m_MultiVoice.pan = pan;
    // An empty list must end here, because _PlayMultiVoice reads the name at the index without a
    // check.
    if (m_MultiVoice.names.empty()) return;
    m_MultiVoice.playing = true;
    _PlayMultiVoice();
}

bool CTalkManager::_PlayMultiVoice() {
    const std::string& name = m_MultiVoice.names[m_MultiVoice.index];
    auto& sound = m_MultiVoice.sound;
    // On a failed open the sequence still counts as playing, so the next _StepMultiVoice finds the
    // sound silent and moves on to the following name.
    if (!sound.Open(name)) return false;
    sound.SetVolumeEx(ITalkMsgTaskBase::VoiceVolume(m_Config, m_MultiVoice.volume, m_Config->GetVoiceType(name)));
    sound.SetPanEx(m_MultiVoice.pan);
    return sound.PlayEx(1, 0.0);
}

void CTalkManager::_StepMultiVoice() {
    if (!m_MultiVoice.playing || m_MultiVoice.sound.IsPlay()) return;
    // With three names the index goes to 1 and 2, and at 3 the sequence ends. It then lies past
    // the last name until StopMultiVoice resets it.
    if (++m_MultiVoice.index < m_MultiVoice.names.size()) {
        _PlayMultiVoice();
        return;
    }
    m_MultiVoice.playing = false;
}

void CTalkManager::StopMultiVoice() {
    m_MultiVoice.index = 0;
    m_MultiVoice.playing = false;
    m_MultiVoice.sound.Stop();
}

// ---- drawing ----

void CTalkManager::Draw() {
    m_Pictures->Draw();
    if (!m_LayerShown) return;
    m_Choices->Draw();
    m_Message->Draw();
}

void CTalkManager::DrawSmall() {
    m_Pictures->DrawSmall();
    // Choices are drawn here even when the layer is hidden, unlike in Draw; DrawSnapshot adds the
    // message on the same terms.
    m_Choices->Draw();
}

void CTalkManager::DrawSnapshot() {
    DrawSmall();
    m_Message->Draw();
}

void CTalkManager::DrawWithoutMessage() {
    // This followed by DrawMessageIfShown draws the same as Draw, in the same order, and lets a
    // caller put something between the two.
    m_Pictures->Draw();
    if (m_LayerShown) m_Choices->Draw();
}

void CTalkManager::DrawMessageIfShown() {
    if (m_LayerShown) m_Message->Draw();
}

void CTalkManager::Restore() {
    m_Pictures->Restore();
    m_Choices->Restore();
    m_Message->Restore();
}

}  // namespace DuruZudo
