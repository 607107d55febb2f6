#include "ScriptFixture.h"

namespace {

struct Case {
  const char* name;
  const char* src;
  const char* expected;
};

class Language : public ScriptFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(Language, PrintsAsTheManualSays) {
  bool ok = false;
  std::string out = Run(GetParam().src, &ok);
  EXPECT_TRUE(ok) << out;
  EXPECT_EQ(out, GetParam().expected);
}

const Case kCases[] = {
    {"Literals", "local a = 123; local b = 0x0012; local c = 075; local d = 'w'; print(a+\" \"+b+\" \"+c+\" \"+d)", "123 18 61 119"},
    {"HexWraps", "print(0xFF00A120)", "-16735968"},
    {"Floats", "print(1.52); print(\" \"); print(1.e2); print(\" \"); print(1.e-2)", "1.52 100 0.01"},
    {"VerbatimQuotes", "print(@\"say \"\"hi\"\"\")", "say \"hi\""},
    {"VerbatimMultiline", "print(@\"a\nb\")", "a\nb"},
    {"Comments", "/* multi\nline */ print(1) // one line\nprint(2)", "12"},
    {"IntegerWrap", "print(2147483647 + 1)", "-2147483648"},
    {"IntegerMulWrap", "print(65536 * 65536)", "0"},
    {"IntDivision", "print(7 / 2); print(\" \"); print(-7 / 2); print(\" \"); print(-7 % 2); print(\" \"); print(7.0 / 2)", "3 -3 -1 3.5"},
    {"MinIntDivide", "local m = -2147483647 - 1; print(m / -1); print(\" \"); print(m % -1)", "-2147483648 0"},
    {"MixedArith", "print(1 + 2.5); print(\" \"); print(typeof (1 + 2.5))", "3.5 float"},
    {"StringConcat", "print(\"a\" + 1 + 2.5 + null + true)", "a12.5(null : 0x(nil))true"},
    {"NumberFirstConcat", "print(1 + \"a\")", "1a"},
    {"Relational", "print(1 < 2); print(2 <= 1); print(typeof (1 == 1))", "truefalsebool"},
    {"EqualBesideLess", "print(2 < 3 == true)", "true"},
    {"NegativeZero", "print(0.0 == -0.0)", "false"},
    {"IntFloatEqual", "print(1 == 1.0)", "true"},
    {"Logical", "print(null && 1); print(\" \"); print(0 || \"x\"); print(\" \"); print(!null); print(!1)", "(null : 0x(nil)) x truefalse"},
    {"Bitwise", "print(5 & 3); print(5 | 3); print(5 ^ 3); print(~0); print(1 << 4); print(-16 >> 2); print(-16 >>> 28)", "176-116-415"},
    {"Precedence", "print(2 + 3 * 4 - 6 / 2)", "11"},
    {"Ternary", "local a = 5; print(a > 3 ? \"big\" : \"small\")", "big"},
    {"Comma", "local a, k; a = (k = 1, k + 2); print(a)", "3"},
    {"InOperator", "local t = {foo = \"I'm foo\", [123] = \"I'm not foo\"}\nif (\"foo\" in t) print(\"yep\")\nif (123 in t) print(\"yes\")\nif (!(\"bar\" in t)) print(\"no\")", "yepyesno"},
    {"Typeof", "local a = {}, b = \"squirrel\"; print(typeof a); print(typeof b)", "tablestring"},
    {"TypeNames", "print(typeof null + typeof 1 + typeof 1.0 + typeof true + typeof [] + typeof print + typeof function(){})", "nullintegerfloatboolarrayfunctionfunction"},
    {"IfElse", "local a = 1, b = 2\nif (a > b) a = b; else b = a\nprint(a + \" \" + b)", "1 1"},
    {"While", "local a = 0; while (a < 5) a += 1; while (1) { if (a < 0) break; a -= 1; } print(a)", "-1"},
    {"DoWhile", "local a = 0; do { print(a); a += 1; } while (a < 3)", "012"},
    {"ForLoop", "for (local a = 0; a < 3; a += 1) print(a)", "012"},
    {"ForGlobal", "glob <- null; for (glob = 0; glob < 3; glob += 1) { print(glob) }", "012"},
    {"ForeachArray", "local a = [10, 23, 33]; foreach (idx, val in a) print(\"index=\" + idx + \" value=\" + val + \"\\n\")", "index=0 value=10\nindex=1 value=23\nindex=2 value=33\n"},
    {"ForeachValues", "foreach (val in [1, 2]) print(val)", "12"},
    {"ForeachString", "foreach (c in \"ab\") print(c + \",\")", "97,98,"},
    {"ForeachTableSum", "local s = 0; foreach (k, v in {a = 1, b = 2, c = 3}) s += v; print(s)", "6"},
    {"BreakContinue", "for (local i = 0; i < 10; i++) { if (i == 2) continue; if (i == 5) break; print(i) }", "0134"},
    {"Switch", "foreach (x in [1, 2, 3, 4]) { switch (x) { case 1: print(\"one\"); break; case 2: case 3: print(\"two-three\"); break; default: print(\"other\") } }", "onetwo-threetwo-threeother"},
    {"SwitchFallthrough", "switch (1) { case 1: print(\"a\"); case 2: print(\"b\"); break; case 3: print(\"c\") }", "ab"},
    {"SwitchStrings", "local s = \"b\"; switch (s) { case \"a\": print(1); break; case \"b\": print(2); break }", "2"},
    {"PostPreIncrement", "local x = 5; print(x++); print(x); print(++x); print(x--); print(--x)", "56775"},
    {"FieldIncrement", "local t = {n = 1}\nt.n++; ++t.n; t.n += 10; print(t.n)", "13"},
    {"ArrayIncrement", "local a = [1]; a[0]++; print(a[0])", "2"},
    {"NewSlotVsAssign", "local a = {}\na.newslot <- 1234; a.newslot = 5; print(a.newslot)", "5"},
    {"AssignMissingFails", "local a = {}\ntry { a.missing = 1 } catch (e) { print(e) }", "the index 'missing' does not exist"},
    {"Delete", "a <- { test1 = 1234, deleteme = \"now\" }\ndelete a.test1; print(delete a.deleteme); print(\"test1\" in a)", "nowfalse"},
    {"TableConstructor", "local t = { a = 10, b = \"string\", [10] = {}, function bau(a, b) { return a + b; } }\nprint(t.bau(1, 2) + t.a + t.b)", "13string"},
    {"ArrayConstructor", "local a = [1, \"string!\", [], {}]; print(a.len() + typeof a[2])", "4array"},
    {"FunctionSugar", "function ciao(a, b, c) { return a + b - c; } print(ciao(1, 2, 3))", "0"},
    {"FunctionNamespace", "T <- {}\nfunction T::ciao(a, b, c) { return a + b - c; } print(T.ciao(5, 2, 3))", "4"},
    {"DefaultParams", "function test(a, b, c = 10, d = 20) { return a + b + c + d } print(test(1, 2)); print(\" \"); print(test(1, 2, 3))", "33 26"},
    {"DefaultsEvaluatedOnce", "cnt <- 0; function next() { ::cnt++; return ::cnt } local f = function(x = next()) { return x }\nprint(f() + \" \" + f())", "1 1"},
    {"Varargs", "function test(a, b, ...) { for (local i = 0; i < vargc; i++) { ::print(\"varparam \" + i + \" = \" + vargv[i] + \"\\n\"); } } test(\"a\", \"b\", 0, 1, 2)", "varparam 0 = 0\nvarparam 1 = 1\nvarparam 2 = 2\n"},
    {"ThisEnvironment", "local t = { x = 5, function foo() { return x } }\nprint(t.foo())", "5"},
    {"RootFallback", "g <- 7; local t = { function foo() { return g } }\nprint(t.foo())", "7"},
    {"RootAccess", "foo <- \"root\"; local t = { foo = \"table\", function get() { return ::foo } }\nprint(t.get())", "root"},
    {"FreeVariables", "local x = 10, y = 20; testy <- \"I'm testy\"; function foo(a, b) : (x, y, testy) { ::print(testy); return a + b + x + y; } print(foo(1, 2))", "I'm testy33"},
    {"FreeVariableFrozen", "local x = 1; local f = function() : (x) { return x }\nx = 2; print(f())", "1"},
    {"TailRecursion", "function loopy(n) { if (n > 0) { return loopy(n - 1); }\n return \"done\" }\nprint(loopy(100000))", "done"},
    {"Recursion", "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) } print(fib(20))", "6765"},
    {"Closures", "function make() { local c = [0]; return function() : (c) { c[0]++; return c[0] } } local f = make(); f(); print(f())", "2"},
    {"BindEnv", "local t = { v = \"bound\" }\nlocal f = function() { return v }.bindenv(t); local o = { v = \"other\", f = f }\nprint(o.f())", "bound"},
    {"Call", "function f(a) { return this.x + a } print(f.call({x = 1}, 2)); print(f.pcall({x = 10}, 2)); print(f.acall([{x = 100}, 5]))", "312105"},

    {"Escapes", R"(print("a\tb\\c\"d\'e\x41\n"))", "a\tb\\c\"d'eA\n"},
    {"Verbatim", R"(local x = @"I'm a verbatim string\n"; print(x))", "I'm a verbatim string\\n"},
    {"ClassBasics", "class Foo { constructor(a) { testy = [\"stuff\", 1, 2, 3]; } function PrintTesty() { foreach (i, val in testy) { ::print(\"idx = \" + i + \" = \" + val + \" \\n\"); } } testy = null; } Foo(1).PrintTesty()", "idx = 0 = stuff \nidx = 1 = 1 \nidx = 2 = 2 \nidx = 3 = 3 \n"},
    {"ClassNamespace", "FakeNamespace <- { Utils = {} }\nclass FakeNamespace.Utils.SuperClass { constructor() { ::print(\"FakeNamespace.Utils.SuperClass\") } function DoSomething() { ::print(\"DoSomething()\") } } function FakeNamespace::Utils::SuperClass::DoSomethingElse() { ::print(\"DoSomethingElse()\") } local testy = FakeNamespace.Utils.SuperClass(); testy.DoSomething(); testy.DoSomethingElse();", "FakeNamespace.Utils.SuperClassDoSomething()DoSomethingElse()"},
    {"ClassAddMembers", "class Foo { testy = null } Foo.stuff <- 10; Foo.testy <- \"I'm a string\"; function Foo::DoSomething(a, b) { return a + b; }\nlocal f = Foo(); print(f.stuff + f.testy + f.DoSomething(1, 2))", "10I'm a string3"},
    {"ClassLockedAfterInstance", "class Foo { x = 1 } local f = Foo(); try { Foo.y <- 2 } catch (e) { print(\"locked\") }", "locked"},
    {"StaticMember", "class Foo { name = \"normal variable\"; static classname = \"The class name is foo\"; } local a = Foo(); print(a.classname + \"/\" + Foo.classname)", "The class name is foo/The class name is foo"},
    {"InstanceFieldsAreOwn", "class P { x = 0 } local a = P(), b = P(); a.x = 5; print(a.x + \" \" + b.x)", "5 0"},
    {"Constructor", "class Rect { constructor(w, h) { width = w; height = h; } x = 0; y = 0; width = null; height = null; } local rc = Rect(100, 50); print(rc.width + \"x\" + rc.height); if (rc instanceof ::Rect) print(\" It's a rect\"); else print(\" It isn't a rect\")", "100x50 It's a rect"},
    {"GetClass", "class A {} local a = A(); print(a.getclass() == A)", "true"},
    {"Inheritance", "class Foo { function DoSomething() { ::print(\"I'm the base\"); } function DoIt() { DoSomething(); } } class SuperFoo extends Foo { function DoSomething() { ::print(\"I'm the derived\"); } function DoIt() { ::Foo.DoIt(); } } local inst = SuperFoo(); inst.DoIt();", "I'm the derived"},
    {"BaseMethodCall", "class Foo { function DoSomething() { ::print(\"I'm the base\"); } } class SuperFoo extends Foo { function DoSomething() { ::Foo.DoSomething(); ::print(\" I'm doing something\"); } } SuperFoo().DoSomething()", "I'm the base I'm doing something"},
    {"BaseConstructor", "class Base { constructor() { ::print(\"Base constructor\\n\"); } } class Child extends Base { constructor() { ::Base.constructor(); ::print(\"Child constructor\\n\"); } } local test = Child();", "Base constructor\nChild constructor\n"},
    {"ParentKeyword", "class Foo {} class SuperFoo extends Foo {} print(SuperFoo.parent == Foo); local d = {}\nlocal t = delegate d : {}\nprint(t.parent == d)", "truetrue"},
    {"InstanceOfDerived", "class A {} class B extends A {} local b = B(); print(b instanceof A); print(A() instanceof B)", "truefalse"},
    {"ClassAttributes", "class Foo </ test = \"I'm a class level attribute\" /> { </ test = \"freakin attribute\" /> function PrintTesty() {} </ flippy = 10, second = [1, 2, 3] /> testy = null; } print(Foo.getattributes(\"PrintTesty\").test); print(Foo.getattributes(\"testy\").flippy); print(Foo.getattributes(null).test)", "freakin attribute10I'm a class level attribute"},
    {"MetaAdd", "class Vector3 { constructor(...) { if (vargc >= 3) { x = vargv[0]; y = vargv[1]; z = vargv[2]; } } function _add(other) { return ::Vector3(x + other.x, y + other.y, z + other.z); } x = 0; y = 0; z = 0; } local v0 = Vector3(1, 2, 3); local v1 = Vector3(11, 12, 13); local v2 = v0 + v1; ::print(v2.x + \",\" + v2.y + \",\" + v2.z + \"\\n\");", "12,14,16\n"},
    {"MetaCmpTable", "local comparable = { _cmp = function(other) { if (name < other.name) return -1; if (name > other.name) return 1; return 0; } }\nlocal a = delegate comparable : { name = \"Alberto\" }\nlocal b = delegate comparable : { name = \"Wouter\" }\nif (a > b) print(\"a>b\"); else print(\"b<=a\");", "b<=a"},
    {"MetaCmpClass", "class Comparable { constructor(n) { name = n; } function _cmp(other) { if (name < other.name) return -1; if (name > other.name) return 1; return 0; } name = null; } local a = Comparable(\"Alberto\"); local b = Comparable(\"Wouter\"); if (a > b) print(\"a>b\"); else print(\"b<=a\");", "b<=a"},
    {"MetaGetSet", "local log = \"\"; local d = { _get = function(k) { return \"got \" + k }, _set = function(k, v) { ::print(\"set \" + k + \"=\" + v) } }\nlocal t = delegate d : {}\nprint(t.foo); t.bar = 3", "got fooset bar=3"},
    {"MetaNewSlotDelSlot", "local d = { _newslot = function(k, v) { ::print(\"new \" + k) }, _delslot = function(k) { ::print(\"del \" + k) } }\nlocal t = delegate d : {}\nt.a <- 1; delete t.b; print(\"a\" in t)", "new adel bfalse"},
    {"MetaArith", "class N { constructor(v) { n = v } n = 0; function _sub(o) { return N(n - o.n) } function _mul(o) { return N(n * o.n) } function _div(o) { return N(n / o.n) } function _modulo(o) { return N(n % o.n) } function _unm() { return N(-n) } } local a = N(7), b = N(2); print((a - b).n + \" \" + (a * b).n + \" \" + (a / b).n + \" \" + (a % b).n + \" \" + (-a).n)", "5 14 3 1 -7"},
    {"MetaTypeofToString", "class T { function _typeof() { return \"mytype\" } function _tostring() { return \"I am T\" } } local t = T(); print(typeof t + \" \" + t); print(\" \" + type(t))", "mytype I am T instance"},
    {"MetaCall", "local d = { _call = function(orig, a, b) { return a + b } }\nlocal t = delegate d : {}\nprint(t(3, 4)); class C { function _call(orig, x) { return x * 2 } } print(C()(21))", "742"},
    {"MetaCloned", "class C { x = 1; function _cloned(orig) { ::print(\"cloned from \" + orig.x) } } local a = C(); a.x = 5; local b = clone a; print(\" \" + b.x)", "cloned from 5 5"},
    {"MetaNexti", "class Seq { function _nexti(prev) { if (prev == null) return 0; if (prev < 2) return prev + 1; return null } function _get(i) { return i * 10 } } foreach (i, v in Seq()) print(i + \":\" + v + \" \")", "0:0 1:10 2:20 "},
    {"ForeachInstanceWithoutNexti", "class A { x = 1 } try { foreach (k in A()) print(k) } catch (e) { print(\"error\") }", "error"},
    {"MetaInherited", "class A { function _inherited(attr) { ::print(\"inherited \" + attr.tag) } } class B extends A </ tag = \"b\" /> {}", "inherited b"},
    {"MetaNewMember", "class A { function _newmember(idx, value, attrs, isstatic) { ::print(\"member \" + idx + \" \") } } class B extends A { x = 1; function f() {} } print(\"x\" in B)", "member x member f false"},
    {"Clone", "local t = { a = 1 }\nlocal c = clone t; c.a = 2; print(t.a + \" \" + c.a); local arr = [1, 2]; local ac = clone arr; ac[0] = 9; print(\" \" + arr[0])", "1 2 1"},
    {"CloneKeepsDelegate", "local d = { x = \"d\" }\nlocal t = delegate d : {}\nlocal c = clone t; print(c.x)", "d"},
    {"Delegation", "Entity <- {}\nfunction Entity::DoStuff() { ::print(_name); } local newentity = delegate Entity : { _name = \"I'm the new entity\" }\nnewentity.DoStuff();", "I'm the new entity"},
    {"Generator", "function geny(n) { for (local i = 0; i < n; i += 1) yield i; return null; } local gtor = geny(10); local x; while ((x = resume gtor) != null) print(x + \"\\n\");", "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"},
    {"GeneratorForeach", "function geny(n) { for (local i = 0; i < n; i += 1) yield i * i; return 99; } foreach (i, v in geny(4)) print(i + \"=\" + v + \" \")", "0=0 1=1 2=4 3=9 "},
    {"GeneratorStatus", "function g() { yield 1 } local x = g(); print(x.getstatus()); resume x; resume x; print(\" \" + x.getstatus()); try { resume x } catch (e) { print(\" dead\") }", "suspended dead dead"},
    {"GeneratorTryAcrossYield", "function g() { try { yield 1; throw \"boom\" } catch (e) { yield \"caught \" + e } } local x = g(); print(resume x); print(\" \" + resume x)", "1 caught boom"},
    {"Threads", "function coroutine_test(a, b) { ::print(a + \" \" + b + \"\\n\"); local ret = ::suspend(\"suspend 1\"); ::print(\"the coroutine says \" + ret + \"\\n\"); ret = ::suspend(\"suspend 2\"); ::print(\"the coroutine says \" + ret + \"\\n\"); ret = ::suspend(\"suspend 3\"); ::print(\"the coroutine says \" + ret + \"\\n\"); return \"I'm done\" } local coro = ::newthread(coroutine_test); local susparam = coro.call(\"test\", \"coroutine\"); local i = 1; do { ::print(\"suspend passed (\" + susparam + \")\\n\"); susparam = coro.wakeup(\"ciao \" + i); ++i; } while (coro.getstatus() == \"suspended\"); ::print(\"return passed (\" + susparam + \")\\n\")", "test coroutine\nsuspend passed (suspend 1)\nthe coroutine says ciao 1\nsuspend passed (suspend 2)\nthe coroutine says ciao 2\nsuspend passed (suspend 3)\nthe coroutine says ciao 3\nreturn passed (I'm done)\n"},
    {"ThreadTailCalls", "function state1() { ::suspend(\"state1\"); return state2(); } function state2() { ::suspend(\"state2\"); return state3(); } function state3() { ::suspend(\"state3\"); return state1(); } local statethread = ::newthread(state1); local out = statethread.call(); for (local i = 0; i < 10000; i++) out = statethread.wakeup(); print(out)", "state2"},
    {"WeakRefs", "local t = {}\nlocal a = [\"first\", \"second\", \"third\"]; t.thearray <- a.weakref(); print(t.thearray[0]); a = 123; ::print(\" \" + typeof(t.thearray))", "first null"},
    {"WeakRefExplicit", "local t = {}\nlocal weakobj = t.weakref(); ::print(typeof(weakobj)); ::print(\" \" + typeof(weakobj.ref()))", "weakref table"},
    {"WeakRefScalars", "print((1).weakref() + \" \" + true.weakref())", "1 true"},
    {"TryCatchThrow", "try { throw \"oops\" } catch (e) { print(\"caught \" + e) } try { throw { code = 7 } } catch (e) { print(\" \" + e.code) }", "caught oops 7"},
    {"RuntimeErrorCaught", "try { local x = null; x.foo() } catch (e) { print(e) }", "the index 'foo' does not exist"},
    {"NestedTry", "function f() { throw \"inner\" } try { try { f() } catch (e) { throw e + \"!\" } } catch (e2) { print(e2) }", "inner!"},
    {"BreakOutOfTry", "for (local i = 0; i < 3; i++) { try { if (i == 1) break; print(i) } catch (e) {} } try { throw \"after\" } catch (e) { print(e) }", "0after"},
    {"Const", "const foobar = 100\nconst floatbar = 1.2\nconst stringbar = \"I'm a contant string\"\nlocal x = foobar * 2; print(x + \" \" + floatbar + \" \" + stringbar)", "200 1.2 I'm a contant string"},
    {"Enum", "enum Stuff { first, second, third } enum Other { a = 10, b = \"string\", c = 1.2 } print(Stuff.first + Stuff.third * 2 + \" \" + Other.b)", "4 string"},
    {"ConstShadowsGlobal", "foobar <- 5; const foobar = 100\nprint(foobar + \" \" + ::foobar)", "100 5"},
    {"ConstTable", "getconsttable()[\"something\"] <- 10; print(compilestring(\"return something\")())", "10"},
    {"LocalFunction", "local sq = function(x) { return x * x }\nprint(sq(7))", "49"},
    {"Compilestring", "local compiledscript = compilestring(\"::print(\\\"ciao\\\")\"); compiledscript();", "ciao"},
    {"Assert", "try { assert(null) } catch (e) { print(\"assert\") } assert(1)", "assert"},
    {"Intsize", "print(_intsize_ + \" \" + _charsize_ + \" \" + _floatsize_)", "4 1 4"},
    {"TypeBuiltin", "print(type(1) + type(\"a\"))", "integerstring"},
    {"StackInfos", "function f() { local x = 1; return getstackinfos(1) } local s = f(); print(s.func + \" \" + s.line + \" \" + s.locals.x)", "f 1 1"},
    {"RootTable", "print(getroottable() == ::getroottable())", "true"},
    {"CollectGarbage", "function f() { local a = {}\nlocal b = { a = a }\na.b <- b; }\nf(); print(collectgarbage())", "1"},

    {"PrefixStepsAnyValue", "function f() { return 1 }\nlocal a = [1], x = 5\nprint(--f()); print(++1); print(++a.len()); print(++(x)); print(x)", "02266"},
    {"PrefixOfAParenthesisedField", "local t = { a = 1 }\nprint(++(t.a)); print(t.a)", "21"},
    {"PrefixOfAPostfix", "local a = 1\nlocal b = ++a--\nlocal t = { x = 1 }\nlocal c = ++t.x++\nprint(a + \" \" + b + \" \" + t.x + \" \" + c)", "0 2 2 2"},
    {"CallOfABusyThread", "function f() { try { throw \"inner\" } catch (e) {} ::suspend(1) }\nlocal th = ::newthread(f); th.call()\ntry { th.call() } catch (e) { print(e) }\nlocal idle = ::newthread(function() { ::suspend(1) }); idle.call()\ntry { idle.call() } catch (e) { print(\" \" + typeof e) }", "inner null"},

    {"MetaGetThrowNull", "g <- \"root\"; class C { function _get(k) { if (k == \"p\") return 1; throw null } function f() { return g + p } } print(C().f()); try { C().q } catch (e) { print(\" \" + e) }", "root1 the index 'q' does not exist"},
};

