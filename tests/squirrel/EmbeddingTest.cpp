// The C API as the engine's machine wrapper uses it: natives bound through a
// user-pointer free variable, arguments by position, suspension from any
// script depth and wake-up once a frame.
#include "ScriptFixture.h"
#include "squirrel/Vm.h"

namespace {

// What the natives below leave behind for the tests: one line of text per CallBound call, in call
// order, and the number of SuspendBound calls.
struct Recorder {
  std::vector<std::string> calls;
  int suspendCount = 0;
};

// The dispatcher: the bound object is the closure's single free variable.
SQInteger CallBound(HSQUIRRELVM v) {
  // Free variables are pushed after the arguments, so the bound pointer is at the top. For
  // Native(1, 2.5, "x", true, null) slot 1 holds this, slots 2 to 6 the arguments and slot 7 the
  // pointer.
  SQInteger top = sq_gettop(v);
  if (sq_gettype(v, top) != OT_USERPOINTER) return sq_throwerror(v, "invalid this pointer");
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getuserpointer(v, top, &p))) return sq_throwerror(v, "invalid get this pointer");
  auto* rec = static_cast<Recorder*>(p);
  // argument i of the script call lies at i + 2
  std::string line;
  // Stops short of top, since that slot holds the pointer and not a script argument.
  for (SQInteger i = 2; i < top; ++i) {
    switch (sq_gettype(v, i)) {
      case OT_INTEGER: {
        SQInteger n;
        sq_getinteger(v, i, &n);
        line.append("i").append(std::to_string(n)).append(" ");
        break;
      }
      case OT_FLOAT: {
        SQFloat f;
        sq_getfloat(v, i, &f);
        // One decimal is kept by scaling and truncating, which avoids float formatting: 2.5
        // becomes f25.
        line.append("f").append(std::to_string(int(f * 10))).append(" ");
        break;
      }
      case OT_STRING: {
        const SQChar* s;
        sq_getstring(v, i, &s);
        line.append("s").append(s).append(" ");
        break;
      }
      case OT_BOOL: {
        SQBool b;
        sq_getbool(v, i, &b);
        line += b ? "true " : "false ";
        break;
      }
      default: line += "? ";
    }
  }
  rec->calls.push_back(line);
  // The script gets the number of calls recorded so far, this one included; returning 1 tells the
  // machine that a result is on the stack.
  sq_pushinteger(v, SQInteger(rec->calls.size()));
  return 1;
}

SQInteger SuspendBound(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  sq_getuserpointer(v, sq_gettop(v), &p);
  static_cast<Recorder*>(p)->suspendCount++;
  // The result of sq_suspendvm has to be the native's own return value, because that is how the
  // machine learns to stop here.
  return sq_suspendvm(v);
}

class Embedding : public ScriptFixture {
 protected:
  // Binds f under a global name with rec as its one free variable. sq_newclosure replaces the
  // pointer with the closure, so the root table is at -3 for sq_newslot, which takes key and
  // closure off; the last pop removes the root table.
  void Register(const char* name, SQFUNCTION f) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_pushuserpointer(v, &rec);
    sq_newclosure(v, f, 1);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
  }
  // Compiles and runs the top level of src, which defines the functions that CallFunction looks up
  // later. False means a compile error or a runtime error. After a successful run the closure is
  // still on the stack.
  bool Load(const std::string& src) {
    if (SQ_FAILED(sq_compilebuffer(v, src.c_str(), SQInteger(src.size()), "scene.nut", SQTrue))) return false;
    sq_pushroottable(v);
    return SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
  }
  // Runs a global function without arguments, with the root table as this. It returns when the
  // function ends, fails or suspends, and tests tell these apart by Suspended() and the printed
  // text.
  void CallFunction(const char* name) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    if (SQ_FAILED(sq_get(v, -2))) return;
    sq_pushroottable(v);
    sq_call(v, 1, SQFalse, SQTrue);
  }
  bool Suspended() { return sq_getvmstate(v) == SQ_VMSTATE_SUSPENDED; }
  // The first flag pops the top of the stack as the result of the suspended call, the second
  // pushes a result, so repeated wake-ups balance.
  SQRESULT WakeUp() { return sq_wakeupvm(v, SQTrue, SQTrue, SQTrue, SQFalse); }

  Recorder rec;
};

