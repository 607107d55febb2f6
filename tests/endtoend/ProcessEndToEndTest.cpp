// The real program as the system sees it: asked to end by a signal, or left
// without its display, it ends as its own exit does and keeps the settings
// and read marks; started again by the same user while it runs, the second
// says so and fails, and one that cannot take its lock does not start; a key
// tapped between two frames still counts.  A long run starts games at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Mutex.h"
#include "platform/os/ShiftJis.h"
#include "tests/endtoend/GameRunner.h"
#include "tests/support/FlockFails.h"
#include "tests/support/FontSetup.h"

namespace {

using gloam::testing::GameRun;
using gloam::testing::RunGame;

// To the main menu, then a handshake the test answers after its signal; the
// long wait after it ends only by the signal.
const std::string kMenuThenWait = std::string(gloam::testing::kToMainMenu) + R"(
handshake menu
frames 100000
)";

// Each stop signal ends the game so; so do two close together (a second
// `kill` 30 ms behind the first, while the frame loop is busy): the second
// lets the ending under way finish.
TEST(ProcessEndToEndTest, StopSignalsEndTheGameAsTheExitQuestionsYes) {
    const std::vector<int> cases[] = {{SIGTERM}, {SIGINT}, {SIGHUP}, {SIGTERM, SIGTERM}};
    for (const std::vector<int>& signals : cases) {
        SCOPED_TRACE(::testing::PrintToString(signals));
        TempDir userData, shots;
        const std::string marker = shots.Native("menu.ready");
        bool sent = false;
        const GameRun run = RunGame(
            GLOAM_DEMO_DIR, kMenuThenWait, userData.Path(), {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}},
            std::chrono::seconds(300), {}, [&](pid_t pid) {
                if (sent || !std::filesystem::exists(marker)) return;
                sent = true;
                for (size_t i = 0; i < signals.size(); ++i) {
                    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    sent = kill(pid, signals[i]) == 0 && sent;
                }
                std::filesystem::remove(marker);
            });
        EXPECT_TRUE(sent);
        EXPECT_TRUE(run.errors.empty()) << run.errors.front();
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_NE(run.log.find("---------end of process"), std::string::npos);
        for (const char* file : {"cfg.sav", "read.sav"})
            EXPECT_TRUE(std::filesystem::exists(userData.Native(std::string("Pellow/save/") + file))) << file;
    }
}

// A virtual X server of the test's own.  Xvfb picks a display number no
// other server holds and writes it to a pipe once it takes connections, so
// two tests starting servers at once never meet on one number.  None when
// Xvfb is not installed or no server comes up.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&files, ready[1], kReadyFd);
        const std::string fd = std::to_string(kReadyFd);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                              nullptr};
        if (posix_spawnp(&m_Pid, "Xvfb", &files, nullptr, const_cast<char**>(argv), environ) != 0) m_Pid = 0;
        posix_spawn_file_actions_destroy(&files);
        close(ready[1]);
        if (m_Pid > 0) m_Name = ReadNumber(ready[0]);
        close(ready[0]);
        if (m_Name.empty()) End();
    }
    ~VirtualDisplay() { End(); }
    const std::string& Name() const { return m_Name; }  // empty when there is none
    // The server ends as at the end of a session (SIGTERM), or dies (SIGKILL).
    void End(int signal = SIGTERM) {
        if (m_Pid <= 0) return;
        kill(m_Pid, signal);
        kill(m_Pid, SIGCONT);  // where it was stopped
        waitpid(m_Pid, nullptr, 0);
        m_Pid = 0;
    }
    // The server stops answering (until it ends).
    void Stop() {
        if (m_Pid > 0) kill(m_Pid, SIGSTOP);
    }

private:
    static constexpr int kReadyFd = 3;

    // ":N" from the server's line "N\n"; empty when it ended or said nothing
    // within a minute.
    static std::string ReadNumber(int fd) {
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[32];
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) return {};
            line.append(buffer, static_cast<size_t>(got));
        }
        const size_t end = line.find('\n');
        if (end == std::string::npos || end == 0) return {};
        return ":" + line.substr(0, end);
    }

    pid_t m_Pid = 0;
    std::string m_Name;
};

// A session bus that is not there: the games on a display of their own
// reach no input method or other service of the session that runs the
// tests, and search for no bus (a game without any address searches for
// one: WithoutASessionBusTheGameForksOnlyBeforeItsThreadsAndStarts).
constexpr char kNoSessionBus[] = "unix:path=/nonexistent/gloam-test-bus";

