/*
 * Runs short Squirrel scripts through the test fixture and compares the text that comes back,
 * character by character, with an expected string. Three sets of cases drive it: scripts that must
 * succeed, scripts paired with the error they raise, and foreach loops that must fail part way.
 * The first and last sets are tables of the same struct, which Google Test turns into one test per
 * entry, while the error pairs go to a fixture helper in one call. Control runs from a table entry
 * through GetParam to Run, which fills a success flag and returns the output. For failing scripts
 * that output also holds the error report, and only its part from the locals heading onward is
 * compared.
 */
#include "ScriptFixture.h"

namespace {

// One table entry, shared by the Language and FailedForeachStep suites. Entries are filled by
// position, so the order of the fields is part of the table format: swapping two of them still
// compiles, since all have the same type. The struct holds bare pointers and owns nothing, which
// works because each entry points at string literals, and these live as long as the program.
// Google Test can therefore copy the entries freely.
struct Case {
  // Becomes the last part of the test's name through the lambda given at instantiation. Google
  // Test accepts only letters, digits and underscores there and refuses duplicates within a suite,
  // so a name with a space or a repeated name stops the test program before it can run normally.
  const char* name;
  const char* src;
  // The exact text, trailing blanks and line breaks included: ForeachArray prints a space after
  // each item, so its text ends with one. For the failed foreach steps it is not the whole output
  // but the end of the report, beginning with the line break before the locals heading.
  const char* expected;
};

// Takes Run from ScriptFixture and GetParam from WithParamInterface. The plain interface is used
// instead of TestWithParam because the latter already derives from ::testing::Test, as any fixture
// must, and combining it with ScriptFixture would give the class two Test bases. Google Test
// builds a new object of this class for each entry.
class Language : public ScriptFixture, public ::testing::WithParamInterface<Case> {};

// Each script prints what the real 2.2.5 prints for it, but for the cases
// marked as ours: where 2.2.5 dies, ours goes on as they say.
TEST_P(Language, Prints) {
  // Starts out false so that the check below also fails if the flag is never set.
  bool ok = false;
  // The flag and the text are collected by one call because both are needed: a script may print
  // the right text and still end in an error afterwards.
  std::string out = Run(GetParam().src, &ok);
  // An EXPECT and not an ASSERT, so a failing script still gets its output compared below. The
  // streamed text is what tells a maintainer why the script failed, as the output of a failed run
  // carries the error report.
  EXPECT_TRUE(ok) << out;
  // The left side is a std::string, so this compares characters and not the two addresses.
  EXPECT_EQ(out, GetParam().expected);
}

// Most scripts print several results without separators, so the expected text has to be split by
// hand. Bitwise gives 1, 7, 6, -1, 16, -4 and 15, hence 176-116-415. PostPreIncrement prints 5 (x
// becomes 6), 6, 7, 7 (x becomes 6) and 5. In PrefixOfAPostfix, a-- yields 1 and leaves 0, then ++
// turns the yielded 1 into 2 without touching a. ThreadTailCalls starts at 0 and wakes 10001
// times, each adding one, so it ends on the odd number 10001, which belongs to pong.
// ForeachTableSum adds its values, so visiting order cannot matter.
const Case kCases[] = {
    {"Literals", "local dec = 250, hex = 0x1F, oct = 017, chr = 'k'; print(dec + \" \" + hex + \" \" + oct + \" \" + chr)", "250 31 15 107"},
    {"HexWraps", "print(0xDEADBEEF)", "-559038737"},
    {"Floats", "print(2.75); print(\" \"); print(3.e3); print(\" \"); print(5.e-3)", "2.75 3000 0.005"},
    {"VerbatimQuotes", "print(@\"say \"\"hi\"\"\")", "say \"hi\""},
    {"VerbatimMultiline", "print(@\"a\nb\")", "a\nb"},
    {"Comments", "/* multi\nline */ print(1) // one line\nprint(2)", "12"},
    {"IntegerWrap", "print(2147483647 + 1)", "-2147483648"},
    {"IntegerMulWrap", "print(65536 * 65536)", "0"},
    {"IntDivision", "print(7 / 2); print(\" \"); print(-7 / 2); print(\" \"); print(-7 % 2); print(\" \"); print(7.0 / 2)", "3 -3 -1 3.5"},
    // ours: 2.2.5 dies of a floating-point exception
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
    {"Comma", "local r, n; r = (n = 4, n * 5); print(r + \" \" + n)", "20 4"},
    {"InOperator", "local bag = { apple = \"red\", [7] = \"seven\" }\nif (\"apple\" in bag) print(\"has apple\")\nif (7 in bag) print(\" has 7\")\nif (!(\"plum\" in bag)) print(\" no plum\")", "has apple has 7 no plum"},
    {"Typeof", "local box = {}, word = \"text\"; print(typeof box); print(typeof word)", "tablestring"},
    {"TypeNames", "print(typeof null + typeof 1 + typeof 1.0 + typeof true + typeof [] + typeof print + typeof function(){})", "nullintegerfloatboolarrayfunctionfunction"},
    {"IfElse", "local lo = 9, hi = 4\nif (lo > hi) lo = hi; else hi = lo\nprint(lo + \" \" + hi)", "4 4"},
    {"While", "local n = 3; while (n < 8) n += 2; while (true) { n -= 4; if (n < 0) break } print(n)", "-3"},
    {"DoWhile", "local k = 10; do { print(k + \",\"); k -= 3 } while (k > 0)\ndo { print(\"once\") } while (false)", "10,7,4,1,once"},
    {"ForLoop", "for (local step = 5; step > 0; step -= 2) print(step)", "531"},
    {"ForGlobal", "counter <- 100; for (counter = 7; counter < 10; counter++) { print(counter) } print(\" \" + ::counter)", "789 10"},
    {"ForeachArray", "foreach (pos, item in [\"x\", \"y\", \"z\"]) print(pos + \":\" + item + \" \")", "0:x 1:y 2:z "},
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
    {"NewSlotVsAssign", "local shelf = {}\nshelf.books <- 12; shelf.books = 30; print(shelf.books)", "30"},
    {"AssignMissingFails", "local a = {}\ntry { a.missing = 1 } catch (e) { print(e) }", "the index 'missing' does not exist"},
    {"Delete", "pantry <- { jam = 2, bread = \"stale\" }\ndelete pantry.jam; print(delete pantry.bread); print(\"jam\" in pantry)", "stalefalse"},
    {"TableConstructor", "local rec = { count = 4, label = \"box\", [3] = [], function times(p, q) { return p * q } }\nprint(rec.times(2, 5) + rec.count + rec.label + typeof rec[3])", "14boxarray"},
    {"ArrayConstructor", "local mix = [null, 2.5, \"two\", [], {}]; print(mix.len() + typeof mix[3] + typeof mix[4])", "5arraytable"},
    {"FunctionSugar", "function blend(x, y, z) { return x * y + z } print(blend(3, 4, 5))", "17"},
    {"FunctionNamespace", "Shapes <- {}\nfunction Shapes::area(w, h) { return w * h } print(Shapes.area(6, 7))", "42"},
    {"DefaultParams", "function price(base, tax = 3, tip = 1) { return base + tax + tip } print(price(10)); print(\" \"); print(price(10, 0)); print(\" \" + price(10, 5, 5))", "14 11 20"},
    {"DefaultsEvaluatedOnce", "cnt <- 0; function next() { ::cnt++; return ::cnt } local f = function(x = next()) { return x }\nprint(f() + \" \" + f())", "1 1"},
    {"Varargs", "function gather(first, ...) { local s = first + \":\"; for (local k = vargc - 1; k >= 0; k--) s += vargv[k]; return s + \"/\" + vargc } print(gather(\"a\", 1, 2, 3)); print(\" \" + gather(\"b\"))", "a:321/3 b:/0"},
    {"ThisEnvironment", "local t = { size = 5, function measure() { return size } }\nprint(t.measure())", "5"},
    {"RootFallback", "fallback <- 7; local t = { function read() { return fallback } }\nprint(t.read())", "7"},
    {"RootAccess", "level <- \"global\"; local t = { level = \"member\", function get() { return ::level } }\nprint(t.get())", "global"},
    {"FreeVariables", "local base = 100, scale = 3; greeting <- \"hey\"; function calc(p) : (base, scale, greeting) { ::print(greeting + \" \"); return p * scale + base } print(calc(2))", "hey 106"},
    {"FreeVariableFrozen", "local x = 1; local f = function() : (x) { return x }\nx = 2; print(f())", "1"},
    {"TailRecursion", "function countdown(n) { if (n == 0) return \"liftoff\"\n return countdown(n - 1) }\nprint(countdown(100000))", "liftoff"},
    {"Recursion", "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) } print(fib(20))", "6765"},
    {"Closures", "function make() { local c = [0]; return function() : (c) { c[0]++; return c[0] } } local f = make(); f(); print(f())", "2"},
    {"BindEnv", "local t = { v = \"bound\" }\nlocal f = function() { return v }.bindenv(t); local o = { v = \"other\", f = f }\nprint(o.f())", "bound"},
    {"Call", "function f(a) { return this.x + a } print(f.call({x = 1}, 2)); print(f.pcall({x = 10}, 2)); print(f.acall([{x = 100}, 5]))", "312105"},

    {"Escapes", R"(print("a\tb\\c\"d\'e\x41\n"))", "a\tb\\c\"d'eA\n"},
    {"Verbatim", R"(local raw = @"no\tescape\n"; print(raw + raw.len()))", "no\\tescape\\n12"},
    {"ClassBasics", "class Basket { constructor(n) { items = [\"egg\", n, n * 2]; } function Show() { foreach (i, it in items) { ::print(i + \"=\" + it + \";\"); } } items = null; } Basket(4).Show()", "0=egg;1=4;2=8;"},
    {"ClassNamespace", "Lib <- { Shapes = {} }\nclass Lib.Shapes.Square { constructor() { ::print(\"made \") } function Side() { ::print(\"side \") } } function Lib::Shapes::Square::Corner() { ::print(\"corner\") } local sq = Lib.Shapes.Square(); sq.Side(); sq.Corner();", "made side corner"},
    {"ClassAddMembers", "class Jar { lid = null } Jar.volume <- 3; Jar.lid <- \"tin\"; function Jar::Fill(a, b) { return a * b }\nlocal j = Jar(); print(j.volume + j.lid + j.Fill(2, 4))", "3tin8"},
    {"ClassLockedAfterInstance", "class Lamp { on = false } local l = Lamp(); try { Lamp.watts <- 40 } catch (e) { print(\"locked\") }", "locked"},
    {"StaticMember", "class Coin { face = \"heads\"; static mint = \"royal\"; } local c = Coin(); print(c.mint + \"/\" + Coin.mint + \"/\" + c.face)", "royal/royal/heads"},
    {"InstanceFieldsAreOwn", "class P { x = 0 } local a = P(), b = P(); a.x = 5; print(a.x + \" \" + b.x)", "5 0"},
    {"Constructor", "class Crate { constructor(w, d) { wide = w; deep = d; } wide = 0; deep = 0; } local c = Crate(30, 40); print(c.wide + \"x\" + c.deep); if (c instanceof ::Crate) print(\" a crate\"); else print(\" not a crate\")", "30x40 a crate"},
    {"GetClass", "class A {} local a = A(); print(a.getclass() == A)", "true"},
    {"Inheritance", "class Animal { function Sound() { ::print(\"...\"); } function Speak() { Sound(); } } class Dog extends Animal { function Sound() { ::print(\"woof\"); } function Speak() { ::Animal.Speak(); } } local pet = Dog(); pet.Speak();", "woof"},
    {"BaseMethodCall", "class Tool { function Use() { ::print(\"base use\"); } } class Hammer extends Tool { function Use() { ::Tool.Use(); ::print(\" then hammer\"); } } Hammer().Use()", "base use then hammer"},
    {"BaseConstructor", "class Vehicle { wheels = 0; constructor(n) { wheels = n } } class Bike extends Vehicle { bell = null; constructor() { ::Vehicle.constructor(2); bell = \"ring\" } } local b = Bike(); print(b.wheels + \" \" + b.bell + \" \" + Vehicle.wheels)", "2 ring 0"},
    {"ParentKeyword", "class Plant {} class Tree extends Plant {} print(Tree.parent == Plant); local d = {}\nlocal t = delegate d : {}\nprint(t.parent == d)", "truetrue"},
    {"InstanceOfDerived", "class A {} class B extends A {} local b = B(); print(b instanceof A); print(A() instanceof B)", "truefalse"},
    {"ClassAttributes", "class Widget </ kind = \"ui\" /> { </ hint = \"draws itself\" /> function Draw() {} </ order = 3, tags = [\"a\", \"b\"] /> pos = null; } print(Widget.getattributes(\"Draw\").hint + \" \" + Widget.getattributes(\"pos\").order + \" \" + Widget.getattributes(\"pos\").tags.len() + \" \" + Widget.getattributes(null).kind)", "draws itself 3 2 ui"},
    {"MetaAdd", "class Pair { constructor(...) { l = vargc > 0 ? vargv[0] : 0; r = vargc > 1 ? vargv[1] : 0 } function _add(o) { return ::Pair(l + o.l, r + o.r); } l = 0; r = 0; } local s = Pair(1, 20) + Pair(300, 4000); print(s.l + \",\" + s.r + \" \" + Pair().l)", "301,4020 0"},
    {"MetaCmpTable", "local bySize = { _cmp = function(o) { return size - o.size } }\nlocal small = delegate bySize : { size = 2 }\nlocal big = delegate bySize : { size = 9 }\nprint((small < big) + \" \" + (small > big) + \" \" + (big >= small))", "true false true"},
    {"MetaCmpClass", "class Version { constructor(n) { num = n; } function _cmp(o) { return num == o.num ? 0 : num < o.num ? -1 : 1 } num = 0; } local old = Version(3), cur = Version(12); if (old > cur) print(\"newer\"); else print(\"older\")\nprint(\" \" + (old <= Version(3)))", "older true"},
    {"MetaGetSet", "local d = { _get = function(k) { return \"read \" + k }, _set = function(k, v) { ::print(\" wrote \" + k + \"=\" + v) } }\nlocal t = delegate d : {}\nprint(t.color); t.shade = 3", "read color wrote shade=3"},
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
    {"Delegation", "Creature <- {}\nfunction Creature::Describe() { ::print(kind + \" with \" + legs + \" legs\"); } local spider = delegate Creature : { kind = \"spider\", legs = 8 }\nspider.Describe();", "spider with 8 legs"},
    {"Generator", "function evens(limit) { for (local v = 0; v <= limit; v += 2) yield v; return null; } local gen = evens(8); local got; while ((got = resume gen) != null) print(got + \";\");", "0;2;4;6;8;"},
    {"GeneratorForeach", "function squares(n) { local k = 1; while (k <= n) { yield k * k; k++ } return 99 } foreach (i, v in squares(4)) print(i + \"=\" + v + \" \")", "0=1 1=4 2=9 3=16 "},
    {"GeneratorStatus", "function g() { yield 1 } local x = g(); print(x.getstatus()); resume x; resume x; print(\" \" + x.getstatus()); try { resume x } catch (e) { print(\" dead\") }", "suspended dead dead"},
    {"GeneratorTryAcrossYield", "function g() { try { yield 1; throw \"boom\" } catch (e) { yield \"caught \" + e } } local x = g(); print(resume x); print(\" \" + resume x)", "1 caught boom"},
    {"Threads", "function worker(tag, n) { ::print(tag + n + \";\"); local got = ::suspend(\"first\"); ::print(\"got \" + got + \";\"); got = ::suspend(\"second\"); ::print(\"got \" + got + \";\"); return \"finished\" }\nlocal th = ::newthread(worker); local out = th.call(\"job\", 7); local round = 0\nwhile (th.getstatus() == \"suspended\") { ::print(\"[\" + out + \"]\"); out = th.wakeup(round++ * 10) }\n::print(\"[\" + out + \"]\")", "job7;[first]got 0;[second]got 10;[finished]"},
    {"ThreadTailCalls", "function ping(n) { ::suspend(\"ping\" + n); return pong(n + 1) } function pong(n) { ::suspend(\"pong\" + n); return ping(n + 1) }\nlocal th = ::newthread(ping); local seen = th.call(0); for (local i = 0; i < 10001; i++) seen = th.wakeup(); print(seen)", "pong10001"},
    {"WeakRefs", "local holder = {}\nlocal list = [7, 8, 9]; holder.ref <- list.weakref(); print(holder.ref[2]); list = null; ::print(\" \" + typeof(holder.ref))", "9 null"},
    {"WeakRefExplicit", "local arr = [1]\nlocal w = arr.weakref(); ::print(typeof(w)); ::print(\" \" + typeof(w.ref()) + \" \" + w.ref().len())", "weakref array 1"},
    {"WeakRefScalars", "print((1).weakref() + \" \" + true.weakref())", "1 true"},
    {"TryCatchThrow", "try { throw \"oops\" } catch (e) { print(\"caught \" + e) } try { throw { code = 7 } } catch (e) { print(\" \" + e.code) }", "caught oops 7"},
    {"RuntimeErrorCaught", "try { local x = null; x.foo() } catch (e) { print(e) }", "the index 'foo' does not exist"},
    {"NestedTry", "function f() { throw \"inner\" } try { try { f() } catch (e) { throw e + \"!\" } } catch (e2) { print(e2) }", "inner!"},
    {"BreakOutOfTry", "for (local i = 0; i < 3; i++) { try { if (i == 1) break; print(i) } catch (e) {} } try { throw \"after\" } catch (e) { print(e) }", "0after"},
    {"Const", "const LIMIT = 40\nconst RATIO = 0.25\nconst TITLE = \"menu\"\nlocal twice = LIMIT * 2; print(twice + \" \" + RATIO + \" \" + TITLE)", "80 0.25 menu"},
    {"Enum", "enum Color { red, green, blue } enum Mixed { n = 7, s = \"seven\", f = 0.5 } print(Color.green + Color.blue * 10 + \" \" + Mixed.s + Mixed.n + Mixed.f)", "21 seven70.5"},
    {"ConstShadowsGlobal", "speed <- 5; const speed = 100\nprint(speed + \" \" + ::speed)", "100 5"},
    {"ConstTable", "getconsttable().MAXLEN <- 64; print(compilestring(\"return MAXLEN * 2\")())", "128"},
    {"LocalFunction", "local sq = function(x) { return x * x }\nprint(sq(7))", "49"},
    {"Compilestring", "local piece = compilestring(\"::print(\\\"built \\\" + 6 * 7)\"); piece();", "built 42"},
    {"Assert", "try { assert(null) } catch (e) { print(\"assert\") } assert(1)", "assert"},
    {"Intsize", "print(_intsize_ + \" \" + _charsize_ + \" \" + _floatsize_)", "4 1 4"},
    {"TypeBuiltin", "print(type(1) + type(\"a\"))", "integerstring"},
    {"StackInfos", "function f() { local x = 1; return getstackinfos(1) } local s = f(); print(s.func + \" \" + s.line + \" \" + s.locals.x)", "f 1 1"},
    {"RootTable", "print(getroottable() == ::getroottable())", "true"},
    {"CollectGarbage", "function f() { local a = {}\nlocal b = { a = a }\na.b <- b; }\nf(); print(collectgarbage())", "1"},

    {"PrefixStepsAnyValue", "function f() { return 1 }\nlocal a = [1], x = 5\nprint(--f()); print(++1); print(++a.len()); print(++(x)); print(x)", "02266"},
    {"PrefixOfAParenthesisedField", "local t = { a = 1 }\nprint(++(t.a)); print(t.a)", "21"},
    // ours: 2.2.5 crashes compiling ++ on a postfix step
    {"PrefixOfAPostfix", "local a = 1\nlocal b = ++a--\nlocal t = { x = 1 }\nlocal c = ++t.x++\nprint(a + \" \" + b + \" \" + t.x + \" \" + c)", "0 2 2 2"},
    {"CallOfABusyThread", "function f() { try { throw \"inner\" } catch (e) {} ::suspend(1) }\nlocal th = ::newthread(f); th.call()\ntry { th.call() } catch (e) { print(e) }\nlocal idle = ::newthread(function() { ::suspend(1) }); idle.call()\ntry { idle.call() } catch (e) { print(\" \" + typeof e) }", "inner null"},

    {"MetaGetThrowNull", "g <- \"root\"; class C { function _get(k) { if (k == \"p\") return 1; throw null } function f() { return g + p } } print(C().f()); try { C().q } catch (e) { print(\" \" + e) }", "root1 the index 'q' does not exist"},
};

