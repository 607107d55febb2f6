// Built-in functions and default delegates; out-of-range requests are errors.
#include "ScriptFixture.h"
#include "squirrel/Vm.h"

namespace {

using Library = PrintCases<>;

// The alias is needed because TEST_P pastes its first argument into class and test names, so it
// has to be a plain identifier and PrintCases<> could not stand there.
TEST_P(Library, Prints) { ExpectPrints(); }

// StringDelegate joins 11, World, Hello, Worl, 4 and 7: slice(-5, -1) counts from the end of 11
// characters, giving 6 up to but not including 10. ArrayDelegate ends with 0, 2, 3, 4, 5, hence
// 025. SortEqualKeysAnyOrder expects d before b and c before a, the reverse of their input order,
// so another sort algorithm may change that text without being wrong. ExtremeIntegerCompareWraps
// follows from the sign of a 32-bit difference: 2147483647 minus -2147483648 wraps to -1, so the
// larger number does not compare as greater.
const PrintCase kCases[] = {
    {"IntegerDelegate", "print((65).tochar() + (7).tofloat() + \" \" + (7).tostring() + (3).tointeger())", "A7 73"},
    {"FloatDelegate", "print((2.75).tointeger() + \" \" + (66.6).tochar() + \" \" + (1.5).tostring())", "2 B 1.5"},
    {"BoolDelegate", "print(true.tointeger() + \" \" + false.tofloat() + \" \" + true.tostring())", "1 0 true"},
    {"StringDelegate", "local s = \"Hello World\"; print(s.len() + s.slice(6) + s.slice(0, 5) + s.slice(-5, -1) + s.find(\"o\") + s.find(\"o\", 5) + s.find(\"zz\") + s.tolower() + s.toupper())", "11WorldHelloWorl47(null : 0x(nil))hello worldHELLO WORLD"},
    {"StringToNumber", "print(\"42\".tointeger() + 1); print(\" \"); print(\"2.5\".tofloat() * 2)", "43 5"},
    {"StringIndex", "print(\"abc\"[1])", "98"},
    {"TableDelegate", "local t = { a = 1 }\nt.rawset(\"b\", 2); print(t.len() + \" \" + t.rawget(\"b\") + \" \" + t.rawin(\"a\") + \" \" + t.rawdelete(\"a\") + \" \" + t.rawin(\"a\")); t.clear(); print(\" \" + t.len())", "2 2 true 1 false 0"},
    {"TableRawgetSkipsDelegate", "local d = { x = 1 }\nlocal t = delegate d : {}\nprint(t.x + \" \" + t.rawin(\"x\"))", "1 false"},
    {"ArrayDelegate", "local a = [1, 2]; a.append(3); a.push(4); a.extend([5, 6]); print(a.len() + \" \" + a.pop() + \" \" + a.top()); a.insert(0, 0); a.remove(1); print(\" \" + a[0] + a[1] + a.len())", "6 6 5 025"},
    {"ArrayResize", "local a = [1]; a.resize(3, \"x\"); print(a[2] + a.len()); a.resize(1); print(a.len())", "x31"},
    {"ArrayReverseSlice", "local a = [1, 2, 3, 4]; a.reverse(); local s = a.slice(1, 3); print(a[0] + \" \" + s.len() + s[0] + s[1] + \" \" + a.slice(-2).len())", "4 232 2"},
    {"ArrayFunction", "local a = array(3, 7); print(a.len() + \" \" + a[2] + \" \" + array(2)[0])", "3 7 (null : 0x(nil))"},
    {"SortDefault", "local a = [3, 1, 2, 10, -5]; a.sort(); foreach (x in a) print(x + \" \")", "-5 1 2 3 10 "},
    {"SortStrings", "local a = [\"pear\", \"apple\", \"fig\"]; a.sort(); foreach (x in a) print(x + \" \")", "apple fig pear "},
    {"SortCompare", "function byLength(p, q) { local d = p.len() - q.len(); return d < 0 ? -1 : d > 0 ? 1 : 0 }\nlocal w = [\"kiwi\", \"fig\", \"banana\", \"apricot\"]; w.sort(byLength); foreach (x in w) print(x + \" \")\nw.sort(function(p, q) { return -byLength(p, q) }); print(w[0] + \" \" + w[3])", "fig kiwi banana apricot apricot fig"},
    {"SortEqualKeysAnyOrder", "local a = [{k = 1, n = \"a\"}, {k = 0, n = \"b\"}, {k = 1, n = \"c\"}, {k = 0, n = \"d\"}]; a.sort(function(x, y) { return x.k - y.k }); foreach (x in a) print(x.n)", "dbca"},
    // ours: 2.2.5 does not finish this sort
    {"SortInconsistentIsSafe", "local a = []; for (local i = 0; i < 50; i++) a.append(i); try { a.sort(function(x, y) { return (x * 7 + y) % 3 - 1 }) } catch (e) { print(e) }", "inconsistent compare function"},
    {"ExtremeIntegerCompareWraps", "print(2147483647 > -2147483647 - 1); print(-2147483647 - 1 < 2147483647)", "falsefalse"},
    {"NullCompare", "print(null < 1); print(1 > null)", "truetrue"},
    {"FunctionDelegate", "function f(a, b) { return a * b } print(f.pacall([this, 6, 7]))", "42"},
    {"ClassDelegate", "class C { x = 1; function constructor() { x = 2 } } local i = C.instance(); print(i.x + \" \" + C.rawin(\"x\") + \" \" + C.rawin(\"y\"))", "1 true false"},
    {"InstanceDelegate", "class C { x = 1 } local i = C(); print((i.getclass() == C) + \" \" + i.rawin(\"x\"))", "true true"},
    {"ClassSetAttributes", "class C { </ a = 1 /> x = 1 } C.setattributes(\"x\", { a = 2 }); print(C.getattributes(\"x\").a)", "2"},
    {"GeneratorDelegate", "function g() { yield 1 } print(g().getstatus())", "suspended"},
    {"ThreadStatus", "local t = newthread(function() { ::suspend(1) }); print(t.getstatus()); t.call(); print(\" \" + t.getstatus()); t.wakeup(); print(\" \" + t.getstatus())", "idle suspended idle"},
    {"TostringFormats", "print(({}).tostring().slice(0, 9) + \" \" + [].tostring().slice(0, 9))", "(table :  (array : "},
    {"SetRootTable", "local old = getroottable(); local nt = { print = print }\nsetroottable(nt)\n::x <- 5; setroottable(old)\nprint(nt.x + \" \" + (\"x\" in getroottable()))", "5 false"},
};

// The table has the same name as the one in the language tests, and both use the same prefix. The
// unnamed namespace keeps the arrays apart for the linker, and the suite name keeps the tests
// apart.
INSTANTIATE_TEST_SUITE_P(Squirrel, Library, ::testing::ValuesIn(kCases), CaseName);

// Has no name field, so its tests are known by their position in the table.
struct ErrorCase {
  const char* src;
  const char* error;
};

class LibraryErrors : public ScriptFixture, public ::testing::WithParamInterface<ErrorCase> {};

// Streams the script on failure because the test's name is only a number and would not say which
// script went wrong.
TEST_P(LibraryErrors, RaiseScriptErrors) { EXPECT_EQ(ErrorOf(GetParam().src), GetParam().error) << GetParam().src; }

// Messages are compared letter for letter, spelling included, so rewording one in the library
// means changing it here. Several entries sit right on a limit: index 3 in a string of three
// characters and remove(1) on an array of one are both one past the end. A negative slice start
// counts from the end, so -10 on three characters lands at -7 and is out of range, while slice(2,
// 1) has valid ends in the wrong order and gets its own message.
const ErrorCase kErrors[] = {
    // ours: 2.2.5 hangs on these two, trying a huge allocation
    {"array(-1)", "negative size"},
    {"[1].resize(-5)", "negative size"},
    {"\"abc\".slice(2, 10)", "slice out of range"},
    {"\"abc\".slice(-10)", "slice out of range"},  // ours: 2.2.5 reads before the string
    {"\"abc\".slice(2, 1)", "wrong indexes"},
    {"[1, 2].slice(0, 3)", "slice out of range"},
    {"\"abc\"[3]", "the index '3' does not exist"},
    {"\"abc\"[-1]", "the index '-1' does not exist"},  // ours: 2.2.5 reads before the string
    {"\"abc\".find(\"a\", 4)", ""},
    {"[].pop()", "empty array"},
    {"[].top()", "top() on a empty array"},
    {"[1].insert(3, 0)", "index out of range"},
    {"[1].remove(1)", "idx out of range"},
    {"\"x1\".tointeger()", "cannot convert the string"},
    {"1 / 0", "division by zero"},
    {"1 % 0", "modulo by zero"},
    {"1 + {}", "arith op + on between 'integer' and 'table'"},
    {"1.5 & 1", "bitwise op between 'float' and 'integer'"},
    {"1 < \"a\"", "comparsion between '1' and 'a'"},
    {"local x = null; x()", "attempt to call 'null'"},
    {"function f(a) {} f()", "wrong number of parameters"},
    {"function f(a) {} f(1, 2)", "wrong number of parameters"},
    {"undefined_name", "the index 'undefined_name' does not exist"},
    {"[1, 2].sort(function(a, b) { return \"x\" })", "numeric value expected as return value of the compare function"},
    {"class A {} A().y <- 1", "class instances do not support the new slot operator"},
    {"local t = {}\nt[null] <- 1", "null cannot be used as index"},
    {"local a = {}\nlocal b = delegate a : {}\ndelegate b : a", "delegate cycle detected"},
    {"resume 1", "trying to resume a 'integer',only genenerator can be resumed"},
    {"compilestring(\"local = 1\")", "expected 'IDENTIFIER'"},
    {"throw \"custom\"", "custom"},
};

// Without a name function the tests are numbered from 0, so inserting an entry in the middle
// renames those after it.
INSTANTIATE_TEST_SUITE_P(Squirrel, LibraryErrors, ::testing::ValuesIn(kErrors));

}  // namespace

