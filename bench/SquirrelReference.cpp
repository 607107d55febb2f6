// Our Squirrel beside the real 2.2.5 (the reference program of the language,
// found beside the repository or named by GLOAM_SQ_REFERENCE): the same
// scripts through both in one run. Each script times its own work with
// clock() and prints "<checksum> <seconds>"; the benchmark's time is ours,
// the counters hold the reference's time and the ratio ours / reference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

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

fs::path ReferenceProgram() {
  if (const char* env = std::getenv("GLOAM_SQ_REFERENCE")) return env;
  // the shared reference folder sits beside the checkout or its worktree parent
  for (fs::path dir = GLOAM_SOURCE_DIR; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    fs::path p = dir / "shared" / "reference" / "squirrel-2.2" / "bin" / "sq";
    if (fs::exists(p)) return p;
  }
  return {};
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

void SideBySide(benchmark::State& state, const char* body) {
  fs::path reference = ReferenceProgram();
  if (reference.empty()) {
    state.SkipWithError("the reference interpreter was not found (set GLOAM_SQ_REFERENCE)");
    return;
  }
  std::string text = std::string("local t0 = clock()\n") + body +
                     "\nprint(check + \" \" + (clock() - t0) + \"\\n\")\n";
  fs::path script = fs::temp_directory_path() / ("gloam_sq_bench_" + std::to_string(getpid()) + ".nut");
  std::ofstream(script) << text;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    Timing a = RunOurs(text);
    Timing b = RunReference(reference, script);
    if (a.seconds < 0 || b.seconds < 0 || a.checksum != b.checksum) {
      state.SkipWithError(("the runs disagree: ours " + a.checksum + ", reference " + b.checksum).c_str());
      break;
    }
    state.SetIterationTime(a.seconds);
    ours += a.seconds;
    theirs += b.seconds;
  }
  fs::remove(script);
  if (theirs > 0) {
    state.counters["ref_ms"] = benchmark::Counter(theirs * 1000 / double(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(ours / theirs);
  }
}

#define SIDE_BY_SIDE(name, body)                                 \
  void BM_##name(benchmark::State& state) { SideBySide(state, body); } \
  BENCHMARK(BM_##name)->UseManualTime()->Unit(benchmark::kMillisecond)

SIDE_BY_SIDE(IntegerLoop, R"(
local s = 0
for (local i = 0; i < 3000000; i++) { s += i & 7; if (s > 100000) s -= 99999 }
local check = s)");

SIDE_BY_SIDE(RecursiveCalls, R"(
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
local check = fib(27))");

SIDE_BY_SIDE(TableChurn, R"(
local check = 0
for (local r = 0; r < 20; r++) {
  local t = {}
  for (local i = 0; i < 10000; i++) t["k" + i] <- i
  foreach (k, v in t) check += v
  for (local i = 0; i < 10000; i++) check += t["k" + i]
  for (local i = 0; i < 10000; i += 2) delete t["k" + i]
  check += t.len()
})");

SIDE_BY_SIDE(ArrayChurn, R"(
local check = 0
for (local r = 0; r < 20; r++) {
  local a = []
  for (local i = 0; i < 20000; i++) a.append((i * 7919) % 20011)
  a.sort()
  foreach (x in a) check += x
  while (a.len() > 10000) a.pop()
  a.insert(0, 5); a.remove(1)
  check += a.len()
})");

// Containers filled and sorted: the language's order (integers, strings) and
// comparison functions (a record's field, a two-key order).
SIDE_BY_SIDE(ContainerSort, R"(
local check = 0
for (local r = 0; r < 6; r++) {
  local a = [], t = {}, recs = []
  for (local i = 0; i < 4000; i++) {
    local k = (i * 7919 + r) % 4001
    a.append(k)
    t["k" + k] <- i
    recs.append({ key = k, name = "n" + (k % 97) })
  }
  local names = []
  foreach (k, v in t) names.append(k)
  a.sort()
  names.sort()
  recs.sort(function(x, y) { return y.key - x.key })
  a.sort(function(x, y) { local d = x % 10 - y % 10; return d != 0 ? d : x - y })
  check += a[0] + a[a.len() - 1] + recs[0].key + recs[3999].key + names[0].len() + t.len()
})");

SIDE_BY_SIDE(StringBuilding, R"(
local check = 0
for (local r = 0; r < 20; r++) {
  local s = ""
  for (local i = 0; i < 5000; i++) s += i + ","
  check += s.len()
})");

SIDE_BY_SIDE(StringSearching, R"(
local s = ""
for (local i = 0; i < 5000; i++) s += i + ","
local check = 0
for (local r = 0; r < 80; r++) {
  local p = 0
  while ((p = s.find("99", p)) != null) { check++; p++ }
  check += split(s, ",").len() + s.slice(0, 1000).toupper().len()
  check += regexp("9+,").search(s, r * 10).begin
})");

SIDE_BY_SIDE(ClassMethodCalls, R"(
class P { x = 0; function add(n) { x += n; return this } function get() { return x } }
class Q extends P { function add(n) { x += n * 2; return this } }
local p = P(), q = Q()
for (local i = 0; i < 600000; i++) { p.add(i & 15); q.add(1) }
local check = p.get() + q.get())");

SIDE_BY_SIDE(Generators, R"(
function gen(n) { for (local i = 0; i < n; i++) yield i }
local check = 0
for (local r = 0; r < 100; r++) foreach (v in gen(10000)) check += v & 3)");

SIDE_BY_SIDE(ArrayGrowth, R"(
local check = 0
for (local r = 0; r < 300; r++) {
  local a = []
  for (local i = 0; i < 5000; i++) a.append(i)
  check += a.len() + a[r]
})");

SIDE_BY_SIDE(ForeachArray, R"(
local a = []
for (local i = 0; i < 1000; i++) a.append(i)
local check = 0
for (local r = 0; r < 2000; r++) foreach (i, x in a) check += x & 3)");

SIDE_BY_SIDE(ForeachTable, R"(
local t = {}
for (local i = 0; i < 1000; i++) t["k" + i] <- i
local check = 0
for (local r = 0; r < 1000; r++) foreach (k, x in t) check += x & 3)");

SIDE_BY_SIDE(ForeachString, R"(
local s = ""
for (local i = 0; i < 500; i++) s += "abcd"
local check = 0
for (local r = 0; r < 1000; r++) foreach (i, c in s) check += c & 3)");

SIDE_BY_SIDE(ForeachClass, R"(
class C { a = 1; b = 2; c = 3; d = 4; function f() {} function g() {} x = 5; y = 6 }
local check = 0
for (local r = 0; r < 100000; r++) foreach (k, v in C) if (typeof v == "integer") check += v)");

SIDE_BY_SIDE(ForeachInstance, R"(
class It {
  n = 0
  constructor(k) { n = k }
  function _nexti(i) { if (i == null) return 0; return i + 1 < n ? i + 1 : null }
  function _get(i) { return i }
}
local check = 0
for (local r = 0; r < 300; r++) foreach (k, v in It(1000)) check += v & 3)");

SIDE_BY_SIDE(Threads, R"(
function worker(n) { local s = 0; for (local i = 0; i < n; i++) s += ::suspend(i); return s }
local check = 0
for (local r = 0; r < 200; r++) {
  local th = ::newthread(worker)
  local v = th.call(1000)
  while (th.getstatus() == "suspended") { v = th.wakeup(v & 7); check += v }
})");

}  // namespace
