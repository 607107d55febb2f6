/*
 * Plays a text script of commands against the running game and writes what it saw as a report of
 * lines. The script is split into commands when the player is built; Start then installs a virtual
 * clock, scripted message box answers and the frame observer, and starts a driver thread. From
 * there the application thread runs commands at the start of frames through OnFrame, while the
 * driver thread moves the virtual time on. The two sides meet in the clock, a few flags, and the
 * box lists guarded by m_AnswerLock. Finish takes the hooks out again and writes the report.
 */
#include "game/AutoPlay.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/base/AppBase.h"
#include "engine/scriptframe/GameFrameWithScript.h"
#include "engine/scriptframe/GameScript.h"
#include "engine/scenario/TalkManager.h"
#include "engine/scenario/TalkMessageManager.h"
#include "engine/scriptframe/GameScript_ParticleSpriteTask.h"
#include "game/AdvMainScene.h"
#include "platform/d3d8/Settings.h"
#include "platform/os/ShiftJis.h"
#include "platform/window/Window.h"
#include "platform/window/WinUser.h"

namespace {

// In frames; used when an until- command gives no second argument.
constexpr int kUntilSceneLimit = 3000;
constexpr uint32_t kScriptSeed = 12345;

// The map is built once and shared, so an iterator from find can be compared with the end() of a
// later call.
const std::map<std::string, BYTE>& KeyNames() {
    static const std::map<std::string, BYTE> names = {
        {"SPACE", VK_SPACE},   {"RETURN", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"CONTROL", VK_CONTROL},
        {"PRIOR", VK_PRIOR},   {"NEXT", VK_NEXT},     {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT},
        {"UP", VK_UP},         {"DOWN", VK_DOWN},     {"F1", VK_F1},         {"BACK", VK_BACK},
    };
    return names;
}

// A scene of the script frame runs with no transition and no move waiting.
bool Settled(DuruZudo::CSceneTaskControl* scenes) {
    return scenes != nullptr && !scenes->IsEmpty() && !scenes->IsTransition() && scenes->GetCommandCount() == 0;
}

// The script frame's own settings and global data while it runs, else the
// game's.
DuruZudo::CConfigData* GlobalData(CApp* app) {
    DuruZudo::CGameFrameWithScript* frame = app->GetScriptFrame();
    return frame != nullptr ? frame->GetConfigData() : app->GetConfigData();
}

bool ParseInt(const std::string& text, int* value) {
    char* end = nullptr;
    // Base 0 lets a script write hexadecimal as well: "0x20" gives 32, and "010" is octal and
    // gives 8.
    const long v = std::strtol(text.c_str(), &end, 0);
    // The whole word must be a number: "abc" stops at its first character and "12a" before its
    // end. On false *value is left as it was.
    if (end == text.c_str() || *end != '\0') return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

std::unique_ptr<CAutoPlay> CAutoPlay::FromEnvironment() {
    const char* script = std::getenv("GLOAM_AUTOPLAY");
    // Null tells the caller that no play was asked for; an empty variable counts as unset.
    if (script == nullptr || *script == '\0') return nullptr;
    std::ifstream in(script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const char* report = std::getenv("GLOAM_AUTOPLAY_REPORT");
    auto play = std::make_unique<CAutoPlay>(text.str(), report != nullptr ? report : "");
    const char* pace = std::getenv("GLOAM_AUTOPLAY_PACE");
    play->m_RealPace = pace != nullptr && std::string(pace) == "real";
    // Checked after the player exists, so that a script that could not be opened still gives a
    // report with this error in it. An empty script file is no error.
    if (!in) play->_Error(std::string("the script cannot be read: ") + script);
    return play;
}

CAutoPlay::CAutoPlay(std::string script, std::string reportPath)
    : m_Script(std::move(script)), m_ReportPath(std::move(reportPath)) {
    _Parse();
}

CAutoPlay::~CAutoPlay() { Finish(); }

void CAutoPlay::_Parse() {
    std::istringstream lines(m_Script);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Everything from '#' on is a comment, so no argument can contain that character. Without
        // one, find gives npos and the whole line stays.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        Command c;
        // Blank and comment lines are counted too, so the number in an error is the line's number
        // in the script file.
        c.line = number;
        if (!(words >> c.verb)) continue;
        for (std::string w; words >> w;) c.args.push_back(w);
        m_Commands.push_back(c);
    }
}

void CAutoPlay::Start() {
    // Set before the driver thread exists, because real pace measures from this moment.
    m_Started = std::chrono::steady_clock::now();
    os::SetClock(&m_Clock);
    // The script frame's random numbers repeat from run to run (they would
    // start from the clock when first asked, and the clock's time at that
    // moment depends on the loader threads).
    DuruZudo::CGameScript::SeedRandom(kScriptSeed);
    DuruZudo::CGameScript_ParticleSpriteTask::SeedRandom(kScriptSeed);
    window::SetMessageBoxPolicy(
        [this](const window::MessageBoxRequest& request) { return _AnswerMessageBox(request); });
    CApp::SetFrameObserver(this);
    // Started last, when the clock and hooks are in place. It idles until OnAppThread has named
    // the application thread. The joinable thread also marks the play as started, which Finish
    // relies on.
    m_Driver = std::thread([this] { _Drive(); });
}

void CAutoPlay::Finish() {
    // Does nothing before Start or on a second call, so an explicit Finish followed by the
    // destructor writes one report.
    if (!m_Driver.joinable()) return;
    CApp::SetFrameObserver(nullptr);
    m_Stop = true;
    // The driver works on m_Clock, so it has to be gone before the clock is taken out. The message
    // box policy is cleared as well because it captured this object.
    m_Driver.join();
    window::SetMessageBoxPolicy(nullptr);
    os::SetClock(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_AnswerLock);
        // The boxes are gathered in a list of their own and land after all lines of the frames, so
        // their place in the report does not tell when they were shown.
        m_Report.insert(m_Report.end(), m_Shown.begin(), m_Shown.end());
    }
    m_Report.push_back("end frames " + std::to_string(m_Frame));
    std::string text;
    for (const std::string& line : m_Report) text += line + "\n";
    if (m_ReportPath.empty()) {
        std::fputs(text.c_str(), stdout);
        return;
    }
    std::ofstream(m_ReportPath, std::ios::binary) << text;
}

// Every box shown goes into the report; a box with one button takes no
// scripted answer.
int CAutoPlay::_AnswerMessageBox(const window::MessageBoxRequest& request) {
    std::string text = os::SjisToUtf8(request.caption) + ": " + os::SjisToUtf8(request.text);
    // Each line break becomes a backslash and an 'n', which keeps a box on one report line. The
    // replacement holds no line break itself, so the search moves on from the same position.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, "\\n");
    std::lock_guard<std::mutex> lock(m_AnswerLock);
    m_Shown.push_back("message-box " + text);
    // The mask removes the icon and default-button bits, leaving the kind of buttons to compare.
    if ((request.type & MB_TYPEMASK) == MB_OK) return IDOK;
    // With no scripted answer left the box gets No. Otherwise answers are used up in the order the
    // script gave them.
    if (m_Answers.empty()) return IDNO;
    const int answer = m_Answers.front();
    m_Answers.pop_front();
    return answer;
}

// Moves virtual time whenever every thread that waits on the clock waits for
// a deadline still ahead (and, while the frame loop runs, the application
// thread is one of them): the program runs as fast as it can compute, or at
// real pace as fast as real time goes.
void CAutoPlay::_Drive() {
    while (!m_Stop) {
        // m_AppThread has no meaning until this flag is set.
        if (!m_AppKnown) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        os::VirtualClock::Settled settled;
        settled.waiters = 1;
        // Once the loop has ended the application thread need not wait on the clock any more;
        // still asking for it could stop time during the teardown.
        if (!m_LoopEnded) settled.waiting = m_AppThread;
        os::Millis limit = os::kNever;
        if (m_RealPace) {  // no further than real time since the start
            const auto since = std::chrono::steady_clock::now() - m_Started;
            // At real pace virtual time has this ceiling: 1500 ms after Start it may stand at 1500
            // at most. Otherwise the limit stays kNever.
            limit = static_cast<os::Millis>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
        }
        const auto step = m_Clock.AdvanceWhenSettled(settled, limit, 50);
        // Sleeps only when the clock had nothing to do, so that a run of steps is not slowed down.
        // At real pace a coarser 1 ms poll is enough, against 0.2 ms.
        if (step == os::VirtualClock::Step::kIdle)
            std::this_thread::sleep_for(std::chrono::microseconds(m_RealPace ? 1000 : 200));
    }
}

void CAutoPlay::OnLoopEnd() { m_LoopEnded = true; }

void CAutoPlay::OnAppThread() {
    m_AppThread = std::this_thread::get_id();
    // Set after the thread id, since the driver reads the id as soon as it sees this flag.
    m_AppKnown = true;
    // Before the frame object makes its device.
    for (const Command& c : m_Commands) {
        // Takes effect wherever the line stands in the script, because the whole script is
        // searched here before any frame runs.
        if (c.verb == "no-device")
            d3d8::CurrentSettings().failingDeviceTypes = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF, D3DDEVTYPE_SW};
    }
}

