// Generators: parameters, locals kept between resumes, nested generators, methods, foreach with return
function range(from, to, step = 0) { for (local i = from; i < to; i += step) yield i; }
local s = "";
foreach (v in range(0, 10, 3)) s += v + " ";
print("range(0,10,3): " + s + "\n");
function pairs() { local acc = 0; while (true) { acc += 1; yield acc; if (acc >= 3) return "end"; } }
local g = pairs();
print(resume g + " " + resume g + " " + resume g + " status=" + g.getstatus() + "\n");
s = "";
foreach (i, v in pairs()) s += i + ":" + v + " ";
print("foreach stops at return, the returned value is not iterated: " + s + "\n");
function outer() { foreach (x in range(0, 2)) { foreach (y in range(5, 7)) yield x + "" + y; } }
s = "";
foreach (v in outer()) s += v + " ";
print("nested generators: " + s + "\n");
class Bag {
  items = null;
  constructor() { items = ["a", "b"]; }
  function each() { foreach (i in items) yield i.toupper(); }
}
s = "";
foreach (v in Bag().each()) s += v;
print("generator method: " + s + "\n");
function gstatus() { yield ::gref.getstatus(); }
::gref <- gstatus();
print("status seen from inside: " + resume ::gref + "\n");
function empty() { return; yield 1; }
local eg = empty();
print("generator that returns first: status " + eg.getstatus() + " resume -> " + (resume eg == null ? "null" : "value") + " status " + eg.getstatus() + "\n");
function yield_nothing() { yield; }
local yn = yield_nothing();
print("bare yield gives: " + (resume yn == null ? "null" : "value") + "\n");
local gen_from_call = range.call(this, 1, 3);
print("generator created through call(): " + resume gen_from_call + "\n");
