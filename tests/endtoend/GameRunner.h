// Runs the real game program in a game folder, headless, on the automatic
// player's virtual clock, and reads back its report.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace gloam::testing {

struct Checkpoint {
    std::string name;
    int scene = 0;
    int frame = 0;
    std::string hash;
    // The adventure's state: inner scene, chart step, flags F[0], F[1],
    // F[50], values V[120], V[131], and a hash of the whole game data.
    int inner = 0;
    int step = 0;
    std::string flags, values, data;
    // The backlog entry shown (0 the newest message), -1 with it closed.
    int backlog = -1;
    // The script frame's scene kind (-1 without a frame), its script file
    // ("-" when none) and its global data B[100], B[101].
    int frameKind = -1;
    std::string frameScript, frameGlobals;
};

struct GameRun {
    bool ended = false;     // the program exited by itself
    int exitStatus = -1;    // its exit status, or -1
    std::vector<Checkpoint> checkpoints;
    std::vector<std::string> errors;
    int frames = 0;
    double startupMs = 0;   // real time from the process's start to the first presented frame
    double mainToFrameMs = 0;  // the same from the program's main
    double cpuSeconds = 0;     // the processor time the program took (user and system)
    double peakMiB = 0;        // its largest resident memory
    std::string log;        // the user data folder's log.txt
    std::string output;     // what the program wrote to standard output and error
    std::vector<std::string> messages;  // the message boxes shown: "caption: text" (UTF-8, "\\n" for a line break)
    const Checkpoint* Find(const std::string& name) const {
        for (const Checkpoint& c : checkpoints)
            if (c.name == name) return &c;
        return nullptr;
    }
    std::vector<std::string> Hashes() const {
        std::vector<std::string> out;
        for (const Checkpoint& c : checkpoints) out.push_back(c.name + " " + c.hash);
        return out;
    }
};

// The thread sanitizer slows the program about tenfold (scripts/tsan).
#if defined(__SANITIZE_THREAD__)
#define GLOAM_RUNNER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GLOAM_RUNNER_TSAN 1
#endif
#endif
#ifdef GLOAM_RUNNER_TSAN
inline constexpr int kAllowanceScale = 10;
#else
inline constexpr int kAllowanceScale = 1;
#endif