void CAutoPlay::OnFrame(CApp* app) {
    ++m_Frame;
    // The second frame starts once the first was presented.
    if (m_Frame == 2) {
        // Both figures are real time, not the virtual clock's. The second is a raw reading of the
        // steady clock, to be compared with other readings of that same clock.
        const auto now = std::chrono::steady_clock::now();
        m_Report.push_back("startup-ms " +
                           std::to_string(std::chrono::duration<double, std::milli>(now - m_Started).count()));
        const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
        m_Report.push_back("first-frame-at " + std::to_string(at.count()));
    }
    // The list is emptied before its entries run, so a release queued later in this frame waits
    // for the next one. A key pressed in frame 10 thus goes up at the start of frame 11, ahead of
    // new commands.
    for (auto& release : std::exchange(m_NextFrame, {})) release();
    // A period of 0 means off; 100 acts in frames 100, 200 and so on. This and the automatic click
    // stand before the m_Ended test, so they go on after the last command.
    if (m_LoseEvery > 0 && m_Frame % m_LoseEvery == 0) d3d8::LoseDevices();
    if (m_AutoClick.period > 0 && m_Frame % m_AutoClick.period == 0) _Click(app, m_AutoClick.x, m_AutoClick.y, true);
    if (m_Ended) return;
    if (!_Step(app)) m_Ended = true;
}

