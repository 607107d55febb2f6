// The compiler's time grows with the length of the source and nothing else:
// each shape is compiled at growing sizes and the fitted complexity should
// come out as O(N).
#include <benchmark/benchmark.h>

#include <string>

#include "squirrel/squirrel.h"

namespace {

void Compile(benchmark::State& state, const std::string& text) {
  HSQUIRRELVM v = sq_open(1024);
  for (auto _ : state) {
    if (SQ_FAILED(sq_compilebuffer(v, text.c_str(), SQInteger(text.size()), "bench", SQFalse))) {
      state.SkipWithError("compile failed");
      break;
    }
    sq_pop(v, 1);
  }
  state.SetComplexityN(state.range(0));
  sq_close(v);
}

// A function with N free variables that names the last of them N times.
void BM_CompileFreeVariables(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::string text = "function f() : (";
  for (int64_t i = 0; i < n; ++i) text.append(i ? ",v" : "v").append(std::to_string(i));
  text += ") {\n";
  const std::string last = std::string("v").append(std::to_string(n - 1)).append(";");
  for (int64_t i = 0; i < n; ++i) text += last;
  text += "\n}";
  Compile(state, text);
}
BENCHMARK(BM_CompileFreeVariables)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity()->Unit(benchmark::kMillisecond);

// N plain statements over a few locals, members and calls.
void BM_CompileStatements(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::string text = "local a = 0, t = { x = 1 }\nfunction g(p) { return p }\n";
  for (int64_t i = 0; i < n; ++i) text += "a = ++t.x + g(a++) * " + std::to_string(i) + "\n";
  Compile(state, text);
}
BENCHMARK(BM_CompileStatements)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
