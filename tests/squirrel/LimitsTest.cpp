// How far scripts may go: sizes are bounded by memory, recursion by the
// ceiling of the value stack, and calls that nest through other machines, as
// code the compiler nests into, by the C++ stack the running thread has left.
// Past those, a script or compile error.
#include <pthread.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "ScriptFixture.h"
#include "squirrel/Vm.h"
#include "squirrel/sqstdstring.h"

namespace {

using Limits = ScriptFixture;

// A script and what it prints, or the error it ends with.
struct Case {
  const char* src;
  const char* expected;
};

// Runs 'work' on a thread with a C++ stack of 'bytes'.
void OnStack(size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto entry = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&work)), 0);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

// A main thread's 8 MiB; the instrumented builds' frames are several times
// the size of a release build's, so they get as many times the room.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kMainStack = size_t{8} << 22;
#else
constexpr size_t kMainStack = size_t{8} << 20;
#endif

TEST_F(Limits, LargeWorkingSetsRun) {
  const Case cases[] = {
      {"print(array(5000000).len())", "5000000"},
      {"local a = []; a.resize(4200000, 1); a.append(2); print(a.len() + a.top())", "4200003"},
      {"local s = \"x\"; while (s.len() < 32 * 1024 * 1024) s += s; print(s.len())", "33554432"},
      {"function r(n) { return n == 0 ? 0 : r(n - 1) + 1 } print(r(1000000))", "1000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.src), c.expected) << c.src;
  OnStack(kMainStack, [this] {
    EXPECT_EQ(Run("function f(n) { return n == 0 ? 0 : newthread(f).call(n - 1) + 1 } print(f(1000))"), "1000");
  });
}

TEST_F(Limits, TableOfManySlots) {
  constexpr SQInteger kSlots = 4200000;
  Value table(OT_TABLE, new SQTable(v->_ss, kSlots));  // room made at once: the slots are what is tested
  for (SQInteger i = 0; i < kSlots; ++i) ASSERT_TRUE(v->NewSlot(table, Value(i), Value(i), false)) << i;
  sq_pushroottable(v);
  sq_pushstring(v, "t", -1);
  v->Push(table);
  ASSERT_EQ(sq_newslot(v, -3, SQFalse), SQ_OK);
  sq_pop(v, 1);
  EXPECT_EQ(Run("t[-1] <- 5; print(t.len() + \" \" + t[4199999])"), "4200001 4199999");
}

// Past the limits: a clean script error, and the machine runs on.
TEST_F(Limits, RunawayScriptsEndInErrors) {
  SetStackLimit(v, 1 << 16);
  const Case cases[] = {
      {"function f(n) { return n == 0 ? 0 : newthread(f).call(n - 1) + 1 } f(100000)", "Native stack overflow"},
      {"function r(n) { return r(n + 1) + 1 } r(0)", "stack overflow"},
      {"function r(n) { local a = 1, b = 2, c = [n]; return r(n + a) + b } r(0)", "stack overflow"},
      {"array(1 << 30)", "not enough memory: size too big"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.src), c.expected) << c.src;
  EXPECT_EQ(Run("print(\"ok\")"), "ok");
}

// A host short of memory bounds arrays and tables lower.
TEST_F(Limits, HostBoundsContainers) {
  SetContainerLimit(v, 1000);
  const Case cases[] = {
      {"array(1000); array(1001)", "not enough memory: size too big"},
      {"local a = array(1000); a.append(1)", "not enough memory: array too big"},
      {"[].resize(1001)", "not enough memory: size too big"},
      {"local t = {}\nfor (local i = 0; i < 1001; i++) t[i] <- i", "not enough memory: table too big"},
      {"local t = {}\nfor (local i = 0; i < 1000; i++) t[i] <- i; t[999] <- 0", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.src), c.expected) << c.src;
}

SQInteger OutOfMemory(HSQUIRRELVM) { throw std::bad_alloc(); }

TEST_F(Limits, RunningOutOfMemoryIsAScriptError) {
  sq_pushroottable(v);
  sq_pushstring(v, "grab", -1);
  sq_newclosure(v, OutOfMemory, 0);
  ASSERT_EQ(sq_newslot(v, -3, SQFalse), SQ_OK);
  sq_pop(v, 1);
  EXPECT_EQ(ErrorOf("grab()"), "not enough memory");
  EXPECT_EQ(Run("local r = 0; try { r = grab() } catch (e) { r = e } print(r)"), "not enough memory");
  EXPECT_EQ(Run("try { [2, 1].sort(grab) } catch (e) { print(e) }"), "not enough memory");
}

std::string Repeat(const char* text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Ways code nests, each as a script of that many levels that prints 7.
// Chains of unary operators are read in a loop, at any length; the others
// nest on the C++ stack.
struct Nesting {
  const char* what;
  std::string (*source)(int levels);
  bool looped = false;
};
const Nesting kNestings[] = {
    {"parentheses", [](int n) { return "print(" + Repeat("(", n) + "7" + Repeat(")", n) + ")"; }},
    {"blocks", [](int n) { return Repeat("{", n) + "print(7)" + Repeat("}", n); }},
    {"ifs", [](int n) { return Repeat("if (1) ", n) + "print(7)"; }},
    {"function literals",
     [](int n) {
       return "local f = " + Repeat("function() { return ", n) + "7" + Repeat(" }", n) +
              "\nwhile (typeof f == \"function\") f = f()\nprint(f)";
     }},
    {"sums", [](int n) { return "local a = 0\nprint(" + Repeat("a + (", n) + "7" + Repeat(")", n) + ")"; }},
    {"try blocks", [](int n) { return Repeat("try {", n) + "print(7)" + Repeat("} catch (e) {}", n); }},
    {"switches", [](int n) { return "local a = 1\n" + Repeat("switch (a) { case 1: ", n) + "print(7)" + Repeat(" }", n); }},
    {"! chains",
     [](int n) { return "local v = " + Repeat("!", n) + "0\nprint(v == " + (n % 2 ? "true" : "false") + " ? 7 : 0)"; },
     true},
    {"- chains", [](int n) { return "local a = 7\nprint(" + Repeat("- ", n) + "a * " + (n % 2 ? "-1" : "1") + ")"; },
     true},
    {"~ chains", [](int n) { return "local a = 7\nprint((" + Repeat("~", n) + "a) ^ " + (n % 2 ? "-1" : "0") + ")"; },
     true},
    {"typeof chains",
     [](int n) {
       return "local t = " + Repeat("typeof ", n) + "7\nprint(t == \"" + (n == 1 ? "integer" : "string") + "\" ? 7 : 0)";
     },
     true},
    {"clone chains", [](int n) { return "local t = {v = 7}\nprint((" + Repeat("clone ", n) + "t).v)"; }, true},
};

// The game runs its scripts on threads of this much stack.
constexpr size_t kGameThreadStack = size_t{1} << 20;

// Code nests as deep as the compiling thread's C++ stack allows, short of
// the reserve kept for what runs after: on a main thread's stack past 5 000
// levels of each kind (2.2.5 there compiles 8 700 levels of function
// literals to 74 000 of blocks, and crashes beyond), on the game's threads
// a few hundred. Deeper, a compile error; chains of unary operators go on.
TEST_F(Limits, CodeNestsAsDeepAsTheStackAllows) {
  OnStack(kMainStack, [this] {
    for (const Nesting& n : kNestings) EXPECT_EQ(Run(n.source(5000)), "7") << n.what;
  });
  OnStack(kGameThreadStack, [this] {
    for (const Nesting& n : kNestings) {
      EXPECT_EQ(Run(n.source(199)), "7") << n.what;
      if (n.looped) {
        EXPECT_EQ(Run(n.source(20001)), "7") << n.what;
      } else {
        EXPECT_EQ(ErrorOf(n.source(100000)), "expression or statement nested too deeply") << n.what;
      }
    }
    EXPECT_EQ(Run("print(\"ok\")"), "ok");
  });
}

// How deep 2.2.5 nests each kind at most on a thread of 1 MiB and of 8 MiB
// (deeper, it crashes): optimised builds nest at least as deep there.
struct DepthOf22 {
  const char* what;
  int on1MiB;
  int on8MiB;
};
const DepthOf22 kDepthsOf22[] = {
    {"parentheses", 1707, 13780}, {"blocks", 9255, 74804},        {"ifs", 5005, 40270},
    {"function literals", 1085, 8726}, {"sums", 1511, 12174},     {"try blocks", 3091, 24946},
    {"switches", 4998, 40289},    {"! chains", 4338, 34920},      {"- chains", 4336, 34906},
    {"~ chains", 4328, 34910},    {"typeof chains", 4326, 34905}, {"clone chains", 4333, 34913},
};

TEST_F(Limits, CodeNestsAtLeastAsDeepAs22) {
#if defined(GLOAM_SANITIZE) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
  GTEST_SKIP() << "frames of this build are larger than an optimised build's";
#endif
  auto nesting = [](const char* what) -> const Nesting& {
    for (const Nesting& n : kNestings)
      if (std::string(n.what) == what) return n;
    return kNestings[0];
  };
  for (const DepthOf22& d : kDepthsOf22) {
    const Nesting& n = nesting(d.what);
    OnStack(size_t{1} << 20, [&] { EXPECT_EQ(Run(n.source(d.on1MiB)), "7") << n.what << " on 1 MiB"; });
    OnStack(size_t{8} << 20, [&] { EXPECT_EQ(Run(n.source(d.on8MiB)), "7") << n.what << " on 8 MiB"; });
  }
}

// a = b = c ...: a chain of assignments is read in a loop, at any length.
TEST_F(Limits, AssignmentChainsOfAnyLength) {
  OnStack(kGameThreadStack, [this] {
    EXPECT_EQ(Run("local a = 0, b = 0\n" + Repeat("a = b = ", 250000) + "7\nprint(a + b)"), "14");
  });
}

// A function has 256 registers, as in 2.2.5: its locals, arguments and the
// temporaries its expressions hold while they are made (the "this" of a call,
// an open array or table, a conditional's target). At the edge, 2.2.5 reads
// its last register as "none" in a few places (a value yielded from it is
// null), and so does this machine.
TEST_F(Limits, FunctionsHaveTheRegistersOf22) {
  auto locals = [](int n) {
    std::string src = "function f() {\n";
    for (int i = 0; i < n; ++i) src += "local a" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return src + "return 7 }\nprint(f())";
  };
  auto yielded = [](int n) {
    std::string src = "function f() {\n";
    for (int i = 0; i < n; ++i) src += "local a" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return src + "yield a" + std::to_string(n - 1) + " }\nprint(resume f())";
  };
  auto arrays = [](int n) { return "print(typeof " + Repeat("[", n) + Repeat("]", n) + ")"; };
  auto tables = [](int n) {
    return "local t = " + Repeat("{a=", n) + "7" + Repeat("}", n) + "\nwhile (typeof t == \"table\") t = t.a\nprint(t)";
  };
  auto calls = [](int n) { return "function f(x) { return x }\nprint(" + Repeat("f(", n) + "7" + Repeat(")", n) + ")"; };
  auto conditionals = [](int n) { return "local x = " + Repeat("1 ? ", n) + "7" + Repeat(" : 0", n) + "\nprint(x)"; };
  struct Edge {
    const char* what;
    std::string (*source)(int n);
    int last;  // the most that compiles; one more is refused
    const char* runs;
  };
  const Edge edges[] = {
      {"locals", locals, 254, "7"},         {"yield of the last register", yielded, 255, "(null : 0x(nil))"},
      {"arrays", arrays, 253, "array"},     {"tables", tables, 127, "7"},
      {"calls", calls, 126, "7"},           {"conditionals", conditionals, 254, "7"},
  };
  for (const Edge& e : edges) {
    EXPECT_EQ(Run(e.source(e.last)), e.runs) << e.what;
    EXPECT_EQ(ErrorOf(e.source(e.last + 1)), "internal compiler error: too many locals") << e.what;
  }
  EXPECT_EQ(ErrorOf(arrays(100000)), "internal compiler error: too many locals");
}

// Named locals (parameters, a foreach's key, value and iterator) take their
// registers unchecked, as in 2.2.5, where only temporaries are refused: 85
// nested foreach loops fill the 256 registers, and one more loop compiles
// and fails as it runs, its registers named modulo 256 as there.
TEST_F(Limits, NamedLocalsTakeRegistersUnchecked) {
  auto foreaches = [](int n) { return "local a = [1]\n" + Repeat("foreach (x in a) ", n) + ";\nprint(7)"; };
  auto parameters = [](int n) {
    std::string list = "p0";
    for (int i = 1; i < n; ++i) list += ", p" + std::to_string(i);
    return "function f(" + list + ") {}\nprint(f.getinfos().parameters.len())";
  };
  EXPECT_EQ(Run(foreaches(85)), "7");
  EXPECT_EQ(ErrorOf(foreaches(86)), "cannot iterate null");
  EXPECT_EQ(Run(parameters(300)), "301");
  EXPECT_EQ(ErrorOf(Repeat("foreach (x in [1]) ", 85) + ";"), "internal compiler error: too many locals");
}

// Chains of containers of any length are freed, by their release or by the
// collector, without a C++ frame per link: each chain of 100 000 links is
// made and dropped on a thread of 128 KiB, in a process of its own (a freeing
// that recursed would overflow that stack a hundredth of the way).
TEST_F(Limits, ChainsOfAnyLengthAreFreed) {
  const char* const chains[] = {
      "local c = null\nfor (local i = 0; i < 100000; i++) c = {next = c}\nc = null",
      "local c = null\nfor (local i = 0; i < 100000; i++) c = [c]\nc = null",
      "class L { next = null }\nlocal c = null\nfor (local i = 0; i < 100000; i++) { local l = L(); l.next = c; c = l }\n"
      "c = null",
      "local c = null\nfor (local i = 0; i < 100000; i++) { local n = c; c = function() : (n) { return n } }\nc = null",
      // a ring: only the collector frees it
      "local head = {}, c = head\nfor (local i = 0; i < 100000; i++) c = {next = c}\nhead.next <- c\nc = head = null\n"
      "collectgarbage()",
  };
  for (const char* chain : chains) {
    EXPECT_EXIT(
        {
          bool freed = false;
          OnStack(128 * 1024, [&] { freed = Run(std::string(chain) + "\nprint(\"freed\")") == "freed"; });
          std::_Exit(freed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << chain;
  }
}

TEST_F(Limits, NestedMachinesStopAtTheThreadsOwnStack) {
  OnStack(256 * 1024, [this] {
    EXPECT_EQ(Run("function f(n) { return n == 0 ? 0 : newthread(f).call(n - 1) + 1 } print(f(8))"), "8");
    EXPECT_EQ(ErrorOf("function f() { return newthread(f).call() } f()"), "Native stack overflow");
    EXPECT_EQ(Run("print(\"ok\")"), "ok");
  });
}

// A regexp is read and matched without recursion on the C++ stack: groups
// nest, and alternatives, elements and repetitions follow one another, as
// far as memory allows, even on a thread of little stack (2.2.5 crashes past
// some 30 000 groups on a main thread's).
TEST_F(Limits, RegexpsNestAsDeepAsMemoryAllows) {
  sq_pushroottable(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  auto groups = [](int n) { return Repeat("(", n) + "a" + Repeat(")", n); };
  auto script = [](const std::string& pattern, const std::string& text) {
    return "local r = regexp(\"" + pattern + "\"), t = \"" + text + "\"; print(r.subexpcount() + \" \" + r.match(t) + " +
           "\" \" + r.search(\"-\" + t).begin)";
  };
  OnStack(128 * 1024, [&] {
    EXPECT_EQ(Run(script(groups(1999), "a")), "2000 true 1");
    EXPECT_EQ(Run(script(groups(200000), "a")), "200001 true 1");
    EXPECT_EQ(Run(script(Repeat("abcdefghij", 10000), Repeat("abcdefghij", 10000))), "1 true 1");
    EXPECT_EQ(Run(script(Repeat("x|", 100000) + "a", "a")), "1 true 1");
    EXPECT_EQ(Run(script(Repeat("a+", 1000), Repeat("a", 1000))), "1 true 1");
    EXPECT_EQ(ErrorOf("regexp(\"" + Repeat("(", 100000) + "a\")"), "expected paren");
  });
}

}  // namespace