bool CAutoPlay::_Step(CApp* app) {
    // Frames left over from a "frames" command. "frames 3" run in frame 10 sets m_Wait to 2,
    // frames 11 and 12 count it down, and the next command runs in frame 13.
    if (m_Wait > 0) {
        --m_Wait;
        return true;
    }
    while (m_Next < m_Commands.size()) {
        const Command& c = m_Commands[m_Next];
        // False means the command still waits. m_Next stays, so the same command is asked again
        // next frame.
        if (!_Run(app, c)) return true;
        ++m_Next;
        // These commands end the frame's share of the script, giving the game a frame to react.
        // Others, such as "hold", "move" or "checkpoint", let the next command run in the same
        // frame.
        if (c.verb == "frames" || c.verb == "key" || c.verb == "tap" || c.verb == "click" || c.verb == "rclick" ||
            c.verb == "wheel") {
            return true;
        }
    }
    return false;
}

bool CAutoPlay::_Run(CApp* app, const Command& c) {
    HWND window = app->GetHWnd();
    int a = 0, b = 0;
    // False for a missing argument as well as for one that is no number; the target then keeps its
    // earlier value.
    const auto arg = [&](size_t i, int* value) { return i < c.args.size() && ParseInt(c.args[i], value); };
    const std::string where = " (line " + std::to_string(c.line) + ")";
    if (c.verb == "frames") {
        if (!arg(0, &a) || a < 1) _Error("frames needs a count" + where);
        m_Wait = a - 1;
        return true;
    }
    if (c.verb == "until-scene" || c.verb == "until-inner") {
        if (!arg(0, &a)) _Error(c.verb + " needs an id" + where);
        auto* scenes = app->GetSceneTaskControl();
        if (c.verb == "until-inner") {
            CAdvMainScene* adventure = app->GetAdvMainScene();
            // Without an adventure scene there is no inner control, which counts as not reached,
            // so the wait may begin before the adventure does.
            scenes = adventure != nullptr ? adventure->GetInnerSceneControl() : nullptr;
        }
        // The id alone is not enough: during a transition the screen is still changing, so both
        // the asked control and the application must have finished theirs.
        const bool reached = scenes != nullptr && scenes->GetSceneId() == a && !scenes->IsTransition() &&
                             !scenes->IsEmpty() && !app->IsTransition();
        return _WaitUntil(app, reached, arg(1, &b) ? b : kUntilSceneLimit,
                          (c.verb == "until-inner" ? "inner scene " : "scene ") + std::to_string(a) + where);
    }
    if (c.verb == "until-frame-kind" || c.verb == "until-script") {
        const bool byKind = c.verb == "until-frame-kind";
        if (c.args.empty() || (byKind && !arg(0, &a))) _Error(c.verb + " needs a scene" + where);
        const std::string wanted = c.args.empty() ? "" : c.args[0];
        DuruZudo::CGameFrameWithScript* frame = app->GetScriptFrame();
        DuruZudo::CSceneTaskControl* scenes = frame != nullptr ? frame->GetSceneTaskControl() : nullptr;
        bool reached = Settled(scenes) && !app->IsTransition();
        if (reached && byKind) reached = scenes->GetSceneId() == a;
        if (reached && !byKind) {
            // The file name counts only while the frame runs its normal scene; in a scene of
            // another kind the wait goes on even if the name matches.
            reached = scenes->GetSceneId() == DuruZudo::kSceneNormal && frame->GetSceneScriptFile() == wanted;
        }
        return _WaitUntil(app, reached, arg(1, &b) ? b : kUntilSceneLimit,
                          (byKind ? "script frame scene " : "script ") + wanted + where);
    }
    if (c.verb == "autoclick") {
        int period = 0;
        if (!arg(0, &a) || !arg(1, &b) || !arg(2, &period) || period < 0) _Error("autoclick needs x, y and a period" + where);
        // Replaces any earlier setting; a period of 0 turns the clicking off.
        m_AutoClick = AutoClick{a, b, period};
        return true;
    }
    if (c.verb == "no-device") return true;  // taken before the first frame
    if (c.verb == "lose-device") {
        if (!arg(0, &a) || a < 0) _Error("lose-device needs a period" + where);
        m_LoseEvery = a;
        return true;
    }
    if (c.verb == "key" || c.verb == "tap" || c.verb == "hold" || c.verb == "release") {
        BYTE vk = 0;
        const auto named = c.args.empty() ? KeyNames().end() : KeyNames().find(c.args[0]);
        // Names come first, then numbers, so a key without a name can be given by its code, as in
        // "key 0x41".
        if (named != KeyNames().end()) vk = named->second;
        else if (arg(0, &a)) vk = static_cast<BYTE>(a);
        else _Error("unknown key" + where);
        // "key" holds the key for one frame, "tap" sends down and up within the same frame, and
        // "hold" leaves it down until a "release".
        window::events::Key(window, vk, c.verb != "release");
        if (c.verb == "tap") window::events::Key(window, vk, false);
        // Window and key are captured by value, since this call's locals are gone when the release
        // runs.
        if (c.verb == "key") m_NextFrame.push_back([window, vk] { window::events::Key(window, vk, false); });
        return true;
    }
    if (c.verb == "click" || c.verb == "rclick" || c.verb == "move") {
        if (!arg(0, &a) || !arg(1, &b)) _Error(c.verb + " needs x and y" + where);
        if (c.verb == "move") window::events::MouseMove(window, a, b);
        else _Click(app, a, b, c.verb == "click");
        return true;
    }
    if (c.verb == "wheel") {
        if (!arg(0, &a)) _Error("wheel needs notches" + where);
        window::events::MouseWheel(window, a);
        return true;
    }
    if (c.verb == "type") {
        std::string text;
        // The words are joined again with single spaces, so a run of spaces in the script is typed
        // as one.
        for (const std::string& word : c.args) text += (text.empty() ? "" : " ") + word;
        window::events::TextInput(window, text);
        return true;
    }
    if (c.verb == "mark-seen") {
        if (c.args.empty()) _Error("mark-seen needs a picture" + where);
        else app->GetConfigData()->MarkCgSeen(c.args[0]);
        return true;
    }
    if (c.verb == "mark-read") {
        if (c.args.empty()) _Error("mark-read needs a scenario" + where);
        else app->GetConfigData()->GetReadChecker()->MarkScriptRead(c.args[0], true);
        return true;
    }
    if (c.verb == "mark-heard") {
        if (c.args.empty()) _Error("mark-heard needs a sound" + where);
        else GlobalData(app)->MarkSoundHeard(c.args[0]);
        return true;
    }
    if (c.verb == "mark-read") {
        if (c.args.empty()) _Error("mark-read needs a scenario" + where);
        else app->GetConfigData()->GetReadChecker()->MarkScriptRead(c.args[0], true);
        return true;
    }
    if (c.verb == "effect-seed") {
        // Held in a member so that the seed object outlives this command; a later effect-seed
        // replaces it.
        if (!arg(0, &a)) _Error("effect-seed needs a number" + where);
        else m_EffectSeed = std::make_unique<DuruZudo::ScopedEffectSeed>(static_cast<uint32_t>(a));
        return true;
    }
    if (c.verb == "expect-config" || c.verb == "expect-global" || c.verb == "expect-local") {
        if (!arg(0, &a) || !arg(1, &b)) {
            _Error(c.verb + " needs an index and a value" + where);
            // Leaves early, as the comparison below would otherwise work with values the script
            // never gave.
            return true;
        }
        // The letter picks the source and names it in the error. A and B come from the script
        // frame while it runs, V from the game's own data. "expect-global 100 3" on a value of 2
        // reports "B[100] is 2, not 3"; the play goes on.
        const char kind = c.verb == "expect-config" ? 'A' : c.verb == "expect-global" ? 'B' : 'V';
        const int value = kind == 'A'   ? GlobalData(app)->GetConfigData(a)
                          : kind == 'B' ? GlobalData(app)->GetGlobalData(a)
                                        : app->GetGameData()->GetLocalSystemData(a);
        if (value != b) {
            _Error(std::string(1, kind) + "[" + c.args[0] + "] is " + std::to_string(value) + ", not " + c.args[1] +
                   where);
        }
        return true;
    }
    if (c.verb == "answer") {
        std::lock_guard<std::mutex> lock(m_AnswerLock);
        // Any word but "yes" means No. The answer has to be queued before its box appears, so this
        // line comes ahead of the command that brings the box up.
        m_Answers.push_back(!c.args.empty() && c.args[0] == "yes" ? IDYES : IDNO);
        return true;
    }
    if (c.verb == "close") {
        window::events::Close(window);
        return true;
    }
    if (c.verb == "checkpoint") {
        _Checkpoint(app, c.args.empty() ? "?" : c.args[0]);
        return true;
    }
    if (c.verb == "handshake") {
        _Handshake(c.args.empty() ? "ready" : c.args[0]);
        return true;
    }
    if (c.verb == "screenshot") {
        _Screenshot(app, c.args.empty() ? "shot" : c.args[0]);
        return true;
    }
    if (c.verb == "expect-scene") {
        auto* scenes = app->GetSceneTaskControl();
        const int id = scenes != nullptr ? scenes->GetSceneId() : -1;
        if (!arg(0, &a) || id != a) _Error("scene " + std::to_string(id) + " runs, not " + c.args.at(0) + where);
        return true;
    }
    // Reported and counted as done, so the rest of the script still runs.
    _Error("unknown command " + c.verb + where);
    return true;
}