// What a game on `display` is started with (no headless window layer).
std::map<std::string, std::string> OnDisplay(const VirtualDisplay& display, const TempDir& shots) {
    return {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()},
            {"GLOAM_HEADLESS", ""},
            {"SDL_VIDEODRIVER", "x11"},
            {"DISPLAY", display.Name()},
            {"DBUS_SESSION_BUS_ADDRESS", kNoSessionBus}};
}

// What an ended game must have left: its status, the log's end line, the
// settings and the read marks.  Empty when all is there.
std::string WhatIsMissing(const GameRun& run, const TempDir& userData, int status = 0) {
    std::string missing;
    for (const std::string& error : run.errors)
        if (error.rfind("exit status ", 0) != 0) missing += error + "\n";
    if (!run.ended) missing += "did not end by itself\n";
    if (run.exitStatus != status) missing += "exit status " + std::to_string(run.exitStatus) + "\n";
    if (status != 0) return missing;
    if (run.log.find("---------end of process") == std::string::npos) missing += "no end line in the log\n";
    for (const char* file : {"cfg.sav", "read.sav"})
        if (!std::filesystem::exists(userData.Native(std::string("Pellow/save/") + file)))
            missing += std::string(file) + " not written\n";
    return missing;
}

// The display going away under a running game (the desktop session ended,
// the X server died) ends it as a stop signal does: promptly, with what is
// written at exit, and leaving no process behind to hold the game's lock.
TEST(ProcessEndToEndTest, TheLossOfTheDisplayEndsTheGameAsAStopSignalDoes) {
    VirtualDisplay display;
    if (display.Name().empty()) GTEST_SKIP() << "no Xvfb to run the game on";
    TempDir userData, shots;
    const std::string marker = shots.Native("menu.ready");
    bool lost = false;
    const GameRun run = RunGame(GLOAM_DEMO_DIR, kMenuThenWait, userData.Path(), OnDisplay(display, shots),
                                std::chrono::seconds(300), {}, [&](pid_t) {
                                    if (lost || !std::filesystem::exists(marker)) return;
                                    lost = true;
                                    display.End();
                                    std::filesystem::remove(marker);
                                });
    EXPECT_TRUE(lost);
    EXPECT_EQ(WhatIsMissing(run, userData), "") << run.output << run.log;
}

// One display lost under a game: after `frames` frames, a stop at a
// handshake, then `after` of frames presented as fast as the game makes
// them, the server ends by `serverSignal`; `gameSignal`, when not 0, reaches
// the game at the same moment (the session's own SIGTERM, a SIGPIPE).
struct Loss {
    int frames;
    std::chrono::milliseconds after;
    int serverSignal;
    int gameSignal;
};

// What went wrong with the loss (empty: nothing).  `runtime` is the game's
// runtime folder.
std::string LoseTheDisplay(const Loss& loss, const TempDir& userData, const TempDir& runtime) {
    VirtualDisplay display;
    if (display.Name().empty()) return "no virtual display came up\n";
    TempDir shots;
    const std::string marker = shots.Native("lose.ready");
    std::map<std::string, std::string> env = OnDisplay(display, shots);
    env["XDG_RUNTIME_DIR"] = runtime.Path();
    const std::string script = "frames " + std::to_string(loss.frames) + "\nhandshake lose\nframes 100000\n";
    std::chrono::steady_clock::time_point released{};
    bool lost = false;
    const GameRun run = RunGame(GLOAM_DEMO_DIR, script, userData.Path(), env, std::chrono::seconds(60), {},
                                [&](pid_t pid) {
                                    const auto now = std::chrono::steady_clock::now();
                                    if (lost) return;
                                    if (released == std::chrono::steady_clock::time_point{}) {
                                        if (!std::filesystem::exists(marker)) return;
                                        std::filesystem::remove(marker);
                                        released = now;
                                    }
                                    if (now < released + loss.after) return;
                                    lost = true;
                                    if (loss.gameSignal != 0) kill(pid, loss.gameSignal);
                                    display.End(loss.serverSignal);
                                });
    std::string missing = lost ? "" : "the display was not taken away\n";
    missing += WhatIsMissing(run, userData);
    return missing.empty() ? "" : missing + run.output;
}