INSTANTIATE_TEST_SUITE_P(Squirrel, Language, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ++ and -- around any expression compile or fail as in 2.2.5, and always in
// time: the compiler never loops on a token it does not consume.
TEST_F(ScriptFixture, IncrementsCompileOrRaise) {
  const struct {
    const char* src;
    const char* error;
  } kCases[] = {
      {"local a = 1\n++a++\n--a--", ""},
      {"local a = 1\n++a++ 7", "end of statement expected (; or lf)"},
      {"local a = 1\n++a++++", "end of statement expected (; or lf)"},
      {"local hf = 1\n++++hf++u0", "end of statement expected (; or lf)"},
      {"++null", "arith op + on between 'null' and 'integer'"},
      {"local a = 1\ndelete a++", "cannot delete a local"},
      {"local t = { x = 1 }\ndelete t.x++", "can't delete an expression"},
      {"local t = { x = 1 }\nclass t.x++ {}", "invalid class name"},
      {"local t = { x = 1 }\nt.x++ = 5", "can't assign expression"},
      {"local t = { x = 1 }\nt.x-- <- 5", "can't assign expression"},
      {"local t = { x = 1 }\nt.x++ += 5", "can't assign expression"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ErrorOf(c.src), c.error) << c.src;
}

}  // namespace