// True when the wait is over: `reached`, or the limit of frames passed (an
// error, and the play ends).  False while it waits.
bool CAutoPlay::_WaitUntil(CApp* app, bool reached, int limit, const std::string& what) {
    if (reached) {
        m_Until = -1;
        return true;
    }
    // m_Until is -1 while nothing waits. The first unsuccessful call fixes the deadline and later
    // calls only compare: a limit of 600 begun in frame 100 gives up in frame 700.
    if (m_Until < 0) m_Until = m_Frame + limit;
    if (m_Frame < m_Until) return false;
    _Error(what + " not reached");
    m_Until = -1;
    app->CloseNoConfirm();
    // Moves past the last command so that the next _Step finds nothing and ends the play, while
    // the program closes without asking.
    m_Next = m_Commands.size();
    return false;
}

// The button goes down this frame and up the next.
void CAutoPlay::_Click(CApp* app, int x, int y, bool left) {
    HWND window = app->GetHWnd();
    // The pointer is moved first so that the game already has it at the spot when the button goes
    // down.
    window::events::MouseMove(window, x, y);
    const auto button = left ? window::events::Button::kLeft : window::events::Button::kRight;
    window::events::MouseButton(window, button, true, x, y);
    m_NextFrame.push_back([=] { window::events::MouseButton(window, button, false, x, y); });
}