// Whichever thread is first to meet the display's broken connection, and
// whatever the game is doing then, the game ends as a stop signal ends it.
// The thread that presents the frames could meet it and stay there for
// good in 1 of 10 to 1 of 60 such runs (the frame loop never ended, the
// game's lock stayed held): 60 short runs, three at a time, catch a fault
// that shows once in 20 runs 19 times in 20 (a run costs about 1.5
// CPU-seconds in the debug build).  The server dies or ends
// as at the end of a session; some games also get the session's SIGTERM, or
// a SIGPIPE, at that moment.  Then the next start finds the game's lock free.
TEST(ProcessEndToEndTest, EveryGameEndsWhenItsDisplayGoesWhateverThreadMeetsTheLoss) {
    if (VirtualDisplay().Name().empty()) GTEST_SKIP() << "no Xvfb to run the game on";
    constexpr size_t kRuns = 60;
    constexpr int kAtOnce = 3;
    std::vector<Loss> losses;
    for (size_t i = 0; i < kRuns; ++i) {
        const int gameSignal = i % 20 == 7 ? SIGPIPE : i % 3 == 2 ? SIGTERM : 0;
        losses.push_back({static_cast<int>(1 + i % 6 * 5), std::chrono::milliseconds(i * 37 % 280),
                          i % 2 == 0 ? SIGTERM : SIGKILL, gameSignal});
    }
    std::vector<TempDir> userData(kRuns), runtime(kRuns);
    std::vector<std::string> failures(kRuns);
    std::atomic<size_t> taken{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kAtOnce; ++w) {
        workers.emplace_back([&] {
            for (size_t i; (i = taken++) < kRuns;) failures[i] = LoseTheDisplay(losses[i], userData[i], runtime[i]);
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (size_t i = 0; i < kRuns; ++i) {
        const Loss& loss = losses[i];
        EXPECT_EQ(failures[i], "")
            << "run " << i << ": frames " << loss.frames << ", " << loss.after.count() << " ms, server signal "
            << loss.serverSignal << ", game signal " << loss.gameSignal;
    }
    const GameRun nextStart = RunGame(GLOAM_DEMO_DIR, "frames 5\nanswer yes\nclose\nframes 100\n",
                                      userData[0].Path(), {{"XDG_RUNTIME_DIR", runtime[0].Path()}},
                                      std::chrono::seconds(120));
    EXPECT_EQ(WhatIsMissing(nextStart, userData[0]), "") << nextStart.output;
    EXPECT_GT(nextStart.frames, 0);
    for (const std::string& message : nextStart.messages)
        EXPECT_EQ(message.find("already running"), std::string::npos) << message;
}

// A display that no longer answers (its server stopped) holds the display
// thread in a call that waits for the server's reply: the game asked to end
// still ends, leaving that thread where it is.
TEST(ProcessEndToEndTest, AGameWhoseDisplayStopsAnsweringStillEndsWhenAsked) {
    VirtualDisplay display;
    if (display.Name().empty()) GTEST_SKIP() << "no Xvfb to run the game on";
    TempDir userData, shots;
    const std::string marker = shots.Native("stop.ready");
    std::chrono::steady_clock::time_point stopped{};
    bool asked = false;
    const GameRun run = RunGame(GLOAM_DEMO_DIR, "frames 3\nhandshake stop\nframes 100000\n", userData.Path(),
                                OnDisplay(display, shots), std::chrono::seconds(60), {}, [&](pid_t pid) {
                                    const auto now = std::chrono::steady_clock::now();
                                    if (asked) return;
                                    if (stopped == std::chrono::steady_clock::time_point{}) {
                                        if (!std::filesystem::exists(marker)) return;
                                        display.Stop();
                                        std::filesystem::remove(marker);
                                        stopped = now;
                                    }
                                    if (now < stopped + std::chrono::milliseconds(300)) return;
                                    asked = kill(pid, SIGTERM) == 0;
                                });
    EXPECT_TRUE(asked);
    EXPECT_EQ(WhatIsMissing(run, userData), "") << run.output;
}

// True when `program` is found on the PATH.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// True while the process has a child (the program that shows its message
// box).
bool HasChild(pid_t pid) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        if (children >> child) return true;
    }
    return false;
}

// A second instance of the game on a display of its own, which is taken
// away `after` its message box's program started.  What went wrong (empty:
// nothing).
std::string LoseTheDisplayUnderTheSecond(std::chrono::milliseconds after, int serverSignal, const TempDir& userData,
                                         const TempDir& runtime) {
    VirtualDisplay display;
    if (display.Name().empty()) return "no virtual display came up\n";
    TempDir shots;
    std::map<std::string, std::string> env = OnDisplay(display, shots);
    env["GLOAM_AUTOPLAY"] = "";  // the real message box, not the automatic player's answer
    env["XDG_RUNTIME_DIR"] = runtime.Path();
    std::chrono::steady_clock::time_point shown{};
    bool lost = false;
    const GameRun second =
        RunGame(GLOAM_DEMO_DIR, "", userData.Path(), env, std::chrono::seconds(30), {}, [&](pid_t pid) {
            const auto now = std::chrono::steady_clock::now();
            if (lost) return;
            if (shown == std::chrono::steady_clock::time_point{}) {
                if (!HasChild(pid)) return;
                shown = now;
            }
            if (now < shown + after) return;
            lost = true;
            display.End(serverSignal);
        });
    std::string missing = lost ? "" : "the display was not taken away under the box\n";
    missing += WhatIsMissing(second, userData, 1);
    return missing.empty() ? "" : missing + second.output;
}

// A second instance whose display goes while it tells the player that the
// game is already running ends with its own status.  Its message box is
// shown by a program of its own (zenity), which ends with the display; the
// display thread then meets the broken connection about when the program
// shuts down, and a shutdown that waited for that thread without bound
// could wait for good.  The first instance waits at a handshake for each.
TEST(ProcessEndToEndTest, ASecondInstanceWhoseDisplayGoesUnderItsMessageEndsWithItsOwnStatus) {
    if (!OnPath("zenity")) GTEST_SKIP() << "no zenity to show the message box";
    if (VirtualDisplay().Name().empty()) GTEST_SKIP() << "no Xvfb to run the game on";
    constexpr int kRuns = 4;
    TempDir userData, shots, runtime;
    std::string script = "frames 3\n";
    for (int i = 0; i < kRuns; ++i) script += "handshake second" + std::to_string(i) + "\nframes 1\n";
    script += "frames 100000\n";
    std::vector<std::string> failures;
    int runs = 0;
    const GameRun first = RunGame(
        GLOAM_DEMO_DIR, script, userData.Path(),
        {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}, {"XDG_RUNTIME_DIR", runtime.Path()}}, std::chrono::seconds(300),
        {}, [&](pid_t pid) {
            const std::string marker = shots.Native("second" + std::to_string(runs) + ".ready");
            if (runs == kRuns || !std::filesystem::exists(marker)) return;
            const std::string missing = LoseTheDisplayUnderTheSecond(std::chrono::milliseconds(200 + 150 * runs),
                                                                     runs % 2 == 0 ? SIGTERM : SIGKILL, userData,
                                                                     runtime);
            if (!missing.empty()) failures.push_back("run " + std::to_string(runs) + ": " + missing);
            if (++runs == kRuns) kill(pid, SIGTERM);
            std::filesystem::remove(marker);
        });
    EXPECT_EQ(runs, kRuns);
    EXPECT_EQ(WhatIsMissing(first, userData), "") << first.output;
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// The second says so in both languages, and in English alone where no font
// covers Japanese (its text would draw as empty boxes).  So does one that
// sees another environment (no runtime folder, another temporary folder)
// but writes the same user data folder, and one whose user data folder is
// another but whose save folder is a link to the first one's.  The first
// finds its save folder as a copy from a disk without Unix modes leaves it,
// the lock folder in it open to others, and starts all the same.
TEST(ProcessEndToEndTest, ASecondInstanceOfTheSameUserSaysSoAndFails) {
    const gloam::testing::InstalledFonts installed = gloam::testing::InstalledFonts::Find();
    if (installed.latin.empty()) GTEST_SKIP() << "DejaVu Sans is missing";
    TempDir userData, shots, runtime, fonts, tmp, linkedData;
    const std::string lockFolder = userData.Native("Pellow/save/lock");
    std::filesystem::create_directories(lockFolder);
    ASSERT_EQ(chmod(lockFolder.c_str(), 0755), 0);
    const std::string latinOnly = gloam::testing::WriteFontSetup(fonts, {installed.latin});
    const std::string marker = shots.Native("menu.ready");
    GameRun second, secondWithoutJapanese, secondElsewhere, secondSharingSaves;
    bool sent = false;
    const GameRun first = RunGame(
        GLOAM_DEMO_DIR, kMenuThenWait, userData.Path(),
        {{"GLOAM_AUTOPLAY_SHOTS", shots.Path()}, {"XDG_RUNTIME_DIR", runtime.Path()}}, std::chrono::seconds(300), {},
        [&](pid_t pid) {
            if (sent || !std::filesystem::exists(marker)) return;
            second = RunGame(GLOAM_DEMO_DIR, "frames 5\n", userData.Path(), {{"XDG_RUNTIME_DIR", runtime.Path()}},
                             std::chrono::seconds(120));
            secondWithoutJapanese = RunGame(GLOAM_DEMO_DIR, "frames 5\n", userData.Path(),
                                            {{"XDG_RUNTIME_DIR", runtime.Path()}, {"FONTCONFIG_FILE", latinOnly}},
                                            std::chrono::seconds(120));
            secondElsewhere = RunGame(GLOAM_DEMO_DIR, "frames 5\n", userData.Path(),
                                      {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", tmp.Path()}}, std::chrono::seconds(120));
            std::filesystem::create_directories(linkedData.Native("Pellow"));
            std::filesystem::create_directory_symlink(userData.Native("Pellow/save"), linkedData.Native("Pellow/save"));
            secondSharingSaves = RunGame(GLOAM_DEMO_DIR, "frames 5\n", linkedData.Path(),
                                         {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", tmp.Path()}}, std::chrono::seconds(120));
            sent = kill(pid, SIGTERM) == 0;
            std::filesystem::remove(marker);
        });
    ASSERT_TRUE(sent) << ::testing::PrintToString(first.messages);
    EXPECT_TRUE(first.errors.empty()) << first.errors.front();
    EXPECT_EQ(first.exitStatus, 0);
    EXPECT_EQ(std::filesystem::status(lockFolder).permissions(), std::filesystem::perms::owner_all);
    for (const GameRun* run : {&second, &secondWithoutJapanese, &secondElsewhere, &secondSharingSaves}) {
        EXPECT_TRUE(run->ended);
        EXPECT_EQ(run->exitStatus, 1);
        EXPECT_EQ(run->frames, 0);
        ASSERT_EQ(run->messages.size(), 1u) << ::testing::PrintToString(run->messages);
        EXPECT_NE(run->messages.front().find("The game is already running"), std::string::npos)
            << run->messages.front();
    }
    EXPECT_NE(second.messages.front().find("ゲームは既に起動しています"), std::string::npos) << second.messages.front();
    EXPECT_TRUE(gloam::testing::AllAscii(secondWithoutJapanese.messages.front()))
        << secondWithoutJapanese.messages.front();
}

// The game's environment with `standIn` (a system call's stand-in) preloaded.
std::map<std::string, std::string> Preloading(const char* standIn) {
    const char* asan = getenv("ASAN_OPTIONS");
    return {{"LD_PRELOAD", standIn},
            // The stand-in comes before the address sanitizer's runtime.
            {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}};
}

// The game's environment with flock failing (ENOLCK, as a file system
// without locks answers) on the files under `folders`.
std::map<std::string, std::string> FlockFailsUnder(const std::vector<std::string>& folders) {
    std::map<std::string, std::string> env = Preloading(GLOAM_FLOCK_STAND_IN);
    env[gloam::testing::kFlockFailsVariable] = gloam::testing::FlockFailsSetting(ENOLCK, folders);
    return env;
}

// A game that cannot take its lock does not start (a second instance could
// not be told from it), and tells the player why: in its box and on the
// error output, since the log may be what cannot be written; the log says
// it too where it can be written.  The user data lock's folder a link to
// elsewhere; the user data folder not writable (a file in its place); a
// file system without locks under the user data lock alone (no other game
// holds it: not "already running"), and under every place a lock could go
// (the game neither waits for ever nor starts).
TEST(ProcessEndToEndTest, AGameThatCannotTakeItsLockDoesNotStartAndSaysWhy) {
    struct Case {
        const char* what;
        std::string told;  // what the box and the error output say
        bool logged;       // log.txt can be written
        std::map<std::string, std::string> env;
    };
    TempDir elsewhere, linked, unwritable, withoutLocks, nowhere, runtime, tmp;
    std::filesystem::create_directories(linked.Native("Pellow/save"));
    std::filesystem::create_directory_symlink(elsewhere.Path(), linked.Native("Pellow/save/lock"));
    unwritable.Write("Pellow", "");
    const Case cases[] = {
        {"a link", linked.Native("Pellow/save/lock"), true, {}},
        {"not writable", unwritable.Native("Pellow/save/lock cannot hold lock files: Not a directory"), false, {}},
        {"no locks in the user data folder", "No locks available", true,
         FlockFailsUnder({withoutLocks.Native("Pellow/lock"), withoutLocks.Native("Pellow/save/lock")})},
        {"no locks anywhere", "No locks available", false, [&] {
             std::map<std::string, std::string> env = FlockFailsUnder({runtime.Path(), tmp.Path(), nowhere.Path()});
             env["XDG_RUNTIME_DIR"] = runtime.Path();
             env["TMPDIR"] = tmp.Path();
             return env;
         }()},
    };
    const TempDir* folders[] = {&linked, &unwritable, &withoutLocks, &nowhere};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const TempDir& userData = *folders[i];
        const GameRun run = RunGame(GLOAM_DEMO_DIR, "frames 5\n", userData.Path(), c.env, std::chrono::seconds(120));
        EXPECT_TRUE(run.ended) << ::testing::PrintToString(run.errors);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.frames, 0);
        EXPECT_EQ(run.messages.size(), 1u) << ::testing::PrintToString(run.messages);
        const std::string box = run.messages.empty() ? "" : run.messages.front();
        EXPECT_NE(box.find("could not be taken"), std::string::npos) << box;
        EXPECT_NE(box.find(c.told), std::string::npos) << box;
        EXPECT_NE(run.output.find(c.told), std::string::npos) << run.output;
        if (c.logged) {
            EXPECT_NE(run.log.find(c.told), std::string::npos) << run.log;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
}

// Where no session bus is named, SDL's start has libdbus search for one by
// forking a helper (dbus-launch, where it is installed).  A child forked
// while another thread holds a lock that the child then takes (the address
// sanitizer's allocator's) waits for it for good, and the game with it,
// before its first frame: 3 and 4 of 50 starts of the debug build, with and
// without dbus-launch.  The game makes that search before it starts its
// threads: each fork of its start comes while its entry waits alone for the
// thread that forks.  Three starts on one display (where dbus-launch is
// installed, the first starts a bus that the others find).
TEST(ProcessEndToEndTest, WithoutASessionBusTheGameForksOnlyBeforeItsThreadsAndStarts) {
    VirtualDisplay display;
    if (display.Name().empty()) GTEST_SKIP() << "no Xvfb to run the game on";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TempDir userData, shots, notes;
        std::map<std::string, std::string> env = OnDisplay(display, shots);
        env.merge(Preloading(GLOAM_FORK_NOTES));
        env["GLOAM_TEST_FORK_NOTES"] = notes.Native("forks.txt");
        env["DBUS_SESSION_BUS_ADDRESS"] = "";  // none
        const GameRun run = RunGame(GLOAM_DEMO_DIR, "frames 5\nanswer yes\nclose\nframes 100\n", userData.Path(), env,
                                    std::chrono::seconds(120));
        EXPECT_EQ(WhatIsMissing(run, userData), "") << run.output;
        EXPECT_GT(run.frames, 0);
        std::istringstream forks(notes.ReadAll("forks.txt"));
        for (std::string word; forks >> word;) {
            long threads = 0;
            forks >> threads;
            EXPECT_LE(threads, 2) << "a fork while other threads ran";
        }
    }
}

// A display that does not answer from the start (its server stopped before
// the game came) or that is not there: the game does not wait for it for
// good, nor runs unseen.  Asked to end (SIGTERM) while it waits, it ends
// with its own status; left alone, it gives up within the window system's
// bound and says why, on the error output and in its log, with a failing
// status.  (It waited in SDL's start for good, taking the first two stop
// signals for notes that nothing read; without a server it ran unseen.)
TEST(ProcessEndToEndTest, AGameWhoseDisplayNeverAnswersEndsWhenAskedOrSaysWhy) {
    struct Case {
        const char* what;
        bool serverThere;  // stopped; else the display names no server
        bool asked;
        int status;
        const char* logged;  // what the log says
    };
    const Case cases[] = {
        {"stopped, asked to end", true, true, 0, SJIS("ウィンドウを作る前に終了のシグナルを受けました[15]")},
        {"stopped, left alone", true, false, 1, "the display's start did not end within"},
        {"no server", false, false, 1, "SDL video failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualDisplay display;
        if (display.Name().empty()) GTEST_SKIP() << "no Xvfb to run the game on";
        display.Stop();
        TempDir userData, shots;
        std::map<std::string, std::string> env = OnDisplay(display, shots);
        if (!c.serverThere) env["DISPLAY"] = ":65000";
        const auto started = std::chrono::steady_clock::now();
        bool sent = false;
        const GameRun run = RunGame(GLOAM_DEMO_DIR, "frames 5\nanswer yes\nclose\nframes 100\n", userData.Path(), env,
                                    std::chrono::seconds(60), {}, [&](pid_t pid) {
                                        if (!c.asked || sent) return;
                                        if (std::chrono::steady_clock::now() < started + std::chrono::seconds(1)) return;
                                        sent = kill(pid, SIGTERM) == 0;
                                    });
        EXPECT_EQ(sent, c.asked);
        EXPECT_TRUE(run.ended) << ::testing::PrintToString(run.errors);
        EXPECT_EQ(run.exitStatus, c.status) << run.output;
        EXPECT_EQ(run.frames, 0);
        EXPECT_NE(run.log.find(c.logged), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("---------end of process"), std::string::npos) << run.log;
        if (c.status != 0) {
            EXPECT_NE(run.output.find(c.logged), std::string::npos) << run.output;
        }
    }
}

// A key pressed and let go between two frames (an instant tap) turns the
// adventure's page as a key held over a frame does.
TEST(ProcessEndToEndTest, AnInstantKeyTapTurnsThePage) {
    const std::string toMessage =
        std::string(gloam::testing::kToMainMenu) + gloam::testing::kNewGameFromPrologue + R"(
frames 300
checkpoint settled
frames 30
checkpoint still
)";
    const std::string after = R"(
frames 300
checkpoint turned
answer yes
close
frames 30
)";
    TempDir tapped, held;
    const GameRun tap = RunGame(GLOAM_DEMO_DIR, toMessage + "tap SPACE" + after, tapped.Path());
    const GameRun key = RunGame(GLOAM_DEMO_DIR, toMessage + "key SPACE" + after, held.Path());
    for (const GameRun* run : {&tap, &key}) {
        ASSERT_TRUE(run->errors.empty()) << run->errors.front();
        ASSERT_NE(run->Find("turned"), nullptr);
        EXPECT_EQ(run->Find("settled")->hash, run->Find("still")->hash);
    }
    EXPECT_NE(tap.Find("turned")->hash, tap.Find("still")->hash);
    EXPECT_EQ(tap.Find("turned")->hash, key.Find("turned")->hash);
}

// ---- start races ----

// One game of a race: its user data folder and its environment.
struct Racer {
    std::string userData;
    std::map<std::string, std::string> env;
};

// What the games of one race came to.
struct Race {
    int running = 0;  // reached their frames and ended as a stop signal asks
    int refused = 0;  // said "already running" and failed, before any frame
    std::vector<std::string> otherwise;
};

// The racers started at once.  A game that runs waits (a handshake) until
// every other has ended, or 20 s, so a racer started late still meets it;
// then a stop signal ends it.
Race StartAtOnce(const std::vector<Racer>& racers) {
    const size_t n = racers.size();
    std::vector<std::unique_ptr<TempDir>> shots;
    for (size_t i = 0; i < n; ++i) shots.push_back(std::make_unique<TempDir>());
    std::vector<GameRun> runs(n);
    std::atomic<size_t> ended{0};
    std::latch go(static_cast<std::ptrdiff_t>(n));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            std::map<std::string, std::string> env = racers[i].env;
            env["GLOAM_AUTOPLAY_SHOTS"] = shots[i]->Path();
            const std::string ready = shots[i]->Native("up.ready");
            std::chrono::steady_clock::time_point up{};
            go.arrive_and_wait();
            runs[i] = RunGame(GLOAM_DEMO_DIR, "frames 5\nhandshake up\nframes 100000\n", racers[i].userData, env,
                              std::chrono::seconds(120), {}, [&](pid_t pid) {
                                  if (!std::filesystem::exists(ready)) return;
                                  const auto now = std::chrono::steady_clock::now();
                                  if (up == std::chrono::steady_clock::time_point{}) up = now;
                                  if (ended.load() + 1 < n && now - up < std::chrono::seconds(20)) return;
                                  kill(pid, SIGTERM);
                                  std::filesystem::remove(ready);
                              });
            ++ended;
        });
    }
    for (std::thread& thread : threads) thread.join();
    Race race;
    for (const GameRun& run : runs) {
        const bool told = run.messages.size() == 1 && run.messages.front().find("The game is already running") !=
                                                           std::string::npos;
        if (run.errors.empty() && run.exitStatus == 0 && run.frames > 0) {
            ++race.running;
        } else if (run.ended && run.exitStatus == 1 && run.frames == 0 && told) {
            ++race.refused;
        } else {
            race.otherwise.push_back("status " + std::to_string(run.exitStatus) + ", " + std::to_string(run.frames) +
                                     " frames, " + ::testing::PrintToString(run.messages) + " " +
                                     ::testing::PrintToString(run.errors) + " " + run.output);
        }
    }
    return race;
}

