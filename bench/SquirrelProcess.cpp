// Our command-line host beside the real 2.2.5 as whole processes, the way a
// player's or an author's run is: start-up, the heap's growth and its return
// to the system, page faults and all, which an interpreter inside the
// benchmark's own warm process never shows. Each iteration runs our `sq`
// tool and then the reference (in turns) on the same script and takes the
// user plus system time of each child. The benchmark's time is ours; the
// counters hold both programs' user and system milliseconds, their minor
// page faults and the ratio ours / reference. The children run on the cores
// the benchmark may run on: pin it (taskset -c N) for figures worth reading.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/SquirrelScripts.h"

extern char** environ;

// Our command-line host, built beside the benchmark, or another build of it
// named by GLOAM_SQ_TOOL (an older one, to compare).
#ifndef GLOAM_SQ_TOOL
#define GLOAM_SQ_TOOL ""
#endif

namespace {

namespace fs = std::filesystem;

// An instrumented build's figures mean nothing and its processes start
// slowly: there the benchmark only shows that it works, on the first speed
// script and the first corpus scripts.
#ifdef GLOAM_SANITIZE
constexpr size_t kSpeedScriptsRun = 1;
constexpr size_t kCorpusScriptsRun = 4;
#else
constexpr size_t kSpeedScriptsRun = std::size(kSpeedScripts);
constexpr size_t kCorpusScriptsRun = SIZE_MAX;
#endif

// What one child process printed and used.
struct ProcessRun {
  bool ok = false;
  std::string out;
  double user = 0;  // seconds
  double sys = 0;
  long faults = 0;  // minor page faults
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  return out;
}

// Runs 'program script' in the script's folder (the script named by its bare
// file name, as a user runs it there), standard input empty, standard output
// read back.
ProcessRun RunProcess(const fs::path& program, const fs::path& script) {
  ProcessRun run;
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addchdir_np(&actions, script.parent_path().c_str());
  const std::string prog = program.string(), name = script.filename().string();
  char* argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>(name.c_str()), nullptr};
  pid_t pid = 0;
  const int err = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipefd[1]);
  if (err == 0) run.out = ReadAll(pipefd[0]);
  close(pipefd[0]);
  if (err != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.user = Seconds(usage.ru_utime);
  run.sys = Seconds(usage.ru_stime);
  run.faults = usage.ru_minflt;
  return run;
}

// Sums of the runs of one program over a benchmark's iterations.
struct Totals {
  double user = 0, sys = 0, faults = 0;
  void Add(const ProcessRun& r) {
    user += r.user;
    sys += r.sys;
    faults += double(r.faults);
  }
};

void Report(benchmark::State& state, const Totals& ours, const Totals& theirs) {
  const double n = double(state.iterations());
  if (n == 0) return;
  state.counters["user_ms"] = ours.user * 1000 / n;
  state.counters["sys_ms"] = ours.sys * 1000 / n;
  state.counters["faults"] = ours.faults / n;
  state.counters["ref_user_ms"] = theirs.user * 1000 / n;
  state.counters["ref_sys_ms"] = theirs.sys * 1000 / n;
  state.counters["ref_faults"] = theirs.faults / n;
  if (theirs.user + theirs.sys > 0) state.counters["ratio"] = (ours.user + ours.sys) / (theirs.user + theirs.sys);
}

// Both programs on each of 'scripts' in turn, every iteration; the outputs
// must agree.
void RunBoth(benchmark::State& state, const std::vector<fs::path>& scripts) {
  const char* tool = std::getenv("GLOAM_SQ_TOOL");
  const fs::path ours_tool = tool ? tool : GLOAM_SQ_TOOL, reference = ReferenceProgram();
  if (ours_tool.empty() || reference.empty()) {
    state.SkipWithError("our sq tool or the reference interpreter was not found (set GLOAM_SQ_REFERENCE)");
    return;
  }
  Totals ours, theirs;
  for (auto _ : state) {
    double seconds = 0;
    for (const fs::path& script : scripts) {
      const ProcessRun a = RunProcess(ours_tool, script);
      const ProcessRun b = RunProcess(reference, script);
      if (!a.ok || !b.ok || a.out != b.out) {
        state.SkipWithError(("the runs of " + script.filename().string() + " disagree or failed").c_str());
        return;
      }
      ours.Add(a);
      theirs.Add(b);
      seconds += a.user + a.sys;
    }
    state.SetIterationTime(seconds);
  }
  Report(state, ours, theirs);
}

// A speed script, without its own clock (its time is the process's): the
// checksum is all it prints.
void SpeedScriptProcess(benchmark::State& state, const SpeedScript& script) {
  const fs::path file = fs::temp_directory_path() / ("gloam_sq_process_" + std::to_string(getpid()) + ".nut");
  std::ofstream(file) << script.body << "\nprint(check + \"\\n\")\n";
  RunBoth(state, {file});
  fs::remove(file);
}

// The conformance corpus, every script of it once an iteration: short runs,
// where starting and ending the process is most of the time.
void ConformanceProcess(benchmark::State& state) {
  const fs::path reference = ReferenceProgram();
  std::vector<fs::path> scripts;
  if (!reference.empty())
    for (const auto& entry : fs::directory_iterator(reference.parent_path().parent_path() / "conformance"))
      if (entry.path().extension() == ".nut") scripts.push_back(entry.path());
  std::sort(scripts.begin(), scripts.end());
  if (scripts.size() > kCorpusScriptsRun) scripts.resize(kCorpusScriptsRun);
  RunBoth(state, scripts);
}

const bool kRegistered = [] {
  for (size_t i = 0; i < kSpeedScriptsRun; ++i) {
    const SpeedScript& script = kSpeedScripts[i];
    benchmark::RegisterBenchmark((std::string("BM_Process_") + script.name).c_str(),
                                 [&script](benchmark::State& state) { SpeedScriptProcess(state, script); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_Process_Conformance", ConformanceProcess)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
