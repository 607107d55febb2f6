// Our Squirrel beside the real 2.2.5 (the reference program of the language,
// found beside the repository or named by GLOAM_SQ_REFERENCE): the speed
// scripts through both in one run, ours inside this process. Each script
// times its own work with clock() and prints "<checksum> <seconds>"; the
// benchmark's time is ours, the counters hold the reference's time and the
// ratio ours / reference. bench_SquirrelProcess runs both as whole programs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "bench/SquirrelScripts.h"
#include "squirrel/Shell.h"

namespace {

namespace fs = std::filesystem;

struct Timing {
  std::string checksum;
  double seconds = -1;
};

Timing ParseTiming(const std::string& out) {
  Timing t;
  std::istringstream in(out);
  if (!(in >> t.checksum >> t.seconds)) t.seconds = -1;
  return t;
}

Timing RunReference(const fs::path& program, const fs::path& script) {
  std::string cmd;
  cmd.append("'").append(program.string()).append("' '").append(script.string()).append("' </dev/null");
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[256];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return ParseTiming(out);
}

Timing RunOurs(const std::string& text) {
  std::string out;
  Shell shell(&out);
  shell.RunText(text, "bench.nut");
  return ParseTiming(out);
}

void SideBySide(benchmark::State& state, const SpeedScript& script) {
  fs::path reference = ReferenceProgram();
  if (reference.empty()) {
    state.SkipWithError("the reference interpreter was not found (set GLOAM_SQ_REFERENCE)");
    return;
  }
  std::string text = TimedScriptText(script);
  fs::path file = fs::temp_directory_path() / ("gloam_sq_bench_" + std::to_string(getpid()) + ".nut");
  std::ofstream(file) << text;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    Timing a = RunOurs(text);
    Timing b = RunReference(reference, file);
    if (a.seconds < 0 || b.seconds < 0 || a.checksum != b.checksum) {
      state.SkipWithError(("the runs disagree: ours " + a.checksum + ", reference " + b.checksum).c_str());
      break;
    }
    state.SetIterationTime(a.seconds);
    ours += a.seconds;
    theirs += b.seconds;
  }
  fs::remove(file);
  if (theirs > 0) {
    state.counters["ref_ms"] = benchmark::Counter(theirs * 1000 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(ours / theirs);
  }
}

// One benchmark a speed script, named BM_<script>.
const bool kRegistered = [] {
  for (const SpeedScript& script : kSpeedScripts)
    benchmark::RegisterBenchmark((std::string("BM_") + script.name).c_str(),
                                 [&script](benchmark::State& state) { SideBySide(state, script); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