// Registers one test per table entry, such as Squirrel/Language.Prints/Literals, so a new case
// needs nothing but a new entry. ValuesIn takes the array by its real length, so no count has to
// be kept in step. The lambda replaces the default numeric suffix with the entry's name, which
// keeps a test's name stable when entries are inserted before it and lets a single script be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Squirrel, Language, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ++ and -- around any expression compile or fail as in 2.2.5, and always in
// time: the compiler never loops on a token it does not consume. 2.2.5
// crashes on the last five, where a field's postfix step is deleted, named
// as a class or assigned to: their errors are ours.
TEST_F(ScriptFixture, IncrementsCompileOrRaise) {
  // Each pair is a script and the error expected from it. A complete ++a++ must be followed by a
  // separator: the line break in the first script serves, while a 7 or another ++ on the same line
  // raises the end of statement error. So a postfix step is taken once and not chained. With
  // ++null the failure comes from the arithmetic itself, which is why the message speaks of +
  // between null and integer: the prefix step adds the integer 1. Deleting a stepped local is
  // reported as deleting a local, whereas a stepped field counts as a plain expression.
  ExpectErrors({
      {"local a = 1\n++a++\n--a--", ""},
      {"local a = 1\n++a++ 7", "end of statement expected (; or lf)"},
      {"local a = 1\n++a++++", "end of statement expected (; or lf)"},
      {"local hf = 1\n++++hf++u0", "end of statement expected (; or lf)"},
      {"++null", "arith op + on between 'null' and 'integer'"},
      {"local a = 1\ndelete a++", "cannot delete a local"},
      // ours from here: 2.2.5 crashes
      {"local t = { x = 1 }\ndelete t.x++", "can't delete an expression"},
      {"local t = { x = 1 }\nclass t.x++ {}", "invalid class name"},
      {"local t = { x = 1 }\nt.x++ = 5", "can't assign expression"},
      {"local t = { x = 1 }\nt.x-- <- 5", "can't assign expression"},
      {"local t = { x = 1 }\nt.x++ += 5", "can't assign expression"},
  });
}