// A 64-bit FNV-1a hash: each byte is XORed in, then the hash is multiplied by the prime. Bytes are
// taken from the value by shifting, low byte first, so the result does not depend on the machine's
// byte order.
uint64_t CAutoPlay::HashPicture(int width, int height, const std::vector<uint32_t>& pixels) {
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    // The size goes in first, so the same pixels arranged as 2x8 and as 4x4 give different hashes.
    mix(static_cast<uint32_t>(width));
    mix(static_cast<uint32_t>(height));
    // The top byte is left out: 0xFF102030 and 0x00102030 count as the same colour.
    for (uint32_t p : pixels) mix(p & 0xFFFFFF);
    return hash;
}

void CAutoPlay::_Checkpoint(CApp* app, const std::string& name) {
    // Commands run at the start of a frame, so this is the picture of a frame presented earlier,
    // while the state added below is the current one.
    const window::Picture picture = window::LastFrame(app->GetHWnd());
    auto* scenes = app->GetSceneTaskControl();
    char hash[32];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(HashPicture(picture.width, picture.height, picture.pixels)));
    m_Report.push_back("checkpoint " + name + " scene " + std::to_string(scenes ? scenes->GetSceneId() : -1) +
                       " frame " + std::to_string(m_Frame) + " hash " + hash + _GameState(app) +
                       _ScriptFrameState(app));
    // With a shots folder, each checkpoint leaves its picture there as well.
    _Screenshot(app, name);
}