// Three games started at once on one user data folder run one game: in
// one environment, in three (their own runtime or temporary folders), with
// two user data folders whose save folders are one (a link), and with the
// lock folder that earlier games left in the user data folder (one racer's
// session lock is then taken there).  Each round starts on new folders, so
// the racers make them together.  Long runs only (scripts/racetest):
// GLOAM_START_RACE_ROUNDS rounds of each.
TEST(ProcessEndToEndTest, GamesStartedAtOnceRunOneGame) {
    const char* asked = std::getenv("GLOAM_START_RACE_ROUNDS");
    const int rounds = asked != nullptr ? std::atoi(asked) : 0;
    if (rounds <= 0) GTEST_SKIP() << "a long run: GLOAM_START_RACE_ROUNDS=N (scripts/racetest)";
    using Racers = std::vector<Racer>;
    using Setup = Racers (*)(const TempDir& a, const TempDir& b, const TempDir& place);
    struct Kind {
        const char* name;
        Setup setup;
    };
    const Kind kinds[] = {
        {"one environment",
         [](const TempDir& a, const TempDir&, const TempDir& place) {
             const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", place.Path()}};
             return Racers{{a.Path(), env}, {a.Path(), env}, {a.Path(), env}};
         }},
        {"their own runtime or temporary folders",
         [](const TempDir& a, const TempDir&, const TempDir& place) {
             return Racers{{a.Path(), {}},
                           {a.Path(), {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", place.Native("one")}}},
                           {a.Path(), {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", place.Native("two")}}}};
         }},
        {"two user data folders, one save folder",
         [](const TempDir& a, const TempDir& b, const TempDir& place) {
             std::filesystem::create_directories(a.Native("Pellow/save"));
             std::filesystem::create_directories(b.Native("Pellow"));
             std::filesystem::create_directory_symlink(a.Native("Pellow/save"), b.Native("Pellow/save"));
             return Racers{{a.Path(), {}},
                           {b.Path(), {}},
                           {b.Path(), {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", place.Native("one")}}}};
         }},
        {"an earlier game's lock folder in the user data folder",
         [](const TempDir& a, const TempDir&, const TempDir& place) {
             const std::string name = TovoGameSDK4th::Base::Thread::EncodeObjectName("GloamerDemo");
             for (const char* kind : {"data", "mutex"}) {
                 a.Write("Pellow/lock/gloam-" + std::string(kind) + "-" + name + ".lock", "");
             }
             std::filesystem::permissions(a.Native("Pellow/lock"), std::filesystem::perms::owner_all);
             // No runtime folder and a temporary folder that is a file: the
             // session lock goes to the user data folder's lock folder.
             place.Write("not-a-folder", "");
             return Racers{{a.Path(), {}},
                           {a.Path(), {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", place.Native("not-a-folder")}}},
                           {a.Path(), {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", place.Native("not-a-folder")}}}};
         }},
    };
    for (const Kind& kind : kinds) {
        int one = 0;
        for (int round = 0; round < rounds; ++round) {
            TempDir a, b, place;
            const Race race = StartAtOnce(kind.setup(a, b, place));
            EXPECT_EQ(race.running, 1) << kind.name << " round " << round;
            EXPECT_EQ(race.refused, 2) << kind.name << " round " << round << ": "
                                       << ::testing::PrintToString(race.otherwise);
            if (race.running == 1 && race.refused == 2) ++one;
        }
        std::printf("%s: one game running in %d of %d rounds\n", kind.name, one, rounds);
    }
}

}  // namespace