// Where each thread of a program that does not end stands, as gdb shows it
// (empty where gdb is missing), so a hang seen once says where it was.
inline std::string ThreadStacks(pid_t pid, TempDir& work) {
    const std::string id = std::to_string(pid);
    const std::string out = work.Native("stacks.txt");
    const char* argv[] = {"timeout", "60",           "gdb", "-batch", "-nx", "-p", id.c_str(), "-ex",
                          "thread apply all bt 25", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t debugger = 0;
    if (posix_spawnp(&debugger, "timeout", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
        waitpid(debugger, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::string stacks = work.ReadAll("stacks.txt");
    constexpr size_t kKept = 24000;
    if (stacks.size() > kKept) stacks.resize(kKept);
    return stacks;
}

// The program in `folder` with the script; the user data goes under
// `userData` (XDG_DATA_HOME); more environment in `env`.  Killed after
// `allowance` of real time (a hang fails the test, never blocks the suite).
// `watch`, when given, is called with the program's process id every poll
// while it runs (to send it signals, to answer its handshakes).
inline GameRun RunGame(const std::string& folder, const std::string& script, const std::string& userData,
                       const std::map<std::string, std::string>& env = {},
                       std::chrono::seconds allowance = std::chrono::seconds(400),
                       const std::vector<std::string>& args = {},
                       const std::function<void(pid_t)>& watch = {}) {
    TempDir work;
    work.Write("script.txt", script);
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    vars["GLOAM_HEADLESS"] = "1";
    vars["SDL_VIDEODRIVER"] = "offscreen";
    // An empty value in `env` removes the variable.
    vars["SDL_AUDIODRIVER"] = "dummy";
    vars["XDG_DATA_HOME"] = userData;
    // Named mutexes (one game instance per name) live in their own folder for
    // each run: other runs of the game on this machine do not count.
    work.Write("run/.keep", "");
    vars["XDG_RUNTIME_DIR"] = work.Native("run");
    vars["GLOAM_AUTOPLAY"] = work.Native("script.txt");
    vars["GLOAM_AUTOPLAY_REPORT"] = work.Native("report.txt");
    for (const auto& [k, v] : env) {
        if (v.empty()) vars.erase(k);
        else vars[k] = v;
    }
    std::vector<std::string> entries;
    for (const auto& [k, v] : vars) entries.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = folder + "/Gloamer";
    // The command line: the program, then `args`.
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    GameRun run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, work.Native("out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // Started in its folder, as a player starts it: init.ini is read from
    // the start-up folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const auto spawnedAt = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + allowance * kAllowanceScale;
    int status = 0;
    struct rusage usage {};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (watch) watch(pid);
        if (std::chrono::steady_clock::now() > deadline) {
            const std::string stacks = ThreadStacks(pid, work);
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            run.errors.push_back("killed: no end within the allowance; its threads were at\n" + stacks);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.output = work.ReadAll("out.txt");
    if (WIFEXITED(status)) {
        run.ended = run.errors.empty();
        run.exitStatus = WEXITSTATUS(status);
        // A failing exit (a sanitizer's report among others) shows what the program printed.
        if (run.exitStatus != 0)
            run.errors.push_back("exit status " + std::to_string(run.exitStatus) + ": " + run.output);
    } else if (run.errors.empty()) {
        run.errors.push_back("ended by signal " + std::to_string(WTERMSIG(status)) + ": " + run.output);
    }
    std::istringstream report(work.ReadAll("report.txt"));
    for (std::string line; std::getline(report, line);) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "checkpoint") {
            Checkpoint c;
            std::string key;
            words >> c.name >> key >> c.scene >> key >> c.frame >> key >> c.hash;
            words >> key >> c.inner >> key >> c.step >> key >> c.flags >> key >> c.values >> key >> c.data >> key >> c.backlog;
            words >> key >> c.frameKind >> key >> c.frameScript >> key >> c.frameGlobals;
            run.checkpoints.push_back(c);
        } else if (verb == "message-box") {
            std::string text;
            std::getline(words >> std::ws, text);
            run.messages.push_back(text);
        } else if (verb == "error") {
            run.errors.push_back(line);
        } else if (verb == "startup-ms") {
            words >> run.mainToFrameMs;
        } else if (verb == "first-frame-at") {
            int64_t ns = 0;
            words >> ns;
            const auto at = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
            run.startupMs = std::chrono::duration<double, std::milli>(at - spawnedAt).count();
        } else if (verb == "end") {
            std::string key;
            words >> key >> run.frames;
        }
    }
    std::ifstream log(userData + "/Pellow/log.txt", std::ios::binary);
    run.log.assign(std::istreambuf_iterator<char>(log), {});
    return run;
}

// A message box's text that draws without a face for Japanese.
inline bool AllAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The first command-line word that starts the game on the script frame
// (its start script, the entry script, then the title script); pass it in
// RunGame's `args`.
inline constexpr char kScriptFrameWord[] = "SCRIPT_FRAME_EXECUTE";

// Scripts of the automatic player shared by the tests.
// Started with kScriptFrameWord: to the script frame's title, settled.
inline constexpr char kToScriptTitle[] = R"(
until-script pg\title.txt 600
)";
// From the start to the main menu (on a first start the second logo waits
// for its time).
inline constexpr char kToMainMenu[] = R"(
until-scene 2
frames 40
key SPACE
frames 100
key SPACE
until-scene 3 900
frames 240
key SPACE
until-scene 4 200
frames 5
)";
// The demo folder linked into `to` (its files hard links), with `lines`
// ahead of its cfg\init.ini's own: the first line of a key wins.
inline void PrepareDemoWithSettings(const std::string& to, const std::string& lines) {
    namespace fs = std::filesystem;
    fs::copy(GLOAM_DEMO_DIR, to, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    const fs::path ini = fs::path(to) / "cfg" / "init.ini";
    std::ifstream in(ini, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    fs::remove(ini);  // a hard link: the demo's own file stays
    std::ofstream(ini, std::ios::binary) << lines << text.str();
}

// From the main menu: "new game", "from the prologue", to its first message.
inline constexpr char kNewGameFromPrologue[] = R"(
click 100 280
frames 20
click 100 310
until-scene 14 400
until-inner 1 300
)";

}  // namespace gloam::testing