// The adventure's state: the inner scene running, the chart's step, the
// story's flags and values, a hash of every value and flag but the save
// time (V[0..5]), and the backlog entry shown (-1: none; the script frame's
// talk when the game runs on the frame).
std::string CAutoPlay::_GameState(CApp* app) {
    CAdvMainScene* adventure = app->GetAdvMainScene();
    DuruZudo::CSceneTaskControl* inner = adventure != nullptr ? adventure->GetInnerSceneControl() : nullptr;
    const DuruZudo::CGameData* data = app->GetGameData();
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&](int32_t value) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (static_cast<uint32_t>(value) >> (8 * i)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    // The same hash steps as in HashPicture, over the values in a fixed order. Changing the order
    // or the range changes the hash of every checkpoint.
    for (int i = 6; i < DuruZudo::CGameData::kValueCount; ++i) mix(data->GetLocalSystemData(i));
    for (int i = 0; i < DuruZudo::CGameData::kValueCount; ++i) mix(data->GetLocalSenarioData(i));
    DuruZudo::CGameFrameWithScript* frame = app->GetScriptFrame();
    DuruZudo::CTalkManager* talk = frame != nullptr ? frame->GetTalkManager() : app->GetTalkManager();
    DuruZudo::CTalkMessageManager* message = talk != nullptr ? talk->GetMessageManager() : nullptr;
    // The index is taken only while the log is open; a closed log reports -1 whatever its index.
    const int backlog = message != nullptr && message->IsLogOpen() ? message->GetLogIndex() : -1;
    char text[256];
    std::snprintf(text, sizeof text, " inner %d step %d flags %d,%d,%d values %d,%d data %016llx backlog %d",
                  inner != nullptr && !inner->IsEmpty() ? inner->GetSceneId() : 0,
                  data->GetLocalSystemData(CAdvMainScene::kStepSlot), data->GetLocalSenarioData(0),
                  data->GetLocalSenarioData(1), data->GetLocalSenarioData(50),
                  data->GetLocalSystemData(CAdvMainScene::kPlateValueSlot),
                  data->GetLocalSystemData(CAdvMainScene::kChoiceSlot), static_cast<unsigned long long>(hash), backlog);
    return text;
}

