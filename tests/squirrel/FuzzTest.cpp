// Random, mutated and truncated source text must only ever give compile
// errors, never a crash, a hang or a leak.
#include <random>

#include "ScriptFixture.h"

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

}  // namespace