namespace {

// Delegate functions reached with a 'this' of the wrong type, directly or
// through a bound environment, are refused instead of misread.
TEST_F(ScriptFixture, DelegateFunctionsCheckTheirThis) {
  // The first argument of call becomes this, which the check reports as parameter 0.
  EXPECT_EQ(ErrorOf("\"abc\".slice.call({}, 1)"), "parameter 0 has an invalid type 'table' ; expected: 'string'");
  // The call itself looks ordinary here: the wrong this was attached earlier by bindenv, so the
  // check has to see the environment actually used.
  EXPECT_EQ(ErrorOf("local e = {}\nlocal f = \"abc\".toupper.bindenv(e); f()"),
            "parameter 0 has an invalid type 'table' ; expected: 'string'");
  EXPECT_EQ(ErrorOf("[].len.call(\"x\")"), "parameter 0 has an invalid type 'string' ; expected: 'array'");
}

// Each level goes through the native call function, so the recursion nests on the native stack as
// well as in the script. It has to end in a script error that can be reported, since exhausting
// the real stack would end the process.
TEST_F(ScriptFixture, NativeRecursionIsBounded) {
  EXPECT_EQ(ErrorOf("local c = [].sort; local t = { _tostring = print }\nfunction f() { return f.call(this) } f()"),
            "Native stack overflow");
}

// Starting from null, _nexti answers 0, 1, 2 and 3, then null, which ends the loop; _get returns
// its index, so the values print as 0123. A frame pointer kept across the _nexti call would dangle
// once the stack had moved.
TEST_F(ScriptFixture, NextiMayReallocateTheCallStack) {
  // _nexti runs deep recursion on each step; the loop's frame must survive it
  EXPECT_EQ(Run("function deep(n) { return n == 0 ? 0 : 1 + deep(n - 1) }"
                "class S { function _nexti(p) { ::deep(200); if (p == null) return 0; return p < 3 ? p + 1 : null } "
                "function _get(i) { return i } }"
                "foreach (k, v in S()) print(v)"),
            "0123");
}

}  // namespace

