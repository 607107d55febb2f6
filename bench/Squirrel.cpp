// Classic interpreter workloads through the public API.
#include <benchmark/benchmark.h>

#include <string>

#include "squirrel/squirrel.h"

namespace {

// Compiles `src` once, outside the timing, and leaves the closure on the stack for the loop to
// call.
void RunScript(benchmark::State& state, const char* src) {
  HSQUIRRELVM v = sq_open(1024);
  std::string text = src;
  if (SQ_FAILED(sq_compilebuffer(v, text.c_str(), SQInteger(text.size()), "bench", SQFalse))) {
    state.SkipWithError("compile failed");
    sq_close(v);
    return;
  }
  for (auto _ : state) {
    // sq_call pops the arguments but not the closure, so each round calls a copy. The stack goes
    // from 1 entry to 3 with copy and root table, is 3 again with the result in the table's place,
    // and the pop of 2 leaves the original.
    sq_push(v, -1);
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) {
      state.SkipWithError("run failed");
      break;
    }
    SQInteger r = 0;
    sq_getinteger(v, -1, &r);
    benchmark::DoNotOptimize(r);
    sq_pop(v, 2);
  }
  sq_close(v);
}

void BM_Fibonacci(benchmark::State& state) {
  // `fib` becomes a slot of the root table passed as `this`, where the recursive calls find it.
  // One run makes 57313 calls and returns 17711.
  RunScript(state, "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) } return fib(22)");
}
BENCHMARK(BM_Fibonacci)->Unit(benchmark::kMillisecond);

void BM_TableLoop(benchmark::State& state) {
  RunScript(state, R"(
    local t = {};
    for (local i = 0; i < 20000; i++) t[i] <- i * 2;
    local s = 0;
    foreach (k, v in t) s += v;
    for (local i = 0; i < 20000; i++) s += t[i];
    return s)");
}
BENCHMARK(BM_TableLoop)->Unit(benchmark::kMillisecond);

void BM_ArrayLoop(benchmark::State& state) {
  // The values go in descending, 20000 to 1, so the sort has to reverse them.
  RunScript(state, R"(
    local a = [];
    for (local i = 0; i < 20000; i++) a.append(20000 - i);
    a.sort();
    local s = 0;
    for (local i = 0; i < a.len(); i++) s += a[i];
    return s)");
}
BENCHMARK(BM_ArrayLoop)->Unit(benchmark::kMillisecond);

void BM_StringBuilding(benchmark::State& state) {
  RunScript(state, R"(
    local s = "";
    for (local i = 0; i < 2000; i++) s += i + ",";
    return s.len())");
}
BENCHMARK(BM_StringBuilding)->Unit(benchmark::kMillisecond);

// A long text grown piece by piece: every step copies what is there, and
// should cost that one copy and nothing more.
void BM_LongStringBuilding(benchmark::State& state) {
  // `i % 10` keeps each piece at two characters, so the text ends at 10000.
  RunScript(state, R"(
    local s = "";
    for (local i = 0; i < 5000; i++) s += (i % 10) + " ";
    return s.len())");
}
BENCHMARK(BM_LongStringBuilding)->Unit(benchmark::kMillisecond);

void BM_ClassMethods(benchmark::State& state) {
  RunScript(state, R"(
    class P { x = 0; function add(n) { x += n; return this } }
    local p = P();
    for (local i = 0; i < 20000; i++) p.add(i);
    return p.x)");
}
BENCHMARK(BM_ClassMethods)->Unit(benchmark::kMillisecond);

// Calls into C++ and back: built-in functions, a sort's script comparator
// and short-lived threads.
void BM_NativeCalls(benchmark::State& state) {
  // 503 is prime, so the 500 values are distinct and the comparator never sees a tie between
  // different elements. `f` never yields, so each thread finishes within its one `call`.
  RunScript(state, R"(
    local a = [], r = 0;
    for (local i = 0; i < 500; i++) a.append((i * 7919) % 503);
    for (local i = 0; i < 20000; i++) r += a.len() + a.top();
    a.sort(function(x, y) { return x - y });
    local f = function(n) { return n + 1 };
    for (local i = 0; i < 200; i++) r += newthread(f).call(i);
    return r + a[0])");
}
BENCHMARK(BM_NativeCalls)->Unit(benchmark::kMillisecond);

}  // namespace
