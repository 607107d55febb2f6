// The automatic player: runs the program on a virtual clock and plays a
// script of input (keys, clicks, message-box answers) frame by frame,
// writing checkpoints (scene, frame number, a hash of the presented
// picture) to a report.  Switched on by the environment:
//   GLOAM_AUTOPLAY=<script file>    GLOAM_AUTOPLAY_REPORT=<report file>
// The program runs as fast as it can compute, or, with
// GLOAM_AUTOPLAY_PACE=real, its clock goes no faster than real time (the
// frames come at the game's own pace, as a player sees them).
// Script lines (a "#" starts a comment):
//   frames N                  let N frames pass
//   until-scene ID [MAX]      frames until scene ID runs with no transition
//   until-inner ID [MAX]      the same for the adventure's inner scene
//   until-frame-kind K [MAX]  the same for the script frame's scene kind K
//   until-script FILE [MAX]   the same for the script frame's script scene
//                             of FILE (e.g. pg\title.txt)
//   lose-device N             the device is lost every N frames (0: no more)
//   no-device                 (anywhere in the script) no 3D device can be
//                             made: the system offers none
//   autoclick X Y N           a left click at X Y every N frames (0: no more)
//   key NAME|0xNN             a key pushed this frame, let go the next
//   tap NAME|0xNN             a key pushed and let go before this frame
//   hold NAME|0xNN            a key pushed this frame and held down ...
//   release NAME|0xNN         ... until it is let go here
//   click X Y / rclick X Y    a button clicked at the canvas point
//   move X Y                  the cursor
//   wheel N                   the mouse wheel turned N notches (> 0 away
//                             from the player)
//   type TEXT                 text from the input method (UTF-8)
//   mark-seen NAME            the picture NAME counts as seen in the story
//   mark-heard NAME           the sound NAME counts as heard
//   mark-read NAME            the scenario NAME counts as played to its end
//   effect-seed N             the effect pictures' generators start from N
//                             (else from the clock's milliseconds, which
//                             the threads' timing shifts between runs)
//   expect-config I V         an error line unless the setting A[I] is V
//   expect-global I V         the same for the global data B[I] (these
//                             three use the script frame's own system data
//                             while it runs)
//   expect-local I V          the same for the running game's value V[I]
//                             (V[0..5]: when it was saved, for a loaded game)
//   answer yes|no             the answer to the next message box with a
//                             choice (a box with one button takes none)
//   close                     the window's close button
//   checkpoint NAME           a report line for this frame
//   screenshot NAME           NAME.bmp of this frame, in GLOAM_AUTOPLAY_SHOTS
//                             (each checkpoint leaves its NAME.bmp there too)
//   handshake NAME            NAME.ready there; waits until it is removed
//   expect-scene ID           an error line unless scene ID runs
// Each report line: "checkpoint NAME scene ID frame N hash H inner I step S
// flags F0,F1,F50 values V120,V131 data D backlog L frame-kind K
// frame-script F frame-globals B100,B101" (the adventure's inner scene, its
// chart step, story flags and values, a hash of the game data, the backlog
// entry shown, 0 the newest, -1 with the backlog closed (of the script
// frame's talk while a frame runs); the script frame's scene kind, script file and two global data, -1 and - without a frame) or
// "error <text>"; "startup-ms T" gives the real time from the player's
// start (in main, after the dynamic loader) to the first presented frame
// and "first-frame-at NS" that frame's steady-clock time, which the one who
// started the program can set against the moment it did; "message-box
// CAPTION: TEXT" tells of each message box shown (UTF-8, a line break as
// "\n"), after the checkpoints; "end frames N" closes it.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/scenario/TalkCgImageEffect.h"
#include "game/App.h"
#include "platform/os/Clock.h"
#include "platform/window/Window.h"

class CAutoPlay : public IFrameObserver {
public:
    // Null when the environment asks for no automatic play.
    static std::unique_ptr<CAutoPlay> FromEnvironment();

    CAutoPlay(std::string script, std::string reportPath);
    ~CAutoPlay() override;
    CAutoPlay(const CAutoPlay&) = delete;
    CAutoPlay& operator=(const CAutoPlay&) = delete;

    // Installs the virtual clock, the message-box answers and the frame hook.
    void Start();
    // Stops the clock's driver and writes the report.
    void Finish();
    void OnAppThread() override;
    void OnFrame(CApp* app) override;
    void OnLoopEnd() override;

    // FNV-1a over the picture's pixels and size.
    static uint64_t HashPicture(int width, int height, const std::vector<uint32_t>& pixels);

private:
    struct Command {
        std::string verb;
        std::vector<std::string> args;
        int line = 0;
    };
    void _Parse();
    // Runs commands until one takes this frame; false when the script ended.
    bool _Step(CApp* app);
    // True when the command is done (the next one may run in this frame).
    bool _Run(CApp* app, const Command& c);
    void _Checkpoint(CApp* app, const std::string& name);
    void _Click(CApp* app, int x, int y, bool left);
    static std::string _GameState(CApp* app);
    static std::string _ScriptFrameState(CApp* app);
    bool _WaitUntil(CApp* app, bool reached, int limit, const std::string& what);
    void _Error(const std::string& text);
    void _Screenshot(CApp* app, const std::string& name);
    void _Handshake(const std::string& name);
    void _Drive();
    int _AnswerMessageBox(const window::MessageBoxRequest& request);

    std::string m_Script;
    std::string m_ReportPath;
    std::vector<Command> m_Commands;
    size_t m_Next = 0;
    int m_Frame = 0;
    int m_Wait = 0;
    int m_Until = -1;
    int m_LoseEvery = 0;
    struct AutoClick {
        int x = 0, y = 0, period = 0;
    } m_AutoClick;
    std::vector<std::function<void()>> m_NextFrame;  // let-go events
    std::vector<std::string> m_Report;
    bool m_Ended = false;

    os::VirtualClock m_Clock;
    std::thread m_Driver;
    bool m_RealPace = false;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_LoopEnded{false};
    std::atomic<bool> m_AppKnown{false};
    std::thread::id m_AppThread;
    std::chrono::steady_clock::time_point m_Started;
    std::mutex m_AnswerLock;
    std::deque<int> m_Answers;
    std::vector<std::string> m_Shown;  // "message-box" report lines
    std::unique_ptr<DuruZudo::ScopedEffectSeed> m_EffectSeed;
};