// The script frame's scene kind and script file, and its global data
// B[100], B[101] ("-1 -" and the game's values without a frame).
std::string CAutoPlay::_ScriptFrameState(CApp* app) {
    DuruZudo::CGameFrameWithScript* frame = app->GetScriptFrame();
    DuruZudo::CSceneTaskControl* scenes = frame != nullptr ? frame->GetSceneTaskControl() : nullptr;
    const int kind = scenes != nullptr && !scenes->IsEmpty() ? scenes->GetSceneId() : -1;
    // The "-" keeps the field from being empty, so the line has the same number of words with and
    // without a script.
    const std::string file = frame != nullptr && !frame->GetSceneScriptFile().empty() ? frame->GetSceneScriptFile() : "-";
    const DuruZudo::CConfigData* globals = GlobalData(app);
    return " frame-kind " + std::to_string(kind) + " frame-script " + file + " frame-globals " +
           std::to_string(globals->GetGlobalData(100)) + "," + std::to_string(globals->GetGlobalData(101));
}

// Adds a line and nothing more. A caller that wants the play to end must see to that itself, as
// _WaitUntil does.
void CAutoPlay::_Error(const std::string& text) { m_Report.push_back("error " + text); }

// Lets an outside program look at the screen: NAME.ready appears in the
// screenshot folder, and the program waits (real time, at most a minute)
// until it is removed.
void CAutoPlay::_Handshake(const std::string& name) {
    const char* folder = std::getenv("GLOAM_AUTOPLAY_SHOTS");
    if (folder == nullptr || *folder == '\0') return;
    const std::string marker = std::string(folder) + "/" + name + ".ready";
    // The temporary stream closes at the end of the statement, so the marker is written out before
    // the polling starts.
    std::ofstream(marker, std::ios::binary) << name << "\n";
    // 3000 tries of 20 ms make the minute. The sleep is not on the virtual clock, so the
    // application thread is not waiting there and virtual time stands still meanwhile.
    for (int i = 0; i < 3000; ++i) {
        if (!std::ifstream(marker)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    _Error("nobody answered the handshake " + name);
}

// A 24-bit bottom-up BMP of the last presented frame, in the folder named by
// GLOAM_AUTOPLAY_SHOTS (nothing without it).
void CAutoPlay::_Screenshot(CApp* app, const std::string& name) {
    const char* folder = std::getenv("GLOAM_AUTOPLAY_SHOTS");
    if (folder == nullptr || *folder == '\0') return;
    const window::Picture picture = window::LastFrame(app->GetHWnd());
    if (picture.width <= 0 || picture.height <= 0) return;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets (15 + 3)
    // & ~3 = 16.
    const uint32_t pitch = (static_cast<uint32_t>(picture.width) * 3 + 3) & ~3u;
    const uint32_t bytes = pitch * static_cast<uint32_t>(picture.height);
    // 54 bytes of headers, 14 for the file and 40 for the picture. The zero fill supplies the
    // fields not written below, among them the compression (none), and the row padding.
    std::string file(54 + bytes, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put32(2, 54 + bytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(picture.width));
    // A positive height is what marks the rows as bottom-up, matching the copy loop below.
    put32(22, static_cast<uint32_t>(picture.height));
    // Two 16-bit fields written at once: 1 plane in the low half, 24 bits per pixel in the high
    // half.
    put32(26, 1 | (24 << 16));
    put32(34, bytes);
    for (int y = 0; y < picture.height; ++y) {
        // The top row goes last in the file: with a height of 480, y = 0 lands in row 479.
        char* row = file.data() + 54 + static_cast<size_t>(picture.height - 1 - y) * pitch;
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            // Pixels hold red, green and blue from the high byte down, and the file wants blue
            // first: 0x112233 is stored as 33 22 11.
            row[3 * x] = static_cast<char>(p), row[3 * x + 1] = static_cast<char>(p >> 8);
            row[3 * x + 2] = static_cast<char>(p >> 16);
        }
    }
    // A second picture of the same name replaces the first, so checkpoints and screenshots in one
    // script need names of their own.
    std::ofstream(std::string(folder) + "/" + name + ".bmp", std::ios::binary) << file;
}
