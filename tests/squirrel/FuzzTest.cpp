// Random, mutated and truncated source text must only ever give compile
// errors, never a crash, a hang or a leak.
#include <random>
#include <utility>

#include "ScriptFixture.h"
#include "squirrel/sqstdstring.h"

namespace {

const char* const kCorpus[] = {
    R"(class Foo extends Bar </ a = 1 /> { constructor(x, y = 2, ...) { base = x; } static s = "t"; function f() { return vargv[0] } })",
    R"(local t = { a = 1, [2] = "b", function c(d) : (e) { return d <- 1 } }; foreach (k, v in t) { switch (k) { case "a": break; default: continue } })",
    R"(function g(n) { try { for (local i = 0; i < n; i++) yield i++ * -n; } catch (e) { throw e } } local x = resume g(3); delete t.x; x = typeof clone x instanceof Foo;)",
    R"(enum E { a = 1, b = "s", c = -2.5 } const K = 0x7fffffff; local s = @"verbatim ""q""" + "esc\t\x41\"" + 'c'; if (a == b < c) ::print(s) else while (0) {})",
    R"(local a = [1, 2, [3, {x = [4]}]]; a[2][1].x[0] += 1 << 3 >>> 1; do { a.pop() } while (a.len() > 0 && !null || ~5 ^ 3 | 2 & 1))",
};

const char* const kTokens[] = {
    "local", "function", "class", "extends", "(", ")", "{", "}", "[", "]", ";", ",", ".", "::", "=", "<-",
    "+", "-", "*", "/", "%", "++", "--", "==", "<", ">", "&&", "||", "?", ":", "x", "y", "1", "2.5", "\"s\"",
    "@\"v\"", "'c'", "if", "else", "while", "for", "foreach", "in", "return", "yield", "try", "catch", "throw",
    "switch", "case", "default", "break", "continue", "this", "null", "typeof", "clone", "delete", "resume",
    "vargv", "vargc", "...", "</", "/>", "static", "const", "enum", "delegate", "\n", " ", "#", "/*", "*/", "//"};

class Fuzz : public ScriptFixture {
 protected:
  void Compile(const std::string& src) {
    SQInteger top = sq_gettop(v);
    sq_compilebuffer(v, src.data(), SQInteger(src.size()), "fuzz", SQTrue);
    sq_settop(v, top);
  }
  std::mt19937 rng{20261214};
};

TEST_F(Fuzz, TruncatedCorpusOnlyFailsToCompile) {
  for (const char* text : kCorpus) {
    std::string s = text;
    for (size_t n = 0; n <= s.size(); ++n) Compile(s.substr(0, n));
  }
}

TEST_F(Fuzz, MutatedCorpusOnlyFailsToCompile) {
  for (int round = 0; round < 1500; ++round) {
    std::string s = kCorpus[rng() % std::size(kCorpus)];
    int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      size_t at = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[at] = char(rng() % 256); break;
        case 1: s.erase(at, 1 + rng() % 8); break;
        default: s.insert(at, kTokens[rng() % std::size(kTokens)]); break;
      }
    }
    Compile(s);
  }
}

TEST_F(Fuzz, RandomTokensAndBytes) {
  for (int round = 0; round < 1500; ++round) {
    std::string s;
    int n = int(rng() % 60);
    for (int i = 0; i < n; ++i) s += std::string(kTokens[rng() % std::size(kTokens)]) + " ";
    Compile(s);
    std::string bytes(rng() % 80, '\0');
    for (char& c : bytes) c = char(rng() % 256);
    Compile(bytes);
  }
}

TEST_F(Fuzz, DeepNestingIsAnError) {
  Compile(std::string(100000, '('));
  Compile(std::string(100000, '{'));
  Compile(std::string(50000, '[') + std::string(50000, ']'));
  Compile("local x = " + std::string(30000, '-') + "1");
  Compile(std::string(20000, '!') + "x");
  EXPECT_EQ(Run("print(\"alive\")"), "alive");
}

// The link repeated far past any nesting bound, between a local and its use.
std::string Chain(const std::string& link) {
  std::string text = "local a = 1\n";
  for (int i = 0; i < 100000; ++i) text += link;
  return text + "a";
}

TEST_F(Fuzz, LongChainsAreBoundedOrFlat) {
  // assignment chains and comma lists are read in a loop, at any length (a
  // local cannot be made a new slot, at any link); each ?: link nests one
  // level deeper and holds a register, which runs out first
  const std::pair<const char*, const char*> chains[] = {
      {"a = ", ""},
      {"a += ", ""},
      {"a <- ", "can't 'create' a local slot"},
      {"a ? 1 : ", "internal compiler error: too many locals"},
      {"a, ", ""},
  };
  for (const auto& [link, error] : chains) EXPECT_EQ(ErrorOf(Chain(link)), error) << link;
}

}  // namespace

#include "squirrel/Vm.h"

namespace {

// Mutated programs that still compile are run with an instruction budget:
// whatever they do, the machine reports errors and stays usable.
const char* const kRunnable[] = {
    R"(local t = {a = 1, b = [1, 2, 3]}; foreach (k, v in t) { if (typeof v == "array") v.append(k); } local s = 0; for (local i = 0; i < 10; i++) s += i; print(s))",
    R"(class A { x = 1; constructor(v) { x = v } function _add(o) { return A(x + o.x) } function _tostring() { return "A" + x } } local a = A(2) + A(3); print(a); print(a instanceof A))",
    R"(function g(n) { for (local i = 0; i < n; i++) yield i; } local r = 0; foreach (v in g(5)) r += v; local gg = g(2); resume gg; print(r + gg.getstatus()))",
    R"(local d = { _get = function(k) { return k }, _set = function(k, v) {} }; local t = delegate d : {}; t.zz = 5; print(t.qq); try { throw [1] } catch (e) { print(e.len()) })",
    R"(local th = newthread(function(a) { local b = ::suspend(a + 1); return b * 2 }); print(th.call(1)); print(th.wakeup(4)); local w = [1].weakref(); print(typeof w); print("abc".slice(1) + (3).tochar()))",
    R"(local a = [5, 3, 1]; a.sort(function(x, y) { return x - y }); local s = clone a; s.reverse(); print(a[0] + s[0] + a.top() + s.slice(1).len()); enum E { p, q } print(E.q))",
};

TEST_F(Fuzz, MutatedProgramsRunSafely) {
  for (int round = 0; round < 1200; ++round) {
    std::string s = kRunnable[rng() % std::size(kRunnable)];
    int edits = int(rng() % 3);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      size_t at = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[at] = " ;(){}[]+-*/%<>=!.,0123456789xyz\"'"[rng() % 35]; break;
        case 1: s.erase(at, 1 + rng() % 4); break;
        default: s.insert(at, kTokens[rng() % std::size(kTokens)]); break;
      }
    }
    SetStepLimit(v, 20000);
    sq_pushnull(v);
    sq_seterrorhandler(v);
    Run(s);
  }
  SetStepLimit(v, 0);
  EXPECT_EQ(Run("print(\"alive\")"), "alive");
}

TEST_F(Fuzz, StepLimitStopsEndlessLoops) {
  SetStepLimit(v, 1000);
  EXPECT_EQ(ErrorOf("while (true) {}"), "step limit reached");
  SetStepLimit(v, 0);
}

// A loop growing a string copies it whole each time: its bytes count against
// the budget too.  On steps alone, 1 000 of them grow this one to 12 000
// bytes; counting its bytes, to about 5 000 (the fuzzer met such a loop
// that copied strings up to 300 KB for a minute).
TEST_F(Fuzz, StepLimitCountsTheStringsALoopMakes) {
  SetStepLimit(v, 1000);
  EXPECT_EQ(ErrorOf("::grown <- 0; local s = \"\"; while (true) { s += \"abcdefghijklmnopqrstuvwx\"; ::grown = s.len(); }"),
            "step limit reached");
  SetStepLimit(v, 0);
  EXPECT_LT(std::stoi(Run("print(::grown)")), 8000);
}

// A regexp's node visits count against the budget too: a search that fails
// tries every place in the text to its end, here 67 million visits over a
// text a dozen steps build.
TEST_F(Fuzz, StepLimitCountsARegexpsNodeVisits) {
  sq_pushroottable(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  SetStepLimit(v, 100000);
  EXPECT_EQ(ErrorOf("local s = \"a\"; for (local i = 0; i < 13; i++) s += s; regexp(\"a*b\").search(s)"),
            "step limit reached");
  SetStepLimit(v, 100000);
  EXPECT_EQ(Run("local c = regexp(\"(a|b)*c\").capture(\"xabac\"); print(c[0].begin + \"-\" + c[0].end + \" \" + c[1].end)"),
            "1-5 2");
  SetStepLimit(v, 0);
}

// Machines a program opens itself get the default bound when they are made.
TEST_F(Fuzz, DefaultStepLimitBoundsMachinesOpenedLater) {
  SetDefaultStepLimit(1000);
  HSQUIRRELVM later = sq_open(1024);
  SetDefaultStepLimit(0);
  const std::string loop = "while (true) {}";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(later, loop.data(), SQInteger(loop.size()), "loop", SQFalse)));
  sq_pushroottable(later);
  EXPECT_TRUE(SQ_FAILED(sq_call(later, 1, SQFalse, SQFalse)));
  sq_close(later);
  EXPECT_EQ(DefaultStepLimit(), 0);
}

}  // namespace
