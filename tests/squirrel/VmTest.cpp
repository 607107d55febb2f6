// The machine's fast paths beside their edges: each script prints what
// 2.2.5 prints for it, but where marked "ours" (2.2.5 fails there).
#include "ScriptFixture.h"

namespace {

using Machine = PrintCases<>;

// The one test body stands for the whole table: GoogleTest builds a new fixture object for each
// row of kCases and runs this line on it, so a row that fails leaves the others to run and report
// by themselves. A new behaviour of the machine is therefore covered by adding a row, with no new
// test body. The alias Machine is needed because TEST_P pastes the suite's name into identifiers,
// which the template form with its angle brackets could not be. The same alias has to be given to
// the instantiation below the table.
TEST_P(Machine, PrintsAs22Does) { ExpectPrints(); }

// Each row holds a name, a script and the text it prints. Many rows fold several results into one
// number, so a wrong total can be taken apart: in the 507 row, i = 0 adds 30 + 21 + 3 + 0 + 9 +
// 100 = 163, and each further i adds 6 more, giving 163 + 169 + 175. Integers are expected to be
// 32 bits wide: 2147483647 incremented gives -2147483648, and shifts by 32, 33 and -1 print what
// shifts by 0, 1 and 31 do. Division truncates towards zero, so -7 / 2 gives -3, remainder -1.
const PrintCase kCases[] = {
    // Calls and returns: the inlined common case beside defaults, variable arguments, bound environments, tail
    // calls and native calls; the stack grows under deep recursion; a returning frame's registers are released.
    {"DeepRecursionGrowsTheStack", R"(
function depth(n) { if (n == 0) return { level = 0 }; local t = depth(n - 1); t.level++; return t }
print(depth(6000).level)
)",
     "6000"},
    {"ArgumentsDefaultsVarargsAndEnvironments", R"(
function d(a, b = 10, c = 20) { return a + b + c }
function v(a, ...) { local s = a; for (local i = 0; i < vargc; i++) s += vargv[i]; return s + vargc }
local env = { k = 100 }
local bound = (function(x) { return x + k }).bindenv(env)
local total = 0
for (local i = 0; i < 3; i++) total += d(i) + d(i, 1) + d(i, 1, 2) + v(i) + v(i, 1, 2, 3) + bound(i)
print(total)
)",
     "507"},
    {"TailCallsAndNativeCallsInterleave", R"(
function count(n, acc) { if (n == 0) return acc; return count(n - 1, acc + [n].len()) }
print(count(3000, 0))
)",
     "3000"},
    {"FramesAreClearedOnReturn", R"(
keep <- {}
function make() { local t = { v = 1 }; ::keep.w <- t.weakref(); return 5 }
print(make() + " " + (::keep.w == null))
function give() { local t = { v = 2 }; return t }
local w = give().weakref()
print(" " + (w.ref() == null))
)",
     "5 false true"},
    // Arithmetic done in the loop: the divisors 0 and -1 are left to the full operation; a slot read and written
    // in place when it holds a number.
    {"IntegerDivisionAndModulo", R"(
foreach (p in [[7, 2], [-7, 2], [7, -2], [-7, -2], [7, -1], [-7, -1], [0, 5], [5, 7], [-2147483647 - 1, 2], [2147483647, -2]])
  print(p[0] / p[1] + "," + p[0] % p[1] + " ")
print(7.5 / 2 + " " + 7 / 2.0 + " " + 7.5 % 2)
)",
     "3,1 -3,-1 -3,1 3,-1 -7,0 7,0 0,0 0,5 -1073741824,0 -1073741823,1 3.75 3.5 1.5"},
    {"DivisionByZeroInLoops", R"(
local n = 0
foreach (d in [1, 0, -1]) { try { n += 10 / d } catch (e) { print(e + " ") } try { n += 10 % d } catch (e) { print(e + " ") } }
print(n)
)",
     "division by zero modulo by zero 0"},
    {"BitwiseOperators", R"(
foreach (c in [0, 1, 31, 32, 33, -1]) print((1 << c) + "," + (-256 >> c) + "," + (-256 >>> c) + " ")
print((0x0F0F & 0x00FF) + " " + (0x0F0F | 0x00FF) + " " + (0x0F0F ^ 0x00FF))
try { print(1 & 1.0) } catch (e) { print(" " + e) }
)",
     "1,-256,-256 2,-128,2147483520 -2147483648,-1,1 1,-256,-256 2,-128,2147483520 -2147483648,-1,1 15 4095 4080 bitwise op between 'integer' and 'float'"},
    {"IncrementsAndCompoundAssignmentsOfSlots", R"(
local t = { n = 1, f = 1.5, s = "a" }
local a = [1, 2.5, "x"]
class C { v = 1; w = 2.0; function m() {} }
local c = C()
print((t.n++) + " " + (++t.n) + " " + (t.f++) + " " + (--t.f) + " " + t.n + t.f)
print(" " + (a[0]++) + " " + (++a[1]) + " " + a[0] + " " + (c.v--) + " " + (++c.w) + " " + c.v)
try { t.s++ } catch (e) { print(" " + e) }
try { a[2]++ } catch (e) { print(" " + e) }
try { c.m++ } catch (e) { print(" " + e) }
try { t.zz++ } catch (e) { print(" " + e) }
try { a[7]++ } catch (e) { print(" " + e) }
t.n += 5; a[0] *= 3; c.v -= 4; t.s += "b"; a[2] += 1
print(" " + t.n + " " + a[0] + " " + c.v + " " + t.s + " " + a[2])
local big = { n = 2147483647 }
big.n++; print(" " + big.n)
local d = delegate { n = 40 } : {}
d.n++; print(" " + d.n + " " + d.rawin("n"))
)",
     "1 3 1.5 1.5 31.5 1 3.5 2 1 3 0 arith op + on between 'function' and 'integer' the index 'zz' does not exist the index '7' does not exist 8 6 -4 a1b x11 -2147483648 41 false"},
    // Comparisons and sorts: numbers and strings compare in place; the rest, and sorts with a function, go through
    // the full comparison, which may call script code.
    {"ComparisonsOfPlainValues", R"(
print((1 < 1.5) + " " + (2.0 <= 2) + " " + (-0.0 < 0.0) + " " + ("abc" < "abd") + " " + ("b" > "abc") + " " + ("" < "a"))
print(" " + (3 >= 3) + " " + (1.5 > 1) + " " + (2147483647 > -2) + " " + ("a" <= "a"))
try { print(1 < "1") } catch (e) { print(" " + e) }
)",
     "true true false true true true true true false true comparsion between '1' and '1'"},
    {"SortMixedNumbers", R"(
local a = [3, 1.5, -2, 2, 0.25, -0.5, 3.0, 1]
a.sort()
foreach (x in a) print(x + " ")
)",
     "-2 -0.5 0.25 1 1.5 2 3 3 "},
    {"SortNumbersAndStringsFails", R"(
local a = [3, "x", 1, "a"]
try { a.sort() } catch (e) { print(e) }
)",
     "comparsion between '1' and 'a'"},
    {"SortStringsByLanguageOrder", R"(
local a = ["b", "", "ab", "a", "B", "abc", "a"]
a.sort()
foreach (x in a) print("[" + x + "]")
)",
     "[][B][a][a][ab][abc][b]"},
    {"SortWithCmpMetamethod", R"(
class V { n = 0; constructor(k) { n = k } function _cmp(o) { return n - o.n } }
local a = []
foreach (k in [5, 3, 8, 1, 9, 2]) a.append(V(k))
a.sort()
foreach (x in a) print(x.n)
)",
     "123589"},
    // A _cmp or a compare function that changes the array being sorted: the sort stays within the array as it is.
    // ours: 2.2.5 crashes on this one
    {"CmpMetamethodChangesTheArray", R"(
arr <- []
class W { n = 0; constructor(k) { n = k } function _cmp(o) { if (::arr.len() > 3) ::arr.pop(); return n - o.n } }
foreach (k in [5, 3, 8, 1, 9, 2]) arr.append(W(k))
arr.sort()
print(arr.len() + ":")
foreach (x in arr) print(x.n)
)",
     "3:358"},
    // ours: 2.2.5 goes on comparing past the array's new end (39 calls) and leaves [1, 1]
    {"CompareFunctionChangesTheArray", R"(
arr <- [4, 8, 1, 7, 3, 9, 2, 6]
calls <- 0
arr.sort(function(x, y) {
  if (++::calls == 5) { ::arr.clear(); ::arr.extend([1, 2]) }
  return x - y
})
foreach (x in arr) print(x)
print(" " + arr.len() + " " + calls)
)",
     "12 2 8"},
    {"CompareFunctionErrors", R"(
foreach (f in [function(x, y) { throw "nope" }, function(x, y) { throw 5 }, function(x, y) { return null }, function(x, y) { return x.missing }])
  try { [2, 1, 3].sort(f) } catch (e) { print(e + "|") }
)",
     "nope|compare func failed|numeric value expected as return value of the compare function|the index 'missing' does not exist|"},
    {"CompareFunctionResults", R"(
local a = [5, 2, 9, 1]
a.sort(function(x, y) { return (y - x) * 0.5 })
foreach (x in a) print(x)
local b = [5, 2, 9, 1]
try { b.sort(function(x, y) { return x > y }) } catch (e) { print(" " + e) }
)",
     "9512 numeric value expected as return value of the compare function"},
    {"CompareFunctionRecursesDeeply", R"(
function sum(n) { return n == 0 ? 0 : n + sum(n - 1) }
local a = [3, 1, 2]
a.sort(function(x, y) { return sum(200 * x) - sum(200 * y) })
foreach (x in a) print(x)
)",
     "123"},
    {"SortWeakReferences", R"(
local t1 = { n = 1 }, t2 = { n = 2 }
local a = [t2.weakref(), 7, t1.weakref()]
try { a.sort() } catch (e) { print(e) }
print(typeof a[0] + typeof a[1] + typeof a[2])
)",
     "comparsion between '7' and 'weakref'tableintegertable"},
    // Concatenation writes numbers without a string of their own.
    {"NumbersConcatenated", R"(
foreach (v in [0, 7, -7, 10, 2147483647, -2147483647 - 1, 1000000, 0.5, -2.25, 1e10, 1.0 / 3])
  print(v + "|" + ("<" + v) + "|" + v.tostring() + " ")
print(true + "" + false + null)
)",
     "0|<0|0 7|<7|7 -7|<-7|-7 10|<10|10 2147483647|<2147483647|2147483647 -2147483648|<-2147483648|-2147483648 1000000|<1000000|1000000 0.5|<0.5|0.5 -2.25|<-2.25|-2.25 1e+10|<1e+10|1e+10 0.333333|<0.333333|0.333333 truefalse(null : 0x(nil))"},
    {"ValuesWithTostringConcatenated", R"(
class T { function _tostring() { return "T!" } }
class U { function _tostring() { return 5 } }
local t = delegate { _tostring = function() { return "tab" } } : {}
print(T() + "," + t + "," + (typeof (U() + "")))
)",
     "T!,tab,string"},
    // Lookups: the methods of plain values straight from their default delegate (a global of the same name is found
    // only when they have none), instance members by their index, string keys by their object.
    {"MethodsOfPlainTypes", R"(
function g() { yield 1 }
local gen = g()
local th = newthread(g)
print((5).tostring() + (2.5).tointeger() + true.tostring() + "ab".len() + g.getinfos().name + print.getinfos().native + gen.getstatus() + th.getstatus() + {}.weakref().ref())
try { (5).nothing() } catch (e) { print(" " + e) }
try { "s".nothing() } catch (e) { print(" " + e) }
)",
     "52true2gtruesuspendedidle(null : 0x(nil)) the index 'nothing' does not exist the index 'nothing' does not exist"},
    {"GlobalsThroughAPlainThis", R"(
function g() { return "global g" }
function len() { return "global len" }
function callg() { return g() }
function calllen() { return len() }
print(callg.call(5) + "," + calllen.call("abcd") + "," + calllen.call(5) + "," + callg.call([1]))
)",
     "global g,4,global len,global g"},
    {"InstanceMembers", R"(
class A { x = 1; y = "a"; function m() { return x } }
class B extends A { z = 3; function m() { return x + z } }
local b = B()
b.x = 10; b.z += 5
print(b.m() + " " + b.y + " " + A().m())
try { b.m = 5 } catch (e) { print(" " + e) }
try { b.q = 5 } catch (e) { print(" " + e) }
try { print(b.q) } catch (e) { print(" " + e) }
)",
     "18 a 1 the index 'm' does not exist the index 'q' does not exist the index 'q' does not exist"},
    {"InstanceGetSetMetamethods", R"(
class M { v = 1; function _get(k) { return "got " + k } function _set(k, x) { ::print("set " + k + "=" + x + " ") } }
local m = M()
m.v = 2; m.w = 3
print(m.v + " " + m.w)
)",
     "set w=3 2 got w"},
    {"TableKeys", R"(
local t = { a = 1, [1] = "one", [1.0] = "float", ["1"] = "str", [true] = "t" }
print(t.a + t[1] + t["1"] + t[true] + " " + t.len())
local inner = { v = 9 }
t.wr <- inner.weakref()
print(" " + t.wr.v + " " + ("a" in t) + ("zz" in t))
t.a += 4; t.a++
print(" " + t.a)
)",
     "1onestrt 5 9 truefalse 6"},
    // Threads and generators.
    {"ThreadStates", R"(
th <- newthread(function() { ::print(::th.getstatus() + " "); ::suspend(1); return 2 })
print(th.getstatus() + " ")
th.call()
print((th.getstatus() == "suspended") + " ")
th.wakeup()
print(th.getstatus())
)",
     "idle running true idle"},
    {"GeneratorsKeepTheirFrames", R"(
function g(n) { local t = { k = 0 }; for (local i = 0; i < n; i++) { t.k += i; yield t.k } }
local s = 0
foreach (v in g(100)) s += v
local gen = g(3)
print(s + " " + resume gen + " " + resume gen + " " + gen.getstatus())
function bad() { yield 1; throw "inside" }
local b = bad()
resume b
try { resume b } catch (e) { print(" " + e + " " + b.getstatus()) }
)",
     "166650 0 1 suspended inside dead"},
};

// Without this instantiation the body above would have no rows to run on. It has to follow kCases,
// whose elements ValuesIn copies into the suite's parameters. CaseName makes the last part of each
// test's name, as in Squirrel/Machine.PrintsAs22Does/ followed by that part, which is what a
// filter must match to run a single row. GoogleTest accepts only letters, digits and underscores
// there and refuses duplicates within the suite, so what CaseName returns for a new row must keep
// to both rules.
INSTANTIATE_TEST_SUITE_P(Squirrel, Machine, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
