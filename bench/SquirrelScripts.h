// The speed scripts of our Squirrel beside the real 2.2.5: each leaves its
// answer in 'check', a value both interpreters must agree on. The programs
// that time them wrap each body in its own clock.
#ifndef GLOAM_BENCH_SQUIRRELSCRIPTS_H
#define GLOAM_BENCH_SQUIRRELSCRIPTS_H

#include <cstdlib>
#include <filesystem>
#include <string>

struct SpeedScript {
  const char* name;
  const char* body;
};

inline constexpr SpeedScript kSpeedScripts[] = {
    {"IntegerLoop", R"(
local s = 0
for (local i = 0; i < 3000000; i++) { s += i & 7; if (s > 100000) s -= 99999 }
local check = s)"},
    {"RecursiveCalls", R"(
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
local check = fib(27))"},
    {"TableChurn", R"(
local check = 0
for (local r = 0; r < 20; r++) {
  local t = {}
  for (local i = 0; i < 10000; i++) t["k" + i] <- i
  foreach (k, v in t) check += v
  for (local i = 0; i < 10000; i++) check += t["k" + i]
  for (local i = 0; i < 10000; i += 2) delete t["k" + i]
  check += t.len()
})"},
    {"ArrayChurn", R"(
local check = 0
for (local r = 0; r < 20; r++) {
  local a = []
  for (local i = 0; i < 20000; i++) a.append((i * 7919) % 20011)
  a.sort()
  foreach (x in a) check += x
  while (a.len() > 10000) a.pop()
  a.insert(0, 5); a.remove(1)
  check += a.len()
})"},
    // Containers filled and sorted: the language's order (integers, strings) and
    // comparison functions (a record's field, a two-key order).
    {"ContainerSort", R"(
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
})"},
    {"StringBuilding", R"(
local check = 0
for (local r = 0; r < 20; r++) {
  local s = ""
  for (local i = 0; i < 5000; i++) s += i + ","
  check += s.len()
})"},
    {"StringSearching", R"(
local s = ""
for (local i = 0; i < 5000; i++) s += i + ","
local check = 0
for (local r = 0; r < 80; r++) {
  local p = 0
  while ((p = s.find("99", p)) != null) { check++; p++ }
  check += split(s, ",").len() + s.slice(0, 1000).toupper().len()
  check += regexp("9+,").search(s, r * 10).begin
})"},
    // Regexp searches that fail, trying every place in the text to its end,
    // and captures in a loop.
    {"RegexpSearching", R"(
local a = "", ab = "", words = ""
for (local i = 0; i < 1500; i++) { a += "a"; ab += i & 1 ? "b" : "a" }
for (local i = 0; i < 400; i++) words += "word" + i + " key" + (i % 7) + "=value" + i + "; "
local check = 0
foreach (p in ["a*b", "[^:]*:", "\\w+@", "(a|b)*c", "(a|aa)+b"]) {
  local r = regexp(p)
  check += (r.search(a) == null ? 1 : 0) + (r.search(ab) == null ? 2 : 0)
}
local kv = regexp("(\\w+)=(\\w+);")
for (local r = 0; r < 20; r++) {
  local at = 0, m
  while ((m = kv.capture(words, at)) != null) { check += m[2].end - m[2].begin; at = m[0].end }
}
check += regexp("(a*)*b").search("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx") == null ? 1 : 0)"},
    {"ClassMethodCalls", R"(
class P { x = 0; function add(n) { x += n; return this } function get() { return x } }
class Q extends P { function add(n) { x += n * 2; return this } }
local p = P(), q = Q()
for (local i = 0; i < 600000; i++) { p.add(i & 15); q.add(1) }
local check = p.get() + q.get())"},
    {"Generators", R"(
function gen(n) { for (local i = 0; i < n; i++) yield i }
local check = 0
for (local r = 0; r < 100; r++) foreach (v in gen(10000)) check += v & 3)"},
    {"ArrayGrowth", R"(
local check = 0
for (local r = 0; r < 300; r++) {
  local a = []
  for (local i = 0; i < 5000; i++) a.append(i)
  check += a.len() + a[r]
})"},
    {"ForeachArray", R"(
local a = []
for (local i = 0; i < 1000; i++) a.append(i)
local check = 0
for (local r = 0; r < 2000; r++) foreach (i, x in a) check += x & 3)"},
    {"ForeachTable", R"(
local t = {}
for (local i = 0; i < 1000; i++) t["k" + i] <- i
local check = 0
for (local r = 0; r < 1000; r++) foreach (k, x in t) check += x & 3)"},
    {"ForeachString", R"(
local s = ""
for (local i = 0; i < 500; i++) s += "abcd"
local check = 0
for (local r = 0; r < 1000; r++) foreach (i, c in s) check += c & 3)"},
    {"ForeachClass", R"(
class C { a = 1; b = 2; c = 3; d = 4; function f() {} function g() {} x = 5; y = 6 }
local check = 0
for (local r = 0; r < 100000; r++) foreach (k, v in C) if (typeof v == "integer") check += v)"},
    {"ForeachInstance", R"(
class It {
  n = 0
  constructor(k) { n = k }
  function _nexti(i) { if (i == null) return 0; return i + 1 < n ? i + 1 : null }
  function _get(i) { return i }
}
local check = 0
for (local r = 0; r < 300; r++) foreach (k, v in It(1000)) check += v & 3)"},
    {"Threads", R"(
function worker(n) { local s = 0; for (local i = 0; i < n; i++) s += ::suspend(i); return s }
local check = 0
for (local r = 0; r < 200; r++) {
  local th = ::newthread(worker)
  local v = th.call(1000)
  while (th.getstatus() == "suspended") { v = th.wakeup(v & 7); check += v }
})"},
    // Recursion a million calls deep: the machine's stacks grow to hold it.
    {"DeepRecursion", R"(
function depth(n) { if (n == 0) return 0; return 1 + depth(n - 1) }
local check = depth(1000000))"},
};

// A script's text as both interpreters run it: it prints "<check> <seconds>",
// the seconds of its own work by clock().
inline std::string TimedScriptText(const SpeedScript& script) {
  return std::string("local t0 = clock()\n") + script.body + "\nprint(check + \" \" + (clock() - t0) + \"\\n\")\n";
}

// The real 2.2.5, found in the shared reference folder beside the checkout
// (or its worktrees' parent) or named by GLOAM_SQ_REFERENCE; empty when absent.
inline std::filesystem::path ReferenceProgram() {
  namespace fs = std::filesystem;
  if (const char* env = std::getenv("GLOAM_SQ_REFERENCE")) return fs::exists(env) ? fs::path(env) : fs::path();
  for (fs::path dir = GLOAM_SOURCE_DIR; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    fs::path p = dir / "shared" / "reference" / "squirrel-2.2" / "bin" / "sq";
    if (fs::exists(p)) return p;
  }
  return {};
}

#endif