// A foreach step over an instance that fails after its _nexti answered: the
// error report's locals show the key and iterator it answered, and the
// value of the step before.
class FailedForeachStep : public ScriptFixture, public ::testing::WithParamInterface<Case> {};

// A foreach step over an instance has two stages: _nexti receives the previous iterator and
// answers the next one, then _get is called with that answer to fetch the value. The key and
// iterator are stored between the two, so a failure in _get leaves the new key beside the old
// value, and a failure in _nexti leaves all of them as the last finished step set them. Changing
// when the loop writes its variables back shows up here even if successful loops print the same.
TEST_P(FailedForeachStep, ReportShowsWhatTheStepLearned) {
  // Starts out true, the reverse of the Language test, because here the script has to fail and an
  // untouched flag must not pass for a failure.
  bool ok = true;
  // Holds whatever the script printed before it failed, followed by the report. NextiThrows, for
  // example, prints its values 0, 10 and 20 before the error, which is why the comparison below
  // cannot start at the beginning of the text.
  std::string out = Run(GetParam().src, &ok);
  // The scripts throw without any try of their own, so the error reaches the top and ends the run.
  // This check does not stop the test, so a wrong flag and a wrong report are both shown.
  EXPECT_FALSE(ok);
  // The line breaks around the heading make it match only as a line by itself, not as part of
  // printed text or of a message. The position found is that of the leading line break, so the
  // expected strings have to begin with one too.
  size_t locals = out.find("\nLOCALS\n");
  // Must be an ASSERT: without the heading, find returns npos, and substr would then throw
  // std::out_of_range instead of letting the test report the output it received.
  ASSERT_NE(locals, std::string::npos) << out;
  // Compares everything from the heading to the end, so the order of the locals, the frames of the
  // callers and the final line break all count. What comes before the heading is left out on
  // purpose of the comparison, so this test does not depend on the wording of the call stack.
  EXPECT_EQ(out.substr(locals), GetParam().expected);
}