namespace {

TEST_F(ScriptFixture, DebugHookReportsCallsLinesAndReturns) {
  EXPECT_EQ(Run("local log = [];\n"
                "function f() {\n"
                "  return 1\n"
                "}\n"
                "setdebughook(function(ev, src, line, fn) : (log) { if (fn == \"f\") log.append(ev.tochar() + line) });\n"
                "enabledebuginfo(true);\n"
                "f();\n"
                "setdebughook(null);\n"
                "foreach (e in log) print(e + \" \")"),
            "c2 r3 ");
}

TEST_F(ScriptFixture, ApiClassAttributesAndFreeVariables) {
  ASSERT_EQ(Run("class C </ k = 1 /> { </ m = 2 /> x = 0 } function f() : (C) { return C }"), "");
  sq_pushroottable(v);
  sq_pushstring(v, "C", -1);
  // The key on top is replaced by the value found, so the container sits at -2 before the call and
  // the class is on top after it.
  ASSERT_EQ(sq_get(v, -2), SQ_OK);
  sq_pushstring(v, "x", -1);
  // Works like sq_get: the member name is consumed and its attribute table takes its place.
  ASSERT_EQ(sq_getattributes(v, -2), SQ_OK);
  sq_pushstring(v, "m", -1);
  ASSERT_EQ(sq_get(v, -2), SQ_OK);
  SQInteger m = 0;
  sq_getinteger(v, -1, &m);
  EXPECT_EQ(m, 2);
  // Drops the class, its attributes and the number, keeping only the root table in slot 1 for the
  // next lookup.
  sq_settop(v, 1);
  sq_pushstring(v, "f", -1);
  ASSERT_EQ(sq_get(v, -2), SQ_OK);
  SQUnsignedInteger np = 0, nf = 0;
  ASSERT_EQ(sq_getclosureinfo(v, -1, &np, &nf), SQ_OK);
  // The function declares no parameters; the one counted is the implicit this.
  EXPECT_EQ(np, 1u);
  EXPECT_EQ(nf, 1u);
  // Returns the variable's name and also pushes its value, which is why the closure is at -2 from
  // here on.
  EXPECT_STREQ(sq_getfreevariable(v, -1, 0), "C");
  EXPECT_EQ(sq_gettype(v, -1), OT_CLASS);
  // Index 1 is past the only free variable, so there is no name to return.
  EXPECT_EQ(sq_getfreevariable(v, -2, 1), nullptr);
  sq_settop(v, 0);
}

}  // namespace

namespace {

// Each table refers to itself, so its reference count never reaches zero. Those with i divisible
// by 1000 are kept, 100 of them, and the final count proves that the collector left reachable
// tables intact.
TEST_F(ScriptFixture, CyclesAreCollectedWhileRunning) {
  // 100000 self-referencing tables would stay alive without the collector
  EXPECT_EQ(Run("local keep = {}\n"
                "for (local i = 0; i < 100000; i++) { local t = {}; t.me <- t; if (i % 1000 == 0) keep[i] <- t }\n"
                "local n = 0; foreach (k, t in keep) if (t.me == t) n++\nprint(n)"),
            "100");
  // With no collection the count would be at least 100000, so the limit leaves ample room for
  // garbage between two runs.
  EXPECT_LT(v->_ss->_gccount, 20000);  // the count of collectables stayed bounded
}

}  // namespace