TEST_F(Embedding, NativeArgumentsArriveByPositionWithExactTypes) {
  Register("Native", CallBound);
  ASSERT_TRUE(Load("r <- Native(1, 2.5, \"x\", true, null)"));
  ASSERT_EQ(rec.calls.size(), 1u);
  // The null argument has no case of its own in CallBound and comes out as a question mark.
  EXPECT_EQ(rec.calls[0], "i1 f25 sx true ? ");
  EXPECT_EQ(Run("print(r)"), "1");
}

// Binds an integer where CallBound expects a user pointer; the type check has to raise an error
// before the value is cast to a Recorder.
TEST_F(Embedding, MissingUserPointerIsAScriptError) {
  sq_pushroottable(v);
  sq_pushstring(v, "Bad", -1);
  sq_pushinteger(v, 5);
  sq_newclosure(v, CallBound, 1);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  EXPECT_EQ(ErrorOf("Bad()"), "invalid this pointer");
}

TEST_F(Embedding, SuspendFromDepthAndWakeUpEachFrame) {
  Register("Suspend", SuspendBound);
  Register("Log", CallBound);
  ASSERT_TRUE(Load(R"(
    function inner(n) { Log(n); Suspend(); Log(n + 100); return n }
    function middle(n) { local s = 0; for (local i = 0; i < n; i++) s += inner(i); return s }
    function main() { Log(middle(3)); }
  )"));
  CallFunction("main");
  int frames = 0;
  // The cap of 10 keeps a machine that stays suspended from hanging the test.
  while (Suspended() && frames < 10) {
    ASSERT_EQ(WakeUp(), SQ_OK);
    ++frames;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(rec.suspendCount, 3);
  // inner suspends once for each of 0, 1 and 2, between its two Log calls. The third wake-up also
  // finishes main, which logs the sum 0 + 1 + 2 = 3.
  std::vector<std::string> want = {"i0 ", "i100 ", "i1 ", "i101 ", "i2 ", "i102 ", "i3 "};
  EXPECT_EQ(rec.calls, want);
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
  EXPECT_EQ(WakeUp(), SQ_ERROR);  // nothing to wake
}

TEST_F(Embedding, SuspendInsideMetamethodIsRefused) {
  Register("Suspend", SuspendBound);
  ASSERT_TRUE(Load(R"(
    class C { function _add(o) { Suspend(); return 1 } }
    function main() { try { local x = C() + 1 } catch (e) { ::print(e) } }
  )"));
  PrintedText().clear();
  CallFunction("main");
  EXPECT_FALSE(Suspended());
  // the suspension fails inside the metamethod, so the operation reports no result
  EXPECT_EQ(PrintedText(), "arith op + on between 'instance' and 'integer'");
}

TEST_F(Embedding, CallFunctionOfAMissingNameDoesNothing) {
  CallFunction("nothere");
  EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
}

TEST_F(Embedding, CompileErrorReportsLineAndColumn) {
  EXPECT_FALSE(Load("local a = 1\nlocal b = (2 + \n"));
  EXPECT_EQ(PrintedText().rfind("scene.nut line = (3) column = (", 0), 0u) << PrintedText();
  EXPECT_NE(PrintedText().find(": error expression expected"), std::string::npos) << PrintedText();
}

TEST_F(Embedding, HashLineIsNotAComment) {
  // If # opened a comment, the second line would compile and run, and Load would return true.
  EXPECT_FALSE(Load("# not a comment\nprint(1)"));
  EXPECT_NE(PrintedText().find("error"), std::string::npos);
}

TEST_F(Embedding, RuntimeErrorDumpsTheCallStack) {
  ASSERT_TRUE(Load("function f(a) { local b = \"s\"; return a.nope }\nfunction g() { local r = f({}); return r }"));
  PrintedText().clear();
  CallFunction("g");
  const std::string& out = PrintedText();
  EXPECT_EQ(out.rfind("\nAN ERROR HAS OCCURED [the index 'nope' does not exist]\n\nCALLSTACK\n", 0), 0u) << out;
  // The innermost call comes first, and the line numbers are those of the failing read in f and of
  // the call in g.
  EXPECT_NE(out.find("*FUNCTION [f()] scene.nut line [1]\n*FUNCTION [g()] scene.nut line [2]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nLOCALS\n"), std::string::npos);
  EXPECT_NE(out.find("[b] \"s\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[a] TABLE\n"), std::string::npos) << out;
}

TEST_F(Embedding, DeepRecursionIsAScriptError) {
  SetStackLimit(v, 1 << 22);
  // The addition after the call keeps it from being a tail call, which would reuse the frame and
  // not deepen the stack.
  EXPECT_EQ(ErrorOf("function f(n) { return 1 + f(n + 1) } f(0)"), "stack overflow");
  // a missing slot read inside _get does not call _get again
  EXPECT_EQ(ErrorOf("local d = { _get = function(k) { return this[k] } }\nlocal t = delegate d : {}\nt.x"),
            "the index 'x' does not exist");
  // the machine is still usable
  EXPECT_EQ(Run("print(\"ok\")"), "ok");
}

// Each thread counts its own native calls; the bound on the C++ stack holds
// for every machine of the interpreter together.
TEST_F(Embedding, ThreadsStartedInsideThreadsAreBounded) {
  // Three ways to nest: a thread call returned directly, one with work left after it, and one made
  // from a sort comparator, which puts another native in between.
  const char* cases[] = {
      "function f() { return newthread(f).call() } f()",
      "function f() { local t = newthread(f); return t.call() + 1 } f()",
      "function g() { return [1, 2].sort(function(a, b) { return newthread(g).call() }) } g()",
  };
  for (const char* src : cases) EXPECT_EQ(ErrorOf(src), "Native stack overflow") << src;
  EXPECT_EQ(Run("print(\"ok\")"), "ok");
}

// A buffer longer than any string is refused before compiling, as the
// streaming compile refuses it.
TEST_F(Embedding, OverlongSourceIsRefused) {
  std::string src(size_t(1 << 24) + 1, ' ');
  SQInteger top = sq_gettop(v);
  EXPECT_EQ(sq_compilebuffer(v, src.c_str(), SQInteger(src.size()), "long", SQFalse), SQ_ERROR);
  // A refused compile must leave nothing on the stack.
  EXPECT_EQ(sq_gettop(v), top);
  sq_getlasterror(v);
  const SQChar* msg = "";
  sq_getstring(v, -1, &msg);
  EXPECT_STREQ(msg, "source too long");
  sq_settop(v, top);
  src.resize(src.size() - 1);  // at the limit it still compiles
  ASSERT_EQ(sq_compilebuffer(v, src.c_str(), SQInteger(src.size()), "long", SQFalse), SQ_OK);
  sq_settop(v, top);
}

TEST_F(Embedding, RunawayAllocationIsAScriptError) {
  // The string doubles from 16 bytes, so 20 rounds bring it to 16777216 and the loop soon meets
  // the length limit.
  EXPECT_EQ(ErrorOf("local s = \"xxxxxxxxxxxxxxxx\"; while (true) s += s"), "not enough memory: string too long");
  EXPECT_EQ(ErrorOf("array(1 << 30)"), "not enough memory: size too big");
}

TEST_F(Embedding, ShiftJisBytesPassThrough) {
  const std::string sjis = "print(\"\x93\xfa\x96\x7b\x8c\xea\\\\\")";  // trail byte 0x5C stays data
  std::string out = Run(sjis);
  EXPECT_EQ(out, "\x93\xfa\x96\x7b\x8c\xea\\");
  // The script sees the bytes 83 5C 5C; the last two are one escaped backslash, which leaves two
  // bytes.
  EXPECT_EQ(Run("print(\"\x83\x5c\x5c\".len())"), "2");  // an escaped trail byte, as in the release
}

TEST_F(Embedding, StackAndObjectApi) {
  sq_newtable(v);
  sq_pushstring(v, "k", -1);
  sq_pushinteger(v, 7);
  ASSERT_EQ(sq_newslot(v, -3, SQFalse), SQ_OK);
  sq_pushstring(v, "k", -1);
  ASSERT_EQ(sq_get(v, -2), SQ_OK);
  SQInteger n = 0;
  sq_getinteger(v, -1, &n);
  EXPECT_EQ(n, 7);
  // Removes the value and the table; sq_get had already replaced the key with the value.
  sq_pop(v, 2);
  EXPECT_EQ(sq_gettop(v), 0);
  sq_pushnull(v);
  EXPECT_EQ(sq_gettype(v, -1), OT_NULL);
  EXPECT_EQ(sq_gettype(v, 5), OT_NULL);  // out of range reads null, never past the stack
  sq_pop(v, 10);  // popping more than there is stops at the bottom
  EXPECT_EQ(sq_gettop(v), 0);
}

}  // namespace

namespace {

TEST_F(Embedding, HostCallWhileSuspendedKeepsTheSuspension) {
  Register("Suspend", SuspendBound);
  Register("Log", CallBound);
  ASSERT_TRUE(Load(R"(
    function main() { Log(1); Suspend(); Log(2); }
    function other() { Log(9); try { Suspend() } catch (e) { ::print(e) } }
  )"));
  CallFunction("main");
  ASSERT_TRUE(Suspended());
  PrintedText().clear();
  CallFunction("other");
  // other's own request is refused and caught in the script, while main stays suspended where it
  // was.
  EXPECT_EQ(PrintedText(), "cannot suspend an already suspended vm");
  ASSERT_TRUE(Suspended());
  EXPECT_EQ(WakeUp(), SQ_OK);
  EXPECT_FALSE(Suspended());
  std::vector<std::string> want = {"i1 ", "i9 ", "i2 "};
  EXPECT_EQ(rec.calls, want);
}

TEST_F(Embedding, ManyWakeUpsKeepTheStackBounded) {
  Register("Suspend", SuspendBound);
  ASSERT_TRUE(Load("function main() { for (local i = 0; i < 500; i++) Suspend(); }"));
  CallFunction("main");
  SQInteger first = sq_gettop(v);
  // CallFunction reached the first of 500 suspensions, so 499 wake-ups reach the last and one more
  // ends the loop. A slot lost per wake-up would put the top 499 above first.
  for (int i = 0; i < 499; ++i) ASSERT_EQ(WakeUp(), SQ_OK);
  EXPECT_LE(sq_gettop(v), first + 1);
  EXPECT_TRUE(Suspended());
  EXPECT_EQ(WakeUp(), SQ_OK);
  EXPECT_FALSE(Suspended());
}

}  // namespace

namespace {

TEST_F(Embedding, CmpThroughTheApiWithAMetamethodOnAFullStack) {
  ASSERT_TRUE(Load("class C { function _cmp(o) { return -1 } } a <- C(); b <- C();"));
  sq_settop(v, 0);
  for (int i = 0; i < 1020; ++i) sq_pushinteger(v, i);  // the metamethod call must grow the stack
  sq_pushroottable(v);
  sq_pushstring(v, "a", -1);
  sq_get(v, -2);
  sq_pushroottable(v);
  sq_pushstring(v, "b", -1);
  sq_get(v, -2);
  // Drops the second root table from between the two instances, so that a and b are the top two
  // values sq_cmp compares.
  sq_remove(v, -2);
  EXPECT_EQ(sq_cmp(v), -1);
  sq_settop(v, 0);
}

}  // namespace

namespace {

// Closing in the middle of a suspension, with cycles, a suspended thread and
// a half-run generator alive, releases everything (LeakSanitizer checks).
TEST_F(Embedding, CloseWhileSuspendedReleasesEverything) {
  Register("Suspend", SuspendBound);
  ASSERT_TRUE(Load(R"(
    function main() {
      local a = {}; a.self <- a;
      local th = newthread(function() { ::suspend(1) }); th.call();
      local g = (function() { yield 1; yield 2 })(); resume g;
      class N { next = null } local n = N(); n.next = n;
      a.keep <- [th, g, n];
      Suspend();
    }
  )"));
  CallFunction("main");
  // The test ends with main still suspended, so its local a, which holds itself, the thread, the
  // generator and the self-linked instance, is still alive when the machine closes.
  EXPECT_TRUE(Suspended());
}

}  // namespace