// In GetThrows the first step fails in _get, so key and iterator are 7 while v is still NULL; its
// loop runs inside a function, so the caller's frame adds a second this. In SecondGetThrows the
// iterators are 0 and then 7: _get(0) passes since 0 counts as false, and _get(7) throws with v
// still "first". In NextiThrows the steps 0, 1 and 2 finish, then _nexti(2) throws, leaving 2 and
// 20. A loop that names no key shows the hidden one as @INDEX@.
const Case kFailedSteps[] = {
    {"GetThrows",
     "class It { function _nexti(i) { return 7 } function _get(i) { throw \"no\" } }\n"
     "function run() { local before = 1; foreach (k, v in It()) print(k) }\nrun()",
     "\nLOCALS\n[@ITERATOR@] 7\n[v] NULL\n[k] 7\n[before] 1\n[this] TABLE\n[this] TABLE\n"},
    {"SecondGetThrows",
     "class It { function _nexti(i) { return i == null ? 0 : 7 } function _get(i) { if (i) throw \"no\"; return \"first\" } }\n"
     "foreach (v in It()) print(v)",
     "\nLOCALS\n[@ITERATOR@] 7\n[v] \"first\"\n[@INDEX@] 7\n[this] TABLE\n"},
    {"NextiThrows",
     "class It { function _nexti(i) { if (i == 2) throw \"stop\"; return i == null ? 0 : i + 1 } function _get(i) { return i * 10 } }\n"
     "foreach (v in It()) print(v)",
     "\nLOCALS\n[@ITERATOR@] 2\n[v] 20\n[@INDEX@] 2\n[this] TABLE\n"},
};

INSTANTIATE_TEST_SUITE_P(Squirrel, FailedForeachStep, ::testing::ValuesIn(kFailedSteps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
